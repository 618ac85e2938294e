#include "ComponentHarness.h"

#include "ui/Logos.h"

#include <gtest/gtest.h>

using namespace lumvey;
using namespace lumvey::test;

TEST(Logos, ImagesHaveTheirSizesAndAreDrawnOnce)
{
    const auto app = logos::appLogo();
    ASSERT_TRUE(app.isValid());
    EXPECT_EQ(app.getBounds(), juce::Rectangle<int>(0, 0, 512, 512));
    EXPECT_EQ(app.getPixelAt(0, 0).getAlpha(), 0); // transparent around the tile
    EXPECT_EQ(app.getPixelAt(256, 256).getAlpha(), 255);

    const auto magic = logos::magicLogo();
    ASSERT_TRUE(magic.isValid());
    EXPECT_EQ(magic.getBounds(), juce::Rectangle<int>(0, 0, 640, 555));
    // The overlay's sparkles start at 24.5 % of the width and 12.8 % of the height: the spark.
    EXPECT_EQ(magic.getPixelAt(157, 71).getAlpha(), 255);

    // Later calls get the cached image, not a new drawing.
    EXPECT_EQ(logos::appLogo().getPixelData(), app.getPixelData());
    EXPECT_EQ(logos::magicLogo().getPixelData(), magic.getPixelData());

    writeScreenshot(sideBySide({app, magic}, juce::Colour(0xFF808080), 16), "logos");
}

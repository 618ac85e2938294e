#include "ComponentHarness.h"

#include "ui/PictureStack.h"

#include <gtest/gtest.h>

#include <random>

using namespace lumvey;
using namespace lumvey::test;

namespace
{

// Small pictures of the kind a timeline stacks: rounded blocks with half-transparent outlines
// and fills, some fully transparent in places.
std::vector<juce::Image> somePictures()
{
    std::vector<juce::Image> pictures;
    const juce::Colour fills[] = {juce::Colours::teal, juce::Colours::orange.withAlpha(0.4f),
                                  juce::Colours::white.withAlpha(0.16f)};
    for (int i = 0; i < 6; ++i)
    {
        juce::Image image(juce::Image::ARGB, 9 + i, 30 + 3 * i, true);
        juce::Graphics g(image);
        const auto block = image.getBounds().toFloat().reduced(0.5f + 0.3f * static_cast<float>(i));
        g.setColour(fills[i % 3]);
        g.fillRoundedRectangle(block, 4.0f);
        g.setColour(juce::Colours::skyblue.withAlpha(0.55f));
        g.drawRoundedRectangle(block.reduced(0.5f), 4.0f, 1.0f);
        pictures.push_back(image);
    }
    return pictures;
}

TEST(PictureStack, DrawsWhatDrawingEachPictureInTurnDraws)
{
    const auto images = somePictures();
    std::vector<RunPicture> runs;
    for (const auto& image : images)
        runs.push_back(runPictureOf(image));

    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        // Many pictures over few columns, as a zoomed-out timeline has them, some faded.
        std::vector<StackedPicture> stack;
        std::vector<std::size_t> which;
        for (int i = 0; i < 60; ++i)
        {
            const auto picture = random() % images.size();
            which.push_back(picture);
            stack.push_back({&runs[picture],
                             {static_cast<int>(random() % 70) - 5, static_cast<int>(random() % 20)},
                             static_cast<juce::uint8>(random() % 4 == 0 ? random() % 256 : 255)});
        }
        const juce::Rectangle<int> area{4, 2, 60, 44};
        const auto background = juce::Colour(0xff202830);

        const auto expected =
            paintImage(70, 50, background,
                       [&](juce::Graphics& g)
                       {
                           g.reduceClipRegion(area);
                           for (std::size_t i = 0; i < stack.size(); ++i)
                           {
                               g.setOpacity(stack[i].opacity / 255.0f);
                               g.drawImageAt(images[which[i]], stack[i].at.x, stack[i].at.y);
                           }
                       });
        juce::Image scratch;
        const auto stacked =
            paintImage(70, 50, background,
                       [&](juce::Graphics& g) { paintStack(g, stack, area, 1.0f, scratch); });

        // Blending in eight bits rounds at every layer, up or down by the order of the layers:
        // through a dozen half-transparent ones the roundings add up to a few steps.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 70; ++x)
                ASSERT_TRUE(sameColour(pixelAt(stacked, x, y), pixelAt(expected, x, y), 6))
                    << "at " << x << ", " << y << ": " << pixelAt(stacked, x, y).toString()
                    << " for " << pixelAt(expected, x, y).toString();
    }
}

// On a display of two pixels a point, the stack is worked out in the display's pixels and drawn
// one for one onto them.
TEST(PictureStack, LaysPicturesOntoTheDisplaysPixels)
{
    juce::Image block(juce::Image::ARGB, 4, 4, true);
    block.setPixelAt(1, 1, juce::Colours::red);
    const auto runs = runPictureOf(block);
    juce::Image scratch;
    const auto image = paintImage(
        10, 10, juce::Colours::black,
        [&](juce::Graphics& g) {
            paintStack(g, {{&runs, {6, 8}, 255}}, {0, 0, 20, 20}, 2.0f, scratch);
        },
        2);
    EXPECT_TRUE(sameColour(pixelAt(image, 7, 9), juce::Colours::red, 0));
    EXPECT_TRUE(sameColour(pixelAt(image, 6, 9), juce::Colours::black, 0));
    EXPECT_TRUE(sameColour(pixelAt(image, 8, 9), juce::Colours::black, 0));
    EXPECT_TRUE(sameColour(pixelAt(image, 7, 10), juce::Colours::black, 0));
}

} // namespace

#include "ComponentHarness.h"

#include "core/Presets.h"
#include "core/TestProgressions.h"
#include "plugin/Parameters.h"
#include "support/MessageLoop.h"
#include "support/TestProcessor.h"
#include "ui/PromptBar.h"
#include "ui/SequenceView.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

// Menus as they open on screen: the timeline's step menu and the Preset chooser's menu, in both
// themes, painted from their own windows. Each must be drawn by the program's look in the live
// palette, not by the framework's default look (a dark menu on the Light theme).

namespace lumvey
{
namespace
{

using namespace lumvey::test;

bool menuShowing()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

// The window of the menu that is open, once it has opened.
juce::Component* openMenu()
{
    if (!pumpUntil(menuShowing, 5000))
        return nullptr;
    return juce::ModalComponentManager::getInstance()->getModalComponent(0);
}

// An item of an open menu by its place in the menu (a trailing separator has none).
juce::Component* menuItem(juce::Component& menu, int index)
{
    return menu.getChildren()[index];
}

// The heading of an open menu that shows `name`.
juce::Component* menuHeading(juce::Component& menu, const juce::String& name)
{
    for (auto* item : menu.getChildren())
        for (auto* part : item->getChildren())
            if (part->getName() == name)
                return item;
    return nullptr;
}

// WCAG's contrast ratio of two opaque colours, 1 (none) to 21.
double contrast(juce::Colour a, juce::Colour b)
{
    const auto luminance = [](juce::Colour c)
    {
        const auto channel = [](juce::uint8 v)
        {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) +
               0.0722 * channel(c.getBlue());
    };
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

class PopupMenuLookTest : public ::testing::TestWithParam<theme::Mode>
{
protected:
    void SetUp() override { harness.switchTheme(GetParam()); }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE(pumpUntil([] { return !menuShowing(); }, 5000));
    }

    const Palette& p() const { return theme::palette(); }
    juce::String themeName() const { return GetParam() == theme::Mode::Dark ? "dark" : "light"; }

    // The item's area of the menu's snapshot, clear of the menu's rounded outline.
    static juce::Rectangle<int> areaOf(const juce::Component& item, float scale)
    {
        return (item.getBounds().toFloat().reduced(6.0f, 0.0f) * scale)
            .getSmallestIntegerContainer();
    }

    ComponentHarness harness;
};

std::string modeName(const ::testing::TestParamInfo<theme::Mode>& info)
{
    return info.param == theme::Mode::Dark ? "Dark" : "Light";
}

INSTANTIATE_TEST_SUITE_P(BothThemes, PopupMenuLookTest,
                         ::testing::Values(theme::Mode::Dark, theme::Mode::Light), modeName);

TEST_P(PopupMenuLookTest, TheStepMenuOpensInTheProgramsLook)
{
    SequenceView view;
    view.sequence = std::make_shared<const Sequence>(
        sequenceOf({chordStep(chord(0)), chordStep(chord(9, ChordQuality::Minor)),
                    chordStep(chord(5)), chordStep(chord(7))}));
    harness.mount(view, 984, 150);
    harness.rightClick({100, 90}); // the first block

    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    constexpr float scale = 2.0f;
    const auto image = menu->createComponentSnapshot(menu->getLocalBounds(), true, scale);
    writeScreenshot(image, "step-menu-" + themeName());

    // The menu's face is the palette's surface, its corners rounded.
    const auto face = image.getBounds().reduced(12);
    EXPECT_GT(countPixels(image, face, p().surface), face.getWidth() * face.getHeight() * 3 / 4);
    EXPECT_NE(pixelAt(image, 0, 0), p().surface);

    // Items in the look's colours: "Move later" in the secondary text colour, "Move earlier"
    // (the first step cannot move earlier) muted.
    ASSERT_EQ(menu->getNumChildComponents(), 9);
    const auto inkOf = [&](int index)
    {
        return inkColour(image, areaOf(*menuItem(*menu, index), scale), p().surface);
    };
    EXPECT_TRUE(sameColour(inkOf(4), p().textSecondary, 3)) << inkOf(4).toDisplayString(false);
    EXPECT_TRUE(sameColour(inkOf(3), p().textMuted, 3)) << inkOf(3).toDisplayString(false);
}

TEST_P(PopupMenuLookTest, ThePresetMenuHeadingsReadOnItsSurface)
{
    TestProcessor processor{createParameterLayout()};
    PromptBar bar{processor.parameters};
    harness.mount(bar, 984, 66);
    bar.presetBox.setVisible(true);
    bar.presetBox.showPopup();

    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    constexpr float scale = 2.0f;
    const auto image = menu->createComponentSnapshot(menu->getLocalBounds(), true, scale);
    writeScreenshot(image, "preset-menu-" + themeName());

    const auto face = image.getBounds().reduced(12);
    EXPECT_GT(countPixels(image, face, p().surface), face.getWidth() * face.getHeight() * 3 / 4);

    const auto firstFamily = juce::String::fromUTF8(progressionPresets().front().family.c_str());
    auto* heading = menuHeading(*menu, firstFamily);
    ASSERT_NE(heading, nullptr) << firstFamily;
    const auto ink = inkColour(image, areaOf(*heading, scale), p().surface);
    EXPECT_TRUE(sameColour(ink, p().text, 3)) << ink.toDisplayString(false);
    EXPECT_GT(contrast(ink, p().surface), 7.0) << "a heading must stand out from the surface";
}

} // namespace
} // namespace lumvey

/*
 * Checks the component harness against a small panel of children: mounting gives the panel the
 * harness's look, clicks reach the child under a point but change nothing on a disabled one, drags
 * move a slider, and keys reach the mounted component without focus. It also checks that text and
 * bounds lookups see only visible children, and that the harness outlives a destroyed component
 * and leaves the dark palette active when it goes.
 */
#include "ComponentHarness.h"

#include <gtest/gtest.h>

using namespace lumvey;
using namespace lumvey::test;

namespace
{

struct Panel : juce::Component
{
    Panel()
    {
        // Clicks toggle the state, so two clicks in a row turn it on and then off again.
        toggle.setClickingTogglesState(true);
        for (auto* c : std::initializer_list<juce::Component*>{&toggle, &disabled, &caption,
                                                               &hidden, &slider})
            addAndMakeVisible(c);
        disabled.setClickingTogglesState(true);
        disabled.setEnabled(false);
        // Hidden stays a child but is invisible, so the text lookups must skip "Secret".
        hidden.setVisible(false);
        slider.setRange(0.0, 1.0);
    }

    // Hidden gets no bounds. The slider spans y 40..64, so the drag at y 52 runs along its middle.
    void resized() override
    {
        toggle.setBounds(10, 10, 60, 24);
        disabled.setBounds(80, 10, 60, 24);
        caption.setBounds(150, 10, 60, 24);
        slider.setBounds(10, 40, 200, 24);
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        keys.add(key);
        // Returning true marks the key as handled, which is what pressKey reports back.
        return true;
    }

    juce::TextButton toggle{"Loop"}, disabled{"Export"};
    juce::Label caption{{}, "Tempo"}, hidden{{}, "Secret"};
    juce::Slider slider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
    juce::Array<juce::KeyPress> keys;
};

} // namespace

TEST(ComponentHarness, ClicksReachTheChildUnderTheMouseUnlessItIsDisabled)
{
    ComponentHarness harness;
    Panel panel;
    harness.mount(panel, 220, 70);
    EXPECT_EQ(&panel.getLookAndFeel(), &harness.lookAndFeel());

    // The point (20, 20) lies inside the toggle's 10..70 by 10..34 bounds.
    EXPECT_EQ(&harness.componentAt({20, 20}), &panel.toggle);
    harness.click({20, 20});
    EXPECT_TRUE(panel.toggle.getToggleState());
    harness.click({20, 20});
    EXPECT_FALSE(panel.toggle.getToggleState());

    // (90, 20) falls inside the disabled button's 80..140 span, and a disabled button ignores the
    // click.
    harness.click({90, 20});
    EXPECT_FALSE(panel.disabled.getToggleState());
}

TEST(ComponentHarness, DragsMoveASlider)
{
    ComponentHarness harness;
    Panel panel;
    harness.mount(panel, 220, 70);
    // The drag goes from near the left end of the 10..210 track to near its right end, so the
    // value should end above 0.8.
    harness.mouseDrag({30, 52}, {190, 52});
    EXPECT_GT(panel.slider.getValue(), 0.8);
}

TEST(ComponentHarness, KeysGoToTheMountedComponentWithoutFocus)
{
    ComponentHarness harness;
    Panel panel;
    harness.mount(panel, 220, 70);
    EXPECT_TRUE(harness.pressKey(juce::KeyPress(juce::KeyPress::spaceKey)));
    ASSERT_EQ(panel.keys.size(), 1);
    EXPECT_EQ(panel.keys[0], juce::KeyPress(juce::KeyPress::spaceKey));
}

TEST(ComponentHarness, TextsAndBoundsOfVisibleChildren)
{
    ComponentHarness harness;
    Panel panel;
    harness.mount(panel, 220, 70);
    // The slider adds no text, and the invisible label is left out.
    EXPECT_EQ(allTexts(panel), juce::StringArray({"Loop", "Export", "Tempo"}));
    EXPECT_EQ(findByText(panel, "Tempo"), &panel.caption);
    EXPECT_EQ(findByText(panel, "Secret"), nullptr);
    EXPECT_EQ(boundsWithin(panel.caption, panel), juce::Rectangle<int>(150, 10, 60, 24));
}

TEST(ComponentHarness, SurvivesItsComponentAndRestoresTheDarkTheme)
{
    {
        ComponentHarness harness;
        auto panel = std::make_unique<Panel>();
        harness.mount(*panel, 220, 70);
        harness.switchTheme(theme::Mode::Light);
        // (20, 20) is on the toggle, so the snapshot shows the light palette's control colour
        // there.
        EXPECT_EQ(pixelAt(harness.snapshot(), 20, 20), theme::lightPalette().control);
        // The panel is destroyed while the harness is still mounted on it; the harness must not
        // touch it afterwards.
        panel.reset();
    }
    // With the harness gone, the global palette is back to dark even though the test switched to
    // light.
    EXPECT_EQ(theme::palette().background, theme::darkPalette().background);
}

/*
 * Tests the scale-and-feel bar over a ParameterTree that records which parameters changed and
 * which gestures began and ended. The fixture mounts the bar and records its key, mode and lock
 * callbacks, and callbacks() totals them so a test can check that a gesture fired none. Key, mode
 * and lock picks are reported through those callbacks, while the voicing controls write parameters
 * inside a begin and end gesture; the owner's own selections and parameter sets fire no callback
 * and begin no gesture. Layout at several widths, captions, knob texts and the padlock's drawing
 * in each state and theme are checked too.
 */
#include "BarTestSupport.h"
#include "ComponentHarness.h"

#include "ui/ScaleFeelBar.h"

#include <gtest/gtest.h>

#include <optional>

namespace lumvey
{
namespace
{
using namespace test;

// The bar with its three callbacks recorded.
struct ScaleFeelBarTest : ::testing::Test
{
    // Declared before the bar, which is constructed from its parameters.
    ParameterTree tree;
    ScaleFeelBar bar{tree.parameters};
    ComponentHarness harness;
    std::vector<int> keys;
    std::vector<Mode> modes;
    std::vector<bool> locks;

    void SetUp() override
    {
        harness.mount(bar, 984, 72);
        // The callbacks are set after mounting, so anything fired while mounting is not recorded.
        bar.onKeyChanged = [this](int tonic)
        {
            keys.push_back(tonic);
        };
        bar.onModeChanged = [this](Mode mode)
        {
            modes.push_back(mode);
        };
        bar.onLockChanged = [this](bool locked)
        {
            locks.push_back(locked);
        };
    }

    // Zero means no key, mode or lock callback fired.
    size_t callbacks() const { return keys.size() + modes.size() + locks.size(); }
};

TEST_F(ScaleFeelBarTest, LayoutAtTheDefaultWidth)
{
    using R = juce::Rectangle<int>;
    // Two sections with a 6 px gap between them (276 to 282); the second ends at 976, 8 px inside
    // the 984 px bar.
    EXPECT_EQ(bar.sections, (std::array<R, 2>{R{8, 4, 268, 64}, R{282, 4, 694, 64}}));
    const std::pair<juce::Component*, R> expected[] = {
        {&bar.scaleLabel, {12, 8, 40, 56}},
        {&bar.keyLabel, {60, 8, 56, 12}},
        {&bar.keyBox, {60, 22, 56, 28}},
        {&bar.modeLabel, {120, 8, 120, 12}},
        {&bar.modeBox, {120, 22, 120, 28}},
        {&bar.lockButton, {244, 22, 28, 28}},
        {&bar.voicingLabel, {286, 8, 60, 56}},
        {&bar.styleLabel, {354, 8, 112, 12}},
        {&bar.voicingBox, {354, 22, 112, 28}},
        {bar.octaveKnob.get(), {478, 8, 68, 56}},
        {bar.lowestKnob.get(), {550, 8, 68, 56}},
        {bar.highestKnob.get(), {622, 8, 68, 56}},
        {&bar.bassOctaveToggle, {698, 22, 110, 28}},
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ(component->getBounds(), bounds) << textOf(*component);
    test::expectTidyLayout(bar);
}

TEST_F(ScaleFeelBarTest, LayoutAtOtherWidths)
{
    // The bass-octave switch keeps its whole 110 px slot, and so room for its caption, whenever
    // the row has that much left; only a strip narrower than any window squeezes it.
    struct Case
    {
        int width;
        int switchWidth;
    };
    // 698 + 110 = 808 leaves the switch its full slot down to an 820 px bar; below that it loses a
    // pixel for each pixel of width, so 819 gives 109 and 780 gives 70.
    for (const auto& c : {Case{test::wideStripWidth, 110}, Case{test::narrowStripWidth, 110},
                          Case{820, 110}, Case{819, 109}, Case{780, 70}})
    {
        SCOPED_TRACE(c.width);
        bar.setSize(c.width, 72);
        EXPECT_EQ(bar.bassOctaveToggle.getBounds(),
                  juce::Rectangle<int>(698, 22, c.switchWidth, 28));
        test::expectTidyLayout(bar);
    }
    // Degenerate sizes, down to 0 x 0, are checked only for a tidy layout.
    for (const auto& size : {juce::Point<int>{300, 72}, {0, 0}, {500, 12}})
    {
        SCOPED_TRACE(size.toString());
        bar.setSize(size.x, size.y);
        test::expectTidyLayout(bar);
    }
}

TEST_F(ScaleFeelBarTest, PickingAKeyLocksQuietlyAndReportsTheTonic)
{
    EXPECT_FALSE(bar.lockButton.getToggleState());
    // Key IDs are the tonic plus one, counting semitones from C: ID 11 is tonic 10.
    bar.keyBox.setSelectedId(11, juce::sendNotificationSync); // "Bb"
    EXPECT_EQ(bar.keyBox.getText(), "Bb");
    EXPECT_EQ(keys, std::vector<int>{10});
    // The lock turns on without onLockChanged, so a key pick reports only the tonic.
    EXPECT_TRUE(locks.empty());
    EXPECT_TRUE(modes.empty());
    EXPECT_TRUE(bar.lockButton.getToggleState());
}

TEST_F(ScaleFeelBarTest, PickingAModeAfterTheSeparatorReportsThatMode)
{
    bar.modeBox.setSelectedId(13, juce::sendNotificationSync);
    EXPECT_EQ(bar.modeBox.getText(), "blues");
    EXPECT_EQ(modes, std::vector<Mode>{Mode::Blues});
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(locks.empty());
    EXPECT_TRUE(bar.lockButton.getToggleState());

    juce::StringArray names;
    for (int i = 0; i < bar.modeBox.getNumItems(); ++i)
        names.add(bar.modeBox.getItemText(i));
    // The separator is not counted as an item: fourteen names, with the pentatonic group starting
    // at index 10.
    EXPECT_EQ(names.size(), 14);
    EXPECT_EQ(names[0], "major");
    EXPECT_EQ(names[9], "phrygian dominant");
    EXPECT_EQ(names[10], "major pentatonic");
    EXPECT_EQ(names[13], "whole tone");
}

TEST_F(ScaleFeelBarTest, LockClicksReportTheNewState)
{
    const auto lockCentre = bar.lockButton.getBounds().getCentre();
    // A real click at the button's centre, so the bar's click handling runs rather than a direct
    // toggle.
    harness.click(lockCentre);
    EXPECT_EQ(locks, std::vector<bool>{true});
    harness.click(lockCentre);
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));
    EXPECT_TRUE(keys.empty() && modes.empty());

    // A disabled lock (Internal compose mode) takes no clicks.
    bar.lockButton.setEnabled(false);
    harness.click(lockCentre);
    // The count stays at two: the disabled lock reported nothing.
    EXPECT_EQ(locks.size(), 2u);
}

TEST_F(ScaleFeelBarTest, TheOwnersSelectionsFireNothing)
{
    bar.keyBox.setSelectedId(4, juce::dontSendNotification);
    bar.modeBox.setSelectedId(6, juce::dontSendNotification);
    bar.lockButton.setToggleState(true, juce::dontSendNotification);
    bar.lockButton.setToggleState(false, juce::dontSendNotification);
    // The record is cleared so only the three sets below are checked.
    tree.clearRecord();
    tree.setPlain("voicingStyle", 2.0f);
    tree.setPlain("addBassNote", 1.0f);
    tree.setPlain("rangeLow", 40.0f);
    EXPECT_EQ(callbacks(), 0u);
    // A voicingStyle of 2 shows as Drop 2.
    EXPECT_EQ(bar.voicingBox.getText(), "Drop 2");
    EXPECT_TRUE(bar.bassOctaveToggle.getToggleState());
    // rangeLow 40 is written as a note name, E2, by the knob's notation.
    EXPECT_TRUE(allTexts(bar).contains("E2"));
    EXPECT_EQ(tree.changed, juce::StringArray({"voicingStyle", "addBassNote", "rangeLow"}));
    // Owner sets change parameters without gestures, which only user input begins.
    EXPECT_TRUE(tree.gesturesBegun.isEmpty());
}

TEST_F(ScaleFeelBarTest, VoicingGesturesReachTheirParameters)
{
    const auto centreOf = [](juce::Component& c)
    {
        return c.getBounds().getCentre();
    };
    struct Gesture
    {
        const char* parameter;
        std::function<void()> perform;
    };
    const Gesture gestures[] = {
        {"voicingStyle",
         [&]
         {
             bar.voicingBox.setSelectedId(6, juce::sendNotificationSync);
         }},
        {"addBassNote",
         [&]
         {
             harness.click(centreOf(bar.bassOctaveToggle));
         }},
        {"octaveShift",
         [&]
         {
             harness.mouseDrag(centreOf(*bar.octaveKnob),
                               centreOf(*bar.octaveKnob).translated(0, -60));
         }},
        {"rangeHigh",
         [&]
         {
             harness.mouseDrag(centreOf(*bar.highestKnob),
                               centreOf(*bar.highestKnob).translated(0, -60));
         }},
    };
    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE(gesture.parameter);
        tree.clearRecord();
        // Each gesture must change its own parameter's value from what it was before.
        const float before = tree.plain(gesture.parameter);
        gesture.perform();
        EXPECT_NE(tree.plain(gesture.parameter), before);
        // Exactly one gesture begins and ends, on the control's own parameter, and no key, mode or
        // lock callback fires.
        EXPECT_EQ(tree.gesturesBegun, juce::StringArray(gesture.parameter));
        EXPECT_EQ(tree.gesturesEnded, juce::StringArray(gesture.parameter));
        EXPECT_EQ(callbacks(), 0u);
    }
}

TEST_F(ScaleFeelBarTest, KnobNotations)
{
    struct Case
    {
        const char* parameter;
        float value;
        const char* text;
    };
    for (const auto& c :
         {Case{"rangeLow", 36, "C2"}, Case{"rangeLow", 63, "D#4"}, Case{"rangeHigh", 72, "C5"},
          Case{"octaveShift", 1, "+1"}, Case{"octaveShift", -2, "-2"}})
    {
        tree.setPlain(c.parameter, c.value);
        EXPECT_TRUE(allTexts(bar).contains(c.text)) << c.text;
    }
    EXPECT_EQ(bar.scaleLabel.getText(), "SCALE");
    EXPECT_EQ(bar.styleLabel.getText(), "STYLE");
    // The key chooser spells with flats, unlike the knobs: item index 3 is Eb.
    EXPECT_EQ(bar.keyBox.getItemText(3), "Eb");
    EXPECT_EQ(bar.lockButton.getTitle(), "Lock key and mode");
    EXPECT_FALSE(bar.lockButton.getWantsKeyboardFocus());
}

// The padlock in a 28 x 28 button: icon box from (8, 7), body (8, 13.5, 12, 7.5); the closed
// shackle runs down into the body at x 10.5, the open one stops 2.5 px above it.
TEST_F(ScaleFeelBarTest, PadlockShowsTheLockState)
{
    const auto& palette = theme::palette();
    const auto lockImage = [&]
    {
        return bar.lockButton.createComponentSnapshot({0, 0, 28, 28});
    };
    // The body point lies inside the body rectangle (8 to 20 across, 13.5 to 21 down); the shackle
    // foot sits just left of the closed shackle's x 10.5, where the open shackle has stopped.
    const juce::Point<int> body{13, 17}, shackleFoot{10, 12};
    const juce::Rectangle<int> shackleTop{12, 6, 4, 2};

    bar.lockButton.setToggleState(true, juce::dontSendNotification);
    auto image = lockImage();
    EXPECT_TRUE(sameColour(pixelAt(image, body.x, body.y), palette.accent));
    // The tolerances of 40 and 80 allow for anti-aliased edges of the thin shackle.
    EXPECT_TRUE(sameColour(pixelAt(image, shackleFoot.x, shackleFoot.y), palette.accent, 40));
    EXPECT_TRUE(containsColour(image, shackleTop, palette.accent, 80));

    bar.lockButton.setToggleState(false, juce::dontSendNotification);
    image = lockImage();
    EXPECT_TRUE(sameColour(pixelAt(image, body.x, body.y), palette.textSecondary));
    // Open, the shackle leaves the foot pixel clear but still shows higher up, at x 10 from y 9.
    EXPECT_FALSE(
        containsColour(image, {shackleFoot.x, shackleFoot.y, 1, 1}, palette.textSecondary, 60));
    EXPECT_TRUE(containsColour(image, {10, 9, 1, 2}, palette.textSecondary, 60));

    bar.lockButton.setEnabled(false);
    image = lockImage();
    // Disabled, the padlock is drawn muted whatever its toggle state.
    EXPECT_TRUE(sameColour(pixelAt(image, body.x, body.y), palette.textMuted));
    writeScreenshot(image, "scale-feel-lock-disabled");
}

TEST_F(ScaleFeelBarTest, ThemesRecolourTheCaptionsAndScreenshots)
{
    bar.lockButton.setToggleState(true, juce::dontSendNotification);
    const auto dark = harness.snapshot();
    // x 2 lies left of the first section, which starts at x 8, so it shows the panel; (30, 6) lies
    // inside that section and shows its surface.
    EXPECT_TRUE(sameColour(pixelAt(dark, 2, 36), theme::palette().panel));
    EXPECT_TRUE(sameColour(pixelAt(dark, 30, 6), theme::palette().surface));
    writeScreenshot(dark, "scale-feel-bar-dark");

    harness.switchTheme(theme::Mode::Light);
    // After the switch, the captions take the new palette's secondary and muted text colours.
    EXPECT_EQ(bar.scaleLabel.findColour(juce::Label::textColourId), theme::palette().textSecondary);
    EXPECT_EQ(bar.keyLabel.findColour(juce::Label::textColourId), theme::palette().textMuted);
    const auto light = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(light, 2, 36), theme::palette().panel));
    writeScreenshot(light, "scale-feel-bar-light");
}

} // namespace
} // namespace lumvey

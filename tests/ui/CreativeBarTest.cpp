/*
 * Tests CreativeBar bound to a parameter tree fixture. It covers exact layout at the default 984
 * px width and at narrower widths, no negative sizes at tiny sizes, arpeggio controls that follow
 * the mode, bass only greying out the strum, and gestures that change only their own parameter. It
 * also checks that values the owner sets are shown but not sent back, and covers choice texts and
 * theme recolouring. Enabled states refresh asynchronously, so the tests call
 * handleUpdateNowIfNeeded to apply pending refreshes at once instead of waiting for the message
 * loop.
 */
#include "BarTestSupport.h"
#include "ComponentHarness.h"

#include "ui/CreativeBar.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{
using namespace test;

struct CreativeBarTest : ::testing::Test
{
    // Declared before the bar, so it is built first and destroyed last; the bar's attachments work
    // on tree.parameters the whole time.
    ParameterTree tree;
    CreativeBar bar{tree.parameters};
    // Declared last, so the harness is destroyed before the bar it mounts.
    ComponentHarness harness;

    void SetUp() override { harness.mount(bar, 984, 72); }
};

TEST_F(CreativeBarTest, LayoutAtTheDefaultWidth)
{
    using R = juce::Rectangle<int>;
    // The sections are 8..418 and 424..976, leaving an 8 px margin at both ends of 984. Reduced by
    // 4, the second section is 544 px wide, which is 984 - 440.
    EXPECT_EQ(bar.sections, (std::array<R, 2>{R{8, 4, 410, 64}, R{424, 4, 552, 64}}));
    const std::pair<juce::Component*, R> expected[] = {
        {&bar.arpLabel, {12, 8, 36, 56}},           {&bar.modeLabel, {56, 8, 100, 12}},
        {&bar.modeBox, {56, 22, 100, 28}},          {&bar.rateLabel, {160, 8, 64, 12}},
        {&bar.rateBox, {160, 22, 64, 28}},          {bar.gateKnob.get(), {232, 8, 58, 56}},
        {bar.distanceKnob.get(), {294, 8, 58, 56}}, {bar.stepsKnob.get(), {356, 8, 58, 56}},
        {bar.strumKnob.get(), {428, 8, 68, 56}},    {bar.humaniseKnob.get(), {500, 8, 68, 56}},
        {&bar.legatoToggle, {576, 22, 96, 28}},     {&bar.bassOnlyToggle, {676, 22, 110, 28}},
    };
    // The component's text is added to each failure message so the failure names the control.
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ(component->getBounds(), bounds) << textOf(*component);
    test::expectTidyLayout(bar);
}

// A switch keeps its whole slot, and so room for its caption, whenever the row has that much
// left; only a strip narrower than any window gives it less.
TEST_F(CreativeBarTest, SwitchesKeepTheirSlotWhileTheStripHasRoom)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> bassOnly;
    };
    // The second section reduced by 4 spans x 428 to width - 12. At 798 its right edge is 786 =
    // 676 + 110, so bass only keeps its full slot; at 797 it has 109 px; at 750 the edge is 738,
    // leaving 62 px.
    for (const auto& c :
         {Case{test::wideStripWidth, {676, 22, 110, 28}},
          Case{test::narrowStripWidth, {676, 22, 110, 28}}, Case{798, {676, 22, 110, 28}},
          Case{797, {676, 22, 109, 28}}, Case{750, {676, 22, 62, 28}}})
    {
        SCOPED_TRACE(c.width);
        bar.setSize(c.width, 72);
        EXPECT_EQ(bar.sections[1].reduced(4).getWidth(), c.width - 440);
        EXPECT_EQ(bar.legatoToggle.getBounds(), juce::Rectangle<int>(576, 22, 96, 28));
        EXPECT_EQ(bar.bassOnlyToggle.getBounds(), c.bassOnly);
        test::expectTidyLayout(bar);
    }
}

TEST_F(CreativeBarTest, TinySizesGiveNoNegativeSizes)
{
    // Covers a zero size, sizes below the bar's content, and a height of only 10.
    for (const auto& size : {juce::Point<int>{0, 0}, {100, 20}, {420, 72}, {600, 10}})
    {
        bar.setSize(size.x, size.y);
        test::expectTidyLayout(bar);
        for (const auto& section : bar.sections)
            EXPECT_TRUE(section.getWidth() >= 0 && section.getHeight() >= 0);
    }
}

TEST_F(CreativeBarTest, ArpeggioControlsFollowTheMode)
{
    const std::vector<juce::Component*> arpControls{&bar.rateBox, &bar.rateLabel,
                                                    bar.gateKnob.get(), bar.distanceKnob.get(),
                                                    bar.stepsKnob.get()};
    // A disabled control must also be drawn at alpha 0.4. The mode box and its captions stay
    // enabled and opaque whatever the mode.
    const auto expectEnabled = [&](bool enabled)
    {
        for (auto* c : arpControls)
        {
            EXPECT_EQ(c->isEnabled(), enabled) << textOf(*c);
            EXPECT_FLOAT_EQ(c->getAlpha(), enabled ? 1.0f : 0.4f) << textOf(*c);
        }
        EXPECT_TRUE(bar.modeBox.isEnabled());
        EXPECT_TRUE(bar.arpLabel.isEnabled());
        EXPECT_TRUE(bar.modeLabel.isEnabled());
        EXPECT_FLOAT_EQ(bar.modeBox.getAlpha(), 1.0f);
    };
    expectEnabled(false); // "Off" by default

    // The user picks a mode: the attachment sets the parameter, the refresh follows a turn of
    // the message loop later.
    bar.modeBox.setSelectedId(2, juce::sendNotificationSync);
    // Item id 2 ("Up") sets the plain value 1, one less than the id.
    EXPECT_EQ(tree.plain("arpMode"), 1.0f);
    // Only the enabled state is deferred, so it has not changed yet; handleUpdateNowIfNeeded
    // applies it straight away.
    EXPECT_TRUE(bar.isUpdatePending());
    bar.handleUpdateNowIfNeeded();
    expectEnabled(true);

    // Automation or a restored state turns it off again.
    tree.setPlain("arpMode", 0.0f);
    // The combo box follows the parameter at once (id 1 is "Off"), while the enabled state still
    // waits for the refresh.
    EXPECT_EQ(bar.modeBox.getSelectedId(), 1);
    bar.handleUpdateNowIfNeeded();
    expectEnabled(false);
}

TEST_F(CreativeBarTest, BassOnlyGreysOutTheStrumOnly)
{
    EXPECT_TRUE(bar.strumKnob->isEnabled());
    // The click lands on the bass-only toggle's centre, which turns the switch on.
    harness.click(bar.bassOnlyToggle.getBounds().getCentre());
    EXPECT_EQ(tree.plain("bassOnly"), 1.0f);
    bar.handleUpdateNowIfNeeded();
    EXPECT_FALSE(bar.strumKnob->isEnabled());
    EXPECT_FLOAT_EQ(bar.strumKnob->getAlpha(), 0.4f);
    EXPECT_TRUE(bar.humaniseKnob->isEnabled());
    EXPECT_FLOAT_EQ(bar.humaniseKnob->getAlpha(), 1.0f);

    tree.setPlain("bassOnly", 0.0f);
    bar.handleUpdateNowIfNeeded();
    EXPECT_TRUE(bar.strumKnob->isEnabled());
    EXPECT_FLOAT_EQ(bar.strumKnob->getAlpha(), 1.0f);
}

// A gesture on a control changes exactly its own parameter inside one gesture; a value the
// owner sets reaches the control and changes nothing else.
TEST_F(CreativeBarTest, GesturesReachTheirParameterAndOwnerValuesComeBackQuietly)
{
    struct Gesture
    {
        const char* parameter;
        std::function<void()> perform;
    };
    // Turns a child's centre into the mounted component's coordinates, which the harness uses for
    // clicks and drags.
    const auto centreOf = [&](juce::Component& c)
    {
        return harness.component().getLocalPoint(&c, c.getLocalBounds().getCentre());
    };
    // With the arpeggiator on, so that its knobs take gestures; bass only last, since it
    // greys out the strum. Distance starts at its maximum, so it is dragged down.
    tree.setPlain("arpMode", 1.0f);
    bar.handleUpdateNowIfNeeded();
    const auto drag = [&](juce::Component& knob, int dy)
    {
        const auto at = centreOf(knob);
        harness.mouseDrag(at, at.translated(0, dy));
    };
    // Strum comes before bass only, which would grey it out. Mode id 4 keeps the arpeggiator on
    // for the gestures that follow.
    const Gesture gestures[] = {
        {"legato",
         [&]
         {
             harness.click(centreOf(bar.legatoToggle));
         }},
        {"arpGate",
         [&]
         {
             drag(*bar.gateKnob, -30);
         }},
        {"arpDistance",
         [&]
         {
             drag(*bar.distanceKnob, 30);
         }},
        {"arpSteps",
         [&]
         {
             drag(*bar.stepsKnob, -80);
         }},
        {"strum",
         [&]
         {
             drag(*bar.strumKnob, -30);
         }},
        {"humanise",
         [&]
         {
             drag(*bar.humaniseKnob, -30);
         }},
        {"arpRate",
         [&]
         {
             bar.rateBox.setSelectedId(5, juce::sendNotificationSync);
         }},
        {"arpMode",
         [&]
         {
             bar.modeBox.setSelectedId(4, juce::sendNotificationSync);
         }},
        {"bassOnly",
         [&]
         {
             harness.click(centreOf(bar.bassOnlyToggle));
         }},
    };
    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE(gesture.parameter);
        // Clears the record so each gesture is checked only against the changes it made.
        tree.clearRecord();
        const float before = tree.plain(gesture.parameter);
        gesture.perform();
        EXPECT_NE(tree.plain(gesture.parameter), before);
        EXPECT_EQ(tree.gesturesBegun, juce::StringArray(gesture.parameter));
        EXPECT_EQ(tree.gesturesEnded, juce::StringArray(gesture.parameter));
        // Every parameter change recorded during the gesture must be its own parameter.
        for (const auto& id : tree.changed)
            EXPECT_EQ(id, gesture.parameter);
    }

    // The owner's values: shown, never sent back.
    tree.clearRecord();
    tree.setPlain("arpRate", 0.0f);
    tree.setPlain("legato", 0.0f);
    tree.setPlain("arpGate", 1.0f);
    // Plain value 7 is item id 8, "Chord"; plain 0 for the rate is the first item, "1/4".
    tree.setPlain("arpMode", 7.0f);
    bar.handleUpdateNowIfNeeded();
    EXPECT_EQ(bar.rateBox.getText(), "1/4");
    EXPECT_FALSE(bar.legatoToggle.getToggleState());
    EXPECT_EQ(bar.modeBox.getText(), "Chord");
    // The record holds only the four values the owner set, with no gesture begun.
    EXPECT_EQ(tree.changed, juce::StringArray({"arpRate", "legato", "arpGate", "arpMode"}));
    EXPECT_TRUE(tree.gesturesBegun.isEmpty());
}

TEST_F(CreativeBarTest, ChoicesAndTexts)
{
    juce::StringArray modes, rates;
    for (int i = 0; i < bar.modeBox.getNumItems(); ++i)
        modes.add(bar.modeBox.getItemText(i) + "=" + juce::String(bar.modeBox.getItemId(i)));
    for (int i = 0; i < bar.rateBox.getNumItems(); ++i)
        rates.add(bar.rateBox.getItemText(i));
    EXPECT_EQ(modes.joinIntoString(" "),
              "Off=1 Up=2 Down=3 Up-Down=4 Down-Up=5 Converge=6 Random=7 Chord=8");
    EXPECT_EQ(rates.joinIntoString(" "), "1/4 1/8 1/8T 1/16 1/16T 1/32");
    // The default rate is "1/16", the fourth choice.
    EXPECT_EQ(bar.rateBox.getText(), "1/16");
    EXPECT_EQ(bar.arpLabel.getText(), "ARP");
    EXPECT_EQ(bar.modeLabel.getText(), "MODE");
    EXPECT_EQ(bar.rateLabel.getText(), "RATE");

    // The steps knob's own notation.
    tree.setPlain("arpSteps", 0.0f);
    // A steps value of 0 is shown as "None" and 2 as "x2".
    EXPECT_TRUE(allTexts(bar).contains("None"));
    tree.setPlain("arpSteps", 2.0f);
    EXPECT_TRUE(allTexts(bar).contains("x2"));
    // The other knobs' values must also show in their own formats.
    EXPECT_TRUE(allTexts(bar).contains("+12 st"));
    EXPECT_TRUE(allTexts(bar).contains("50%"));
}

TEST_F(CreativeBarTest, ThemesRecolourTheCaptionsAndScreenshots)
{
    // Turns the arpeggiator on so the screenshots show its controls enabled.
    bar.modeBox.setSelectedId(2, juce::sendNotificationSync);
    bar.handleUpdateNowIfNeeded();
    const auto dark = harness.snapshot();
    // (2, 36) lies in the left margin outside both sections, so it shows the panel colour. (30, 6)
    // is inside the first section but above the ARP label, so it shows the surface colour.
    EXPECT_TRUE(sameColour(pixelAt(dark, 2, 36), theme::palette().panel));
    EXPECT_TRUE(sameColour(pixelAt(dark, 30, 6), theme::palette().surface));
    writeScreenshot(dark, "creative-bar-dark");

    harness.switchTheme(theme::Mode::Light);
    // After the switch the captions carry the light palette's text colours, which shows they were
    // recoloured.
    EXPECT_EQ(bar.arpLabel.findColour(juce::Label::textColourId), theme::palette().textSecondary);
    EXPECT_EQ(bar.rateLabel.findColour(juce::Label::textColourId), theme::palette().textMuted);
    const auto light = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(light, 2, 36), theme::palette().panel));
    EXPECT_TRUE(sameColour(pixelAt(light, 30, 6), theme::palette().surface));
    writeScreenshot(light, "creative-bar-light");
}

} // namespace
} // namespace lumvey

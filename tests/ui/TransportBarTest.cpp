/*
 * Exercises TransportBar inside a harness at its standalone size of 984x84: section and child
 * bounds, the optional Follow host and Drag MIDI controls, button callbacks, the drag-out gesture,
 * parameter attachments and theme colours. The fixture mounts the bar with Follow host hidden and
 * records each callback name in `fired`. It also swaps the button's external drag for a recorder,
 * so gestures can be checked without a real system drag. Visibility changes affect the layout only
 * after resized() runs, so tests that toggle controls call it themselves.
 */
#include "BarTestSupport.h"
#include "ComponentHarness.h"

#include "ui/TransportBar.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{
using namespace test;
using R = juce::Rectangle<int>;

// Copies the section bounds in the bar's own section order, so a whole layout can be compared in
// one assertion.
std::vector<R> sectionBounds(const TransportBar& bar)
{
    std::vector<R> bounds;
    for (const auto& section : bar.sections)
        bounds.push_back(section.bounds);
    return bounds;
}

// The bar with every callback counted and the external drag replaced by a recorder, since no
// drag can start without a display's drop targets.
struct TransportBarTest : ::testing::Test
{
    ParameterTree tree;
    // Built before the harness. It is the first of the fixture's members to be declared, so it is
    // the last to be destroyed.
    TransportBar bar{tree.parameters};
    ComponentHarness harness;
    juce::StringArray fired;
    // Files handed to the replaced startExternalDrag, in call order.
    juce::Array<juce::File> dragsRequested;

    void SetUp() override
    {
        // As in the standalone application: the editor hides Follow host.
        bar.followHostToggle.setVisible(false);
        harness.mount(bar, 984, 84);
        bar.onPlay = [this]
        {
            fired.add("play");
        };
        bar.onStop = [this]
        {
            fired.add("stop");
        };
        bar.onExport = [this]
        {
            fired.add("export");
        };
        bar.onDragClicked = [this]
        {
            fired.add("dragClicked");
        };
        // Returning true reports the drag as started, so the bar's handling after a successful
        // drag is what gets tested.
        bar.dragButton.startExternalDrag = [this](const juce::File& file)
        {
            dragsRequested.add(file);
            return true;
        };
    }

    // Visibility alone does not move anything; resized() must follow so that the button gets
    // bounds.
    void showDragButton()
    {
        bar.dragButton.setVisible(true);
        bar.resized();
    }
};

TEST_F(TransportBarTest, LayoutAtTheDefaultWidthInTheStandaloneApp)
{
    // Sections are 8 px in from the edges with 6 px gaps (256 to 262, 350 to 356). The fourth
    // section (x 782) lies right of the fifth (x 616), so the list is in section order, not left
    // to right.
    EXPECT_EQ(sectionBounds(bar), (std::vector<R>{{8, 8, 248, 68},
                                                  {262, 8, 88, 68},
                                                  {356, 8, 124, 68},
                                                  {782, 8, 78, 68},
                                                  {616, 8, 160, 68}}));
    const std::pair<juce::Component*, R> expected[] = {
        {&bar.playButton, {12, 12, 72, 60}},        {&bar.stopButton, {88, 12, 72, 60}},
        {&bar.loopToggle, {168, 28, 84, 28}},       {&bar.tempoLabel, {266, 12, 80, 12}},
        {&bar.tempoSlider, {266, 24, 80, 48}},      {&bar.timeSigLabel, {360, 12, 116, 12}},
        {&bar.numeratorBox, {360, 28, 56, 28}},     {&bar.denominatorBox, {420, 28, 56, 28}},
        {&bar.exportButton, {866, 28, 110, 28}},    {bar.outputKnob.get(), {786, 12, 70, 60}},
        {&bar.instrumentLabel, {620, 12, 152, 12}}, {&bar.instrumentBox, {620, 28, 152, 28}},
    };
    // Each mismatch names the component by its text, since the bounds alone do not say which one
    // failed.
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ(component->getBounds(), bounds) << textOf(*component);
    EXPECT_FALSE(bar.dragButton.isVisible());
    // Export ends at 866 + 110 = 976, which is 984 - 8, matching the right margin.
    test::expectTidyLayout(bar);
}

TEST_F(TransportBarTest, FollowHostAndDragMidiTakeRoomAtTheNextLayout)
{
    bar.followHostToggle.setVisible(true);
    bar.dragButton.setVisible(true);
    // Showing the controls has not reflowed anything yet; the first section keeps its 248 px until
    // resized().
    EXPECT_EQ(bar.sections[0].bounds.getWidth(), 248); // not before the layout
    bar.resized();
    // The first section grows by 48 px to 296, so the loop and Follow host toggles can stack at
    // 132 px each.
    EXPECT_EQ(bar.sections[0].bounds, R(8, 8, 296, 68));
    EXPECT_EQ(bar.loopToggle.getBounds(), R(168, 12, 132, 28));
    EXPECT_EQ(bar.followHostToggle.getBounds(), R(168, 44, 132, 28));
    // With Drag MIDI shown, it takes the upper slot above Export, which moves down from y 28 to y
    // 44.
    EXPECT_EQ(bar.dragButton.getBounds(), R(866, 12, 110, 28));
    EXPECT_EQ(bar.exportButton.getBounds(), R(866, 44, 110, 28));
    test::expectTidyLayout(bar);
}

// Tries every mix of the two optional controls at both test widths. Export must stay pinned 8 px
// from the right edge, and the instrument box shrinks to 114 only at the narrow width with Follow
// host shown.
TEST_F(TransportBarTest, LayoutStaysTidyAtTheNarrowestAndAWideWindow)
{
    for (const int width : {test::narrowStripWidth, test::wideStripWidth})
        for (const bool follow : {false, true})
            for (const bool drag : {false, true})
            {
                SCOPED_TRACE(juce::String(width) + (follow ? " follow" : "") +
                             (drag ? " drag" : ""));
                bar.followHostToggle.setVisible(follow);
                bar.dragButton.setVisible(drag);
                bar.setSize(width, 84);
                bar.resized();
                test::expectTidyLayout(bar);
                EXPECT_EQ(bar.exportButton.getRight(), width - 8);
                EXPECT_EQ(bar.instrumentBox.getWidth(),
                          follow && width == test::narrowStripWidth ? 114 : 152);
            }
}

// setSize triggers a layout, so no explicit resized() is needed. Zero, short and narrow sizes must
// clamp every child and section to non-negative sizes.
TEST_F(TransportBarTest, TinySizesGiveNoNegativeSizes)
{
    for (const auto& size : {juce::Point<int>{0, 0}, {200, 20}, {500, 84}})
    {
        bar.setSize(size.x, size.y);
        for (auto* child : bar.getChildren())
        {
            EXPECT_GE(child->getWidth(), 0);
            EXPECT_GE(child->getHeight(), 0);
        }
        for (const auto& section : bar.sections)
            EXPECT_TRUE(section.bounds.getWidth() >= 0 && section.bounds.getHeight() >= 0);
    }
}

// Without the fixture's hiding, a fresh bar shows Follow host and so starts with the wider 296 px
// first section, while Drag MIDI starts hidden.
TEST(TransportBarConstruction, FollowHostShownDragMidiHidden)
{
    ParameterTree tree;
    TransportBar bar{tree.parameters};
    bar.setSize(984, 84);
    EXPECT_TRUE(bar.followHostToggle.isVisible());
    EXPECT_FALSE(bar.dragButton.isVisible());
    EXPECT_EQ(bar.sections[0].bounds.getWidth(), 296);
}

TEST(TransportBarMidiOnly, ShowsNoPreviewControls)
{
    ParameterTree tree;
    // The false second argument builds the bar without preview controls: only three sections, and
    // the instrument, its label and the output knob are hidden with empty bounds.
    TransportBar bar{tree.parameters, false};
    bar.followHostToggle.setVisible(false);
    ComponentHarness harness;
    harness.mount(bar, 984, 84);
    EXPECT_EQ(sectionBounds(bar),
              (std::vector<R>{{8, 8, 248, 68}, {262, 8, 88, 68}, {356, 8, 124, 68}}));
    for (juce::Component* c : {static_cast<juce::Component*>(&bar.instrumentBox),
                               static_cast<juce::Component*>(&bar.instrumentLabel),
                               static_cast<juce::Component*>(bar.outputKnob.get())})
    {
        EXPECT_FALSE(c->isVisible());
        EXPECT_TRUE(c->getBounds().isEmpty());
    }
    // Export keeps the same place as in the full layout.
    EXPECT_EQ(bar.exportButton.getBounds(), R(866, 28, 110, 28));
    // Still attached: a restored instrument choice reaches the hidden chooser.
    tree.setPlain("instrument", 3.0f);
    EXPECT_EQ(bar.instrumentBox.getText(), "Electric piano");
    const auto image = harness.snapshot();
    // (700, 40) is where the instrument section would be, and it shows the plain panel.
    EXPECT_TRUE(sameColour(pixelAt(image, 700, 40), theme::palette().panel));
    writeScreenshot(image, "transport-bar-midi-only-dark");
}

// Each button is clicked at its centre; `fired` is cleared first, so it must then hold exactly
// that button's name once.
TEST_F(TransportBarTest, EachButtonFiresItsOwnCallbackOnce)
{
    bar.dragButton.setVisible(true);
    bar.resized();
    struct Case
    {
        juce::Component* button;
        const char* callback;
    };
    for (const auto& c : {Case{&bar.playButton, "play"}, Case{&bar.stopButton, "stop"},
                          Case{&bar.exportButton, "export"}, Case{&bar.dragButton, "dragClicked"}})
    {
        fired.clear();
        harness.click(c.button->getBounds().getCentre());
        EXPECT_EQ(fired, juce::StringArray(c.callback));
    }
    // Unset callbacks are skipped.
    bar.onPlay = nullptr;
    bar.onDragClicked = nullptr;
    fired.clear();
    harness.click(bar.playButton.getBounds().getCentre());
    harness.click(bar.dragButton.getBounds().getCentre());
    EXPECT_TRUE(fired.isEmpty());
}

// A press that moves 8 px or more (distance rounded) is a drag: it asks getDragFile once and
// passes only an existing file to startExternalDrag. A shorter move released on the button is a
// click. A file that is empty, missing or a folder gives neither a drag nor a click. After every
// gesture the button must be back in its normal state.
TEST_F(TransportBarTest, DragMidiGesture)
{
    showDragButton();
    const auto temp = juce::File::createTempFile(".mid");
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // The file must exist with content, since missing files are refused.
    ASSERT_TRUE(temp.replaceWithText("MThd"));
    const auto start = bar.dragButton.getBounds().getCentre();
    // Pressed near the top edge, so that 5 px upwards leave the button.
    const juce::Point<int> nearTop{start.x, bar.dragButton.getY() + 2};
    struct Case
    {
        const char* name;
        juce::Point<int> from, to;
        juce::File file;  // what getDragFile returns
        int fileRequests; // calls of getDragFile
        bool dragRequested;
        bool clicked;
    };
    const Case cases[] = {
        {"7 px: a click", start, start.translated(7, 0), temp, 0, false, true},
        {"diagonal 5,5 (7.07 px): a click", start, start.translated(5, 5), temp, 0, false, true},
        {"diagonal 6,5 (7.8 px rounds to 8): a drag", start, start.translated(6, 5), temp, 1, true,
         false},
        {"8 px: a drag", start, start.translated(0, 8), temp, 1, true, false},
        {"40 px: still one drag", start, start.translated(40, 0), temp, 1, true, false},
        {"no file", start, start.translated(0, 8), juce::File(), 1, false, false},
        {"missing file", start, start.translated(0, 8), folder.getChildFile("lumvey-missing.mid"),
         1, false, false},
        {"a folder", start, start.translated(0, 8), folder, 1, false, false},
        {"released outside after 5 px", nearTop, nearTop.translated(0, -5), temp, 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fired.clear();
        dragsRequested.clear();
        int fileRequests = 0;
        // Set per case, so each case sees its own file and counts its own requests.
        bar.getDragFile = [&]
        {
            ++fileRequests;
            return c.file;
        };
        harness.mouseDrag(c.from, c.to);
        EXPECT_EQ(fileRequests, c.fileRequests);
        EXPECT_EQ(dragsRequested.size(), c.dragRequested ? 1 : 0);
        if (c.dragRequested)
        {
            EXPECT_EQ(dragsRequested[0], temp);
        }
        EXPECT_EQ(fired, c.clicked ? juce::StringArray("dragClicked") : juce::StringArray());
        EXPECT_EQ(bar.dragButton.getState(), juce::Button::buttonNormal);
    }
    temp.deleteFile();
}

// With getDragFile unset, a 20 px move neither drags nor counts as a click.
TEST_F(TransportBarTest, DragWithoutAFileCallbackDragsNothing)
{
    showDragButton();
    const auto start = bar.dragButton.getBounds().getCentre();
    harness.mouseDrag(start, start.translated(20, 0));
    EXPECT_TRUE(dragsRequested.isEmpty());
    EXPECT_TRUE(fired.isEmpty());
}

// Where no pointer is over a window, the system drag itself is refused without harm.
TEST(TransportBarDrag, SystemDragWithoutAWindowIsRefused)
{
    const auto temp = juce::File::createTempFile(".mid");
    ASSERT_TRUE(temp.replaceWithText("MThd"));
    // Calls the real system drag directly, which must return false when no pointer is over a
    // window.
    EXPECT_FALSE(TransportBar::DragButton::dragFileOutOfWindow(temp));
    temp.deleteFile();
}

// Each gesture must change its own parameter inside exactly one begin/end pair and fire no bar
// callback. Values set by the owner must then show in the controls without any gesture.
TEST_F(TransportBarTest, AttachedControlsFollowTheirParametersBothWays)
{
    // Gestures: each changes its own parameter inside one gesture and fires no callback.
    struct Gesture
    {
        const char* parameter;
        std::function<void()> perform;
    };
    const Gesture gestures[] = {
        {"loopEnabled",
         [&]
         {
             harness.click(bar.loopToggle.getBounds().getCentre());
         }},
        {"bpm",
         [&]
         {
             // An upward drag inside the tempo slider, whose bounds start at (266, 24) and are
             // 80x48.
             harness.mouseDrag({306, 40}, {306, 10});
         }},
        {"timeSigNumerator",
         [&]
         {
             bar.numeratorBox.setSelectedId(7, juce::sendNotificationSync);
         }},
        {"timeSigDenominator",
         [&]
         {
             bar.denominatorBox.setSelectedId(3, juce::sendNotificationSync);
         }},
        {"instrument",
         [&]
         {
             bar.instrumentBox.setSelectedId(6, juce::sendNotificationSync);
         }},
        {"outputLevel",
         [&]
         {
             // An upward drag inside the output knob at (786, 12, 70, 60).
             harness.mouseDrag({821, 36}, {821, 6});
         }},
    };
    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE(gesture.parameter);
        tree.clearRecord();
        const float before = tree.plain(gesture.parameter);
        gesture.perform();
        EXPECT_NE(tree.plain(gesture.parameter), before);
        EXPECT_EQ(tree.gesturesBegun, juce::StringArray(gesture.parameter));
        EXPECT_EQ(tree.gesturesEnded, juce::StringArray(gesture.parameter));
    }
    EXPECT_EQ(tree.plain("timeSigNumerator"), 7.0f);
    // Item id 3 of the denominator stores 2, and its text is "8".
    EXPECT_EQ(tree.plain("timeSigDenominator"), 2.0f); // "8"
    // Item id 6 of the instrument stores 5, shown as "Bass".
    EXPECT_EQ(tree.plain("instrument"), 5.0f);         // "Bass"

    // Values the owner sets are shown and fire nothing.
    tree.clearRecord();
    tree.setPlain("bpm", 140.0f);
    tree.setPlain("timeSigNumerator", 6.0f);
    tree.setPlain("timeSigDenominator", 2.0f);
    tree.setPlain("followHost", 0.0f);
    EXPECT_EQ(bar.tempoSlider.getValue(), 140.0);
    EXPECT_EQ(bar.numeratorBox.getText(), "6");
    EXPECT_EQ(bar.denominatorBox.getText(), "8");
    EXPECT_FALSE(bar.followHostToggle.getToggleState());
    EXPECT_TRUE(tree.gesturesBegun.isEmpty());
    // Four setPlain calls record four changes and no gesture, so attachments update controls
    // without echoing gestures back.
    EXPECT_EQ(tree.changed.size(), 4);
    EXPECT_TRUE(fired.isEmpty());
}

// (4, 40) is in the left margin and shows the panel; (300, 10) is inside the tempo section (262 to
// 350) and shows its surface.
TEST_F(TransportBarTest, TextsAndThemes)
{
    for (const auto* text : {"Play", "Stop", "Export MIDI", "Loop", "TEMPO", "TIME SIG",
                             "INSTRUMENT", "Simple pad", "4"})
        EXPECT_TRUE(allTexts(bar).contains(text)) << text;
    EXPECT_EQ(bar.dragButton.getButtonText(), "Drag MIDI");
    EXPECT_EQ(bar.followHostToggle.getButtonText(), "Follow host");
    // The drag button must not take keyboard focus.
    EXPECT_FALSE(bar.dragButton.getWantsKeyboardFocus());
    EXPECT_TRUE(bar.tempoSlider.isTextBoxEditable());
    EXPECT_FALSE(bar.hostTempoShown);

    const auto dark = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(dark, 4, 40), theme::palette().panel));
    EXPECT_TRUE(sameColour(pixelAt(dark, 300, 10), theme::palette().surface));
    writeScreenshot(dark, "transport-bar-dark");

    bar.followHostToggle.setVisible(true);
    showDragButton();
    harness.switchTheme(theme::Mode::Light);
    // After the switch, the colours set on child components must come from the Light palette now
    // in effect.
    EXPECT_EQ(bar.playButton.findColour(juce::TextButton::buttonColourId), theme::palette().accent);
    EXPECT_EQ(bar.tempoLabel.findColour(juce::Label::textColourId), theme::palette().textMuted);
    EXPECT_EQ(bar.tempoSlider.findColour(juce::Slider::textBoxTextColourId), theme::palette().text);
    const auto light = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(light, 4, 40), theme::palette().panel));
    writeScreenshot(light, "transport-bar-light-plugin");
}

} // namespace
} // namespace lumvey

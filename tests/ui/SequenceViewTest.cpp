#include "ComponentHarness.h"

#include "core/ChordVoicing.h"
#include "core/RomanNumerals.h"
#include "ui/SequenceView.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace lumvey;
using namespace lumvey::test;

namespace
{

using StepAction = SequenceView::StepAction;
using DragMode = SequenceView::DragMode;

Step chordStep(const char* symbol, double beats, const Key& key = {})
{
    Step step;
    step.chord = parseUserChord(symbol, key);
    EXPECT_TRUE(step.chord.has_value()) << symbol;
    step.notes = voiceChord(*step.chord, nullptr, {});
    step.duration = Beats{static_cast<std::int32_t>(beats * ticksPerBeat)};
    return step;
}

Step restStep(double beats)
{
    Step step;
    step.duration = Beats{static_cast<std::int32_t>(beats * ticksPerBeat)};
    return step;
}

Step startingAt(Step step, double beat)
{
    step.start = Beats{static_cast<std::int32_t>(beat * ticksPerBeat)};
    return step;
}

std::shared_ptr<const Sequence> progression(std::vector<Step> steps, Key key = {})
{
    auto sequence = std::make_shared<Sequence>();
    sequence->key = key;
    sequence->steps = std::move(steps);
    return sequence;
}

// C Am F G, one bar each: 16 beats over the 900 px of a 984 px wide view, 56.25 px per beat.
// Block i spans x = 16 + 225 i to 237 + 225 i and y = 40 to 142 in a 150 px high view.
std::shared_ptr<const Sequence> fourBars()
{
    return progression(
        {chordStep("C", 4), chordStep("Am", 4), chordStep("F", 4), chordStep("G", 4)});
}

std::shared_ptr<const Sequence> repeatedBars(int count, TimeSignature meter = {})
{
    std::vector<Step> steps(static_cast<size_t>(count), chordStep("C", 4));
    auto sequence = std::make_shared<Sequence>();
    sequence->timeSignature = meter;
    sequence->steps = std::move(steps);
    return sequence;
}

// Records every callback, and the drag-out requests that cannot start a real drag here.
class RecordingView : public SequenceView
{
public:
    RecordingView()
    {
        onSelect = [this](int i)
        {
            log.push_back("select " + std::to_string(i));
        };
        onEditStep = [this](int i)
        {
            log.push_back("edit " + std::to_string(i));
        };
        onOpenChordEditor = [this](int i, bool explore)
        {
            log.push_back("open " + std::to_string(i) + (explore ? " explore" : " notes"));
        };
        onStepAction = [this](StepAction a, int i)
        {
            log.push_back("action " + std::to_string(static_cast<int>(a)) + " " +
                          std::to_string(i));
        };
        onResizeStep = [this](int i, Beats length)
        {
            log.push_back("resize " + std::to_string(i) + " " + std::to_string(length.ticks));
        };
        onMoveStep = [this](int i, Beats start)
        {
            log.push_back("move " + std::to_string(i) + " " + std::to_string(start.ticks));
        };
    }

    std::vector<std::string> log;
    std::vector<juce::File> dragged;
    std::vector<int> menus;

protected:
    void startFileDrag(const juce::File& file) override { dragged.push_back(file); }
    void showStepMenu(int index) override { menus.push_back(index); }
};

juce::MouseEvent eventFor(juce::Component& target, juce::Point<int> at, juce::Point<int> downAt,
                          juce::ModifierKeys mods, int clicks = 1)
{
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time::getCurrentTime(),
        downAt.toFloat(), juce::Time::getCurrentTime(), clicks, false);
}

class SequenceViewTest : public ::testing::Test
{
protected:
    void show(std::shared_ptr<const Sequence> sequence, int width = 984, int height = 150)
    {
        view.sequence = std::move(sequence);
        harness.mount(view, width, height);
        view.clampScroll();
    }

    // A gesture delivered straight to the view, one event at a time.
    void press(juce::Point<int> at,
               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        downAt = at;
        view.mouseDown(eventFor(view, at, downAt, mods));
    }
    void dragTo(juce::Point<int> at)
    {
        view.mouseDrag(eventFor(view, at, downAt, juce::ModifierKeys::leftButtonModifier));
    }
    void release(juce::Point<int> at) { view.mouseUp(eventFor(view, at, downAt, {})); }
    void moveTo(juce::Point<int> at) { view.mouseMove(eventFor(view, at, at, {}, 0)); }
    void wheel(juce::Point<int> at, float deltaY, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        view.mouseWheelMove(eventFor(view, at, at, mods, 0), details);
    }

    // Declared before the harness, which must go first.
    RecordingView view;
    ComponentHarness harness;
    juce::Point<int> downAt;
};

// ---------------------------------------------------------------------------------------------
// Geometry and hit testing

TEST_F(SequenceViewTest, BlocksSpanTheirBeatsLessAGapAndNeverGoBelowTenPixels)
{
    show(fourBars());
    EXPECT_EQ(view.contentWidth(), 900);
    EXPECT_FLOAT_EQ(view.pixelsPerBeat(), 56.25f);
    EXPECT_EQ(view.blockBoundsFor(0), (juce::Rectangle<float>{16, 40, 221, 102}));
    EXPECT_EQ(view.blockBoundsFor(3), (juce::Rectangle<float>{691, 40, 221, 102}));
    EXPECT_TRUE(view.blockBoundsFor(4).isEmpty());
    EXPECT_TRUE(view.blockBoundsFor(-1).isEmpty());

    // A quarter-beat step among 32 bars spans under 2 px: its block stays 10 px wide, and its
    // resize zone is 8 px.
    auto steps = repeatedBars(32)->steps;
    steps.push_back(chordStep("G", 0.25));
    show(progression(steps));
    const auto tiny = view.blockBoundsFor(32);
    EXPECT_FLOAT_EQ(tiny.getWidth(), 10.0f);
    const int zoneStart = static_cast<int>(std::trunc(tiny.getRight() - 8.0f));
    ASSERT_TRUE(tiny.contains(juce::Point<int>{zoneStart - 1, 90}.toFloat()));
    EXPECT_TRUE(SequenceView::isInResizeZone(tiny, {zoneStart, 90}));
    EXPECT_FALSE(SequenceView::isInResizeZone(tiny, {zoneStart - 1, 90}));

    view.sequence.reset();
    EXPECT_TRUE(view.blockBoundsFor(0).isEmpty());
    EXPECT_DOUBLE_EQ(view.layoutTotalBeats(), 0.0);
}

TEST_F(SequenceViewTest, HitTestingAtBlockEdges)
{
    show(fourBars());
    struct Case
    {
        juce::Point<int> point;
        int block;
        bool resize;
        juce::MouseCursor::StandardCursorType cursor;
    };
    using C = juce::MouseCursor;
    const Case cases[] = {
        {{16, 40}, 0, false, C::PointingHandCursor},  // top-left corner
        {{15, 90}, -1, false, C::NormalCursor},       // left of the axis
        {{220, 90}, 0, false, C::PointingHandCursor}, // just left of the 16 px resize strip
        {{221, 90}, 0, true, C::LeftRightResizeCursor},
        {{236, 90}, 0, true, C::LeftRightResizeCursor}, // last pixel of the block
        {{237, 90}, -1, false, C::NormalCursor},        // the 4 px gap
        {{240, 90}, -1, false, C::NormalCursor},
        {{241, 90}, 1, false, C::PointingHandCursor},
        {{100, 39}, -1, false, C::NormalCursor}, // above the band, below the header strip
        {{100, 141}, 0, false, C::PointingHandCursor},
        {{100, 142}, -1, false, C::NormalCursor},
        {{100, 27}, -1, false, C::DraggingHandCursor}, // header strip
        {{100, 28}, -1, false, C::NormalCursor},
        {{930, 10}, -1, false, C::NormalCursor}, // on the zoom-out button
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.point.toString());
        EXPECT_EQ(view.blockIndexAt(c.point), c.block);
        if (c.block >= 0)
        {
            EXPECT_EQ(SequenceView::isInResizeZone(view.blockBoundsFor(c.block), c.point),
                      c.resize);
        }
        view.updateCursor(c.point);
        EXPECT_TRUE(view.getMouseCursor() == c.cursor);
    }

    // An empty progression has no blocks and nothing to drag out of the header.
    show(progression({}));
    view.updateCursor({100, 20});
    EXPECT_TRUE(view.getMouseCursor() == C::NormalCursor);
    EXPECT_EQ(view.blockIndexAt({100, 90}), -1);
}

TEST_F(SequenceViewTest, HeaderStripDragsTheFileOutAfterSevenPixels)
{
    const auto folder = juce::File::createTempFile("timeline-drag");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("Progression.mid");
    ASSERT_TRUE(file.replaceWithText("MThd"));

    show(fourBars());
    int fileRequests = 0;
    juce::File offered = file;
    view.getDragFile = [&]
    {
        ++fileRequests;
        return offered;
    };

    // 6.4 px away is still a press; 7.07 px starts the drag, once.
    press({300, 20});
    EXPECT_TRUE(view.headerDragArmed);
    dragTo({304, 25});
    EXPECT_EQ(fileRequests, 0);
    dragTo({305, 25});
    dragTo({340, 25});
    release({340, 25});
    EXPECT_EQ(fileRequests, 1);
    ASSERT_EQ(view.dragged.size(), 1u);
    EXPECT_EQ(view.dragged[0], file);
    EXPECT_TRUE(view.log.empty());

    // A missing file, a folder or no file at all starts nothing.
    for (const auto& bad : {folder.getChildFile("missing.mid"), folder, juce::File()})
    {
        offered = bad;
        press({300, 10});
        dragTo({300, 30});
        release({300, 30});
    }
    EXPECT_EQ(fileRequests, 4);
    EXPECT_EQ(view.dragged.size(), 1u);

    // Below the strip, on a zoom button or without steps, a press does not arm the drag.
    press({300, 28});
    EXPECT_FALSE(view.headerDragArmed);
    press(view.zoomInButton.getBounds().getCentre());
    EXPECT_FALSE(view.headerDragArmed);
    show(progression({}));
    press({300, 20});
    EXPECT_FALSE(view.headerDragArmed);
    dragTo({300, 60});
    EXPECT_EQ(fileRequests, 4);

    folder.deleteRecursively();
}

// ---------------------------------------------------------------------------------------------
// Snapping, resizing and moving

TEST_F(SequenceViewTest, SnapUnitFollowsPixelsPerBeat)
{
    struct Case
    {
        int bars;
        int zoom;
        TimeSignature meter;
        double unit;
    };
    const Case cases[] = {
        {4, 0, {4, 4}, 0.5},  // 56.25 px per beat
        {4, 2, {4, 4}, 0.25}, // 135 px per beat
        {8, 0, {4, 4}, 1.0},  // 28.1 px per beat
        {32, 0, {4, 4}, 4.0}, // 7 px per beat: one bar
        {32, 0, {6, 8}, 3.0}, // a bar of 6/8
        {32, 2, {4, 4}, 4.0}, // 16.9
        {32, 3, {4, 4}, 1.0}, // 26.2
        {32, 5, {4, 4}, 0.5}, // 62.9
        {32, 5, {3, 4}, 0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bars << " bars at zoom " << c.zoom);
        show(repeatedBars(c.bars, c.meter));
        view.zoomLevel = c.zoom;
        EXPECT_DOUBLE_EQ(view.snapUnit(), c.unit);
    }
}

TEST_F(SequenceViewTest, ResizeSnapsAndClamps)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<const Sequence> sequence;
        juce::Point<int> grab;
        int dragX;
        int ticks;
    };
    auto tinyFirst = fourBars()->steps;
    tinyFirst.insert(tinyFirst.begin(), chordStep("G", 0.25));
    // A press at 230 takes hold 0.196 beats short of the first step's end, which then stays that
    // far right of the pointer: at 128 px it is at 2.19 beats, at 132 px at 2.26.
    const Case cases[] = {
        {"snaps down to the half beat", fourBars(), {230, 90}, 128, 192},
        {"snaps up to the half beat", fourBars(), {230, 90}, 132, 240},
        // Taken hold of 15 px (0.27 beats) inside the block's edge, dragged one beat left.
        {"the end keeps its distance from the pointer", fourBars(), {222, 90}, 166, 288},
        {"stops at the next step", fourBars(), {230, 90}, 800, 384},
        {"never below one unit", fourBars(), {230, 90}, 10, 48},
        {"the last step stops at 64 beats", fourBars(), {905, 90}, 4516, 6144},
        // A half beat is the unit at 55 px per beat, but the next step starts a quarter beat
        // later (the block, 10 px wide, stops short of the next one, which starts 14 px on).
        {"the next step is closer than a unit", progression(tinyFirst), {22, 90}, 200, 24},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        show(c.sequence);
        view.log.clear();
        press(c.grab);
        ASSERT_EQ(view.dragMode, DragMode::Resize);
        dragTo({c.dragX, 90});
        EXPECT_EQ(view.previewLength.ticks, c.ticks);
        release({c.dragX, 90});
        const int index = view.blockIndexAt(c.grab);
        EXPECT_EQ(view.log, (std::vector<std::string>{"select " + std::to_string(index),
                                                      "resize " + std::to_string(index) + " " +
                                                          std::to_string(c.ticks)}));
        EXPECT_EQ(view.dragMode, DragMode::None);
        EXPECT_EQ(view.dragIndex, -1);
    }
}

TEST_F(SequenceViewTest, ResizeReleaseReportsAfterAnyDragEventOnly)
{
    show(fourBars());
    // The press alone shows the length, but reports nothing on release.
    press({230, 90});
    EXPECT_EQ(view.previewLength.ticks, 384);
    release({230, 90});
    EXPECT_EQ(view.log, (std::vector<std::string>{"select 0"}));

    // Any drag event commits, even when the snapped length is unchanged.
    view.log.clear();
    press({230, 90});
    dragTo({232, 90});
    release({232, 90});
    EXPECT_EQ(view.log, (std::vector<std::string>{"select 0", "resize 0 384"}));
}

TEST_F(SequenceViewTest, MovingByDrag)
{
    // Steps at 0 (2 beats), 8 (2 beats) and 12 (4 beats): 56.25 px per beat.
    const auto withGap = progression(
        {chordStep("C", 2), startingAt(chordStep("F", 2), 8), startingAt(chordStep("G", 4), 12)});
    struct Case
    {
        const char* what;
        std::shared_ptr<const Sequence> sequence;
        juce::Point<int> grab;
        int dragX;
        int ticks;
    };
    const Case cases[] = {
        {"into free space, snapped", withGap, {40, 90}, 293, 432},    // 4.50
        {"onto a step: right after it", withGap, {40, 90}, 434, 960}, // 7.00 -> 10
        {"before beat 0: at 0", fourBars(), {120, 90}, 10, 0},
        {"onto the step before: after it", fourBars(), {300, 90}, 16, 384},
        {"past the end, after the last step", fourBars(), {300, 90}, 980, 1536},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        show(c.sequence);
        view.log.clear();
        const int index = view.blockIndexAt(c.grab);
        press(c.grab);
        ASSERT_EQ(view.dragMode, DragMode::None);
        dragTo({c.dragX, 90});
        EXPECT_EQ(view.dragMode, DragMode::Move);
        EXPECT_EQ(view.previewStart.ticks, c.ticks);
        release({c.dragX, 90});
        EXPECT_EQ(view.log, (std::vector<std::string>{"select " + std::to_string(index),
                                                      "move " + std::to_string(index) + " " +
                                                          std::to_string(c.ticks)}));
    }
}

TEST_F(SequenceViewTest, MoveNeedsSevenPixelsAndCancelsWhenBroughtBack)
{
    show(fourBars());
    press({300, 90});
    dragTo({306, 90});
    EXPECT_EQ(view.dragMode, DragMode::None);
    release({306, 90});
    EXPECT_EQ(view.log, (std::vector<std::string>{"select 1"}));

    view.log.clear();
    press({300, 90});
    dragTo({420, 90});
    EXPECT_TRUE(view.dragMoved);
    EXPECT_TRUE(view.selectionControlsFor(1).actions.empty()); // controls hide while dragging
    view.updateCursor({420, 90});
    EXPECT_TRUE(view.getMouseCursor() == juce::MouseCursor::DraggingHandCursor);
    dragTo({303, 94});
    EXPECT_FALSE(view.dragMoved);
    release({303, 94});
    EXPECT_EQ(view.log, (std::vector<std::string>{"select 1"}));
}

// ---------------------------------------------------------------------------------------------
// Step controls

TEST_F(SequenceViewTest, InlineGridLayoutAtSeveralBlockWidths)
{
    // One four-beat step fills the content: its block is (16, 40, width - 88, height - 48).
    struct Case
    {
        int blockWidth;
        int height;
        bool chord;
        juce::Rectangle<float> edit;
        juce::Rectangle<float> firstAction;
        juce::Rectangle<float> lastAction;
        juce::Rectangle<float> panel;
    };
    using R = juce::Rectangle<float>;
    const Case cases[] = {
        // Wide: one row of five, the edit button top right.
        {896, 150, true, R{856, 48, 38, 20}, R{24, 112, 24, 22}, R{132, 112, 24, 22}, R{}},
        // Five columns just fit in 164 px.
        {164, 150, true, R{124, 48, 38, 20}, R{24, 112, 24, 22}, R{132, 112, 24, 22}, R{}},
        // At 163 px the grid needs two rows, which do not fit 102 px: a panel, kept in view.
        {163, 150, true, R{24, 108, 38, 22}, R{68, 108, 24, 22}, R{176, 108, 24, 22},
         R{20, 104, 184, 30}},
        {163, 150, false, R{}, R{31.5f, 108, 24, 22}, R{139.5f, 108, 24, 22},
         R{27.5f, 104, 140, 30}},
        // Taller blocks stack the buttons in columns.
        {110, 250, true, R{70, 48, 38, 20}, R{24, 187, 24, 22}, R{51, 212, 24, 22}, R{}},
        {83, 250, true, R{43, 48, 38, 20}, R{24, 162, 24, 22}, R{24, 212, 24, 22}, R{}},
        // Under 70 px a chord has no inline edit button, so it takes the panel; a rest does not.
        {56, 250, true, R{24, 208, 38, 22}, R{68, 208, 24, 22}, R{176, 208, 24, 22},
         R{20, 204, 184, 30}},
        {56, 250, false, R{}, R{24, 112, 24, 22}, R{24, 212, 24, 22}, R{}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.blockWidth << " x " << c.height << (c.chord ? " chord" : " rest"));
        show(progression({c.chord ? chordStep("C", 4) : restStep(4)}), c.blockWidth + 88, c.height);
        view.selectedIndex = 0;
        ASSERT_FLOAT_EQ(view.blockBoundsFor(0).getWidth(), static_cast<float>(c.blockWidth));
        const auto controls = view.selectionControlsFor(0);
        EXPECT_EQ(controls.editButton, c.edit);
        ASSERT_EQ(controls.actions.size(), 5u);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(controls.actions[static_cast<size_t>(k)].first, static_cast<StepAction>(k));
        EXPECT_EQ(controls.actions.front().second, c.firstAction);
        EXPECT_EQ(controls.actions.back().second, c.lastAction);
        EXPECT_EQ(controls.panel, c.panel);
    }
}

TEST_F(SequenceViewTest, FloatingPanelStaysInsideTheContent)
{
    // A half-beat step at the right end: 200 px per beat, block (816, 40, 96, 102).
    show(progression({chordStep("C", 4), chordStep("G", 0.5)}));
    view.selectedIndex = 1;
    EXPECT_EQ(view.selectionControlsFor(1).panel, (juce::Rectangle<float>{728, 104, 184, 30}));
    // Only the selected step has controls, and none while it is resized from its handle.
    EXPECT_TRUE(view.selectionControlsFor(0).actions.empty());
    harness.mouseDown({909, 60});
    ASSERT_EQ(view.dragMode, DragMode::Resize);
    EXPECT_TRUE(view.selectionControlsFor(1).panel.isEmpty());
    harness.mouseUp({909, 60});
    EXPECT_FALSE(view.selectionControlsFor(1).panel.isEmpty());
    view.selectedIndex = 5;
    EXPECT_TRUE(view.selectionControlsFor(5).actions.empty());
}

TEST_F(SequenceViewTest, ActionEnablementFollowsThePosition)
{
    show(fourBars());
    const auto enabled = [&](int index)
    {
        std::string flags;
        for (int a = 0; a < 5; ++a)
            flags += view.isActionEnabled(static_cast<StepAction>(a), index) ? '1' : '0';
        return flags;
    };
    EXPECT_EQ(enabled(0), "01111");
    EXPECT_EQ(enabled(1), "11111");
    EXPECT_EQ(enabled(3), "10111");
    EXPECT_EQ(enabled(4), "00000");
    EXPECT_FALSE(view.isActionEnabled(static_cast<StepAction>(5), 1));
    show(progression({chordStep("C", 4)}));
    EXPECT_EQ(enabled(0), "00110");
    view.sequence.reset();
    EXPECT_EQ(enabled(0), "00000");
}

TEST_F(SequenceViewTest, PressesOnTheStepControls)
{
    // Step 1 selected: edit button (406, 48, 38, 20), actions from (249, 112) every 27 px.
    show(fourBars());
    view.selectedIndex = 1;
    press({410, 55});
    press({249 + 2 * 27 + 5, 120}); // Duplicate
    press({249 + 5, 120});          // Move earlier
    EXPECT_EQ(view.log, (std::vector<std::string>{"edit 1", "action 2 1", "action 0 1"}));
    EXPECT_EQ(view.dragIndex, -1); // a button press prepares no drag

    // The first step's Move earlier is disabled: the press does nothing at all.
    view.log.clear();
    view.selectedIndex = 0;
    press({24 + 5, 120});
    EXPECT_TRUE(view.log.empty());
    EXPECT_EQ(view.dragIndex, -1);

    // The same place on an unselected block selects it.
    press({474 + 5, 120});
    EXPECT_EQ(view.log, (std::vector<std::string>{"select 2"}));
    EXPECT_EQ(view.selectedIndex, 2);
}

TEST_F(SequenceViewTest, PressesOnTheFloatingPanelNeverReachTheBlock)
{
    // Panel (20, 104, 184, 30) over a 163 px block: edit at x 24, actions from x 68.
    show(progression({chordStep("C", 4)}), 251, 150);
    view.selectedIndex = 0;
    press({30, 115});
    press({68 + 2 * 27 + 5, 115});
    press({68 + 4 * 27 + 5, 115}); // Delete: disabled with one step
    press({30, 105}, juce::ModifierKeys::rightButtonModifier);
    press({30, 105}); // on the panel, between buttons
    view.mouseDoubleClick(eventFor(view, {30, 115}, {30, 115}, {}, 2));
    EXPECT_EQ(view.log, (std::vector<std::string>{"edit 0", "action 2 0"}));
    EXPECT_EQ(view.dragIndex, -1);
}

// The press that selects a block brings its controls up under the pointer: a press on them
// within the double-click interval is the second half of a double-click on the block, and the
// double-click event that follows it opens nothing more.
TEST_F(SequenceViewTest, APressOnControlsJustBroughtUpEditsTheStep)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<const Sequence> sequence;
        int width;
        juce::Point<int> at;
        int millisecondsBetween;
        std::vector<std::string> log;
    };
    const int interval = juce::MouseEvent::getDoubleClickTimeout();
    // Step 1's Delete button sits inside its block; the lone step's Duplicate button on a
    // floating panel over it.
    const juce::Point<int> inlineDelete{249 + 4 * 27 + 5, 120};
    const juce::Point<int> panelDuplicate{68 + 2 * 27 + 5, 115};
    const auto four = fourBars();
    const auto lone = progression({chordStep("C", 4)});
    const Case cases[] = {
        {"inline, soon after", four, 984, inlineDelete, 150, {"select 1", "edit 1"}},
        {"inline, too late", four, 984, inlineDelete, interval, {"select 1", "action 4 1"}},
        {"on a panel, soon after", lone, 251, panelDuplicate, interval - 1, {"select 0", "edit 0"}},
        {"on a panel, too late", lone, 251, panelDuplicate, interval, {"select 0", "action 2 0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        view.log.clear();
        view.selectedIndex = -1;
        show(c.sequence, c.width);
        harness.setClock(juce::Time(1'000'000'000'000));
        harness.click(c.at);
        harness.advanceClock(c.millisecondsBetween);
        harness.click(c.at);
        if (c.millisecondsBetween < interval) // the framework's double-click
            view.mouseDoubleClick(eventFor(view, c.at, c.at, {}, 2));
        EXPECT_EQ(view.log, c.log);
    }
}

TEST_F(SequenceViewTest, DoubleClickEditsTheBlock)
{
    show(fourBars());
    harness.doubleClick({500, 90});
    EXPECT_EQ(view.selectedIndex, 2);
    EXPECT_EQ(view.log.back(), "edit 2");
    view.log.clear();
    view.mouseDoubleClick(eventFor(view, {238, 90}, {238, 90}, {}, 2)); // in a gap
    EXPECT_TRUE(view.log.empty());
}

TEST_F(SequenceViewTest, StepMenuItemsAndResults)
{
    const auto itemsOf = [](const juce::PopupMenu& menu)
    {
        std::vector<std::string> items;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back(item.isSeparator
                                ? std::string("--")
                                : std::to_string(item.itemID) + " " + item.text.toStdString() +
                                      " [" + item.shortcutKeyDescription.toStdString() + "]" +
                                      (item.isEnabled ? "" : " off"));
        }
        return items;
    };
    auto steps = fourBars()->steps;
    steps.push_back(restStep(4));
    show(progression(steps));

    const std::string ellipsis = "\xe2\x80\xa6";
    EXPECT_EQ(itemsOf(view.stepMenuFor(0)),
              (std::vector<std::string>{"1 Edit notes" + ellipsis + " [Return]",
                                        "100 Explore alternatives" + ellipsis + " [E]", "--",
                                        "2 Move earlier [Left] off", "3 Move later [Right]",
                                        "4 Duplicate [Ctrl D]", "5 Insert a rest after [R]", "--",
                                        "6 Delete [Delete]"}));
    EXPECT_EQ(itemsOf(view.stepMenuFor(4)),
              (std::vector<std::string>{"2 Move earlier [Left]", "3 Move later [Right] off",
                                        "4 Duplicate [Ctrl D]", "5 Insert a rest after [R]", "--",
                                        "6 Delete [Delete]"}));

    for (const int result : {0, -1, 1, 100, 2, 6})
        view.stepMenuChosen(3, result);
    EXPECT_EQ(view.log, (std::vector<std::string>{"open 3 notes", "open 3 explore", "action 0 3",
                                                  "action 4 3"}));

    // A context-menu press selects the block and opens the menu.
    view.log.clear();
    press({500, 90}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ(view.selectedIndex, 2);
    EXPECT_EQ(view.log, (std::vector<std::string>{"select 2"}));
    EXPECT_EQ(view.menus, (std::vector<int>{2}));
    EXPECT_EQ(view.dragIndex, -1);
}

TEST_F(SequenceViewTest, HoverAndTooltipsFollowThePointer)
{
    show(fourBars());
    view.selectedIndex = 1;
    moveTo({500, 90});
    EXPECT_EQ(view.hoveredIndex, 2);
    EXPECT_FALSE(view.hoveredAction.has_value());
    EXPECT_EQ(view.getTooltip(), "");

    moveTo({410, 55});
    EXPECT_EQ(view.getTooltip(), "Edit notes (Return or double-click)");
    EXPECT_TRUE(view.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    moveTo({249 + 3 * 27 + 5, 120});
    EXPECT_EQ(view.hoveredAction, StepAction::InsertRest);
    EXPECT_EQ(view.getTooltip(), "Insert a rest after (R)");
    moveTo({249 + 5, 120});
    EXPECT_EQ(view.getTooltip(), "Move earlier");

    // Zoomed in with the selected block starting 4 px left of the view: its first button is cut
    // off by the content's left edge, and only its part inside it answers.
    view.zoomLevel = 2;
    view.scrollBeats = 4.0 + 20.0 / view.pixelsPerBeat();
    ASSERT_NEAR(view.blockBoundsFor(1).getX(), -4.0f, 0.01f);
    moveTo({10, 120});
    EXPECT_FALSE(view.hoveredAction.has_value());
    EXPECT_EQ(view.getTooltip(), "");
    moveTo({20, 120});
    EXPECT_EQ(view.hoveredAction, StepAction::MoveEarlier);
    EXPECT_EQ(view.getTooltip(), "Move earlier");

    view.mouseExit(eventFor(view, {0, 0}, {0, 0}, {}, 0));
    EXPECT_EQ(view.hoveredIndex, -1);
    EXPECT_FALSE(view.hoveredAction.has_value());
    EXPECT_EQ(view.getTooltip(), "");
}

// ---------------------------------------------------------------------------------------------
// Zoom and scroll

TEST_F(SequenceViewTest, ZoomLimitsAndButtons)
{
    show(fourBars());
    EXPECT_FALSE(view.zoomOutButton.isEnabled());
    EXPECT_TRUE(view.zoomInButton.isEnabled());
    EXPECT_EQ(view.zoomInButton.getBounds(), (juce::Rectangle<int>{948, 0, 28, 28}));
    EXPECT_EQ(view.zoomOutButton.getBounds(), (juce::Rectangle<int>{918, 0, 28, 28}));

    for (int level = 1; level <= 6; ++level)
    {
        view.zoomIn();
        EXPECT_EQ(view.zoomLevel, std::min(level, 5));
        EXPECT_TRUE(view.zoomOutButton.isEnabled());
        EXPECT_EQ(view.zoomInButton.isEnabled(), level < 5);
    }
    for (int level = 4; level >= -1; --level)
    {
        view.zoomOut();
        EXPECT_EQ(view.zoomLevel, std::max(level, 0));
        EXPECT_EQ(view.zoomOutButton.isEnabled(), level > 0);
        EXPECT_TRUE(view.zoomInButton.isEnabled());
    }
    EXPECT_DOUBLE_EQ(view.scrollBeats, 0.0);

    harness.click(view.zoomInButton.getBounds().getCentre());
    EXPECT_EQ(view.zoomLevel, 1);
    harness.click(view.zoomOutButton.getBounds().getCentre());
    EXPECT_EQ(view.zoomLevel, 0);
}

TEST_F(SequenceViewTest, ZoomKeepsTheCentreAndScrollStaysInRange)
{
    show(fourBars());
    // The centre of the content shows beat 8 at every level that can centre it.
    view.zoomIn();
    EXPECT_NEAR(view.xToBeat(16 + 450), 8.0, 1e-4);
    view.zoomIn();
    EXPECT_NEAR(view.xToBeat(16 + 450), 8.0, 1e-4);

    view.scrollBeats = 100.0;
    view.clampScroll();
    EXPECT_NEAR(view.scrollBeats, 16.0 - view.visibleSpanBeats(), 1e-9);
    view.scrollBeats = -3.0;
    view.clampScroll();
    EXPECT_DOUBLE_EQ(view.scrollBeats, 0.0);

    view.scrollBeats = 5.0;
    view.zoomFit();
    EXPECT_EQ(view.zoomLevel, 0);
    EXPECT_DOUBLE_EQ(view.scrollBeats, 0.0);
    EXPECT_FALSE(view.zoomOutButton.isEnabled());
    EXPECT_TRUE(view.zoomInButton.isEnabled());
}

TEST_F(SequenceViewTest, WheelScrollsWhenZoomedAndZoomsWithCommand)
{
    show(fourBars());
    wheel({300, 90}, -1.0f);
    EXPECT_DOUBLE_EQ(view.scrollBeats, 0.0);

    // With the command key the beat under the pointer stays under it.
    const double beat = view.xToBeat(300);
    wheel({300, 90}, 1.0f, juce::ModifierKeys::commandModifier);
    EXPECT_EQ(view.zoomLevel, 1);
    EXPECT_NEAR(view.xToBeat(300), beat, 1e-4);
    wheel({300, 90}, 0.0f, juce::ModifierKeys::commandModifier);
    EXPECT_EQ(view.zoomLevel, 0);
    wheel({300, 90}, -1.0f, juce::ModifierKeys::commandModifier);
    EXPECT_EQ(view.zoomLevel, 0);

    view.zoomIn();
    const double before = view.scrollBeats;
    wheel({300, 90}, -0.5f);
    EXPECT_NEAR(view.scrollBeats, before + view.visibleSpanBeats() * 0.175, 1e-9);
    wheel({300, 90}, 100.0f);
    EXPECT_DOUBLE_EQ(view.scrollBeats, 0.0);

    // An empty progression does not scroll.
    show(progression({}));
    wheel({300, 90}, -1.0f);
    EXPECT_DOUBLE_EQ(view.scrollBeats, 0.0);
}

TEST_F(SequenceViewTest, ZoomButtonsShrinkWithANarrowView)
{
    show(fourBars(), 20, 20);
    EXPECT_EQ(view.zoomInButton.getBounds(), (juce::Rectangle<int>{8, 0, 4, 20}));
    EXPECT_EQ(view.zoomOutButton.getBounds(), (juce::Rectangle<int>{8, 0, 0, 20}));
    EXPECT_EQ(view.contentWidth(), 0);
}

TEST_F(SequenceViewTest, FadeInTakesThirteenTicks)
{
    show(fourBars());
    view.fadeProgress = 0.0f;
    for (int tick = 0; tick < 12; ++tick)
        view.timerCallback();
    EXPECT_LT(view.fadeProgress, 1.0f);
    view.timerCallback();
    EXPECT_FLOAT_EQ(view.fadeProgress, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Painting

class SequenceViewPaintTest : public SequenceViewTest
{
protected:
    const Palette& palette() const { return theme::palette(); }
    juce::Colour chordFill(juce::Colour base) const
    {
        return palette().surface.interpolatedWith(base, 0.16f);
    }
    juce::Colour at(int x, int y) { return pixelAt(harness.snapshot(), x, y); }
};

TEST_F(SequenceViewPaintTest, BlockFills)
{
    // Step 2 is F; Eb is out of C major; the last step is a rest.
    show(progression({chordStep("C", 4), chordStep("Am", 4), chordStep("F", 4), chordStep("Eb", 2),
                      restStep(2)}));
    const auto p = palette();
    EXPECT_TRUE(sameColour(at(500, 138), chordFill(p.accent)));
    EXPECT_TRUE(sameColour(at(720, 125), chordFill(p.accentAmber)));
    EXPECT_TRUE(
        sameColour(at(850, 125), blended(p.panel, p.restBlock.withAlpha(juce::uint8(0x29)))));

    view.selectedIndex = 2;
    view.isPlaying = true;
    view.playheadStep = 1;
    view.playheadBeat = 4.2;
    const auto image = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(image, 500, 138),
                           chordFill(p.accent).interpolatedWith(p.accentBlue, 0.22f)));
    EXPECT_TRUE(sameColour(pixelAt(image, 468, 90), p.accentBlue)); // the selection's left bar
    EXPECT_TRUE(sameColour(pixelAt(image, 300, 125),
                           chordFill(p.accent).interpolatedWith(p.accent, 0.34f)));
}

TEST_F(SequenceViewPaintTest, PlayheadColumn)
{
    show(fourBars());
    const auto p = palette();
    view.playheadBeat = 10.0; // x = 578.5; the 1.6 px line covers column 578
    EXPECT_TRUE(sameColour(at(578, 125), chordFill(p.accent))); // stopped: no playhead

    view.isPlaying = true;
    auto image = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(image, 578, 125), p.accent));
    EXPECT_TRUE(sameColour(pixelAt(image, 578, 36), p.accent)); // the dot at its top
    EXPECT_TRUE(sameColour(pixelAt(image, 582, 125), chordFill(p.accent)));

    view.isPlaying = false;
    view.isPaused = true;
    EXPECT_TRUE(sameColour(at(578, 125),
                           blended(chordFill(p.accent), p.accent.withAlpha(juce::uint8(0x73)))));

    // Out of view while zoomed: not drawn.
    view.isPlaying = true;
    view.playheadBeat = 15.9;
    view.zoomLevel = 3;
    view.scrollBeats = 0;
    const float x = view.beatToX(15.9);
    ASSERT_GT(x, 916.0f);
    image = harness.snapshot();
    EXPECT_FALSE(containsColour(image, {16, 100, 900, 1}, p.accent, 0));
}

TEST_F(SequenceViewPaintTest, LoopShadeDarkensOutsideTheLoop)
{
    auto sequence = std::make_shared<Sequence>(*fourBars());
    sequence->loopStart = 1;
    sequence->loopEnd = 3; // beats 4 to 12
    show(sequence);
    const auto p = palette();
    const auto shade = p.background.withAlpha(juce::uint8(0x8C));
    const auto image = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(image, 100, 125), blended(chordFill(p.accent), shade)));
    EXPECT_TRUE(sameColour(pixelAt(image, 500, 138), chordFill(p.accent)));
    EXPECT_TRUE(sameColour(pixelAt(image, 800, 125), blended(chordFill(p.accent), shade)));
    EXPECT_TRUE(sameColour(pixelAt(image, 100, 20), p.panel)); // only the block band

    // A loop over the whole progression darkens nothing. (Snapshots never change: the owner
    // hands over a new one.)
    auto whole = std::make_shared<Sequence>(*sequence);
    whole->loopStart = 0;
    whole->loopEnd = 4;
    view.sequence = whole;
    EXPECT_TRUE(sameColour(at(100, 125), chordFill(p.accent)));
}

TEST_F(SequenceViewPaintTest, EmptyStateTextIsCentredInTheView)
{
    const auto p = palette();
    const auto font = theme::fonts::sansSerif(13.0f, false, 0.0f);
    for (const bool internal : {false, true})
    {
        SCOPED_TRACE(internal ? "internal" : "model");
        show(progression({}));
        view.internalComposeMode = internal;
        const juce::String text =
            internal ? "No progression yet. Pick a preset and a scale above, then press Generate."
                     : "No progression yet. Describe one above and press Generate.";
        const int textWidth = static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
        const int left = (984 - textWidth) / 2;
        const auto image = harness.snapshot();
        const juce::Rectangle<int> textBox{left - 1, 64, textWidth + 2, 22};
        EXPECT_GT(countPixels(image, textBox, p.textMuted, 40), 20);
        // Nothing in muted text outside the line, apart from the zoom buttons' corner.
        EXPECT_FALSE(containsColour(image, {0, 0, left - 2, 150}, p.textMuted, 40));
        EXPECT_FALSE(containsColour(image,
                                    {textBox.getRight() + 1, 30, 984 - textBox.getRight() - 1, 120},
                                    p.textMuted, 40));
        EXPECT_TRUE(sameColour(pixelAt(image, 20, 75), p.panel));
    }
}

TEST_F(SequenceViewPaintTest, FadeInStartsWithNothingDrawn)
{
    show(fourBars());
    const auto p = palette();
    view.fadeProgress = 0.0f;
    view.fadeFromStep = 2;
    auto image = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(image, 300, 125), chordFill(p.accent))); // before the fade
    EXPECT_TRUE(sameColour(pixelAt(image, 500, 138), p.panel));
    EXPECT_TRUE(sameColour(pixelAt(image, 800, 125), p.panel));

    // Alone at the end, a fading step shows at once.
    view.fadeFromStep = 3;
    image = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(image, 800, 125), chordFill(p.accent)));
}

// The drag label, drawn as the view should draw it, over the block's fill.
juce::Image expectedLabel(juce::Rectangle<int> box, juce::Colour fill, const juce::String& text)
{
    return paintImage(box.getWidth(), box.getHeight(), fill,
                      [&](juce::Graphics& g)
                      {
                          g.setColour(theme::palette().text);
                          g.setFont(theme::fonts::sansSerif(9.5f, true, 0.13f));
                          g.drawText(text, box.withZeroOrigin(), juce::Justification::centred,
                                     false);
                      });
}

TEST_F(SequenceViewPaintTest, DragLabels)
{
    show(fourBars());
    const auto p = palette();
    const auto selectedFill = chordFill(p.accent).interpolatedWith(p.accentBlue, 0.22f);

    // A resize press shows the length at once, in the bottom 18 px of the block (compared
    // clear of the resize handle and of the outline).
    press({230, 90});
    EXPECT_TRUE(sameArea(harness.snapshot(), {66, 124, 120, 16},
                         expectedLabel({16, 124, 221, 18}, selectedFill, "4.00 beats"), {50, 0},
                         3));
    dragTo({185, 90}); // three beats: a block 164.75 px wide
    EXPECT_TRUE(sameArea(harness.snapshot(), {30, 124, 130, 16},
                         expectedLabel({16, 124, 165, 18}, selectedFill, "3.00 beats"), {14, 0},
                         3));
    release({185, 90});

    // A move shows its beat only past the threshold. Step 2 of (0: 2 beats, 8: 2, 12: 4) goes
    // to the free space at beat 3.
    show(progression(
        {chordStep("C", 2), startingAt(chordStep("F", 2), 8), startingAt(chordStep("G", 4), 12)}));
    press({791, 90});
    dragTo({796, 90});
    EXPECT_FALSE(containsColour(harness.snapshot(), {691, 124, 221, 18}, p.text, 3));
    dragTo({285, 90});
    ASSERT_EQ(view.previewStart.ticks, 288);
    const auto image = harness.snapshot();
    EXPECT_TRUE(sameArea(image, {235, 124, 120, 16},
                         expectedLabel({185, 124, 221, 18}, selectedFill, "Beat 4.00"), {50, 0},
                         3));
    EXPECT_TRUE(sameColour(pixelAt(image, 300, 38), p.accentBlue)); // the outline 1.5 px out
}

TEST_F(SequenceViewPaintTest, NotesRowMarksHandVoicingAndLeadsWithTheBassInBassOnlyMode)
{
    // Step 2's drawn notes F A C D no longer spell its F major chord: a dot leads its notes row
    // (y 82 to 96), at (474, 86, 6, 6).
    auto steps = fourBars()->steps;
    steps[2].editedNotes =
        std::vector<EditedNote>{{53, 0, 384}, {57, 0, 384}, {60, 0, 384}, {62, 0, 384}};
    steps[2].notes.notes = {53, 57, 60, 62};
    show(progression(steps));
    const auto p = palette();
    auto image = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(image, 477, 89), p.accentAmber));
    EXPECT_FALSE(containsColour(image, {16, 82, 221, 14}, p.accentAmber, 8));
    // The names are secondary text; nothing in the primary text colour.
    EXPECT_TRUE(containsColour(image, {24, 82, 60, 14}, p.textSecondary, 8));
    EXPECT_FALSE(containsColour(image, {24, 82, 200, 14}, p.text, 8));

    // In bass-only mode the bass note's name (C2) comes first in the primary colour.
    view.bassOnlyMode = true;
    image = harness.snapshot();
    EXPECT_TRUE(containsColour(image, {24, 82, 16, 14}, p.text, 8));
    EXPECT_FALSE(containsColour(image, {24, 82, 200, 14}, p.textSecondary, 8));
}

TEST_F(SequenceViewPaintTest, NarrowOrLowViewsDrawOnlyWhatFits)
{
    // Under 85 px there is no content width: only the panel.
    show(fourBars(), 80, 150);
    const auto p = palette();
    auto image = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(image, 16, 90), p.panel));

    // At 48 px the band has no height, but bar numbers still show.
    show(fourBars(), 984, 48);
    image = harness.snapshot();
    EXPECT_TRUE(containsColour(image, {19, 12, 12, 20}, p.textMuted, 40));
    EXPECT_TRUE(sameColour(pixelAt(image, 100, 44), p.panel));
}

// ---------------------------------------------------------------------------------------------
// Screenshot

TEST_F(SequenceViewPaintTest, ScreenshotOfAProgressionInBothThemes)
{
    const Key aMinor{9, Mode::Minor};
    std::vector<Step> steps{chordStep("Am7", 4, aMinor),
                            chordStep("Fmaj7", 4, aMinor),
                            chordStep("C", 2, aMinor),
                            chordStep("G", 2, aMinor),
                            restStep(2),
                            chordStep("Dm7", 2, aMinor),
                            chordStep("Eb7", 4, aMinor),
                            chordStep("E7", 4, aMinor)};
    steps[1].editedNotes =
        std::vector<EditedNote>{{53, 0, 192}, {57, 96, 192}, {60, 192, 192}, {62, 288, 96}};
    steps[1].notes.notes = {53, 57, 60, 62}; // hand-voiced: no longer an F major seventh
    auto sequence = progression(steps, aMinor);
    auto looped = std::make_shared<Sequence>(*sequence);
    looped->loopEnd = 7;

    std::vector<juce::Image> shots;
    for (const auto mode : {theme::Mode::Dark, theme::Mode::Light})
    {
        harness.switchTheme(mode);
        for (const int height : {150, 250})
        {
            show(looped, 984, height);
            view.selectedIndex = height == 150 ? 2 : 1;
            view.isPlaying = true;
            view.playheadBeat = 13.3;
            view.playheadStep = looped->stepAtBeat(13.3);
            moveTo({600, 90});
            shots.push_back(harness.snapshot());
        }
    }
    harness.switchTheme(theme::Mode::Dark);

    const auto dark = sideBySide({shots[0], shots[1]}, juce::Colours::black, 8);
    const auto light = sideBySide({shots[2], shots[3]}, juce::Colours::white, 8);
    EXPECT_TRUE(writeScreenshot(dark, "timeline-dark").existsAsFile());
    EXPECT_TRUE(writeScreenshot(light, "timeline-light").existsAsFile());
}

} // namespace

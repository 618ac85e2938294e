// While the hand holds a chord on the timeline, the keyboard still reaches the editor and a take
// may still arrive: the progression changes under the hand. The release must then edit only the
// chord the hand took, or nothing; never the one that now stands at the index the press found.
#include "core/ChordVoicing.h"
#include "plugin/PluginProcessor.h"
#include "ui/ComponentHarness.h"
#include "ui/DrawnTimeline.h"
#include "ui/EditorFixture.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumvey
{
namespace
{

using test::chordNames;
using test::key;
using Key = juce::KeyPress;

constexpr auto cmd = juce::ModifierKeys::commandModifier;

// Dm G C F, a bar each: another take of as many chords as C Am F G, so that every index the hand
// may hold names a chord in it too.
Sequence anotherTake()
{
    using test::chord;
    using test::chordStep;
    auto sequence = test::sequenceOf({chordStep(chord(2, ChordQuality::Minor)), chordStep(chord(7)),
                                      chordStep(chord(0)), chordStep(chord(5))});
    revoiceSequence(sequence, {});
    return sequence;
}

// An editor as a plug-in host opens it, at its default size, holding C Am F G fitted.
struct Rig
{
    Rig()
    {
        harness.mount(editor(), 1000, 720);
        processor().setSequence(test::fourChords(), false);
        auto& view = editor().sequenceView;
        // Every move and resize the view reports, and then what the editor makes of it.
        const auto move = view.onMoveStep;
        view.onMoveStep = [this, move](int index, Beats start)
        {
            reported.push_back({"move", index, start.ticks});
            move(index, start);
        };
        const auto resize = view.onResizeStep;
        view.onResizeStep = [this, resize](int index, Beats length)
        {
            reported.push_back({"resize", index, length.ticks});
            resize(index, length);
        };
    }

    LumveyEditor& editor() { return *fixture.editor; }
    LumveyProcessor& processor() { return *fixture.processor; }
    SequenceView& view() { return editor().sequenceView; }
    const Sequence& current() { return *processor().currentSequence(); }

    // A point of the timeline's band in editor coordinates, clear of a selected block's buttons.
    juce::Point<int> onBand(float x)
    {
        const auto origin = test::boundsWithin(view(), editor()).getPosition();
        return origin + juce::Point<int>{static_cast<int>(x), SequenceView::blockTop + 40};
    }

    struct Report
    {
        std::string what;
        int index;
        std::int32_t ticks;
    };

    test::EditorFixture fixture;
    test::ComponentHarness harness;
    std::vector<Report> reported;
};

// What changes the progression while the hand rests, done to a rig whose timeline has the held
// step selected (as the press leaves it).
struct Change
{
    const char* what;
    int held;
    std::function<void(Rig&)> before; // done before the press, where the case needs it
    std::function<void(Rig&)> during;
};

void pressKey(Rig& rig, const Key& k)
{
    ASSERT_TRUE(rig.harness.pressKey(k));
}

std::function<void(Rig&)> pressing(const Key& k)
{
    return [k](Rig& rig)
    {
        pressKey(rig, k);
    };
}

// C C Am F G: Ctrl+Z takes Am back a place.
void duplicateTheFirstChord(Rig& rig)
{
    rig.view().selectedIndex = 0;
    pressKey(rig, key('d', cmd));
}

// A saved state of another progression, as a host hands one back.
void loadAnotherState(Rig& rig)
{
    LumveyProcessor other;
    other.setSequence(anotherTake(), false);
    juce::MemoryBlock state;
    other.getStateInformation(state);
    rig.processor().setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_EQ(rig.processor().statusText, "Restored from project");
}

void handOverATake(Rig& rig)
{
    GenerationController::Outcome outcome;
    outcome.sequence = anotherTake();
    outcome.label = "Built-in";
    rig.processor().applyOutcome(outcome);
}

const std::vector<Change>& changes()
{
    static const std::vector<Change> table{
        {"Delete", 1, {}, pressing(key(Key::deleteKey))},
        {"Backspace on the last chord", 3, {}, pressing(key(Key::backspaceKey))},
        {"Left", 1, {}, pressing(key(Key::leftKey))},
        {"Right", 1, {}, pressing(key(Key::rightKey))},
        {"Cmd+Z after Cmd+D on the first chord", 2, duplicateTheFirstChord,
         pressing(key('z', cmd))},
        {"Cmd+D", 1, {}, pressing(key('d', cmd))},
        {"R", 1, {}, pressing(key('r'))},
        {"another take handed over", 1, {}, handOverATake},
        {"another take handed over, the last chord held", 3, {}, handOverATake},
        {"a saved state loaded", 1, {}, loadAnotherState},
    };
    return table;
}

// Each change, made while the held chord is dragged by its body or by its end and then taken
// further on before the release, leaves the progression as the change alone leaves it: no other
// chord moved or resized, and the view reported no move or resize of a step the hand did not
// take. Meanwhile the timeline draws the new progression as it is; after the release it zooms
// again.
TEST(EditorHeldStep, AReleaseEditsOnlyTheChordTheHandTook)
{
    struct Grip
    {
        const char* what;
        bool end;
        float before; // px the hand goes before the change
        float after;  // px from the press to the release
    };
    const Grip grips[] = {
        {"held by its body, released 400 px right", false, 20.0f, 400.0f},
        {"held by its body, released 200 px left", false, -20.0f, -200.0f},
        {"held by its end, released 60 px left", true, -10.0f, -60.0f},
        {"held by its end, released 150 px right", true, 10.0f, 150.0f},
    };
    for (const auto& change : changes())
        for (const auto& grip : grips)
        {
            SCOPED_TRACE(testing::Message() << change.what << ", " << grip.what);

            // What the change alone gives, with the step selected as a press selects it.
            Rig alone;
            if (change.before)
                change.before(alone);
            alone.view().selectedIndex = change.held;
            change.during(alone);
            const auto expected = alone.current().steps;

            Rig rig;
            if (change.before)
                change.before(rig);
            auto& view = rig.view();
            const auto block = view.blockBoundsFor(change.held);
            const float x0 = grip.end ? block.getRight() - 3.0f : block.getCentreX();
            const auto press = rig.onBand(x0);
            rig.harness.mouseDown(press);
            ASSERT_EQ(view.selectedIndex, change.held);
            for (const auto at :
                 test::ComponentHarness::straightPath(press, rig.onBand(x0 + grip.before), 5))
                rig.harness.dragTo(at);
            ASSERT_NE(view.dragMode, SequenceView::DragMode::None);

            change.during(rig);
            const auto release = rig.onBand(x0 + grip.after);
            int misplaced = -1;
            for (const auto at : test::ComponentHarness::straightPath(rig.onBand(x0 + grip.before),
                                                                      release, 40, 10))
            {
                rig.harness.dragTo(at);
                // The new progression is drawn as it is, every block where its step stands.
                const auto picture = test::DrawnTimeline::of(view);
                for (int i = 0; i < picture.count() && misplaced < 0; ++i)
                    if (view.blockBoundsFor(i) != picture.block(i))
                        misplaced = i;
            }
            EXPECT_EQ(misplaced, -1) << "a block is drawn where its step does not stand";
            rig.harness.mouseUp(release);

            EXPECT_EQ(chordNames(rig.current()), chordNames(alone.current()));
            EXPECT_TRUE(rig.current().steps == expected) << "a step's timing or notes differ";
            for (const auto& report : rig.reported)
                ADD_FAILURE() << "the view reported a " << report.what << " of step "
                              << report.index << " (" << report.ticks << " ticks) of "
                              << chordNames(rig.current());

            // Released, the view zooms again.
            view.zoomIn();
            EXPECT_EQ(view.zoomLevel, 1);
        }
}

// A change that leaves the progression as it was (a step action the step refuses) is no change:
// the chord the hand holds still lands where the release puts it.
TEST(EditorHeldStep, AKeyThatChangesNothingLeavesTheDragGoingOn)
{
    Rig rig;
    auto& view = rig.view();
    const auto block = view.blockBoundsFor(0);
    const auto press = rig.onBand(block.getCentreX());
    rig.harness.mouseDown(press);
    for (const auto at :
         test::ComponentHarness::straightPath(press, rig.onBand(block.getCentreX() + 20.0f), 5))
        rig.harness.dragTo(at);
    // Left on the first step is refused but consumed.
    pressKey(rig, key(Key::leftKey));
    const auto release = rig.onBand(view.beatToX(9.0) + block.getWidth() / 2.0f);
    for (const auto at : test::ComponentHarness::straightPath(
             rig.onBand(block.getCentreX() + 20.0f), release, 30, 5))
        rig.harness.dragTo(at);
    rig.harness.mouseUp(release);
    ASSERT_EQ(rig.reported.size(), 1u);
    EXPECT_EQ(rig.reported[0].what, "move");
    EXPECT_EQ(rig.reported[0].index, 0);
    EXPECT_EQ(chordNames(rig.current()), "Am F G C");
}

} // namespace
} // namespace lumvey

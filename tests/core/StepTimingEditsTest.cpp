/*
 * Tests the edits that change step order and timing: duplicateStep, deleteStep, swapSteps,
 * setStepDuration, setStepStart, reorderStep and insertGhostAfter. Local helpers build presets of
 * C, F, G and A chord steps marked built-in, and read back each step's explicit start and root,
 * using -1 where there is none. Accepted edits must mark the sequence as edited, and edits that
 * move content must leave every chord step labelled and voiced. Refused edits must return their
 * failure value and leave the sequence equal to its copy. The loop range's step indices are
 * checked to follow the steps they point at.
 */
#include "core/StepTimingEdits.h"

#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

namespace lumvey
{
namespace
{

using Q = ChordQuality;
// Pitch classes of the roots used below.
constexpr int C = 0, F = 5, G = 7, A = 9;
// Default voicing options, shared by every edit call in this file.
const VoicingOptions options;

// The step has no roman label and no voiced notes until an edit labels and voices it.
Step chordStep(int root, int ticks, ChordQuality quality = Q::Major)
{
    return test::chordStep(test::chord(root, quality), ticks);
}

Step startingAt(Step step, int ticks)
{
    step.start = Beats{ticks};
    return step;
}

// Marks the preset as built-in, so an edit's change to the edited source and label shows.
Sequence sequenceOf(std::vector<Step> steps)
{
    Sequence sequence = test::sequenceOf(std::move(steps));
    sequence.sourceLabel = "Preset";
    sequence.source = static_cast<int>(SequenceSource::BuiltIn);
    return sequence;
}

// C, F, G, a bar each, following one another by the timing rule.
Sequence threeBars()
{
    // No explicit starts: by the timing rule the bars start at ticks 0, 384 and 768.
    return sequenceOf({chordStep(C, 384), chordStep(F, 384), chordStep(G, 384)});
}

std::vector<int> startTicks(const Sequence& sequence)
{
    std::vector<int> ticks;
    for (const Step& step : sequence.steps)
        ticks.push_back(step.start ? step.start->ticks : -1);
    return ticks;
}

std::vector<int> roots(const Sequence& sequence)
{
    std::vector<int> result;
    for (const Step& step : sequence.steps)
        result.push_back(step.chord ? step.chord->root : -1);
    return result;
}

void expectEdited(const Sequence& sequence)
{
    EXPECT_EQ(sequence.source, static_cast<int>(SequenceSource::Edited));
    EXPECT_EQ(sequence.sourceLabel, "Edited");
}

// Every chord step labelled and voiced, as after a finished reordering edit.
void expectLabelledAndVoiced(const Sequence& sequence)
{
    // A rest must have no voiced notes.
    for (const Step& step : sequence.steps)
    {
        if (!step.chord)
        {
            EXPECT_TRUE(step.notes.notes.empty());
            continue;
        }
        EXPECT_FALSE(step.chord->roman.empty());
        EXPECT_FALSE(step.notes.notes.empty());
    }
}

TEST(StepTimingEdits, RefusedEditsLeaveTheSequenceUntouched)
{
    struct Case
    {
        const char* name;
        Sequence sequence;
        std::function<int(Sequence&)> edit;
        int result;
    };
    // Each case copies its sequence, so every edit starts from the same state.
    const Sequence bars = threeBars();
    const Sequence single = sequenceOf({chordStep(C, 384)});
    // Failure values: -1 for duplicate, start and reorder, and false for delete. swapSteps and
    // setStepDuration are called for their effect only, so those lambdas return 0 and the check
    // rests on the sequence staying equal. A reorder target may range over 0 to the step count;
    // moving onto itself or to the slot just behind itself is refused.
    const Case cases[] = {
        {"duplicate before the start", bars,
         [](Sequence& s) { return duplicateStep(s, -1, options); }, -1},
        {"duplicate past the end", bars, [](Sequence& s) { return duplicateStep(s, 3, options); },
         -1},
        {"delete past the end", bars,
         [](Sequence& s) { return static_cast<int>(deleteStep(s, 3, options)); }, 0},
        {"delete before the start", bars,
         [](Sequence& s) { return static_cast<int>(deleteStep(s, -1, options)); }, 0},
        {"delete the only step", single,
         [](Sequence& s) { return static_cast<int>(deleteStep(s, 0, options)); }, 0},
        {"swap with itself", bars,
         [](Sequence& s)
         {
             swapSteps(s, 1, 1, options);
             return 0;
         },
         0},
        {"swap with a bad index", bars,
         [](Sequence& s)
         {
             swapSteps(s, 0, 3, options);
             swapSteps(s, -1, 0, options);
             return 0;
         },
         0},
        {"resize a bad index", bars,
         [](Sequence& s)
         {
             setStepDuration(s, 3, Beats{96});
             setStepDuration(s, -1, Beats{96});
             return 0;
         },
         0},
        {"move a bad index", bars, [](Sequence& s) { return setStepStart(s, 3, Beats{0}); }, -1},
        {"reorder onto itself", bars, [](Sequence& s) { return reorderStep(s, 2, 2, options); },
         -1},
        {"reorder just behind itself", bars,
         [](Sequence& s) { return reorderStep(s, 2, 3, options); }, -1},
        {"reorder from a bad index", bars,
         [](Sequence& s) { return reorderStep(s, 3, 0, options); }, -1},
        {"reorder past the end", bars, [](Sequence& s) { return reorderStep(s, 0, 4, options); },
         -1},
        {"reorder before the start", bars,
         [](Sequence& s) { return reorderStep(s, 0, -1, options); }, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sequence sequence = c.sequence;
        EXPECT_EQ(c.edit(sequence), c.result);
        // The comparison includes source and label, so a refused edit must not mark the sequence
        // as edited.
        EXPECT_EQ(sequence, c.sequence);
    }
}

TEST(StepTimingEdits, DuplicateFollowsTheCopiedStep)
{
    struct Case
    {
        int loopEnd;
        int expectedLoopEnd;
    };
    // The copy of step 1 lands at index 2; a loop end above the copied index moves up by one (3 to
    // 4, 2 to 3), while a loop end of 1 or -1 stays.
    for (const Case c : {Case{3, 4}, Case{2, 3}, Case{1, 1}, Case{-1, -1}})
    {
        SCOPED_TRACE(c.loopEnd);
        Sequence sequence = threeBars();
        sequence.loopStart = 1;
        sequence.loopEnd = c.loopEnd;
        EXPECT_EQ(duplicateStep(sequence, 1, options), 2);
        // After the duplicate every step has an explicit start: the copy sits right after the
        // original at 384, and G moves on by one bar.
        EXPECT_EQ(startTicks(sequence), (std::vector<int>{0, 384, 768, 1152}));
        EXPECT_EQ(roots(sequence), (std::vector<int>{C, F, F, G}));
        EXPECT_EQ(sequence.loopEnd, c.expectedLoopEnd);
        EXPECT_EQ(sequence.loopStart, 1);
        expectEdited(sequence);
        expectLabelledAndVoiced(sequence);
    }
}

TEST(StepTimingEdits, DuplicateOfAShortStepInAGap)
{
    // The copy goes right behind the copied step, and everything later moves by its length.
    Sequence sequence = sequenceOf(
        {startingAt(chordStep(C, 96), 0), startingAt(chordStep(F, 384), 384), chordStep(G, 96)});
    EXPECT_EQ(duplicateStep(sequence, 0, options), 1);
    EXPECT_EQ(startTicks(sequence), (std::vector<int>{0, 96, 480, 864}));
}

TEST(StepTimingEdits, DeleteKeepsOrDropsTheSilence)
{
    // Without explicit starts the later steps close the gap.
    Sequence following = threeBars();
    // Deleting the first step succeeds and leaves F and G following one another from tick 0.
    EXPECT_TRUE(deleteStep(following, 0, options));
    EXPECT_EQ(roots(following), (std::vector<int>{F, G}));
    EXPECT_DOUBLE_EQ(following.stepStartBeat(0), 0.0);
    EXPECT_DOUBLE_EQ(following.stepStartBeat(1), 4.0);
    expectEdited(following);
    expectLabelledAndVoiced(following);

    // With explicit starts the deleted step's time stays as a silence.
    Sequence placed = threeBars();
    // With starts made explicit first, F and G keep ticks 384 and 768 after the delete.
    materialiseStepStarts(placed);
    EXPECT_TRUE(deleteStep(placed, 0, options));
    EXPECT_EQ(startTicks(placed), (std::vector<int>{384, 768}));
}

TEST(StepTimingEdits, DeleteMovesTheLoopRange)
{
    struct Case
    {
        const char* name;
        int index;
        int loopStart, loopEnd;
        int expectedStart, expectedEnd;
    };
    // Deleting the last step moves a loop start that pointed at it to the new last step (2 to 1);
    // a loop end above the deleted index drops by one, and one at or below it stays.
    const Case cases[] = {
        {"loop start on the deleted last step", 2, 2, -1, 1, -1},
        {"loop end after the deleted step", 0, 1, 3, 1, 2},
        {"loop end just past the deleted step", 1, 0, 2, 0, 1},
        {"loop end before the deleted step", 2, 0, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sequence sequence = threeBars();
        sequence.loopStart = c.loopStart;
        sequence.loopEnd = c.loopEnd;
        EXPECT_TRUE(deleteStep(sequence, c.index, options));
        EXPECT_EQ(sequence.loopStart, c.expectedStart);
        EXPECT_EQ(sequence.loopEnd, c.expectedEnd);
    }
}

TEST(StepTimingEdits, SwapExchangesContentsNotSlots)
{
    // The first step carries a velocity, voiced notes and drawn notes of its own, all of which
    // must move with it.
    Step first = chordStep(C, 384);
    first.velocity = 70;
    first.notes.notes = {40, 52};
    first.editedNotes = std::vector<EditedNote>{{40, 0, 96}, {52, 0, 96}};
    Sequence sequence = sequenceOf({first, chordStep(G, 192)});
    // Contents swap, but each slot keeps its duration and start: slot 0 stays 384 ticks long at 0,
    // and slot 1 stays 192 ticks long at 384.
    swapSteps(sequence, 1, 0, options);

    EXPECT_EQ(roots(sequence), (std::vector<int>{G, C}));
    EXPECT_EQ(startTicks(sequence), (std::vector<int>{0, 384}));
    EXPECT_EQ(sequence.steps[0].duration, Beats{384});
    EXPECT_EQ(sequence.steps[1].duration, Beats{192});
    // The hand-drawn notes travel with their chord and survive the re-voicing.
    EXPECT_EQ(sequence.steps[1].velocity, 70);
    EXPECT_EQ(sequence.steps[1].editedNotes, first.editedNotes);
    EXPECT_EQ(sequence.steps[1].notes.notes, (std::vector<int>{40, 52}));
    // The G step now in slot 0 keeps the default velocity 96 and has no drawn notes.
    EXPECT_EQ(sequence.steps[0].velocity, 96);
    EXPECT_FALSE(sequence.steps[0].editedNotes);
    expectEdited(sequence);
    expectLabelledAndVoiced(sequence);
}

TEST(StepTimingEdits, DurationDragsAreClamped)
{
    struct Case
    {
        const char* name;
        Sequence sequence;
        int index;
        int length;
        int expected;
    };
    const Sequence lone = sequenceOf({chordStep(C, 384)});
    const Sequence close = sequenceOf({chordStep(C, 192), chordStep(G, 384)});
    // G starts at tick 10, inside C's bar, so C has almost no room to grow.
    const Sequence crowded = sequenceOf({chordStep(C, 384), startingAt(chordStep(G, 384), 10)});
    // An earlier step that starts later in time limits the growth too.
    const Sequence unordered =
        sequenceOf({startingAt(chordStep(C, 96), 768), startingAt(chordStep(G, 96), 0)});
    const Sequence together =
        sequenceOf({startingAt(chordStep(C, 96), 0), startingAt(chordStep(G, 96), 0)});
    // Per the cases, a duration is clamped to 24..6144 ticks (64 beats of 96), and growth stops at
    // the start of the next step in time. In the close case G follows at 192, so C stays 192 long;
    // in the unordered case G at 0 may grow only up to C's start at 768. The 24-tick floor wins
    // over a step starting at 10, and a step starting on the same tick does not limit growth.
    const Case cases[] = {
        {"shorter than a sixteenth", lone, 0, 10, 24},
        {"negative", lone, 0, -500, 24},
        {"longer than 64 beats", lone, 0, 10000, 6144},
        {"free growth", lone, 0, 1000, 1000},
        {"up to the next step", close, 0, 500, 192},
        {"shrinking is free", close, 0, 48, 48},
        {"last step is unbounded by earlier ones", close, 1, 5000, 5000},
        {"never below a sixteenth, even when crowded", crowded, 0, 200, 24},
        {"limit by start, not by index", unordered, 1, 2000, 768},
        {"a step starting at the same tick does not limit", together, 0, 1000, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sequence sequence = c.sequence;
        setStepDuration(sequence, c.index, Beats{c.length});
        EXPECT_EQ(sequence.steps[static_cast<size_t>(c.index)].duration, Beats{c.expected});
        expectEdited(sequence);
        // A resize neither labels nor voices.
        for (const Step& step : sequence.steps)
        {
            // Every step here is a chord step, so its chord can be read without a check.
            EXPECT_TRUE(step.chord->roman.empty());
            EXPECT_TRUE(step.notes.notes.empty());
        }
    }
}

TEST(StepTimingEdits, StartDragsFindTheFirstFreePlace)
{
    struct Case
    {
        const char* name;
        Sequence sequence;
        int index;
        int requested;
        int expectedIndex;
        std::vector<int> expectedStarts;
        std::vector<int> expectedRoots;
    };
    // twoApart has C at 0..384 and G at 768; narrowGap has C at 0..384, F at 480..864 and G at
    // 2000.
    const Sequence twoApart = sequenceOf({chordStep(C, 384), startingAt(chordStep(G, 384), 768)});
    const Sequence narrowGap = sequenceOf({chordStep(C, 384), startingAt(chordStep(F, 384), 480),
                                           startingAt(chordStep(G, 384), 2000)});
    // A requested start that would overlap another step moves to the first free place after it:
    // 100 and -50 (clamped to 0) both land at 384, where C ends. A 384-tick G does not fit the
    // 96-tick gap between 384 and 480, so it goes to 864. The maximum int32 is clamped to 1 << 24.
    // Moving C past G reorders the steps by start, and the returned value is the step's new index.
    const Case cases[] = {
        {"pushed past an occupied bar", twoApart, 1, 100, 1, {0, 384}, {C, G}},
        {"far along a long progression", twoApart, 1, 300000, 1, {0, 300000}, {C, G}},
        {"clamped to the latest start a step may have",
         twoApart,
         1,
         std::numeric_limits<std::int32_t>::max(),
         1,
         {0, 1 << 24},
         {C, G}},
        {"clamped to zero", twoApart, 1, -50, 1, {0, 384}, {C, G}},
        {"free place in front", twoApart, 0, 1500, 1, {768, 1500}, {G, C}},
        {"a gap too small is skipped", narrowGap, 2, 384, 2, {0, 480, 864}, {C, F, G}},
        {"moving first past the others", threeBars(), 0, 2000, 2, {384, 768, 2000}, {F, G, C}},
        {"into its own old place", threeBars(), 1, 384, 1, {0, 384, 768}, {C, F, G}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sequence sequence = c.sequence;
        // The loop indices stay 1..2 after every drag, even when the drag reorders the steps.
        sequence.loopStart = 1;
        sequence.loopEnd = 2;
        EXPECT_EQ(setStepStart(sequence, c.index, Beats{c.requested}), c.expectedIndex);
        EXPECT_EQ(startTicks(sequence), c.expectedStarts);
        EXPECT_EQ(roots(sequence), c.expectedRoots);
        EXPECT_EQ(sequence.loopStart, 1);
        EXPECT_EQ(sequence.loopEnd, 2);
        expectEdited(sequence);
        // A start drag does not voice, so the first step's notes stay empty.
        EXPECT_TRUE(sequence.steps[0].notes.notes.empty());
    }
}

TEST(StepTimingEdits, ReorderMovesContentBetweenFixedSlots)
{
    struct Case
    {
        int from, to;
        int expected;
        std::vector<int> roots;
    };
    // The target counts slots in the original order, so moving 0 to 3 puts C at index 2 once it
    // has left its slot. The slots keep their starts (0, 384, 576, 672) and durations (384, 192,
    // 96, 384); only the chords move between them.
    const Case cases[] = {
        {0, 3, 2, {F, G, C, A}},
        {0, 4, 3, {F, G, A, C}},
        {3, 0, 0, {A, C, F, G}},
        {2, 1, 1, {C, G, F, A}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        Sequence sequence =
            sequenceOf({chordStep(C, 384), chordStep(F, 192), chordStep(G, 96), chordStep(A, 384)});
        EXPECT_EQ(reorderStep(sequence, c.from, c.to, options), c.expected);
        EXPECT_EQ(roots(sequence), c.roots);
        EXPECT_EQ(startTicks(sequence), (std::vector<int>{0, 384, 576, 672}));
        std::vector<int> durations;
        for (const Step& step : sequence.steps)
            durations.push_back(step.duration.ticks);
        EXPECT_EQ(durations, (std::vector<int>{384, 192, 96, 384}));
        expectEdited(sequence);
        expectLabelledAndVoiced(sequence);
    }
}

TEST(StepTimingEdits, InsertedRestsPushLaterStepsBack)
{
    struct Case
    {
        const char* name;
        int index;
        int length;
        int loopEnd;
        int expectedPosition;
        std::vector<int> starts;
        int restTicks;
        int expectedLoopEnd;
    };
    // A length of 0 gives a 384-tick rest in these cases. The rest goes after the chosen step, and
    // later steps move back by its length (a 96-tick rest after step 0 puts F at 480 and G at
    // 864). An index past the end, or -1, appends. A loop end above the insert position moves up
    // by one; the others stay.
    const Case cases[] = {
        {"after the middle step", 1, 0, 3, 2, {0, 384, 768, 1152}, 384, 4},
        {"after the loop range", 1, 0, 1, 2, {0, 384, 768, 1152}, 384, 1},
        {"given length", 0, 96, -1, 1, {0, 384, 480, 864}, 96, -1},
        {"index past the end appends", 7, 192, 2, 3, {0, 384, 768, 1152}, 192, 2},
        {"no step chosen appends behind the loop", -1, 0, 2, 3, {0, 384, 768, 1152}, 384, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sequence sequence = threeBars();
        sequence.loopEnd = c.loopEnd;
        EXPECT_EQ(insertGhostAfter(sequence, c.index, Beats{c.length}, options),
                  c.expectedPosition);
        EXPECT_EQ(startTicks(sequence), c.starts);
        const Step& rest = sequence.steps[static_cast<size_t>(c.expectedPosition)];
        // The rest has no chord, the default velocity 96 and no drawn notes.
        EXPECT_FALSE(rest.chord);
        EXPECT_EQ(rest.duration, Beats{c.restTicks});
        EXPECT_EQ(rest.velocity, 96);
        EXPECT_FALSE(rest.editedNotes);
        EXPECT_EQ(sequence.loopEnd, c.expectedLoopEnd);
        expectEdited(sequence);
        expectLabelledAndVoiced(sequence);
    }
}

TEST(StepTimingEdits, RestIntoAnEmptySequence)
{
    Sequence sequence;
    // With no steps, -1 inserts the rest at index 0 with an explicit start of 0.
    EXPECT_EQ(insertGhostAfter(sequence, -1, Beats{0}, options), 0);
    ASSERT_EQ(sequence.steps.size(), 1u);
    EXPECT_EQ(startTicks(sequence), (std::vector<int>{0}));
    expectEdited(sequence);
}

} // namespace
} // namespace lumvey

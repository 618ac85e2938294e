/*
 * Tests the bound checks on a sequence. stepBoundPassed reports the first bound a sequence goes
 * past, or nothing, and cutFreeText shortens each free-text field to its character bound. The
 * bound cases are built from the shared test progressions, and each is compared with the optional
 * StepBound it should give. The text case fills every field with text of mixed byte widths past
 * its bound, then checks that the cut keeps whole characters and that a second cut changes
 * nothing.
 */
#include "core/SequenceBounds.h"

#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumvey
{
namespace
{

using test::chord;
using test::chordStep;
using test::restStep;
using test::sequenceOf;

// The tick bounds as ints, so a case can sit exactly at a bound or one tick past it.
constexpr auto latest = static_cast<int>(bounds::latestStartTicks);
constexpr auto longest = static_cast<int>(bounds::longestStepTicks);

// Replaces the step's voiced notes with `count` copies of one pitch; the default 60 is a MIDI
// note, so it counts towards the notes bound.
Step withNotes(Step step, int count, int note = 60)
{
    step.notes.notes.assign(static_cast<std::size_t>(count), note);
    return step;
}

// The default drawn note is in MIDI range and has a positive length, so it is one the reader keeps
// and counts.
Step withDrawnNotes(Step step, int count, EditedNote note = {60, 0, 96})
{
    step.editedNotes = std::vector<EditedNote>(static_cast<std::size_t>(count), note);
    return step;
}

// Chord steps of as many drawn notes as one may hold, `total` in all.
std::vector<Step> drawnSteps(int total)
{
    std::vector<Step> steps;
    // Fills whole steps first. For example, total = 2 * drawnNotesPerStep + 1 gives two full steps
    // and then one step holding a single note; a total of 0 gives no steps.
    for (; total > 0; total -= bounds::drawnNotesPerStep)
        steps.push_back(
            withDrawnNotes(chordStep(chord(0)), std::min(total, bounds::drawnNotesPerStep)));
    return steps;
}

// Each bound at its value and one past it, as the reader of a saved state counts: starts by the
// timing rule, only the notes and drawn notes it keeps.
TEST(SequenceBounds, EachBoundIsFoundAsTheReaderOfASavedStateFindsIt)
{
    // An empty optional stands for "no bound passed".
    const std::optional<StepBound> within;
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::optional<StepBound> passed;
    };
    // In the timing-rule cases the rest follows the latest end of all earlier steps: 100 ticks
    // from latest - 100 puts it at latest, 101 puts it one tick past, and a 200-tick step keeps
    // the rest at latest + 100 even though the 1-tick step after it ends early. Where two bounds
    // are passed at once, Start is reported before Length and DrawnNotes before Notes.
    const std::vector<Case> cases = {
        {"no steps", {}, within},
        {"the latest start", {chordStep(chord(0), 96, latest)}, within},
        {"a tick later", {chordStep(chord(0), 96, latest + 1)}, StepBound::Start},
        {"a rest a tick later", {restStep(96, latest + 1)}, StepBound::Start},
        {"a negative start reads as 0", {chordStep(chord(0), 96, -5)}, within},
        {"the timing rule's start at the latest",
         {chordStep(chord(0), 100, latest - 100), restStep(96)},
         within},
        {"the timing rule's start a tick later",
         {chordStep(chord(0), 101, latest - 100), restStep(96)},
         StepBound::Start},
        {"the latest end of earlier steps, not the last one's",
         {chordStep(chord(0), 200, latest - 100), chordStep(chord(0), 1, 0), restStep(96)},
         StepBound::Start},
        {"the longest step", {chordStep(chord(0), longest)}, within},
        {"a tick longer", {chordStep(chord(0), longest + 1)}, StepBound::Length},
        {"a late start is found before a long length",
         {chordStep(chord(0), longest + 1, latest + 1)},
         StepBound::Start},
        {"as many notes as a step holds", {withNotes(restStep(), bounds::notesPerStep)}, within},
        {"a note more", {withNotes(restStep(), bounds::notesPerStep + 1)}, StepBound::Notes},
        {"notes that are no MIDI note do not count",
         {withNotes(withNotes(chordStep(chord(0)), 500, 128), 0)},
         within},
        {"as many drawn notes as a step holds",
         {withDrawnNotes(chordStep(chord(0)), bounds::drawnNotesPerStep)},
         within},
        {"a drawn note more",
         {withDrawnNotes(chordStep(chord(0)), bounds::drawnNotesPerStep + 1)},
         StepBound::DrawnNotes},
        {"drawn notes the reader drops do not count",
         {withDrawnNotes(chordStep(chord(0)), 5000, {60, -1, 96}),
          withDrawnNotes(chordStep(chord(0)), 5000, {60, 0, 0}),
          withDrawnNotes(chordStep(chord(0)), 5000, {128, 0, 96})},
         within},
        {"a rest's drawn notes are not saved", {withDrawnNotes(restStep(), 5000)}, within},
        {"drawn notes before notes",
         {withNotes(withDrawnNotes(chordStep(chord(0)), 5000), 5000)},
         StepBound::DrawnNotes},
        {"as many drawn notes as all steps hold", drawnSteps(bounds::drawnNotesInAll), within},
        {"a drawn note more in all", drawnSteps(bounds::drawnNotesInAll + 1),
         StepBound::DrawnNotesInAll},
    };
    // Each case gets a fresh sequence built from its steps; the case name is streamed so that a
    // failure names the case.
    for (const auto& c : cases)
        EXPECT_EQ(stepBoundPassed(sequenceOf(c.steps)), c.passed) << c.name;
}

// Characters of one, two, three and four bytes, repeated: a cut at any count ends on one.
std::string mixedText(std::size_t characters)
{
    // Each piece is one character, so mixedText(n) holds n characters whatever its byte length.
    static const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x99\xAD", "\xF0\x9F\x8E\xB9"};
    std::string text;
    // Cycling with i % 4 makes the first n characters of any longer text equal mixedText(n), so
    // the expected cut can be rebuilt at the bound.
    for (std::size_t i = 0; i < characters; ++i)
        text += pieces[i % 4];
    return text;
}

TEST(SequenceBounds, FreeTextIsCutToItsBoundAtACharacter)
{
    // Step 1 is a rest with no chord, so only steps 0 and 2 are given a roman label below.
    auto sequence = sequenceOf({chordStep(chord(0)), restStep(), chordStep(chord(7))});
    sequence.prompt = mixedText(bounds::promptCharacters + 3);
    sequence.description = mixedText(bounds::descriptionCharacters + 1);
    // Each field goes past its bound by a different amount; the source label holds three times its
    // bound.
    sequence.sourceLabel = mixedText(bounds::sourceLabelCharacters * 3);
    sequence.presetId = mixedText(bounds::presetIdCharacters + 2);
    sequence.steps[0].chord->roman = mixedText(bounds::romanCharacters + 5);
    sequence.steps[2].chord->roman = mixedText(bounds::romanCharacters);

    cutFreeText(sequence);

    EXPECT_EQ(sequence.prompt, mixedText(bounds::promptCharacters));
    EXPECT_EQ(sequence.description, mixedText(bounds::descriptionCharacters));
    EXPECT_EQ(sequence.sourceLabel, mixedText(bounds::sourceLabelCharacters));
    EXPECT_EQ(sequence.presetId, mixedText(bounds::presetIdCharacters));
    EXPECT_EQ(sequence.steps[0].chord->roman, mixedText(bounds::romanCharacters));
    EXPECT_EQ(sequence.steps[2].chord->roman, mixedText(bounds::romanCharacters))
        << "text at its bound stays whole";

    // Copies the cut sequence so that a second cut can be compared with it, which checks that
    // cutting is idempotent.
    const auto cut = sequence;
    cutFreeText(sequence);
    EXPECT_EQ(sequence, cut) << "a second cut changes nothing";
}

} // namespace
} // namespace lumvey

/*
 * Tests the chord edits on one step: replaceStepChord, setStepNotes, resetStepNotes and
 * hasCustomVoicing. A fixture builds a voiced C - Am - rest - F - G progression in C major and
 * marks it as built-in. Each test edits it and checks the step's chord, roman label, voiced notes
 * and drawn notes, and that an accepted edit marks the sequence as edited. Refused edits must
 * return false and leave the sequence equal to a copy made beforehand. Expected voicings are
 * computed with voiceChord from the previous chord step's notes, so they follow the voicing chain
 * across rests.
 */
#include "core/StepChordEdits.h"

#include "core/ChordVoicing.h"
#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

using Q = ChordQuality;
using Notes = std::vector<int>;

// The label set here may be stale on purpose; the edits replace it with the one for the sequence's
// key.
Chord chordOf(int root, ChordQuality quality, const char* roman = "")
{
    Chord chord = test::chord(root, quality);
    chord.roman = roman;
    return chord;
}

// C - Am - (rest) - F - G in C major, voiced, as the composer hands it over.
class StepChordEditsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // G is given no label; revoiceSequence leaves it empty, and the tests check that edits
        // which relabel give it "V".
        const std::optional<Chord> chords[] = {chordOf(0, Q::Major, "I"),
                                               chordOf(9, Q::Minor, "vi"), std::nullopt,
                                               chordOf(5, Q::Major, "IV"), chordOf(7, Q::Major)};
        for (const auto& chord : chords)
        {
            Step step;
            step.chord = chord;
            sequence.steps.push_back(step);
        }
        // Fills each chord step's voiced notes, the baseline that the expectations compare
        // against.
        revoiceSequence(sequence, options);
        sequence.source = static_cast<int>(SequenceSource::BuiltIn);
        sequence.sourceLabel = "Built-in";
    }

    // Does not check the index; the tests pass only 0 to 4.
    Step& step(int index) { return sequence.steps[static_cast<size_t>(index)]; }

    // Every accepted edit must set both the source and its label.
    void expectEdited() const
    {
        EXPECT_EQ(sequence.source, static_cast<int>(SequenceSource::Edited));
        EXPECT_EQ(sequence.sourceLabel, "Edited");
    }

    Sequence sequence;
    VoicingOptions options;
};

TEST_F(StepChordEditsTest, RefusedEditsChangeNothing)
{
    // Step 1 holds a present but empty drawn list, which the refused edits below must also leave
    // in place.
    step(1).editedNotes = std::vector<EditedNote>{};
    const Sequence before = sequence;
    const std::vector<EditedNote> drawn{{60, 0, 96}};
    // -1, the step count 5, and a far index all fall outside the five steps.
    for (const int index : {-1, 5, 1000})
    {
        EXPECT_FALSE(replaceStepChord(sequence, index, chordOf(2, Q::Minor), options)) << index;
        EXPECT_FALSE(setStepNotes(sequence, index, drawn)) << index;
        EXPECT_FALSE(resetStepNotes(sequence, index, options)) << index;
        EXPECT_FALSE(hasCustomVoicing(sequence, index)) << index;
    }
    // An empty drawn list is refused even on a chord step.
    EXPECT_FALSE(setStepNotes(sequence, 0, {}));
    EXPECT_FALSE(setStepNotes(sequence, 2, drawn)); // a rest
    // No drawn notes: refused, and the empty label of step 4 stays empty.
    EXPECT_FALSE(resetStepNotes(sequence, 0, options));
    // The whole sequence, source and label included, must be equal, so a refused edit does not
    // mark it as edited.
    EXPECT_EQ(sequence, before);
}

TEST_F(StepChordEditsTest, ReplacedChordIsLabelledAndVoicedInContext)
{
    // Stale voiced notes and drawn notes on step 1 must both be dropped by the replacement.
    step(1).notes.notes = {1, 2, 3};
    step(1).editedNotes = std::vector<EditedNote>{{1, 0, 96}};

    // A stale label is replaced by the one of the sequence's key.
    ASSERT_TRUE(replaceStepChord(sequence, 1, chordOf(2, Q::MinorSeventh, "IV"), options));
    // The passed label "IV" is replaced: D minor seventh in C major is ii7.
    EXPECT_EQ(step(1).chord, chordOf(2, Q::MinorSeventh, "ii7"));
    EXPECT_FALSE(step(1).editedNotes);
    // The new chord is voiced from step 0's notes, the previous chord step.
    EXPECT_EQ(step(1).notes.notes, voiceChord(*step(1).chord, &step(0).notes, options).notes);
    // The rest keeps the chain: F follows the new chord.
    EXPECT_EQ(step(3).notes.notes, voiceChord(*step(3).chord, &step(1).notes, options).notes);
    // Every chord step carries a label afterwards.
    EXPECT_EQ(step(4).chord->roman, "V");
    // Step 0 keeps its label "I" while the others are relabelled.
    EXPECT_EQ(step(0).chord->roman, "I");
    expectEdited();

    // The label follows the sequence's key: in A minor, G major reads bVII.
    sequence.key = Key{9, Mode::Minor};
    ASSERT_TRUE(replaceStepChord(sequence, 0, chordOf(7, Q::Major, "V"), options));
    EXPECT_EQ(step(0).chord->roman, "bVII");
}

TEST_F(StepChordEditsTest, ReplacingWithNothingMakesASilentRest)
{
    // Drawn notes on F must go away together with its chord.
    step(3).editedNotes = std::vector<EditedNote>{{65, 0, 96}};
    ASSERT_TRUE(replaceStepChord(sequence, 3, std::nullopt, options));
    EXPECT_FALSE(step(3).chord);
    EXPECT_TRUE(step(3).notes.notes.empty());
    EXPECT_FALSE(step(3).editedNotes);
    // G now follows A minor across two rests.
    EXPECT_EQ(step(4).notes.notes, voiceChord(*step(4).chord, &step(1).notes, options).notes);
    expectEdited();

    // A rest can be given a chord again; E minor in C reads iii and is voiced.
    ASSERT_TRUE(replaceStepChord(sequence, 2, chordOf(4, Q::Minor), options));
    ASSERT_TRUE(step(2).chord);
    EXPECT_EQ(step(2).chord->roman, "iii");
    EXPECT_FALSE(step(2).notes.notes.empty());
}

TEST_F(StepChordEditsTest, DrawnNotesAreClampedIntoTheStep)
{
    // Per the cases, a kept note lasts at least 24 ticks, starts no later than duration - 24, is
    // cut to end at the step's end, and has its pitch clamped to 0..127. For example, a start of
    // 400 in a 384-tick step becomes 360 with length 24, and a start of 300 with length 500 keeps
    // length 84. A step shorter than 24 ticks gets one note filling it from 0, and a step of no
    // length gets a 1-tick note.
    const struct
    {
        const char* name;
        int duration;
        EditedNote drawn;
        EditedNote kept;
    } cases[] = {
        {"starts after the end", 384, {60, 400, 10}, {60, 360, 24}},
        {"too short", 384, {60, 100, 3}, {60, 100, 24}},
        {"reaches past the end", 384, {60, 300, 500}, {60, 300, 84}},
        {"starts before the step", 384, {60, -50, 96}, {60, 0, 96}},
        {"negative length", 384, {60, 10, -96}, {60, 10, 24}},
        {"pitch below MIDI", 384, {-5, 0, 96}, {0, 0, 96}},
        {"pitch above MIDI", 384, {300, 0, 96}, {127, 0, 96}},
        {"step shorter than the shortest note", 12, {60, 5, 3}, {60, 0, 12}},
        {"long note in a short step", 12, {60, 8, 96}, {60, 0, 12}},
        {"step of no length", 0, {60, 8, 96}, {60, 0, 1}},
    };
    for (const auto& c : cases)
    {
        step(0).duration = Beats{c.duration};
        ASSERT_TRUE(setStepNotes(sequence, 0, {c.drawn})) << c.name;
        ASSERT_TRUE(step(0).editedNotes) << c.name;
        EXPECT_EQ(*step(0).editedNotes, std::vector<EditedNote>{c.kept}) << c.name;
        // The step's voiced notes become the pitches of the kept drawn notes.
        EXPECT_EQ(step(0).notes.notes, Notes{c.kept.pitch}) << c.name;
    }
}

TEST_F(StepChordEditsTest, DrawnNotesOfOnePitchMerge)
{
    // Notes of one pitch that touch or overlap become one note from the earliest start to the
    // latest end, and the result is ordered by start, then by pitch. In the last case both notes
    // are clamped to start 360 with length 24, so they merge into one.
    const struct
    {
        const char* name;
        std::vector<EditedNote> drawn;
        std::vector<EditedNote> kept;
    } cases[] = {
        {"touching", {{60, 96, 96}, {60, 0, 96}}, {{60, 0, 192}}},
        {"inside another", {{60, 0, 200}, {60, 50, 30}}, {{60, 0, 200}}},
        {"overlapping", {{60, 0, 100}, {60, 50, 100}}, {{60, 0, 150}}},
        {"apart", {{60, 0, 96}, {60, 100, 50}}, {{60, 0, 96}, {60, 100, 50}}},
        {"other pitches stay", {{62, 0, 96}, {60, 0, 96}}, {{60, 0, 96}, {62, 0, 96}}},
        {"ordered by start, then pitch",
         {{67, 96, 96}, {64, 0, 96}, {60, 0, 96}, {60, 96, 96}},
         {{60, 0, 192}, {64, 0, 96}, {67, 96, 96}}},
        {"clamped onto each other", {{60, 500, 30}, {60, 370, 10}}, {{60, 360, 24}}},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(setStepNotes(sequence, 0, c.drawn)) << c.name;
        ASSERT_TRUE(step(0).editedNotes) << c.name;
        EXPECT_EQ(*step(0).editedNotes, c.kept) << c.name;
    }
}

TEST_F(StepChordEditsTest, DrawnNotesNameTheStepsChord)
{
    // Each case starts again from this copy, so one case's drawn notes cannot affect the next.
    const Sequence before = sequence;
    // Drawn notes are named by their pitches, whatever their order or timing: the D minor
    // seventh's later-starting A and C still count, and the voiced notes come out sorted by pitch.
    const struct
    {
        const char* name;
        std::vector<EditedNote> drawn;
        Chord chord;
        Notes notes;
        bool custom;
    } cases[] = {
        {"C major",
         {{67, 0, 96}, {60, 0, 96}, {64, 0, 96}},
         chordOf(0, Q::Major, "I"),
         {60, 64, 67},
         false},
        {"D minor seventh",
         {{62, 0, 384}, {65, 0, 384}, {69, 96, 96}, {72, 192, 96}},
         chordOf(2, Q::MinorSeventh, "ii7"),
         {62, 65, 69, 72},
         false},
        // Spelling no chord keeps the held one (A minor), and the step counts as hand-voiced.
        {"no chord", {{60, 0, 96}, {61, 0, 96}}, chordOf(9, Q::Minor, "vi"), {60, 61}, true},
    };
    for (const auto& c : cases)
    {
        sequence = before;
        ASSERT_TRUE(setStepNotes(sequence, 1, c.drawn)) << c.name;
        EXPECT_EQ(step(1).chord, c.chord) << c.name;
        EXPECT_EQ(step(1).notes.notes, c.notes) << c.name;
        EXPECT_EQ(hasCustomVoicing(sequence, 1), c.custom) << c.name;
        expectEdited();
        // Nothing is re-voiced; the other steps are untouched.
        for (const int other : {0, 2, 3, 4})
            EXPECT_EQ(step(other), before.steps[static_cast<size_t>(other)]) << c.name;
    }

    // E, G and C name C major in first inversion, and the result is recorded as slash bass 4.
    sequence = before;
    ASSERT_TRUE(setStepNotes(sequence, 1, {{64, 0, 96}, {67, 0, 96}, {72, 0, 96}}));
    Chord overE = chordOf(0, Q::Major, "I");
    overE.slashBass = 4;
    EXPECT_EQ(step(1).chord, overE);
}

TEST_F(StepChordEditsTest, CustomVoicingComparesTheHeldChord)
{
    // Drawn C major in root position matches the held C major chord, so the step does not count as
    // hand-voiced.
    ASSERT_TRUE(setStepNotes(sequence, 0, {{60, 0, 96}, {64, 0, 96}, {67, 0, 96}}));
    ASSERT_FALSE(hasCustomVoicing(sequence, 0));
    const Sequence drawn = sequence;

    const struct
    {
        const char* name;
        // Each case changes one field of the held chord after drawing; any change except the roman
        // label makes the step count as hand-voiced.
        void (*change)(Chord&);
        bool custom;
    } cases[] = {
        {"root", [](Chord& c) { c.root = 2; }, true},
        {"quality", [](Chord& c) { c.quality = Q::Sus4; }, true},
        {"inversion", [](Chord& c) { c.inversion = 1; }, true},
        {"pinned", [](Chord& c) { c.inversionPinned = true; }, true},
        {"slash bass added", [](Chord& c) { c.slashBass = 0; }, true},
        {"label only", [](Chord& c) { c.roman = "V"; }, false},
    };
    for (const auto& c : cases)
    {
        sequence = drawn;
        c.change(*step(0).chord);
        EXPECT_EQ(hasCustomVoicing(sequence, 0), c.custom) << c.name;
    }

    sequence = drawn;
    // This drawing names C major over E (slash bass 4), so setting slash bass 7 differs from the
    // drawn chord.
    ASSERT_TRUE(setStepNotes(sequence, 0, {{64, 0, 96}, {67, 0, 96}, {72, 0, 96}}));
    step(0).chord->slashBass = 7;
    EXPECT_TRUE(hasCustomVoicing(sequence, 0)); // slash bass of another value

    // Without drawn notes, or on a rest, nothing is hand-voiced.
    EXPECT_FALSE(hasCustomVoicing(sequence, 1));
    // Step 2 is the rest.
    EXPECT_FALSE(hasCustomVoicing(sequence, 2));
}

TEST_F(StepChordEditsTest, ResetReturnsTheStepToTheVoicer)
{
    // Keeps the fixture's voicing so that the reset can be checked against it.
    const Sequence voiced = sequence;
    // F and F sharp name no chord, so the step keeps F major.
    ASSERT_TRUE(setStepNotes(sequence, 3, {{41, 0, 96}, {42, 0, 96}}));
    // The reset drops the drawn notes and voices F major again as the voicer did, and every chord
    // step still carries its label afterwards.
    ASSERT_TRUE(resetStepNotes(sequence, 3, options));
    EXPECT_FALSE(step(3).editedNotes);
    EXPECT_EQ(step(3).notes.notes, voiced.steps[3].notes.notes);
    EXPECT_EQ(step(4).chord->roman, "V");
    expectEdited();
    // A second reset is refused because no drawn notes remain.
    EXPECT_FALSE(resetStepNotes(sequence, 3, options));

    // An empty but present list still counts as drawn notes.
    sequence = voiced;
    // Clears the voiced notes as well, so the reset has to restore them from the voicer.
    step(0).editedNotes = std::vector<EditedNote>{};
    step(0).notes.notes.clear();
    ASSERT_TRUE(resetStepNotes(sequence, 0, options));
    EXPECT_EQ(step(0).notes.notes, voiced.steps[0].notes.notes);
}

} // namespace
} // namespace lumvey

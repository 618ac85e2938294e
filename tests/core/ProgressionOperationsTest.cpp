/*
 * Tests the in-place editing operations on a Sequence: seeded variation and shuffling, inversion,
 * transposition and mode change. Each test builds a labelled, voiced sequence with sequenceOf or
 * progression, applies an operation, and compares chords, notes, timing and the source label with
 * fixed expectations. The seeded tests pin the exact order of random draws by stating conditions
 * each successive draw must meet, so a change in when or how often the generator is drawn shifts
 * later results and fails. Shared helpers check that slots and loop range never move and that an
 * operation that acts relabels the sequence as Edited with its own label.
 */
#include "core/ProgressionOperations.h"

#include "core/ChordVoicing.h"
#include "core/RomanNumerals.h"
#include "tests/core/SeedSearch.h"
#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace lumvey
{
namespace
{

using test::chord;
using test::chordStep;
using test::holds;
using test::restStep;
using test::seedFor;
using Q = ChordQuality;
// Pitch classes counted from C = 0; Cs and Db name the same class, 1.
constexpr int C = 0, Cs = 1, Db = 1, D = 2, E = 4, F = 5, G = 7, A = 9, B = 11;
// Default voicing options, used by every call unless a case passes its own.
const VoicingOptions options;

// Marks a step as hand-drawn: the same pitches go into editedNotes and into the played notes, so a
// test can see whether an operation keeps or drops them.
Step withEditedNotes(Step step, std::vector<int> pitches)
{
    std::vector<EditedNote> notes;
    for (const int pitch : pitches)
        notes.push_back({pitch, 0, 96});
    step.editedNotes = notes;
    step.notes.notes = pitches;
    return step;
}

Sequence sequenceOf(std::vector<Step> steps, Key key = Key{C, Mode::Major})
{
    // Overrides label, source and loop range with non-default values, so an operation that
    // relabels the sequence or moves its loop shows a difference.
    Sequence sequence = test::sequenceOf(std::move(steps), key);
    sequence.sourceLabel = "Preset";
    sequence.source = static_cast<int>(SequenceSource::BuiltIn);
    sequence.loopStart = 1;
    sequence.loopEnd = 2;
    // As a finished progression arrives: labelled and voiced.
    for (Step& step : sequence.steps)
    {
        // Only chords without a numeral get one derived in the key, so a numeral a test sets, such
        // as IVmaj7, survives.
        if (step.chord && step.chord->roman.empty())
            step.chord->roman = romanNumeralFor(*step.chord, key);
    }
    // Voicing last gives each chord the notes an arriving progression would have, which the invert
    // tests read as the heard bass.
    revoiceSequence(sequence, options);
    return sequence;
}

Sequence progression(std::initializer_list<int> roots)
{
    std::vector<Step> steps;
    // Slots alternate in length, so {C, F, G} gets 384, 192 and 384 ticks.
    int ticks = 384;
    for (const int root : roots)
    {
        steps.push_back(chordStep(chord(root), ticks));
        ticks = ticks == 384 ? 192 : 384; // unequal slots show whether timing moved
    }
    return sequenceOf(std::move(steps));
}

std::vector<int> roots(const Sequence& sequence)
{
    std::vector<int> result;
    for (const Step& step : sequence.steps)
        result.push_back(step.chord ? step.chord->root : -1);
    return result;
}

// What the operations must never move: slots, loop range.
void expectSameTiming(const Sequence& after, const Sequence& before)
{
    ASSERT_EQ(after.steps.size(), before.steps.size());
    for (size_t i = 0; i < after.steps.size(); ++i)
    {
        EXPECT_EQ(after.steps[i].start, before.steps[i].start) << i;
        EXPECT_EQ(after.steps[i].duration, before.steps[i].duration) << i;
    }
    EXPECT_EQ(after.loopStart, before.loopStart);
    EXPECT_EQ(after.loopEnd, before.loopEnd);
}

void expectLabel(const Sequence& sequence, const char* label)
{
    // An operation that acts sets the source to Edited, and the label names the operation.
    EXPECT_EQ(sequence.source, static_cast<int>(SequenceSource::Edited));
    EXPECT_EQ(sequence.sourceLabel, label);
}

TEST(ProgressionOperations, NothingToDoLeavesTheSequenceUntouched)
{
    struct Case
    {
        const char* name;
        Sequence sequence;
        std::function<void(Sequence&)> operation;
    };
    // Each case is a no-op: nothing to act on, a single step to shuffle, an inversion of zero, a
    // transpose to pitch class 0 (0, 12 or -24 from C), or the current mode. The result must equal
    // the input field for field, label included.
    const Sequence empty = sequenceOf({});
    const Sequence single = progression({C});
    const Sequence three = progression({C, F, G});
    const Case cases[] = {
        {"vary nothing", empty,
         [](Sequence& s)
         {
             varySequence(s, 5, options);
         }},
        {"shuffle nothing", empty,
         [](Sequence& s)
         {
             shuffleSequence(s, 5, options);
         }},
        {"shuffle one step", single,
         [](Sequence& s)
         {
             shuffleSequence(s, 5, options);
         }},
        {"invert nothing", empty,
         [](Sequence& s)
         {
             invertSequence(s, 1, options);
         }},
        {"invert by zero", three,
         [](Sequence& s)
         {
             invertSequence(s, 0, options);
         }},
        {"transpose to the same tonic", three,
         [](Sequence& s)
         {
             transposeSequence(s, 0, options);
         }},
        {"transpose an octave", three,
         [](Sequence& s)
         {
             transposeSequence(s, 12, options);
         }},
        {"transpose a negative octave", three,
         [](Sequence& s)
         {
             transposeSequence(s, -24, options);
         }},
        {"same mode", three,
         [](Sequence& s)
         {
             setSequenceMode(s, Mode::Major);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sequence sequence = c.sequence;
        c.operation(sequence);
        EXPECT_EQ(sequence, c.sequence);
    }
}

TEST(ProgressionOperations, KeyChangesOfAnEmptySequenceKeepItsLabel)
{
    Sequence sequence = sequenceOf({});
    // -5 reduces to pitch class 7, so the tonic becomes G; with no steps to change, the Preset
    // label and BuiltIn source stay.
    transposeSequence(sequence, -5, options);
    EXPECT_EQ(sequence.key.tonic, G);
    setSequenceMode(sequence, Mode::Dorian);
    EXPECT_EQ(sequence.key.mode, Mode::Dorian);
    EXPECT_EQ(sequence.sourceLabel, "Preset");
    EXPECT_EQ(sequence.source, static_cast<int>(SequenceSource::BuiltIn));
}

TEST(ProgressionOperations, SeededOperationsRepeatForASeed)
{
    using Operation = void (*)(Sequence&, std::uint64_t, const VoicingOptions&);
    for (const Operation operation : {Operation{&varySequence}, Operation{&shuffleSequence}})
    {
        const Sequence original = progression({C, A, F, G, E, D, C});
        std::set<std::vector<int>> outcomes;
        // The same seed on two copies must give equal sequences, and six seeds together must give
        // at least two different root lists.
        for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u})
        {
            Sequence first = original, second = original;
            operation(first, seed, options);
            operation(second, seed, options);
            EXPECT_EQ(first, second) << seed;
            outcomes.insert(roots(first));
        }
        EXPECT_GT(outcomes.size(), 1u) << "different seeds should give different results";

        // Seed 0 must give exactly the same result as this constant seed.
        Sequence zero = original, replacement = original;
        operation(zero, 0, options);
        operation(replacement, 0x9e3779b97f4a7c15ULL, options);
        EXPECT_EQ(zero, replacement);
    }
}

test::Draw lowBits(int width, std::uint64_t value)
{
    return [=](std::uint64_t raw)
    {
        // Accepts a raw draw whose lowest width bits equal value; lowBits(3, 4) matches any draw
        // ending in binary 100.
        return (raw & ((1u << width) - 1)) == value;
    };
}

TEST(ProgressionOperations, VaryDrawsInAFixedOrder)
{
    // Leaves a draw free: any raw value is accepted.
    const auto anything = [](std::uint64_t)
    {
        return true;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<test::Draw> draws;
        int root;
        ChordQuality quality;
    };
    // For a chord with a successor, the first draw is a keep test at 0.28, which these cases fail,
    // and the second picks a candidate from the low three bits: 3 on D minor before G gives D7,
    // the dominant of G, and 4 on G before C gives D flat 7, a tritone away. A rest in between is
    // skipped when finding the next chord.
    const Case cases[] = {
        {"the last chord draws its keep test too",
         {chordStep(chord(D, Q::Minor))},
         {anything, lowBits(2, 0)},
         F,
         Q::Major},
        {"draw 3 is the secondary dominant of the next chord",
         {chordStep(chord(D, Q::Minor)), restStep(), chordStep(chord(G))},
         {test::fails(0.28), lowBits(3, 3)},
         D,
         Q::DominantSeventh},
        {"draw 4 on a dominant is its tritone substitute",
         {chordStep(chord(G)), chordStep(chord(C))},
         {test::fails(0.28), lowBits(3, 4)},
         Db,
         Q::DominantSeventh},
        {"draw 4 elsewhere is the relative",
         {chordStep(chord(D, Q::Minor)), chordStep(chord(G))},
         {test::fails(0.28), lowBits(3, 4)},
         F,
         Q::Major},
        {"draw 3 without a following chord is the relative",
         {chordStep(chord(D, Q::Minor)), restStep()},
         {test::fails(0.28), lowBits(3, 3)},
         F,
         Q::Major},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sequence sequence = sequenceOf(c.steps);
        varySequence(sequence, seedFor(c.draws), options);
        // Only the first step is checked; the seed leaves any later draws free.
        EXPECT_EQ(sequence.steps[0].chord->root, c.root);
        EXPECT_EQ(sequence.steps[0].chord->quality, c.quality);
    }
}

TEST(ProgressionOperations, VaryDrawsStepAfterStepFromOneGenerator)
{
    // Each case states every draw of the whole variation in order, so a draw made in the wrong
    // place, skipped or added shifts the later steps' results.
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<test::Draw> draws;
        std::vector<std::pair<int, ChordQuality>> chords; // root -1: a rest
    };
    // Case one: D minor fails its keep test, candidate 2 leaves it unchanged and is drawn again,
    // and 0 gives F; G holds its keep test; the closing C fails one 0.7 draw and holds the next,
    // ending as C major seventh. Case two: A minor's candidate 6 is rejected and redrawn, the rest
    // makes no draw, and E minor's candidate 3 becomes C7, the dominant of the following F.
    const Case cases[] = {
        {"an unchanged candidate is tried again, a kept step, the closing tonic recoloured",
         {chordStep(chord(D, Q::Minor)), chordStep(chord(G)), chordStep(chord(C))},
         {test::fails(0.28), lowBits(3, 2), lowBits(3, 0), holds(0.28), test::fails(0.7),
          holds(0.7)},
         {{F, Q::Major}, {G, Q::Major}, {C, Q::MajorSeventh}}},
        {"rejected candidate numbers are drawn again, rests draw nothing",
         {chordStep(chord(A, Q::Minor)), restStep(), chordStep(chord(E, Q::Minor)),
          chordStep(chord(F))},
         {test::fails(0.28), lowBits(3, 6), lowBits(3, 0), test::lowBit(1),
          test::fails(0.28), lowBits(3, 3), lowBits(2, 0), lowBits(2, 2)},
         {{E, Q::Minor}, {-1, Q::Major}, {C, Q::DominantSeventh}, {F, Q::Minor}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sequence sequence = sequenceOf(c.steps);
        varySequence(sequence, seedFor(c.draws), options);
        ASSERT_EQ(sequence.steps.size(), c.chords.size());
        for (size_t i = 0; i < c.chords.size(); ++i)
        {
            const auto& step = sequence.steps[i];
            // A root of -1 in the expected list stands for a rest, which must stay without a
            // chord.
            if (c.chords[i].first < 0)
            {
                EXPECT_FALSE(step.chord) << i;
                continue;
            }
            ASSERT_TRUE(step.chord) << i;
            EXPECT_EQ(step.chord->root, c.chords[i].first) << i;
            EXPECT_EQ(step.chord->quality, c.chords[i].second) << i;
        }
    }
}

TEST(ProgressionOperations, VaryOnlyRecoloursAClosingTonic)
{
    for (std::uint64_t seed = 1; seed <= 60; ++seed)
    {
        SCOPED_TRACE(seed);
        const Sequence original = progression({C, A, F, C});
        Sequence sequence = original;
        varySequence(sequence, seed, options);
        const Chord& last = *sequence.steps.back().chord;
        EXPECT_EQ(last.root, C);
        // Over 60 seeds the closing C keeps its root and only takes one of these four qualities,
        // while timing stays and the label becomes Variation.
        const std::set<ChordQuality> colours{Q::Major, Q::MajorSeventh, Q::Sus4, Q::AddNine};
        EXPECT_TRUE(colours.count(last.quality));
        expectSameTiming(sequence, original);
        expectLabel(sequence, "Variation");
    }
}

TEST(ProgressionOperations, VaryGivesTheLastChordNothingToResolveTo)
{
    // At the last index only substitutes, recolouring and borrowing are drawn: a tritone
    // substitute (D flat) would need a following chord.
    std::set<int> lastRoots;
    for (std::uint64_t seed = 1; seed <= 80; ++seed)
    {
        Sequence sequence = progression({C, F, G});
        sequence.steps.back().chord = chord(G, Q::DominantSeventh);
        varySequence(sequence, seed, options);
        lastRoots.insert(sequence.steps.back().chord->root);
    }
    // Across 80 seeds the closing G7 only ever ends on G or B; D flat, a tritone substitute, never
    // appears.
    EXPECT_EQ(lastRoots, (std::set<int>{G, B}));
}

TEST(ProgressionOperations, VaryTreatsAChordBeforeATrailingRestLikeAnyOther)
{
    std::set<int> firstRoots;
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        Sequence sequence = sequenceOf({chordStep(chord(C)), restStep()});
        varySequence(sequence, seed, options);
        firstRoots.insert(sequence.steps[0].chord->root);
        // The trailing rest must gain neither a chord nor notes.
        EXPECT_FALSE(sequence.steps[1].chord);
        EXPECT_TRUE(sequence.steps[1].notes.notes.empty());
    }
    // Kept, or replaced by its relatives; a closing tonic would only be recoloured.
    EXPECT_TRUE(firstRoots.count(C));
    EXPECT_TRUE(firstRoots.count(E) || firstRoots.count(A));
}

TEST(ProgressionOperations, VaryDropsHandDrawnNotesOnlyWhenTheChordChanged)
{
    // A kept chord keeps everything.
    {
        const Sequence original =
            sequenceOf({withEditedNotes(chordStep(chord(D, Q::Minor)), {50, 53, 57}),
                        chordStep(chord(G)), chordStep(chord(C))});
        Sequence sequence = original;
        // A held keep test on the first draw leaves the step identical, hand-drawn notes included.
        varySequence(sequence, seedFor({holds(0.28)}), options);
        EXPECT_EQ(sequence.steps[0], original.steps[0]);
    }
    // A chord that cannot change (no degree, nothing to recolour) keeps its notes.
    for (std::uint64_t seed = 1; seed <= 20; ++seed)
    {
        const Sequence original =
            sequenceOf({withEditedNotes(chordStep(chord(Cs, Q::Diminished)), {49, 52, 55})});
        Sequence sequence = original;
        varySequence(sequence, seed, options);
        EXPECT_EQ(sequence.steps, original.steps) << seed;
        // Even when nothing changes, the label becomes Variation.
        expectLabel(sequence, "Variation");
    }
    // A changed chord loses them and is voiced afresh.
    int changed = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed)
    {
        Sequence sequence =
            sequenceOf({withEditedNotes(chordStep(chord(D, Q::Minor)), {26, 29, 33})});
        varySequence(sequence, seed, options);
        const Step& step = sequence.steps[0];
        const bool same = step.chord->root == D && step.chord->quality == Q::Minor;
        // editedNotes survive exactly when the chord still reads D minor; otherwise the played
        // notes must differ from the drawn ones and a numeral is filled in.
        EXPECT_EQ(step.editedNotes.has_value(), same) << seed;
        if (!same)
        {
            ++changed;
            EXPECT_NE(step.notes.notes, (std::vector<int>{26, 29, 33}));
            EXPECT_FALSE(step.chord->roman.empty());
        }
    }
    // At least one of the 30 seeds must change the chord, so the dropping path is exercised.
    EXPECT_GT(changed, 0);
}

TEST(ProgressionOperations, VaryOnRestsOnlyJustRelabels)
{
    const Sequence original = sequenceOf({restStep(), restStep(192)});
    Sequence sequence = original;
    varySequence(sequence, 9, options);
    // Rests have nothing to vary, so the steps stay equal, yet the label still changes.
    EXPECT_EQ(sequence.steps, original.steps);
    expectLabel(sequence, "Variation");
}

TEST(ProgressionOperations, ShuffleOfTwoOrThreeStepsTradesTheFirstPair)
{
    for (std::uint64_t seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE(seed);
        // Velocity 70 marks the C step's content: after the trade it sits on step 1, while step 0,
        // now G, has the default 96.
        Sequence two = sequenceOf({chordStep(chord(C), 384), chordStep(chord(G), 192)});
        two.steps[0].velocity = 70;
        const Sequence before = two;
        shuffleSequence(two, seed, options);
        EXPECT_EQ(roots(two), (std::vector<int>{G, C}));
        EXPECT_EQ(two.steps[1].velocity, 70); // content travels with its chord
        EXPECT_EQ(two.steps[0].velocity, 96);
        // Slots keep their places: step 0 stays 384 ticks though it now holds G.
        expectSameTiming(two, before);
        expectLabel(two, "Shuffled");

        Sequence three = progression({C, G, F});
        shuffleSequence(three, seed, options);
        // With three steps only the first two trade; the last, F, stays put for every seed.
        EXPECT_EQ(roots(three), (std::vector<int>{G, C, F}));
    }
}

TEST(ProgressionOperations, ShuffleKeepsTheFrameAndAlwaysMovesSomething)
{
    const Sequence original = progression({C, D, E, F, G, A});
    const std::vector<int> middle{D, E, F, G};
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE(seed);
        Sequence sequence = original;
        shuffleSequence(sequence, seed, options);
        // C and A at the ends never move; the inner four must be a reordering of D, E, F, G that
        // differs from the original, for each of 40 seeds.
        const auto result = roots(sequence);
        EXPECT_EQ(result.front(), C);
        EXPECT_EQ(result.back(), A);
        std::vector<int> shuffled(result.begin() + 1, result.end() - 1);
        EXPECT_NE(shuffled, middle);
        std::sort(shuffled.begin(), shuffled.end());
        EXPECT_EQ(shuffled, middle);
        expectSameTiming(sequence, original);
    }
}

TEST(ProgressionOperations, ShuffleSwapsByTheDrawnOffsets)
{
    // Three inner entries: the first offset is drawn in 0..2 (low two bits, 3 drawn again), the
    // second in 0..1 (lowest bit).
    struct Case
    {
        const char* name;
        std::vector<int> roots;
        std::vector<test::Draw> draws;
        std::vector<int> expected;
    };
    // Worked trace for inner D, E, F: offset 2 swaps entries 0 and 2 giving F, E, D, then offset 1
    // swaps entries 1 and 2 giving F, D, E. When neither swap moved a chord the inner entries
    // rotate left by one, so D, E, F becomes E, F, D; trading two equal D's counts as no move, so
    // D, D, F rotates to D, F, D.
    const Case cases[] = {
        {"two swaps", {C, D, E, F, G}, {lowBits(2, 2), lowBits(1, 1)}, {C, F, D, E, G}},
        {"an offset of 3 is drawn again",
         {C, D, E, F, G},
         {lowBits(2, 3), lowBits(2, 1), lowBits(1, 0)},
         {C, E, D, F, G}},
        {"second swap only", {C, D, E, F, G}, {lowBits(2, 0), lowBits(1, 1)}, {C, D, F, E, G}},
        {"no swap rotates left", {C, D, E, F, G}, {lowBits(2, 0), lowBits(1, 0)}, {C, E, F, D, G}},
        {"equal chords traded count as no move",
         {C, D, D, F, G},
         {lowBits(2, 1), lowBits(1, 0)},
         {C, D, F, D, G}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps;
        for (const int root : c.roots)
            steps.push_back(chordStep(chord(root)));
        Sequence sequence = sequenceOf(std::move(steps));
        shuffleSequence(sequence, seedFor(c.draws), options);
        EXPECT_EQ(roots(sequence), c.expected);
    }
}

// Takes the sequence by value, so each call inverts a fresh copy, and every inversion checked here
// must leave the first chord pinned.
int inversionAfter(Sequence sequence, int direction, const VoicingOptions& voicing)
{
    invertSequence(sequence, direction, voicing);
    EXPECT_TRUE(sequence.steps[0].chord->inversionPinned);
    return sequence.steps[0].chord->inversion;
}

TEST(ProgressionOperations, InvertMovesToTheNextDifferentBass)
{
    VoicingOptions addedBass = options;
    addedBass.addBassNote = true;

    // Builds a one-chord sequence and overwrites its played notes, so inverting starts from the
    // heard bass rather than from the stored inversion.
    auto heard = [](Chord c, std::vector<int> notes)
    {
        Sequence sequence = sequenceOf({chordStep(c)});
        sequence.steps[0].notes.notes = std::move(notes);
        return sequence;
    };
    Chord pinnedPower = chord(C, Q::Power);
    pinnedPower.inversion = 2;
    pinnedPower.inversionPinned = true;
    // A power chord pinned at inversion 2 with its notes cleared, so nothing is heard and the
    // stored inversion is where inverting starts.
    Sequence silentPower = sequenceOf({chordStep(pinnedPower)});
    silentPower.steps[0].notes.notes.clear();
    Chord power = chord(C, Q::Power);

    struct Case
    {
        const char* name;
        Sequence sequence;
        int direction;
        VoicingOptions voicing;
        int inversion;
    };
    // Root position C (48 52 55) steps up to 1 or down to 2; G in the bass (55 60 64) wraps up to
    // 0; F under G7 (53 55 59 62) is the third inversion and wraps to 0. With addBassNote, the C
    // at 36 well below E 52 is set aside, so a first inversion is heard and moves to 2; without it
    // that 36 is the bass.
    const Case cases[] = {
        {"root position up", heard(chord(C), {48, 52, 55}), 1, options, 1},
        {"root position down", heard(chord(C), {48, 52, 55}), -1, options, 2},
        {"any positive direction", heard(chord(C), {48, 52, 55}), 7, options, 1},
        {"second inversion wraps up", heard(chord(C), {55, 60, 64}), 1, options, 0},
        {"first inversion down", heard(chord(C), {52, 55, 60}), -5, options, 0},
        {"seventh chord has four inversions", heard(chord(G, Q::DominantSeventh), {53, 55, 59, 62}),
         1, options, 0},
        // With an added bass the root under the chord is not what was inverted.
        {"added root below a first inversion", heard(chord(C), {36, 52, 55, 60}), 1, addedBass, 2},
        {"same notes without an added bass", heard(chord(C), {36, 52, 55, 60}), 1, options, 1},
        {"a close bass note is part of the chord", heard(chord(C), {48, 52, 55}), 1, addedBass, 1},
        // A power chord's second inversion has the root in the bass again: it is skipped.
        {"no notes: from the stored inversion", silentPower, 1, options, 1},
        {"power chord down skips the repeated root", heard(power, {48, 55}), -1, options, 1},
    };
    // For the power chord C-G, inversions 0 and 2 both put C in the bass, so stepping up from 2
    // and down from 0 both land on 1.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inversionAfter(c.sequence, c.direction, c.voicing), c.inversion);
    }
}

TEST(ProgressionOperations, InvertCyclesThroughAVoicedTriad)
{
    // Unpinned, C major is voiced 55 60 64 (G in the bass), so the first step up goes from
    // what is heard to root position, not from the stored inversion 0 to 1.
    Sequence sequence = progression({C});
    ASSERT_EQ(sequence.steps[0].notes.notes, (std::vector<int>{55, 60, 64}));
    std::vector<int> inversions;
    for (int i = 0; i < 3; ++i)
    {
        invertSequence(sequence, 1, options);
        inversions.push_back(sequence.steps[0].chord->inversion);
    }
    EXPECT_EQ(inversions, (std::vector<int>{0, 1, 2}));
    expectLabel(sequence, "Inverted");
}

TEST(ProgressionOperations, InvertLeavesSlashChordsAndDrawnNotes)
{
    Chord slash = chord(C);
    slash.slashBass = G;
    const Sequence original = sequenceOf(
        {chordStep(slash), withEditedNotes(chordStep(chord(F)), {53, 57, 60}), restStep()});
    Sequence sequence = original;
    invertSequence(sequence, 1, options);
    // The slash chord keeps inversion 0 and stays unpinned, the hand-drawn F step stays identical,
    // and the sequence is still labelled Inverted.
    EXPECT_EQ(sequence.steps[0].chord->inversion, 0);
    EXPECT_FALSE(sequence.steps[0].chord->inversionPinned);
    EXPECT_EQ(sequence.steps[1], original.steps[1]);
    expectLabel(sequence, "Inverted");
}

TEST(ProgressionOperations, TransposeMovesTheNearestWay)
{
    struct Case
    {
        const char* name;
        int newTonic;
        int tonic;
        int shift;
    };
    // The shift is taken within -5..+6 semitones: C to G is -5 rather than +7, a tritone goes up
    // 6, -3 means A and moves down 3, and 23 means B and moves down 1.
    const Case cases[] = {
        {"up a fifth is down a fourth", G, G, -5},
        {"a tritone goes up", 6, 6, 6},
        {"any int is a pitch class", -3, A, -3},
        {"a semitone down", 23, B, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Chord slash = chord(F, Q::MajorSeventh);
        slash.slashBass = A;
        slash.roman = "IVmaj7";
        const Sequence original = sequenceOf(
            {chordStep(chord(C)), withEditedNotes(chordStep(slash), {41, 60, 64}), restStep()},
            Key{C, Mode::Dorian});
        Sequence sequence = original;
        transposeSequence(sequence, c.newTonic, options);

        EXPECT_EQ(sequence.key, (Key{c.tonic, Mode::Dorian}));
        const Chord& moved = *sequence.steps[1].chord;
        // Roots and slash basses move by the new tonic, while the numeral stays IVmaj7 because the
        // chord's degree in the key is unchanged.
        EXPECT_EQ(moved.root, normalisePitchClass(F + c.tonic));
        EXPECT_EQ(moved.slashBass, normalisePitchClass(A + c.tonic));
        EXPECT_EQ(moved.roman, "IVmaj7");
        EXPECT_EQ(sequence.steps[0].chord->root, c.tonic);
        // Hand-drawn notes move by the signed shift rather than being voiced afresh, both in the
        // played notes and in editedNotes.
        EXPECT_EQ(sequence.steps[1].notes.notes,
                  (std::vector<int>{41 + c.shift, 60 + c.shift, 64 + c.shift}));
        std::vector<int> drawn;
        for (const EditedNote& note : *sequence.steps[1].editedNotes)
            drawn.push_back(note.pitch);
        EXPECT_EQ(drawn, (std::vector<int>{41 + c.shift, 60 + c.shift, 64 + c.shift}));
        // The plain chord is voiced afresh around its new root.
        const auto& fresh = sequence.steps[0].notes.notes;
        ASSERT_FALSE(fresh.empty());
        EXPECT_TRUE(std::any_of(fresh.begin(), fresh.end(),
                                [&](int note) { return normalisePitchClass(note) == c.tonic; }));
        EXPECT_FALSE(sequence.steps[2].chord);
        expectSameTiming(sequence, original);
        expectLabel(sequence, "Transposed");
    }
}

TEST(ProgressionOperations, TransposeClampsDrawnNotesToTheMidiRange)
{
    Sequence low = sequenceOf({withEditedNotes(chordStep(chord(C)), {1, 3, 40})});
    // 1, 3 and 40 shifted down 5 give -4, -2 and 35; the first two clamp to 0, so the drawn list
    // reads 0, 0, 35.
    transposeSequence(low, G, options); // 5 down
    std::vector<int> drawn;
    for (const EditedNote& note : *low.steps[0].editedNotes)
        drawn.push_back(note.pitch);
    EXPECT_EQ(drawn, (std::vector<int>{0, 0, 35}));
    // The played notes stay a proper voicing: ascending, no note twice.
    EXPECT_EQ(low.steps[0].notes.notes, (std::vector<int>{0, 35}));

    Sequence high = sequenceOf({withEditedNotes(chordStep(chord(C)), {120, 125})});
    transposeSequence(high, 6, options); // a tritone up
    // 120 and 125 up a tritone give 126 and 131, and 131 clamps to 127.
    EXPECT_EQ(high.steps[0].notes.notes, (std::vector<int>{126, 127}));
}

TEST(ProgressionOperations, SetModeOnlyChangesTheMode)
{
    const Sequence original = progression({C, F, G});
    Sequence sequence = original;
    setSequenceMode(sequence, Mode::Minor);
    EXPECT_EQ(sequence.key, (Key{C, Mode::Minor}));
    // Chords, notes and timing stay as they were; only the key's mode changes, and the label
    // becomes Edited.
    EXPECT_EQ(sequence.steps, original.steps);
    expectLabel(sequence, "Edited");
}

} // namespace
} // namespace lumvey

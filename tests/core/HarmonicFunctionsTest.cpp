/*
 * Checks the chord-theory helpers against fixed keys: the scale degree and function of a root, the
 * diatonic seventh for a chord, three seeded substitutions, the applied chords built from a
 * target, and the harmonicInterest score of a progression. Seeded tests get each generator's seed
 * from seedFor for a listed set of draws, then use drawsTaken to check how many outputs the
 * operation consumed, which pins down both the result and how many random choices were made.
 * Inputs built by dressed carry an inversion, a slash bass and a label, so each test can tell
 * whether an operation built a new chord or edited the one it was given.
 */
#include "core/HarmonicFunctions.h"

#include "tests/core/SeedSearch.h"
#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

using test::chord;
using test::Draw;
using test::drawsTaken;
using test::fails;
using test::holds;
using test::lowBit;
using test::seedFor;
using Q = ChordQuality;

// Pitch classes in semitones above C, from 0 to 11; the expected roots below are spelled with
// them.
constexpr int C = 0, Db = 1, D = 2, Eb = 3, E = 4, F = 5, Fs = 6, G = 7, Ab = 8, A = 9, Bb = 10,
              B = 11;
const Key cMajor{C, Mode::Major};
const Key aMinor{A, Mode::Minor};

// A chord with everything a substitution might wrongly carry over or drop.
Chord dressed(int root, ChordQuality quality)
{
    Chord c = chord(root, quality);
    c.inversion = 1;
    c.inversionPinned = true;
    c.slashBass = E;
    // A label no operation would produce: a recomputed chord shows a new roman, and an untouched
    // one still reads stale.
    c.roman = "stale";
    return c;
}

// Only the root's pitch class and the key decide the result. Eb in C major has no degree and
// function None, and C + 12 gives degree 0 just as C does, so roots are reduced modulo 12. In A
// minor degrees count from A, so C is degree 2 and G is degree 6.
TEST(HarmonicFunctions, DegreeAndFunctionFollowTheRootOnly)
{
    struct Case
    {
        Chord chord;
        Key key;
        std::optional<int> degree;
        HarmonicFunction function;
    };
    const Case cases[] = {
        {chord(C, Q::Major), cMajor, 0, HarmonicFunction::Tonic},
        {chord(D, Q::Major), cMajor, 1, HarmonicFunction::Subdominant},
        {chord(E, Q::Minor), cMajor, 2, HarmonicFunction::Tonic},
        {chord(F, Q::Major), cMajor, 3, HarmonicFunction::Subdominant},
        {chord(G, Q::DominantSeventh), cMajor, 4, HarmonicFunction::Dominant},
        {chord(A, Q::Minor), cMajor, 5, HarmonicFunction::Tonic},
        {chord(B, Q::Diminished), cMajor, 6, HarmonicFunction::Dominant},
        {chord(Eb, Q::Major), cMajor, std::nullopt, HarmonicFunction::None},
        {chord(C, Q::Major), aMinor, 2, HarmonicFunction::Tonic},
        {chord(G, Q::Major), aMinor, 6, HarmonicFunction::Dominant},
        {chord(Ab, Q::Diminished), aMinor, std::nullopt, HarmonicFunction::None},
        {chord(C + 12, Q::Major), cMajor, 0, HarmonicFunction::Tonic},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chord.symbol(false) + " in " + keyName(c.key));
        EXPECT_EQ(diatonicDegree(c.chord, c.key), c.degree);
        // functionOf is compared as an int, so the expected enum is cast.
        EXPECT_EQ(functionOf(c.chord, c.key), static_cast<int>(c.function));
    }
}

// The seventh follows the chord's own third: D major in C major still gets a major seventh and C
// minor a minor seventh. The mode matters as well, since E major gets a major seventh in A natural
// minor but a dominant seventh in A harmonic minor.
TEST(HarmonicFunctions, DiatonicSeventhMatchesRootAndThird)
{
    struct Case
    {
        Chord chord;
        Key key;
        ChordQuality seventh;
    };
    const Case cases[] = {
        {chord(D, Q::Minor), cMajor, Q::MinorSeventh},
        {chord(D, Q::Major), cMajor, Q::MajorSeventh}, // no diatonic major chord on D
        {chord(G, Q::Major), cMajor, Q::DominantSeventh},
        {chord(B, Q::Diminished), cMajor, Q::HalfDiminished},
        {chord(C, Q::Major), cMajor, Q::MajorSeventh},
        {chord(C, Q::Minor), cMajor, Q::MinorSeventh},
        {chord(Eb, Q::Major), cMajor, Q::MajorSeventh},
        {chord(E, Q::Major), aMinor, Q::MajorSeventh},
        {chord(E, Q::Minor), aMinor, Q::MinorSeventh},
        {chord(E, Q::Major), Key{A, Mode::HarmonicMinor}, Q::DominantSeventh},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chord.symbol(false) + " in " + keyName(c.key));
        EXPECT_EQ(diatonicSeventhFor(c.chord, c.key), c.seventh);
    }
}

// One case of a seeded substitution: the draws the seed is chosen for, the expected chord and
// how many outputs the operation must consume.
struct SeededCase
{
    const char* name;
    Chord input;
    Key key;
    std::vector<Draw> draws;
    int root;
    ChordQuality quality;
    // How many outputs the operation must take from the generator; 0 means the path makes no
    // random choice.
    int drawsUsed;
};

// Seeds a generator for each case, runs the operation, then checks the root, the quality and,
// through drawsTaken with the same seed, how far the generator moved.
template <typename Operation>
void runSeededCases(const std::vector<SeededCase>& cases, Operation&& operation)
{
    for (const SeededCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto seed = seedFor(c.draws);
        Rng rng(seed);
        const Chord result = operation(c.input, c.key, rng);
        EXPECT_EQ(result.root, c.root);
        EXPECT_EQ(result.quality, c.quality);
        // The count catches a path that reaches the right chord but takes extra draws, which would
        // shift every later choice made from a shared generator.
        EXPECT_EQ(drawsTaken(rng, seed), c.drawsUsed);
    }
}

// Paired chords such as ii and IV, or V and vii, swap without a draw. Tonic-group chords (I, iii,
// vi) spend one draw choosing between two relatives: lowBit(0) cases expect the lower option and
// lowBit(1) cases the higher one. A seventh chord's substitute takes its new root's diatonic
// seventh, so vi7 becomes Cmaj7 or Em7, and a chord with no degree comes back unchanged with no
// draw.
TEST(HarmonicFunctions, RelativeSubstituteStaysInTheFunctionFamily)
{
    runSeededCases(
        {
            {"ii to IV without a draw", chord(D, Q::Minor), cMajor, {}, F, Q::Major, 0},
            {"IV to ii", chord(F, Q::Major), cMajor, {}, D, Q::Minor, 0},
            {"V to vii", chord(G, Q::Major), cMajor, {}, B, Q::Diminished, 0},
            {"vii to V", chord(B, Q::Diminished), cMajor, {}, G, Q::Major, 0},
            {"vi7 lower pick",
             chord(A, Q::MinorSeventh),
             cMajor,
             {lowBit(0)},
             C,
             Q::MajorSeventh,
             1},
            {"vi7 higher pick",
             chord(A, Q::MinorSeventh),
             cMajor,
             {lowBit(1)},
             E,
             Q::MinorSeventh,
             1},
            {"iii lower pick", chord(E, Q::Minor), cMajor, {lowBit(0)}, C, Q::Major, 1},
            {"iii higher pick", chord(E, Q::Minor), cMajor, {lowBit(1)}, A, Q::Minor, 1},
            {"I higher pick", chord(C, Q::Major), cMajor, {lowBit(1)}, A, Q::Minor, 1},
            {"no degree", chord(Eb, Q::Major), cMajor, {}, Eb, Q::Major, 0},
            {"minor key V7 to vii7",
             chord(E, Q::MinorSeventh),
             aMinor,
             {},
             G,
             Q::DominantSeventh,
             0},
        },
        [](const Chord& c, const Key& k, Rng& rng) { return relativeSubstitute(c, k, rng); });
}

// The substitute has inversion 0, no pin and no slash bass whatever the input carried, and its
// label is recomputed as IV. Seed 1 is enough because ii to IV takes no draw.
TEST(HarmonicFunctions, RelativeSubstituteIsAFreshChord)
{
    Rng rng(1);
    const Chord result = relativeSubstitute(dressed(D, Q::Minor), cMajor, rng);
    EXPECT_EQ(result.inversion, 0);
    EXPECT_FALSE(result.inversionPinned);
    EXPECT_FALSE(result.slashBass);
    EXPECT_EQ(result.roman, "IV");
}

TEST(HarmonicFunctions, ModalInterchangeBorrowsFromTheParallelMode)
{
    runSeededCases(
        {
            {"minor key v to V", chord(E, Q::Minor), aMinor, {}, E, Q::Major, 0},
            {"minor key v7 to V7", chord(E, Q::MinorSeventh), aMinor, {}, E, Q::DominantSeventh, 0},
            {"minor key iv to IV", chord(D, Q::Minor), aMinor, {}, D, Q::Major, 0},
            {"minor key tonic stays, no draw", chord(A, Q::Minor), aMinor, {}, A, Q::Minor, 0},
            {"V7 to v7", chord(G, Q::DominantSeventh), cMajor, {}, G, Q::MinorSeventh, 0},
            {"V triad to v7", chord(G, Q::Major), cMajor, {}, G, Q::MinorSeventh, 0},
            {"IV to iv", chord(F, Q::Major), cMajor, {}, F, Q::Minor, 0},
            {"IVmaj7 to iv7", chord(F, Q::MajorSeventh), cMajor, {}, F, Q::MinorSeventh, 0},
            {"I to bVII", chord(C, Q::Major), cMajor, {holds(0.5)}, Bb, Q::Major, 1},
            {"Imaj7 to bVII7",
             chord(C, Q::MajorSeventh),
             cMajor,
             {holds(0.5)},
             Bb,
             Q::DominantSeventh,
             1},
            {"I kept", chord(C, Q::Major), cMajor, {fails(0.5)}, C, Q::Major, 1},
            {"ii untouched", chord(D, Q::Minor), cMajor, {}, D, Q::Minor, 0},
            {"no degree", chord(Eb, Q::Major), cMajor, {}, Eb, Q::Major, 0},
        },
        [](const Chord& c, const Key& k, Rng& rng) { return modalInterchange(c, k, rng); });
}

// modalInterchange edits the chord it is given, so the inversion, pin and slash bass survive and
// only the quality and label change. A chord it leaves alone, such as ii, comes back equal to the
// input, stale label and all.
TEST(HarmonicFunctions, ModalInterchangeKeepsVoicingChoices)
{
    Rng rng(1);
    const Chord result = modalInterchange(dressed(F, Q::Major), cMajor, rng);
    EXPECT_EQ(result.quality, Q::Minor);
    EXPECT_EQ(result.inversion, 1);
    EXPECT_TRUE(result.inversionPinned);
    EXPECT_EQ(result.slashBass, E);
    EXPECT_EQ(result.roman, "iv");

    // Nothing changed, so the label is left alone.
    const Chord untouched = modalInterchange(dressed(D, Q::Minor), cMajor, rng);
    EXPECT_EQ(untouched, dressed(D, Q::Minor));
}

// The draws form a fixed chain. A triad tests 0.7 and takes its diatonic seventh if that holds; a
// major triad that fails moves on to a 0.25 test, and if that holds a 0.5 test picks sus4 over
// add9. A dominant seventh tests 0.4 for the ninth and can then reach the same sus step, other
// sevenths test only 0.5, augmented chords start at the 0.25 step, and diminished chords never
// draw. So fails(0.7), holds(0.25), fails(0.5) turns C into Cadd9 in three draws.
TEST(HarmonicFunctions, RecolourDrawsOnlyWhereItMust)
{
    runSeededCases(
        {
            {"triad gains its diatonic seventh",
             chord(C, Q::Major),
             cMajor,
             {holds(0.7)},
             C,
             Q::MajorSeventh,
             1},
            {"V gains a dominant seventh",
             chord(G, Q::Major),
             cMajor,
             {holds(0.7)},
             G,
             Q::DominantSeventh,
             1},
            {"major triad to sus4",
             chord(C, Q::Major),
             cMajor,
             {fails(0.7), holds(0.25), holds(0.5)},
             C,
             Q::Sus4,
             3},
            {"major triad to add9",
             chord(C, Q::Major),
             cMajor,
             {fails(0.7), holds(0.25), fails(0.5)},
             C,
             Q::AddNine,
             3},
            {"major triad kept",
             chord(C, Q::Major),
             cMajor,
             {fails(0.7), fails(0.25)},
             C,
             Q::Major,
             2},
            {"minor triad never reaches sus",
             chord(D, Q::Minor),
             cMajor,
             {fails(0.7)},
             D,
             Q::Minor,
             1},
            {"minor triad to m7", chord(D, Q::Minor), cMajor, {holds(0.7)}, D, Q::MinorSeventh, 1},
            {"7 to 9", chord(G, Q::DominantSeventh), cMajor, {holds(0.4)}, G, Q::DominantNinth, 1},
            {"7 kept",
             chord(G, Q::DominantSeventh),
             cMajor,
             {fails(0.4), fails(0.25)},
             G,
             Q::DominantSeventh,
             2},
            {"7 to sus4",
             chord(G, Q::DominantSeventh),
             cMajor,
             {fails(0.4), holds(0.25), holds(0.5)},
             G,
             Q::Sus4,
             3},
            {"m7 to m9", chord(D, Q::MinorSeventh), cMajor, {holds(0.5)}, D, Q::MinorNinth, 1},
            {"m7 kept", chord(D, Q::MinorSeventh), cMajor, {fails(0.5)}, D, Q::MinorSeventh, 1},
            {"maj7 to maj9", chord(C, Q::MajorSeventh), cMajor, {holds(0.5)}, C, Q::MajorNinth, 1},
            {"augmented goes straight to the sus draw",
             chord(C, Q::Augmented),
             cMajor,
             {holds(0.25), fails(0.5)},
             C,
             Q::AddNine,
             2},
            {"diminished untouched", chord(B, Q::Diminished), cMajor, {}, B, Q::Diminished, 0},
            {"half-diminished untouched",
             chord(B, Q::HalfDiminished),
             cMajor,
             {},
             B,
             Q::HalfDiminished,
             0},
        },
        [](const Chord& c, const Key& k, Rng& rng) { return recolour(c, k, rng); });
}

// Recolouring keeps the input's inversion, pin and slash bass but relabels the chord, here as
// Imaj7.
TEST(HarmonicFunctions, RecolourKeepsVoicingChoicesAndRelabels)
{
    const auto seed = seedFor({holds(0.7)});
    Rng rng(seed);
    const Chord result = recolour(dressed(C, Q::Major), cMajor, rng);
    EXPECT_EQ(result.quality, Q::MajorSeventh);
    EXPECT_EQ(result.inversion, 1);
    EXPECT_TRUE(result.inversionPinned);
    EXPECT_EQ(result.slashBass, E);
    EXPECT_EQ(result.roman, "Imaj7");
}

// secondaryDominantOf puts a dominant seventh a fifth above the target: A is 9, and 9 + 7 = 16
// wraps to E (4), labelled III7. tritoneSubstitute moves the root six semitones, so G (7) gives Db
// (1) and Fs (6) wraps to C (0), always as a dominant seventh. The Neapolitan sits a semitone
// above the tonic (Db in C, Bb in A minor). All of these come back unpinned, in root position and
// with no slash bass.
TEST(HarmonicFunctions, AppliedChordsAreFreshAndPlainlyLabelled)
{
    struct Case
    {
        const char* name;
        Chord result;
        int root;
        ChordQuality quality;
        const char* roman;
    };
    const Case cases[] = {
        {"V7 of vi", secondaryDominantOf(dressed(A, Q::Minor), cMajor), E, Q::DominantSeventh,
         "III7"},
        {"V7 of V", secondaryDominantOf(chord(G, Q::Major), cMajor), D, Q::DominantSeventh, "II7"},
        {"tritone of V7", tritoneSubstitute(dressed(G, Q::DominantSeventh), cMajor), Db,
         Q::DominantSeventh, "bII7"},
        {"tritone wraps", tritoneSubstitute(chord(Fs, Q::Major), cMajor), C, Q::DominantSeventh,
         "I7"},
        {"Neapolitan triad", neapolitanChord(cMajor, false), Db, Q::Major, "bII"},
        {"Neapolitan seventh", neapolitanChord(aMinor, true), Bb, Q::MajorSeventh, "bIImaj7"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.root, c.root);
        EXPECT_EQ(c.result.quality, c.quality);
        EXPECT_EQ(c.result.roman, c.roman);
        EXPECT_EQ(c.result.inversion, 0);
        EXPECT_FALSE(c.result.inversionPinned);
        EXPECT_FALSE(c.result.slashBass);
    }
}

std::vector<Chord> chords(std::initializer_list<std::pair<int, ChordQuality>> list)
{
    std::vector<Chord> result;
    for (const auto& [root, quality] : list)
        result.push_back(chord(root, quality));
    return result;
}

// Scores must match to within 1e-9, so changing any weight shows up here.
TEST(HarmonicFunctions, HarmonicInterestScores)
{
    // Doubled to eight chords, the second half repeats the first, and the score drops from 0.4325
    // to 0.4325 times 0.75.
    auto repeated = chords({{C, Q::Major}, {F, Q::Major}, {G, Q::Major}, {A, Q::Minor}});
    repeated.insert(repeated.end(), repeated.begin(), repeated.end());
    // Relabelling the second F leaves the repeat in place, so the lower score still applies.
    auto repeatedRelabelled = repeated;
    repeatedRelabelled[5].roman = "IV";
    // An inversion on the second G breaks the repeat, so the score returns to 0.4325.
    auto almostRepeated = repeated;
    almostRepeated[6].inversion = 1;

    struct Case
    {
        const char* name;
        std::vector<Chord> chords;
        Key key;
        double score;
    };
    // The stock openings C G Am F in major and Am F C G in minor score low, and a seventh on the
    // last chord raises 0.2235 to 0.4225. Approaching C from outside the key, or by a non-diatonic
    // dominant seventh, scores higher than approaching it by ii.
    const Case cases[] = {
        {"empty", {}, cMajor, 0.0},
        {"single tonic", chords({{C, Q::Major}}), cMajor, 0.12},
        {"stock opening marked down",
         chords({{C, Q::Major}, {G, Q::Major}, {A, Q::Minor}, {F, Q::Major}}), cMajor, 0.2235},
        {"a seventh breaks the stock opening",
         chords({{C, Q::Major}, {G, Q::Major}, {A, Q::Minor}, {F, Q::MajorSeventh}}), cMajor,
         0.4225},
        {"minor-key stock opening",
         chords({{A, Q::Minor}, {F, Q::Major}, {C, Q::Major}, {G, Q::Major}}), aMinor, 0.201},
        {"perfect cadence", chords({{C, Q::Major}, {F, Q::Major}, {G, Q::Major}, {C, Q::Major}}),
         cMajor, 0.2 + 0.075 + 0.2 * 2.0 / 3.0},
        {"rich ii-V-I",
         chords({{D, Q::MinorSeventh}, {G, Q::DominantSeventh}, {C, Q::MajorSeventh}}), cMajor,
         0.6375},
        {"colour outside the key, no cadence", chords({{C, Q::Major}, {Eb, Q::Major}}), cMajor,
         0.4875},
        {"approach without a degree", chords({{Eb, Q::Major}, {C, Q::Major}}), cMajor, 0.6575},
        {"approach by a non-diatonic dominant seventh",
         chords({{D, Q::DominantSeventh}, {C, Q::Major}}), cMajor, 0.7875},
        {"approach by ii", chords({{D, Q::Minor}, {C, Q::Major}}), cMajor, 0.4075},
        {"second half repeats the first", repeated, cMajor, 0.4325 * 0.75},
        {"labels do not count as a difference", repeatedRelabelled, cMajor, 0.4325 * 0.75},
        {"an inversion does", almostRepeated, cMajor, 0.4325},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(harmonicInterest(c.chords, c.key), c.score, 1e-9);
    }
}

} // namespace
} // namespace lumvey

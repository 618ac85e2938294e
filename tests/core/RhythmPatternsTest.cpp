/*
 * Checks the rhythm-reshaping code through three entry points: rhythmPatternName, shapeDurations
 * on plain numbers, and reshapeRhythm on whole sequences. Table rows give each input with the
 * exact tick lengths expected, so a change to rounding, grid choice or capping shows up as a
 * mismatch that names its row. Local helpers build chord steps and built-in sequences, and flatten
 * a sequence into start and length pairs so whole timelines can be compared at once.
 */
#include "core/RhythmPatterns.h"

#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

#include <numeric>

namespace lumvey
{
namespace
{

// Values 0 to 6 map to the names in this order; any value outside that range, negative or past the
// end, reads as "Even".
TEST(RhythmPatterns, NamesOfEveryPatternAndFallback)
{
    const std::vector<std::string_view> names{
        "Even", "Breathe", "Long-short", "Short-long", "Slow build", "Push to cadence", "Random"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rhythmPatternName(static_cast<RhythmPattern>(i)), names[static_cast<size_t>(i)]);
    for (int bad : {-1, 7, 42})
        EXPECT_EQ(rhythmPatternName(static_cast<RhythmPattern>(bad)), "Even");
}

// One shapeDurations row: count chords share total ticks on a grid of grid ticks, shaped by
// pattern at strength amount; expected is the exact result, empty when there is nothing to share.
struct ShapeCase
{
    const char* name;
    int count;
    int total;
    int grid;
    RhythmPattern pattern;
    double amount;
    std::vector<int> expected;
};

TEST(RhythmPatterns, ShapeDurations)
{
    using enum RhythmPattern;
    // Half strength blends linearly between the even share and the pure pattern: with an even
    // share of 384 and a Breathe value of 768, amount 0.5 gives 384 + 0.5 × 384 = 576, and 192
    // gives 288. Amounts at or below 0 give the even split, and amounts above 1 give the pure
    // pattern. Leftover ticks go to the last chord: 1600 over four is 384 each with 64 over, so
    // the last is 448.
    const std::vector<ShapeCase> cases{
        {"one chord takes all", 1, 1536, 384, Breathe, 1.0, {1536}},
        {"no chords", 0, 1536, 384, Breathe, 1.0, {}},
        {"no length", 4, 0, 384, Breathe, 1.0, {}},
        {"negative length", 4, -96, 384, Even, 0.0, {}},
        {"even", 4, 1536, 384, Even, 0.0, {384, 384, 384, 384}},
        {"amount 0 is even whatever the pattern",
         4,
         1536,
         384,
         SlowBuild,
         0.0,
         {384, 384, 384, 384}},
        {"negative amount is even", 4, 1536, 384, LongShort, -2.0, {384, 384, 384, 384}},
        {"breathe on the quarter-note grid",
         8,
         3072,
         384,
         Breathe,
         1.0,
         {768, 192, 192, 384, 768, 192, 192, 384}},
        {"breathe at half strength",
         8,
         3072,
         384,
         Breathe,
         0.5,
         {576, 288, 288, 384, 576, 288, 288, 384}},
        {"amount above 1 is the pure pattern",
         8,
         3072,
         384,
         Breathe,
         3.0,
         {768, 192, 192, 384, 768, 192, 192, 384}},
        {"long-short", 4, 1536, 384, LongShort, 1.0, {576, 192, 576, 192}},
        {"short-long", 4, 1536, 384, ShortLong, 1.0, {192, 576, 192, 576}},
        {"slow build", 4, 1536, 384, SlowBuild, 1.0, {864, 384, 192, 96}},
        {"push to cadence", 4, 1536, 384, PushToCadence, 1.0, {384, 384, 192, 576}},
        {"push to cadence, two chords: no short one", 2, 768, 384, PushToCadence, 1.0, {288, 480}},
        {"random, seed 1", 6, 2304, 384, Random, 1.0, {384, 576, 384, 96, 768, 96}},
        {"unknown pattern weighs like even",
         4,
         1536,
         384,
         static_cast<RhythmPattern>(9),
         1.0,
         {384, 384, 384, 384}},
        {"remainder goes to the last chord", 4, 1600, 384, Even, 0.0, {384, 384, 384, 448}},
        {"6/8 bars fall back to an eighth-note grid",
         4,
         1152,
         288,
         Breathe,
         1.0,
         {576, 144, 144, 288}},
        {"a grid off the sixteenth grid is not used", 4, 400, 100, Even, 0.0, {96, 96, 96, 112}},
        {"a tiny grid means sixteenths", 3, 72, 0, Even, 0.0, {24, 24, 24}},
        {"fewer cells than chords: even split", 3, 50, 384, Breathe, 1.0, {16, 16, 18}},
        {"less length than chords: one tick each", 3, 2, 384, Even, 0.0, {1, 1, 1}},
        {"a share above 64 beats is capped", 2, 8192, 384, SlowBuild, 1.0, {6144, 2048}},
        {"the excess goes to the first chords with room",
         3,
         13824,
         384,
         ShortLong,
         1.0,
         {4992, 6144, 2688}},
        {"no cap when every chord would exceed it", 2, 20000, 384, Even, 0.0, {9984, 10016}},
    };
    // Every row runs with seed 1, which fixes the Random row; the one-tick row expects three ticks
    // from a total of two, so the result need not sum to total there.
    for (const ShapeCase& c : cases)
        EXPECT_EQ(shapeDurations(c.count, c.total, c.grid, c.pattern, c.amount, 1), c.expected)
            << c.name;
}

TEST(RhythmPatterns, RandomShapesFollowTheSeedAndStayOnTheGrid)
{
    // Seed 2026 gives one fixed shape, so any change in how random lengths are drawn changes this
    // result.
    EXPECT_EQ(shapeDurations(6, 2304, 384, RhythmPattern::Random, 1.0, 2026),
              (std::vector<int>{672, 192, 192, 96, 768, 384}));
    // For 50 seeds at amount 0.7, the shape must keep all seven chords, sum to the total, give
    // each chord at least 96 ticks in whole multiples of 96, and repeat exactly for the same seed.
    for (std::uint64_t seed = 0; seed < 50; ++seed)
    {
        const auto lengths = shapeDurations(7, 7 * 384, 384, RhythmPattern::Random, 0.7, seed);
        ASSERT_EQ(lengths.size(), 7u);
        EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), 0), 7 * 384) << seed;
        for (const int length : lengths)
        {
            EXPECT_GE(length, 96) << seed;
            EXPECT_EQ(length % 96, 0) << seed;
        }
        EXPECT_EQ(lengths, shapeDurations(7, 7 * 384, 384, RhythmPattern::Random, 0.7, seed));
    }
}

// Wraps the shared helper with a chord on the given root; start stays unset unless passed, which
// the reshape cases use to place silences and overlaps.
Step chordStep(int root, int ticks, std::optional<int> start = std::nullopt)
{
    return test::chordStep(test::chord(root), ticks, start);
}

// Marks the sequence as built in, so the reshape tests can see reshapeRhythm change its source and
// label.
Sequence sequenceOf(std::vector<Step> steps)
{
    Sequence sequence = test::sequenceOf(std::move(steps));
    sequence.sourceLabel = "Built-in";
    sequence.source = static_cast<int>(SequenceSource::BuiltIn);
    return sequence;
}

// Flattens steps into (start, length) pairs, with -1 for a step that has no start of its own.
std::vector<std::pair<int, int>> timelineOf(const Sequence& sequence)
{
    std::vector<std::pair<int, int>> timeline;
    for (const Step& step : sequence.steps)
        timeline.emplace_back(step.start ? step.start->ticks : -1, step.duration.ticks);
    return timeline;
}

TEST(RhythmPatterns, ReshapeKeepsSilencesAndTheTotalLength)
{
    // A step with a duration but no chord, used to show that rests are reshaped along with the
    // chords.
    Step rest;
    rest.duration = Beats{384};
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        RhythmPattern pattern;
        std::vector<std::pair<int, int>> expected; // start, length
    };
    // In the first case the four steps share 1536 ticks; Breathe gives 768, 192, 192 and 384, and
    // the 192-tick gap before the third step is kept, so it now starts at 768 + 192 + 192 = 1152
    // rather than 960.
    const std::vector<Case> cases{
        {"a 2-beat silence between the second and third step stays",
         {chordStep(0, 384), chordStep(5, 384), chordStep(7, 384, 960), chordStep(0, 384)},
         RhythmPattern::Breathe,
         {{0, 768}, {768, 192}, {1152, 192}, {1344, 384}}},
        {"a step inside a longer one opens no silence",
         {chordStep(0, 768), chordStep(5, 192, 192), chordStep(7, 384, 768)},
         RhythmPattern::Even,
         {{0, 384}, {384, 384}, {768, 576}}},
        {"steps are put in order of their starts",
         {chordStep(0, 384, 384), chordStep(5, 384, 0)},
         RhythmPattern::LongShort,
         {{0, 576}, {576, 192}}},
        {"the first step keeps its start; rests take part",
         {chordStep(0, 384, 192), rest, chordStep(7, 384)},
         RhythmPattern::ShortLong,
         {{192, 192}, {384, 768}, {1152, 192}}},
    };
    for (const Case& c : cases)
    {
        Sequence sequence = sequenceOf(c.steps);
        reshapeRhythm(sequence, c.pattern, 1.0, 3, VoicingOptions{});
        EXPECT_EQ(timelineOf(sequence), c.expected) << c.name;
    }
}

TEST(RhythmPatterns, ReshapeTakesItsGridFromTheBar)
{
    // Breathe over 12 beats in two steps: the bar decides the grid, and a signature that names
    // no bar falls back to sixteenths rather than to a length made of nothing.
    struct Case
    {
        TimeSignature signature;
        std::vector<std::pair<int, int>> expected; // start, length
    };
    // Both steps together last 1152 ticks; 4/4 gives cells of 384 and 6/8 cells of 288, while
    // every signature without a usable bar expects the same split.
    const std::vector<Case> cases{
        {{4, 4}, {{0, 960}, {960, 192}}},  // a grid of quarter notes
        {{6, 8}, {{0, 864}, {864, 288}}},  // a grid of half a bar
        {{4, 0}, {{0, 912}, {912, 240}}},  // no bar: sixteenths
        {{0, 0}, {{0, 912}, {912, 240}}},  // no bar either
        {{-3, 4}, {{0, 912}, {912, 240}}}, // a negative bar
    };
    for (const Case& c : cases)
    {
        Sequence sequence = sequenceOf({chordStep(0, 576), chordStep(7, 576)});
        sequence.timeSignature = c.signature;
        reshapeRhythm(sequence, RhythmPattern::Breathe, 1.0, 0, VoicingOptions{});
        EXPECT_EQ(timelineOf(sequence), c.expected) << sequence.timeSignature.toString();
    }
}

TEST(RhythmPatterns, ReshapeMarksRelabelsAndRevoices)
{
    Sequence sequence = sequenceOf({chordStep(0, 384), chordStep(7, 384), chordStep(9, 384)});
    sequence.steps[1].chord->roman = "mine";
    sequence.loopStart = 1;
    sequence.loopEnd = 2;
    reshapeRhythm(sequence, RhythmPattern::PushToCadence, 1.0, 0, VoicingOptions{});
    EXPECT_EQ(sequence.source, static_cast<int>(SequenceSource::Edited));
    EXPECT_EQ(sequence.sourceLabel, "Rhythm");
    EXPECT_EQ(sequence.steps[0].chord->roman, "I");
    EXPECT_EQ(sequence.steps[1].chord->roman, "mine");
    EXPECT_EQ(sequence.steps[2].chord->roman, "VI");
    for (const Step& step : sequence.steps)
        EXPECT_FALSE(step.notes.notes.empty());
    EXPECT_EQ(sequence.loopStart, 1);
    EXPECT_EQ(sequence.loopEnd, 2);
}

// An empty sequence, a single step and steps of zero length must come back equal to their copy,
// not even marked as edited.
TEST(RhythmPatterns, ReshapeLeavesTooLittleAlone)
{
    const std::vector<std::vector<Step>> untouched{
        {},
        {chordStep(0, 384)},
        {chordStep(0, 0), chordStep(5, 0)},
    };
    for (const auto& steps : untouched)
    {
        Sequence sequence = sequenceOf(steps);
        const Sequence before = sequence;
        reshapeRhythm(sequence, RhythmPattern::Breathe, 1.0, 0, VoicingOptions{});
        EXPECT_EQ(sequence, before) << steps.size() << " steps";
    }
}

// The second step halves from 384 to 192: a note at 96 for 110 becomes 48 for 55, and 55 rounds to
// 48 on a 24-tick grid, while 60 is 2.5 cells and rounds up to 72. A note at 264 for 120 lands at
// 144 and would end at 216, past 192, so its length is cut to 48; a start of 180 rounds to 192,
// the step's end, and is pulled back one cell to 168.
TEST(RhythmPatterns, ReshapeScalesDrawnNotesOntoTheGrid)
{
    // Long-short at full strength over 768 ticks: 576 and 192.
    struct Case
    {
        const char* name;
        int step; // which of the two 384-tick steps
        EditedNote before;
        EditedNote after;
    };
    const std::vector<Case> cases{
        {"halved: offset and length halve", 1, {60, 96, 96}, {60, 48, 48}},
        {"halved: length rounds to the grid", 1, {60, 96, 110}, {60, 48, 48}},
        {"halved: half a cell rounds up", 1, {60, 96, 120}, {60, 48, 72}},
        {"halved: at least one cell long", 1, {60, 0, 24}, {60, 0, 24}},
        {"halved: the end stays inside the step", 1, {60, 264, 120}, {60, 144, 48}},
        {"halved: the start stays a cell before the end", 1, {60, 360, 24}, {60, 168, 24}},
        {"grown by half", 0, {62, 96, 96}, {62, 144, 144}},
        {"grown: the length stays inside the step", 0, {62, 0, 384}, {62, 0, 576}},
    };
    for (const Case& c : cases)
    {
        Sequence sequence = sequenceOf({chordStep(0, 384), chordStep(5, 384)});
        sequence.steps[static_cast<size_t>(c.step)].editedNotes = std::vector<EditedNote>{c.before};
        reshapeRhythm(sequence, RhythmPattern::LongShort, 1.0, 0, VoicingOptions{});
        // Confirms the reshape happened before the note itself is inspected.
        ASSERT_EQ(sequence.steps[0].duration.ticks, 576) << c.name;
        const auto& notes = sequence.steps[static_cast<size_t>(c.step)].editedNotes;
        ASSERT_TRUE(notes && notes->size() == 1) << c.name;
        EXPECT_EQ(notes->front(), c.after) << c.name;
    }
}

} // namespace
} // namespace lumvey

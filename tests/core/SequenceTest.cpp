/*
 * Tests Sequence's timing queries, which turn step durations and optional explicit starts, given
 * in ticks, into beats. It covers the defaults, the empty sequence, steps that follow one another,
 * overlaps, gaps, the loop range, materialiseStepStarts and bar lengths for time signatures. The
 * numbers assume 96 ticks per beat, so 384 ticks make four beats.
 */
#include "core/Sequence.h"

#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

using test::restStep;
using test::sequenceOf;

TEST(Sequence, DefaultsOfNewValues)
{
    const Sequence sequence;
    EXPECT_EQ(sequence.key, (Key{0, Mode::Major}));
    EXPECT_EQ(sequence.timeSignature, (TimeSignature{4, 4}));
    EXPECT_EQ(sequence.bpm, 110);
    EXPECT_EQ(sequence.loopEnd, -1);
    const Step step;
    // 384 ticks is one 4/4 bar: four beats of 96 ticks.
    EXPECT_EQ(step.duration.ticks, 384);
    EXPECT_EQ(step.velocity, 96);
    EXPECT_FALSE(step.chord || step.start || step.editedNotes);
}

TEST(Sequence, EmptySequenceAnswersZero)
{
    const Sequence sequence;
    EXPECT_EQ(sequence.totalBeats(), 0.0);
    EXPECT_EQ(sequence.stepStartBeat(0), 0.0);
    EXPECT_EQ(sequence.stepEndBeat(0), 0.0);
    EXPECT_EQ(sequence.loopStartBeat(), 0.0);
    EXPECT_EQ(sequence.loopEndBeat(), 0.0);
    // With no steps there is nothing to find at beat 0, so the answer is -1 rather than 0.
    EXPECT_EQ(sequence.stepAtBeat(0.0), -1);
    EXPECT_EQ(sequence.effectiveLoopEnd(), 0);
}

TEST(Sequence, StepsFollowOneAnother)
{
    // Without explicit starts the steps begin at beats 0, 4 and 6, and the last one ends at 7.
    const auto sequence = sequenceOf({restStep(384), restStep(192), restStep(96)});
    EXPECT_EQ(sequence.stepStartBeat(1), 4.0);
    EXPECT_EQ(sequence.stepStartBeat(2), 6.0);
    EXPECT_EQ(sequence.stepEndBeat(2), 7.0);
    EXPECT_EQ(sequence.totalBeats(), 7.0);
    EXPECT_EQ(sequence.stepAtBeat(4.0), 1);
    EXPECT_EQ(sequence.stepAtBeat(3.999), 0);
    // A step's end is exclusive, so the total length itself finds no step.
    EXPECT_EQ(sequence.stepAtBeat(7.0), -1);
    EXPECT_EQ(sequence.stepAtBeat(-0.5), -1);
    // An index past the last step gives the total length as its start, and index -1 gives the
    // total length as its end.
    EXPECT_EQ(sequence.stepStartBeat(3), 7.0);
    EXPECT_EQ(sequence.stepEndBeat(-1), 7.0);
}

TEST(Sequence, OverlapsFollowTheLatestEnd)
{
    // Step 1 starts explicitly at tick 0 and ends at beat 2; step 2 follows the latest end so far,
    // beat 4, which belongs to step 0.
    const auto sequence = sequenceOf({restStep(384), restStep(192, 0), restStep(96)});
    EXPECT_EQ(sequence.stepAtBeat(1.0), 1); // both sound; the later index wins
    EXPECT_EQ(sequence.stepAtBeat(3.0), 0);
    EXPECT_EQ(sequence.stepStartBeat(2), 4.0); // not 2, where step 1 ends
}

TEST(Sequence, GapsHaveNoStep)
{
    // The second step starts at beat 4 and is one beat long, so the total is 5 and nothing sounds
    // between beats 1 and 4.
    const auto sequence = sequenceOf({restStep(96), restStep(96, 384)});
    EXPECT_EQ(sequence.stepAtBeat(2.0), -1);
    EXPECT_EQ(sequence.stepAtBeat(4.5), 1);
    EXPECT_EQ(sequence.totalBeats(), 5.0);
}

TEST(Sequence, LoopRange)
{
    // Step 0 starts at tick 96, so its beat is 1; the following steps start at beats 2, 6 and 10,
    // and all of them end at 14.
    auto sequence = sequenceOf({restStep(96, 96), restStep(384), restStep(384), restStep(384)});
    EXPECT_EQ(sequence.stepStartBeat(-1), 0.0);
    sequence.loopStart = -1;
    // A loop start of -1 reads as step 0, whose start is beat 1.
    EXPECT_EQ(sequence.loopStartBeat(), 1.0);

    // The loop end is an exclusive step index. Per the cases, -1 or a value past the count reads
    // as the count (4), and an end at or below the start is raised to start + 1 but kept at most
    // the count: 2..2 gives 3, and 4..2 gives 4 with both beats at 14.
    const struct
    {
        int start, end, effectiveEnd;
        double startBeat, endBeat;
    } cases[] = {
        {0, -1, 4, 1.0, 14.0}, {0, 9, 4, 1.0, 14.0},  {2, 2, 3, 6.0, 10.0},
        {1, 3, 3, 2.0, 10.0},  {4, 2, 4, 14.0, 14.0}, {3, 4, 4, 10.0, 14.0},
    };
    for (const auto& c : cases)
    {
        sequence.loopStart = c.start;
        sequence.loopEnd = c.end;
        EXPECT_EQ(sequence.effectiveLoopEnd(), c.effectiveEnd) << c.start << ".." << c.end;
        EXPECT_EQ(sequence.loopStartBeat(), c.startBeat) << c.start << ".." << c.end;
        EXPECT_EQ(sequence.loopEndBeat(), c.endBeat) << c.start << ".." << c.end;
    }
}

TEST(Sequence, MaterialiseStepStartsFixesTheTimingRule)
{
    // Step 2 asks to start at -48; step 3 follows the latest earlier end, which is tick 480 where
    // step 1 ends, not tick 96 where step 2 ends.
    auto sequence = sequenceOf({restStep(384), restStep(96), restStep(96, -48), restStep(100)});
    const Sequence before = sequence;
    materialiseStepStarts(sequence);
    ASSERT_TRUE(sequence.steps[0].start && sequence.steps[1].start);
    EXPECT_EQ(sequence.steps[0].start->ticks, 0);
    EXPECT_EQ(sequence.steps[1].start->ticks, 384);
    EXPECT_EQ(sequence.steps[2].start->ticks, 0); // a negative start is clamped
    EXPECT_EQ(sequence.steps[3].start->ticks, 480);
    // Index 2 is left out because its stored start changes from -48 to 0.
    for (const int i : {0, 1, 3})
        EXPECT_EQ(sequence.stepStartBeat(i), before.stepStartBeat(i)) << i;
}

TEST(Sequence, TimeSignatureBars)
{
    const struct
    {
        TimeSignature ts;
        double beats;
        const char* text;
    } cases[] = {{{4, 4}, 4.0, "4/4"},
                 {{3, 4}, 3.0, "3/4"},
                 {{6, 8}, 3.0, "6/8"},
                 {{7, 8}, 3.5, "7/8"},
                 {{5, 16}, 1.25, "5/16"}};
    for (const auto& c : cases)
    {
        // beatsPerBar counts quarter notes, numerator * 4 / denominator: 7/8 gives 3.5 and 5/16
        // gives 1.25.
        EXPECT_EQ(c.ts.beatsPerBar(), c.beats) << c.text;
        EXPECT_EQ(c.ts.toString(), c.text);
    }
}

} // namespace
} // namespace lumvey

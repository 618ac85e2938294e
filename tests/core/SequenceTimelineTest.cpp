#include "core/SequenceTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace lumvey
{
namespace
{

// Steps of every kind the timing rule has to place: following ones, explicit starts that overlap
// earlier steps, leave gaps or go back before them, equal starts, and loop ranges in and out of
// the sequence.
Sequence randomTiming(std::mt19937_64& random)
{
    auto pick = [&](int low, int high)
    {
        return low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
    };
    Sequence sequence;
    const int count = pick(0, 14);
    for (int i = 0; i < count; ++i)
    {
        Step step;
        step.duration = Beats{pick(0, 3) == 0 ? 1 : 96 * pick(1, 6)};
        if (random() % 2 == 0)
            step.start = Beats{96 * pick(0, 30) / (random() % 3 == 0 ? 2 : 1)};
        sequence.steps.push_back(step);
    }
    sequence.loopStart = pick(-2, count + 1);
    sequence.loopEnd = pick(-1, count + 2);
    return sequence;
}

TEST(SequenceTimeline, AnswersAsTheSequencesOwnQueries)
{
    std::mt19937_64 random(4711);
    for (int i = 0; i < 400; ++i)
    {
        SCOPED_TRACE(i);
        const auto sequence = randomTiming(random);
        const auto timeline = timelineOf(sequence);
        const int count = static_cast<int>(sequence.steps.size());

        EXPECT_EQ(timeline.totalBeats, sequence.totalBeats());
        EXPECT_EQ(timeline.loopStartBeat, sequence.loopStartBeat());
        EXPECT_EQ(timeline.loopEndBeat, sequence.loopEndBeat());
        for (int s = 0; s < count; ++s)
        {
            EXPECT_EQ(timeline.starts[static_cast<std::size_t>(s)], sequence.stepStartBeat(s));
            EXPECT_EQ(timeline.ends[static_cast<std::size_t>(s)], sequence.stepEndBeat(s));
        }
        // Every start and end, the sixteenths between them and the ticks either side.
        for (double beat = -1.0; beat <= sequence.totalBeats() + 1.0; beat += 0.125)
            for (const double at : {beat, std::nextafter(beat, -1.0e9)})
            {
                SCOPED_TRACE(at);
                EXPECT_EQ(stepAtBeat(timeline, at), sequence.stepAtBeat(at));
                int last = -1;
                for (int s = 0; s < count; ++s)
                    if (sequence.stepStartBeat(s) <= at)
                        last = s;
                EXPECT_EQ(lastStepStartingBy(timeline, at), last);
            }
    }
}

TEST(SequenceTimeline, ABeatThatIsNoNumberFindsNoStep)
{
    Sequence sequence;
    sequence.steps.resize(3);
    const auto timeline = timelineOf(sequence);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(lastStepStartingBy(timeline, nan), -1);
    EXPECT_EQ(stepAtBeat(timeline, nan), -1);
    EXPECT_EQ(stepAtBeat(timelineOf(Sequence{}), 0.0), -1);
}

} // namespace
} // namespace lumvey

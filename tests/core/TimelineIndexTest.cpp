#include "core/TimelineIndex.h"

#include "support/LargeProgressions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace lumvey
{
namespace
{

// The rule as the timeline view states it: walk the other steps in index order. (The timeline's
// starts and ends are the sequence's own, as its tests show.)
double walkedFreeStart(const SequenceTimeline& timeline, int moved, double target, double length)
{
    for (std::size_t j = 0; j < timeline.starts.size(); ++j)
    {
        if (static_cast<int>(j) == moved)
            continue;
        if (timeline.starts[j] >= target + length)
            break;
        target = std::max(timeline.ends[j], target);
    }
    return target;
}

enum class Shape
{
    FollowingWithRoom,  // each step after the one before, some with room between
    InOrderOverlapping, // starts and ends rise with the index, but steps reach into the next
    Unordered,          // some steps start where they overlap or go back before earlier ones
};

Sequence randomSteps(std::mt19937_64& random, Shape shape)
{
    auto pick = [&](int low, int high)
    {
        return low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
    };
    Sequence sequence;
    const int count = pick(0, 24);
    int next = 0;
    int latestEnd = 0;
    for (int i = 0; i < count; ++i)
    {
        Step step;
        // A step of no length can end a rounding error before the one it follows.
        const bool ordered = shape != Shape::Unordered;
        step.duration = Beats{pick(0, 5) == 0 ? pick(ordered ? 1 : 0, 2) : 48 * pick(1, 8)};
        switch (shape)
        {
        case Shape::FollowingWithRoom:
            next += pick(0, 2) == 0 ? 48 * pick(0, 6) : 0;
            step.start = Beats{next};
            next += step.duration.ticks;
            break;
        case Shape::InOrderOverlapping:
            next += 48 * pick(0, 4);
            step.start = Beats{next};
            step.duration.ticks = std::max(step.duration.ticks, latestEnd - next + 1);
            latestEnd = next + step.duration.ticks;
            break;
        case Shape::Unordered:
            if (random() % 3 == 0)
                step.start = Beats{48 * pick(0, 40)};
            break;
        }
        sequence.steps.push_back(step);
    }
    return sequence;
}

TEST(TimelineIndex, FindsWhatTheWalksAndScansFind)
{
    std::mt19937_64 random(20261214);
    for (const Shape shape :
         {Shape::FollowingWithRoom, Shape::InOrderOverlapping, Shape::Unordered})
        for (int round = 0; round < 300; ++round)
        {
            SCOPED_TRACE(testing::Message() << static_cast<int>(shape) << " " << round);
            const auto sequence = randomSteps(random, shape);
            const auto timeline = timelineOf(sequence);
            const auto index = indexOf(timeline);
            const int count = static_cast<int>(sequence.steps.size());
            if (shape != Shape::Unordered)
            {
                EXPECT_TRUE(index.inOrder);
            }

            // Positions in start order hold every step once, equal starts in index order.
            ASSERT_EQ(index.byStart.size(), sequence.steps.size());
            for (std::size_t p = 1; p < index.byStart.size(); ++p)
            {
                const double before = sequence.stepStartBeat(index.byStart[p - 1]);
                const double after = sequence.stepStartBeat(index.byStart[p]);
                EXPECT_TRUE(before < after ||
                            (before == after && index.byStart[p - 1] < index.byStart[p]));
            }

            for (double beat = -1.0; beat <= sequence.totalBeats() + 1.0; beat += 0.125)
            {
                SCOPED_TRACE(beat);
                std::optional<double> later;
                int startingWithin = 0;
                for (int s = 0; s < count; ++s)
                {
                    const double start = sequence.stepStartBeat(s);
                    if (start > beat && (!later || start < *later))
                        later = start;
                    startingWithin += start >= beat && start < beat + 1.5 ? 1 : 0;
                }
                EXPECT_EQ(nextStartAfter(index, beat), later);
                const auto [first, last] = stepsStartingWithin(index, beat, beat + 1.5);
                EXPECT_EQ(static_cast<int>(last - first), startingWithin);
                for (auto p = first; p < last; ++p)
                {
                    const double start = sequence.stepStartBeat(index.byStart[p]);
                    EXPECT_TRUE(start >= beat && start < beat + 1.5);
                }

                for (int moved = 0; moved < count; ++moved)
                {
                    const double length =
                        sequence.steps[static_cast<std::size_t>(moved)].duration.beats();
                    EXPECT_EQ(collisionFreeStart(timeline, index, moved, beat, length),
                              walkedFreeStart(timeline, moved, beat, length))
                        << "moved " << moved;
                }
            }
        }
}

// The progressions the program itself makes at their longest: the search agrees with the walk
// on a spread of targets for the first, a middle and the last step, and does so without walking.
TEST(TimelineIndex, LongProgressionsLandWhereTheWalkLands)
{
    for (const int steps : {2'731, 99'967})
    {
        SCOPED_TRACE(steps);
        auto sequence = test::largeProgression(steps);
        // A hole in the middle, as a deleted chord leaves it when starts are explicit.
        materialiseStepStarts(sequence);
        sequence.steps.erase(sequence.steps.begin() + steps / 2);
        const auto timeline = timelineOf(sequence);
        const auto index = indexOf(timeline);
        ASSERT_TRUE(index.inOrder);

        const int count = static_cast<int>(sequence.steps.size());
        const double total = sequence.totalBeats();
        for (const int moved : {0, 1, count / 3, count / 2, count - 2, count - 1})
            for (const double fraction : {0.0, 0.1, 0.33, 0.49, 0.5, 0.51, 0.9, 0.999, 1.0, 1.1})
            {
                const double target = std::floor(total * fraction);
                const double length =
                    sequence.steps[static_cast<std::size_t>(moved)].duration.beats();
                EXPECT_EQ(collisionFreeStart(timeline, index, moved, target, length),
                          walkedFreeStart(timeline, moved, target, length))
                    << "moved " << moved << " to " << target;
            }
    }
}

TEST(TimelineIndex, NoNumberFindsNothing)
{
    const auto timeline = timelineOf(test::largeProgression(32));
    const auto index = indexOf(timeline);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(nextStartAfter(index, nan), std::nullopt);
    EXPECT_EQ(stepsStartingWithin(index, nan, 4.0), (std::pair<std::size_t, std::size_t>{0, 0}));
    const auto empty = timelineOf(Sequence{});
    EXPECT_EQ(collisionFreeStart(empty, indexOf(empty), 0, 2.5, 1.0), 2.5);
}

} // namespace
} // namespace lumvey

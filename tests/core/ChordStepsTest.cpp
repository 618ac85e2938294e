#include "core/ChordSteps.h"

#include "tests/support/LargeProgressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace lumvey
{
namespace
{

// The nearest chord on either side of a step, found by a search among the chord steps, is the one
// a walk over the steps finds: in a long progression with a rest every 16 steps and a long run of
// rests, at its ends, inside and beside the run, and outside the steps.
TEST(ChordSteps, TheNearestChordsAreTheOnesAWalkFinds)
{
    auto sequence = test::largeProgression(10'923);
    for (int i = 3'000; i < 6'000; ++i)
        sequence.steps[static_cast<std::size_t>(i)].chord.reset();
    const int count = static_cast<int>(sequence.steps.size());
    const auto isChord = [&](int i)
    {
        return sequence.steps[static_cast<std::size_t>(i)].chord.has_value();
    };
    const auto walkBefore = [&](int index)
    {
        for (int i = std::min(index, count) - 1; i >= 0; --i)
            if (isChord(i))
                return i;
        return -1;
    };
    const auto walkAfter = [&](int index)
    {
        for (int i = std::max(index + 1, 0); i < count; ++i)
            if (isChord(i))
                return i;
        return -1;
    };

    const auto chordSteps = chordStepIndices(sequence);
    ASSERT_EQ(chordSteps.size(), static_cast<std::size_t>(std::count_if(
                                     sequence.steps.begin(), sequence.steps.end(),
                                     [](const Step& step) { return step.chord.has_value(); })));
    for (const int index : {-5, -1, 0, 1, 14, 15, 16, 31, 2'999, 3'000, 3'001, 4'500, 5'999, 6'000,
                            6'001, count - 2, count - 1, count, count + 7})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(chordStepBefore(chordSteps, index), walkBefore(index));
        EXPECT_EQ(chordStepAfter(chordSteps, index), walkAfter(index));
    }

    const std::vector<int> none;
    EXPECT_EQ(chordStepBefore(none, 3), -1);
    EXPECT_EQ(chordStepAfter(none, -1), -1);
}

} // namespace
} // namespace lumvey

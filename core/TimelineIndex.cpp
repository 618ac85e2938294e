#include "core/TimelineIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace lumvey
{
namespace
{

constexpr double endless = std::numeric_limits<double>::infinity();

bool isInOrder(const SequenceTimeline& timeline)
{
    const auto& starts = timeline.starts;
    const auto& ends = timeline.ends;
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        if (!(starts[i] <= ends[i]))
            return false;
        if (i > 0 && !(starts[i - 1] <= starts[i] && ends[i - 1] <= ends[i]))
            return false;
    }
    return true;
}

// The room after step i up to the next step's start (less than none where they overlap), endless
// after the last step.
double gapAfter(const SequenceTimeline& timeline, std::size_t i)
{
    return i + 1 < timeline.starts.size() ? timeline.starts[i + 1] - timeline.ends[i] : endless;
}

// The first leaf in [from, to) of the gap tree that holds at least `least`; -1 when none does.
int firstGapOfAtLeast(const TimelineIndex& index, std::size_t node, std::size_t nodeFrom,
                      std::size_t nodeTo, std::size_t from, std::size_t to, double least)
{
    if (nodeTo <= from || to <= nodeFrom || !(index.gapTree[node] >= least))
        return -1;
    if (nodeTo - nodeFrom == 1)
        return static_cast<int>(nodeFrom);
    const std::size_t middle = nodeFrom + (nodeTo - nodeFrom) / 2;
    const int left = firstGapOfAtLeast(index, 2 * node, nodeFrom, middle, from, to, least);
    return left >= 0 ? left
                     : firstGapOfAtLeast(index, 2 * node + 1, middle, nodeTo, from, to, least);
}

// The walk itself, for timelines whose steps are not in order.
double walkToFreeStart(const SequenceTimeline& timeline, int moved, double target, double length)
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

} // namespace

TimelineIndex indexOf(const SequenceTimeline& timeline)
{
    TimelineIndex index;
    const std::size_t count = timeline.starts.size();
    index.inOrder = isInOrder(timeline);

    index.byStart.resize(count);
    std::iota(index.byStart.begin(), index.byStart.end(), 0);
    if (!index.inOrder)
        std::stable_sort(index.byStart.begin(), index.byStart.end(),
                         [&](int a, int b)
                         {
                             return timeline.starts[static_cast<std::size_t>(a)] <
                                    timeline.starts[static_cast<std::size_t>(b)];
                         });
    index.sortedStarts.reserve(count);
    for (const int step : index.byStart)
        index.sortedStarts.push_back(timeline.starts[static_cast<std::size_t>(step)]);

    for (std::size_t i = 0; i < count; ++i)
        index.longestStep = std::max(index.longestStep, timeline.ends[i] - timeline.starts[i]);

    if (index.inOrder && count > 0)
    {
        std::size_t leaves = 1;
        while (leaves < count)
            leaves *= 2;
        index.gapLeaves = leaves;
        index.gapTree.assign(2 * leaves, -endless);
        for (std::size_t i = 0; i < count; ++i)
            index.gapTree[leaves + i] = gapAfter(timeline, i);
        for (std::size_t node = leaves; node-- > 1;)
            index.gapTree[node] = std::max(index.gapTree[2 * node], index.gapTree[2 * node + 1]);
    }
    return index;
}

std::pair<std::size_t, std::size_t> stepsStartingWithin(const TimelineIndex& index, double from,
                                                        double to)
{
    const auto& starts = index.sortedStarts;
    if (std::isnan(from) || std::isnan(to) || !(from < to))
        return {0, 0};
    const auto first = std::lower_bound(starts.begin(), starts.end(), from);
    const auto last = std::lower_bound(first, starts.end(), to);
    return {static_cast<std::size_t>(first - starts.begin()),
            static_cast<std::size_t>(last - starts.begin())};
}

std::optional<double> nextStartAfter(const TimelineIndex& index, double beat)
{
    if (std::isnan(beat))
        return std::nullopt;
    const auto later = std::upper_bound(index.sortedStarts.begin(), index.sortedStarts.end(), beat);
    if (later == index.sortedStarts.end())
        return std::nullopt;
    return *later;
}

double collisionFreeStart(const SequenceTimeline& timeline, const TimelineIndex& index, int moved,
                          double target, double length)
{
    const auto count = static_cast<int>(timeline.starts.size());
    if (!index.inOrder || !(length > 0.0) || moved < 0 || moved >= count || index.gapLeaves == 0 ||
        std::isnan(target))
        return walkToFreeStart(timeline, moved, target, length);

    const auto& starts = timeline.starts;
    const auto& ends = timeline.ends;
    const auto at = [](int i)
    {
        return static_cast<std::size_t>(i);
    };

    // Steps ending by the target neither stop the walk nor push it: start from the first that
    // ends later. Ends rise with the index here, so each step the walk goes on to pushes the
    // target to its own end.
    int first = static_cast<int>(std::upper_bound(ends.begin(), ends.end(), target) - ends.begin());
    if (first == moved)
        ++first;
    if (first >= count || starts[at(first)] >= target + length)
        return target;

    // That step pushes the target to its end; each following neighbour pushes it on to its own
    // end until one starts at least `length` after the end before it, or the steps run out. The
    // tree finds gaps about wide enough; each is then checked with the walk's own comparison.
    const double slack = 1.0e-7 * std::max(1.0, length);
    const auto firstWideGap = [&](int from, int to) -> int
    {
        while (from < to)
        {
            const int found =
                firstGapOfAtLeast(index, 1, 0, index.gapLeaves, at(from), at(to), length - slack);
            if (found < 0)
                return -1;
            if (found + 1 >= count || starts[at(found + 1)] >= ends[at(found)] + length)
                return found;
            from = found + 1;
        }
        return -1;
    };

    // The moved step is not among the others: the one before it and the one after it are
    // neighbours.
    int from = first;
    if (from < moved - 1)
    {
        if (const int found = firstWideGap(from, moved - 1); found >= 0)
            return std::max(target, ends[at(found)]);
        from = moved - 1;
    }
    if (from == moved - 1)
    {
        if (moved + 1 >= count || starts[at(moved + 1)] >= ends[at(moved - 1)] + length)
            return std::max(target, ends[at(moved - 1)]);
        from = moved + 1;
    }
    // The last step's gap is endless, so a wide one is always found.
    const int found = firstWideGap(from, count);
    return std::max(target, ends[at(found)]);
}

} // namespace lumvey

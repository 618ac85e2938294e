#pragma once

#include "core/SequenceTimeline.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace lumvey
{

// What lets a view of a long progression find the steps at a place on the timeline by a search
// instead of a walk: the steps in order of their starts, and, for a progression whose steps start
// and end in index order (as the program's own edits leave them), the room between neighbours.
// Built once for a snapshot that no edit changes, in linear time for steps in order.
struct TimelineIndex
{
    // Step indices in order of their starts, equal starts in index order; and those starts.
    std::vector<int> byStart;
    std::vector<double> sortedStarts;
    // The longest step, in beats.
    double longestStep = 0.0;
    // Starts and ends both rise with the index (no step ends before it starts), so byStart is the
    // index order itself and a step's last pixel lies no further left than an earlier step's.
    bool inOrder = true;
    // For steps in order: a tree of the largest room after each step up to the next one's start
    // (after the last step, endless) over runs of neighbours, for finding the first wide enough.
    std::vector<double> gapTree;
    std::size_t gapLeaves = 0;
};

TimelineIndex indexOf(const SequenceTimeline& timeline);

// The positions in byStart, [first, last), of the steps that start at or after `from` and before
// `to`.
std::pair<std::size_t, std::size_t> stepsStartingWithin(const TimelineIndex& index, double from,
                                                        double to);

// The earliest start of any step that starts later than `beat`; none when no step does.
std::optional<double> nextStartAfter(const TimelineIndex& index, double beat);

// Where a step of `length` beats, moved from index `moved` to `target`, comes to rest among the
// others: walking the other steps in index order, the walk stops at the first that starts at or
// after target + length, and every step before that pushes the target to its end when it ends
// later. Logarithmic for steps in order (the walk through neighbours without room between them
// is a search for the first room that is wide enough); a walk otherwise.
double collisionFreeStart(const SequenceTimeline& timeline, const TimelineIndex& index, int moved,
                          double target, double length);

} // namespace lumvey

#include "core/SequenceTimeline.h"

#include <algorithm>
#include <limits>

namespace lumvey
{

SequenceTimeline timelineOf(const Sequence& sequence)
{
    SequenceTimeline timeline;
    const auto count = sequence.steps.size();
    timeline.starts.reserve(count);
    timeline.ends.reserve(count);
    timeline.latestStartUpTo.reserve(count);
    timeline.latestEndUpTo.reserve(count);

    // The timing rule, walked once with the same arithmetic as the sequence's queries.
    double latestEnd = 0.0;
    double latestStart = -std::numeric_limits<double>::infinity();
    for (const Step& step : sequence.steps)
    {
        const double start = step.start ? step.start->beats() : latestEnd;
        const double end = start + step.duration.beats();
        latestEnd = std::max(latestEnd, end);
        latestStart = std::max(latestStart, start);
        timeline.starts.push_back(start);
        timeline.ends.push_back(end);
        timeline.latestStartUpTo.push_back(latestStart);
        timeline.latestEndUpTo.push_back(latestEnd);
    }

    timeline.earliestStartFrom.resize(count);
    double earliestStart = std::numeric_limits<double>::infinity();
    for (auto i = count; i-- > 0;)
        timeline.earliestStartFrom[i] = earliestStart = std::min(earliestStart, timeline.starts[i]);

    timeline.totalBeats = latestEnd;
    const auto startOf = [&](int index)
    {
        return index < static_cast<int>(count) ? timeline.starts[static_cast<std::size_t>(index)]
                                               : timeline.totalBeats;
    };
    if (count > 0)
    {
        timeline.loopStartBeat = startOf(std::max(sequence.loopStart, 0));
        timeline.loopEndBeat = startOf(sequence.effectiveLoopEnd());
    }
    return timeline;
}

int lastStepStartingBy(const SequenceTimeline& timeline, double beat)
{
    const auto& earliest = timeline.earliestStartFrom;
    // Also -1 for a beat that is not a number.
    if (earliest.empty() || !(earliest.front() <= beat))
        return -1;
    // Past the last step whose suffix starts by the beat, every step starts later.
    const auto after = std::upper_bound(earliest.begin(), earliest.end(), beat);
    return static_cast<int>(after - earliest.begin()) - 1;
}

int stepAtBeat(const SequenceTimeline& timeline, double beat)
{
    int found = -1;
    double foundStart = 0.0;
    // Later steps all start after the beat. Walking back, the first qualifying step with the
    // greatest start is the later index of equal starts, as the rule wants.
    for (int i = lastStepStartingBy(timeline, beat); i >= 0; --i)
    {
        const auto at = static_cast<std::size_t>(i);
        if (timeline.latestEndUpTo[at] <= beat)
            break; // nothing from here back still sounds
        if (found >= 0 && timeline.latestStartUpTo[at] <= foundStart)
            break; // nothing from here back starts later than the step found
        const double start = timeline.starts[at];
        if (start <= beat && beat < timeline.ends[at] && (found < 0 || start > foundStart))
        {
            found = i;
            foundStart = start;
        }
    }
    return found;
}

} // namespace lumvey

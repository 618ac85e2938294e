/*
 * Answers beat-position queries on a progression by walking its steps under the timing rule each
 * time: a step with an explicit start begins there, and any other begins at the latest end of all
 * the steps before it. walkSteps is the one walk; spanOf, the total length, the step lookup and
 * the loop-boundary queries all derive from it, so each query costs a pass over the steps up to
 * the one asked about. materialiseStepStarts runs the same rule once and writes the results back
 * as explicit tick starts.
 */
#include "core/Sequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumvey
{
namespace
{

// A step's half-open interval [start, end) in beats.
struct Span
{
    double start;
    double end;
};

// Applies the timing rule from the first step up to (and including) step `last`,
// calling visit(index, span) for each step.
template <typename Visitor>
void walkSteps(const std::vector<Step>& steps, size_t count, Visitor&& visit)
{
    double latestEnd = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const Step& step = steps[i];
        const double start = step.start ? step.start->beats() : latestEnd;
        const double end = start + step.duration.beats();
        visit(i, Span{start, end});
        // A running maximum, not the previous step's end: after [0,8) and [2,4), a step without a
        // start begins at 8, not 4.
        latestEnd = std::max(latestEnd, end);
    }
}

Span spanOf(const std::vector<Step>& steps, size_t index)
{
    Span result{0.0, 0.0};
    // Walks only up to the asked index, because later steps cannot move an earlier one.
    walkSteps(steps, index + 1,
              [&](size_t i, Span span)
              {
                  if (i == index)
                      result = span;
              });
    return result;
}

} // namespace

double TimeSignature::barLengthInBeats() const
{
    const double beats = beatsPerBar();
    // For example, 6/8 gives 3 beats, while 3/0 gives infinity and 0/4 gives 0, so both of those
    // fall back to 4.
    return std::isfinite(beats) && beats > 0.0 ? beats : 4.0;
}

std::string TimeSignature::toString() const
{
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

double Sequence::totalBeats() const
{
    double total = 0.0;
    walkSteps(steps, steps.size(), [&](size_t, Span span) { total = std::max(total, span.end); });
    return total;
}

double Sequence::stepStartBeat(int index) const
{
    if (index < 0)
        return 0.0;
    // An index past the last step answers the end of the progression, so an end-exclusive index
    // such as count maps to totalBeats.
    if (static_cast<size_t>(index) >= steps.size())
        return totalBeats();
    return spanOf(steps, static_cast<size_t>(index)).start;
}

double Sequence::stepEndBeat(int index) const
{
    // Unlike the start query, a negative index here also answers the total length.
    if (index < 0 || static_cast<size_t>(index) >= steps.size())
        return totalBeats();
    return spanOf(steps, static_cast<size_t>(index)).end;
}

int Sequence::stepAtBeat(double beat) const
{
    int found = -1;
    double foundStart = -std::numeric_limits<double>::infinity();
    // Spans are half-open, so a beat on a step's end belongs to what follows, and a zero-length
    // step never matches. The latest start wins: with [0,8) and [2,4), beat 3 gives the second
    // step and beat 5 the first.
    walkSteps(steps, steps.size(),
              [&](size_t i, Span span)
              {
                  // On equal starts the later index wins, hence >=.
                  if (span.start <= beat && beat < span.end && span.start >= foundStart)
                  {
                      found = static_cast<int>(i);
                      foundStart = span.start;
                  }
              });
    return found;
}

int Sequence::effectiveLoopEnd() const
{
    const int count = static_cast<int>(steps.size());
    // An unset loop end, one past the step count, or a loop start past the last step all loop to
    // the end. Otherwise the end is at least one past the start, so loopStart 3 with loopEnd 2
    // gives 4.
    if (loopEnd < 0 || loopEnd > count || loopStart >= count)
        return count;
    return std::max(loopStart + 1, loopEnd);
}

double Sequence::loopStartBeat() const
{
    const int count = static_cast<int>(steps.size());
    if (count == 0)
        return 0.0;
    // A negative loop start counts as the first step.
    if (loopStart < 0)
        return stepStartBeat(0);
    if (loopStart >= count)
        return totalBeats();
    return stepStartBeat(loopStart);
}

double Sequence::loopEndBeat() const
{
    const int end = effectiveLoopEnd();
    if (end < static_cast<int>(steps.size()))
        return stepStartBeat(end);
    return totalBeats();
}

void materialiseStepStarts(Sequence& sequence)
{
    double latestEnd = 0.0;
    for (Step& step : sequence.steps)
    {
        const double start = step.start ? step.start->beats() : latestEnd;
        // Negative starts become 0 and beats round to the nearest tick, while latestEnd still uses
        // the unclamped start.
        step.start = Beats{static_cast<std::int32_t>(std::max(start, 0.0) * ticksPerBeat + 0.5)};
        latestEnd = std::max(latestEnd, start + step.duration.beats());
    }
}

} // namespace lumvey

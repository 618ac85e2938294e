#pragma once

#include "core/Sequence.h"

#include <vector>

namespace lumvey
{

// Where every step of one progression lies, worked out once by the timing rule, with running
// bounds that let the position queries stop early instead of walking every step. The sequence's
// own queries walk the steps afresh each time, which is what keeps a sequence free of stale
// state; this is for a snapshot that no edit changes, queried once per audio block.
struct SequenceTimeline
{
    // Per step, in step order, in beats.
    std::vector<double> starts;
    std::vector<double> ends;
    // The earliest start of a step and all after it; rises with the index.
    std::vector<double> earliestStartFrom;
    // The latest start and the latest end of a step and all before it; rise with the index.
    std::vector<double> latestStartUpTo;
    std::vector<double> latestEndUpTo;

    double totalBeats = 0.0;
    double loopStartBeat = 0.0;
    double loopEndBeat = 0.0;
};

// The timeline of the sequence as it is now; its answers equal the sequence's own queries.
SequenceTimeline timelineOf(const Sequence& sequence);

// The last step (by index) that starts at or before the beat; -1 when none does. Logarithmic.
int lastStepStartingBy(const SequenceTimeline& timeline, double beat);

// The step sounding at the beat, as Sequence::stepAtBeat chooses it. Logarithmic for steps in
// time order; for overlapping steps it walks back only while an earlier step could still sound.
int stepAtBeat(const SequenceTimeline& timeline, double beat);

} // namespace lumvey

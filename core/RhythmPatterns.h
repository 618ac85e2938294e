#pragma once

#include "core/Sequence.h"
#include "core/Voicing.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace lumvey
{

// How the length of a progression is shared among its chords. Values outside 0..6 act as Even.
enum class RhythmPattern : int
{
    Even = 0,
    Breathe = 1,
    LongShort = 2,
    ShortLong = 3,
    SlowBuild = 4,
    PushToCadence = 5,
    Random = 6,
};

std::string_view rhythmPatternName(RhythmPattern pattern);

// Splits totalTicks into count lengths by the pattern, blended with an even split by amount
// (0 = even, 1 = the pure pattern), on a grid derived from gridTicks (one bar). The lengths add
// up to totalTicks, except that a total below the count gives lengths of 1 tick. Empty when count
// or totalTicks is below 1.
std::vector<int> shapeDurations(int count, int totalTicks, int gridTicks, RhythmPattern pattern,
                                double amount, std::uint64_t seed);

// Gives the steps new lengths by the pattern, keeping their order, the silences between them and
// the total length; drawn notes are scaled with their steps and the progression is re-voiced.
// Does nothing with fewer than two steps or no length to share.
void reshapeRhythm(Sequence& sequence, RhythmPattern pattern, double amount, std::uint64_t seed,
                   const VoicingOptions& options);

} // namespace lumvey

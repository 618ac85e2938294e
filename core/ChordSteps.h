#pragma once

#include "core/Sequence.h"

#include <vector>

namespace lumvey
{

// The indices of a progression's chord steps (those that are no rest), ascending: found once for
// a snapshot, the chord nearest to a step on either side is then a search rather than a walk
// over the rests between.
std::vector<int> chordStepIndices(const Sequence& sequence);

// The last of the chord steps before `index`; -1 when there is none.
int chordStepBefore(const std::vector<int>& chordSteps, int index);

// The first of the chord steps after `index`; -1 when there is none.
int chordStepAfter(const std::vector<int>& chordSteps, int index);

} // namespace lumvey

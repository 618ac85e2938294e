/*
 * Finds the steps that hold a chord and, from that ascending list of indices, the nearest chord
 * step strictly before or after any step index. The list from chordStepIndices is already sorted,
 * as the two binary searches require.
 */
#include "core/ChordSteps.h"

#include <algorithm>

namespace lumvey
{

std::vector<int> chordStepIndices(const Sequence& sequence)
{
    std::vector<int> indices;
    for (std::size_t i = 0; i < sequence.steps.size(); ++i)
        if (sequence.steps[i].chord)
            indices.push_back(static_cast<int>(i));
    return indices;
}

// lower_bound finds the first entry not below index, so the entry before it is strictly smaller;
// with steps {1,4,6}, index 4 gives 1 and index 0 gives -1.
int chordStepBefore(const std::vector<int>& chordSteps, int index)
{
    const auto found = std::lower_bound(chordSteps.begin(), chordSteps.end(), index);
    return found == chordSteps.begin() ? -1 : *std::prev(found);
}

// upper_bound skips an entry equal to index; with steps {1,4,6}, index 4 gives 6 and index 6 gives
// -1.
int chordStepAfter(const std::vector<int>& chordSteps, int index)
{
    const auto found = std::upper_bound(chordSteps.begin(), chordSteps.end(), index);
    return found == chordSteps.end() ? -1 : *found;
}

} // namespace lumvey

#pragma once

#include "core/Chord.h"
#include "core/Key.h"

#include <optional>
#include <vector>

namespace lumvey
{

// Names a set of MIDI notes as a chord (root, quality, slash bass when the lowest note is not the
// root, roman label in the key). Empty for fewer than two distinct pitch classes or when no
// quality fits with at most one tone missing (only the fifth) or one tone extra.
std::optional<Chord> identifyChord(const std::vector<int>& notes, const Key& key);

} // namespace lumvey

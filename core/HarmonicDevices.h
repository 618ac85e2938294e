#pragma once

#include "core/Chord.h"
#include "core/HarmonicDevice.h"
#include "core/Key.h"
#include "core/Rng.h"

#include <vector>

namespace lumvey
{

// Applies one named device to a chord list in place. False when the list offers no place for
// it (too short, no fitting chord, wrong kind of key) or the device value is unknown; the list
// is then untouched.
bool applyDevice(std::vector<Chord>& chords, HarmonicDevice device, const Key& key, Rng& rng);

} // namespace lumvey

#pragma once

#include "core/Key.h"
#include "core/Sequence.h"
#include "core/Voicing.h"

#include <cstdint>

namespace lumvey
{

// One-click operations on a whole progression, in place. Timing slots (starts and durations)
// and the loop range never change; the voicing options serve the final re-voicing. Equal seeds
// give equal results.

// Reharmonises: each chord is kept or replaced by a related one (substitute, recolour, borrow,
// secondary dominant, tritone substitute).
void varySequence(Sequence& sequence, std::uint64_t seed, const VoicingOptions& options);

// Shuffles the chords among the inner slots (the first two slots for two or three steps).
void shuffleSequence(Sequence& sequence, std::uint64_t seed, const VoicingOptions& options);

// Moves every plain chord to its next inversion up (direction > 0) or down (< 0) that puts a
// different note in the bass. Slash chords and hand-edited steps stay.
void invertSequence(Sequence& sequence, int direction, const VoicingOptions& options);

// Moves the key to `newTonic` (any int, read as a pitch class) and the music the nearest way
// with it: at most a fifth down or a tritone up.
void transposeSequence(Sequence& sequence, int newTonic, const VoicingOptions& options);

// Changes the key's mode only; chords, notes and labels stay.
void setSequenceMode(Sequence& sequence, Mode mode);

} // namespace lumvey

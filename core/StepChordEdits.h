#pragma once

#include "core/Chord.h"
#include "core/Sequence.h"
#include "core/Voicing.h"

#include <optional>
#include <vector>

namespace lumvey
{

// Puts a chord on a step (an absent chord makes it a rest), drops its drawn notes, labels the
// chord in the sequence's key and re-voices the progression. False when the index is outside.
bool replaceStepChord(Sequence& sequence, int index, const std::optional<Chord>& chord,
                      const VoicingOptions& options);

// Replaces a chord step's notes by hand-drawn notes, clamped into the step and merged where one
// pitch overlaps itself; the step's chord follows the notes when they name one. False, with
// nothing changed, for a bad index, an empty list or a rest.
bool setStepNotes(Sequence& sequence, int index, std::vector<EditedNote> notes);

// Drops a step's drawn notes and lets the voicer voice it again. False when it has none.
bool resetStepNotes(Sequence& sequence, int index, const VoicingOptions& options);

// Whether a step's drawn notes no longer spell the chord the step holds.
bool hasCustomVoicing(const Sequence& sequence, int index);

} // namespace lumvey

#pragma once

#include "core/Chord.h"
#include "core/Sequence.h"
#include "core/Voicing.h"

#include <string_view>
#include <vector>

namespace lumvey
{

// Chooses the MIDI notes of a chord: the style's shape in every allowed inversion and octave,
// costed for register, smoothness from `previous` (may be null), spacing and spread; the cheapest
// wins, then a slash bass is added below when it is not already the lowest note. The notes are
// ascending, distinct and within 0..127.
Voicing voiceChord(const Chord& chord, const Voicing* previous, const VoicingOptions& options);

// Voices every chord step in order, each against the one before it. Steps with drawn notes keep
// them (and lead the next chord); rests lose their notes.
void revoiceSequence(Sequence& sequence, const VoicingOptions& options);

std::string_view voicingStyleName(VoicingStyle style);
std::vector<VoicingStyle> allVoicingStyles();

} // namespace lumvey

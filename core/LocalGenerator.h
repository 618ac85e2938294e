#pragma once

#include "core/Chord.h"
#include "core/GenerationSpec.h"
#include "core/Sequence.h"
#include "core/Voicing.h"

#include <vector>

namespace lumvey
{

// The built-in composer. Everything is drawn from the request's seed, so one request always gives
// the same progression; nothing is kept between calls and any thread may call at once.

// A complete, voiced progression with at least one chord step: the named preset's when the request
// names one that exists, otherwise one composed in the request's genre.
Sequence generateLocalProgression(const GenerationSpec& request, const VoicingOptions& options);

// The genre engine's chords: up to six seeded attempts over the genre's templates, keeping the
// first that reaches the genre's interest target, else the most interesting one.
std::vector<Chord> generateChords(const GenerationSpec& request);

// The chords laid out over the requested bars with the genre's rhythm, then voiced.
Sequence buildSequence(const GenerationSpec& request, const std::vector<Chord>& chords,
                       const VoicingOptions& options);

// Register, style and bass note suited to the request's genre (the named preset's genre when it has
// another); the octave shift is always 0.
VoicingOptions voicingOptionsForSpec(const GenerationSpec& request);

} // namespace lumvey

#pragma once

#include "core/Sequence.h"

#include <string>
#include <string_view>

namespace lumvey
{

// The sequence as a canonical answer object: key, mode, bpm, timeSignature, description and
// the chords array, beats written with six decimals and rests as "ghost" entries.
std::string sequenceToModelJson(const Sequence& sequence);

// Closes the text of a streamed answer received so far into an object that holds the complete
// chord entries; the empty text when the "chords" array holds no complete entry yet.
std::string closePartialResponse(std::string_view text);

} // namespace lumvey

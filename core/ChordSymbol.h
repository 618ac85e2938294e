#pragma once

#include "core/Chord.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvey
{

// Exact, case-sensitive alias lookup ("M7" is a major seventh, "m7" a minor seventh).
std::optional<ChordQuality> qualityFromSymbolSuffix(std::string_view suffix);
// The exact lookup, else the nearest quality guessed from the words and digits of the suffix.
ChordQuality approximateQuality(std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
// Rewrites music signs and common variants (♯ ♭ ° ø Δ, spaces, "6/9") into plain ASCII.
std::string normaliseSymbolText(std::string_view text);
// Reads "Bb7/Ab", "F#m7b5", "C°7"...; empty when no root can be read. When `approximated` is
// given, it tells whether the suffix had to be guessed.
std::optional<Chord> parseChordSymbol(std::string_view text, bool* approximated = nullptr);

} // namespace lumvey

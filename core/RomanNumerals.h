#pragma once

#include "core/Chord.h"
#include "core/Key.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvey
{

// The chord stacked in thirds on a 0-based degree of the key's own mode (degrees wrap by
// octaves), labelled with its roman numeral.
Chord diatonicChord(const Key& key, int degree, bool seventh);

// The label of a chord in a key. Numerals are measured on the major scale of the tonic whatever
// the mode, so C major in A minor is "bIII". Never carries a slash bass or an applied form.
std::string romanNumeralFor(const Chord& chord, const Key& key);

// Reads "bVII", "iim7b5", "V7/V", "vii°7"...; the chord's roman label is the normalised text.
std::optional<Chord> parseRomanNumeral(std::string_view text, const Key& key);

// What a user types for a chord: a chord symbol, or a roman numeral when the text is not an
// exact symbol but reads as a numeral ("bVII" is the flat seventh, "B7" a B seventh chord).
std::optional<Chord> parseUserChord(std::string_view text, const Key& key);

} // namespace lumvey

#pragma once

#include <cstdint>
#include <string_view>

namespace lumvey
{

// Numbers read from outside text (saved states, the settings file) as the framework's value
// conversions read them, but defined for every input: a number too large for its type is held at
// its limit, where the framework's own readers overflow their arithmetic on hostile text. Blanks
// are the ASCII ones: space, tab, line feed, vertical tab, form feed and carriage return.

// The leading integer: blanks skipped, an optional minus sign, then digits; 0 when there are no
// digits.
std::int64_t leadingInteger(std::string_view text);

// The decimal digits at the very start of the text as an unsigned number; 0 when the text starts
// with no digit.
std::uint64_t leadingUnsigned(std::string_view text);

// The decimal number at the start: blanks skipped, an optional sign, then "nan" or "inf" in any
// case, or digits with an optional point and exponent; whatever follows is ignored, and text
// with no digits reads as 0. A magnitude beyond the largest double reads as infinity, one below
// the smallest as 0.
double leadingNumber(std::string_view text);

// A non-zero leading integer, or "yes" or "true" in any case, blanks around it allowed.
bool readsAsTrue(std::string_view text);

} // namespace lumvey

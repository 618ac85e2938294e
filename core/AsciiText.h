#pragma once

#include <string>
#include <string_view>

namespace lumvey
{

// Case folding for the words the system reads (prompts, key and genre names, chord suffixes).
// Only A..Z change: every other byte, UTF-8 included, passes through, whatever the C locale.

constexpr char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text);

} // namespace lumvey

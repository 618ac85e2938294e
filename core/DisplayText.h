#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumvey
{

// Texts that come from outside (a server's message, a model's chord or key text) can be of any
// length; shown to the user they are cut to fit one line.

// The UTF-8 text when it has at most maxCharacters code points; otherwise its first
// maxCharacters - 1 code points followed by an ellipsis (U+2026). A cut never splits a
// character. maxCharacters below 1 counts as 1.
std::string shortenForDisplay(std::string_view text, std::size_t maxCharacters);

// The number in decimal with a comma between each group of three digits: 16384 as "16,384".
std::string withThousandsSeparators(std::int64_t value);

// A size in whole mebibytes, rounded down, as the user reads a bound: 33,554,432 as "32 MiB".
std::string inMebibytes(std::uint64_t bytes);

} // namespace lumvey

/*
 * Formats text and numbers for one-line display: cuts UTF-8 text to a count of code points, groups
 * digits with commas, and writes sizes in whole mebibytes.
 */
#include "core/DisplayText.h"

#include <string>

namespace lumvey
{
namespace
{

bool continuesCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string shortenForDisplay(std::string_view text, std::size_t maxCharacters)
{
    if (maxCharacters < 1)
        maxCharacters = 1;
    if (text.size() <= maxCharacters)
        return std::string(text); // fewer bytes than allowed characters

    // The byte where the character after the kept ones starts, and whether any follows it.
    std::size_t characters = 0;
    std::size_t keptEnd = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (continuesCharacter(text[i]))
            continue;
        // keptEnd is where code point number maxCharacters starts, and the cut keeps what lies
        // before it. With maxCharacters 3 and "abcde", keptEnd is 2 and the result is "ab" plus
        // the ellipsis.
        if (characters == maxCharacters - 1)
            keptEnd = i;
        if (++characters > maxCharacters)
        {
            std::string cut(text.substr(0, keptEnd));
            cut += "\xE2\x80\xA6";
            return cut;
        }
    }
    // Reached when the bytes exceed the limit but the code points do not.
    return std::string(text);
}

std::string withThousandsSeparators(std::int64_t value)
{
    const auto digits = std::to_string(value);
    const std::size_t sign = value < 0 ? 1 : 0;
    std::string grouped = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i)
    {
        // A comma goes before each digit that leaves a multiple of three digits: -1234567 gives
        // "-1,234,567".
        if (i > sign && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string inMebibytes(std::uint64_t bytes)
{
    return withThousandsSeparators(static_cast<std::int64_t>(bytes / (1024 * 1024))) + " MiB";
}

} // namespace lumvey

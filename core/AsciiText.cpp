/*
 * Lowercases a copy of the text byte by byte through the character overload.
 */
#include "core/AsciiText.h"

namespace lumvey
{

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = lowerAscii(c);
    return lower;
}

} // namespace lumvey

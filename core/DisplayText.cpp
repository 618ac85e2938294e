#include "core/DisplayText.h"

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
        if (characters == maxCharacters - 1)
            keptEnd = i;
        if (++characters > maxCharacters)
        {
            std::string cut(text.substr(0, keptEnd));
            cut += "\xE2\x80\xA6";
            return cut;
        }
    }
    return std::string(text);
}

} // namespace lumvey

#include "plugin/StateBlock.h"

#include <algorithm>
#include <string_view>

namespace lumvey::state
{
namespace
{

constexpr juce::uint32 magic = 0x21324356;
constexpr int headerSize = 8;
// A saved state is four levels deep; the limit leaves hosts ample room.
constexpr int maximumDepth = 64;
// The framework's document and the tree made from it cost a few hundred bytes per element however
// short its text, and a saved step costs as much again when it is written back. A state holds
// 33 elements besides one per step, and this program writes a step in 75 to 250 bytes, usually a
// few hundred steps at most: these limits are far beyond any state it writes, yet keep a hostile
// one of millions of tiny elements from costing gigabytes.
constexpr int maximumElements = 100'000;
constexpr std::size_t maximumTextBytes = 32 * 1024 * 1024;

// Whether the document nests deeper than `depthLimit` or holds more than `elementLimit` elements,
// by upper bounds: every start tag counts as an element and a level, and only end tags and
// self-closing tags outside quoted attribute values count a level back. Markup is ASCII, so the
// UTF-8 bytes can be scanned one by one.
bool exceedsShape(const char* text, std::size_t size, int depthLimit, int elementLimit)
{
    int depth = 0;
    int elements = 0;
    bool inTag = false;
    char quote = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (inTag)
        {
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                inTag = false;
                if (i > 0 && text[i - 1] == '/')
                    depth = std::max(depth - 1, 0);
            }
            continue;
        }
        if (c != '<')
            continue;
        const char next = i + 1 < size ? text[i + 1] : 0;
        if (next == '/')
            depth = std::max(depth - 1, 0);
        else if (next != '?' && next != '!')
        {
            inTag = true;
            if (++depth > depthLimit || ++elements > elementLimit)
                return true;
        }
    }
    return false;
}

// Saved states hold the XML declaration at the start and elements, nothing else. The framework's
// parser loops for ever on a processing instruction followed by text inside an element, and its
// entity expansion of a document type declaration can recurse without end; comments and
// character data are refused with them.
bool hasMarkupWeNeverWrite(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto declaration = text.find("<?");
    const auto afterDeclaration =
        declaration == first ? text.find("<?", declaration + 2) : declaration;
    return afterDeclaration != std::string_view::npos || text.find("<!") != std::string_view::npos;
}

// Saved states write every reference whole ("&amp;", "&#x1;"); the framework's parser reads past
// the end of the text when it ends inside one.
bool hasUnfinishedReference(std::string_view text)
{
    constexpr std::string_view nameCharacters =
        "#0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (auto at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1))
    {
        const auto end = text.find_first_not_of(nameCharacters, at + 1);
        if (end == std::string_view::npos || end == at + 1 || text[end] != ';')
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<juce::XmlElement> readBlock(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != magic)
        return nullptr;
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length == 0)
        return nullptr;

    // The text ends at the length field, the end of the block or a zero byte, whichever comes
    // first. The framework's text classes trust UTF-8 lead bytes and would read past the end of
    // a broken sequence, so only valid UTF-8 goes on.
    const auto* text = bytes + headerSize;
    const auto available =
        std::min<std::size_t>(static_cast<std::size_t>(sizeInBytes - headerSize), length);
    const auto size = static_cast<std::size_t>(std::find(text, text + available, '\0') - text);
    if (size > maximumTextBytes ||
        !juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return nullptr;
    if (hasMarkupWeNeverWrite({text, size}) || hasUnfinishedReference({text, size}) ||
        exceedsShape(text, size, maximumDepth, maximumElements))
        return nullptr;
    return juce::parseXML(juce::String::fromUTF8(text, static_cast<int>(size)));
}

} // namespace lumvey::state

#include "plugin/StateBlock.h"

#include "plugin/StateLimits.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace lumvey::state
{
namespace
{

constexpr juce::uint32 magic = 0x21324356;
constexpr int headerSize = 8;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The characters of the names this program writes; the framework's parser also takes letters
// beyond ASCII, which no saved state holds.
bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

bool isReferenceCharacter(char c)
{
    return c == '#' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One pass over the document before the framework's parser sees it. The parser's cost grows
// with more than the text's length: every element and attribute costs a few hundred bytes
// however short, each attribute of an element is searched for when the tree is saved again
// (quadratic per element), and every new name is inserted into a shared sorted pool (quadratic
// in the number of different names). So the scan measures each of these against its limit, and
// accepts only the markup saved states are made of: the leading XML declaration, elements with
// quoted attributes, text, and whole character references. Markup is ASCII, so the UTF-8 bytes
// are read one by one.
class ShapeScan
{
public:
    explicit ShapeScan(std::string_view document) : text(document) {}

    bool withinLimits()
    {
        skipBlanks();
        if (text.substr(at).starts_with("<?"))
        {
            const auto end = text.find("?>", at);
            if (end == std::string_view::npos)
                return false;
            at = end + 2;
        }
        while (at < text.size())
        {
            const char c = text[at];
            if (c == '&')
            {
                if (!skipReference())
                    return false;
            }
            else if (c != '<')
            {
                ++at;
            }
            else if (!readMarkup())
            {
                return false;
            }
        }
        return true;
    }

private:
    std::string_view text;
    std::size_t at = 0;
    int depth = 0;
    int elements = 0;
    int attributes = 0;
    std::unordered_set<std::string_view> names;

    char next(std::size_t ahead = 0) const
    {
        return at + ahead < text.size() ? text[at + ahead] : '\0';
    }

    void skipBlanks()
    {
        while (at < text.size() && isBlank(text[at]))
            ++at;
    }

    // Saved states write every reference whole ("&amp;", "&#233;"); the framework's parser reads
    // past the end of the text when it ends inside one.
    bool skipReference()
    {
        const auto start = ++at;
        while (at < text.size() && isReferenceCharacter(text[at]))
            ++at;
        if (at == start || next() != ';')
            return false;
        ++at;
        return true;
    }

    bool readName()
    {
        const auto start = at;
        while (at < text.size() && isNameCharacter(text[at]))
            ++at;
        const auto name = text.substr(start, at - start);
        if (name.empty() || name.size() > limits::nameBytes)
            return false;
        if (names.size() < static_cast<std::size_t>(limits::distinctNames))
            names.insert(name);
        else if (!names.contains(name))
            return false;
        return true;
    }

    bool readMarkup()
    {
        ++at; // the '<'
        // Processing instructions, comments and document type declarations are never written.
        // The framework's parser loops for ever on an instruction followed by text inside an
        // element, and its entity expansion of a document type can recurse without end.
        if (next() == '?' || next() == '!')
            return false;
        if (next() == '/')
        {
            ++at;
            if (!readName())
                return false;
            skipBlanks();
            if (next() != '>')
                return false;
            ++at;
            depth = std::max(depth - 1, 0);
            return true;
        }
        return readStartTag();
    }

    bool readStartTag()
    {
        // The parser recurses once per level.
        if (++elements > limits::elements || ++depth > limits::depth || !readName())
            return false;
        for (int here = 0;; ++here)
        {
            skipBlanks();
            if (next() == '/' && next(1) == '>')
            {
                at += 2;
                --depth;
                return true;
            }
            if (next() == '>')
            {
                ++at;
                return true;
            }
            if (here == limits::attributesPerElement || ++attributes > limits::attributes ||
                !readAttribute())
                return false;
        }
    }

    bool readAttribute()
    {
        if (!readName())
            return false;
        skipBlanks();
        if (next() != '=')
            return false;
        ++at;
        skipBlanks();
        const char quote = next();
        if (quote != '"' && quote != '\'')
            return false;
        const auto start = ++at;
        while (at < text.size() && text[at] != quote)
        {
            if (text[at] != '&')
                ++at;
            else if (!skipReference())
                return false;
        }
        if (at >= text.size() || at - start > limits::valueBytes)
            return false;
        ++at;
        return true;
    }
};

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
    if (size > limits::textBytes ||
        !juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return nullptr;
    if (!ShapeScan({text, size}).withinLimits())
        return nullptr;
    return juce::parseXML(juce::String::fromUTF8(text, static_cast<int>(size)));
}

} // namespace lumvey::state

#include "core/Utf8Text.h"

#include <algorithm>

namespace lumvey
{
namespace
{

unsigned byteAt(std::string_view bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

bool isContinuation(unsigned byte)
{
    return (byte & 0xC0) == 0x80;
}

// The well-formed sequence at the position, or the length of the maximal subpart that stands
// in for one there (at least one byte).
struct Sequence
{
    bool wellFormed = false;
    std::size_t length = 1;
};

Sequence sequenceAt(std::string_view bytes, std::size_t at)
{
    const unsigned lead = byteAt(bytes, at);
    if (lead < 0x80)
        return {true, 1};

    // The Unicode Standard's table of well-formed byte sequences: the lead decides how many
    // continuation bytes follow and the range of the first, which excludes overlong forms,
    // surrogates and values beyond U+10FFFF.
    std::size_t continuations = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        continuations = 1;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        continuations = 2;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        continuations = 3;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
    {
        return {false, 1};
    }

    std::size_t length = 1;
    for (; length <= continuations; ++length)
    {
        if (at + length >= bytes.size())
            return {false, length};
        const unsigned next = byteAt(bytes, at + length);
        if (next < low || next > high)
            return {false, length};
        low = 0x80;
        high = 0xBF;
    }
    return {true, length};
}

// The length of the lead byte's sequence in the pattern that encodes any value up to 21 bits,
// when all its continuation bytes are there; 0 otherwise.
std::size_t patternLengthAt(std::string_view bytes, std::size_t at)
{
    const unsigned lead = byteAt(bytes, at);
    std::size_t length = 0;
    if (lead >= 0xC0 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF7)
        length = 4;
    if (length == 0 || bytes.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!isContinuation(byteAt(bytes, at + i)))
            return 0;
    return length;
}

void appendReplacement(std::string& out)
{
    out += "\xEF\xBF\xBD";
}

template <typename IllFormedLength>
std::size_t appendRepaired(std::string& out, std::string_view bytes, IllFormedLength illFormed)
{
    std::size_t replaced = 0;
    std::size_t at = 0;
    while (at < bytes.size())
    {
        // Copy the run of well-formed sequences in one go.
        const std::size_t runStart = at;
        Sequence sequence;
        while (at < bytes.size() && (sequence = sequenceAt(bytes, at)).wellFormed)
            at += sequence.length;
        out.append(bytes.data() + runStart, at - runStart);
        if (at == bytes.size())
            break;
        appendReplacement(out);
        ++replaced;
        at += illFormed(at, sequence.length);
    }
    return replaced;
}

} // namespace

void appendUtf8(std::string& out, char32_t code)
{
    if (!isScalarValue(code))
        code = replacementCharacter;
    if (code < 0x80)
    {
        out += static_cast<char>(code);
    }
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();)
    {
        const auto sequence = sequenceAt(bytes, at);
        if (!sequence.wellFormed)
            return false;
        at += sequence.length;
    }
    return true;
}

std::size_t appendValidUtf8(std::string& out, std::string_view bytes)
{
    return appendRepaired(out, bytes, [](std::size_t, std::size_t subpart) { return subpart; });
}

std::string validUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    appendValidUtf8(out, bytes);
    return out;
}

std::string validUtf8PerCodePoint(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    appendRepaired(out, bytes,
                   [bytes](std::size_t at, std::size_t subpart)
                   { return std::max(patternLengthAt(bytes, at), subpart); });
    return out;
}

std::string_view leadingCharacters(std::string_view text, std::size_t maxCharacters)
{
    // Fewer bytes than characters allowed: nothing to count.
    if (text.size() <= maxCharacters)
        return text;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!isContinuation(byteAt(text, at)) && ++characters > maxCharacters)
            return text.substr(0, at);
    return text;
}

} // namespace lumvey

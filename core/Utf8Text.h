#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumvey
{

// UTF-8 as the Unicode Standard defines it: each Unicode scalar value (U+0000..U+D7FF and
// U+E000..U+10FFFF) in its shortest form, and nothing else. Text read from or written to a file
// that other programs share goes through these, so no surrogate half, value beyond U+10FFFF or
// stray byte ever reaches it.

inline constexpr char32_t replacementCharacter = 0xFFFD;

constexpr bool isScalarValue(char32_t code)
{
    return code < 0xD800 || (code >= 0xE000 && code <= 0x10FFFF);
}

// Appends the code point's UTF-8 form; anything that is not a scalar value appends U+FFFD.
void appendUtf8(std::string& out, char32_t code);

bool isValidUtf8(std::string_view bytes);

// Appends the bytes with every ill-formed part replaced by U+FFFD, one for each maximal subpart
// (the longest start of a well-formed sequence, or a single byte that starts none: the Unicode
// Standard's recommended practice). Returns how many replacements were made.
std::size_t appendValidUtf8(std::string& out, std::string_view bytes);

// The bytes made well-formed as appendValidUtf8 does; valid text comes back unchanged.
std::string validUtf8(std::string_view bytes);

// The same for text held by string types that store any code point in UTF-8's pattern (a lead
// byte giving the length, then continuation bytes): a complete sequence that encodes no scalar
// value in its shortest form (a surrogate, a value beyond U+10FFFF, an overlong form) is one code
// point and becomes one U+FFFD; every other ill-formed part is replaced as validUtf8 does.
std::string validUtf8PerCodePoint(std::string_view bytes);

// The longest start of the text that holds at most maxCharacters characters, ending where a
// character ends: a cut never splits a UTF-8 sequence. Each byte that is no continuation byte
// starts a character, so stray continuation bytes stay with the character before them.
std::string_view leadingCharacters(std::string_view text, std::size_t maxCharacters);

} // namespace lumvey

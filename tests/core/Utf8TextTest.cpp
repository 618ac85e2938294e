/*
 * Checks the UTF-8 helpers. Two repairs replace ill-formed bytes with U+FFFD: one per maximal
 * subpart, or one per attempted code point. Also covered are the validity check, the appending
 * repair and its replacement count, the code point writer, and the cut that keeps whole
 * characters. Hand-picked edge cases sit beside exhaustive loops over every one- and two-byte text
 * and every code point up to one past U+10FFFF.
 */
#include "core/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvey
{
namespace
{

// Expected outputs are built by joining these three bytes, one per replacement.
const std::string R = "\xEF\xBF\xBD"; // U+FFFD

struct RepairCase
{
    const char* name;
    std::string bytes;
    std::string maximalSubparts; // validUtf8
    std::string perCodePoint;    // validUtf8PerCodePoint
};

TEST(Utf8Text, IllFormedPartsAreReplacedOnePerMaximalSubpartOrPerCodePoint)
{
    // The two repairs differ only where bytes form a well-shaped but disallowed sequence. For the
    // overlong zero C0 80, each byte is its own maximal subpart (two replacements), while the
    // per-code-point repair gives one. The six-byte encoded surrogate pair gives six against two.
    // The five-byte pattern gives five in both, as F8 leads nothing.
    const std::vector<RepairCase> cases = {
        {"empty", "", "", ""},
        {"ASCII with a zero byte", std::string("a\0b", 3), std::string("a\0b", 3),
         std::string("a\0b", 3)},
        {"two, three and four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"edges of the scalar values", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"lone continuation byte", "a\x80z", "a" + R + "z", "a" + R + "z"},
        {"bytes that start nothing", "\xC0\xC1\xF5\xFE\xFF", R + R + R + R + R, R + R + R + R + R},
        {"overlong zero", "\xC0\x80", R + R, R},
        {"overlong three bytes", "\xE0\x80\xAF", R + R + R, R},
        {"first surrogate", "\xED\xA0\x80", R + R + R, R},
        {"last surrogate", "\xED\xBF\xBF", R + R + R, R},
        {"surrogate pair encoded half by half", "\xED\xA0\xBD\xED\xB8\x80", R + R + R + R + R + R,
         R + R},
        {"first value beyond U+10FFFF", "m\xF4\x90\x80\x80", "m" + R + R + R + R, "m" + R},
        {"four-byte pattern beyond the lead range", "\xF7\xBF\xBF\xBF", R + R + R + R, R},
        {"five-byte pattern", "\xF8\x88\x80\x80\x80", R + R + R + R + R, R + R + R + R + R},
        {"cut three-byte sequence", "\xE2\x82z", R + "z", R + "z"},
        {"cut four-byte sequence at the end", "x\xF0\x9F\x98", "x" + R, "x" + R},
        {"lead followed by a lead", "\xC3\xC3\xA9", R + "\xC3\xA9", R + "\xC3\xA9"},
        // The Unicode Standard's own example of maximal subparts.
        {"the standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + R + R + R + "b" + R + "c" + R + R + "d",
         "a" + R + R + R + "b" + R + "c" + R + R + "d"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validUtf8(c.bytes), c.maximalSubparts);
        EXPECT_EQ(validUtf8PerCodePoint(c.bytes), c.perCodePoint);
        // A text counts as valid exactly when the maximal-subpart repair leaves it unchanged.
        EXPECT_EQ(isValidUtf8(c.bytes), c.maximalSubparts == c.bytes);

        std::string appended = "kept";
        // The repair goes after what the string already holds and returns how many replacements it
        // made.
        const auto replaced = appendValidUtf8(appended, c.bytes);
        EXPECT_EQ(appended, "kept" + c.maximalSubparts);
        // The expected count is the number of U+FFFD in the expected output; no case's input holds
        // a genuine U+FFFD that would inflate it.
        size_t replacements = 0;
        for (size_t at = c.maximalSubparts.find(R); at != std::string::npos;
             at = c.maximalSubparts.find(R, at + 1))
            ++replacements;
        EXPECT_EQ(replaced, replacements);
    }
}

// Every one- and two-byte text: whatever goes in, valid UTF-8 comes out, and valid text is left
// as it is.
TEST(Utf8Text, EveryShortTextComesOutValidAndValidTextUnchanged)
{
    for (unsigned first = 0; first < 256; ++first)
    {
        for (int length = 1; length <= 2; ++length)
        {
            // With length 1 this loop runs once and the second byte is never used, giving 256
            // one-byte and 65536 two-byte texts.
            for (unsigned second = 0; second < (length == 2 ? 256u : 1u); ++second)
            {
                std::string bytes(1, static_cast<char>(first));
                if (length == 2)
                    bytes += static_cast<char>(second);
                const auto repaired = validUtf8(bytes);
                const auto perCodePoint = validUtf8PerCodePoint(bytes);
                ASSERT_TRUE(isValidUtf8(repaired)) << first << " " << second;
                ASSERT_TRUE(isValidUtf8(perCodePoint)) << first << " " << second;
                // Two bytes are valid only as ASCII followed by ASCII, or as a lead C2 to DF
                // followed by a continuation 80 to BF. C0 and C1 only ever start overlong forms,
                // and any longer lead is cut short.
                const bool valid = first < 0x80 ? (length == 1 || second < 0x80)
                                                : length == 2 && first >= 0xC2 && first <= 0xDF &&
                                                      (second & 0xC0) == 0x80;
                ASSERT_EQ(isValidUtf8(bytes), valid) << first << " " << second;
                if (valid)
                {
                    ASSERT_EQ(repaired, bytes);
                    ASSERT_EQ(perCodePoint, bytes);
                }
            }
        }
    }
}

// Every code point, written and read back: scalar values keep their bytes, the rest become U+FFFD.
TEST(Utf8Text, EveryCodePointIsWrittenAsItselfOrTheReplacement)
{
    // The bound is inclusive, so 0x110000, the first value past the range, is written too.
    for (char32_t code = 0; code <= 0x110000; ++code)
    {
        std::string written;
        appendUtf8(written, code);
        ASSERT_TRUE(isValidUtf8(written)) << static_cast<unsigned>(code);
        if (!isScalarValue(code))
        {
            ASSERT_EQ(written, R) << static_cast<unsigned>(code);
            continue;
        }
        // For example, 0x7FF takes two bytes and 0x800 takes three, as the encoding's length steps
        // fall at 0x80, 0x800 and 0x10000.
        const size_t expectedLength = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        ASSERT_EQ(written.size(), expectedLength) << static_cast<unsigned>(code);
        ASSERT_EQ(validUtf8(written), written) << static_cast<unsigned>(code);
    }
    // Values far beyond 21 bits also come out as the replacement, not as truncated bytes.
    for (const char32_t outside : {0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        std::string written;
        appendUtf8(written, outside);
        EXPECT_EQ(written, R);
    }
}

// A cut keeps whole characters: never part of a sequence of one to four bytes.
TEST(Utf8Text, TheLeadingCharactersEndWhereACharacterEnds)
{
    const std::string e = "\xC3\xA9";            // U+00E9, two bytes
    const std::string note = "\xE2\x99\xAD";     // U+266D, three bytes
    const std::string keys = "\xF0\x9F\x8E\xB9"; // U+1F3B9, four bytes
    struct Case
    {
        std::string text;
        std::size_t count;
        std::string expected;
    };
    // The count is in characters, not bytes. Asking for more characters than the text holds
    // returns it whole, and a count of zero returns nothing.
    const std::vector<Case> cases{
        {"", 3, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"abc", 0, ""},
        {e + e + e, 2, e + e},
        {note + "x" + keys, 2, note + "x"},
        {keys + keys, 1, keys},
        {"a" + keys + "b", 2, "a" + keys},
        {e + note + keys, 3, e + note + keys},
        // Stray continuation bytes stay with the character before them.
        {"a\x80\x80"
         "b",
         1, "a\x80\x80"},
        {std::string(5000, 'x'), 4096, std::string(4096, 'x')},
    };
    // Stray continuation bytes count with the character before them, so cutting "a\x80\x80b" at
    // one character keeps three bytes.
    for (const auto& c : cases)
        EXPECT_EQ(leadingCharacters(c.text, c.count), c.expected) << c.text << " " << c.count;
}

} // namespace
} // namespace lumvey

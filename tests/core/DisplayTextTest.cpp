/*
 * Tests the display-text helpers. Text is cut to a character limit with an ellipsis and never
 * split inside a multi-byte UTF-8 character. Integers are grouped with commas, down to the most
 * negative 64-bit value, and byte counts are rounded down to whole mebibytes.
 */
#include "core/DisplayText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumvey
{
namespace
{

TEST(ShortenForDisplay, CutsLongTextsAtACharacterAndAddsAnEllipsis)
{
    // These three bytes count as a single character against the limit.
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case
    {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The limit counts characters, not bytes. A cut keeps limit minus one characters plus the
    // ellipsis, so "longer" at 5 gives "long" and the ellipsis, and a limit of 0 or 1 leaves only
    // the ellipsis.
    const std::vector<Case> cases{
        {"", 5, ""},
        {"short", 5, "short"},
        {"longer", 5, "long" + ellipsis},
        {"caf\xC3\xA9!", 5, "caf\xC3\xA9!"},                    // five characters, six bytes
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9" + ellipsis}, // never split a character
        {"\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5", 2, "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5"},
        {"abc", 1, ellipsis},
        {"abc", 0, ellipsis},
        {std::string(1 << 20, 'x'), 160, std::string(159, 'x') + ellipsis},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortenForDisplay(c.text, c.limit), c.expected) << c.text.substr(0, 20);
}

TEST(WithThousandsSeparators, GroupsThreeDigitsFromTheRight)
{
    // INT64_MIN is included because its magnitude does not fit in a signed 64-bit value.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1'000, "1,000"},
        {16'384, "16,384"},
        {1'000'000, "1,000,000"},
        {16'777'216, "16,777,216"},
        {-1'600'000, "-1,600,000"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(withThousandsSeparators(value), expected);
}

TEST(InMebibytes, CountsWholeMebibytesRoundedDown)
{
    // One byte short of a mebibyte still shows 0. Larger counts are grouped too, so 2048 shows as
    // "2,048 MiB".
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 MiB"},
        {1024 * 1024 - 1, "0 MiB"},
        {1024 * 1024, "1 MiB"},
        {32 * 1024 * 1024 + 1, "32 MiB"},
        {std::uint64_t{2048} * 1024 * 1024, "2,048 MiB"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(inMebibytes(bytes), expected);
}

} // namespace
} // namespace lumvey

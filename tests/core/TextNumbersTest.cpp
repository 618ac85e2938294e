/*
 * Checks the readers that take a floating-point number, a signed or unsigned integer, or a truth
 * value from the start of a text. Texts with huge exponents, hundreds of digits and odd signs must
 * clamp to a limit rather than overflow.
 */
#include "core/TextNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace lumvey
{
namespace
{

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();

// Outside text may spell any number; each reader must come back with its limit, never overflow
// (this suite also runs under UndefinedBehaviorSanitizer).
TEST(TextNumbers, HostileNumbersAreHeldAtTheirLimits)
{
    const std::string zeros(400, '0');
    const std::string nines(400, '9');
    struct Case
    {
        std::string text;
        double number;
        std::int64_t integer;
    };
    // Each case gives the double and the int64 reading of one text. The integer reader stops at
    // the first non-digit, so "1E…" reads 1 and "0.5e…" reads 0. A run of nines past the range
    // ends at -int64Max, not the type's minimum.
    const Case cases[] = {
        {"1E4674407370955", infinity, 1},
        {"-1e99999999999999999999", -infinity, -1},
        {"1e-4674407370955", 0.0, 1},
        {"0.5e2147483648", infinity, 0},
        {"1" + zeros, infinity, int64Max},
        {"-" + nines, -infinity, -int64Max},
        {"1" + zeros + "e-800", 0.0, int64Max},
        {"0." + zeros + "1e400", 1.0e-1, 0},
        {"9223372036854775807", 9223372036854775807.0, int64Max},
        {"9223372036854775808", 9223372036854775808.0, int64Max},
        {" \t\v\f\r\n-42x", -42.0, -42},
        {"+7", 7.0, 0}, // the integer reader takes no plus sign, as the framework's
        {"--5", 0.0, 0},
        {"", 0.0, 0},
    };
    for (const auto& c : cases)
    {
        // Only the first 40 characters go in the trace, since some texts run past 400.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.number);
        EXPECT_EQ(leadingInteger(c.text), c.integer);
    }
    // NaN is checked apart, as EXPECT_DOUBLE_EQ never finds NaN equal to itself.
    EXPECT_TRUE(std::isnan(leadingNumber(" -NaN")));
}

TEST(TextNumbers, UnsignedDigitsStartTheText)
{
    EXPECT_EQ(leadingUnsigned("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(leadingUnsigned("18446744073709551616"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(leadingUnsigned("99999999999999999999999"),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(leadingUnsigned("1234abc"), 1234u);
    // Unlike the signed readers, this one skips no leading blank, and a minus sign reads as
    // nothing.
    EXPECT_EQ(leadingUnsigned(" 12"), 0u);
    EXPECT_EQ(leadingUnsigned("-1"), 0u);
}

TEST(TextNumbers, TruthIsANonZeroIntegerOrAWord)
{
    // Blanks around a word and text after a number are allowed. "0.9" reading false shows a number
    // counts as an integer (here 0), and "truest" shows a word must match whole.
    for (const char* text : {"1", "-3", " 7 apples", "true", "TRUE", " Yes ", "yes\t"})
        EXPECT_TRUE(readsAsTrue(text)) << text;
    for (const char* text : {"0", "", "no", "false", "y", "truest", "0.9", "on"})
        EXPECT_FALSE(readsAsTrue(text)) << text;
}

} // namespace
} // namespace lumvey

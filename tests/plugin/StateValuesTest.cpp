/*
 * Checks state::leadingNumber, which reads the number at the start of a text, against the
 * framework's own String::getDoubleValue over many strict and lenient spellings. It then checks
 * that every double the framework writes through var reads back exactly. Exponents and digit runs
 * that overflow the framework's arithmetic must settle at infinity, zero or the true value.
 * Finally, state::readDouble must use its fallback for a missing property or NaN, but keep an
 * infinity.
 */
#include "plugin/StateValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumvey
{
namespace
{

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(StateValues, NumbersReadAsTheFrameworkReadsThem)
{
    // What the framework writes, and what it reads leniently: the framework's own reader is the
    // reference for every text it reads safely.
    const char* const texts[] = {"0.7",
                                 "120.0",
                                 "1e-05",
                                 "-0",
                                 "-0.0",
                                 "364.0",
                                 "1.0e7",
                                 "-1.0e1",
                                 "1.234567890123457e-6",
                                 "1.2345678901e10",
                                 "  5",
                                 "\t-2.5",
                                 "+2.5",
                                 ".5",
                                 "-.5",
                                 "5.",
                                 "1e",
                                 "1e+2",
                                 "1E-2",
                                 "12abc",
                                 "3.5.1",
                                 "0x10",
                                 "",
                                 "-",
                                 "+",
                                 ".",
                                 "abc",
                                 "--5",
                                 "+-5",
                                 "e5",
                                 "inf",
                                 "-inf",
                                 "+INF",
                                 "Infinity",
                                 "infx",
                                 "in",
                                 "na",
                                 "12345678901234567890123",
                                 "0.001",
                                 "1e308",
                                 "1.8e308",
                                 "-1e-300",
                                 "1e-999",
                                 "1e400",
                                 "-1e400"};
    for (const auto* text : texts)
    {
        SCOPED_TRACE(text);
        const double expected = juce::String(text).getDoubleValue();
        const double read = state::leadingNumber(text);
        // Infinities are compared exactly, while finite values use EXPECT_DOUBLE_EQ's tolerance of
        // a few units in the last place.
        if (std::isinf(expected))
            EXPECT_EQ(read, expected);
        else
            EXPECT_DOUBLE_EQ(read, expected);
    }
    // NaN never compares equal to itself, so these texts are checked with isnan rather than
    // against the framework's reading.
    EXPECT_TRUE(std::isnan(state::leadingNumber("nan")));
    EXPECT_TRUE(std::isnan(state::leadingNumber(" -NaN")));

    // Every double the framework writes reads back as that double, also where the framework's
    // reader drops digits after leading zeros.
    for (const double value : {0.7, 0.7f + 0.0, 120.0, 1.0e-5, -0.0, 1.0e7, 1234567.8901234567,
                               0.00001234567890123457, -3.7e-27, 1.0e40, 0.1 + 0.2})
    {
        // var's toString is the framework's own way of writing a double, so each value is tested
        // in the form actually saved.
        const auto written = juce::var(value).toString();
        SCOPED_TRACE(written);
        EXPECT_DOUBLE_EQ(state::leadingNumber(written), value);
    }
}

TEST(StateValues, NumbersBeyondTheFrameworksArithmeticAreHeldAtTheirLimits)
{
    // The framework's reader overflows its exponent arithmetic on texts like these.
    struct Case
    {
        juce::String text;
        double expected;
    };
    // Four hundred zeros give mantissas whose digit counts push the exponent arithmetic past its
    // range. In "0." + zeros + "1e400", the 1 sits 401 places after the point, so 1e-401 times
    // 1e400 gives 0.1.
    const juce::String zeros = juce::String::repeatedString("0", 400);
    const Case cases[] = {
        {"1E4674407370955", infinity},
        {"-1e99999999999999999999", -infinity},
        {"1e-4674407370955", 0.0},
        {"0.5e2147483648", infinity},
        {"1" + zeros, infinity},
        {"1" + zeros + "e-800", 0.0},
        {"0." + zeros + "1e-99999999999", 0.0},
        {"0." + zeros + "1e400", 1.0e-1},
        {"0." + zeros + "1e401", 1.0},
        {"9" + zeros + "e-400", 9.0},
    };
    for (const auto& c : cases)
    {
        // Only the first 40 characters go into the trace, which keeps the 400-zero texts readable.
        SCOPED_TRACE(c.text.substring(0, 40));
        EXPECT_DOUBLE_EQ(state::leadingNumber(c.text), c.expected);
    }
}

TEST(StateValues, ADoubleTakesTheFallbackWhenAbsentOrNoNumber)
{
    juce::ValueTree tree("T");
    tree.setProperty("amount", "0.25", nullptr);
    tree.setProperty("broken", "nan", nullptr);
    tree.setProperty("huge", "1E4674407370955", nullptr);
    EXPECT_DOUBLE_EQ(state::readDouble(tree, "amount", 0.7), 0.25);
    // NaN counts as no number and takes the fallback, whereas the infinity below is kept as read,
    // so only NaN or absence triggers the fallback.
    EXPECT_DOUBLE_EQ(state::readDouble(tree, "broken", 0.7), 0.7);
    EXPECT_DOUBLE_EQ(state::readDouble(tree, "missing", 0.7), 0.7);
    EXPECT_EQ(state::readDouble(tree, "huge", 0.7), infinity);
}

} // namespace
} // namespace lumvey

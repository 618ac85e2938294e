#include "plugin/StateValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace lumvey::state
{
namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a number the standard reader found out of range is too large rather than too small:
// its first significant digit, moved by the exponent, stands at the units or above. The text is
// digits with an optional point, then an optional exponent.
bool exceedsRange(std::string_view number)
{
    const auto mantissa = number.substr(0, number.find_first_not_of("0123456789."));
    const auto point = std::min(mantissa.find('.'), mantissa.size());
    const auto first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos)
        return false;
    const auto leadingPower = first < point ? static_cast<std::int64_t>(point - first) - 1
                                            : -static_cast<std::int64_t>(first - point);

    // Far beyond any double's exponent, yet nowhere near overflowing the sum below.
    constexpr std::int64_t exponentCap = 1'000'000;
    std::int64_t exponent = 0;
    auto rest = number.substr(mantissa.size());
    if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E'))
    {
        rest.remove_prefix(1);
        const bool negative = !rest.empty() && rest.front() == '-';
        if (!rest.empty() && (rest.front() == '-' || rest.front() == '+'))
            rest.remove_prefix(1);
        for (; !rest.empty() && isDigit(rest.front()); rest.remove_prefix(1))
            exponent = std::min<std::int64_t>(exponent * 10 + (rest.front() - '0'), exponentCap);
        if (negative)
            exponent = -exponent;
    }
    return leadingPower + exponent >= 0;
}

} // namespace

std::int64_t leadingInteger(const juce::String& text)
{
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    std::int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = static_cast<int>(*p - '0');
        magnitude = magnitude > (largest - digit) / 10 ? largest : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

std::uint64_t readUnsigned64(const juce::String& text)
{
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (auto p = text.getCharPointer(); *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
    }
    return value;
}

double leadingNumber(const juce::String& text)
{
    const auto* begin = text.getCharPointer().findEndOfWhitespace().getAddress();
    const std::string_view rest(begin);
    const bool negative = !rest.empty() && rest.front() == '-';
    const auto number = negative || (!rest.empty() && rest.front() == '+') ? rest.substr(1) : rest;
    // The standard reader takes a minus sign of its own, which would accept a second sign.
    if (number.empty() || number.front() == '-')
        return 0.0;

    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range)
        value = exceedsRange({number.data(), static_cast<std::size_t>(end - number.data())})
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    else if (error != std::errc{})
        value = 0.0;
    return negative ? -value : value;
}

bool isTrue(const juce::String& text)
{
    const auto word = text.trim();
    return leadingInteger(text) != 0 || word.equalsIgnoreCase("true") ||
           word.equalsIgnoreCase("yes");
}

int readInt(const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    if (!tree.hasProperty(name))
        return fallback;
    const auto value = leadingInteger(tree[name].toString());
    return static_cast<int>(juce::jlimit<std::int64_t>(std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max(), value));
}

bool readBool(const juce::ValueTree& tree, const juce::Identifier& name, bool fallback)
{
    return tree.hasProperty(name) ? isTrue(tree[name].toString()) : fallback;
}

double readDouble(const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
{
    if (!tree.hasProperty(name))
        return fallback;
    const auto value = leadingNumber(tree[name].toString());
    return std::isnan(value) ? fallback : value;
}

juce::String readText(const juce::ValueTree& tree, const juce::Identifier& name)
{
    return tree[name].toString();
}

} // namespace lumvey::state

#include "core/TextNumbers.h"

#include "core/AsciiText.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace lumvey
{
namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view withoutLeadingBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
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

std::int64_t leadingInteger(std::string_view text)
{
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    text = withoutLeadingBlanks(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);

    std::int64_t magnitude = 0;
    for (; !text.empty() && isDigit(text.front()); text.remove_prefix(1))
    {
        const int digit = text.front() - '0';
        magnitude = magnitude > (largest - digit) / 10 ? largest : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

std::uint64_t leadingUnsigned(std::string_view text)
{
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (; !text.empty() && isDigit(text.front()); text.remove_prefix(1))
    {
        const auto digit = static_cast<std::uint64_t>(text.front() - '0');
        value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
    }
    return value;
}

double leadingNumber(std::string_view text)
{
    const auto rest = withoutLeadingBlanks(text);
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

bool readsAsTrue(std::string_view text)
{
    auto word = withoutLeadingBlanks(text);
    while (!word.empty() && isBlank(word.back()))
        word.remove_suffix(1);
    const auto lower = lowerAscii(word);
    return leadingInteger(text) != 0 || lower == "true" || lower == "yes";
}

} // namespace lumvey

#include "plugin/StateValues.h"

#include <cmath>
#include <limits>

namespace lumvey::state
{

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
    const auto value = tree[name].toString().getDoubleValue();
    return std::isnan(value) ? fallback : value;
}

juce::String readText(const juce::ValueTree& tree, const juce::Identifier& name)
{
    return tree[name].toString();
}

} // namespace lumvey::state

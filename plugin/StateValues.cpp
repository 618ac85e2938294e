#include "plugin/StateValues.h"

#include "core/TextNumbers.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace lumvey::state
{
std::string_view utf8Of(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

std::int64_t leadingInteger(const juce::String& text)
{
    return lumvey::leadingInteger(utf8Of(text));
}

std::uint64_t readUnsigned64(const juce::String& text)
{
    return leadingUnsigned(utf8Of(text));
}

double leadingNumber(const juce::String& text)
{
    return lumvey::leadingNumber(utf8Of(text));
}

bool isTrue(const juce::String& text)
{
    return readsAsTrue(utf8Of(text));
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

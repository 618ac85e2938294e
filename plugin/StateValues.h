#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <string_view>

namespace lumvey::state
{

// Saved state arrives as text, however it was written. These read it with the core's number
// readers (core/TextNumbers.h), never with the framework's own, whose arithmetic overflows on
// hostile text.

// The text's UTF-8 bytes, valid as long as the text is.
std::string_view utf8Of(const juce::String& text);

std::int64_t leadingInteger(const juce::String& text);
std::uint64_t readUnsigned64(const juce::String& text);
double leadingNumber(const juce::String& text);
bool isTrue(const juce::String& text);

// The property's value, or the fallback when the tree does not have it.
int readInt(const juce::ValueTree& tree, const juce::Identifier& name, int fallback);
bool readBool(const juce::ValueTree& tree, const juce::Identifier& name, bool fallback);
// Also the fallback when the text reads as no number at all ("nan").
double readDouble(const juce::ValueTree& tree, const juce::Identifier& name, double fallback);
juce::String readText(const juce::ValueTree& tree, const juce::Identifier& name);

} // namespace lumvey::state

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

namespace lumvey::state
{

// Saved state arrives as text, however it was written. These read it as the framework converts
// text to numbers, but never overflow: a number too large for the type is held at its limit.
// None of them hands the text to the framework's own number readers, whose arithmetic overflows
// on hostile text.

// The leading integer of the text: blanks skipped, an optional minus sign, then digits; 0 when
// there are no digits.
std::int64_t leadingInteger(const juce::String& text);

// The decimal digits at the very start of the text as an unsigned number; 0 when the text starts
// with no digit.
std::uint64_t readUnsigned64(const juce::String& text);

// The decimal number at the start of the text: blanks skipped, an optional sign, then "nan" or
// "inf" in any case, or digits with an optional point and exponent; whatever follows is ignored,
// and text with no digits reads as 0. A magnitude beyond the largest double reads as infinity,
// one below the smallest as 0.
double leadingNumber(const juce::String& text);

// A non-zero leading integer, or "yes" or "true" in any case.
bool isTrue(const juce::String& text);

// The property's value, or the fallback when the tree does not have it.
int readInt(const juce::ValueTree& tree, const juce::Identifier& name, int fallback);
bool readBool(const juce::ValueTree& tree, const juce::Identifier& name, bool fallback);
// Also the fallback when the text reads as no number at all ("nan").
double readDouble(const juce::ValueTree& tree, const juce::Identifier& name, double fallback);
juce::String readText(const juce::ValueTree& tree, const juce::Identifier& name);

} // namespace lumvey::state

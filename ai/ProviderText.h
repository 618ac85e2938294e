#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace lumvey
{

// Conversions shared by the providers, which build request bodies as UTF-8 text and read
// replies with the standard-library JSON reader.

// The body of a JSON string for text (no quotes around it).
std::string jsonEscaped(const juce::String& text);

// UTF-8 bytes as a framework string: the one conversion from the core's text to JUCE's, for
// the layers above too.
juce::String fromUtf8(std::string_view bytes);

// The text with leading blanks (space, tab, line ends) skipped starts with an opening brace.
bool startsWithBrace(std::string_view text);

// The prompt of every connection test.
inline constexpr const char* connectionTestPrompt =
    "Reply with the JSON object {\"ok\":true} and nothing else.";

} // namespace lumvey

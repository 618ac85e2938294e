#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvey
{

// The settings file's text. It is written as standard JSON that the core's reader gives back
// byte for byte: control characters as \u escapes, every other character as its own UTF-8
// bytes. (The framework's writer puts the bell as "\a", which no standard reader accepts, and
// splits a character beyond the Basic Multilingual Plane into two escaped halves, which the
// core's reader keeps apart.) Only valid UTF-8 is written: a code point UTF-8 cannot hold (a
// surrogate or a value beyond U+10FFFF, which a framework string can carry) is written as one
// U+FFFD, and so is each other part that is not UTF-8. The layout is the framework writer's,
// two-space indentation and CRLF line ends, so a file of plain values reads as it always did.

// The members of an object in the order written: each name with its value as JSON text.
using JsonMembers = std::vector<std::pair<std::string, std::string>>;

// Text as a JSON string of valid UTF-8, quotes included.
std::string jsonString(std::string_view text);
// The members as a JSON object, one per line, its closing brace indented by indent spaces.
std::string jsonObject(const JsonMembers& members, int indent);
// The table as a JSON object of strings, in the table's order; an entry without a name belongs
// to nothing and is left out.
std::string jsonObject(const juce::StringPairArray& table, int indent);

// A settings file as earlier builds wrote it, made standard: they wrote the bell character as
// "\a", and a file that held one would otherwise load as no file at all, keys included.
std::string withStandardEscapes(std::string_view fileText);

} // namespace lumvey

#pragma once

#include "core/JsonValue.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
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

// The bounds of a settings file that is read, each far above what the program writes (seven
// top-level members, a table entry for each of the seven providers at most, model names of at
// most 256 characters, keys of a few hundred bytes), so that a damaged or hostile file costs
// little to refuse. A file past any of them is not read at all. Nesting is held to the core
// reader's own limit of 64 levels below the top object.
//
// The whole file, checked before it is read: the program writes a few kilobytes at most.
inline constexpr std::size_t largestSettingsFile = 1 << 20;
// Members of any one object: keeps the tables' case-insensitive lookups cheap on loading.
inline constexpr std::size_t mostSettingsMembers = 256;
// Items of any one array: the program writes none at all.
inline constexpr std::size_t mostSettingsItems = 256;
// Bytes of any one string, member name or value, once read: a model name or key is far shorter.
inline constexpr std::size_t longestSettingsString = 64 << 10;

struct SettingsDocument
{
    std::optional<JsonValue> object; // the file's top object; none when it is not read
    // The object holds every string as written: none had to be repaired to read as UTF-8.
    bool readInFull = false;
};

// A settings file's text read within the bounds, its strings as UTF-8 text: an invalid sequence
// spoils only its own string, where it reads as U+FFFD, as does an escaped surrogate that is not
// half of a pair. Text that is no JSON object within the bounds gives no object.
SettingsDocument readSettingsText(std::string_view fileText);

// A settings file as earlier builds wrote it, made standard: they wrote the bell character as
// "\a", and a file that held one would otherwise load as no file at all, keys included.
std::string withStandardEscapes(std::string_view fileText);

} // namespace lumvey

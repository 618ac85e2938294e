#pragma once

#include "core/XmlShape.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace lumvey
{

// The standalone window's own settings file, "<app name>.settings" in ~/.config: the audio
// set-up, the last state file chosen, the window's position and the plug-in state saved at quit
// ("filterState", as base64 text). The framework reads it at every start, in the XML form it
// writes or in a binary form ("PROP", or "CPRP" compressed), with no bound of its own: a deeply
// nested document overflows its parser's stack, a small compressed file inflates without end, a
// value of many character references or many values with long names alike take it seconds or
// minutes to read. So the file is checked against these bounds first. Each is far above what the
// window writes: six values, the audio set-up nesting two levels deep, and the state, which the
// window keeps only up to the largest the reader accepts (about 45 MB as base64; see
// WindowState.h).
namespace windowSettings
{

// The file, and what a compressed file inflates to.
constexpr std::size_t fileBytes = 64 * 1024 * 1024;
// Values, and the bytes of a value's name: the window writes six, with names of at most 15.
constexpr int values = 1'024;
constexpr std::size_t nameBytes = 256;
// The XML form, and each value the framework reads as XML: the audio set-up when the window
// opens its device, and every value whenever the file is written again. The window writes
// four levels of nesting, nine attributes on one element, and a character reference for each
// character of a value beyond the plainest ASCII (a path of 4,096 bytes holds at most that many).
constexpr XmlShapeLimits document{
    .textBytes = fileBytes,
    .elements = 4 * values,
    .depth = 32,
    .attributesPerElement = 64,
    .attributes = 16 * values,
    .distinctNames = 1'024,
    .nameBytes = nameBytes,
    .valueBytes = fileBytes, // the state
    .valueReferences = 16'384,
    .referencedValueBytes = 64 * 1024,
    // The framework takes a value's element as text by writing it on a single line.
    .elementsAfterText = false,
};

} // namespace windowSettings

// What keeps the framework from reading a window settings file.
struct WindowSettingsProblem
{
    enum class Kind
    {
        Unreadable, // no regular file (a pipe, a device), or it could not be read
        Size,       // more than windowSettings::fileBytes
        Document,   // the XML form past a bound, or holding markup the window never writes
        Value,      // a value the framework reads as XML likewise
        Values,     // more values than windowSettings::values, or a binary count below zero
        Name,       // a value's name longer than windowSettings::nameBytes
        Inflated,   // a compressed file that inflates past windowSettings::fileBytes
        Encoding,   // a name or value of the binary form that is not well-formed UTF-8
    };
    Kind kind = Kind::Unreadable;
    std::optional<XmlShapeProblem> shape; // the first limit passed, for Document and Value
};

// Reads the file once, without waiting (so a pipe in its place cannot hold the app up), and
// checks it as the framework would read it; none when it may read it, or when there is none.
std::optional<WindowSettingsProblem> windowSettingsProblem(const juce::File& file);

// Where a refused file is kept: "Lumvey.unreadable.settings" beside "Lumvey.settings".
juce::File unreadableWindowSettingsFile(const juce::File& file);

// Moves a file the check refuses to its unreadable copy's name, replacing an older copy, so that
// the app starts with the default audio set-up and the user keeps what was stored. True when the
// framework may read what is at the path now; false when a refused file could not be moved, or
// was replaced while it was checked (what is there now was never checked).
bool setAsideRefusedWindowSettings(const juce::File& file);

} // namespace lumvey

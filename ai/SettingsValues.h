#pragma once

#include "files/FileSnapshot.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace lumvey
{

// Every value the settings file holds, with the defaults of a missing file.
struct SettingsValues
{
    juce::String providerId = "gemini";
    juce::String composeMode = "ai";
    int timeoutMs = 30000;
    bool cacheEnabled = true;
    juce::String theme = "dark";
    juce::StringPairArray models;  // provider id (any case) -> model name
    juce::StringPairArray apiKeys; // provider id (any case) -> stored key
};

// The settings file's text for the values, as SettingsFileText.h writes it.
std::string settingsFileText(const SettingsValues& values);

// True when the text reads back whole within every bound of SettingsFileText.h, so that the next
// start takes it.
bool readsBackInFull(const std::string& fileText);

// The settings file as it is at one moment.
struct SettingsFileContents
{
    FileSnapshot::Outcome outcome = FileSnapshot::Outcome::Absent; // Absent: none, or a folder
    FileIdentity identity;                                         // of what was read
    // Its members over the defaults; none when no object could be read, or when what was read
    // would not fit the bounds once written back (an escaped control character takes six bytes
    // for the one it stands for).
    std::optional<SettingsValues> values;
    // Read whole as it was written: no string had to be repaired. A file that is there and not
    // read in full is never written over.
    bool readInFull = false;
};

SettingsFileContents readSettingsFile(const juce::File& file);

// Puts into the target what changed from before to after: every value that differs, every table
// entry added or changed, and every table entry removed (ids ignore case).
void applyChanges(SettingsValues& target, const SettingsValues& before,
                  const SettingsValues& after);

} // namespace lumvey

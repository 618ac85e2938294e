#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// Why a change of the settings did not reach the settings file.
enum class SettingsSaveProblem
{
    None,                  // written, or nothing needed writing
    ReadOnly,              // the folder is on a read-only file system
    NoPermission,          // this user may not write there
    DiskFull,              // no space left, or the user's quota reached
    TooLargeForFileSystem, // past the largest file the file system (or a limit) allows
    FileIsFolder,          // "config.json" is a folder
    FolderIsFile,          // the settings folder, or one above it, is a file
    UnreadableInTheWay,    // an unreadable "config.json" could not be moved aside
    TooLarge,              // the file would be past a bound it is read within
    KeyTooLong,            // a key longer than LumveySettings::longestApiKey
    ModelNameRefused,      // a model name LumveySettings::isAcceptableModelName refuses
    LockBusy,              // another writer kept "config.lock" for the whole wait (about 2 s)
    Other,
};

// What a settings change did with the file. A change that failed is still held by the store
// until the program closes (and written by its next change that reaches the file), except one
// refused for its size or its text, which is not taken at all.
struct SettingsSaveResult
{
    SettingsSaveProblem problem = SettingsSaveProblem::None;
    int systemError = 0; // the errno behind it, when there was one

    bool failed() const { return problem != SettingsSaveProblem::None; }
};

// The problem a failed file operation's errno stands for; None for 0.
SettingsSaveProblem settingsSaveProblemFor(int error);

// "keys hold at most 4,096 characters", as the cap on a stored key reads to the user.
juce::String keyLengthLimitText();

// "Could not save the settings: " and the reason, a sentence; the empty text when it did not fail.
juce::String couldNotSaveText(const SettingsSaveResult& result);

} // namespace lumvey

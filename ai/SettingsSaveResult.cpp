/*
 * Turns settings-save problems into errno mappings and user-facing sentences.
 * settingsSaveProblemFor first picks out the two cases where something of the wrong kind stands in
 * place of the settings file or folder, then follows the file layer's reading of the errno.
 * couldNotSaveText wraps a reason from reasonFor, which words the settings' own problems itself
 * and hands the shared ones back to the file layer through fileProblemOf.
 */
#include "ai/SettingsSaveResult.h"

#include "ai/LumveySettings.h"
#include "core/DisplayText.h"
#include "files/FileError.h"

#include <cerrno>

namespace lumvey
{

namespace
{

// The file problem a problem of the settings stands for; Other for those of the settings' own.
FileProblem fileProblemOf(SettingsSaveProblem problem)
{
    // Mapping back lets the file layer's wording serve every problem both enums share; the
    // settings-only ones have their own text in reasonFor and never need this.
    switch (problem)
    {
    case SettingsSaveProblem::None:
        return FileProblem::None;
    case SettingsSaveProblem::ReadOnly:
        return FileProblem::ReadOnly;
    case SettingsSaveProblem::NoPermission:
        return FileProblem::NoPermission;
    case SettingsSaveProblem::DiskFull:
        return FileProblem::DiskFull;
    case SettingsSaveProblem::TooLargeForFileSystem:
        return FileProblem::TooLargeForFileSystem;
    default:
        return FileProblem::Other;
    }
}

juce::String reasonFor(const SettingsSaveResult& result)
{
    switch (result.problem)
    {
    case SettingsSaveProblem::FileIsFolder:
        return "\"config.json\" is a folder";
    case SettingsSaveProblem::FolderIsFile:
        return "the settings folder is a file";
    case SettingsSaveProblem::UnreadableInTheWay:
        return "the unreadable \"config.json\" could not be moved aside";
    case SettingsSaveProblem::TooLarge:
        return "the settings file would be too large to read back";
    case SettingsSaveProblem::KeyTooLong:
        // Uses the same sentence as keyLengthLimitText, so the cap reads alike wherever it is
        // shown.
        return keyLengthLimitText();
    case SettingsSaveProblem::ModelNameRefused:
        return "that is not a model name Lumvey can store";
    case SettingsSaveProblem::LockBusy:
        return "another Lumvey is saving them. Try again";
    default:
        // The shared problems and Other, with the errno passed on for the file layer's text.
        return fileProblemText(fileProblemOf(result.problem), result.systemError);
    }
}

} // namespace

SettingsSaveProblem settingsSaveProblemFor(int error)
{
    // What is in the place of the settings file or its folder has words of its own.
    if (error == ENOTDIR)
        return SettingsSaveProblem::FolderIsFile;
    if (error == EISDIR)
        return SettingsSaveProblem::FileIsFolder;
    // Every other errno follows the file layer's reading, so the two enums stay in step.
    switch (fileProblemFor(error))
    {
    case FileProblem::None:
        return SettingsSaveProblem::None;
    case FileProblem::NoPermission:
        return SettingsSaveProblem::NoPermission;
    case FileProblem::ReadOnly:
        return SettingsSaveProblem::ReadOnly;
    case FileProblem::DiskFull:
        return SettingsSaveProblem::DiskFull;
    case FileProblem::TooLargeForFileSystem:
        return SettingsSaveProblem::TooLargeForFileSystem;
    case FileProblem::Other:
        // Falls out of the switch to Other below.
        break;
    }
    return SettingsSaveProblem::Other;
}

juce::String keyLengthLimitText()
{
    // The cap comes from LumveySettings::longestApiKey, its digits grouped with thousands
    // separators.
    return "keys hold at most " +
           juce::String(withThousandsSeparators(LumveySettings::longestApiKey)) + " characters";
}

juce::String couldNotSaveText(const SettingsSaveResult& result)
{
    // The empty text stands for success, so a caller can use the result directly as a message.
    if (!result.failed())
        return {};
    // reasonFor gives a lower-case fragment; the capital opening and the closing full stop are
    // added here.
    return "Could not save the settings: " + reasonFor(result) + ".";
}

} // namespace lumvey

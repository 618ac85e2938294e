#include "ai/SettingsSaveResult.h"

#include "ai/LumveySettings.h"

#include <cerrno>
#include <system_error>

namespace lumvey
{

namespace
{

// "4096" as "4,096".
juce::String withThousandsSeparators(int number)
{
    auto digits = juce::String(number);
    for (int at = digits.length() - 3; at > 0; at -= 3)
        digits = digits.substring(0, at) + "," + digits.substring(at);
    return digits;
}

juce::String reasonFor(const SettingsSaveResult& result)
{
    switch (result.problem)
    {
    case SettingsSaveProblem::None:
        return {};
    case SettingsSaveProblem::ReadOnly:
        return "the folder is read-only";
    case SettingsSaveProblem::NoPermission:
        return "no permission to write to the folder";
    case SettingsSaveProblem::DiskFull:
        return "the disk is full";
    case SettingsSaveProblem::FileIsFolder:
        return "\"config.json\" is a folder";
    case SettingsSaveProblem::FolderIsFile:
        return "the settings folder is a file";
    case SettingsSaveProblem::UnreadableInTheWay:
        return "the unreadable \"config.json\" could not be moved aside";
    case SettingsSaveProblem::TooLarge:
        return "the settings file would be too large to read back";
    case SettingsSaveProblem::KeyTooLong:
        return keyLengthLimitText();
    case SettingsSaveProblem::ModelNameRefused:
        return "that is not a model name Lumvey can store";
    case SettingsSaveProblem::Other:
        break;
    }
    if (result.systemError == 0)
        return "the file could not be written";
    // The system's own wording, as a clause: "input/output error".
    auto message = juce::String(std::generic_category().message(result.systemError));
    return message.substring(0, 1).toLowerCase() + message.substring(1);
}

} // namespace

SettingsSaveProblem settingsSaveProblemFor(int error)
{
    switch (error)
    {
    case 0:
        return SettingsSaveProblem::None;
    case EROFS:
        return SettingsSaveProblem::ReadOnly;
    case EACCES:
    case EPERM:
        return SettingsSaveProblem::NoPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return SettingsSaveProblem::DiskFull;
    case ENOTDIR:
        return SettingsSaveProblem::FolderIsFile;
    case EISDIR:
        return SettingsSaveProblem::FileIsFolder;
    default:
        return SettingsSaveProblem::Other;
    }
}

juce::String keyLengthLimitText()
{
    return "keys hold at most " + withThousandsSeparators(LumveySettings::longestApiKey) +
           " characters";
}

juce::String couldNotSaveText(const SettingsSaveResult& result)
{
    if (!result.failed())
        return {};
    return "Could not save the settings: " + reasonFor(result) + ".";
}

} // namespace lumvey

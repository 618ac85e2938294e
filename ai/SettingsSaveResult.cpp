#include "ai/SettingsSaveResult.h"

#include <cerrno>
#include <system_error>

namespace lumvey
{

namespace
{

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

juce::String couldNotSaveText(const SettingsSaveResult& result)
{
    if (!result.failed())
        return {};
    return "Could not save the settings: " + reasonFor(result) + ".";
}

} // namespace lumvey

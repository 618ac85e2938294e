/*
 * Turns the errno of a failed file operation into one FileProblem cause, then into the clause a
 * user reads for it. fileErrorText chains the two steps.
 */
#include "files/FileError.h"

#include <cerrno>
#include <system_error>

namespace lumvey
{

// Any errno not listed here, including unknown values, falls to Other.
FileProblem fileProblemFor(int error)
{
    switch (error)
    {
    case 0:
        return FileProblem::None;
    case EACCES:
    case EPERM:
        return FileProblem::NoPermission;
    case EROFS:
        return FileProblem::ReadOnly;
    case ENOSPC:
    case EDQUOT:
        return FileProblem::DiskFull;
    case EFBIG:
        return FileProblem::TooLargeForFileSystem;
    default:
        return FileProblem::Other;
    }
}

juce::String fileProblemText(FileProblem problem, int error)
{
    switch (problem)
    {
    case FileProblem::None:
        return {};
    case FileProblem::NoPermission:
        return "no permission to write to the folder";
    case FileProblem::ReadOnly:
        return "the folder is read-only";
    case FileProblem::DiskFull:
        return "the disk is full";
    case FileProblem::TooLargeForFileSystem:
        return "the file is too large for the file system";
    case FileProblem::Other:
        break;
    }
    if (error == 0)
        return "the file could not be written";
    // The system's own wording, as a clause: "input/output error".
    auto message = juce::String(std::generic_category().message(error));
    // Only the first character is lowered, so a capitalised system message reads as a clause; the
    // rest keeps its case.
    return message.substring(0, 1).toLowerCase() + message.substring(1);
}

juce::String fileErrorText(int error)
{
    // The errno is passed on as well, so that an Other problem still gets the system's own
    // wording.
    return fileProblemText(fileProblemFor(error), error);
}

} // namespace lumvey

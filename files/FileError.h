#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// What a failed file operation's errno means to the user: one cause, one text, wherever the
// program writes a file.
enum class FileProblem
{
    None,
    NoPermission,          // EACCES, EPERM: this user may not write there
    ReadOnly,              // EROFS: the folder is on a read-only file system
    DiskFull,              // ENOSPC, EDQUOT: no space left, or the user's quota reached
    TooLargeForFileSystem, // EFBIG: past the largest file the file system (or a limit) allows
    Other,
};

// The problem the errno stands for; None for 0.
FileProblem fileProblemFor(int error);

// The words a user reads for the problem, as a clause ("the disk is full"). For Other, the
// system's own wording of the errno ("input/output error"), or "the file could not be written"
// when there is none.
juce::String fileProblemText(FileProblem problem, int error);

// The words for the errno: fileProblemText of its problem.
juce::String fileErrorText(int error);

} // namespace lumvey

#include "files/FileError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lumvey
{
namespace
{

// Every writer of a file says the same words for the same cause, and keeps the errno it came
// from. Causes the superuser cannot meet (no permission) or a test cannot make (a quota) are
// checked here as the mapping; the file functions' own tests meet the others for real.
TEST(FileError, OneCauseHasOneText)
{
    struct Case
    {
        int error;
        FileProblem problem;
        const char* text;
    };
    const Case cases[] = {
        {0, FileProblem::None, ""},
        {EACCES, FileProblem::NoPermission, "no permission to write to the folder"},
        {EPERM, FileProblem::NoPermission, "no permission to write to the folder"},
        {EROFS, FileProblem::ReadOnly, "the folder is read-only"},
        {ENOSPC, FileProblem::DiskFull, "the disk is full"},
        {EDQUOT, FileProblem::DiskFull, "the disk is full"},
        {EFBIG, FileProblem::TooLargeForFileSystem, "the file is too large for the file system"},
        // Any other cause in the system's own words, as a clause.
        {EIO, FileProblem::Other, "input/output error"},
        {ENOTDIR, FileProblem::Other, "not a directory"},
        {ELOOP, FileProblem::Other, "too many levels of symbolic links"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(fileProblemFor(c.error), c.problem);
        EXPECT_EQ(fileErrorText(c.error), c.text);
        EXPECT_EQ(fileProblemText(c.problem, c.error), c.text);
    }
    // A failure without an errno still says what failed.
    EXPECT_EQ(fileProblemText(FileProblem::Other, 0), "the file could not be written");
}

} // namespace
} // namespace lumvey

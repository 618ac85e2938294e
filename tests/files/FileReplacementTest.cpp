#include "files/FileReplacement.h"
#include "files/FileError.h"
#include "files/TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{
namespace
{

using test::modeAt;
using test::TestFolder;
using Kind = FileReplacement::Kind;

std::string textOf(const juce::File& file)
{
    juce::MemoryBlock data;
    return file.loadFileAsData(data) ? data.toString().toStdString() : std::string();
}

// What a replacement writes, for either kind of file: the new bytes in one rename, or, when it
// fails, the errno and its words, the earlier file as it was, and nothing left beside it.
TEST(FileReplacement, AFailureSaysWhyAndLeavesTheEarlierFileAndNothingBeside)
{
    struct Case
    {
        const char* name;
        const char* target; // below the case's folder
        // Puts the fault in place; false when it cannot be made here.
        std::function<bool(TestFolder&)> prepare;
        bool failsBeforeCommit; // error() tells already, before the rename is tried
        int error;
        const char* text;
    };
    const Case cases[] = {
        {"a folder that is not there", "gone/file", [](TestFolder&) { return true; }, true, ENOENT,
         "no such file or directory"},
        {"a file in the place of the folder", "plain/file",
         [](TestFolder& t) { return t.folder.getChildFile("plain").replaceWithText("x"); }, true,
         ENOTDIR, "not a directory"},
        {"a folder at the target", "taken",
         [](TestFolder& t) { return t.folder.getChildFile("taken").createDirectory().wasOk(); },
         false, EISDIR, "is a directory"},
        {"a read-only file system", "file",
         [](TestFolder& t)
         {
             return t.mountSmallFileSystem() &&
                    t.folder.getChildFile("file").replaceWithText("earlier") && t.makeReadOnly();
         },
         true, EROFS, "the folder is read-only"},
        {"a full disk", "file",
         [](TestFolder& t)
         {
             if (!t.mountSmallFileSystem() ||
                 !t.folder.getChildFile("file").replaceWithText("earlier"))
                 return false;
             t.fill();
             return true;
         },
         true, ENOSPC, "the disk is full"},
    };
    for (const auto kind : {Kind::OwnFile, Kind::UserFile})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) +
                         (kind == Kind::OwnFile ? ", own file" : ", user's file"));
            TestFolder here;
            if (!test::prepared(here, c.prepare, c.name))
                continue;
            const auto target = here.folder.getChildFile(c.target);
            const auto before = textOf(target);
            const auto namesBefore =
                here.folder.findChildFiles(juce::File::findFilesAndDirectories, true);
            {
                FileReplacement replacement(target, std::string(100'000, 'n'), kind);
                EXPECT_EQ(replacement.error(), c.failsBeforeCommit ? c.error : 0);
                EXPECT_EQ(replacement.commit(), c.error);
                EXPECT_EQ(fileErrorText(c.error), c.text);
            }
            EXPECT_EQ(textOf(target), before);
            EXPECT_EQ(here.folder.findChildFiles(juce::File::findFilesAndDirectories, true),
                      namesBefore)
                << "nothing is left beside the target";
        }
}

// A write that breaks off at a file size limit fails with EFBIG, which is no full disk.
TEST(FileReplacement, AFileSizeLimitIsTooLargeForTheFileSystem)
{
    TestFolder here;
    const auto target = here.folder.getChildFile("file");
    ASSERT_TRUE(target.replaceWithText("earlier"));
    for (const auto kind : {Kind::OwnFile, Kind::UserFile})
    {
        int error = 0;
        {
            const test::FileSizeLimit limit(40);
            FileReplacement replacement(target, std::string(4096, 'n'), kind);
            error = replacement.commit();
        }
        EXPECT_EQ(error, EFBIG);
        EXPECT_EQ(fileErrorText(error), "the file is too large for the file system");
        EXPECT_EQ(textOf(target), "earlier");
        EXPECT_EQ(here.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    }
}

// No link is followed: one at the target is replaced by the new file, its target untouched. The
// program's own file is owner-only whatever the umask; a user's file gets the umask's
// permissions. Only the program's own temporary name is ever taken over, from an interrupted
// write; a user's file of that name stays.
TEST(FileReplacement, ReplacesWhatIsAtTheTargetWithoutFollowingALink)
{
    struct Case
    {
        Kind kind;
        mode_t umask;
        mode_t mode;
        bool ownTemporaryNameTaken;
    };
    const Case cases[] = {
        {Kind::OwnFile, 022, 0600, true},
        {Kind::OwnFile, 0277, 0600, true},
        {Kind::UserFile, 022, 0644, false},
        {Kind::UserFile, 077, 0600, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind == Kind::OwnFile ? "own file" : "user's file");
        TestFolder here;
        const auto target = here.folder.getChildFile("file");
        const auto pointedAt = here.folder.getChildFile("elsewhere");
        const auto temporaryName = here.folder.getChildFile("file.tmp");
        ASSERT_TRUE(pointedAt.replaceWithText("where the link points"));
        ASSERT_TRUE(temporaryName.replaceWithText("a file of that name"));
        ASSERT_EQ(::symlink(pointedAt.getFullPathName().toRawUTF8(),
                            target.getFullPathName().toRawUTF8()),
                  0);

        const auto oldMask = ::umask(c.umask);
        int error = -1;
        {
            FileReplacement replacement(target, "new", c.kind);
            error = replacement.commit();
        }
        ::umask(oldMask);

        EXPECT_EQ(error, 0);
        EXPECT_EQ(modeAt(target), S_IFREG | c.mode);
        EXPECT_EQ(textOf(target), "new");
        EXPECT_EQ(textOf(pointedAt), "where the link points");
        EXPECT_EQ(temporaryName.existsAsFile(), !c.ownTemporaryNameTaken);
        EXPECT_EQ(here.folder.getNumberOfChildFiles(
                      juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
                  here.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"))
            << "no hidden temporary file is left";
    }
}

// A link in the place of the program's own temporary file is removed, not written through.
TEST(FileReplacement, ALinkAtTheTemporaryNameIsNeverWrittenThrough)
{
    TestFolder here;
    const auto target = here.folder.getChildFile("config.json");
    const auto pointedAt = here.folder.getChildFile("elsewhere");
    ASSERT_TRUE(pointedAt.replaceWithText("kept"));
    ASSERT_EQ(::symlink(pointedAt.getFullPathName().toRawUTF8(),
                        (target.getFullPathName() + ".tmp").toRawUTF8()),
              0);
    FileReplacement replacement(target, "new");
    EXPECT_EQ(replacement.commit(), 0);
    EXPECT_EQ(textOf(target), "new");
    EXPECT_EQ(textOf(pointedAt), "kept");
    EXPECT_EQ(modeAt(target.getSiblingFile("config.json.tmp")), 0u);
}

// After the rename the folder is flushed, so that the new name outlives a power cut. A folder
// that cannot be opened to flush it (this user may write into it and enter it, but not read it)
// keeps the replacement from nothing: the new file is in place, and the commit says so.
TEST(FileReplacement, AFolderThatCannotBeReadStillTakesTheNewFile)
{
    for (const auto kind : {Kind::OwnFile, Kind::UserFile})
    {
        SCOPED_TRACE(kind == Kind::OwnFile ? "own file" : "user's file");
        TestFolder here;
        const auto target = here.folder.getChildFile("file");
        ASSERT_TRUE(target.replaceWithText("earlier"));
        ASSERT_EQ(::chmod(here.folder.getFullPathName().toRawUTF8(), 0300), 0);
        int error = -1;
        {
            const test::WithoutPermissionOverride asAnyUser;
            ASSERT_EQ(::open(here.folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY), -1)
                << "the folder cannot be opened";
            FileReplacement replacement(target, "new", kind);
            error = replacement.commit();
        }
        ASSERT_EQ(::chmod(here.folder.getFullPathName().toRawUTF8(), 0700), 0);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(textOf(target), "new");
        EXPECT_EQ(here.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    }
}

// A replacement that is never committed leaves nothing behind and the target as it was.
TEST(FileReplacement, OneThatIsNotCommittedLeavesNothing)
{
    for (const auto kind : {Kind::OwnFile, Kind::UserFile})
    {
        TestFolder here;
        const auto target = here.folder.getChildFile("file");
        ASSERT_TRUE(target.replaceWithText("earlier"));
        {
            const FileReplacement replacement(target, "new", kind);
            EXPECT_EQ(replacement.error(), 0);
            EXPECT_EQ(here.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"),
                      2);
        }
        EXPECT_EQ(textOf(target), "earlier");
        EXPECT_EQ(here.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    }
}

} // namespace
} // namespace lumvey

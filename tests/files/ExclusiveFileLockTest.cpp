#include "files/ExclusiveFileLock.h"
#include "files/FileError.h"
#include "files/TestFolder.h"
#include "support/ClockedWait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumvey
{
namespace
{

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::ClockedWait;
using test::modeAt;
using test::TestFolder;

// The lock file is made owner-only when missing; anything that keeps it from being opened is the
// errno of the opening, with its words, and no lock is held.
TEST(ExclusiveFileLock, ALockFileThatCannotBeOpenedSaysWhy)
{
    struct Case
    {
        const char* name;
        const char* lockFile; // below the case's folder
        std::function<bool(TestFolder&)> prepare;
        int error;
        const char* text;
    };
    const auto nothing = [](TestFolder&)
    {
        return true;
    };
    const Case cases[] = {
        {"a lock file made", "config.lock", nothing, 0, ""},
        {"a folder that is not there", "gone/config.lock", nothing, ENOENT,
         "no such file or directory"},
        {"a file in the place of the folder", "plain/config.lock",
         [](TestFolder& t) { return t.folder.getChildFile("plain").replaceWithText("x"); }, ENOTDIR,
         "not a directory"},
        {"a folder at the lock file's name", "config.lock",
         [](TestFolder& t)
         { return t.folder.getChildFile("config.lock").createDirectory().wasOk(); },
         EISDIR, "is a directory"},
        {"a link at the lock file's name, never followed", "config.lock",
         [](TestFolder& t)
         {
             return ::symlink(t.folder.getChildFile("elsewhere").getFullPathName().toRawUTF8(),
                              t.folder.getChildFile("config.lock").getFullPathName().toRawUTF8()) ==
                    0;
         },
         ELOOP, "too many levels of symbolic links"},
        {"a read-only file system without a lock file", "config.lock",
         [](TestFolder& t) { return t.mountSmallFileSystem() && t.makeReadOnly(); }, EROFS,
         "the folder is read-only"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFolder here;
        if (!test::prepared(here, c.prepare, c.name))
            continue;
        const auto lockFile = here.folder.getChildFile(c.lockFile);
        ClockedWait clock;
        const ExclusiveFileLock lock(lockFile, clock.wait());
        EXPECT_EQ(lock.error(), c.error);
        EXPECT_EQ(fileErrorText(lock.error()), c.text);
        EXPECT_FALSE(lock.gaveUpWaiting());
        EXPECT_TRUE(clock.pauses.empty()) << "a failure to open is not waited on";
        if (c.error == 0)
        {
            EXPECT_EQ(modeAt(lockFile), S_IFREG | 0600);
        }
        EXPECT_FALSE(here.folder.getChildFile("elsewhere").exists());
    }
}

// Another holder (another opening of the lock file, as another process's would be) is waited
// for, trying again after each pause, until it lets go or the wait is over. Then the lock gives
// up with EWOULDBLOCK and holds nothing.
TEST(ExclusiveFileLock, WaitsForAnotherHolderAsLongAsTheWaitSaysAndNoLonger)
{
    struct Case
    {
        const char* name;
        milliseconds longest;
        milliseconds interval;
        std::optional<std::size_t> releasedAtPause; // none: held throughout
        int error;
        std::size_t pauses;
        milliseconds paused;
    };
    const Case cases[] = {
        {"held throughout", 2000ms, 15ms, std::nullopt, EWOULDBLOCK, 134, 2000ms},
        {"held throughout, the last pause cut to the wait", 100ms, 30ms, std::nullopt, EWOULDBLOCK,
         4, 100ms},
        {"let go at the third pause", 2000ms, 15ms, 3, 0, 3, 45ms},
        {"no wait at all", 0ms, 15ms, std::nullopt, EWOULDBLOCK, 0, 0ms},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFolder here;
        const auto lockFile = here.folder.getChildFile("config.lock");
        std::optional<ExclusiveFileLock> other;
        other.emplace(lockFile);
        ASSERT_EQ(other->error(), 0);

        ClockedWait clock;
        clock.onPause = [&](std::size_t count)
        {
            if (count == c.releasedAtPause)
                other.reset();
        };
        std::optional<ExclusiveFileLock> lock;
        lock.emplace(lockFile, clock.wait(c.longest, c.interval));
        EXPECT_EQ(lock->error(), c.error);
        EXPECT_EQ(lock->gaveUpWaiting(), c.error == EWOULDBLOCK);
        EXPECT_EQ(clock.pauses.size(), c.pauses);
        EXPECT_EQ(clock.paused(), c.paused);

        // Whoever holds the lock now keeps the next comer out, and the one that gave up holds
        // nothing.
        ClockedWait next;
        EXPECT_TRUE(ExclusiveFileLock(lockFile, next.wait(0ms)).gaveUpWaiting());
        other.reset();
        lock.reset();
        EXPECT_EQ(ExclusiveFileLock(lockFile, next.wait(0ms)).error(), 0);
    }
}

} // namespace
} // namespace lumvey

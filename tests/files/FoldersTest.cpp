#include "files/Folders.h"
#include "files/FileError.h"
#include "files/TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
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

// A folder is made with its missing parents, or found made; anything else in its place or on its
// way is the errno of what failed, with its words.
TEST(Folders, AFolderIsMadeWithItsParentsOrSaysWhyNot)
{
    struct Case
    {
        const char* name;
        const char* folder; // below the case's folder
        std::function<bool(TestFolder&)> prepare;
        int error;
        const char* text;
        mode_t after; // what lies at the folder's name afterwards
    };
    const auto nothing = [](TestFolder&)
    {
        return true;
    };
    const auto linkTo = [](const char* target, const char* name)
    {
        return [=](TestFolder& t)
        {
            return ::symlink(t.folder.getChildFile(target).getFullPathName().toRawUTF8(),
                             t.folder.getChildFile(name).getFullPathName().toRawUTF8()) == 0;
        };
    };
    const Case cases[] = {
        {"nothing there", "a", nothing, 0, "", S_IFDIR | 0700},
        {"missing parents", "a/b/c", nothing, 0, "", S_IFDIR | 0700},
        {"a folder already", "a",
         [](TestFolder& t)
         { return ::mkdir(t.folder.getChildFile("a").getFullPathName().toRawUTF8(), 0755) == 0; },
         0, "", S_IFDIR | 0755},
        {"a file at the name", "a",
         [](TestFolder& t) { return t.folder.getChildFile("a").replaceWithText("x"); }, ENOTDIR,
         "not a directory", S_IFREG | 0644},
        {"a file in the place of a parent", "a/b",
         [](TestFolder& t) { return t.folder.getChildFile("a").replaceWithText("x"); }, ENOTDIR,
         "not a directory", 0},
        {"a link to a folder, followed", "a",
         [linkTo](TestFolder& t) {
             return t.folder.getChildFile("real").createDirectory().wasOk() &&
                    linkTo("real", "a")(t);
         },
         0, "", S_IFLNK | 0777},
        {"a link to nothing", "a", linkTo("gone", "a"), ENOENT, "no such file or directory",
         S_IFLNK | 0777},
        {"a read-only file system", "a",
         [](TestFolder& t) { return t.mountSmallFileSystem() && t.makeReadOnly(); }, EROFS,
         "the folder is read-only", 0},
    };
    const auto oldMask = ::umask(022);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFolder here;
        if (!test::prepared(here, c.prepare, c.name))
            continue;
        const auto folder = here.folder.getChildFile(c.folder);
        const int error = makePrivateFolder(folder);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(fileErrorText(error), c.text);
        EXPECT_EQ(modeAt(folder), c.after);
    }
    ::umask(oldMask);
}

// The parents made on the way are open as the umask allows; the folder has the mode asked for.
TEST(Folders, ParentsAreMadeAsTheUmaskAllows)
{
    TestFolder here;
    const auto oldMask = ::umask(022);
    EXPECT_EQ(makeFolder(here.folder.getChildFile("a/b"), 0750), 0);
    EXPECT_EQ(makeFolder(here.folder.getChildFile("c")), 0);
    ::umask(oldMask);
    EXPECT_EQ(modeAt(here.folder.getChildFile("a")), S_IFDIR | 0755);
    EXPECT_EQ(modeAt(here.folder.getChildFile("a/b")), S_IFDIR | 0750);
    EXPECT_EQ(modeAt(here.folder.getChildFile("c")), S_IFDIR | 0755);
}

} // namespace
} // namespace lumvey

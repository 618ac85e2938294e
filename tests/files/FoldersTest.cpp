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

// Only a real folder of the owner's that no one else may enter is used: one missing is made so,
// and the owner's own that others may enter is narrowed to be so. Anything else at the name is
// left as it is and said: a link (wherever it points), another user's folder (open or not), or
// something that is no folder.
TEST(Folders, OnlyARealFolderOfTheOwnerThatNoOneElseMayEnterIsUsed)
{
    using Problem = PrivateFolderCheck::Problem;
    struct Case
    {
        const char* name;
        std::function<bool(TestFolder&, const juce::File& folder)> prepare;
        bool standInOwner; // checked for another user than the one that made the folder
        Problem before;    // what the check finds before the preparation
        Problem after;     // and after it
        const char* text;  // after the folder's path; "" when private
        mode_t mode;       // what lies at the name afterwards
    };
    const auto makeFolder = [](mode_t mode)
    {
        return [mode](TestFolder&, const juce::File& folder)
        {
            const auto path = folder.getFullPathName().toRawUTF8();
            return ::mkdir(path, 0700) == 0 && ::chmod(path, mode) == 0;
        };
    };
    const auto giveAway = [makeFolder](mode_t mode)
    {
        return [=](TestFolder& t, const juce::File& folder)
        {
            return ::geteuid() == 0 && makeFolder(mode)(t, folder) &&
                   ::chown(folder.getFullPathName().toRawUTF8(), 65534, 65534) == 0;
        };
    };
    const auto linkTo = [](bool targetExists)
    {
        return [=](TestFolder& t, const juce::File& folder)
        {
            const auto target = t.folder.getChildFile("elsewhere");
            return (!targetExists || ::mkdir(target.getFullPathName().toRawUTF8(), 0700) == 0) &&
                   ::symlink(target.getFullPathName().toRawUTF8(),
                             folder.getFullPathName().toRawUTF8()) == 0;
        };
    };
    const Case cases[] = {
        {"nothing at the name: made 0700", [](TestFolder&, const juce::File&) { return true; },
         false, Problem::Unavailable, Problem::None, "", S_IFDIR | 0700},
        {"the user's own 0700 folder", makeFolder(0700), false, Problem::None, Problem::None, "",
         S_IFDIR | 0700},
        {"the user's own folder others may read and enter: narrowed", makeFolder(0755), false,
         Problem::OpenToOthers, Problem::None, "", S_IFDIR | 0700},
        {"the user's own folder anyone may write in: narrowed", makeFolder(0777), false,
         Problem::OpenToOthers, Problem::None, "", S_IFDIR | 0700},
        {"the user's own folder the group may enter: narrowed", makeFolder(0710), false,
         Problem::OpenToOthers, Problem::None, "", S_IFDIR | 0700},
        {"the user's own open folder on a read-only file system",
         [](TestFolder& t, const juce::File& folder)
         {
             return t.mountSmallFileSystem() &&
                    ::mkdir(folder.getFullPathName().toRawUTF8(), 0755) == 0 &&
                    ::chmod(folder.getFullPathName().toRawUTF8(), 0755) == 0 && t.makeReadOnly();
         },
         false, Problem::OpenToOthers, Problem::OpenToOthers, " is open to other users",
         S_IFDIR | 0755},
        {"a folder of someone else (a stand-in owner)", makeFolder(0700), true,
         Problem::AnotherUsers, Problem::AnotherUsers, " belongs to another user", S_IFDIR | 0700},
        {"a folder another user made", giveAway(0700), false, Problem::AnotherUsers,
         Problem::AnotherUsers, " belongs to another user", S_IFDIR | 0700},
        {"a folder another user made open to others", giveAway(0777), false, Problem::AnotherUsers,
         Problem::AnotherUsers, " belongs to another user", S_IFDIR | 0777},
        {"a file at the name",
         [](TestFolder&, const juce::File& folder) { return folder.replaceWithText("x"); }, false,
         Problem::NotAFolder, Problem::NotAFolder, " is not a folder", S_IFREG | 0644},
        {"a link to the user's own 0700 folder", linkTo(true), false, Problem::Link, Problem::Link,
         " is a link", S_IFLNK | 0777},
        {"a link to nothing (nothing is made where it points)", linkTo(false), false, Problem::Link,
         Problem::Link, " is a link", S_IFLNK | 0777},
    };
    const auto self = ::geteuid();
    const auto oldMask = ::umask(022);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFolder here;
        const auto folder = here.folder.getChildFile("LumveyDrag-test");
        const auto elsewhere = here.folder.getChildFile("elsewhere");
        if (!test::prepared(
                here, [&](TestFolder& t) { return c.prepare(t, folder); }, c.name))
            continue;
        const auto owner = c.standInOwner ? self + 1 : self;
        const auto target = modeAt(elsewhere);

        EXPECT_EQ(checkPrivateFolder(folder, owner).problem, c.before);
        const auto check = preparePrivateFolder(folder, owner);
        EXPECT_EQ(check.problem, c.after);
        EXPECT_EQ(check.isPrivate(), c.after == Problem::None);
        EXPECT_EQ(checkPrivateFolder(folder, owner).problem, c.after);
        const auto expected = *c.text == 0 ? juce::String() : folder.getFullPathName() + c.text;
        EXPECT_EQ(privateFolderProblemText(folder, check), expected);
        EXPECT_EQ(modeAt(folder), c.mode);
        EXPECT_EQ(modeAt(elsewhere), target) << "a link's target is neither made nor changed";
    }
    ::umask(oldMask);
}

// A folder that cannot be made says why in the words for its errno.
TEST(Folders, APrivateFolderThatCannotBeMadeSaysWhy)
{
    TestFolder here;
    ASSERT_TRUE(here.folder.getChildFile("plain").replaceWithText("x"));
    const auto folder = here.folder.getChildFile("plain/LumveyDrag-test");
    const auto check = preparePrivateFolder(folder, ::geteuid());
    EXPECT_EQ(check.problem, PrivateFolderCheck::Problem::Unavailable);
    EXPECT_EQ(check.systemError, ENOTDIR);
    EXPECT_EQ(privateFolderProblemText(folder, check), "not a directory");
}

} // namespace
} // namespace lumvey

#include "plugin/DragFolder.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{
namespace
{

std::string ownName()
{
    return "LumveyDrag-" + std::to_string(::geteuid());
}

// What lies at a path, not following a link: -1 for nothing; else the type and mode bits.
mode_t statOf(const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode
                                                                   : static_cast<mode_t>(-1);
}

TEST(DragFolder, LiesInTheRuntimeFolderWhenThereIsOneElseCarriesTheUserIdInTheTemporaryFolder)
{
    test::TemporaryHome home; // TMPDIR
    const auto runtime = home.folder.getChildFile("run");
    ASSERT_TRUE(runtime.createDirectory());

    struct Case
    {
        const char* name;
        std::optional<std::string> variable;
        juce::File expected;
    };
    const Case cases[] = {
        {"unset", std::nullopt, home.folder.getChildFile(ownName())},
        {"an existing folder", runtime.getFullPathName().toStdString(),
         runtime.getChildFile("LumveyDrag")},
        {"empty", "", home.folder.getChildFile(ownName())},
        {"a relative path", "run", home.folder.getChildFile(ownName())},
        {"a folder that does not exist",
         runtime.getChildFile("gone").getFullPathName().toStdString(),
         home.folder.getChildFile(ownName())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::ScopedVariable variable("XDG_RUNTIME_DIR", c.variable);
        EXPECT_EQ(dragFolder(), c.expected);

        // Ready for writing: made as the user's own, private folder.
        EXPECT_EQ(privateDragFolder(), c.expected);
        EXPECT_EQ(statOf(c.expected), S_IFDIR | 0700);
        c.expected.deleteRecursively();
    }
}

TEST(DragFolder, OnlyARealFolderOfTheUserThatNoOneElseMayEnterIsUsed)
{
    test::TemporaryHome home;
    const auto folder = home.folder.getChildFile("LumveyDrag-test");
    const auto elsewhere = home.folder.getChildFile("elsewhere");
    const auto self = ::geteuid();
    const auto makeFolder = [&](mode_t mode)
    {
        ASSERT_EQ(::mkdir(folder.getFullPathName().toRawUTF8(), 0700), 0);
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), mode), 0);
    };
    const auto linkTo = [&](const juce::File& target)
    {
        ASSERT_EQ(
            ::symlink(target.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()),
            0);
    };

    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        uid_t owner;
        bool usable;
        mode_t after; // what lies at the name afterwards: only a missing folder is made
        bool rootOnly;
    };
    const Case cases[] = {
        {"nothing at the name: made 0700", [] {}, self, true, S_IFDIR | 0700, false},
        {"the user's own 0700 folder", [&] { makeFolder(0700); }, self, true, S_IFDIR | 0700,
         false},
        {"a folder others may read and enter", [&] { makeFolder(0755); }, self, false,
         S_IFDIR | 0755, false},
        {"a folder anyone may write in", [&] { makeFolder(0777); }, self, false, S_IFDIR | 0777,
         false},
        {"a folder the group may enter", [&] { makeFolder(0710); }, self, false, S_IFDIR | 0710,
         false},
        {"a folder of someone else (a stand-in owner)", [&] { makeFolder(0700); }, self + 1, false,
         S_IFDIR | 0700, false},
        {"a folder another user made",
         [&]
         {
             makeFolder(0700);
             ASSERT_EQ(::chown(folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
         },
         self, false, S_IFDIR | 0700, true},
        {"a file at the name", [&] { ASSERT_TRUE(folder.replaceWithText("x")); }, self, false,
         S_IFREG | 0644, false},
        {"a link to the user's own 0700 folder",
         [&]
         {
             ASSERT_EQ(::mkdir(elsewhere.getFullPathName().toRawUTF8(), 0700), 0);
             linkTo(elsewhere);
         },
         self, false, S_IFLNK | 0777, false},
        {"a link to nothing (nothing is made where it points)", [&] { linkTo(elsewhere); }, self,
         false, S_IFLNK | 0777, false},
    };
    const auto oldMask = ::umask(022);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && self != 0)
            continue; // only root can give a folder away
        c.prepare();
        const auto target = statOf(elsewhere);

        EXPECT_EQ(preparePrivateFolder(folder, c.owner), c.usable);
        EXPECT_EQ(isPrivateFolder(folder, c.owner), c.usable);
        EXPECT_EQ(statOf(folder), c.after);
        EXPECT_EQ(statOf(elsewhere), target) << "a link's target is neither made nor changed";

        folder.deleteRecursively();
        elsewhere.deleteRecursively();
    }
    ::umask(oldMask);
}

} // namespace
} // namespace lumvey

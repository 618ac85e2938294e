/*
 * Tests where the drag folder lies and how it is prepared. When XDG_RUNTIME_DIR names an existing
 * absolute folder, the drag folder is a LumveyDrag folder inside it. When the variable is unset,
 * empty, relative or names a missing folder, it falls back to a folder named with the effective
 * user id in the temporary folder that TemporaryHome sets. In each case the prepared folder must
 * exist as a directory with mode 0700 and report no problem.
 */
#include "plugin/DragFolder.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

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
    // The fallback folder's name, with the effective user id appended, for example LumveyDrag-1000
    // for user id 1000.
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
        const auto prepared = privateDragFolder();
        EXPECT_EQ(prepared.folder, c.expected);
        EXPECT_EQ(prepared.problem, "");
        EXPECT_EQ(statOf(c.expected), S_IFDIR | 0700);
        // Deleted so the next case does not find this case's folder already there, since several
        // cases expect the same fallback folder.
        c.expected.deleteRecursively();
    }
}

} // namespace
} // namespace lumvey

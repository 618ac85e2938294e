#include "files/SetAside.h"
#include "files/TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace lumvey
{
namespace
{

// Only the file that was read moves to the copy's name, replacing an older copy; a file put in
// its place meanwhile stays, and a move that fails says why and changes nothing.
TEST(SetAside, MovesOnlyTheFileThatWasReadOrSaysWhyNot)
{
    struct Case
    {
        const char* name;
        // After the file was read: changes what is at the file's or the copy's name.
        std::function<void(const juce::File& file, const juce::File& copy)> meanwhile;
        bool replacedSinceRead;
        int error;
        const char* fileAfter; // "" for nothing there
        const char* copyAfter;
    };
    const auto nothing = [](const juce::File&, const juce::File&) {
    };
    const Case cases[] = {
        {"no copy yet", nothing, false, 0, "", "unreadable"},
        {"an older copy",
         [](const juce::File&, const juce::File& copy)
         { EXPECT_TRUE(copy.replaceWithText("older")); },
         false, 0, "", "unreadable"},
        {"another file put in its place",
         [](const juce::File& file, const juce::File&)
         { EXPECT_TRUE(file.deleteFile() && file.replaceWithText("newer, longer")); },
         true, 0, "newer, longer", ""},
        {"nothing there any more",
         [](const juce::File& file, const juce::File&) { EXPECT_TRUE(file.deleteFile()); }, true, 0,
         "", ""},
        {"a folder at the copy's name",
         [](const juce::File&, const juce::File& copy)
         { EXPECT_TRUE(copy.getChildFile("inside").create().wasOk()); },
         false, EISDIR, "unreadable", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::TestFolder here;
        const auto file = here.folder.getChildFile("config.json");
        const auto copy = here.folder.getChildFile("config.unreadable.json");
        ASSERT_TRUE(file.replaceWithText("unreadable"));
        const auto read = readFileSnapshot(file, 1024);
        c.meanwhile(file, copy);

        const auto result = setAside(file, read.identity, copy);
        EXPECT_EQ(result.replacedSinceRead, c.replacedSinceRead);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.moved(), !c.replacedSinceRead && c.error == 0);
        EXPECT_EQ(file.existsAsFile() ? file.loadFileAsString() : "", c.fileAfter);
        EXPECT_EQ(copy.existsAsFile() ? copy.loadFileAsString() : "", c.copyAfter);
    }
}

} // namespace
} // namespace lumvey

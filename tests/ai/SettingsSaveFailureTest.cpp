#include "ai/LumveySettings.h"
#include "ai/ProviderRegistry.h"
#include "ai/SettingsFileText.h"
#include "ai/SettingsStoreProcess.h"
#include "support/ClockedWait.h"
#include "support/SettingsFaults.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A change of the settings that does not reach the file says why, leaves the earlier file as it
// was and nothing beside it, and is still held by the store: the key is used until the program
// closes, and the next change that reaches the file writes it too. A value that would take the
// file past the bounds it is read within is refused outright.

namespace lumvey
{
namespace
{

using test::SettingsFault;
using test::SettingsFaultScope;

class SettingsSaveFailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.emplace();
        for (const auto& row : ProviderRegistry::entries())
            ::unsetenv(LumveySettings::environmentVariableFor(row.id).toRawUTF8());
    }

    static std::string configText()
    {
        juce::MemoryBlock data;
        if (!LumveySettings::configFile().loadFileAsData(data))
            return {};
        return data.toString().toStdString();
    }

    std::optional<test::TemporaryHome> home;
};

const std::string earlierText =
    R"({"provider":"anthropic","apiKeys":{"anthropic":"sk-ant-earlier-0001"}})";

TEST_F(SettingsSaveFailureTest, AFailedSaveSaysWhyKeepsTheEarlierFileAndHoldsTheChange)
{
    struct Case
    {
        SettingsFault fault;
        // What the reason reads as, for each problem the fault may meet here.
        std::vector<std::pair<SettingsSaveProblem, const char*>> texts;
    };
    const std::vector<Case> cases = {
        {SettingsFault::ReadOnlyFolder,
         {{SettingsSaveProblem::ReadOnly, "Could not save the settings: the folder is read-only."},
          {SettingsSaveProblem::NoPermission,
           "Could not save the settings: no permission to write to the folder."}}},
        {SettingsFault::FolderIsFile,
         {{SettingsSaveProblem::FolderIsFile,
           "Could not save the settings: the settings folder is a file."}}},
        {SettingsFault::ConfigIsFolder,
         {{SettingsSaveProblem::FileIsFolder,
           "Could not save the settings: \"config.json\" is a folder."}}},
        {SettingsFault::DiskFull,
         {{SettingsSaveProblem::DiskFull, "Could not save the settings: the disk is full."},
          {SettingsSaveProblem::TooLargeForFileSystem,
           "Could not save the settings: the file is too large for the file system."}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(test::nameOf(c.fault));
        std::optional<LumveySettings> settings;
        {
            SettingsFaultScope fault(c.fault, earlierText);
            if (!fault.unavailable.empty())
            {
                std::cout << "[ SKIPPED  ] " << test::nameOf(c.fault) << ": " << fault.unavailable
                          << "\n";
                continue;
            }
            settings.emplace();
            const auto saved = settings->setApiKey("openai", "sk-openai-typed-0002");
            EXPECT_EQ(saved.problem, fault.expected);
            juce::String text;
            for (const auto& [problem, expectedText] : c.texts)
                if (problem == fault.expected)
                    text = expectedText;
            EXPECT_EQ(couldNotSaveText(saved), text);

            // Used for this session, and known to be unsaved.
            EXPECT_EQ(settings->apiKey("openai"), "sk-openai-typed-0002");
            EXPECT_TRUE(settings->keyIsUnsaved("openai"));
            // A choice fails the same way and is held too.
            EXPECT_EQ(settings->setTheme("light").problem, fault.expected);
            EXPECT_EQ(settings->theme, "light");

            EXPECT_TRUE(fault.guardedFileIntact(earlierText));
            EXPECT_EQ(fault.leftovers(), juce::StringArray()) << "no temporary file is left";
        }

        // With the fault gone, the next change writes what was held as well.
        EXPECT_FALSE(settings->setProviderId("openrouter").failed());
        EXPECT_FALSE(settings->keyIsUnsaved("openai"));
        const LumveySettings next;
        EXPECT_EQ(next.providerId, "openrouter");
        EXPECT_EQ(next.theme, "light");
        EXPECT_EQ(next.apiKey("openai"), "sk-openai-typed-0002");
    }
}

// A folder this user may not write to. The superuser may write anywhere, so then the store runs
// in a process of its own as the unprivileged user "nobody".
TEST_F(SettingsSaveFailureTest, AFolderThisUserMayNotWriteToSaysSo)
{
    const auto folder = LumveySettings::configFile().getParentDirectory();
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(LumveySettings::configFile().replaceWithText(earlierText));
    const auto expected = std::to_string(static_cast<int>(SettingsSaveProblem::NoPermission));
    if (::geteuid() == 0)
    {
        // Readable and searchable by everyone, writable by the owner only.
        for (const auto& file : {home->folder, folder.getParentDirectory(), folder})
            ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0755), 0);
        ASSERT_EQ(::chmod(LumveySettings::configFile().getFullPathName().toRawUTF8(), 0644), 0);
        const uid_t nobody = 65534;
        test::SettingsStoreProcess store(home->folder, nobody);
        ASSERT_EQ(store.send("open"), "ok");
        EXPECT_EQ(store.send("key openai sk-openai-typed-0002"), "failed " + expected);
    }
    else
    {
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0500), 0);
        LumveySettings settings;
        EXPECT_EQ(settings.setApiKey("openai", "sk-openai-typed-0002").problem,
                  SettingsSaveProblem::NoPermission);
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0700), 0);
    }
    EXPECT_EQ(configText(), earlierText);
    EXPECT_EQ(couldNotSaveText({SettingsSaveProblem::NoPermission}),
              "Could not save the settings: no permission to write to the folder.");
}

// Another Lumvey in the middle of a save (here a process that takes the settings lock and keeps
// it, as one hung or stopped there would) costs a change the store's one wait for the lock, two
// seconds, and no more: the change is not saved and says so, is held, and is written with the
// next change once the lock is free. The store's wait runs on the test's clock, so the test does
// not wait itself; that a wait keeps to its length on the real clock is the lock's own test.
TEST_F(SettingsSaveFailureTest, AChangeGivesUpOnAnotherWriterAfterOneWaitOfTwoSeconds)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(LumveySettings::configFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(LumveySettings::configFile().replaceWithText(earlierText));
    LumveySettings settings;
    test::ClockedWait clock;
    settings.lockWait = clock.on(settings.lockWait);
    test::SettingsStoreProcess holder(home->folder);
    ASSERT_EQ(holder.send("hold"), "ok");

    const auto saved = settings.setApiKey("openai", "sk-openai-typed-0002");
    EXPECT_EQ(saved.problem, SettingsSaveProblem::LockBusy);
    EXPECT_EQ(couldNotSaveText(saved),
              "Could not save the settings: another Lumvey is saving them. Try again.");
    EXPECT_EQ(clock.paused(), 2000ms) << "it waits for the other writer to finish, but not for "
                                         "one that never does";
    EXPECT_EQ(settings.apiKey("openai"), "sk-openai-typed-0002");
    EXPECT_TRUE(settings.keyIsUnsaved("openai"));
    EXPECT_EQ(configText(), earlierText);

    ASSERT_EQ(holder.send("release"), "ok");
    EXPECT_FALSE(settings.setTheme("light").failed());
    EXPECT_EQ(clock.paused(), 2000ms) << "a free lock is taken at once";
    EXPECT_FALSE(settings.keyIsUnsaved("openai"));
    const LumveySettings next;
    EXPECT_EQ(next.apiKey("openai"), "sk-openai-typed-0002");
    EXPECT_EQ(next.apiKey("anthropic"), "sk-ant-earlier-0001");
    EXPECT_EQ(next.theme, "light");
}

// A key at the cap is stored and read at the next start; one character more is refused with its
// reason, held nowhere and written nowhere.
TEST_F(SettingsSaveFailureTest, AKeyPastTheCapIsRefusedWhole)
{
    const auto atCap = juce::String::repeatedString("k", LumveySettings::longestApiKey);
    // The cap counts characters, not bytes.
    const auto wide = juce::String::repeatedString(juce::String::fromUTF8("\xf0\x9f\x8e\xb5"),
                                                   LumveySettings::longestApiKey);
    {
        LumveySettings settings;
        EXPECT_FALSE(settings.setApiKey("openai", atCap).failed());
        EXPECT_FALSE(settings.setApiKey("anthropic", wide).failed());
    }
    const auto written = configText();
    {
        const LumveySettings next;
        EXPECT_EQ(next.apiKey("openai"), atCap);
        EXPECT_EQ(next.apiKey("anthropic"), wide);
    }

    LumveySettings settings;
    for (const auto& tooLong : {atCap + "k", wide + "k"})
    {
        const auto refused = settings.setApiKey("gemini", tooLong);
        EXPECT_EQ(refused.problem, SettingsSaveProblem::KeyTooLong);
        EXPECT_EQ(couldNotSaveText(refused),
                  "Could not save the settings: keys hold at most 4,096 characters.");
        EXPECT_EQ(settings.apiKey("gemini"), "");
        EXPECT_FALSE(settings.keyIsUnsaved("gemini"));
        EXPECT_EQ(configText(), written);
    }
}

// Wherever a model name comes from, one the settings could not keep as a model name is never
// held or written.
TEST_F(SettingsSaveFailureTest, AModelNameThatIsNotAcceptableIsNeverStored)
{
    LumveySettings settings;
    ASSERT_FALSE(settings.setModel("ollama", "llama3.2").failed());
    const auto written = configText();
    for (const auto& model :
         {juce::String("gpt\nx"),
          juce::String::repeatedString("m", LumveySettings::longestModelName + 1),
          "m" + juce::String::charToString(0xD800)})
    {
        SCOPED_TRACE(model.substring(0, 20));
        const auto refused = settings.setModel("ollama", model);
        EXPECT_EQ(refused.problem, SettingsSaveProblem::ModelNameRefused);
        EXPECT_EQ(settings.model("ollama"), "llama3.2");
        EXPECT_EQ(configText(), written);
    }
    // The empty text is no name: it chooses the provider's default model.
    EXPECT_FALSE(settings.setModel("ollama", "").failed());
    EXPECT_EQ(LumveySettings().model("ollama"), "");
}

// A change whose file would not be read back whole at the next start is refused with its
// reason, even when each value is within its own cap: the file and the store stay as they were.
TEST_F(SettingsSaveFailureTest, AChangeThatWouldTakeTheFilePastABoundIsRefused)
{
    struct Case
    {
        const char* name;
        SettingsValues file; // what the file holds, as the program writes it
        juce::String id;     // then this provider's key is stored
        juce::String key;
    };
    std::vector<Case> cases;

    // A table with as many entries as a file's object may hold.
    SettingsValues fullTable;
    for (int i = 0; i < 256; ++i)
        fullTable.apiKeys.set("p" + juce::String(i), "k");
    cases.push_back({"one entry past the members of a table", fullTable, "openai", "k"});

    // A file 1,000 bytes under its largest size: a key of 1,000 characters takes it past.
    SettingsValues nearlyFull;
    for (int i = 0; i < 17; ++i)
        nearlyFull.apiKeys.set("p" + juce::String(i), juce::String::repeatedString("k", 60000));
    nearlyFull.apiKeys.set("last", "");
    const auto room = largestSettingsFile - 1000 - settingsFileText(nearlyFull).size();
    nearlyFull.apiKeys.set("last", juce::String::repeatedString("k", static_cast<int>(room)));
    ASSERT_EQ(settingsFileText(nearlyFull).size(), largestSettingsFile - 1000);
    cases.push_back(
        {"past the file's bytes", nearlyFull, "openai", juce::String::repeatedString("k", 1000)});

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LumveySettings::configFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE(LumveySettings::configFile().getParentDirectory().createDirectory());
        const auto text = settingsFileText(c.file);
        ASSERT_TRUE(LumveySettings::configFile().replaceWithData(text.data(), text.size()));

        LumveySettings settings;
        ASSERT_EQ(settings.apiKeys.size(), c.file.apiKeys.size()) << "the file is within bounds";
        const auto refused = settings.setApiKey(c.id, c.key);
        EXPECT_EQ(refused.problem, SettingsSaveProblem::TooLarge);
        EXPECT_EQ(couldNotSaveText(refused),
                  "Could not save the settings: the settings file would be too large to read "
                  "back.");
        EXPECT_EQ(settings.apiKey(c.id), "");
        EXPECT_EQ(configText(), text);
        EXPECT_EQ(LumveySettings().apiKeys.size(), c.file.apiKeys.size());

        // A change that keeps within the bounds still goes through.
        EXPECT_FALSE(settings.setTheme("light").failed());
    }
}

} // namespace
} // namespace lumvey

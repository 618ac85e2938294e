/*
 * Tests a LumveyProcessor across its lifetime: what a newly built processor reports to a host, how
 * the wrapper type changes one default, how the editor factory is used, how the settings file is
 * read and never written back, how construction purges old drag files only from a private folder,
 * and how a submitted generation job reaches the progression. Each test builds its own processor
 * inside the test body, after the fixture's temporary home exists, so the config file and drag
 * folder the tests inspect lie under that home.
 */
#include "ai/ProviderRegistry.h"
#include "files/Folders.h"
#include "plugin/DragFolder.h"
#include "plugin/PluginProcessor.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{
namespace
{

class ProcessorLifecycleTest : public ::testing::Test
{
protected:
    // The settings file the tests expect the processor to read: .config/Lumvey/config.json under
    // the temporary home.
    juce::File configFile() const
    {
        return home.folder.getChildFile(".config").getChildFile("Lumvey").getChildFile(
            "config.json");
    }

    // ASSERT inside a void helper returns only from the helper, so the calling test keeps running
    // after a failed write and reports its own failures too.
    void writeConfig(const juce::String& text) const
    {
        ASSERT_TRUE(configFile().getParentDirectory().createDirectory());
        ASSERT_TRUE(configFile().replaceWithText(text));
    }

    // Reads the parameter's raw atomic, which holds the plain value (for example a tempo of 110)
    // and not a normalised 0..1 one.
    static float plainValue(LumveyProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue(id)->load();
    }

    // Each test gets a fresh home, built before the test body constructs any processor.
    test::TemporaryHome home;
};

TEST_F(ProcessorLifecycleTest, AHostGetsTheFixedAnswersAndAnEmptyProgression)
{
    LumveyProcessor processor;

    EXPECT_EQ(processor.getName(), "Lumvey");
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 1.2);
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_TRUE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_FALSE(processor.supportsMPE());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    // Index 3 is outside the single program, yet the name is still "Default", so the name does not
    // depend on the index.
    EXPECT_EQ(processor.getProgramName(3), "Default");

    EXPECT_EQ(processor.getBusCount(true), 0);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor.getBus(false, 0)->isEnabledByDefault());

    EXPECT_EQ(processor.parameters.state.getType().toString(), "Lumvey");
    EXPECT_EQ(processor.getParameters().size(), 30);
    EXPECT_FLOAT_EQ(plainValue(processor, "followHost"), 1.0f); // a host keeps it on

    EXPECT_EQ(processor.statusText, "Ready");
    // The preview synth holds one sound shared by 16 voices.
    EXPECT_EQ(processor.previewSynth.getNumSounds(), 1);
    EXPECT_EQ(processor.previewSynth.getNumVoices(), 16);
    const auto sequence = processor.currentSequence();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(*sequence, Sequence{});
    EXPECT_EQ(processor.player.pendingSequence->sequence, sequence); // handed to the player at once
    EXPECT_EQ(processor.undoCount(), 0);
    EXPECT_EQ(processor.redoCount(), 0);
    // Stays false until createEditor actually returns an editor.
    EXPECT_FALSE(processor.editorCreated);
}

TEST_F(ProcessorLifecycleTest, TheStandaloneWrapperGetsHostFollowingSwitchedOff)
{
    // The wrapper type is a process-wide setting read by the next constructor, so it is reset
    // right after construction and later processors get the plain default again.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    LumveyProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

    EXPECT_EQ(processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    // The host case above expects 1 for the same parameter.
    EXPECT_FLOAT_EQ(plainValue(processor, "followHost"), 0.0f);
    EXPECT_FLOAT_EQ(plainValue(processor, "loopEnabled"), 1.0f); // nothing else changes
}

TEST_F(ProcessorLifecycleTest, TheEditorWindowOpensAndMarksTheEditorCreated)
{
    LumveyProcessor processor;
    EXPECT_EQ(processor.createEditor(), nullptr); // until a program installs its editor
    EXPECT_FALSE(processor.editorCreated);
    // The returned editor is owned by the caller. The unique_ptr is declared after the processor,
    // so it is destroyed first and the editor never outlives its processor.
    processor.editorFactory = [](LumveyProcessor& p)
    {
        return new juce::GenericAudioProcessorEditor(p);
    };
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(processor.editorCreated);
}

TEST_F(ProcessorLifecycleTest, SettingsFileCasesAndNothingWrittenBack)
{
    struct Case
    {
        const char* name;
        const char* text; // nullptr: no file
        const char* provider;
        const char* composeMode;
        int timeoutMs;
        bool cacheEnabled;
        const char* theme;
    };
    // Expected fallbacks read from the table: an unknown or wrongly cased provider becomes
    // "local", while a missing key keeps "gemini". The time-out is held between 2000 and 120000
    // (500 becomes 2000). composeMode and theme take only exact lower-case values. A top-level
    // array or broken JSON is ignored whole, so its "openai" is never taken. Nulls give "local",
    // 2000 and a disabled cache.
    const Case cases[] = {
        {"no file", nullptr, "gemini", "ai", 30000, true, "dark"},
        {"unknown provider", R"({"provider":"acme"})", "local", "ai", 30000, true, "dark"},
        {"capitalised provider", R"({"provider":"Anthropic"})", "local", "ai", 30000, true, "dark"},
        {"known provider", R"({"provider":"openrouter"})", "openrouter", "ai", 30000, true, "dark"},
        {"no provider key", R"({"theme":"light"})", "gemini", "ai", 30000, true, "light"},
        {"short time-out", R"({"timeoutMs":500})", "gemini", "ai", 2000, true, "dark"},
        {"long time-out", R"({"timeoutMs":999999})", "gemini", "ai", 120000, true, "dark"},
        {"capital I", R"({"composeMode":"Internal"})", "gemini", "ai", 30000, true, "dark"},
        {"internal", R"({"composeMode":"internal"})", "gemini", "internal", 30000, true, "dark"},
        {"capital L", R"({"theme":"Light"})", "gemini", "ai", 30000, true, "dark"},
        {"an array", R"([{"provider":"openai"}])", "gemini", "ai", 30000, true, "dark"},
        {"invalid", R"({"provider":"openai",)", "gemini", "ai", 30000, true, "dark"},
        {"nulls", R"({"timeoutMs":null,"provider":null,"cacheEnabled":null})", "local", "ai", 2000,
         false, "dark"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous case's file is removed so that it cannot leak into a case with no file.
        configFile().deleteFile();
        if (c.text != nullptr)
            writeConfig(c.text);

        {
            // The inner scope destroys the processor before the file is checked, so the check also
            // covers anything done on destruction.
            LumveyProcessor processor;
            EXPECT_EQ(processor.settings.providerId, c.provider);
            EXPECT_EQ(processor.settings.composeMode, c.composeMode);
            EXPECT_EQ(processor.settings.timeoutMs, c.timeoutMs);
            // cacheEnabled is atomic, so it is read with load().
            EXPECT_EQ(processor.settings.cacheEnabled.load(), c.cacheEnabled);
            EXPECT_EQ(processor.settings.theme, c.theme);
        }

        // Neither constructing nor destroying the processor writes the file.
        if (c.text == nullptr)
            EXPECT_FALSE(configFile().exists());
        else
            EXPECT_EQ(configFile().loadFileAsString(), c.text);
    }
}

TEST_F(ProcessorLifecycleTest, ConstructionPurgesDayOldDragFilesOnly)
{
    const auto folder = dragFolder();
    // The drag folder must sit directly under the temporary home so that the purge touches nothing
    // outside it.
    ASSERT_EQ(folder.getParentDirectory(), home.folder);
    // The folder is made private for the effective user first, because the next test shows that a
    // folder which is not private is left alone.
    ASSERT_TRUE(preparePrivateFolder(folder, ::geteuid()).isPrivate());
    const auto now = juce::Time::getCurrentTime();
    auto fileAged = [&](const char* name, double hours)
    {
        const auto file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithText("MThd"));
        EXPECT_TRUE(file.setLastModificationTime(now - juce::RelativeTime::hours(hours)));
        return file;
    };
    // Ages of 25 and 23 hours lie on either side of a one-day cutoff: the first is purged and the
    // second kept.
    const auto old = fileAged("old.mid", 25);
    const auto recent = fileAged("recent.mid", 23);
    // Much older than a day, but kept because only .mid names are purged.
    const auto otherKind = fileAged("notes.txt", 100);
    const auto upperCase = fileAged("LOUD.MID", 100); // the pattern ignores case
    // A directory with a .mid name must survive, so only plain files are purged.
    const auto subfolder = folder.getChildFile("inner.mid");
    ASSERT_TRUE(subfolder.createDirectory());

    LumveyProcessor processor;

    EXPECT_FALSE(old.exists());
    EXPECT_TRUE(recent.existsAsFile());
    EXPECT_TRUE(otherKind.existsAsFile());
    EXPECT_FALSE(upperCase.exists());
    EXPECT_TRUE(subfolder.isDirectory());
}

// The purge cleans only a folder the drag itself would use: never through a link, nor in a
// folder that another user owns or may enter.
TEST_F(ProcessorLifecycleTest, ADragFolderThatIsNotPrivateIsNotPurged)
{
    const auto folder = dragFolder();
    // A folder outside the drag folder that a link can point into.
    const auto elsewhere = home.folder.getChildFile("elsewhere");
    // chmod runs after creation because the mode given at creation is reduced by the process
    // umask.
    const auto makeFolder = [&](mode_t mode)
    {
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), mode), 0);
    };
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        juce::File holder; // the folder the old file is put in
        bool rootOnly;
    };
    const Case cases[] = {
        {"a link to a folder",
         [&]
         {
             // The drag folder path becomes a link to elsewhere, and the old file goes into the
             // target, so a purge that followed the link would delete it.
             ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(),
                                 folder.getFullPathName().toRawUTF8()),
                       0);
         },
         elsewhere, false},
        {"a folder others may enter", [&] { makeFolder(0755); }, folder, false},
        {"a folder anyone may write in", [&] { makeFolder(0777); }, folder, false},
        {"another user's folder",
         [&]
         {
             makeFolder(0700);
             // Ownership moves to another uid, which needs root, hence rootOnly.
             ASSERT_EQ(::chown(folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
         },
         folder, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0)
            continue; // only root can give a folder away
        // Recreated on every case, because the end of each case deletes it.
        ASSERT_TRUE(elsewhere.createDirectory());
        c.prepare();
        const auto victim = c.holder.getChildFile("keep.mid");
        ASSERT_TRUE(victim.replaceWithText("MThd"));
        // Three days old, far past the one-day age that would otherwise get it purged.
        ASSERT_TRUE(victim.setLastModificationTime(juce::Time::getCurrentTime() -
                                                   juce::RelativeTime::days(3)));

        LumveyProcessor processor;

        // Surviving shows that the purge refused this folder.
        EXPECT_TRUE(victim.existsAsFile());
        folder.deleteRecursively(); // a link goes, not what it points to
        elsewhere.deleteRecursively();
    }
}

TEST_F(ProcessorLifecycleTest, TheWorkerRunsAndItsResultsReachTheProgression)
{
    LumveyProcessor processor;
    int published = 0;
    processor.onSequenceChanged = [&]
    {
        ++published;
    };

    // A local-provider job asking for four chords over four bars.
    GenerationController::Job job;
    job.providerId = "local";
    job.spec.chordCount = 4;
    job.spec.bars = 4;
    processor.generation.submit(job);

    // Results arrive through the message loop, so it is pumped in 10 ms slices until the first
    // publish, for at most about five seconds.
    for (int i = 0; i < 500 && published == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

    ASSERT_GT(published, 0);
    EXPECT_FALSE(processor.currentSequence()->steps.empty());
    // After the batch, the status line is copied from the controller.
    EXPECT_EQ(processor.statusText, processor.generation.currentStatus());
}

} // namespace
} // namespace lumvey

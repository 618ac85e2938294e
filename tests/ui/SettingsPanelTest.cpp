#include "ui/SettingsPanel.h"
#include "ai/LoopbackServer.h"
#include "ai/ProviderRegistry.h"
#include "files/ExclusiveFileLock.h"
#include "plugin/PluginProcessor.h"
#include "support/ClockedWait.h"
#include "support/ScopedVariable.h"
#include "support/SettingsFaults.h"
#include "support/TemporaryHome.h"
#include "ui/ComponentHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

namespace lumvey
{
namespace
{

using test::ComponentHarness;
using test::LoopbackExchange;
using test::LoopbackServer;
using test::ScopedVariable;

const juce::String noKeyMessage = "No key yet. Use Get a key, then paste it above.";

// A processor in a fresh home folder with the settings page over it, at the page size the
// editor gives it at its default size.
struct SettingsPage
{
    explicit SettingsPage(const juce::String& providerId = "gemini")
    {
        processor = std::make_unique<LumveyProcessor>();
        processor->settings.setProviderId(providerId);
        panel = std::make_unique<SettingsPanel>(*processor);
        processor->generation.onConnectionTested = [this](bool ok, juce::String message)
        {
            panel->showConnectionResult(ok, message);
        };
        harness.mount(*panel, 984, 568);
    }

    ~SettingsPage()
    {
        processor->generation.onConnectionTested = nullptr;
        harness.unmount();
        panel.reset();
        processor.reset();
    }

    // Types a key and presses Return.
    void typeKey(const juce::String& key)
    {
        holdingTheWorkerOff(
            [&]
            {
                panel->keyEditor.setText(key, true);
                committed = panel->commitKey();
            });
    }

    // Runs a gesture, then takes back the connection test it started before the worker can see
    // it: tests talk to no server but their own.
    template <typename Gesture>
    void holdingTheWorkerOff(Gesture&& gesture)
    {
        auto& generation = processor->generation;
        const juce::ScopedLock holdTheWorkerOff(generation.lock);
        gesture();
        queuedTest = generation.hasPendingJob ? std::optional(generation.pendingJob) : std::nullopt;
        generation.hasPendingJob = false;
    }

    // A key press on the key field, as the framework hands it one, and what the field hands on
    // through the message queue (Return, a change).
    void press(const juce::KeyPress& key)
    {
        holdingTheWorkerOff(
            [&]
            {
                panel->keyEditor.keyPressed(key);
                test::drainMessages();
            });
    }

    void pressReturn() { press(juce::KeyPress(juce::KeyPress::returnKey)); }

    void typeText(const juce::String& text)
    {
        for (const auto c : text)
            press(juce::KeyPress(static_cast<int>(c), juce::ModifierKeys(), c));
    }

    // Ctrl A, then Backspace.
    void emptyKeyField()
    {
        press(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0));
        press(juce::KeyPress(juce::KeyPress::backspaceKey));
    }

    // Copies the text and pastes it with Ctrl V.
    void paste(const juce::String& text)
    {
        juce::SystemClipboard::copyTextToClipboard(text);
        press(juce::KeyPress('v', juce::ModifierKeys::commandModifier, 0));
    }

    // Pumps the message loop until the connection test has answered (the Test button comes
    // back), at most a few seconds.
    bool waitForTestResult()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (!panel->testButton.isEnabled() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return panel->testButton.isEnabled();
    }

    juce::Colour statusColour() const
    {
        return panel->statusLine.findColour(juce::Label::textColourId);
    }

    bool committed = false;
    std::optional<GenerationController::Job> queuedTest;

    test::TemporaryHome home;
    ComponentHarness harness;
    std::unique_ptr<LumveyProcessor> processor;
    std::unique_ptr<SettingsPanel> panel;
};

TEST(SettingsPanel, TestWithoutAKeyAsksForOneAndQueuesNothing)
{
    SettingsPage page("gemini");
    page.panel->testButton.onClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

    EXPECT_EQ(page.panel->statusLine.getText(), noKeyMessage);
    EXPECT_TRUE(test::sameColour(page.statusColour(), theme::palette().error));
    EXPECT_TRUE(page.panel->testButton.isEnabled());
    const juce::ScopedLock scoped(page.processor->generation.lock);
    EXPECT_FALSE(page.processor->generation.hasPendingJob);
}

TEST(SettingsPanel, KeyPrefixWarnings)
{
    struct Case
    {
        juce::String provider;
        juce::String key;
        juce::String warning;
    };
    const Case cases[] = {
        {"gemini", "xyz-123456789",
         "Google Gemini keys start with \"AIza\" or \"AQ.\". Check you copied the whole key."},
        {"openai", "sk-ant-api03-abcdef",
         "That looks like an Anthropic Claude key. Switch Provider, or paste a OpenAI key."},
        {"anthropic", "sk-or-v1-abcdef",
         "That looks like an OpenRouter key. Switch Provider, or paste a Anthropic Claude key."},
        {"openrouter", "AIzaSyabcdef",
         "That looks like a Google Gemini key. Switch Provider, or paste a OpenRouter key."},
        {"anthropic", "sk-ant-api03-abcdef", ""},
        {"openai", "sk-proj-abcdef", ""},
        {"ollama_cloud", "anything-at-all", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.provider + " " + c.key).toStdString());
        SettingsPage page(c.provider);
        page.typeKey(c.key);

        // Stored and tested all the same; the field shows only the fingerprint.
        EXPECT_EQ(page.processor->settings.apiKey(c.provider), c.key);
        EXPECT_EQ(page.panel->keyEditor.getText(),
                  page.processor->settings.keyFingerprint(c.provider));
        EXPECT_EQ(page.panel->warningLine.getText(), c.warning);
        EXPECT_TRUE(page.committed);
        EXPECT_FALSE(page.panel->testButton.isEnabled());
        ASSERT_TRUE(page.queuedTest.has_value());
        EXPECT_EQ(page.queuedTest->kind, GenerationController::Job::TestConnection);
        EXPECT_EQ(page.queuedTest->providerId, c.provider);
        EXPECT_EQ(page.queuedTest->apiKey, c.key);
        EXPECT_EQ(page.queuedTest->timeoutMs, 20000);
        EXPECT_FALSE(page.processor->generation.currentStatus().contains(c.key));
        for (const auto& text : test::allTexts(*page.panel))
            EXPECT_FALSE(text.contains(c.key)) << text;

        // Return again on the fingerprint does nothing.
        EXPECT_FALSE(page.panel->commitKey());
    }
}

TEST(SettingsPanel, EditingTheKeyClearsTheWarningButKeepsTheText)
{
    SettingsPage page("gemini");
    page.typeKey("wrong-key-123");
    ASSERT_TRUE(page.panel->warningLine.getText().isNotEmpty());

    page.panel->keyEditor.setText("AIza", true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10); // the change message is posted
    EXPECT_EQ(page.panel->warningLine.getText(), "");
    EXPECT_EQ(page.panel->keyEditor.getText(), "AIza");

    // An edited fingerprint is never stored as a key.
    page.panel->keyEditor.setText(page.processor->settings.keyFingerprint("gemini") + "x", true);
    EXPECT_FALSE(page.panel->commitKey());
    EXPECT_EQ(page.processor->settings.apiKey("gemini"), "wrong-key-123");
}

// The local Ollama provider against a server of the test: the model list, then a connection
// test that succeeds; then the same test against a port where nothing listens.
TEST(SettingsPanel, ConnectionTestSucceedsAndFails)
{
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            if (ex.request().target == "/v1/models")
                ex.respond(200, R"({"data":[{"id":"qwen3:8b"},{"id":"llama3.2"}]})");
            else
                ex.respond(200, R"({"model":"llama3.2","choices":[{"index":0,"message":)"
                                R"({"role":"assistant","content":"{\"ok\":true}"},)"
                                R"("finish_reason":"stop"}]})");
        });
    ScopedVariable address("LUMVEY_OLLAMA_URL", server.url());
    SettingsPage page("ollama");

    EXPECT_EQ(page.panel->modelBox.getNumItems(), 2);
    EXPECT_EQ(page.panel->modelBox.getText(), "llama3.2");
    EXPECT_FALSE(page.panel->keyEditor.isEnabled());
    EXPECT_EQ(page.panel->keyLink.getButtonText(), "Get Ollama");
    EXPECT_EQ(page.panel->testButton.getButtonText(), "Test connection");

    page.panel->testButton.onClick();
    // Shown at once, before the worker can answer (a loopback answer arrives within milliseconds).
    EXPECT_EQ(page.panel->statusLine.getText(), juce::String::fromUTF8("Testing\xe2\x80\xa6"));
    ASSERT_TRUE(page.waitForTestResult());
    EXPECT_EQ(page.panel->statusLine.getText(), "Connected. Ollama (local) answered as llama3.2.");
    EXPECT_TRUE(test::sameColour(page.statusColour(), theme::palette().accent));
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().target, "/v1/chat/completions");
    EXPECT_NE(requests.back().body.find("\"model\":\"llama3.2\""), std::string::npos);

    ScopedVariable nowhere("LUMVEY_OLLAMA_URL",
                           "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()));
    page.panel->testButton.onClick();
    ASSERT_TRUE(page.waitForTestResult());
    EXPECT_TRUE(page.panel->statusLine.getText().isNotEmpty());
    EXPECT_FALSE(page.panel->statusLine.getText().startsWith("Connected"))
        << page.panel->statusLine.getText();
    EXPECT_TRUE(test::sameColour(page.statusColour(), theme::palette().error));
}

TEST(SettingsPanel, BuiltInProviderNeedsNoKey)
{
    SettingsPage page("local");
    EXPECT_FALSE(page.panel->keyEditor.isEnabled());
    EXPECT_FALSE(page.panel->showKeyButton.isEnabled());
    EXPECT_FALSE(page.panel->keyLink.isVisible());
    EXPECT_EQ(page.panel->testButton.getButtonText(), "Test provider");
    EXPECT_TRUE(page.panel->storageLine.getText().startsWith("Built-in generates"));

    page.panel->testButton.onClick();
    ASSERT_TRUE(page.waitForTestResult());
    EXPECT_TRUE(page.panel->statusLine.getText().startsWith("Connected."))
        << page.panel->statusLine.getText();
}

TEST(SettingsPanel, EnvironmentKeyWinsAndIsNamed)
{
    ScopedVariable key("LUMVEY_GEMINI_API_KEY", "AIzaFromTheEnvironment1234");
    SettingsPage page("gemini");
    EXPECT_EQ(page.panel->warningLine.getText(),
              "Using the key from LUMVEY_GEMINI_API_KEY, which overrides anything typed here.");
    EXPECT_EQ(page.panel->noteLine.getText(), "");
    EXPECT_EQ(page.panel->keyLink.getButtonText(), "Manage keys");
    EXPECT_TRUE(page.panel->keyEditor.getText().endsWith("1234"));
    EXPECT_FALSE(page.panel->keyEditor.getText().contains("FromTheEnvironment"));
}

TEST(SettingsPanel, StoredModelsOldGeminiAndUnlisted)
{
    test::TemporaryHome home;
    {
        LumveyProcessor processor;
        processor.settings.setProviderId("gemini");
        processor.settings.setModel("gemini", "gemini-2.0-flash");
        SettingsPanel panel(processor);
        const auto fresh = ProviderRegistry::create("gemini")->defaultModel();
        EXPECT_EQ(processor.settings.model("gemini"), fresh);
        EXPECT_EQ(panel.modelBox.getText(), fresh);

        processor.settings.setProviderId("openai");
        processor.settings.setModel("openai", "gpt-retired");
        panel.refreshFromSettings();
        EXPECT_EQ(panel.modelBox.getText(), "gpt-retired  (saved)");
        EXPECT_EQ(panel.modelBox.getSelectedId(), panel.modelBox.getNumItems());
    }
}

TEST(SettingsPanel, ThemeAndProviderChoicesGoToTheStore)
{
    SettingsPage page("gemini");
    int themeChanges = 0;
    page.panel->onThemeChanged = [&]
    {
        ++themeChanges;
    };
    page.panel->themeBox.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(page.processor->settings.theme, "light");
    EXPECT_EQ(themeChanges, 1);

    page.panel->providerBox.setSelectedId(
        5, juce::sendNotificationSync); // OpenAI, fifth in the registry
    EXPECT_EQ(page.processor->settings.providerId, "openai");
    EXPECT_EQ(page.panel->keyLink.getButtonText(), "Get a key");

    page.panel->channelBox.setSelectedId(10, juce::sendNotificationSync);
    EXPECT_EQ(page.processor->parameters.getRawParameterValue("midiChannel")->load(), 10.0f);
}

const juce::String storedText = "Stored for this user only, never in projects or presets.";
const juce::String unsavedText =
    "Not saved: used for this session only, never in projects or presets.";

// A key that cannot be saved is used for this session: the warning line says why it was not
// saved and that it lasts until the app closes, in the error colour, and the storage line no
// longer says it is stored. A theme choice that cannot be saved says so the same way. Once the
// fault is gone, the next choice writes both.
TEST(SettingsPanel, ASaveThatFailsSaysSoInTheErrorColour)
{
    using test::SettingsFault;
    const std::map<SettingsSaveProblem, juce::String> reasons = {
        {SettingsSaveProblem::ReadOnly, "Could not save the settings: the folder is read-only."},
        {SettingsSaveProblem::NoPermission,
         "Could not save the settings: no permission to write to the folder."},
        {SettingsSaveProblem::FolderIsFile,
         "Could not save the settings: the settings folder is a file."},
        {SettingsSaveProblem::FileIsFolder,
         "Could not save the settings: \"config.json\" is a folder."},
        {SettingsSaveProblem::DiskFull, "Could not save the settings: the disk is full."},
        {SettingsSaveProblem::TooLargeForFileSystem,
         "Could not save the settings: the file is too large for the file system."},
        {SettingsSaveProblem::LockBusy,
         "Could not save the settings: another Lumvey is saving them. Try again."},
    };
    const std::string earlier = R"({"provider":"anthropic"})";
    for (const auto fault :
         {SettingsFault::ReadOnlyFolder, SettingsFault::FolderIsFile, SettingsFault::ConfigIsFolder,
          SettingsFault::DiskFull, SettingsFault::LockHeld})
    {
        SCOPED_TRACE(test::nameOf(fault));
        SettingsPage page("anthropic");
        auto& panel = *page.panel;
        std::optional<test::SettingsFaultScope> faulty;
        faulty.emplace(fault, earlier);
        if (!faulty->unavailable.empty())
        {
            std::cout << "[ SKIPPED  ] " << test::nameOf(fault) << ": " << faulty->unavailable
                      << "\n";
            continue;
        }
        ASSERT_EQ(panel.storageLine.getText(), storedText);
        const auto reason = reasons.at(faulty->expected);

        page.typeKey("sk-ant-api03-typed");
        EXPECT_EQ(panel.warningLine.getText(), reason + " The key is used until Lumvey closes.");
        if (fault == SettingsFault::LockHeld)
            test::writeScreenshot(page.harness.snapshot(), "settings-save-lock-busy");
        EXPECT_TRUE(test::sameColour(panel.warningLine.findColour(juce::Label::textColourId),
                                     theme::palette().error));
        EXPECT_EQ(panel.storageLine.getText(), unsavedText);
        EXPECT_GT(panel.warningLine.getHeight(), 0);
        // The key is used all the same: the connection test takes it.
        EXPECT_EQ(page.processor->settings.apiKey("anthropic"), "sk-ant-api03-typed");
        ASSERT_TRUE(page.queuedTest.has_value());
        EXPECT_EQ(page.queuedTest->apiKey, "sk-ant-api03-typed");
        EXPECT_TRUE(faulty->guardedFileIntact(earlier));
        EXPECT_EQ(faulty->leftovers(), juce::StringArray());

        panel.themeBox.setSelectedId(2, juce::sendNotificationSync);
        EXPECT_EQ(page.processor->settings.theme, "light");
        EXPECT_EQ(panel.warningLine.getText(), reason);
        EXPECT_TRUE(test::sameColour(panel.warningLine.findColour(juce::Label::textColourId),
                                     theme::palette().error));

        faulty.reset();
        panel.themeBox.setSelectedId(1, juce::sendNotificationSync);
        EXPECT_EQ(panel.warningLine.getText(), "");
        EXPECT_EQ(panel.storageLine.getText(), storedText);
        const LumveySettings next;
        EXPECT_EQ(next.apiKey("anthropic"), "sk-ant-api03-typed");
        EXPECT_EQ(next.theme, "dark");
    }
}

// Counts the times the settings file is put in place from now on: every change that reaches it
// writes it beside itself and renames it over the old one. Both halves of each rename are
// watched, because the kernel folds an event into an unread one just like it, and so would fold
// two writes in a row into one.
class SettingsFileWrites
{
public:
    SettingsFileWrites() : events(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        const auto folder = LumveySettings::configFile().getParentDirectory();
        EXPECT_GE(::inotify_add_watch(events, folder.getFullPathName().toRawUTF8(),
                                      IN_MOVED_FROM | IN_MOVED_TO),
                  0)
            << errno;
    }

    ~SettingsFileWrites() { ::close(events); }

    SettingsFileWrites(const SettingsFileWrites&) = delete;
    SettingsFileWrites& operator=(const SettingsFileWrites&) = delete;

    int count()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(events, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 &&
                    std::string_view(event->name) == "config.json")
                    ++writes;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return writes;
    }

private:
    int events;
    int writes = 0;
};

// Choosing Gemini while a retired Gemini model is stored sets the provider and the model that
// replaces it in one change. With another writer holding the settings lock, the choice waits for
// it once, says so once and holds both, and the next change writes them; with the lock free, one
// write puts both in the file.
TEST(SettingsPanel, ChoosingGeminiOverARetiredModelIsOneChange)
{
    using namespace std::chrono_literals;
    const auto fresh = ProviderRegistry::create("gemini")->defaultModel();
    const juce::String retired = "gemini-2.0-flash";
    struct Case
    {
        const char* name;
        bool lockHeld;
        std::chrono::milliseconds waited;
        juce::String warning;
        int writes; // of the settings file, by the choice
        juce::String providerInFile;
        juce::String modelInFile;
    };
    const Case cases[] = {
        {"the lock free", false, 0ms, "", 1, "gemini", fresh},
        {"another writer holding the lock", true, 2000ms,
         "Could not save the settings: another Lumvey is saving them. Try again.", 0, "anthropic",
         retired},
    };
    const auto entries = ProviderRegistry::entries();
    const auto gemini = std::find_if(entries.begin(), entries.end(),
                                     [](const auto& entry) { return entry.id == "gemini"; });
    const int geminiItem = static_cast<int>(gemini - entries.begin()) + 1; // items count from 1

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SettingsPage page("anthropic");
        auto& settings = page.processor->settings;
        ASSERT_FALSE(settings.setModel("gemini", retired).failed());
        test::ClockedWait clock;
        settings.lockWait = clock.on(settings.lockWait);
        // Another opening of the lock file holds it, as another process's would.
        std::optional<ExclusiveFileLock> holder;
        if (c.lockHeld)
        {
            holder.emplace(LumveySettings::lockFile());
            ASSERT_EQ(holder->error(), 0);
        }
        SettingsFileWrites writes;

        page.panel->providerBox.setSelectedId(geminiItem, juce::sendNotificationSync);
        EXPECT_EQ(clock.paused(), c.waited)
            << "one wait for the lock, not one for the provider and another for the model";
        EXPECT_EQ(page.panel->warningLine.getText(), c.warning);
        EXPECT_EQ(writes.count(), c.writes);
        EXPECT_EQ(settings.providerId, "gemini");
        EXPECT_EQ(settings.model("gemini"), fresh);
        EXPECT_EQ(page.panel->modelBox.getText(), fresh);
        {
            const LumveySettings file;
            EXPECT_EQ(file.providerId, c.providerInFile);
            EXPECT_EQ(file.model("gemini"), c.modelInFile);
        }

        holder.reset();
        page.panel->themeBox.setSelectedId(2, juce::sendNotificationSync);
        EXPECT_EQ(page.panel->warningLine.getText(), "");
        const LumveySettings next;
        EXPECT_EQ(next.providerId, "gemini");
        EXPECT_EQ(next.model("gemini"), fresh);
        EXPECT_EQ(next.theme, "light");
    }
}

// A key the settings file could not hold is refused where it is typed: nothing is stored or
// tested. A key at the cap is stored.
TEST(SettingsPanel, AKeyPastTheCapIsRefusedWhereItIsTyped)
{
    SettingsPage page("openai");
    auto& panel = *page.panel;
    const auto before = LumveySettings::configFile().loadFileAsString();
    const auto atCap = "sk-" + juce::String::repeatedString("k", LumveySettings::longestApiKey - 3);

    page.typeKey(atCap + "k");
    EXPECT_TRUE(page.committed);
    EXPECT_FALSE(page.queuedTest.has_value());
    EXPECT_EQ(panel.warningLine.getText(),
              "That key is too long to store: keys hold at most 4,096 characters.");
    EXPECT_TRUE(test::sameColour(panel.warningLine.findColour(juce::Label::textColourId),
                                 theme::palette().error));
    EXPECT_EQ(page.processor->settings.apiKey("openai"), "");
    EXPECT_EQ(LumveySettings::configFile().loadFileAsString(), before);

    page.typeKey(atCap);
    EXPECT_TRUE(page.queuedTest.has_value());
    EXPECT_EQ(panel.warningLine.getText(), "");
    EXPECT_EQ(panel.storageLine.getText(), storedText);
    EXPECT_EQ(LumveySettings().apiKey("openai"), atCap);
}

// The key field's messages follow the field, through keys and pastes as the user gives them: a
// refusal goes when the field is emptied or edited and when the page is left and shown again,
// and nothing is said to be stored beside it; however the user pastes, a paste replaces a stored
// key's fingerprint rather than joining it, and otherwise goes in at the caret. (The one test of
// the page that uses the clipboard, which all programs on the X server share.)
TEST(SettingsPanel, TheKeyFieldsMessagesFollowTheField)
{
    using Key = juce::KeyPress;
    SettingsPage page("openai");
    auto& panel = *page.panel;
    auto& field = panel.keyEditor;
    const auto tooLong =
        "sk-proj-" + juce::String::repeatedString("k", LumveySettings::longestApiKey - 7);
    const juce::String refusal =
        "That key is too long to store: keys hold at most 4,096 characters.";
    const auto refused = [&]
    {
        EXPECT_EQ(panel.warningLine.getText(), refusal);
        EXPECT_TRUE(test::sameColour(panel.warningLine.findColour(juce::Label::textColourId),
                                     theme::palette().error));
        EXPECT_GT(panel.warningLine.getHeight(), 0);
        EXPECT_FALSE(page.queuedTest.has_value());
        for (const auto& text : test::allTexts(panel))
            EXPECT_FALSE(text.contains("Stored")) << text;
    };
    const auto noRefusal = [&]
    {
        EXPECT_EQ(panel.warningLine.getText(), "");
        EXPECT_EQ(panel.warningLine.getHeight(), 0);
        EXPECT_EQ(panel.storageLine.getText(), storedText);
    };

    {
        SCOPED_TRACE("a key past the cap, refused with no key stored");
        page.paste(tooLong);
        page.pressReturn();
        refused();
        EXPECT_EQ(field.getText(), tooLong);
        EXPECT_EQ(page.processor->settings.apiKey("openai"), "");
        test::writeScreenshot(page.harness.snapshot(), "settings-key-refused");
    }

    {
        SCOPED_TRACE("the field emptied");
        page.emptyKeyField();
        EXPECT_EQ(field.getText(), "");
        noRefusal();
    }

    {
        SCOPED_TRACE("the page left and shown again, as the editor does");
        page.paste(tooLong);
        page.pressReturn();
        refused();
        // Hidden, the field loses the keyboard and commits once more.
        panel.setVisible(false);
        page.holdingTheWorkerOff([&] { field.onFocusLost(); });
        refused();
        panel.setVisible(true);
        panel.refreshFromSettings();
        EXPECT_EQ(field.getText(), "");
        noRefusal();
    }

    {
        SCOPED_TRACE("the field edited");
        page.paste(tooLong);
        page.pressReturn();
        refused();
        page.press(Key(Key::backspaceKey));
        noRefusal();
        page.pressReturn(); // one character shorter, the key is at the cap
        EXPECT_EQ(page.processor->settings.apiKey("openai"), tooLong.dropLastCharacters(1));
        ASSERT_TRUE(page.queuedTest.has_value());
        EXPECT_EQ(field.getText(), page.processor->settings.keyFingerprint("openai"));
    }

    {
        SCOPED_TRACE("a key pasted after the stored key's fingerprint");
        field.setCaretPosition(field.getTotalNumChars());
        page.paste("sk-proj-second5678");
        EXPECT_EQ(field.getText(), "sk-proj-second5678");
        page.pressReturn();
        EXPECT_EQ(page.processor->settings.apiKey("openai"), "sk-proj-second5678");
        EXPECT_EQ(field.getText(), page.processor->settings.keyFingerprint("openai"));
        ASSERT_TRUE(page.queuedTest.has_value());
        EXPECT_EQ(page.queuedTest->apiKey, "sk-proj-second5678");
        noRefusal();
        test::writeScreenshot(page.harness.snapshot(), "settings-key-pasted-over-fingerprint");
    }

    {
        SCOPED_TRACE("a key past the cap pasted over a stored key, then the field emptied");
        page.paste(tooLong);
        EXPECT_EQ(field.getText(), tooLong);
        page.pressReturn();
        refused();
        EXPECT_EQ(page.processor->settings.apiKey("openai"), "sk-proj-second5678");
        page.emptyKeyField();
        noRefusal();
    }

    {
        SCOPED_TRACE("a paste into a key being typed goes in at the caret");
        page.typeText("sk-");
        page.paste("proj-third9012");
        EXPECT_EQ(field.getText(), "sk-proj-third9012");
        page.pressReturn();
        EXPECT_EQ(page.processor->settings.apiKey("openai"), "sk-proj-third9012");
        EXPECT_EQ(LumveySettings().apiKey("openai"), "sk-proj-third9012");
    }

    // Every way of pasting, with any part of the fingerprint selected (six dots, then "9012").
    struct Paste
    {
        const char* what;
        juce::Range<int> selected;
        std::function<void()> paste;
    };
    const auto pressing = [&](Key key)
    {
        return [&page, key]
        {
            page.press(key);
        };
    };
    const Key ctrlV('v', juce::ModifierKeys::commandModifier, 0);
    const Paste pastes[] = {
        {"Ctrl V after the fingerprint", {10, 10}, pressing(ctrlV)},
        {"Shift Insert after the fingerprint",
         {10, 10},
         pressing(Key(Key::insertKey, juce::ModifierKeys::shiftModifier, 0))},
        {"Ctrl V among the dots", {2, 2}, pressing(ctrlV)},
        {"Ctrl V over the last characters", {6, 10}, pressing(ctrlV)},
        {"the field's menu",
         {10, 10},
         [&]
         {
             page.holdingTheWorkerOff(
                 [&]
                 {
                     field.performPopupMenuAction(juce::StandardApplicationCommandIDs::paste);
                     test::drainMessages();
                 });
         }},
    };
    int pasted = 0;
    for (const auto& p : pastes)
    {
        SCOPED_TRACE(p.what);
        ASSERT_EQ(field.getText(), page.processor->settings.keyFingerprint("openai"));
        field.setHighlightedRegion(p.selected);
        const auto key = "sk-proj-paste" + juce::String(++pasted) + "x9012";
        juce::SystemClipboard::copyTextToClipboard(key);
        p.paste();
        EXPECT_EQ(field.getText(), key);
        page.pressReturn();
        EXPECT_EQ(page.processor->settings.apiKey("openai"), key);
    }
}

TEST(SettingsPanel, LayoutAtTheDefaultPageSize)
{
    SettingsPage page("gemini");
    auto& panel = *page.panel;
    EXPECT_EQ(panel.aboutCard, juce::Rectangle<int>(628, 16, 340, 536));
    EXPECT_EQ(panel.mainCard, juce::Rectangle<int>(16, 16, 604, 536));
    EXPECT_EQ(panel.providerBox.getBounds(), juce::Rectangle<int>(142, 32, 462, 28));
    EXPECT_EQ(panel.modelBox.getBounds(), juce::Rectangle<int>(142, 68, 462, 28));
    EXPECT_EQ(panel.keyLink.getBounds(), juce::Rectangle<int>(508, 104, 96, 28));
    EXPECT_EQ(panel.showKeyButton.getBounds(), juce::Rectangle<int>(436, 104, 64, 28));
    EXPECT_EQ(panel.keyEditor.getBounds(), juce::Rectangle<int>(142, 104, 286, 28));
    // No warning; the note (two lines) and the storage line stack under the key row.
    EXPECT_EQ(panel.warningLine.getHeight(), 0);
    EXPECT_EQ(panel.noteLine.getBounds().getY(), 138);
    EXPECT_EQ(panel.noteLine.getX(), 142);
    EXPECT_EQ(panel.storageLine.getY(), panel.noteLine.getBottom());
    EXPECT_EQ(panel.testButton.getBounds(),
              juce::Rectangle<int>(142, panel.storageLine.getBottom() + 8, 140, 36));
    EXPECT_EQ(panel.statusLine.getBounds(),
              juce::Rectangle<int>(290, panel.testButton.getY(), 314, 36));
    EXPECT_EQ(panel.channelBox.getBounds(),
              juce::Rectangle<int>(142, panel.testButton.getBottom() + 32, 96, 28));
    EXPECT_EQ(panel.themeBox.getBounds(),
              juce::Rectangle<int>(142, panel.channelBox.getBottom() + 8, 220, 28));

    // Narrow pages: 272..639 wide give a 240 px about card; below 322 px of main card the
    // field width is 180, and the controls get what is left of it beside the labels.
    page.harness.mount(panel, 600, 568);
    EXPECT_EQ(panel.aboutCard.getWidth(), 240);
    EXPECT_EQ(panel.mainCard.getWidth(), 320);
    EXPECT_EQ(panel.providerBox.getWidth(), 178); // the 180 px field, less than the 178 left
}

TEST(SettingsPanel, Screenshots)
{
    SettingsPage page("gemini");
    page.typeKey("sk-ant-api03-abcdef");
    const auto dark = page.harness.snapshot();
    page.harness.switchTheme(theme::Mode::Light);
    const auto light = page.harness.snapshot();
    test::writeScreenshot(test::sideBySide({dark, light}, juce::Colours::grey, 8),
                          "settings-panel");
    EXPECT_TRUE(test::sameColour(test::pixelAt(dark, 4, 300), theme::darkPalette().panel));
    EXPECT_TRUE(test::sameColour(test::pixelAt(light, 4, 300), theme::lightPalette().panel));
}

} // namespace
} // namespace lumvey

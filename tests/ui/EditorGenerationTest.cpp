#include "ai/LoopbackServer.h"
#include "ai/ProviderRegistry.h"
#include "core/GenerationSpec.h"
#include "core/Key.h"
#include "core/Presets.h"
#include "core/SequenceBounds.h"
#include "plugin/Parameters.h"
#include "support/MessageLoop.h"
#include "support/ParameterValues.h"
#include "support/ScopedVariable.h"
#include "support/SettingsFaults.h"
#include "ui/ComponentHarness.h"
#include "ui/EditorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumvey
{
namespace
{

using test::ComponentHarness;
using test::EditorFixture;
using test::LoopbackExchange;
using test::LoopbackServer;
using test::pumpUntil;
using test::ScopedVariable;
using Controller = GenerationController;

const juce::String ellipsis = juce::String::charToString(static_cast<juce::juce_wchar>(0x2026));
const juce::String dot = juce::String::charToString(static_cast<juce::juce_wchar>(0x00B7));
const juce::String dash = juce::String::charToString(static_cast<juce::juce_wchar>(0x2014));
const juce::String working = "Working" + ellipsis;
const juce::String ollamaName = "Ollama (local)";

// No key of the developer's environment may reach a test, and no test reaches the machine's own
// Ollama server: the local address is a closed port unless a test serves one of its own.
struct KeyVariablesCleared
{
    KeyVariablesCleared()
    {
        for (const auto& row : ProviderRegistry::entries())
            variables.push_back(std::make_unique<ScopedVariable>(
                LumveySettings::environmentVariableFor(row.id).toStdString(), std::nullopt));
        variables.push_back(std::make_unique<ScopedVariable>(
            "LUMVEY_OLLAMA_URL",
            "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort())));
    }
    std::vector<std::unique_ptr<ScopedVariable>> variables;
};

// A model answer in C major that fills four 4/4 bars exactly, so it needs no repair.
const std::string answerHead =
    R"({"key":"C","mode":"major","bpm":110,"timeSignature":"4/4","analysis":"I vi IV V",)"
    R"("description":"Lift","chords":[{"symbol":"C","degree":"I","startBeat":0,"beats":4},)"
    R"({"symbol":"Am","degree":"vi","startBeat":4,"beats":4},)";
const std::string answerTail = R"({"symbol":"F","degree":"IV","startBeat":8,"beats":4},)"
                               R"({"symbol":"G","degree":"V","startBeat":12,"beats":4}]})";

std::string jsonEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string contentEvent(const std::string& text)
{
    return R"(data: {"model":"test-model","choices":[{"index":0,"delta":{"content":")" +
           jsonEscaped(text) + "\"}}]}\n\n";
}

const std::string finishEvents =
    R"(data: {"model":"test-model","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
    "\n\ndata: [DONE]\n\n";

// A local Ollama server of the test, reached through LUMVEY_OLLAMA_URL. It streams the answer in
// two parts: the first two chords once `gate` reaches 1, the rest once it reaches 2; with `hold`
// it sends the first part (when `holdAfterHead`) and then waits for the client to hang up. A
// connection test (a request without streaming) is answered once `answerTests` is set.
class OllamaServer
{
public:
    OllamaServer()
        : server([this](LoopbackExchange& ex) { serve(ex); }),
          address("LUMVEY_OLLAMA_URL", server.url())
    {
    }

    std::atomic<int> gate{2};
    std::atomic<bool> hold{false};
    std::atomic<bool> holdAfterHead{false};
    std::atomic<bool> answerTests{false};
    std::atomic<int> streamsBegun{0};
    std::atomic<int> hungUp{0};
    std::atomic<int> finished{0};
    std::atomic<int> testsAsked{0};

    std::vector<test::LoopbackRequest> chats() const
    {
        std::vector<test::LoopbackRequest> found;
        for (const auto& request : server.requests())
            if (request.target == "/v1/chat/completions")
                found.push_back(request);
        return found;
    }

    LoopbackServer server;

private:
    bool waitForGate(LoopbackExchange& ex, int stage)
    {
        while (gate.load() < stage)
            if (!ex.pause(2))
                return false;
        return true;
    }

    void answerTest(LoopbackExchange& ex)
    {
        ++testsAsked;
        while (!answerTests.load())
            if (!ex.pause(2))
                return;
        ex.respond(200, R"({"model":"test-model","choices":[{"index":0,"message":)"
                        R"({"role":"assistant","content":"{\"ok\":true}"},)"
                        R"("finish_reason":"stop"}]})");
    }

    void serve(LoopbackExchange& ex)
    {
        if (ex.request().target == "/v1/models")
        {
            ex.respond(200, R"({"data":[{"id":"zeta"},{"id":"alpha"}]})");
            return;
        }
        if (ex.request().body.find(R"("stream":true)") == std::string::npos)
        {
            answerTest(ex);
            return;
        }
        ex.beginChunked();
        ++streamsBegun;
        if (hold)
        {
            if (holdAfterHead)
                ex.sendChunk(contentEvent(answerHead));
            if (ex.waitForClientClose(20000))
                ++hungUp;
            ++finished;
            return;
        }
        if (waitForGate(ex, 1) && ex.sendChunk(contentEvent(answerHead)) && waitForGate(ex, 2))
        {
            ex.sendChunk(contentEvent(answerTail));
            ex.sendChunk(finishEvents);
            ex.endChunks();
        }
        ++finished;
    }

    ScopedVariable address;
};

// The editor of a processor in a fresh home, mounted at its default size, with a clock for the
// 300 ms guard that moves only when the test moves it. It records every status the status line
// showed (repeats dropped) and every progression the views were handed, in order.
class EditorGeneration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every press must reach the server; the answer cache is the controller's own business.
        processor().settings.cacheEnabled = false;
        harness.mount(editor(), 1000, 720);
        editor().generateClock = [this]
        {
            return now;
        };
        auto showStatus = processor().onStatusChanged;
        processor().onStatusChanged = [this, showStatus]
        {
            showStatus();
            const auto shown = editor().statusLabel.getText();
            if (statuses.empty() || statuses.back() != shown)
                statuses.push_back(shown);
        };
        auto showSequence = processor().onSequenceChanged;
        processor().onSequenceChanged = [this, showSequence]
        {
            showSequence();
            sequences.push_back(*processor().currentSequence());
        };
    }

    LumveyEditor& editor() { return *fixture.editor; }
    LumveyProcessor& processor() { return *fixture.processor; }
    Controller& generation() { return fixture.processor->generation; }

    // The user picks the provider (and its model) on the settings page and comes back.
    void useProvider(const juce::String& id, const juce::String& model = {})
    {
        harness.click(editor().pageTabs[1]->getBounds().getCentre());
        processor().settings.setProviderId(id);
        processor().settings.setModel(id, model);
        harness.click(editor().pageTabs[0]->getBounds().getCentre());
    }

    juce::Point<int> centreOf(const juce::Component& component)
    {
        return test::boundsWithin(component, editor()).getCentre();
    }

    void type(const juce::String& prompt)
    {
        auto& bar = editor().promptBar;
        bar.promptEditor.setText(prompt, true);
        ASSERT_TRUE(pumpUntil(
            [&] { return bar.generateButton.isEnabled() == prompt.trim().isNotEmpty(); }));
    }

    void clickGenerate() { harness.click(centreOf(editor().promptBar.generateButton)); }

    // Types the prompt and presses Generate, one second after the last press.
    void generate(const juce::String& prompt)
    {
        type(prompt);
        now += 1000;
        clickGenerate();
    }

    // Runs the overlay's display refresh until it reaches the phase.
    bool overlayReaches(GenerationOverlay::Phase phase)
    {
        auto& overlay = editor().generationOverlay;
        return pumpUntil(
            [&]
            {
                overlay.tick();
                return overlay.getPhase() == phase;
            });
    }

    // A model request that the local server never answers, with the overlay shown over it.
    void generateUnanswered(OllamaServer& server)
    {
        server.hold = true;
        useProvider("ollama", "test-model");
        generate("slow dark techno");
        ASSERT_TRUE(
            pumpUntil([&] { return server.streamsBegun.load() == 1 && !sequences.empty(); }));
        ASSERT_TRUE(overlayReaches(GenerationOverlay::Phase::Visible));
        ASSERT_TRUE(busyEverywhere());
    }

    void showPage(LumveyEditor::Page page)
    {
        harness.click(editor().pageTabs[static_cast<int>(page)]->getBounds().getCentre());
        ASSERT_EQ(editor().page, page);
    }

    bool settled()
    {
        if (editor().awaitingResult || generation().state.load() == Controller::Working)
            return false;
        const juce::ScopedLock scoped(generation().lock);
        return generation().pendingOutcomes.empty() && !generation().hasPendingJob;
    }

    // Waits until the worker has answered and its take was handed to the views.
    void waitUntilSettled()
    {
        ASSERT_TRUE(pumpUntil([this] { return settled(); }));
    }

    std::shared_ptr<const Sequence> current() { return processor().currentSequence(); }

    bool busyEverywhere()
    {
        auto& e = editor();
        return e.promptBar.generating && e.promptBar.generateButton.getButtonText() == "Cancel" &&
               e.promptBar.promptEditor.isReadOnly() && !e.scaleFeelBar.notGenerating &&
               !e.scaleFeelBar.keyBox.isEnabled() && !e.scaleFeelBar.modeBox.isEnabled() &&
               !e.scaleFeelBar.lockButton.isEnabled() &&
               e.generationOverlay.getPhase() != GenerationOverlay::Phase::Hidden;
    }

    bool idleEverywhere()
    {
        auto& e = editor();
        return !e.awaitingResult && !e.promptBar.generating &&
               e.promptBar.generateButton.getButtonText() == "Generate" &&
               !e.promptBar.promptEditor.isReadOnly() && e.scaleFeelBar.notGenerating &&
               e.scaleFeelBar.keyBox.isEnabled() && e.scaleFeelBar.modeBox.isEnabled() &&
               e.scaleFeelBar.lockButton.isEnabled() == e.scaleFeelBar.aiMode &&
               e.generationOverlay.getPhase() != GenerationOverlay::Phase::Pending &&
               e.generationOverlay.getPhase() != GenerationOverlay::Phase::Visible;
    }

    float parameterValue(const char* id) { return test::plainValue(processor().parameters, id); }

    void setParameter(const char* id, float value)
    {
        test::setPlainValue(processor().parameters, id, value);
    }

    KeyVariablesCleared noKeys;
    EditorFixture fixture;
    ComponentHarness harness;
    juce::uint32 now = 100000;
    std::vector<juce::String> statuses;
    std::vector<Sequence> sequences;
};

std::uint64_t seedFor(const std::string& prompt, int take)
{
    auto seed = hashText(prompt);
    if (take > 0)
        seed ^= hashText("take " + std::to_string(take));
    return seed;
}

juce::String modelLabel(const juce::String& model)
{
    return ollamaName + " " + dot + " " + model;
}

// Whether the texts appear in this order among the shown ones (others may come between).
bool showedInOrder(const std::vector<juce::String>& shown, const std::vector<juce::String>& texts)
{
    size_t next = 0;
    for (const auto& text : shown)
        if (next < texts.size() && text == texts[next])
            ++next;
    return next == texts.size();
}

// One press with a model on the local server, followed step by step: the busy state at once,
// the preview take while the model is asked, a provisional take from the first chords of the
// stream, and the final take that replaces it and ends the busy state.
TEST_F(EditorGeneration, ModelTakeArrivesThroughPreviewAndProvisionalTakes)
{
    OllamaServer server;
    server.gate = 0;
    useProvider("ollama", "test-model");
    const auto undoBefore = processor().undoCount();

    generate("dreamy pop in C major");
    EXPECT_TRUE(editor().awaitingResult);
    EXPECT_TRUE(busyEverywhere());
    EXPECT_EQ(editor().statusLabel.getText(), working);
    // The press's undo step waits for its first take.
    EXPECT_EQ(processor().undoCount(), undoBefore);

    // The preview: a built-in take at once, while the model has not answered yet.
    ASSERT_TRUE(pumpUntil([&] { return sequences.size() == 1; }));
    EXPECT_EQ(processor().undoCount(), undoBefore + 1);
    ASSERT_TRUE(pumpUntil([&] { return statuses.back() == "Asking " + ollamaName + ellipsis; }));
    EXPECT_EQ(sequences[0].sourceLabel, "Built-in");
    EXPECT_EQ(sequences[0].seed, seedFor("dreamy pop in C major", 0));
    EXPECT_TRUE(editor().awaitingResult);
    EXPECT_TRUE(busyEverywhere());
    EXPECT_EQ(editor().generationOverlay.getMessage(), "Asking " + ollamaName + ellipsis);
    test::writeScreenshot(harness.snapshot(), "editor-generation-asking");

    // The first two chords of the stream replace the preview provisionally.
    server.gate = 1;
    ASSERT_TRUE(pumpUntil([&] { return sequences.size() == 2; }));
    const auto provisional = ollamaName + " " + dot + " 2 chords so far" + ellipsis;
    EXPECT_EQ(juce::String(sequences[1].sourceLabel), provisional);
    EXPECT_EQ(sequences[1].steps.size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return statuses.back() == provisional; }));
    EXPECT_TRUE(busyEverywhere());

    server.gate = 2;
    waitUntilSettled();
    // The rest of the stream may show once more as a provisional take before the final one.
    ASSERT_GE(sequences.size(), 3u);
    for (size_t i = 2; i + 1 < sequences.size(); ++i)
        EXPECT_TRUE(juce::String(sequences[i].sourceLabel).contains("chords so far"));
    EXPECT_EQ(juce::String(current()->sourceLabel), modelLabel("test-model"));
    EXPECT_EQ(current()->steps.size(), 4u);
    EXPECT_EQ(current()->seed, seedFor("dreamy pop in C major", 0));
    EXPECT_TRUE(idleEverywhere());
    EXPECT_EQ(editor().statusLabel.getText(), modelLabel("test-model"));
    EXPECT_TRUE(showedInOrder(
        statuses, {working, "Preview " + dot + " asking " + ollamaName + ellipsis,
                   "Asking " + ollamaName + ellipsis, provisional, modelLabel("test-model")}));
    // One press, one undo step: the takes that follow replace each other without adding any.
    EXPECT_EQ(processor().undoCount(), undoBefore + 1);
    processor().undo();
    EXPECT_TRUE(current()->steps.empty());

    const auto chats = server.chats();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_NE(chats[0].body.find(R"("model":"test-model")"), std::string::npos);
    EXPECT_EQ(chats[0].header("Authorization"), "");
}

// What each press sends: the current progression when the prompt is new and something is on
// the timeline; a fresh take, with a seed of its own and a preview, when the prompt repeats.
TEST_F(EditorGeneration, InstructionCarriesTheProgressionOrAskForAFreshTake)
{
    struct Case
    {
        const char* what;
        std::vector<juce::String> prompts;
        bool sendsProgression;
        int take;
        bool preview;
    };
    const std::vector<Case> cases{
        {"first prompt on an empty timeline", {"moody jazz"}, false, 0, true},
        {"a new prompt revises the timeline",
         {"moody jazz", "moody jazz, brighter"},
         true,
         0,
         false},
        {"the same prompt again", {"moody jazz", "moody jazz"}, false, 1, true},
        {"and once more", {"moody jazz", "moody jazz", "moody jazz"}, false, 2, true},
        {"one character changed after takes",
         {"moody jazz", "moody jazz", "moody jazz!"},
         true,
         0,
         false},
        {"case counts", {"moody jazz", "Moody jazz"}, true, 0, false},
    };
    OllamaServer server;
    useProvider("ollama", "test-model");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty timeline and a forgotten last prompt.
        processor().setSequence({}, false);
        generation().lastPrompt = {};
        generation().take = 0;
        for (const auto& prompt : c.prompts)
        {
            sequences.clear();
            generate(prompt);
            waitUntilSettled();
        }
        const auto prompt = c.prompts.back().toStdString();
        const auto body = server.chats().back().body;
        EXPECT_EQ(body.find("already on the timeline") != std::string::npos, c.sendsProgression);
        const auto takeLine = "- This is take " + std::to_string(c.take + 1);
        EXPECT_EQ(body.find(takeLine) != std::string::npos, c.take > 0);
        EXPECT_EQ(generation().take, c.take);
        ASSERT_FALSE(sequences.empty());
        EXPECT_EQ(sequences.front().sourceLabel == "Built-in", c.preview);
        EXPECT_EQ(juce::String(sequences.back().sourceLabel), modelLabel("test-model"));
        EXPECT_EQ(sequences.back().seed, seedFor(prompt, c.take));
        EXPECT_EQ(sequences.back().prompt, prompt);
        EXPECT_TRUE(idleEverywhere());
    }
}

// The provider decides whether a request is made, whether a preview shows and what the status
// line says; a provider that needs a key it lacks never gets asked.
TEST_F(EditorGeneration, ProviderDecidesRequestPreviewAndStatus)
{
    struct Case
    {
        const char* what;
        juce::String providerId;
        juce::String storedModel;
        bool requested;
        juce::String requestedModel;
        std::vector<juce::String> shown; // in this order, after "Working..."
        bool preview;
    };
    const auto missingKey =
        "Add a Google Gemini key in Settings to use AI, or keep generating offline.";
    const auto previewLabel = "Preview " + dot + " asking " + ollamaName + ellipsis;
    const std::vector<Case> cases{
        {"local server, stored model",
         "ollama",
         "test-model",
         true,
         "test-model",
         {previewLabel, modelLabel("test-model")},
         true},
        {"local server, no model stored: the server's first model",
         "ollama",
         {},
         true,
         "alpha",
         {previewLabel, modelLabel("alpha")},
         true},
        {"Gemini without a key",
         "gemini",
         {},
         false,
         {},
         {"Built-in " + dash + " " + missingKey, "Built-in"},
         false},
    };
    OllamaServer server;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        processor().setSequence({}, false);
        useProvider(c.providerId, c.storedModel);
        const auto chatsBefore = server.chats().size();
        statuses.clear();
        sequences.clear();

        generate("four chords of warm pop");
        waitUntilSettled();

        EXPECT_EQ(server.chats().size(), chatsBefore + (c.requested ? 1 : 0));
        if (c.requested)
        {
            EXPECT_NE(server.chats().back().body.find("\"model\":\"" +
                                                      c.requestedModel.toStdString() + "\""),
                      std::string::npos);
        }
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front(), working);
        EXPECT_TRUE(showedInOrder(statuses, c.shown));
        EXPECT_EQ(statuses.back(), c.shown.back());
        ASSERT_FALSE(sequences.empty());
        EXPECT_EQ(sequences.front().sourceLabel == "Built-in", c.preview || !c.requested);
        EXPECT_EQ(juce::String(sequences.back().sourceLabel),
                  c.requested ? modelLabel(c.requestedModel) : juce::String("Built-in"));
        EXPECT_TRUE(idleEverywhere());
    }
    // Without a key nothing was queued, and the flag that stops a running request stays set.
    EXPECT_FALSE(generation().hasPendingJob);
    EXPECT_TRUE(generation().cancelRequested.load());
    EXPECT_TRUE(editor().promptBar.keyButton.isVisible());
}

// A job still waiting for the worker when a missing key gives the built-in take is dropped, so
// it can never replace that take afterwards.
TEST_F(EditorGeneration, AMissingKeyDropsAJobStillWaiting)
{
    OllamaServer server;
    GenerationController::Job waiting;
    waiting.kind = GenerationController::Job::Generate;
    waiting.providerId = "ollama";
    waiting.model = "test-model";
    useProvider("gemini");
    {
        // The worker cannot take the waiting job before the press; the lock is re-entrant.
        const juce::ScopedLock scoped(generation().lock);
        generation().submit(waiting);
        generate("four chords of warm pop");
    }
    waitUntilSettled();
    // The worker looks for a waiting job at least every 250 ms.
    EXPECT_FALSE(pumpUntil([&] { return !server.chats().empty(); }, 1000));
    ASSERT_FALSE(sequences.empty());
    EXPECT_EQ(sequences.back().sourceLabel, "Built-in");
    EXPECT_EQ(statuses.back(), "Built-in");
}

// The built-in provider answers on the worker: no preview, no asking text.
TEST_F(EditorGeneration, BuiltInProviderAnswersOnTheWorker)
{
    useProvider("local");
    generate("sad piano ballad");
    EXPECT_EQ(editor().statusLabel.getText(), working);
    waitUntilSettled();
    ASSERT_EQ(sequences.size(), 1u);
    EXPECT_FALSE(sequences[0].steps.empty());
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], working);
    EXPECT_EQ(statuses[1], generation().currentStatus());
    EXPECT_TRUE(idleEverywhere());
}

// A press within 300 ms of the last accepted one (while busy the button cancels, so such a
// press comes once the take has arrived) records an undo step but queues nothing, makes no
// take and does not count; nothing is left running, so the editor is idle again at once and
// the status line shows what it showed before.
TEST_F(EditorGeneration, PressesWithin300msAreDropped)
{
    struct Case
    {
        juce::uint32 gapMs;
        bool samePrompt;
        bool accepted;
    };
    const std::vector<Case> cases{
        {0, true, false},  {100, true, false}, {299, false, false},
        {300, true, true}, {300, false, true}, {5000, true, true},
    };
    for (const auto* providerId : {"gemini", "local"})
    {
        useProvider(providerId);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << providerId << ", " << c.gapMs
                                              << " ms later, same prompt " << c.samePrompt);
            generation().lastPrompt = {};
            generation().take = 0;
            generate("bright house in A minor");
            waitUntilSettled();
            const auto firstPress = now;
            const auto shown = editor().statusLabel.getText();
            const auto undoBefore = processor().undoCount();
            sequences.clear();

            if (!c.samePrompt)
                type("bright house in A minor, darker");
            now += c.gapMs;
            clickGenerate();

            EXPECT_EQ(generation().lastGenerateMs, c.accepted ? now : firstPress);
            EXPECT_EQ(generation().take, c.accepted && c.samePrompt ? 1 : 0);
            EXPECT_EQ(generation().lastPrompt, c.accepted && !c.samePrompt
                                                   ? "bright house in A minor, darker"
                                                   : "bright house in A minor");
            if (c.accepted)
            {
                EXPECT_TRUE(busyEverywhere());
                EXPECT_EQ(editor().statusLabel.getText(), working);
            }
            else
            {
                EXPECT_TRUE(idleEverywhere());
                EXPECT_EQ(editor().statusLabel.getText(), shown);
            }

            waitUntilSettled();
            EXPECT_EQ(sequences.size(), c.accepted ? 1u : 0u);
            // A dropped press brings no take, so it records no undo step either.
            EXPECT_EQ(processor().undoCount(), undoBefore + (c.accepted ? 1 : 0));
            EXPECT_TRUE(idleEverywhere());
        }
    }
}

// The overlay belongs to the compose page: while a generation runs it never lies over the
// settings page, whose controls all take their own clicks, and it is back in place on return.
TEST_F(EditorGeneration, TheOverlayNeverCoversTheSettingsPage)
{
    OllamaServer server;
    generateUnanswered(server);
    auto& overlay = editor().generationOverlay;
    const auto overCompose = overlay.getBounds();
    EXPECT_EQ(overCompose, juce::Rectangle<int>(8, 126, 984, 494));

    showPage(LumveyEditor::Page::Settings);
    EXPECT_EQ(generation().state.load(), Controller::Working);
    EXPECT_EQ(overlay.getPhase(), GenerationOverlay::Phase::Visible);
    EXPECT_EQ(overlay.getBounds(), juce::Rectangle<int>(0, 0, 0, 0));
    auto& settings = editor().settingsPanel;
    for (juce::Component* control : std::initializer_list<juce::Component*>{
             &settings.providerBox, &settings.modelBox, &settings.testButton, &settings.channelBox,
             &settings.themeBox})
    {
        auto* hit = editor().getComponentAt(centreOf(*control));
        EXPECT_TRUE(hit == control || control->isParentOf(hit))
            << test::textOf(*control) << " is covered";
    }
    test::writeScreenshot(harness.snapshot(), "editor-settings-while-generating");

    showPage(LumveyEditor::Page::Compose);
    EXPECT_EQ(overlay.getBounds(), overCompose);
    EXPECT_TRUE(busyEverywhere());
    clickGenerate(); // Cancel
    EXPECT_TRUE(pumpUntil([&] { return server.hungUp.load() == 1 && settled(); }));
}

// A connection test stops the generation that is waiting for the model. The compose page is
// usable again as soon as the test is under way, and the status line shows the test's status;
// the stopped request brings nothing more, and cancelling on the compose page leaves the test
// alone.
TEST_F(EditorGeneration, AConnectionTestThatStopsAGenerationLeavesTheComposePageUsable)
{
    OllamaServer server;
    generateUnanswered(server);
    const auto undoCount = processor().undoCount();
    const auto takes = sequences.size();

    showPage(LumveyEditor::Page::Settings);
    auto& settings = editor().settingsPanel;
    harness.click(centreOf(settings.testButton));
    const auto testing = "Testing " + ollamaName + ellipsis;
    ASSERT_TRUE(pumpUntil([&] { return editor().statusLabel.getText() == testing; }));
    EXPECT_TRUE(idleEverywhere());
    EXPECT_FALSE(settings.testButton.isEnabled()) << "the test is still running";
    ASSERT_TRUE(pumpUntil([&] { return server.hungUp.load() == 1; }));

    showPage(LumveyEditor::Page::Compose);
    EXPECT_TRUE(idleEverywhere());
    EXPECT_TRUE(overlayReaches(GenerationOverlay::Phase::Hidden));
    ASSERT_TRUE(pumpUntil([&] { return server.testsAsked.load() == 1; }));
    harness.pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(generation().cancelRequested.load()) << "Escape stopped the connection test";

    server.answerTests = true;
    ASSERT_TRUE(pumpUntil([&] { return settings.testButton.isEnabled(); }));
    const auto connected = "Connected. " + ollamaName + " answered as test-model.";
    EXPECT_EQ(settings.statusLine.getText(), connected);
    EXPECT_EQ(editor().statusLabel.getText(), connected);
    EXPECT_TRUE(idleEverywhere());
    EXPECT_EQ(sequences.size(), takes);
    EXPECT_EQ(current()->sourceLabel, "Built-in");
    EXPECT_EQ(processor().undoCount(), undoCount);

    // The next press is a generation of its own again.
    generate("slow dark techno, brighter");
    EXPECT_TRUE(busyEverywhere());
    ASSERT_TRUE(pumpUntil([&] { return server.streamsBegun.load() == 2; }));
    EXPECT_TRUE(busyEverywhere());
    clickGenerate(); // Cancel
    EXPECT_TRUE(idleEverywhere());
    EXPECT_TRUE(pumpUntil([&] { return server.hungUp.load() == 2 && settled(); }));
}

// A chord count the prompt states sets the Chords chooser before the request, when the chooser
// offers it.
TEST_F(EditorGeneration, StatedChordCountSetsTheChordsChooser)
{
    struct Case
    {
        const char* prompt;
        int chords; // the parameter afterwards; it starts at 3
    };
    const std::vector<Case> cases{
        {"warm pop with 8 chords", 8},
        {"16 chords of ambient", 16},
        {"20 chords of ambient", 3},
        {"warm pop", 3},
    };
    useProvider("gemini");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.prompt);
        setParameter(parameterIds::chords, 3.0f);
        generate(c.prompt);
        EXPECT_EQ(parameterValue(parameterIds::chords), static_cast<float>(c.chords));
        waitUntilSettled();
        type({});
        EXPECT_EQ(editor().promptBar.chordsBox.getSelectedId(), c.chords + 1);
    }
}

// Cancel at each stage of a request: what has arrived stays, nothing from the model lands
// afterwards, the status line empties and the bar is idle again.
TEST_F(EditorGeneration, CancelKeepsWhatArrivedAndStopsTheRequest)
{
    struct Case
    {
        const char* what;
        bool holdAfterHead;
        int waitForTakes; // progressions handed to the views before the cancel
        juce::String keptLabel;
    };
    const std::vector<Case> cases{
        {"at once: the queued preview still arrives", false, 0, "Built-in"},
        {"while the preview shows", false, 1, "Built-in"},
        {"after the first chords", true, 2, ollamaName + " " + dot + " 2 chords so far" + ellipsis},
    };
    OllamaServer server;
    server.hold = true;
    useProvider("ollama", "test-model");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        server.holdAfterHead = c.holdAfterHead;
        const auto finishedBefore = server.finished.load();
        const auto chatsBefore = server.chats().size();
        processor().setSequence({}, false);
        sequences.clear();
        const auto undoCount = processor().undoCount();

        generate("eerie cinematic drone");
        ASSERT_TRUE(pumpUntil([&] { return sequences.size() >= (size_t)c.waitForTakes; }));
        clickGenerate(); // the button reads Cancel while busy
        EXPECT_TRUE(idleEverywhere());

        // The worker may have taken the job before the cancel; then the request it made ends.
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                return server.finished.load() - finishedBefore ==
                           (int)(server.chats().size() - chatsBefore) &&
                       settled();
            }));
        // The messages the settled worker posted are all delivered now.
        test::drainMessages();

        EXPECT_EQ(server.hungUp.load(), server.finished.load());
        ASSERT_FALSE(sequences.empty());
        EXPECT_EQ(juce::String(current()->sourceLabel), c.keptLabel);
        EXPECT_EQ(editor().statusLabel.getText(), "");
        // The takes that arrived, one or several, make the press's one undo step.
        EXPECT_EQ(processor().undoCount(), undoCount + 1);
        EXPECT_TRUE(idleEverywhere());
    }
}

// A take the processor refuses (here one whose chord is longer than a saved state holds) leaves
// the undo history as it was: no step that undoes nothing, and what was undone can still be
// redone. The next press whose take is published records exactly one step, the progression
// before it, and only then clears the redo side. Both roads that take on the message thread: a
// provider without its key, and Internal mode.
TEST_F(EditorGeneration, ARefusedTakeLeavesTheUndoHistoryAsItWas)
{
    struct Case
    {
        const char* what;
        bool internal;
    };
    const Case cases[] = {
        {"AI mode, Google Gemini without a key", false},
        {"Internal mode", true},
    };
    useProvider("gemini");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.internal)
            harness.click(centreOf(editor().promptBar.internalLabel));
        else
            type("warm lo-fi in D minor");

        // C Am F G, one step to undo and one to redo.
        processor().setSequence(test::fourChords(), false);
        processor().moveStep(0, 1);
        processor().moveStep(1, 1);
        processor().undo();
        const auto shown = current();
        ASSERT_EQ(test::chordNames(*shown), "Am C F G");
        ASSERT_EQ(processor().undoCount(), 1);
        ASSERT_EQ(processor().redoCount(), 1);

        now += 1000;
        clickGenerate();
        {
            const juce::ScopedLock scoped(generation().lock);
            ASSERT_EQ(generation().pendingOutcomes.size(), 1u);
            auto& take = generation().pendingOutcomes.front().sequence;
            take.steps.front().duration = Beats{static_cast<int>(bounds::longestStepTicks) + 1};
        }
        waitUntilSettled();

        EXPECT_EQ(editor().statusLabel.getText(), "A chord lasts at most 1,024 beats");
        EXPECT_EQ(current(), shown);
        EXPECT_EQ(processor().undoCount(), 1);
        EXPECT_EQ(processor().redoCount(), 1);
        EXPECT_TRUE(idleEverywhere());
        processor().redo();
        EXPECT_EQ(test::chordNames(*current()), "Am F C G");
        processor().undo();
        processor().undo();
        EXPECT_EQ(test::chordNames(*current()), "C Am F G");
        processor().redo();
        ASSERT_EQ(current()->steps, shown->steps);

        // The same press again, with its take published.
        now += 1000;
        sequences.clear();
        clickGenerate();
        waitUntilSettled();
        ASSERT_EQ(sequences.size(), 1u);
        EXPECT_EQ(current()->sourceLabel, "Built-in");
        EXPECT_EQ(processor().undoCount(), 2);
        EXPECT_EQ(processor().redoCount(), 0);
        processor().undo();
        EXPECT_EQ(current()->steps, shown->steps);
        processor().undo();
        EXPECT_EQ(test::chordNames(*current()), "C Am F G");

        harness.click(centreOf(editor().promptBar.aiLabel));
    }
}

// Internal mode makes the preset's take on the message thread: the key from the Key chooser
// with the preset's own mode, a prompt naming preset, key and length, and a take number that
// counts presses since the preset was chosen.
TEST_F(EditorGeneration, InternalModeTakesAPresetInTheChosenKey)
{
    struct Case
    {
        int presetIndex;
        int keyId; // Key chooser item: tonic + 1
        int bars;
        int bpm;
    };
    const auto& presets = progressionPresets();
    const int last = static_cast<int>(presets.size()) - 1;
    const std::vector<Case> cases{
        {0, 1, 4, 110},
        {5, 7, 1, 90},
        {last, 12, 64, 140},
    };
    OllamaServer server; // must stay untouched
    useProvider("ollama", "test-model");
    harness.click(centreOf(editor().promptBar.internalLabel));
    ASSERT_EQ(editor().promptBar.composeMode, PromptBar::ComposeMode::Internal);
    for (const auto& c : cases)
    {
        const auto& preset = presets[(size_t)c.presetIndex];
        SCOPED_TRACE(preset.id);
        editor().promptBar.presetBox.setSelectedId(c.presetIndex + 1, juce::sendNotificationSync);
        editor().scaleFeelBar.keyBox.setSelectedId(c.keyId, juce::dontSendNotification);
        // The Mode chooser shows a mode of its own; the preset's mode wins.
        editor().scaleFeelBar.modeBox.setSelectedItemIndex(preset.mode == Mode::Locrian ? 0 : 6,
                                                           juce::dontSendNotification);
        setParameter(parameterIds::bars, static_cast<float>(c.bars));
        setParameter(parameterIds::bpm, static_cast<float>(c.bpm));
        const auto undoBefore = processor().undoCount();

        std::vector<Sequence> takes;
        for (int press = 0; press < 3; ++press)
        {
            sequences.clear();
            statuses.clear();
            now += 1000;
            clickGenerate();
            EXPECT_EQ(editor().promptBar.presetTake, (std::uint64_t)press + 1);
            waitUntilSettled();
            ASSERT_EQ(sequences.size(), 1u);
            takes.push_back(sequences[0]);
            EXPECT_EQ(statuses, (std::vector<juce::String>{working, "Built-in"}));
        }
        EXPECT_EQ(processor().undoCount(), undoBefore + 3);

        const Key key{c.keyId - 1, preset.mode};
        for (const auto& take : takes)
        {
            EXPECT_EQ(take.presetId, preset.id);
            EXPECT_EQ(take.key, key);
            EXPECT_EQ(take.bpm, c.bpm);
            EXPECT_EQ(take.prompt, preset.label() + ", " + keyName(key) + ", " +
                                       std::to_string(c.bars) + " bars");
        }
        EXPECT_NE(takes[1].seed, takes[0].seed);
        EXPECT_NE(takes[2].seed, takes[1].seed);

        // Choosing another preset and coming back starts again at the preset as written.
        editor().promptBar.presetBox.setSelectedId(c.presetIndex == 0 ? 2 : 1,
                                                   juce::sendNotificationSync);
        editor().promptBar.presetBox.setSelectedId(c.presetIndex + 1, juce::sendNotificationSync);
        EXPECT_EQ(editor().promptBar.presetTake, 0u);
        now += 1000;
        clickGenerate();
        waitUntilSettled();
        EXPECT_EQ(current()->seed, takes[0].seed);
        EXPECT_EQ(current()->steps.size(), takes[0].steps.size());
        EXPECT_TRUE(idleEverywhere());
    }
    EXPECT_TRUE(server.chats().empty());
}

// A built-in take drops the model request of an earlier press, whether the worker has not
// taken it yet (it is never sent) or is already waiting for the answer (it hangs up); the
// model's answer never lands.
TEST_F(EditorGeneration, InternalTakeDropsAModelRequest)
{
    for (const bool running : {false, true})
    {
        SCOPED_TRACE(running ? "the worker is waiting for the answer" : "the job is still queued");
        OllamaServer server;
        server.hold = true;
        useProvider("ollama", "test-model");
        sequences.clear();
        if (running)
        {
            generate("glitchy techno");
            // Only a chat request shows that the worker took the job: the same server also
            // answers requests for its model list.
            ASSERT_TRUE(pumpUntil([&] { return server.chats().size() == 1; }));
            ASSERT_TRUE(pumpUntil([&] { return !sequences.empty(); }));
            // The bar's built-in Generate, as it arrives while the model is still being asked.
            editor().promptBar.onGenerateInternal();
        }
        else
        {
            // The worker cannot take the job before the built-in take; the lock is re-entrant.
            const juce::ScopedLock scoped(generation().lock);
            generate("glitchy techno");
            editor().promptBar.onGenerateInternal();
            EXPECT_FALSE(generation().hasPendingJob);
        }
        waitUntilSettled();
        ASSERT_TRUE(pumpUntil([&] { return server.finished.load() == (running ? 1 : 0); }));
        // Anything the worker still had in hand has arrived once it has settled again and the
        // messages it posted are delivered.
        waitUntilSettled();
        test::drainMessages();
        EXPECT_EQ(server.chats().size(), running ? 1u : 0u);
        EXPECT_EQ(server.hungUp.load(), server.finished.load());
        EXPECT_EQ(current()->presetId, progressionPresets().front().id);
        EXPECT_EQ(current()->sourceLabel, "Built-in");
        EXPECT_EQ(sequences.back().sourceLabel, "Built-in");
        EXPECT_FALSE(generation().hasPendingJob);
        EXPECT_TRUE(idleEverywhere());
    }
}

// The compose mode is stored when the user switches it, and the timeline and the scale lock
// follow; a progression made from a preset selects that preset in Internal mode.
TEST_F(EditorGeneration, ComposeModeSwitchIsStoredAndFollowed)
{
    struct Case
    {
        const char* what;
        std::function<juce::Component&(PromptBar&)> control;
        PromptBar::ComposeMode mode;
        juce::String stored;
    };
    const std::vector<Case> cases{
        {"Internal label", [](PromptBar& bar) -> juce::Component& { return bar.internalLabel; },
         PromptBar::ComposeMode::Internal, "internal"},
        {"AI label", [](PromptBar& bar) -> juce::Component& { return bar.aiLabel; },
         PromptBar::ComposeMode::AI, "ai"},
        {"the switch, to Internal",
         [](PromptBar& bar) -> juce::Component& { return bar.modeSwitch; },
         PromptBar::ComposeMode::Internal, "internal"},
        {"the switch, back to AI",
         [](PromptBar& bar) -> juce::Component& { return bar.modeSwitch; },
         PromptBar::ComposeMode::AI, "ai"},
    };

    // A progression made from the third preset, then the chooser moved elsewhere.
    useProvider("gemini");
    harness.click(centreOf(editor().promptBar.internalLabel));
    editor().promptBar.presetBox.setSelectedId(3, juce::sendNotificationSync);
    clickGenerate();
    waitUntilSettled();
    harness.click(centreOf(editor().promptBar.aiLabel));
    editor().promptBar.presetBox.setSelectedId(7, juce::sendNotificationSync);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        harness.click(centreOf(c.control(editor().promptBar)));
        const bool internal = c.mode == PromptBar::ComposeMode::Internal;
        EXPECT_EQ(editor().promptBar.composeMode, c.mode);
        EXPECT_EQ(processor().settings.composeMode, c.stored);
        const auto file = juce::JSON::parse(LumveySettings::configFile());
        EXPECT_EQ(file.getProperty("composeMode", {}).toString(), c.stored);
        EXPECT_EQ(editor().sequenceView.internalComposeMode, internal);
        EXPECT_EQ(editor().scaleFeelBar.aiMode, !internal);
        EXPECT_EQ(editor().scaleFeelBar.lockButton.isEnabled(), !internal);
        if (internal)
        {
            EXPECT_EQ(editor().promptBar.presetBox.getSelectedId(), 3);
        }
    }

    // While a generation runs the lock stays disabled in either mode.
    OllamaServer server;
    server.hold = true;
    useProvider("ollama", "test-model");
    generate("calm ambient pads");
    harness.click(centreOf(editor().promptBar.internalLabel));
    harness.click(centreOf(editor().promptBar.aiLabel));
    EXPECT_TRUE(editor().scaleFeelBar.aiMode);
    EXPECT_FALSE(editor().scaleFeelBar.lockButton.isEnabled());
    clickGenerate(); // Cancel
    EXPECT_TRUE(editor().scaleFeelBar.lockButton.isEnabled());
}

// The prompt bar's switch is no settings page: a choice the settings file cannot take is said on
// the status line, and holds until the app closes.
TEST_F(EditorGeneration, AComposeModeThatCannotBeSavedSaysSoOnTheStatusLine)
{
    test::SettingsFaultScope fault(test::SettingsFault::ConfigIsFolder, "kept");
    harness.click(centreOf(editor().promptBar.internalLabel));
    EXPECT_EQ(editor().promptBar.composeMode, PromptBar::ComposeMode::Internal);
    EXPECT_EQ(processor().settings.composeMode, "internal");
    EXPECT_EQ(editor().statusLabel.getText(),
              "Could not save the settings: \"config.json\" is a folder.");
    EXPECT_TRUE(fault.guardedFileIntact("kept"));
}

// The key button shows when the chosen provider needs a key that is missing, in AI mode only,
// and is checked again whenever the user comes back from the settings page.
TEST_F(EditorGeneration, KeyButtonAsksForAMissingKey)
{
    struct Case
    {
        const char* what;
        juce::String providerId;
        juce::String storedKey;
        std::optional<std::string> environmentKey;
        bool internal;
        bool missing;
        juce::String text;
    };
    const std::vector<Case> cases{
        {"Gemini without a key", "gemini", {}, {}, false, true, "Add Google Gemini key"},
        {"Gemini with a stored key",
         "gemini",
         "AIzaStoredKey123",
         {},
         false,
         false,
         "Add Google Gemini key"},
        {"OpenRouter keyed by the environment",
         "openrouter",
         {},
         "sk-or-v1-abcdef",
         false,
         false,
         "Add OpenRouter key"},
        {"Anthropic without a key", "anthropic", {}, {}, false, true, "Add Anthropic Claude key"},
        {"Anthropic without a key, Internal mode",
         "anthropic",
         {},
         {},
         true,
         true,
         "Add Anthropic Claude key"},
        {"local server needs none", "ollama", {}, {}, false, false, "Add Ollama (local) key"},
        {"built-in needs none", "local", {}, {}, false, false, "Add Built-in (offline) key"},
    };
    auto& bar = editor().promptBar;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        harness.click(centreOf(c.internal ? static_cast<juce::Component&>(bar.internalLabel)
                                          : static_cast<juce::Component&>(bar.aiLabel)));
        // The user changes the provider and the key on the settings page, then comes back.
        harness.click(editor().pageTabs[1]->getBounds().getCentre());
        useProvider(c.providerId);
        processor().settings.setApiKey(c.providerId, c.storedKey);
        ScopedVariable environment(
            LumveySettings::environmentVariableFor(c.providerId).toStdString(), c.environmentKey);
        harness.click(editor().pageTabs[0]->getBounds().getCentre());

        EXPECT_EQ(bar.keyPromptVisible, c.missing);
        EXPECT_EQ(bar.keyButton.isVisible(), c.missing && !c.internal);
        EXPECT_EQ(bar.keyButton.getButtonText(), c.text);
        EXPECT_EQ(bar.keyButton.getTooltip(),
                  "No key yet, so AI mode is answering from the built-in engine. Opens Settings.");
        EXPECT_EQ(bar.promptEditor.isVisible(), !c.internal);
        EXPECT_EQ(bar.presetBox.isVisible(), c.internal);
    }
    // Asked for in Internal mode, the button shows once the user switches to AI mode.
    useProvider("anthropic");
    harness.click(centreOf(bar.internalLabel));
    harness.click(editor().pageTabs[1]->getBounds().getCentre());
    harness.click(editor().pageTabs[0]->getBounds().getCentre());
    EXPECT_FALSE(bar.keyButton.isVisible());
    harness.click(centreOf(bar.aiLabel));
    EXPECT_TRUE(bar.keyButton.isVisible());
    // And it leads to the settings page.
    harness.click(centreOf(bar.keyButton));
    EXPECT_EQ(editor().page, LumveyEditor::Page::Settings);
}

} // namespace
} // namespace lumvey

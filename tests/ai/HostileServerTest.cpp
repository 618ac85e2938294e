// The model layer against servers that misbehave on purpose: dripping, silent, huge or chatty
// answers and endless error texts. Each test asserts the bound the layer promises; the timing
// bounds carry a wide margin for a loaded machine (the exact figures are in the benchmarks).

#include "ai/AnthropicProvider.h"
#include "ai/GenerationController.h"
#include "ai/OpenAiCompatibleProvider.h"
#include "ai/ProviderRegistry.h"
#include "core/JsonValue.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"
#include "tests/ai/LoopbackServer.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumvey
{
namespace
{

using test::LoopbackExchange;
using test::LoopbackServer;
using test::pumpUntil;
using Controller = GenerationController;
using Clock = std::chrono::steady_clock;

const juce::String ellipsis = juce::String::charToString(static_cast<juce::juce_wchar>(0x2026));

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Processor time the whole process has used since start, in milliseconds: unlike the time on
// the clock, it does not grow when a loaded machine leaves the process waiting.
long long cpuMsSince(std::clock_t start)
{
    return static_cast<long long>(std::clock() - start) * 1000 / CLOCKS_PER_SEC;
}

// An answer of the chat-completions protocol as server-sent events, one event per piece.
std::string openAiEvents(const std::vector<std::string>& pieces)
{
    std::string events;
    for (const auto& piece : pieces)
        events += "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" +
                  JsonValue::escape(piece) + "\"}}]}\n\n";
    events += "data: [DONE]\n\n";
    return events;
}

// An answer whose chord list holds count bare symbols.
std::string answerWithChords(std::size_t count)
{
    const char* symbols[] = {"C", "Am", "F", "G"};
    std::string text = R"({"key":"C","mode":"major","bpm":100,"chords":[)";
    text.reserve(text.size() + count * 5 + 2);
    for (std::size_t i = 0; i < count; ++i)
    {
        text += '"';
        text += symbols[i % 4];
        text += i + 1 < count ? "\"," : "\"";
    }
    text += "]}";
    return text;
}

// Sends the head of a model list and then one byte every 500 ms for as long as the client
// listens: every byte restarts a limit on silence, so only an overall limit ends it.
void dripModelList(LoopbackExchange& ex)
{
    if (!ex.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                 "100000\r\nConnection: close\r\n\r\n"))
        return;
    while (ex.send(" ") && ex.pause(500))
    {
    }
}

// A controller on a throw-away HOME whose providers all talk to one loopback server.
class HostileServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.emplace();
        for (const auto& row : ProviderRegistry::entries())
            ::unsetenv(LumveySettings::environmentVariableFor(row.id).toRawUTF8());
        settings = std::make_unique<LumveySettings>();
        settings->cacheEnabled = false;
    }

    void TearDown() override
    {
        controller.reset();
        settings.reset();
        home.reset();
    }

    Controller& start(const std::string& root)
    {
        const auto apiRoot = juce::String(root);
        auto factory = [apiRoot](const juce::String& id) -> std::unique_ptr<ProgressionProvider>
        {
            if (id == "ollama")
                return std::make_unique<OllamaProvider>(apiRoot);
            if (id == "anthropic")
                return std::make_unique<AnthropicProvider>(apiRoot);
            return std::make_unique<OpenAiProvider>(apiRoot);
        };
        controller = std::make_unique<Controller>(*settings, factory);
        controller->onOutcome = [this](Controller::Outcome outcome)
        {
            outcomes.push_back(std::move(outcome));
        };
        controller->onStatusChanged = [this]
        {
            statuses.emplace_back(controller->state.load(), controller->currentStatus());
        };
        controller->onConnectionTested = [this](bool ok, juce::String message)
        {
            testResults.emplace_back(ok, message);
        };
        controller->startThread(juce::Thread::Priority::low);
        return *controller;
    }

    static Controller::Job job(const juce::String& providerId, int kind = Controller::Job::Generate)
    {
        Controller::Job j;
        j.kind = kind;
        j.providerId = providerId;
        j.model = "model-x";
        j.apiKey = "sk-test-key-0123456789";
        j.systemPrompt = "system";
        j.userPrompt = "four chords";
        j.spec.seed = 5;
        return j;
    }

    // Waits until the worker reports an end state and its takes have arrived.
    bool waitForEnd(int timeoutMs = 15000)
    {
        return pumpUntil(
            [this]
            {
                if (statuses.empty() || statuses.back().first == Controller::Working)
                    return false;
                const juce::ScopedLock scoped(controller->lock);
                return controller->pendingOutcomes.empty() &&
                       controller->pendingTestResults.empty();
            },
            timeoutMs);
    }

    // Destroys the controller and returns how long that took.
    long long destroyController()
    {
        const auto started = Clock::now();
        controller.reset();
        return msSince(started);
    }

    std::optional<test::TemporaryHome> home;
    std::unique_ptr<LumveySettings> settings;
    std::unique_ptr<Controller> controller;
    std::vector<Controller::Outcome> outcomes;
    std::vector<std::pair<int, juce::String>> statuses;
    std::vector<std::pair<bool, juce::String>> testResults;
};

TEST(HostileServer, DrippingModelListEndsAtItsOverallLimitOrAtACancel)
{
    LoopbackServer server(dripModelList);
    const OllamaProvider provider(juce::String(server.url()));

    auto started = Clock::now();
    const auto models = provider.availableModels();
    // The limit is 800 ms from the start, whatever arrives.
    EXPECT_LT(msSince(started), 2000);
    EXPECT_EQ(models, juce::StringArray({"llama3.2", "qwen2.5", "mistral", "gemma3"}));

    // A generation without a model asks for the list first; a cancel stops that request too.
    OllamaProvider asking(juce::String(server.url()));
    std::atomic<bool> cancel{false};
    std::thread canceller(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            started = Clock::now();
            cancel = true;
        });
    ProviderRequest request;
    request.userPrompt = "four chords";
    const auto reply = asking.fetch(request, cancel);
    canceller.join();
    EXPECT_LT(msSince(started), 250);
    EXPECT_EQ(reply.errorKind, errorKindValue(ProviderErrorKind::Cancelled));
}

// Destroying the controller whatever its job is doing returns well before the three seconds
// after which the thread would be killed, so the worker always ends by itself.
TEST_F(HostileServerTest, DestroyingTheControllerDuringAnyStageEndsTheWorkerInTime)
{
    struct Case
    {
        const char* stage;
        const char* providerId;
        int kind;
        bool noModel;
        std::function<void(LoopbackExchange&)> serve;
    };
    const std::string hugeAnswer = openAiEvents({answerWithChords(1000000)});
    const std::vector<Case> cases{
        {"dripping model list, generation", "ollama", Controller::Job::Generate, true,
         dripModelList},
        {"dripping model list, connection test", "ollama", Controller::Job::TestConnection, true,
         dripModelList},
        {"silent server", "openai", Controller::Job::Generate, false,
         [](LoopbackExchange& ex)
         {
             ex.waitForClientClose(20000);
         }},
        {"silent server, connection test", "anthropic", Controller::Job::TestConnection, false,
         [](LoopbackExchange& ex)
         {
             ex.waitForClientClose(20000);
         }},
        {"mid-stream", "openai", Controller::Job::Generate, false,
         [](LoopbackExchange& ex)
         {
             ex.beginChunked();
             ex.sendChunk(openAiEvents({R"({"chords":["C","Am",)"}));
             ex.waitForClientClose(20000);
         }},
        {"a huge answer arriving", "openai", Controller::Job::Generate, false,
         [&](LoopbackExchange& ex)
         {
             ex.streamPieces(test::splitEvery(hugeAnswer, 65536), 1);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stage);
        LoopbackServer server(c.serve);
        auto& worker = start(server.url());
        auto j = job(c.providerId, c.kind);
        if (c.noModel)
            j.model = {};
        worker.submit(j);
        ASSERT_TRUE(server.waitForRequests(1, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

        const auto took = destroyController();
        EXPECT_LT(took, 2000) << "the worker was still busy when the wait ran out";
    }
}

// One event holding a chord list of about 5 MiB: the answer is read only as far as it can be
// used, and the take arrives promptly.
TEST_F(HostileServerTest, AHugeSingleEventIsReadOnlyAsFarAsItIsUsable)
{
    const std::size_t entries = 1100000;
    const auto events = openAiEvents({answerWithChords(entries)});
    ASSERT_LT(events.size(), 8u * 1024u * 1024u);
    std::atomic<bool> served{false};
    std::clock_t servedAt = 0;
    LoopbackServer server(
        [&](LoopbackExchange& ex)
        {
            ex.streamPieces(test::splitEvery(events, 1 << 20), 1);
            servedAt = std::clock();
            served = true;
        });
    start(server.url()).submit(job("openai"));
    ASSERT_TRUE(waitForEnd(60000));
    ASSERT_TRUE(served);
    // About 0.3 s of processor time on an idle machine; reading every entry took over 3 s.
    EXPECT_LT(cpuMsSince(servedAt), 1500);

    ASSERT_FALSE(outcomes.empty());
    const auto& take = outcomes.back();
    EXPECT_FALSE(take.preview);
    EXPECT_EQ(take.sequence.steps.size(), 32u);
    EXPECT_TRUE(
        take.note.contains("Read only the first 64 of " + juce::String(entries) + " chord entries"))
        << take.note;
    EXPECT_EQ(statuses.back().first, Controller::Succeeded);
    // Partial takes come once per further chord, and never beyond the step limit.
    for (const auto& outcome : outcomes)
        EXPECT_LE(outcome.sequence.steps.size(), 32u);
}

// Fifteen thousand tiny deltas cost time in proportion to the text, not to its square.
TEST_F(HostileServerTest, ManyTinyEventsCostLinearTime)
{
    std::string answer = R"({"key":"C","mode":"major","bpm":100,"chords":[)";
    const char* symbols[] = {"C", "Am", "F", "G"};
    for (int i = 0; i < 6000; ++i)
        answer +=
            std::string(i > 0 ? "," : "") + R"({"symbol":")" + symbols[i % 4] + R"(","beats":4})";
    answer += "]}";
    std::vector<std::string> deltas;
    for (std::size_t at = 0; at < answer.size(); at += 10)
        deltas.push_back(answer.substr(at, 10));
    ASSERT_GE(deltas.size(), 15000u);

    const auto events = openAiEvents(deltas);
    const std::clock_t startedAt = std::clock();
    LoopbackServer server([&](LoopbackExchange& ex)
                          { ex.streamPieces(test::splitEvery(events, 16384), 1); });
    start(server.url()).submit(job("openai"));
    ASSERT_TRUE(waitForEnd(60000));
    // The whole exchange takes about 0.1 s of processor time; rescanning took over 15 s.
    EXPECT_LT(cpuMsSince(startedAt), 3000);

    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back().sequence.steps.size(), 32u);
    EXPECT_EQ(statuses.back().first, Controller::Succeeded);
    int partials = 0;
    for (const auto& outcome : outcomes)
        partials += outcome.partial ? 1 : 0;
    EXPECT_GE(partials, 1);
    EXPECT_LE(partials, 32);
}

// A megabyte of error text reaches the status line, the note and a connection test's message
// cut to one line, ending in an ellipsis.
TEST_F(HostileServerTest, AHugeErrorTextReachesTheUserCutToOneLine)
{
    const std::string huge(1 << 20, 'x');
    struct Case
    {
        const char* what;
        int kind;
        std::function<void(LoopbackExchange&)> serve;
        std::string start;
    };
    const std::vector<Case> cases{
        {"error status", Controller::Job::Generate,
         [&](LoopbackExchange& ex)
         { ex.respond(500, R"({"error":{"message":")" + huge + R"("}})"); },
         "The service returned HTTP 500: xxx"},
        {"error event in the stream", Controller::Job::Generate,
         [&](LoopbackExchange& ex)
         {
             ex.streamPieces(
                 test::splitEvery("data: {\"error\":{\"message\":\"" + huge + "\"}}\n\n", 65536));
         },
         "OpenAI: xxx"},
        {"rejected key, connection test", Controller::Job::TestConnection,
         [&](LoopbackExchange& ex)
         { ex.respond(401, R"({"error":{"message":")" + huge + R"("}})"); },
         "That key was rejected (HTTP 401): xxx"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.serve);
        statuses.clear();
        outcomes.clear();
        testResults.clear();
        start(server.url()).submit(job("openai", c.kind));
        ASSERT_TRUE(waitForEnd());

        std::vector<juce::String> shown{statuses.back().second};
        if (c.kind == Controller::Job::Generate)
        {
            ASSERT_EQ(outcomes.size(), 1u);
            shown.push_back(outcomes[0].note);
        }
        else
        {
            ASSERT_EQ(testResults.size(), 1u);
            shown.push_back(testResults[0].second);
        }
        for (const auto& text : shown)
        {
            EXPECT_EQ(text.length(), 160);
            EXPECT_TRUE(text.startsWith(juce::String(c.start))) << text.substring(0, 60);
            EXPECT_TRUE(text.endsWith(ellipsis));
        }
        controller.reset();
    }
}

} // namespace
} // namespace lumvey

/*
 * Tests GenerationController, which runs submitted jobs on its own worker thread and asks a
 * provider made by a factory for each job. It turns the reply into takes (Outcome) and a status,
 * and hands them back to the message thread through onOutcome, onStatusChanged and
 * onConnectionTested. The fixture answers chosen provider ids with ScriptedProvider, which plays a
 * shared Script of streamed pieces, final replies and holds on cancel; every other id goes to
 * ProviderRegistry. Tests submit jobs, pump the message loop until the expected deliveries arrive,
 * and read the controller's queues and cache under its lock. Scripts are registered before
 * start(), and start() attaches the listeners before the worker thread runs.
 */
#include "ai/GenerationController.h"

#include "ai/ProviderRegistry.h"
#include "ai/ProviderText.h"
#include "core/ModelAnswerValidation.h"
#include "support/MessageLoop.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryHome.h"
#include "tests/ai/LoopbackServer.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumvey
{
namespace
{

using test::pumpFor;
using test::pumpUntil;
using test::ScopedVariable;
using Controller = GenerationController;
using Clock = std::chrono::steady_clock;

// The middle dot (U+00B7) and single-character ellipsis (U+2026) are built from their code points
// to match the separators in the controller's labels; LabelsNameProviderModelAndRepairs checks
// their UTF-8 bytes.
const juce::String dot = juce::String::charToString(static_cast<juce::juce_wchar>(0x00B7));
const juce::String ellipsis = juce::String::charToString(static_cast<juce::juce_wchar>(0x2026));

// How a scripted provider behaves for every job that uses it, and what it saw.
struct Script
{
    // Shown as the provider's display name, so labels start with "Scripted".
    juce::String name = "Scripted";
    bool network = true;
    // Appended one by one to the reply text; onText gets the whole text after each.
    std::vector<std::string> pieces;
    // Sleep after each piece, which keeps the worker inside fetch long enough for the message
    // thread to act mid-stream.
    int pauseMs = 0;
    // After the pieces: wait until the cancel flag is set, then (optionally) until released,
    // then report the cancellation as a network provider does.
    bool holdUntilCancel = false;
    bool holdAfterCancel = false;
    // A connection test waits until the cancel flag is set, then gives testReply.
    bool holdTestUntilCancel = false;
    // Created manual-reset, so once signalled it also releases every later wait.
    juce::WaitableEvent release{true};
    // Returned by fetch after the pieces when holdUntilCancel is off; the pieces only drive
    // partial takes and never change this reply.
    ProviderResponse reply;
    // Returned by testConnection whatever the cancel flag did.
    ProviderResponse testReply;

    // Counters and flags are atomic because the worker writes them while the test thread polls
    // them.
    std::atomic<int> fetches{0};
    std::atomic<int> connectionTests{0};
    // Number of ScriptedProviders alive for this script; a value back at 0 means the worker has
    // destroyed the provider it made for a job.
    std::atomic<int> alive{0};
    // True when a hold ended because the cancel flag went up, false when the 10 s limit ran out.
    std::atomic<bool> sawCancel{false};
    // Guards requests, cancelledAtStart and testArguments, which the worker appends to.
    std::mutex seenLock;
    std::vector<ProviderRequest> requests;
    // The cancel flag as each fetch found it on entry, one entry per fetch.
    std::vector<bool> cancelledAtStart;
    std::vector<std::tuple<juce::String, juce::String, int>> testArguments;
};

class ScriptedProvider : public ProgressionProvider
{
public:
    // Counting in the constructor and destructor lets tests follow the provider's lifetime through
    // script->alive.
    ScriptedProvider(juce::String providerId, std::shared_ptr<Script> s)
        : providerId_(std::move(providerId)), script(std::move(s))
    {
        ++script->alive;
    }
    ~ScriptedProvider() override { --script->alive; }

    juce::String id() const override { return providerId_; }
    juce::String displayName() const override { return script->name; }
    bool requiresNetwork() const override { return script->network; }
    juce::StringArray availableModels() const override { return {"model-x"}; }
    juce::String defaultModel() const override { return "model-x"; }

    // Records the request and the cancel flag, then replays the pieces, passing onText the whole
    // text so far after each one. With holdUntilCancel it polls the flag every 2 ms for up to 10
    // s, then answers Cancelled with the request's model, as a network provider does. Otherwise it
    // returns script->reply.
    ProviderResponse fetch(const ProviderRequest& request, std::atomic<bool>& cancel) override
    {
        {
            const std::lock_guard<std::mutex> seen(script->seenLock);
            script->requests.push_back(request);
            script->cancelledAtStart.push_back(cancel.load());
        }
        ++script->fetches;
        std::string text;
        for (const auto& piece : script->pieces)
        {
            text += piece;
            if (request.onText)
                request.onText(text);
            if (script->pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(script->pauseMs));
        }
        if (script->holdUntilCancel)
        {
            // The 10 s bound keeps a controller that never cancels from hanging the test;
            // sawCancel then records that failure.
            const auto end = Clock::now() + std::chrono::seconds(10);
            while (!cancel.load() && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            script->sawCancel = cancel.load();
            // Keeps the worker inside fetch after the cancel until the test signals release, so
            // the test can act while the stopped request has not yet returned.
            if (script->holdAfterCancel)
                script->release.wait(10000);
            ProviderResponse cancelled;
            cancelled.errorKind = errorKindValue(ProviderErrorKind::Cancelled);
            cancelled.error = "Request cancelled.";
            cancelled.model = request.model;
            return cancelled;
        }
        return script->reply;
    }

    // Records its arguments and counts the call. With holdTestUntilCancel it waits for the flag as
    // fetch does, then returns testReply.
    ProviderResponse testConnection(const juce::String& apiKey, const juce::String& model,
                                    int timeoutMs, std::atomic<bool>& cancel) override
    {
        {
            const std::lock_guard<std::mutex> seen(script->seenLock);
            script->testArguments.emplace_back(apiKey, model, timeoutMs);
        }
        ++script->connectionTests;
        if (script->holdTestUntilCancel)
        {
            const auto end = Clock::now() + std::chrono::seconds(10);
            while (!cancel.load() && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            script->sawCancel = cancel.load();
        }
        return script->testReply;
    }

private:
    juce::String providerId_;
    std::shared_ptr<Script> script;
};

// A successful reply. The model defaults to the jobs' "model-x"; passing another name shows which
// model a label takes.
ProviderResponse okReply(const std::string& text, const juce::String& model = "model-x")
{
    ProviderResponse reply;
    reply.ok = true;
    reply.text = fromUtf8(text);
    reply.model = model;
    return reply;
}

// A failed reply of the given kind and message; ok is not set here.
ProviderResponse failedReply(ProviderErrorKind kind, const juce::String& error)
{
    ProviderResponse reply;
    reply.errorKind = static_cast<int>(kind);
    reply.error = error;
    reply.model = "model-x";
    return reply;
}

// Three four-beat chords at beats 0, 4 and 8, twelve beats in all. Tests cut it at "}," so a piece
// ends just after a chord object; firstEnd is the index just past the first chord's "},".
const std::string threeChords =
    R"({"key":"C","mode":"major","bpm":110,"timeSignature":"4/4","description":"Lift",)"
    R"("chords":[{"symbol":"C","startBeat":0,"beats":4},{"symbol":"Am","startBeat":4,"beats":4},)"
    R"({"symbol":"F","startBeat":8,"beats":4}]})";

// One onStatusChanged call: the state and text as read when the callback ran, not when the status
// was set.
struct SeenStatus
{
    int state;
    juce::String text;
};

// A controller on a throw-away HOME (the settings store reads its file from there), with the
// provider ids of the scripts answered by scripted providers and every other id by the real
// factory. Records everything the controller hands back, with the delivery batch it came in.
class GenerationControllerTest : public ::testing::Test
{
protected:
    // The temporary home comes first because the settings store reads its file from HOME. Each
    // registered provider's environment variable is unset so keys in the machine's environment
    // cannot reach these tests; tests that need one set it themselves.
    void SetUp() override
    {
        home.emplace();
        for (const auto& row : ProviderRegistry::entries())
            ::unsetenv(LumveySettings::environmentVariableFor(row.id).toRawUTF8());
        settings = std::make_unique<LumveySettings>();
    }

    // The controller goes first because it holds a reference to *settings; the settings go before
    // the home their file lives in.
    void TearDown() override
    {
        controller.reset();
        settings.reset();
        home.reset();
    }

    // Returns the one Script for the id, creating it on first use. Call it before start(): the
    // factory searches scripts from the worker thread without a lock.
    std::shared_ptr<Script> script(const juce::String& providerId)
    {
        auto& entry = scripts[providerId];
        if (!entry)
            entry = std::make_shared<Script>();
        return entry;
    }

    // The factory runs on the worker thread, so requestedIds is appended under factoryLock.
    // Listeners are attached before the thread starts so no delivery is missed.
    Controller& start()
    {
        auto factory = [this](const juce::String& id) -> std::unique_ptr<ProgressionProvider>
        {
            {
                const std::lock_guard<std::mutex> guard(factoryLock);
                requestedIds.push_back(id);
            }
            if (const auto found = scripts.find(id); found != scripts.end())
                return std::make_unique<ScriptedProvider>(id, found->second);
            return ProviderRegistry::create(id);
        };
        controller = std::make_unique<Controller>(*settings, factory);
        listen(*controller);
        controller->startThread(juce::Thread::Priority::low);
        return *controller;
    }

    // onOutcome stamps each take with the number of status refreshes so far. A delivery hands over
    // its takes before its status refresh, so takes sharing a stamp came in the same delivery;
    // HandBackDeliversInOrderAndSkipsMissingReceivers sees 0, 0, 0.
    void listen(Controller& c)
    {
        c.onOutcome = [this](Controller::Outcome outcome)
        {
            outcomes.push_back(std::move(outcome));
            outcomeBatches.push_back(batches);
            ++deliveredTakes;
        };
        c.onStatusChanged = [this, &c]
        {
            statuses.push_back({c.state.load(), c.currentStatus()});
            ++batches;
        };
        c.onConnectionTested = [this](bool ok, juce::String message)
        {
            testResults.emplace_back(ok, message);
        };
    }

    // Every generate job asks for "model-x" with system prompt "system" and seed 77. Tests pass
    // distinct prompts when a case must not be answered from the response cache.
    static Controller::Job generateJob(const juce::String& providerId,
                                       const juce::String& prompt = "four chords")
    {
        Controller::Job job;
        job.providerId = providerId;
        job.model = "model-x";
        job.systemPrompt = "system";
        job.userPrompt = prompt;
        job.spec.seed = 77;
        return job;
    }

    // Submits and waits until the worker has reported a state other than Working and every take
    // and test result it queued has been delivered. A delivery under way can read the final
    // state before the take posted with it arrives (that take comes with the next delivery),
    // so the state alone does not say the job's results are all in.
    bool runJob(const Controller::Job& job)
    {
        const auto before = statuses.size();
        controller->submit(job);
        return pumpUntil(
            [&]
            {
                // No new status yet, or a status still Working, means the job is not over.
                if (statuses.size() <= before || statuses.back().state == Controller::Working)
                    return false;
                // The pending queues are shared by the worker and the delivery, so they are read
                // under the controller's lock.
                const juce::ScopedLock scoped(controller->lock);
                return controller->pendingOutcomes.empty() &&
                       controller->pendingTestResults.empty();
            });
    }

    std::vector<juce::String> labels() const
    {
        std::vector<juce::String> result;
        for (const auto& outcome : outcomes)
            result.push_back(outcome.label);
        return result;
    }

    // Optional so that SetUp and TearDown decide when the temporary home is made and removed
    // around the settings.
    std::optional<test::TemporaryHome> home;
    std::unique_ptr<LumveySettings> settings;
    std::map<juce::String, std::shared_ptr<Script>> scripts;
    std::mutex factoryLock;
    std::vector<juce::String> requestedIds;
    std::unique_ptr<Controller> controller;

    // Written only by callbacks on the message thread, which is the test thread while it pumps, so
    // no lock guards them.
    std::vector<Controller::Outcome> outcomes;
    std::vector<int> outcomeBatches;
    std::atomic<int> deliveredTakes{0}; // read by test servers on their own threads
    std::vector<SeenStatus> statuses;
    std::vector<std::pair<bool, juce::String>> testResults;
    // Counts onStatusChanged calls; this is the delivery number that onOutcome stamps.
    int batches = 0;
};

// Pumping 300 ms with no job shows that the worker posts nothing on its own.
TEST_F(GenerationControllerTest, StartsIdleWithAnEmptyStatus)
{
    auto& c = start();
    EXPECT_EQ(c.state.load(), Controller::Idle);
    EXPECT_EQ(c.currentStatus(), "");
    pumpFor(300);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(statuses.empty()) << "nothing happens before a job is submitted";
}

// The chord word follows the count, "1 chord" against "2 chords". The repair suffix is left out at
// zero and counted otherwise, singular for one and plural for three.
TEST_F(GenerationControllerTest, LabelsNameProviderModelAndRepairs)
{
    const auto name = juce::String("Google Gemini");
    EXPECT_EQ(Controller::previewLabel(name),
              "Preview " + dot + " asking Google Gemini" + ellipsis);
    EXPECT_EQ(Controller::partialLabel(name, 1),
              "Google Gemini " + dot + " 1 chord so far" + ellipsis);
    EXPECT_EQ(Controller::partialLabel(name, 2),
              "Google Gemini " + dot + " 2 chords so far" + ellipsis);
    EXPECT_EQ(Controller::modelLabel(name, "m", 0), "Google Gemini " + dot + " m");
    EXPECT_EQ(Controller::modelLabel(name, "m", 1), "Google Gemini " + dot + " m (1 fix)");
    EXPECT_EQ(Controller::modelLabel(name, "m", 3), "Google Gemini " + dot + " m (3 fixes)");
    // The texts are UTF-8 with the middle dot and the single-character ellipsis.
    EXPECT_EQ(Controller::partialLabel("A", 3).toStdString(),
              "A \xC2\xB7 3 chords so far\xE2\x80\xA6");
}

// A take is posted only when a streamed piece completes another chord object. The first 70
// characters stop inside the description, and neither the 3-character third piece nor the closing
// "]}" completes a chord. The six pieces therefore give partial takes after pieces 2, 4 and 5,
// then the final take from reply.
TEST_F(GenerationControllerTest, StreamedRepliesGivePartialTakesOnlyWhenAChordCompletes)
{
    auto s = script("scripted");
    // Cut so that some pieces complete no further chord entry.
    const auto firstEnd = threeChords.find("},") + 2;
    const auto secondEnd = threeChords.find("},", firstEnd) + 2;
    s->pieces = {threeChords.substr(0, 70),
                 threeChords.substr(70, firstEnd + 5 - 70),
                 threeChords.substr(firstEnd + 5, 3),
                 threeChords.substr(firstEnd + 8, secondEnd - firstEnd - 8),
                 threeChords.substr(secondEnd, threeChords.size() - 2 - secondEnd),
                 threeChords.substr(threeChords.size() - 2)};
    // Guards the cut points: the pieces must add up to the answer exactly.
    ASSERT_EQ(std::string(s->pieces[0]) + s->pieces[1] + s->pieces[2] + s->pieces[3] +
                  s->pieces[4] + s->pieces[5],
              threeChords);
    s->reply = okReply(threeChords, "model-x-2025");
    auto& c = start();

    ASSERT_TRUE(runJob(generateJob("scripted")));

    const std::vector<juce::String> expected = {
        "Scripted " + dot + " 1 chord so far" + ellipsis,
        "Scripted " + dot + " 2 chords so far" + ellipsis,
        "Scripted " + dot + " 3 chords so far" + ellipsis,
        "Scripted " + dot + " model-x-2025", // the model the reply names
    };
    ASSERT_EQ(labels(), expected);
    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& take = outcomes[i];
        // Every take but the last is a partial preview holding one more chord than the one before;
        // the last holds all three.
        const bool partial = i + 1 < outcomes.size();
        EXPECT_EQ(take.preview, partial);
        EXPECT_EQ(take.partial, partial);
        EXPECT_FALSE(take.warning);
        EXPECT_EQ(take.fixes, 0);
        EXPECT_EQ(take.note, "");
        EXPECT_EQ(take.sequence.sourceLabel, take.label.toStdString());
        EXPECT_EQ(take.sequence.steps.size(), partial ? i + 1 : 3u);
    }
    EXPECT_EQ(c.state.load(), Controller::Succeeded);
    EXPECT_EQ(c.currentStatus(), expected.back());
    // Every status the interface saw while streaming was Working, until the job succeeded. (A
    // delivery can see Succeeded before the final take and its text, so it may show twice.)
    ASSERT_FALSE(statuses.empty());
    // The first status that is no longer Working marks the end; every status from there on must be
    // Succeeded.
    const auto firstDone =
        std::find_if(statuses.begin(), statuses.end(),
                     [](const SeenStatus& seen) { return seen.state != Controller::Working; });
    for (auto seen = firstDone; seen != statuses.end(); ++seen)
        EXPECT_EQ(seen->state, Controller::Succeeded) << seen->text;
}

// The job asks for 8 bars and 3 chords. The partial take after the first piece keeps its one chord
// at the reply's 4 beats. The final take is stretched from the reply's 12 beats to 8 bars of 4/4,
// which is 32 beats.
TEST_F(GenerationControllerTest, PartialTakesAreNotFittedToTheRequestedLength)
{
    auto s = script("scripted");
    const auto firstEnd = threeChords.find("},") + 2;
    s->pieces = {threeChords.substr(0, firstEnd), threeChords.substr(firstEnd)};
    s->reply = okReply(threeChords);
    start();
    auto job = generateJob("scripted");
    job.spec.bars = 8;
    job.spec.barsStated = true;
    job.spec.chordCount = 3;
    job.spec.chordCountStated = true;

    ASSERT_TRUE(runJob(job));
    ASSERT_GE(outcomes.size(), 2u);
    const auto& partial = outcomes.front();
    ASSERT_TRUE(partial.partial);
    ASSERT_EQ(partial.sequence.steps.size(), 1u) << "not padded to the requested three chords";
    EXPECT_EQ(partial.sequence.steps[0].duration.ticks, 4 * ticksPerBeat)
        << "not stretched to the requested eight bars";
    // The final take is fitted to the request.
    EXPECT_EQ(outcomes.back().sequence.steps.size(), 3u);
    EXPECT_DOUBLE_EQ(outcomes.back().sequence.totalBeats(), 8 * 4);
}

// Each repair counts once and its message joins the note with "; ", in the order the three-repair
// case expects: tempo, time signature, chord symbol. Repairs alone raise no warning. Each case
// sends its own prompt (c.what), so the cache cannot answer a later case with an earlier reply.
TEST_F(GenerationControllerTest, RepairsShowInLabelFixesAndNote)
{
    struct Case
    {
        const char* what;
        std::string reply;
        int fixes;
        juce::String labelEnd;
        juce::String note;
    };
    const std::vector<Case> cases = {
        {"clean", threeChords, 0, dot + " model-x", ""},
        {"one repair",
         R"({"key":"C","mode":"major","bpm":300,"chords":[{"symbol":"C","startBeat":0,"beats":4}]})",
         1, dot + " model-x (1 fix)", "Ignored out-of-range tempo 300"},
        {"three repairs",
         R"({"key":"C","mode":"major","bpm":300,"timeSignature":"three/four",)"
         R"("chords":[{"symbol":"FMaj7","startBeat":0,"beats":4}]})",
         3, dot + " model-x (3 fixes)",
         "Ignored out-of-range tempo 300; Ignored unreadable time signature \"three/four\"; "
         "Reduced \"FMaj7\" to Fmaj7"},
    };
    auto s = script("scripted");
    start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        s->reply = okReply(c.reply);
        outcomes.clear();
        ASSERT_TRUE(runJob(generateJob("scripted", c.what)));
        ASSERT_EQ(outcomes.size(), 1u);
        const auto& take = outcomes[0];
        EXPECT_EQ(take.label, "Scripted " + c.labelEnd);
        EXPECT_EQ(take.fixes, c.fixes);
        EXPECT_EQ(take.note, c.note);
        EXPECT_FALSE(take.warning);
        EXPECT_FALSE(take.preview);
        EXPECT_EQ(take.sequence.sourceLabel, take.label.toStdString());
        // The status text is the take's label.
        EXPECT_EQ(statuses.back().state, Controller::Succeeded);
        EXPECT_EQ(statuses.back().text, take.label);
    }
}

// Failures end in the built-in take with the reason as its note; the status line shows the
// reason alone. Keys never reach either.
TEST_F(GenerationControllerTest, FailuresFallBackToTheBuiltInTakeWithTheirNote)
{
    struct Case
    {
        const char* what;
        ProviderResponse reply;
        juce::String note;
        juce::String status;
    };
    // A reply without chords and an empty reply both count as failures. The note adds "Kept the
    // built-in take instead." while the status keeps the bare reason. A provider's own message
    // serves for both, with the stored key replaced by "[redacted]".
    const std::vector<Case> cases = {
        {"provider failure with the key in its message",
         failedReply(ProviderErrorKind::KeyRejected, "Key sk-live-12345678 was rejected."),
         "Key [redacted] was rejected.", "Key [redacted] was rejected."},
        {"rate limited", failedReply(ProviderErrorKind::RateLimited, "Slow down."), "Slow down.",
         "Slow down."},
        {"reply without chords", okReply(R"({"chords":[]})"),
         "The response contained no chord list. Kept the built-in take instead.",
         "The response contained no chord list."},
        {"empty reply", okReply(""),
         "The model returned an empty response. Kept the built-in take instead.",
         "The model returned an empty response."},
    };
    {
        // generateJob sets no apiKey, so the redaction in these cases comes from the key stored
        // here for the provider.
        const juce::ScopedLock scoped(settings->lock);
        settings->apiKeys.set("scripted", "sk-live-12345678");
    }
    auto s = script("scripted");
    start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        s->reply = c.reply;
        outcomes.clear();
        ASSERT_TRUE(runJob(generateJob("scripted", c.what)));
        ASSERT_EQ(outcomes.size(), 1u);
        const auto& take = outcomes[0];
        EXPECT_EQ(take.label, "Built-in");
        EXPECT_EQ(take.sequence.sourceLabel, "Built-in");
        EXPECT_FALSE(take.sequence.steps.empty());
        EXPECT_EQ(take.note, c.note);
        EXPECT_TRUE(take.warning);
        EXPECT_FALSE(take.preview);
        EXPECT_FALSE(take.partial);
        EXPECT_EQ(take.fixes, 0);
        // A fallback take after a failure leaves the Failed state even though a take was
        // delivered.
        EXPECT_EQ(statuses.back().state, Controller::Failed);
        EXPECT_EQ(statuses.back().text, c.status);
    }
}

// A model may quote the key it was sent anywhere in its answer, and a service may name its model
// with it. Neither reaches the user: not in a take's label, note or progression (partial takes
// included), not in a status.
TEST_F(GenerationControllerTest, AnAnswerThatQuotesTheKeyNeverShowsIt)
{
    const std::string key = "sk-live-12345678";
    const std::string variableKey = "AIzaFromTheEnvironment";
    // The key in the Gemini variable must be hidden too, though the job goes to the scripted
    // provider. Redaction covers keys from the environment, not only the one stored for the job's
    // provider.
    const ScopedVariable variable("LUMVEY_GEMINI_API_KEY", variableKey);
    {
        const juce::ScopedLock scoped(settings->lock);
        settings->apiKeys.set("scripted", fromUtf8(key));
    }
    struct Case
    {
        const char* what;
        std::string answer;
        juce::String model = "model-x";
    };
    // Closes the chords array and the object, so every answer stays valid JSON with the key in one
    // field.
    const std::string restOfChords = R"({"symbol":"F","beats":4},{"symbol":"G","beats":4}]})";
    const std::vector<Case> cases = {
        {"as the key", R"({"key":")" + key + R"(","chords":[)" + restOfChords},
        {"as the key from the environment",
         R"({"key":"x )" + variableKey + R"(","chords":[)" + restOfChords},
        {"in the description",
         R"({"description":"Sent with )" + key + R"(.","chords":[)" + restOfChords},
        {"as a chord's numeral, kept as written",
         R"({"chords":[{"symbol":"C","degree":")" + key + R"(","beats":4},)" + restOfChords},
        {"as a chord symbol",
         R"({"chords":[{"symbol":")" + key + R"(","beats":4},)" + restOfChords},
        {"as the time signature",
         R"({"timeSignature":")" + key + R"(/4","chords":[)" + restOfChords},
        {"in the model the service names", threeChords, "model-" + fromUtf8(key)},
    };

    auto s = script("scripted");
    start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        s->pieces = {c.answer}; // streamed: one partial take, then the final one
        // The model named for the final take; the last case puts the key there instead of in the
        // answer.
        s->reply = okReply(c.answer, c.model);
        outcomes.clear();
        statuses.clear();
        ASSERT_TRUE(runJob(generateJob("scripted", c.what)));
        ASSERT_EQ(outcomes.size(), 2u);
        EXPECT_TRUE(outcomes[0].partial);

        std::string shown; // every text the takes and statuses show
        for (const auto& take : outcomes)
        {
            shown += take.label.toStdString() + "\n" + take.note.toStdString() + "\n" +
                     take.sequence.sourceLabel + "\n" + take.sequence.description + "\n";
            for (const auto& step : take.sequence.steps)
                if (step.chord)
                    shown += step.chord->roman + "\n";
        }
        for (const auto& status : statuses)
            shown += status.text.toStdString() + "\n";
        EXPECT_EQ(shown.find(key), std::string::npos) << shown;
        EXPECT_EQ(shown.find(variableKey), std::string::npos) << shown;
        // Proves that the answer reached the user-visible text with the key replaced, so the
        // absence checks are not passing on an empty take.
        EXPECT_NE(shown.find("[redacted]"), std::string::npos) << "the answer did quote it";
        EXPECT_EQ(statuses.back().state, Controller::Succeeded);
    }
}

// The second, identical job is answered from the cache: no fetch, no partial takes, and a label
// with the job's model rather than the "model-x-2025" the first reply named. A new prompt or a new
// model misses the cache and fetches again.
TEST_F(GenerationControllerTest, CacheAnswersEqualRequestsWithoutAskingAgain)
{
    auto s = script("scripted");
    const auto firstEnd = threeChords.find("},") + 2;
    s->pieces = {threeChords.substr(0, firstEnd), threeChords.substr(firstEnd)};
    s->reply = okReply(threeChords, "model-x-2025");
    start();

    ASSERT_TRUE(runJob(generateJob("scripted")));
    ASSERT_EQ(s->fetches.load(), 1);
    outcomes.clear();

    ASSERT_TRUE(runJob(generateJob("scripted")));
    EXPECT_EQ(s->fetches.load(), 1) << "answered from the cache";
    ASSERT_EQ(outcomes.size(), 1u) << "no partial takes from a cached reply";
    EXPECT_EQ(outcomes[0].label, "Scripted " + dot + " model-x") << "the job's model";
    EXPECT_EQ(outcomes[0].sequence.steps.size(), 3u);
    EXPECT_EQ(statuses.back().state, Controller::Succeeded);

    // Another take of the prompt has another instruction, hence another key.
    ASSERT_TRUE(runJob(generateJob("scripted", "four chords, take 2")));
    EXPECT_EQ(s->fetches.load(), 2);
    // So do another model and another provider.
    auto otherModel = generateJob("scripted");
    otherModel.model = "model-y";
    ASSERT_TRUE(runJob(otherModel));
    EXPECT_EQ(s->fetches.load(), 3);
}

// The cache keeps the reply text, not the take: a hit is read again with the new job's voicing.
TEST_F(GenerationControllerTest, CachedReplyIsVoicedForTheNewJob)
{
    auto s = script("scripted");
    s->reply = okReply(threeChords);
    start();
    auto job = generateJob("scripted");
    ASSERT_TRUE(runJob(job));
    ASSERT_EQ(outcomes.size(), 1u);
    const auto lower = outcomes[0].sequence.steps.at(0).notes.notes;

    // Only the voicing changes, and it is not part of the cache key, so the second run is a hit.
    // Each note of the first chord comes back 12 higher.
    job.voicing.octaveShift = 1;
    ASSERT_TRUE(runJob(job));
    EXPECT_EQ(s->fetches.load(), 1) << "answered from the cache";
    ASSERT_EQ(outcomes.size(), 2u);
    const auto higher = outcomes[1].sequence.steps.at(0).notes.notes;
    ASSERT_FALSE(lower.empty());
    ASSERT_EQ(higher.size(), lower.size());
    for (size_t i = 0; i < lower.size(); ++i)
        EXPECT_EQ(higher[i], lower[i] + 12) << i;
}

// With cacheEnabled false every run fetches (1, then 2), and responseCache stays empty when read
// under the controller's lock.
TEST_F(GenerationControllerTest, CacheOffAlwaysAsksAndKeepsNothing)
{
    auto s = script("scripted");
    s->reply = okReply(threeChords);
    settings->cacheEnabled = false;
    auto& c = start();
    for (int i = 1; i <= 2; ++i)
    {
        ASSERT_TRUE(runJob(generateJob("scripted")));
        EXPECT_EQ(s->fetches.load(), i);
    }
    const juce::ScopedLock scoped(c.lock);
    EXPECT_TRUE(c.responseCache.empty());
}

// Each bad reply is asked for twice with the same prompt and both runs fetch, four fetches in all.
// The good reply's first run then fetches and stores it, and its second run is a hit, so the total
// is 5.
TEST_F(GenerationControllerTest, RejectedAndFailedRepliesAreNeverCached)
{
    auto s = script("scripted");
    start();
    for (const auto& reply :
         {okReply(R"({"chords":[]})"), failedReply(ProviderErrorKind::BadResponse, "Broken.")})
    {
        s->reply = reply;
        const auto before = s->fetches.load();
        ASSERT_TRUE(runJob(generateJob("scripted")));
        ASSERT_TRUE(runJob(generateJob("scripted")));
        EXPECT_EQ(s->fetches.load(), before + 2);
    }
    s->reply = okReply(threeChords);
    ASSERT_TRUE(runJob(generateJob("scripted")));
    ASSERT_TRUE(runJob(generateJob("scripted")));
    EXPECT_EQ(s->fetches.load(), 5);
}

// An answer the service cut off at its length limit is read from its complete chords, as a
// streamed partial answer is, with a note that says so; it is never cached.
TEST_F(GenerationControllerTest, CutOffAnswersKeepTheirCompleteChordsWithANote)
{
    auto s = script("scripted");
    settings->cacheEnabled = true;
    start();
    struct Case
    {
        std::string text;
        bool accepted;
        std::string note;
    };
    // The first text holds two complete chords before the cut, so they are kept as a partial,
    // non-preview take with a warning and the job succeeds. The second is cut inside the first
    // chord, so the built-in take stands with the note and the job fails.
    const std::vector<Case> cases{
        {R"({"key":"C","chords":[{"symbol":"C","beats":4},{"symbol":"F","beats":4},{"sym)", true,
         "The answer was cut off at the length limit; kept its complete chords"},
        {R"({"key":"C","chords":[{"symbol":"C","bea)", false,
         "The answer was cut off before its first chord was complete. Kept the built-in take "
         "instead."},
    };
    for (const auto& c : cases)
    {
        auto reply = okReply(c.text);
        reply.cutOff = true;
        s->reply = reply;
        outcomes.clear();
        auto job = generateJob("scripted");
        job.spec.bars = 8; // a cut-off answer is not fitted to the requested length
        ASSERT_TRUE(runJob(job));
        ASSERT_FALSE(outcomes.empty());
        const auto& take = outcomes.back();
        EXPECT_EQ(take.note.toStdString(), c.note);
        EXPECT_TRUE(take.warning);
        if (c.accepted)
        {
            EXPECT_TRUE(take.partial);
            EXPECT_FALSE(take.preview);
            EXPECT_EQ(take.sequence.steps.size(), 2u);
            EXPECT_EQ(statuses.back().state, Controller::Succeeded);
        }
        else
        {
            EXPECT_EQ(take.label, "Built-in");
            EXPECT_EQ(statuses.back().state, Controller::Failed);
        }
    }
    // The last reply is still the cut-off one. A further fetch for an already-asked prompt shows
    // that no cut-off reply was stored.
    const auto before = s->fetches.load();
    ASSERT_TRUE(runJob(generateJob("scripted")));
    EXPECT_EQ(s->fetches.load(), before + 1);
}

// The key joins the provider id, the model and a hash with "|". The hash covers the system prompt,
// a newline and the user prompt, and is written as a signed 64-bit decimal. The "prompts split
// elsewhere" case hashes "system\nfour\nchords" against the base's "system\nfour chords". The API
// key, timeout, seed, voicing and job kind leave the key unchanged.
TEST_F(GenerationControllerTest, CacheKeyChangesWithProviderModelAndPromptsOnly)
{
    const auto base = generateJob("gemini");
    const auto key = Controller::cacheKeyFor(base);
    const auto hash = static_cast<juce::int64>(hashText("system\nfour chords"));
    EXPECT_EQ(key, "gemini|model-x|" + juce::String(hash));

    std::vector<std::pair<const char*, std::function<void(Controller::Job&)>>> changes = {
        {"provider",
         [](auto& j)
         {
             j.providerId = "openai";
         }},
        {"model",
         [](auto& j)
         {
             j.model = "model-y";
         }},
        {"system prompt",
         [](auto& j)
         {
             j.systemPrompt = "system ";
         }},
        {"instruction",
         [](auto& j)
         {
             j.userPrompt = "four chords - This is take 2";
         }},
        {"prompts split elsewhere",
         [](auto& j)
         {
             j.systemPrompt = "system\nfour";
             j.userPrompt = "chords";
         }},
    };
    for (const auto& [what, change] : changes)
    {
        auto job = base;
        change(job);
        EXPECT_NE(Controller::cacheKeyFor(job), key) << what;
    }
    auto same = base;
    same.apiKey = "secret";
    same.timeoutMs = 1000;
    same.spec.seed = 5;
    same.voicing.octaveShift = 1;
    same.kind = Controller::Job::TestConnection;
    EXPECT_EQ(Controller::cacheKeyFor(same), key);

    // A negative hash keeps its sign.
    bool sawNegative = false;
    // Tries the prompts "0" to "15" until one hashes below zero, then expects a minus sign before
    // the magnitude. The final check requires such a prompt among the sixteen.
    for (int i = 0; i < 16 && !sawNegative; ++i)
    {
        auto job = base;
        job.userPrompt = juce::String(i);
        const auto h = static_cast<juce::int64>(hashText(("system\n" + std::to_string(i))));
        if (h < 0)
        {
            sawNegative = true;
            EXPECT_EQ(Controller::cacheKeyFor(job), "gemini|model-x|-" + juce::String(-h));
        }
    }
    EXPECT_TRUE(sawNegative);
}

// A successful test reports "Connected.", the provider's name and the model the service gave, with
// the stored key redacted even there. A failure reports the provider's message when there is one,
// otherwise the text for its error kind; kind 9, outside the known ones, gives "Unknown error".
// The status carries the same message as Succeeded or Failed, and no take is posted.
TEST_F(GenerationControllerTest, ConnectionTestsReportTheirMessage)
{
    struct Case
    {
        const char* what;
        ProviderResponse reply;
        bool ok;
        juce::String message;
    };
    const std::vector<Case> cases = {
        {"success", okReply("{\"ok\":true}", "model-x-2025"), true,
         "Connected. Scripted answered as model-x-2025."},
        {"success, the service naming its model with the key",
         okReply("{\"ok\":true}", "x-sk-live-12345678"), true,
         "Connected. Scripted answered as x-[redacted]."},
        {"provider message, with the key in it",
         failedReply(ProviderErrorKind::KeyRejected, "Key sk-live-12345678 is not valid."), false,
         "Key [redacted] is not valid."},
        {"rejected key, no message", failedReply(ProviderErrorKind::KeyRejected, ""), false,
         "That key was rejected"},
        {"no key, no message", failedReply(ProviderErrorKind::NoKey, ""), false, "No key set"},
        {"time-out, no message", failedReply(ProviderErrorKind::TimedOut, ""), false, "Timed out"},
        {"unknown kind, no message", failedReply(static_cast<ProviderErrorKind>(9), ""), false,
         "Unknown error"},
    };
    {
        const juce::ScopedLock scoped(settings->lock);
        settings->apiKeys.set("scripted", "sk-live-12345678");
    }
    auto s = script("scripted");
    start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        s->testReply = c.reply;
        testResults.clear();
        outcomes.clear();
        Controller::Job job;
        job.kind = Controller::Job::TestConnection;
        job.providerId = "scripted";
        job.model = "model-x";
        job.apiKey = "sk-live-12345678";
        job.timeoutMs = 20000;
        ASSERT_TRUE(runJob(job));
        ASSERT_EQ(testResults.size(), 1u);
        EXPECT_EQ(testResults[0].first, c.ok);
        EXPECT_EQ(testResults[0].second, c.message);
        EXPECT_TRUE(outcomes.empty());
        EXPECT_EQ(statuses.back().state, c.ok ? Controller::Succeeded : Controller::Failed);
        EXPECT_EQ(statuses.back().text, c.message);
    }
    // Connection tests never go through fetch. The first recorded arguments show the key, model
    // and timeout reaching testConnection as the job set them.
    EXPECT_EQ(s->fetches.load(), 0);
    ASSERT_EQ(s->testArguments.size(), cases.size());
    EXPECT_EQ(s->testArguments[0],
              std::make_tuple(juce::String("sk-live-12345678"), juce::String("model-x"), 20000));
}

// Unlike a generation, a connection test that is cancelled still reports: the settings page
// waits for its answer, which is the provider's own cancel message.
TEST_F(GenerationControllerTest, CancelledConnectionTestStillReportsItsMessage)
{
    auto s = script("scripted");
    s->holdTestUntilCancel = true;
    s->testReply = failedReply(ProviderErrorKind::Cancelled, "Cancelled.");
    auto& c = start();
    Controller::Job job;
    job.kind = Controller::Job::TestConnection;
    job.providerId = "scripted";
    job.model = "model-x";
    c.submit(job);
    // Waits until the worker is inside testConnection, so the cancel reaches a running test rather
    // than a queued job.
    ASSERT_TRUE(pumpUntil([&] { return s->connectionTests.load() == 1; }));

    c.requestCancel();
    // The status is reset the way an interface might after cancelling; the test's result still
    // arrives and replaces it with Failed and the provider's message.
    c.setStatus(Controller::Idle, "");
    ASSERT_TRUE(pumpUntil([&] { return !testResults.empty(); }));
    // Waiting longer shows that no second result or later status follows.
    pumpFor(300);
    EXPECT_TRUE(s->sawCancel.load());
    ASSERT_EQ(testResults.size(), 1u);
    EXPECT_FALSE(testResults[0].first);
    EXPECT_EQ(testResults[0].second, "Cancelled.");
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(c.state.load(), Controller::Failed);
    EXPECT_EQ(c.currentStatus(), "Cancelled.");
}

// A generate action stops a connection test that is running: the settings page still hears how
// the test ended, but the status line stays with the generation.
TEST_F(GenerationControllerTest, AConnectionTestStoppedByAGenerateLeavesTheStatusToIt)
{
    auto tester = script("tester");
    tester->holdTestUntilCancel = true;
    tester->testReply = failedReply(ProviderErrorKind::Cancelled, "Cancelled.");
    auto answer = script("scripted");
    answer->pieces = {"{"}; // no chord yet: the status stays as the submitter put it up
    // The 1500 ms pause after the only piece keeps the generation running while the cancelled
    // test's result is checked.
    answer->pauseMs = 1500;
    answer->reply = okReply(threeChords);
    auto& c = start();
    Controller::Job test;
    test.kind = Controller::Job::TestConnection;
    test.providerId = "tester";
    test.model = "model-x";
    c.submit(test);
    ASSERT_TRUE(pumpUntil([&] { return tester->connectionTests.load() == 1; }));

    // The status is put up before submitting, as the editor does; the cancelled test's result must
    // not overwrite it.
    c.setStatus(Controller::Working, "Asking Scripted" + ellipsis);
    c.submit(generateJob("scripted"));
    ASSERT_TRUE(pumpUntil([&] { return !testResults.empty(); }));
    EXPECT_TRUE(tester->sawCancel.load());
    EXPECT_EQ(testResults[0].second, "Cancelled.");
    EXPECT_EQ(c.state.load(), Controller::Working);
    EXPECT_EQ(c.currentStatus(), "Asking Scripted" + ellipsis);

    ASSERT_TRUE(pumpUntil([&] { return !outcomes.empty(); }));
    // Still one result: the generation added no test report.
    EXPECT_EQ(testResults.size(), 1u);
    EXPECT_EQ(c.state.load(), Controller::Succeeded);
}

// errorKindText maps kinds 0 to 7 to their own texts; 8 and anything outside the range, such as
// -1, give "Unknown error".
TEST_F(GenerationControllerTest, ErrorKindTexts)
{
    const std::vector<std::pair<int, const char*>> texts = {
        {0, "No error"},
        {1, "No key set"},
        {2, "Could not reach the service"},
        {3, "That key was rejected"},
        {4, "Rate limited"},
        {5, "Unexpected response"},
        {6, "Timed out"},
        {7, "Cancelled"},
        {8, "Unknown error"},
        {-1, "Unknown error"},
    };
    for (const auto& [kind, text] : texts)
        EXPECT_EQ(Controller::errorKindText(kind), text) << kind;
}

// The two pieces complete chords one and two, so two partial takes arrive before the script holds
// for the cancel. After the cancel no final take and no built-in fallback follow, the state
// returns to Idle and the status is emptied.
TEST_F(GenerationControllerTest, CancelDuringAStreamKeepsDeliveredTakesAndEndsIdle)
{
    auto s = script("scripted");
    const auto firstEnd = threeChords.find("},") + 2;
    const auto secondEnd = threeChords.find("},", firstEnd) + 2;
    s->pieces = {threeChords.substr(0, firstEnd),
                 threeChords.substr(firstEnd, secondEnd - firstEnd)};
    s->holdUntilCancel = true;
    auto& c = start();
    c.submit(generateJob("scripted"));
    ASSERT_TRUE(pumpUntil([&] { return outcomes.size() == 2; }));

    // Only the flag: the worker itself must bring the state back to Idle.
    c.requestCancel();
    ASSERT_TRUE(
        pumpUntil([&] { return !statuses.empty() && statuses.back().state == Controller::Idle; }));
    pumpFor(300);
    EXPECT_TRUE(s->sawCancel.load());
    ASSERT_EQ(outcomes.size(), 2u) << "no final take, no fallback";
    EXPECT_TRUE(outcomes[0].partial && outcomes[1].partial);
    EXPECT_EQ(c.state.load(), Controller::Idle);
    EXPECT_EQ(c.currentStatus(), "");
}

// A job cancelled before the worker takes it never reaches the provider, and nothing is posted
// during the next 600 ms.
TEST_F(GenerationControllerTest, CancelDropsAJobNotYetTaken)
{
    auto s = script("scripted");
    s->reply = okReply(threeChords);
    auto& c = start();
    {
        const juce::ScopedLock scoped(c.lock); // the worker cannot take it meanwhile
        c.submit(generateJob("scripted"));
        c.requestCancel();
    }
    pumpFor(600);
    EXPECT_EQ(s->fetches.load(), 0);
    EXPECT_TRUE(outcomes.empty());
}

// Submitting while another job still waits replaces it: only "second" is fetched and one take
// arrives.
TEST_F(GenerationControllerTest, OnlyTheLastOfTwoWaitingSubmissionsRuns)
{
    auto s = script("scripted");
    s->reply = okReply(threeChords);
    auto& c = start();
    {
        const juce::ScopedLock scoped(c.lock);
        c.submit(generateJob("scripted", "first"));
        c.submit(generateJob("scripted", "second"));
    }
    ASSERT_TRUE(pumpUntil([&] { return !outcomes.empty(); }));
    pumpFor(600);
    EXPECT_EQ(s->fetches.load(), 1);
    ASSERT_EQ(s->requests.size(), 1u);
    EXPECT_EQ(s->requests[0].userPrompt, "second");
    EXPECT_EQ(outcomes.size(), 1u);
}

// The request of a job carries everything the provider needs, and the cancel flag that the
// generate action raised for the previous job is already down when the new job starts.
TEST_F(GenerationControllerTest, ProviderReceivesTheJobWithTheFlagDown)
{
    auto s = script("scripted");
    s->reply = okReply(threeChords);
    auto& c = start();
    auto job = generateJob("scripted");
    job.apiKey = "k";
    job.timeoutMs = 4321;
    job.spec.seed = 99;
    // Five runs give a stale flag repeated chances to show up in cancelledAtStart.
    for (int i = 0; i < 5; ++i)
    {
        c.cancelRequested = true; // as a cancel before this submission leaves it
        job.userPrompt = "prompt " + juce::String(i);
        ASSERT_TRUE(runJob(job));
        EXPECT_EQ(statuses.back().state, Controller::Succeeded);
    }
    ASSERT_EQ(s->requests.size(), 5u);
    for (bool cancelled : s->cancelledAtStart)
        EXPECT_FALSE(cancelled);
    const auto& request = s->requests.back();
    EXPECT_EQ(request.systemPrompt, "system");
    EXPECT_EQ(request.userPrompt, "prompt 4");
    EXPECT_EQ(request.model, "model-x");
    EXPECT_EQ(request.apiKey, "k");
    EXPECT_EQ(request.timeoutMs, 4321);
    EXPECT_EQ(request.spec.seed, 99u);
    // A generate job's request carries an onText callback, the path by which streamed text reaches
    // the controller.
    EXPECT_TRUE(static_cast<bool>(request.onText));
}

// The next generate action puts up its status and submits, as the editor does: the running
// request stops and ends quietly (no built-in take with a "cancelled" note, no failed or idle
// status over the new one), and only the new job's answer arrives.
TEST_F(GenerationControllerTest, ASupersededRequestStopsAndPostsNothing)
{
    auto slow = script("slow");
    // The slow fetch returns only after release, so the superseded job ends while the new one is
    // already waiting.
    slow->holdUntilCancel = true;
    slow->holdAfterCancel = true;
    auto fast = script("scripted");
    fast->reply = okReply(threeChords);
    auto& c = start();
    c.submit(generateJob("slow"));
    ASSERT_TRUE(pumpUntil([&] { return slow->fetches.load() == 1; }));

    c.setStatus(Controller::Working, "Asking Scripted" + ellipsis);
    c.submit(generateJob("scripted"));
    ASSERT_TRUE(pumpUntil([&] { return slow->sawCancel.load(); }))
        << "a new submission must stop the running request";
    // Releasing lets the slow fetch return its Cancelled reply; the checks below show that this
    // late return posted no take and no Failed or Idle status.
    slow->release.signal();

    ASSERT_TRUE(pumpUntil([&] { return !outcomes.empty(); }));
    pumpFor(300);
    ASSERT_EQ(labels(), (std::vector<juce::String>{"Scripted " + dot + " model-x"}));
    for (const auto& seen : statuses)
    {
        EXPECT_NE(seen.state, Controller::Failed) << seen.text;
        EXPECT_NE(seen.state, Controller::Idle) << seen.text;
    }
    EXPECT_EQ(c.state.load(), Controller::Succeeded);
}

// A built-in take made on the message thread stops the running request; when that request
// ends, the built-in take's status stays.
TEST_F(GenerationControllerTest, ABuiltInTakeKeepsItsStatusOverTheRequestItStopped)
{
    auto slow = script("slow");
    slow->holdUntilCancel = true;
    slow->holdAfterCancel = true;
    auto& c = start();
    c.submit(generateJob("slow"));
    ASSERT_TRUE(pumpUntil([&] { return slow->fetches.load() == 1; }));
    c.setStatus(Controller::Working, "Asking Slow" + ellipsis);

    c.requestCancel();
    c.setStatus(Controller::Working, "Working" + ellipsis);
    // runLocalFallback and postOutcome run on the message thread here, outside the worker, and the
    // take is queued for the next delivery.
    c.postOutcome(c.runLocalFallback(GenerationSpec{}, VoicingOptions{}, {}, false));
    c.setStatus(Controller::Succeeded, "Built-in");
    ASSERT_TRUE(pumpUntil([&] { return slow->sawCancel.load(); }));
    slow->release.signal();
    // The provider is destroyed only after the worker has finished the slow job, so whatever that
    // job would post is already queued; the 300 ms pump then delivers it.
    ASSERT_TRUE(pumpUntil([&] { return slow->alive.load() == 0; }));
    pumpFor(300);

    EXPECT_EQ(c.state.load(), Controller::Succeeded);
    EXPECT_EQ(c.currentStatus(), "Built-in");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().text, "Built-in");
    EXPECT_EQ(labels(), (std::vector<juce::String>{"Built-in"}));
}

// "local" and an id with no provider both end in the offline built-in take, labelled with the
// job's model. requestedIds shows the factory was asked once for each, in order.
TEST_F(GenerationControllerTest, BuiltInProviderAnswersThroughTheRealFactory)
{
    start();
    for (const char* id : {"local", "no-such-provider"})
    {
        SCOPED_TRACE(id);
        outcomes.clear();
        auto job = generateJob(id);
        job.model = "rules-engine";
        ASSERT_TRUE(runJob(job));
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].label, "Built-in (offline) " + dot + " rules-engine");
        EXPECT_FALSE(outcomes[0].sequence.steps.empty());
        EXPECT_EQ(statuses.back().state, Controller::Succeeded);
    }
    EXPECT_EQ(requestedIds, (std::vector<juce::String>{"local", "no-such-provider"}));
}

// Built directly, without the worker: the take keeps the "Built-in" label and source, the warning
// is set exactly when a note is given, and preview is passed through.
TEST_F(GenerationControllerTest, BuiltInTakesCarryTheirNoteAndFlags)
{
    auto& c = start();
    GenerationSpec spec;
    spec.seed = 42;
    const struct
    {
        juce::String note;
        bool preview;
    } cases[] = {{"", false}, {"", true}, {"Add a key.", false}};
    for (const auto& x : cases)
    {
        const auto take = c.runLocalFallback(spec, VoicingOptions{}, x.note, x.preview);
        EXPECT_EQ(take.label, "Built-in");
        EXPECT_EQ(take.sequence.sourceLabel, "Built-in");
        EXPECT_FALSE(take.sequence.steps.empty());
        EXPECT_EQ(take.note, x.note);
        EXPECT_EQ(take.warning, x.note.isNotEmpty());
        EXPECT_EQ(take.preview, x.preview);
        EXPECT_FALSE(take.partial);
        EXPECT_EQ(take.fixes, 0);
    }
}

// Takes queued on the message thread reach the receiver in order, with one status refresh for
// the batch; with no receiver they are dropped.
TEST_F(GenerationControllerTest, HandBackDeliversInOrderAndSkipsMissingReceivers)
{
    auto& c = start();
    GenerationSpec spec;
    for (const char* note : {"a", "b", "c"})
        c.postOutcome(c.runLocalFallback(spec, VoicingOptions{}, note, false));
    // One status after three takes: all three arrive in the single delivery that ends with that
    // status, hence the stamps 0, 0, 0 and a single status.
    c.setStatus(Controller::Succeeded, "Built-in");
    ASSERT_TRUE(pumpUntil([&] { return !statuses.empty(); }));
    pumpFor(100);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].note + outcomes[1].note + outcomes[2].note, "abc");
    EXPECT_EQ(outcomeBatches, (std::vector<int>{0, 0, 0}));
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].text, "Built-in");

    // With no onOutcome, the queued take is dropped at delivery rather than kept for a later
    // receiver; the status still arrives.
    c.onOutcome = nullptr;
    c.postOutcome(c.runLocalFallback(spec, VoicingOptions{}, "dropped", false));
    c.setStatus(Controller::Succeeded, "Built-in");
    ASSERT_TRUE(pumpUntil([&] { return statuses.size() == 2; }));
    listen(c);
    c.setStatus(Controller::Idle, "");
    // The fresh listeners get only the new status, and the outcome count stays at 3.
    ASSERT_TRUE(pumpUntil([&] { return statuses.size() == 3; }));
    EXPECT_EQ(outcomes.size(), 3u) << "the take queued without a receiver is gone";
}

// A receiver may clear the callbacks while a batch is delivered (an editor closing).
TEST_F(GenerationControllerTest, ReceiverMayClearTheCallbacksMidBatch)
{
    auto& c = start();
    int received = 0;
    // The receiver clears both callbacks inside the first take. The second take and the status
    // refresh of the same delivery then find no receiver and are skipped.
    c.onOutcome = [&](Controller::Outcome)
    {
        ++received;
        c.onOutcome = nullptr;
        c.onStatusChanged = nullptr;
    };
    GenerationSpec spec;
    c.postOutcome(c.runLocalFallback(spec, VoicingOptions{}, "", false));
    c.postOutcome(c.runLocalFallback(spec, VoicingOptions{}, "", false));
    c.setStatus(Controller::Succeeded, "Built-in");
    pumpFor(300);
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(statuses.empty());
}

// The scripted fetch holds for up to 10 s unless cancelled, so ending within 3 s shows that
// destruction raises the cancel and waits for the worker. The callbacks are cleared first so no
// delivery reaches the fixture while it tears down.
TEST_F(GenerationControllerTest, DestroyingDuringABlockedRequestEndsTheWorkerPromptly)
{
    auto s = script("slow");
    s->holdUntilCancel = true;
    auto& c = start();
    c.submit(generateJob("slow"));
    ASSERT_TRUE(pumpUntil([&] { return s->fetches.load() == 1; }));
    c.onOutcome = nullptr;
    c.onStatusChanged = nullptr;
    c.onConnectionTested = nullptr;

    const auto started = Clock::now();
    controller.reset();
    const auto elapsed = Clock::now() - started;
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
    EXPECT_TRUE(s->sawCancel.load());
    EXPECT_EQ(s->alive.load(), 0) << "the worker finished its job and released the provider";
}

// Built without a factory and never started: destruction must not wait for a worker that never
// ran.
TEST_F(GenerationControllerTest, DestroyingAnUnstartedControllerIsImmediate)
{
    controller = std::make_unique<Controller>(*settings);
    const auto started = Clock::now();
    controller.reset();
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(500));
}

// One server-sent event in the chat-completion chunk format, with the content JSON-escaped and the
// blank line that closes an event.
std::string streamEvent(const std::string& content)
{
    return R"(data: {"object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":")" +
           jsonEscaped(fromUtf8(content)) + "\"}}]}\n\n";
}

// The whole road with the local Ollama provider from the real factory: a loopback server streams
// the three chords of an answer slowly, and each provisional take reaches the message thread on
// its own before the final take. The server sends the next chord only once the take of the
// previous one has been delivered (or after 5 s), so a loaded machine cannot merge two takes
// into one delivery, while a client that holds the stream back still fails.
TEST_F(GenerationControllerTest, OllamaStreamShowsEachChordAsItArrives)
{
    // The first three pieces each end just after a chord object, and the last is the closing "]}".
    const auto firstEnd = threeChords.find("},") + 2;
    const auto secondEnd = threeChords.find("},", firstEnd) + 2;
    const auto thirdEnd = threeChords.size() - 2;
    const std::vector<std::string> pieces = {
        threeChords.substr(0, firstEnd), threeChords.substr(firstEnd, secondEnd - firstEnd),
        threeChords.substr(secondEnd, thirdEnd - secondEnd), threeChords.substr(thirdEnd)};
    test::LoopbackServer server(
        [&](test::LoopbackExchange& exchange)
        {
            // A false return means the client is gone, so the handler stops.
            if (!exchange.beginChunked())
                return;
            int sent = 0;
            for (const auto& piece : pieces)
            {
                // Each chunk is followed by a 250 ms pause. Then, except after the last piece, the
                // handler waits in 10 ms steps until deliveredTakes catches up with the chunks
                // sent, for at most 5000 ms.
                if (!exchange.sendChunk(streamEvent(piece)) || !exchange.pause(250))
                    return;
                // The last piece completes no further chord, so it has no take to wait for.
                if (++sent < static_cast<int>(pieces.size()))
                    for (int waited = 0; deliveredTakes.load() < sent && waited < 5000;
                         waited += 10)
                        if (!exchange.pause(10))
                            return;
            }
            // The [DONE] event and the final empty chunk end the stream normally.
            exchange.sendChunk("data: [DONE]\n\n");
            exchange.endChunks();
        });
    // Points the real Ollama provider at the loopback server for the length of the test.
    ScopedVariable address("LUMVEY_OLLAMA_URL", server.url());
    auto& c = start();
    auto job = generateJob("ollama");
    job.model = "llama3.2";
    job.timeoutMs = 5000;

    ASSERT_TRUE(runJob(job));

    const auto name = juce::String("Ollama (local) ") + dot;
    const std::vector<juce::String> expected = {
        name + " 1 chord so far" + ellipsis,
        name + " 2 chords so far" + ellipsis,
        name + " 3 chords so far" + ellipsis,
        name + " llama3.2",
    };
    ASSERT_EQ(labels(), expected);
    // Strictly rising stamps mean each take came in a delivery of its own.
    for (size_t i = 1; i < outcomeBatches.size(); ++i)
        EXPECT_LT(outcomeBatches[i - 1], outcomeBatches[i]) << "take " << i << " came on its own";
    EXPECT_EQ(outcomes.back().sequence.steps.size(), 3u);
    EXPECT_EQ(c.state.load(), Controller::Succeeded);
    EXPECT_EQ(c.currentStatus(), expected.back());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v1/chat/completions");
    // The provider asked for a streamed answer on the chat-completions path.
    EXPECT_NE(requests[0].body.find("\"stream\":true"), std::string::npos);
}

// Counts how many providers the worker still holds, so a test can tell that the worker left
// its job normally instead of being killed in the middle of it.
class ObservedProvider : public ProgressionProvider
{
public:
    // Counts itself into the test's counter for its whole lifetime and forwards every call to the
    // wrapped provider; the counter must outlive it.
    ObservedProvider(std::unique_ptr<ProgressionProvider> inner, std::atomic<int>& alive)
        : inner_(std::move(inner)), alive_(alive)
    {
        ++alive_;
    }
    ~ObservedProvider() override { --alive_; }

    juce::String id() const override { return inner_->id(); }
    juce::String displayName() const override { return inner_->displayName(); }
    bool requiresNetwork() const override { return inner_->requiresNetwork(); }
    bool requiresKey() const override { return inner_->requiresKey(); }
    juce::StringArray availableModels() const override { return inner_->availableModels(); }
    juce::String defaultModel() const override { return inner_->defaultModel(); }
    ProviderResponse fetch(const ProviderRequest& request, std::atomic<bool>& cancel) override
    {
        return inner_->fetch(request, cancel);
    }
    ProviderResponse testConnection(const juce::String& apiKey, const juce::String& model,
                                    int timeoutMs, std::atomic<bool>& cancel) override
    {
        return inner_->testConnection(apiKey, model, timeoutMs, cancel);
    }

private:
    std::unique_ptr<ProgressionProvider> inner_;
    std::atomic<int>& alive_;
};

// The server accepts the request and then stays silent for up to 20 s, while the job allows 60 s,
// so only the controller's destruction can end the request. Destruction must return within 3 s
// with the provider destroyed, and the server must see the connection close.
TEST_F(GenerationControllerTest, DestroyingWhileAServerStaysSilentReturnsWithinTheBound)
{
    std::atomic<bool> clientLeft{false};
    test::LoopbackServer server([&](test::LoopbackExchange& exchange)
                                { clientLeft = exchange.waitForClientClose(20000); });
    ScopedVariable address("LUMVEY_OLLAMA_URL", server.url());
    std::atomic<int> alive{0};
    controller = std::make_unique<Controller>(
        *settings, [&](const juce::String& id)
        { return std::make_unique<ObservedProvider>(ProviderRegistry::create(id), alive); });
    controller->startThread(juce::Thread::Priority::low);
    auto job = generateJob("ollama");
    job.model = "llama3.2";
    job.timeoutMs = 60000;
    controller->submit(job);
    // Waits until the request has reached the server, so the destruction hits a request in flight.
    ASSERT_TRUE(server.waitForRequests(1, 5000));
    ASSERT_EQ(alive.load(), 1);

    const auto started = Clock::now();
    controller.reset();
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(3000));
    EXPECT_EQ(alive.load(), 0) << "the worker returned from the request and released its provider";
    EXPECT_TRUE(pumpUntil([&] { return clientLeft.load(); }, 2000)) << "the connection was closed";
}

} // namespace
} // namespace lumvey

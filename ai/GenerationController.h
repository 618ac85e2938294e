#pragma once

#include "ai/LumveySettings.h"
#include "ai/ProgressionProvider.h"
#include "ai/ProviderRegistry.h"
#include "core/GenerationSpec.h"
#include "core/Sequence.h"
#include "core/Voicing.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace lumvey
{

// Runs every provider request on one background thread and hands the takes back on the message
// thread. Jobs are generations (ask a provider, validate and repair its reply, stream provisional
// takes while it arrives, fall back to the built-in composer when it fails) or connection tests.
// The editor and the settings page drive it through the members below; the processor starts the
// worker right after construction and empties the callbacks before destroying it.
class GenerationController : private juce::Thread, private juce::AsyncUpdater
{
public:
    // One request for the worker; copied in and out under the lock.
    struct Job
    {
        enum Kind : int
        {
            Generate = 0,
            TestConnection = 1,
        };

        int kind = Generate; // anything but TestConnection is a generation
        juce::String providerId;
        juce::String model; // the submitter fills in the provider's default when none is chosen
        juce::String apiKey;
        juce::String userPrompt;
        juce::String systemPrompt;
        GenerationSpec spec;
        VoicingOptions voicing;
        int timeoutMs = 15000;
    };

    // One take for the message thread.
    struct Outcome
    {
        Sequence sequence;
        juce::String label;   // where the take came from
        juce::String note;    // repair notes, a failure message or empty
        bool warning = false; // the note reports a problem
        int fixes = 0;        // repairs behind a model take
        bool preview = false; // provisional: shown while a model is asked; its note is not shown
        bool partial = false; // made from a partial streamed reply
    };

    enum State : int
    {
        Idle = 0,
        Working = 1,
        Succeeded = 2,
        Failed = 3,
    };

    using ProviderFactory =
        std::function<std::unique_ptr<ProgressionProvider>(const juce::String& providerId)>;

    // The thread is named "Lumvey generation" and is not started here. The factory makes one
    // provider per job on the worker thread.
    explicit GenerationController(LumveySettings& settings,
                                  ProviderFactory makeProvider = &ProviderRegistry::create);
    // Cancels the running request and waits at most three seconds for the worker to finish.
    ~GenerationController() override;

    GenerationController(const GenerationController&) = delete;
    GenerationController& operator=(const GenerationController&) = delete;

    // The owner starts the worker (at low priority) once the controller is constructed.
    using juce::Thread::startThread;

    // Hands the job to the worker, replacing one it has not taken yet, and stops the one running.
    // The worker lowers the cancel flag when it takes the job, so an earlier cancel never stops
    // this one.
    void submit(const Job& job);

    // The jobs handed to submit are counted; this is the count so far and the kind of the last
    // one. A submitter that noted the count before its own job can tell from it whether another
    // job has since replaced or stopped its own, and the kind tells whose job a Working state is.
    struct Submissions
    {
        juce::uint32 count = 0;
        int lastKind = Job::Generate;
    };
    Submissions submissions() const;

    // Stops the running request at its next check and drops a job not yet taken. The network
    // log then notes how long after this call the generation's request ended.
    void requestCancel();
    // Callable from any thread; the status reaches onStatusChanged on the message thread.
    void setStatus(State newState, const juce::String& text);
    // Queues a take; the setStatus that follows delivers it. Both hide keys in the texts they
    // pass on (LumveySettings::redactSecrets), whoever calls them.
    void postOutcome(Outcome outcome);
    juce::String currentStatus() const;

    // providerId|model|signed 64-bit hash of the system prompt, a line feed and the instruction.
    static juce::String cacheKeyFor(const Job& job);
    // The built-in composer's take; cannot fail and reads no member, so any thread may call it.
    Outcome runLocalFallback(const GenerationSpec& spec, const VoicingOptions& voicing,
                             const juce::String& note, bool preview) const;

    // Texts of takes and messages ([dot] is U+00B7, [ellipsis] U+2026).
    // "Preview [dot] asking <name>[ellipsis]"
    static juce::String previewLabel(const juce::String& displayName);
    // "<name> [dot] <n> chord(s) so far[ellipsis]"
    static juce::String partialLabel(const juce::String& displayName, int chords);
    // "<name> [dot] <model>", then " (1 fix)" or " (<n> fixes)" when repaired.
    static juce::String modelLabel(const juce::String& displayName, const juce::String& model,
                                   int fixes);
    // The message of a failed connection test whose provider gave none.
    static juce::String errorKindText(int errorKind);

    std::function<void(Outcome)> onOutcome;
    std::function<void()> onStatusChanged;
    std::function<void(bool, juce::String)> onConnectionTested;

    LumveySettings& settings;

    // Guards pendingJob, hasPendingJob, statusText, voicingOptions, pendingOutcomes,
    // pendingTestResults and responseCache; never held across a provider call or a callback.
    juce::CriticalSection lock;
    Job pendingJob;
    bool hasPendingJob = false;
    juce::WaitableEvent wakeUp; // automatic reset
    std::atomic<bool> cancelRequested{false};
    // When requestCancel last asked the running job to stop (the high-resolution millisecond
    // counter); 0 while the job was not asked to. Guarded like the flag.
    std::atomic<double> stopAskedMs{0.0};
    std::atomic<int> state{Idle};
    juce::String statusText;
    VoicingOptions voicingOptions; // the editor's voicing at its last generate action

    // The editor's own bookkeeping, touched only on the message thread.
    juce::String lastPrompt;
    int take = 0;
    juce::uint32 lastGenerateMs = 0;

    std::vector<Outcome> pendingOutcomes;
    std::vector<std::pair<bool, juce::String>> pendingTestResults;
    std::map<juce::String, juce::String> responseCache; // cache key -> raw reply text

private:
    void run() override;
    void handleAsyncUpdate() override;

    void runConnectionTest(const Job& job, ProgressionProvider& provider);
    void runGeneration(const Job& job, ProgressionProvider& provider);
    // Ends a generation that was cancelled: nothing is posted.
    void endCancelledJob();
    // A provider's message as the user sees it: keys redacted, cut to fit the status line.
    juce::String shownError(const juce::String& error) const;
    // Hides keys in every text of the take the user may see: its label and note, and the texts
    // of its progression.
    void hideKeys(Outcome& take) const;

    ProviderFactory makeProvider;
    Submissions submitted; // guarded by lock
};

} // namespace lumvey

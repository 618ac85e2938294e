#include "ai/GenerationController.h"

#include "ai/HttpDebugLog.h"
#include "ai/LocalProvider.h"
#include "ai/ProviderText.h"
#include "ai/SettingsFolder.h"
#include "core/DisplayText.h"
#include "core/LocalGenerator.h"
#include "core/ModelAnswerFormat.h"
#include "core/ModelAnswerValidation.h"

#include <string>

namespace lumvey
{
namespace
{

constexpr int idleWaitMs = 250;
constexpr int shutdownWaitMs = 3000;
const char* const builtInLabel = "Built-in";
// A service's message can be of any length; the status line and the note show this much of it.
constexpr std::size_t longestShownMessage = 160;

juce::String middleDot()
{
    return juce::String::charToString(static_cast<juce::juce_wchar>(0x00B7));
}

juce::String ellipsis()
{
    return juce::String::charToString(static_cast<juce::juce_wchar>(0x2026));
}

} // namespace

GenerationController::GenerationController(LumveySettings& settingsStore,
                                           ProviderFactory providerFactory)
    : juce::Thread("Lumvey generation"), settings(settingsStore),
      makeProvider(std::move(providerFactory))
{
}

GenerationController::~GenerationController()
{
    // The running request sees the flag within a few tens of milliseconds (the poster polls it
    // while it waits), so the worker leaves on its own well inside the time-out. The exit comes
    // first: a job the worker takes after it is not started, and one taken before it (which
    // lowers the flag) sees the flag raised again below.
    signalThreadShouldExit();
    cancelRequested = true;
    wakeUp.signal();
    stopThread(shutdownWaitMs);
    cancelPendingUpdate();
}

void GenerationController::submit(const Job& job)
{
    // A new job stops the one running: the flag goes up with the job under the lock, so the
    // stopped job always finds the new one waiting, and the worker lowers the flag only when it
    // takes the new job.
    {
        const juce::ScopedLock scoped(lock);
        cancelRequested = true;
        pendingJob = job;
        hasPendingJob = true;
        submitted = {submitted.count + 1, job.kind};
    }
    wakeUp.signal();
}

GenerationController::Submissions GenerationController::submissions() const
{
    const juce::ScopedLock scoped(lock);
    return submitted;
}

void GenerationController::requestCancel()
{
    // Under the lock, so the worker cannot take a job and lower the flag in between.
    const juce::ScopedLock scoped(lock);
    cancelRequested = true;
    stopAskedMs = juce::Time::getMillisecondCounterHiRes();
    hasPendingJob = false;
}

// Statuses and takes are redacted on their way in (before the lock: the store takes its own),
// so that no path to the user can show a key: the texts of a model take quote its answer (the
// repair notes, the description, chord numerals as written) and the service (the model name in
// the label), and either may repeat whatever it was sent.

void GenerationController::setStatus(State newState, const juce::String& text)
{
    const auto shown = settings.redactSecrets(text);
    state = newState;
    {
        const juce::ScopedLock scoped(lock);
        statusText = shown;
    }
    triggerAsyncUpdate();
}

void GenerationController::postOutcome(Outcome outcome)
{
    hideKeys(outcome);
    const juce::ScopedLock scoped(lock);
    pendingOutcomes.push_back(std::move(outcome));
}

void GenerationController::hideKeys(Outcome& take) const
{
    take.label = settings.redactSecrets(take.label);
    take.note = settings.redactSecrets(take.note);

    // The answer's bytes are kept exactly unless a key was found in them.
    auto redact = [this](std::string& text)
    {
        const auto original = fromUtf8(text);
        if (const auto redacted = settings.redactSecrets(original); redacted != original)
            text = redacted.toStdString();
    };
    auto& sequence = take.sequence;
    redact(sequence.sourceLabel);
    redact(sequence.description);
    for (auto& step : sequence.steps)
        if (step.chord)
            redact(step.chord->roman);
}

juce::String GenerationController::currentStatus() const
{
    const juce::ScopedLock scoped(lock);
    return statusText;
}

juce::String GenerationController::cacheKeyFor(const Job& job)
{
    const auto prompts = (job.systemPrompt + "\n" + job.userPrompt).toStdString();
    const auto hash = static_cast<juce::int64>(hashText(prompts));
    return job.providerId + "|" + job.model + "|" + juce::String(hash);
}

GenerationController::Outcome GenerationController::runLocalFallback(const GenerationSpec& spec,
                                                                     const VoicingOptions& voicing,
                                                                     const juce::String& note,
                                                                     bool preview) const
{
    Outcome outcome;
    outcome.sequence = generateLocalProgression(spec, voicing);
    outcome.sequence.sourceLabel = builtInLabel;
    outcome.label = builtInLabel;
    outcome.note = note;
    outcome.warning = note.isNotEmpty();
    outcome.fixes = 0;
    outcome.preview = preview;
    outcome.partial = false;
    return outcome;
}

juce::String GenerationController::previewLabel(const juce::String& displayName)
{
    return "Preview " + middleDot() + " asking " + displayName + ellipsis();
}

juce::String GenerationController::partialLabel(const juce::String& displayName, int chords)
{
    return displayName + " " + middleDot() + " " + juce::String(chords) +
           (chords == 1 ? " chord" : " chords") + " so far" + ellipsis();
}

juce::String GenerationController::modelLabel(const juce::String& displayName,
                                              const juce::String& model, int fixes)
{
    auto label = displayName + " " + middleDot() + " " + model;
    if (fixes > 0)
        label += " (" + juce::String(fixes) + (fixes == 1 ? " fix)" : " fixes)");
    return label;
}

juce::String GenerationController::errorKindText(int errorKind)
{
    switch (static_cast<ProviderErrorKind>(errorKind))
    {
    case ProviderErrorKind::None:
        return "No error";
    case ProviderErrorKind::NoKey:
        return "No key set";
    case ProviderErrorKind::Unreachable:
        return "Could not reach the service";
    case ProviderErrorKind::KeyRejected:
        return "That key was rejected";
    case ProviderErrorKind::RateLimited:
        return "Rate limited";
    case ProviderErrorKind::BadResponse:
        return "Unexpected response";
    case ProviderErrorKind::TimedOut:
        return "Timed out";
    case ProviderErrorKind::Cancelled:
        return "Cancelled";
    }
    return "Unknown error";
}

void GenerationController::run()
{
    while (!threadShouldExit())
    {
        wakeUp.wait(idleWaitMs);
        if (threadShouldExit())
            break;

        Job job;
        {
            const juce::ScopedLock scoped(lock);
            if (!hasPendingJob)
                continue;
            job = pendingJob;
            hasPendingJob = false;
            // Raised for the job before this one, or by a cancel that this job came after.
            cancelRequested = false;
            stopAskedMs = 0.0;
        }
        if (threadShouldExit())
            break;

        auto provider = makeProvider ? makeProvider(job.providerId) : nullptr;
        if (provider == nullptr)
            provider = std::make_unique<LocalProvider>();

        if (job.kind == Job::TestConnection)
            runConnectionTest(job, *provider);
        else
            runGeneration(job, *provider);
    }
}

juce::String GenerationController::shownError(const juce::String& error) const
{
    // Redacted before it is cut, so that a key cut in two is still found whole.
    const auto redacted = settings.redactSecrets(error).toStdString();
    return fromUtf8(shortenForDisplay(redacted, longestShownMessage));
}

void GenerationController::runConnectionTest(const Job& job, ProgressionProvider& provider)
{
    const auto reply =
        provider.testConnection(job.apiKey, job.model, job.timeoutMs, cancelRequested);
    juce::String message;
    if (reply.ok) // the model name is the service's own, which may echo anything it was sent
        message = settings.redactSecrets("Connected. " + provider.displayName() + " answered as " +
                                         reply.model + ".");
    else
        message =
            shownError(reply.error.isNotEmpty() ? reply.error : errorKindText(reply.errorKind));
    bool newerJobWaiting = false;
    {
        const juce::ScopedLock scoped(lock);
        pendingTestResults.emplace_back(reply.ok, message);
        newerJobWaiting = hasPendingJob;
    }
    // A test stopped by a newer submission still reports to the settings page, but the status
    // line belongs to the newer job's submitter.
    if (newerJobWaiting)
        triggerAsyncUpdate();
    else
        setStatus(reply.ok ? Succeeded : Failed, message);
}

void GenerationController::runGeneration(const Job& job, ProgressionProvider& provider)
{
    const auto displayName = provider.displayName();
    const auto cacheKey = cacheKeyFor(job);

    ProviderResponse reply;
    bool fetched = false;
    if (settings.cacheEnabled.load())
    {
        const juce::ScopedLock scoped(lock);
        if (const auto hit = responseCache.find(cacheKey); hit != responseCache.end())
        {
            reply.ok = true;
            reply.text = hit->second;
            reply.model = job.model;
        }
    }

    if (!reply.ok)
    {
        // A partial reply is shown as it stands: neither fitted to the requested length nor
        // padded or trimmed to the requested chord count.
        auto partialSpec = job.spec;
        partialSpec.bars = 0;
        partialSpec.chordCountStated = false;
        // Each piece of text is scanned once, and the validator runs only when a further chord
        // entry has completed and could still change what it reads.
        PartialAnswerScanner scanner;
        int checkedEntries = 0;
        int lastCount = 0;

        ProviderRequest request;
        request.spec = job.spec;
        request.userPrompt = job.userPrompt;
        request.systemPrompt = job.systemPrompt;
        request.model = job.model;
        request.apiKey = job.apiKey;
        request.timeoutMs = job.timeoutMs;
        request.onText = [&](const std::string& text)
        {
            if (cancelRequested.load())
                return;
            if (!scanner.update(text) || checkedEntries >= chordEntryReadLimit)
                return;
            checkedEntries = scanner.completeEntries();

            auto validated =
                validateModelProgression(scanner.closed(text), partialSpec, job.voicing);
            const auto count = static_cast<int>(validated.sequence.steps.size());
            if (validated.status == ValidationStatus::rejected || count <= lastCount)
                return;
            lastCount = count;

            Outcome partialTake;
            partialTake.sequence = std::move(validated.sequence);
            partialTake.label = partialLabel(displayName, count);
            partialTake.sequence.sourceLabel = partialTake.label.toStdString();
            partialTake.preview = true;
            partialTake.partial = true;
            const auto label = partialTake.label;
            postOutcome(std::move(partialTake));
            setStatus(Working, label);
        };
        reply = provider.fetch(request, cancelRequested);
        fetched = true;
    }

    // A provider that stopped because of a cancel reports Cancelled even when a newer
    // submission has cleared the flag since: such a job is over, not failed.
    const bool stoppedByCancel =
        !reply.ok && reply.errorKind == errorKindValue(ProviderErrorKind::Cancelled);
    if (cancelRequested.load() || stoppedByCancel)
    {
        // A stop is meant to reach the connection within a tenth of a second; the network log
        // shows whether it did, measured from the stop to the request's end (its connection
        // closed), on this machine's clock whatever else keeps it busy.
        if (const double asked = stopAskedMs.load(); fetched && asked > 0.0)
            debugLog(settingsFolder(),
                     "Stopped: the request ended " +
                         juce::String(juce::Time::getMillisecondCounterHiRes() - asked, 1) +
                         " ms after the stop");
        endCancelledJob();
        return;
    }

    if (!reply.ok)
    {
        const auto message = shownError(reply.error);
        postOutcome(runLocalFallback(job.spec, job.voicing, message, false));
        setStatus(Failed, message);
        return;
    }

    // An answer the service cut off at its length limit ends inside its chord list: it is read
    // as a streamed partial answer is, from its complete entries, and not fitted or padded.
    auto answer = reply.text.toStdString();
    auto spec = job.spec;
    if (reply.cutOff)
    {
        if (auto closed = closePartialResponse(answer); !closed.empty())
            answer = std::move(closed);
        spec.bars = 0;
        spec.chordCountStated = false;
    }
    auto validated = validateModelProgression(answer, spec, job.voicing);
    if (cancelRequested.load())
    {
        endCancelledJob(); // the check of a long answer is a stage of its own
        return;
    }
    if (validated.status == ValidationStatus::rejected)
    {
        const auto error =
            reply.cutOff
                ? juce::String("The answer was cut off before its first chord was complete.")
                : fromUtf8(validated.error);
        postOutcome(runLocalFallback(job.spec, job.voicing,
                                     error + " Kept the built-in take instead.", false));
        setStatus(Failed, error);
        return;
    }

    // A cut-off answer is not kept: asking again may give the whole of it.
    if (fetched && !reply.cutOff && settings.cacheEnabled.load())
    {
        const juce::ScopedLock scoped(lock);
        responseCache[cacheKey] = reply.text;
    }

    Outcome modelTake;
    modelTake.fixes = static_cast<int>(validated.repairs.size());
    modelTake.label = modelLabel(displayName, reply.model, modelTake.fixes);
    juce::StringArray notes;
    if (reply.cutOff)
        notes.add("The answer was cut off at the length limit; kept its complete chords");
    for (const auto& repair : validated.repairs)
        notes.add(fromUtf8(repair.text));
    modelTake.note = notes.joinIntoString("; ");
    modelTake.warning = reply.cutOff;
    modelTake.partial = reply.cutOff;
    modelTake.sequence = std::move(validated.sequence);
    modelTake.sequence.sourceLabel = modelTake.label.toStdString();
    const auto label = modelTake.label;
    postOutcome(std::move(modelTake));
    setStatus(Succeeded, label);
}

void GenerationController::endCancelledJob()
{
    // Whoever stopped the job has usually put up a status of their own: the submitter of a
    // waiting job, a built-in take ("Built-in", no longer Working) or the cancel action. Only a
    // job left Working with nothing after it clears the status line.
    {
        const juce::ScopedLock scoped(lock);
        int working = Working;
        if (hasPendingJob || !state.compare_exchange_strong(working, Idle))
            return;
        statusText = {};
    }
    triggerAsyncUpdate();
}

void GenerationController::handleAsyncUpdate()
{
    std::vector<Outcome> outcomes;
    std::vector<std::pair<bool, juce::String>> testResults;
    {
        const juce::ScopedLock scoped(lock);
        outcomes.swap(pendingOutcomes);
        testResults.swap(pendingTestResults);
    }

    // Each callback is copied before it runs, so a receiver that replaces or clears it while
    // running does not destroy the function being executed.
    if (onOutcome)
        for (auto& outcome : outcomes)
            if (auto receiver = onOutcome)
                receiver(std::move(outcome));
    if (onConnectionTested)
        for (auto& [ok, message] : testResults)
            if (auto receiver = onConnectionTested)
                receiver(ok, message);
    if (auto receiver = onStatusChanged)
        receiver();
}

} // namespace lumvey

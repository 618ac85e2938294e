#include "ai/ProviderRegistry.h"
#include "ai/ProviderText.h"
#include "core/Key.h"
#include "core/LocalGenerator.h"
#include "core/ModelPrompts.h"
#include "core/Presets.h"
#include "core/PromptReading.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <algorithm>
#include <cstdint>

// The editor's generation requests: the prompt bar's Generate, built-in generation, the compose
// mode, cancelling, and the generation state shown on the prompt bar and the overlay.

namespace lumvey
{
namespace
{

// A press this soon after the last accepted one is a bounce or a double click, not a new take.
constexpr juce::uint32 generateGuardMs = 300;

juce::String ellipsis()
{
    return juce::String::charToString(static_cast<juce::juce_wchar>(0x2026));
}

juce::String workingText()
{
    return "Working" + ellipsis();
}

juce::String askingText(const juce::String& displayName)
{
    return "Asking " + displayName + ellipsis();
}

juce::String missingKeyNote(const juce::String& displayName)
{
    return "Add a " + displayName + " key in Settings to use AI, or keep generating offline.";
}

const char* const builtInStatus = "Built-in";

// The genre's voicing for the request, with the user's octave shift and, when the user picked
// one, the user's style: the first style is the default and leaves the genre's own.
VoicingOptions requestVoicing(const GenerationSpec& spec, const VoicingOptions& user)
{
    auto voicing = voicingOptionsForSpec(spec);
    voicing.octaveShift = user.octaveShift;
    if (user.style != VoicingStyle::Close)
        voicing.style = user.style;
    return voicing;
}

TimeSignature metreOf(const GenerationConditions& conditions)
{
    TimeSignature metre;
    metre.numerator = conditions.timeSigNumerator;
    metre.denominator = conditions.timeSigDenominator;
    return metre;
}

} // namespace

void LumveyEditor::refreshKeyPrompt()
{
    juce::String providerId;
    {
        const juce::ScopedLock scoped(processor.settings.lock);
        providerId = processor.settings.providerId;
    }
    const bool missing = ProviderRegistry::requiresKey(providerId) &&
                         processor.settings.apiKey(providerId).isEmpty();
    // The bar shows the prompt or the preset chooser for its mode, re-reads the prompt's stated
    // length and count, and shows the key button only in AI mode.
    promptBar.setKeyPrompt(missing, ProviderRegistry::displayNameFor(providerId));
}

void LumveyEditor::beginWaiting()
{
    awaitingResult = true;
    jobsBeforeWait = processor.generation.submissions().count;
    resultsBeforeWait = processor.resultsHandled();
}

bool LumveyEditor::waitEndedByTest() const
{
    // Besides the editor only the settings page submits jobs, and a new job stops the running
    // one and replaces one still waiting: the stopped generation posts nothing more.
    const auto submissions = processor.generation.submissions();
    return submissions.lastKind == GenerationController::Job::TestConnection &&
           submissions.count != jobsBeforeWait;
}

bool LumveyEditor::controllerGenerating() const
{
    // The controller also shows Working while it tests a connection.
    const auto& generation = processor.generation;
    return generation.state.load() == GenerationController::Working &&
           generation.submissions().lastKind != GenerationController::Job::TestConnection;
}

bool LumveyEditor::generationInFlight() const
{
    return (awaitingResult && !waitEndedByTest()) || controllerGenerating();
}

void LumveyEditor::refreshGenerationUi()
{
    // The status hand-back of a connection test that stopped the generation brings the editor
    // here, so the compose page is usable again as soon as the test is under way.
    if (awaitingResult && waitEndedByTest())
        awaitingResult = false;
    // A take the processor refuses publishes nothing, so no new progression ends the wait: it
    // ends here when the refusal shows and the controller has nothing more on its way.
    if (awaitingResult && processor.resultsHandled() != resultsBeforeWait &&
        !controllerGenerating())
        awaitingResult = false;
    const bool generating = generationInFlight();

    juce::String message;
    if (generating)
    {
        message = processor.statusText.trim();
        if (message.isEmpty())
            message = workingText();
    }

    if (promptBar.generating != generating)
        promptBar.setGenerating(generating);

    scaleFeelBar.notGenerating = !generating;
    scaleFeelBar.keyBox.setEnabled(!generating);
    scaleFeelBar.modeBox.setEnabled(!generating);
    scaleFeelBar.lockButton.setEnabled(!generating && scaleFeelBar.aiMode);

    generationOverlay.setGenerating(generating, message);
}

void LumveyEditor::generateWithProvider(const juce::String& prompt)
{
    auto& generation = processor.generation;
    auto& settings = processor.settings;

    beginWaiting();
    refreshGenerationUi();
    processor.setStatus(workingText());

    const auto promptText = prompt.toStdString();
    if (const auto stated = parsePrompt(promptText);
        stated.chordCountStated && stated.chordCount <= 16)
        if (auto* chords = processor.parameters.getParameter(parameterIds::chords))
            chords->setValueNotifyingHost(
                chords->convertTo0to1(static_cast<float>(stated.chordCount)));

    const auto userVoicing = processor.currentVoicingOptions();
    const auto current = processor.currentSequence();
    const auto conditions = processor.currentConditions();
    {
        const juce::ScopedLock scoped(generation.lock);
        generation.voicingOptions = userVoicing;
    }

    const auto now = generateClock();
    if (now - generation.lastGenerateMs < generateGuardMs)
    {
        endBusyStateOfDroppedPress();
        return;
    }
    generation.lastGenerateMs = now;
    // The progression before the press becomes an undo step once a take of it is published: a
    // dropped press, a take the processor refuses or a cancel before any take changes nothing.
    processor.captureUndoWithNextResult();
    const bool samePrompt = prompt == generation.lastPrompt;
    generation.take = samePrompt ? generation.take + 1 : 0;
    generation.lastPrompt = prompt;

    auto spec = parsePrompt(promptText);
    spec.applyConditions(conditions.bars, conditions.bpm, metreOf(conditions),
                         conditions.chordCount);
    if (conditions.lockedKey)
        spec.applyScale(*conditions.lockedKey);
    spec.take = generation.take;
    if (spec.take > 0)
        spec.seed ^= hashText("take " + std::to_string(spec.take));

    // A new prompt revises what is on the timeline; the same prompt again asks for a fresh take.
    const bool sendCurrent = current != nullptr && !samePrompt && !current->steps.empty();

    GenerationController::Job job;
    job.kind = GenerationController::Job::Generate;
    job.userPrompt = fromUtf8(buildModelInstruction(spec, sendCurrent ? current.get() : nullptr));
    job.systemPrompt = fromUtf8(buildModelSystemPrompt());
    const auto voicing = requestVoicing(spec, userVoicing);

    juce::String providerId;
    int timeoutMs = 0;
    {
        const juce::ScopedLock scoped(settings.lock);
        providerId = settings.providerId;
        timeoutMs = settings.timeoutMs;
    }
    const auto displayName = ProviderRegistry::displayNameFor(providerId);
    const bool needsNetwork = ProviderRegistry::requiresNetwork(providerId);
    const auto apiKey = settings.apiKey(providerId);
    const bool keyMissing = apiKey.isEmpty() && ProviderRegistry::requiresKey(providerId);

    job.providerId = providerId;
    job.model = settings.model(providerId);
    if (job.model.isEmpty())
        job.model = ProviderRegistry::create(providerId)->defaultModel();
    job.spec = spec;
    job.voicing = voicing;
    job.timeoutMs = timeoutMs;

    generation.setStatus(GenerationController::Working, workingText());

    if (keyMissing && needsNetwork)
    {
        // No request at all: the built-in engine answers, and the note says how to get the model.
        // A job still waiting is dropped too, or the worker would run it after this take.
        generation.requestCancel();
        generation.postOutcome(
            generation.runLocalFallback(spec, voicing, missingKeyNote(displayName), false));
        generation.setStatus(GenerationController::Succeeded, builtInStatus);
        return;
    }

    if (needsNetwork && !sendCurrent)
    {
        // Something to hear and see at once; the model's answer replaces it.
        auto preview = generation.runLocalFallback(spec, voicing, {}, true);
        preview.label = GenerationController::previewLabel(displayName);
        generation.postOutcome(std::move(preview));
    }

    if (needsNetwork)
        generation.setStatus(GenerationController::Working, askingText(displayName));

    job.apiKey = apiKey;
    generation.submit(job);
}

void LumveyEditor::endBusyStateOfDroppedPress()
{
    // A dropped press queues nothing. When nothing is in flight either (the earlier take has
    // already arrived), no result would ever end the busy state the press put up, so it ends
    // here and the status line goes back to the controller's text.
    auto& generation = processor.generation;
    if (controllerGenerating())
        return;
    {
        const juce::ScopedLock scoped(generation.lock);
        if (!generation.pendingOutcomes.empty() || generation.hasPendingJob)
            return;
    }
    awaitingResult = false;
    processor.setStatus(generation.currentStatus());
}

void LumveyEditor::generateInternal()
{
    auto& generation = processor.generation;

    beginWaiting();

    const auto conditions = processor.currentConditions();
    const int keyId = std::clamp(scaleFeelBar.keyBox.getSelectedId(), 0, 12);

    const auto& presets = progressionPresets();
    const auto lastPreset = static_cast<int>(presets.size()) - 1;
    const auto& preset = presets[static_cast<size_t>(
        std::clamp(promptBar.presetBox.getSelectedId() - 1, 0, lastPreset))];

    GenerationSpec spec;
    spec.bars = std::clamp(conditions.bars, 1, 64);
    // The preset decides its own chords; the count only has to leave room for them.
    spec.chordCount = spec.bars;
    spec.presetId = preset.id;
    spec.genre = preset.genre;
    spec.take = static_cast<int>(static_cast<std::uint32_t>(promptBar.presetTake));
    spec.key.tonic = normalisePitchClass(keyId - 1);
    spec.key.mode = preset.mode;
    spec.bpm = std::clamp(conditions.bpm, lowestTempo, highestTempo);
    spec.timeSignature = metreOf(conditions);
    spec.tonicStated = spec.modeStated = spec.genreStated = spec.chordCountStated = true;
    spec.barsStated = spec.bpmStated = spec.timeSignatureStated = true;

    spec.prompt =
        preset.label() + ", " + keyName(spec.key) + ", " + std::to_string(spec.bars) + " bars";
    const auto seedText = preset.id + "|" + spec.prompt + "|" + std::to_string(spec.bpm) + "|" +
                          spec.timeSignature.toString() + "|" +
                          std::to_string(promptBar.presetTake);
    spec.seed = hashText(seedText);
    ++promptBar.presetTake;

    refreshGenerationUi();
    processor.captureUndoWithNextResult();
    processor.setStatus(workingText());

    const auto userVoicing = processor.currentVoicingOptions();
    {
        const juce::ScopedLock scoped(generation.lock);
        generation.voicingOptions = userVoicing;
    }
    const auto voicing = requestVoicing(spec, userVoicing);

    // A model request still running or queued is dropped: the built-in take is the answer.
    generation.requestCancel();
    generation.setStatus(GenerationController::Working, workingText());

    generation.postOutcome(generation.runLocalFallback(spec, voicing, {}, false));
    generation.setStatus(GenerationController::Succeeded, builtInStatus);
}

void LumveyEditor::composeModeChanged(PromptBar::ComposeMode mode)
{
    const bool internal = mode == PromptBar::ComposeMode::Internal;
    // The settings page is not showing here: the status line says when the choice holds only
    // until the app closes.
    if (const auto saved = processor.settings.setComposeMode(internal ? "internal" : "ai");
        saved.failed())
        processor.setStatus(couldNotSaveText(saved));

    if (internal)
        if (const auto sequence = processor.currentSequence())
            promptBar.seedPresetFromSequence(*sequence);

    sequenceView.internalComposeMode = internal;
    sequenceView.repaint();

    scaleFeelBar.aiMode = !internal;
    scaleFeelBar.lockButton.setEnabled(scaleFeelBar.aiMode && scaleFeelBar.notGenerating);
}

void LumveyEditor::cancelGeneration()
{
    // Escape reaches here too: it stops a generation, never a connection test of the settings
    // page.
    if (!generationInFlight())
        return;
    // Takes already queued are still delivered; the hand-back then empties the status line.
    processor.generation.requestCancel();
    processor.generation.setStatus(GenerationController::Idle, {});
    awaitingResult = false;
    refreshGenerationUi();
}

} // namespace lumvey

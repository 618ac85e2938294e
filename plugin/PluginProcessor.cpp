/*
 * Implements the plugin processor. It holds the parameter tree, the generation controller, the
 * player and the preview synth, and it publishes the current progression as an immutable shared
 * snapshot. Each edit, re-voicing, undo, redo or generation result first passes a refusal check.
 * It then goes through install, which swaps the snapshot under snapshotLock, hands it to the
 * player and calls onSequenceChanged. Edits copy the current snapshot, change the copy with the
 * core edit functions and publish it together with an undo step. Voicing parameter changes are
 * collected through an async update and re-voice the progression only when the voicing options
 * really changed.
 */
#include "plugin/PluginProcessor.h"

#include "ai/ProviderText.h"
#include "core/ChordVoicing.h"
#include "core/Key.h"
#include "core/StepChordEdits.h"
#include "core/StepTimingEdits.h"
#include "plugin/BuildVariant.h"
#include "plugin/DragFolder.h"
#include "plugin/Parameters.h"
#include "plugin/PreviewSynth.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumvey
{

namespace
{

// The parameters whose change voices the progression again, in the order they are listened to.
constexpr const char* voicingParameterIds[] = {
    parameterIds::voicingStyle, parameterIds::octaveShift, parameterIds::rangeLow,
    parameterIds::rangeHigh,    parameterIds::addBassNote,
};

// Rounds to the nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double roundHalfToEven(double x)
{
    // The rounding works on the floor and the fraction, so negative values round correctly as
    // well. For example, -2.5 has floor -3 and fraction 0.5; -3 is odd, so the result is -2.
    const auto lower = std::floor(x);
    const auto fraction = x - lower;
    if (fraction < 0.5)
        return lower;
    if (fraction > 0.5)
        return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

} // namespace

LumveyProcessor::LumveyProcessor()
    : juce::AudioProcessor(
          BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "Lumvey", createParameterLayout()), generation(settings)
{
    generation.startThread(juce::Thread::Priority::low);

    outputGain.setCurrentAndTargetValue(0.8f);
    // Built in both apps; the MIDI-only one never renders it.
    PreviewSynth::build(previewSynth, &instrumentIndex);

    {
        // An empty progression is published before anything reads it, so both currentSequence and
        // the player start with an empty progression rather than nothing.
        const juce::ScopedLock scoped(snapshotLock);
        currentSnapshot = std::make_shared<const Sequence>();
    }
    player.setPendingSequence(currentSequence());

    // The standalone app has no host to follow, so Follow Host is switched off there.
    if (wrapperType == wrapperType_Standalone)
        if (auto* followHost = parameters.getParameter(parameterIds::followHost))
            followHost->setValueNotifyingHost(0.0f);

    // Both callbacks capture this. The destructor clears them so that the controller cannot call
    // into a destroyed processor.
    generation.onOutcome = [this](GenerationController::Outcome outcome)
    {
        applyOutcome(std::move(outcome));
    };
    generation.onStatusChanged = [this]
    {
        copyControllerStatus();
    };

    // The cache is filled before the listeners are added, so handleAsyncUpdate re-voices only when
    // a value changes from the one found here.
    cachedVoicing = currentVoicingOptions();
    for (const auto* id : voicingParameterIds)
        parameters.addParameterListener(id, this);

    // Old drag-out files in the drag folder are cleared at start-up, judged against the current
    // time.
    purgeOldDragFiles(dragFolder(), juce::Time::getCurrentTime());
}

LumveyProcessor::~LumveyProcessor()
{
    // The listeners are removed and any pending async update is cancelled first, so no re-voice
    // can run during destruction.
    for (const auto* id : voicingParameterIds)
        parameters.removeParameterListener(id, this);
    cancelPendingUpdate();
    generation.onOutcome = nullptr;
    generation.onStatusChanged = nullptr;
    generation.onConnectionTested = nullptr;
}

// --- Host-facing answers -------------------------------------------------------------------------

const juce::String LumveyProcessor::getName() const
{
    return isMidiOnlyBuild() ? "Lumvey MIDI" : "Lumvey";
}

double LumveyProcessor::getTailLengthSeconds() const
{
    // The MIDI-only build makes no sound and reports no tail. The other build reports 1.2 seconds
    // of tail.
    return isMidiOnlyBuild() ? 0.0 : 1.2;
}

juce::AudioProcessorEditor* LumveyProcessor::createEditor()
{
    // Without an editorFactory the host gets no editor. editorCreated records that an editor was
    // made.
    if (editorFactory == nullptr)
        return nullptr;
    editorCreated = true;
    return editorFactory(*this);
}

// --- Parameters ------------------------------------------------------------------------------

juce::AudioProcessorValueTreeState::ParameterLayout LumveyProcessor::createParameterLayout()
{
    return lumvey::createParameterLayout();
}

VoicingOptions LumveyProcessor::currentVoicingOptions() const
{
    return voicingOptionsFrom(parameters);
}

PlayFeel LumveyProcessor::currentPlayFeel() const
{
    return playFeelFrom(parameters);
}

GenerationConditions LumveyProcessor::currentConditions() const
{
    auto conditions = conditionsFrom(parameters);
    // When the scale is locked, the key of the current progression becomes the lockedKey of the
    // next generation.
    if (scaleLocked.load())
        if (const auto sequence = currentSequence())
            conditions.lockedKey = sequence->key;
    return conditions;
}

// --- The current progression and its history -------------------------------------------------

std::shared_ptr<const Sequence> LumveyProcessor::currentSequence() const
{
    // Copying the shared pointer under the lock keeps the snapshot alive for the caller, even if
    // another install replaces it right afterwards.
    const juce::ScopedLock scoped(snapshotLock);
    return currentSnapshot;
}

bool LumveyProcessor::setSequence(Sequence sequence, bool edited)
{
    return publish(std::move(sequence), edited, false);
}

bool LumveyProcessor::publishEdit(Sequence edited)
{
    return publish(std::move(edited), true, true);
}

bool LumveyProcessor::publish(Sequence sequence, bool edited, bool recordsUndo)
{
    // The source is marked Edited before the check, so the stored sequence carries that marking.
    if (edited)
        sequence.source = static_cast<int>(SequenceSource::Edited);
    // On a refusal the status text is set and the snapshot and history stay untouched. The undo
    // step is captured only after the check passes.
    if (refuse(sequence))
        return false;
    if (recordsUndo)
        captureUndo();
    install(std::move(sequence));
    return true;
}

bool LumveyProcessor::refuse(Sequence& sequence)
{
    // admit takes the sequence by non-const reference. refuseHeld uses refusalOf instead, which
    // only inspects a snapshot that is already held.
    const auto refusal = admit(sequence, savedSettings());
    if (refusal)
        setStatus(state::editRefusedText(*refusal));
    return refusal.has_value();
}

bool LumveyProcessor::refuseHeld(const Sequence& sequence)
{
    const auto refusal = refusalOf(sequence, savedSettings());
    if (refusal)
        setStatus(state::editRefusedText(*refusal));
    return refusal.has_value();
}

void LumveyProcessor::install(Sequence sequence)
{
    install(std::make_shared<const Sequence>(std::move(sequence)));
}

void LumveyProcessor::install(std::shared_ptr<const Sequence> published)
{
    std::shared_ptr<const Sequence> previous;
    {
        const juce::ScopedLock scoped(snapshotLock);
        // The old snapshot moves into previous and is released only after the lock is left, so its
        // destruction never happens inside snapshotLock.
        previous = std::exchange(currentSnapshot, published);
    }
    // The player keeps what the audio thread lets go of until the next hand-over here, so no
    // progression is ever freed on the audio thread.
    player.setPendingSequence(std::move(published));
    previous.reset();

    // onSequenceChanged runs on whichever thread called install.
    if (onSequenceChanged)
        onSequenceChanged();
}

void LumveyProcessor::pushUndo(std::shared_ptr<const Sequence> earlier)
{
    // Once more than maxUndoSteps are held, the oldest step is dropped. Every new step clears the
    // redo stack.
    undoStack.push_back(std::move(earlier));
    if (undoStack.size() > static_cast<size_t>(maxUndoSteps))
        undoStack.erase(undoStack.begin());
    redoStack.clear();
}

void LumveyProcessor::captureUndo()
{
    if (auto current = currentSequence())
        pushUndo(std::move(current));
}

void LumveyProcessor::captureUndoWithNextResult()
{
    // The undo step is deferred until applyOutcome publishes a take. A press whose results are all
    // refused therefore leaves no undo step.
    undoStepDueWithResult = true;
}

void LumveyProcessor::undo()
{
    // Checked as it was published: a refused step back leaves both sides of the history as they
    // were.
    if (undoStack.empty() || refuseHeld(*undoStack.back()))
        return;
    // The current snapshot moves to the redo stack before the earlier one is installed. redo does
    // the mirror image of this.
    if (auto current = currentSequence())
        redoStack.push_back(std::move(current));
    auto earlier = std::move(undoStack.back());
    undoStack.pop_back();
    install(std::move(earlier));
    setStatus("Undo");
}

void LumveyProcessor::redo()
{
    if (redoStack.empty() || refuseHeld(*redoStack.back()))
        return;
    if (auto current = currentSequence())
        undoStack.push_back(std::move(current));
    auto later = std::move(redoStack.back());
    redoStack.pop_back();
    install(std::move(later));
    setStatus("Redo");
}

int LumveyProcessor::duplicateStepAt(int index)
{
    // Returns the copy's index, or -1 when there is no current progression, duplicateStep rejects
    // the index, or the edit is refused.
    const auto current = currentSequence();
    if (current == nullptr)
        return -1;
    auto edited = *current;
    const auto copyIndex = duplicateStep(edited, index, currentVoicingOptions());
    if (copyIndex < 0 || !publishEdit(std::move(edited)))
        return -1;
    return copyIndex;
}

void LumveyProcessor::deleteStepAt(int index)
{
    const auto current = currentSequence();
    if (current == nullptr)
        return;
    auto edited = *current;
    if (deleteStep(edited, index, currentVoicingOptions()))
        publishEdit(std::move(edited));
}

void LumveyProcessor::moveStep(int index, int offset)
{
    const auto current = currentSequence();
    if (current == nullptr)
        return;
    const auto count = static_cast<int>(current->steps.size());
    const auto other = index + offset;
    // Both positions must lie inside the steps. For example, index 0 with offset -1 does nothing.
    if (index < 0 || other < 0 || index >= count || other >= count)
        return;
    auto edited = *current;
    swapSteps(edited, index, other, currentVoicingOptions());
    publishEdit(std::move(edited));
}

int LumveyProcessor::insertRestAfter(int index)
{
    const auto current = currentSequence();
    if (current == nullptr)
        return -1;

    Beats length;
    // A rest copies the length of the step it follows. When there is no such step, for example at
    // index -1, the rest lasts one bar: beatsPerBar times ticksPerBeat, rounded to the nearest
    // tick.
    if (index >= 0 && index < static_cast<int>(current->steps.size()))
        length = current->steps[static_cast<size_t>(index)].duration;
    else
        length.ticks =
            static_cast<std::int32_t>(current->timeSignature.beatsPerBar() * ticksPerBeat + 0.5);

    auto edited = *current;
    const auto restIndex = insertGhostAfter(edited, index, length, currentVoicingOptions());
    if (restIndex < 0 || !publishEdit(std::move(edited)))
        return -1;
    setStatus("Rest inserted");
    return restIndex;
}

bool LumveyProcessor::setStepChord(int index, std::optional<Chord> chord)
{
    const auto current = currentSequence();
    if (current == nullptr || index < 0 || index >= static_cast<int>(current->steps.size()))
        return false;

    const auto& step = current->steps[static_cast<size_t>(index)];
    // Changing a rest to a rest changes nothing, so no undo step is needed.
    if (!chord && !step.chord)
        return true;
    // A chord that sounds the same is only auditioned, so picking it again adds no undo step.
    if (chord && step.chord && soundsTheSame(*chord, *step.chord))
    {
        auditionStep(index);
        return true;
    }

    auto edited = *current;
    if (!replaceStepChord(edited, index, chord, currentVoicingOptions()) ||
        !publishEdit(std::move(edited)))
        return false;

    // The status reads the chord back from the published snapshot and spells it with flats when
    // the key prefers them.
    const auto published = currentSequence();
    const auto& newChord = published->steps[static_cast<size_t>(index)].chord;
    setStatus(newChord ? fromUtf8(newChord->symbol(keyPrefersFlats(published->key)))
                       : juce::String("Rest"));
    auditionStep(index);
    return true;
}

bool LumveyProcessor::setStepNotesAt(int index, std::vector<EditedNote> notes)
{
    const auto current = currentSequence();
    if (current == nullptr || index < 0 || index >= static_cast<int>(current->steps.size()))
        return false;

    auto edited = *current;
    // When setStepNotes rejects the notes, nothing is published and the status stays as it is.
    if (!setStepNotes(edited, index, std::move(notes)))
        return false;

    // Notes dragged back where they were change nothing: no undo step, no status, no snapshot.
    const auto& before = current->steps[static_cast<size_t>(index)];
    const auto& after = edited.steps[static_cast<size_t>(index)];
    // Chords are compared by sound when both are present. Otherwise the two must both be absent to
    // count as the same.
    const bool sameChords = before.chord && after.chord ? soundsTheSame(*before.chord, *after.chord)
                                                        : before.chord == after.chord;
    if (before.editedNotes == after.editedNotes && sameChords)
        return false;

    // The chord may have been renamed after the notes; the status names it as stored.
    const auto custom = hasCustomVoicing(edited, index);
    // The symbol is taken before publishEdit moves edited away. A custom voicing is named "custom"
    // in place of the symbol.
    const auto symbol = fromUtf8(after.chord->symbol(keyPrefersFlats(edited.key)));
    if (!publishEdit(std::move(edited)))
        return false;
    setStatus("Edited notes " + juce::String::fromUTF8("\xc2\xb7") + " " +
              (custom ? juce::String("custom") : symbol));
    return true;
}

bool LumveyProcessor::resetStepNotesAt(int index)
{
    const auto current = currentSequence();
    // Only a step with edited notes can be reset.
    if (current == nullptr || index < 0 || index >= static_cast<int>(current->steps.size()) ||
        !current->steps[static_cast<size_t>(index)].editedNotes)
        return false;

    auto edited = *current;
    if (!resetStepNotes(edited, index, currentVoicingOptions()) || !publishEdit(std::move(edited)))
        return false;
    setStatus("Reset to chord");
    auditionStep(index);
    return true;
}

void LumveyProcessor::auditionStep(int index)
{
    const auto current = currentSequence();
    if (current == nullptr || index < 0 || index >= static_cast<int>(current->steps.size()))
        return;
    const auto& step = current->steps[static_cast<size_t>(index)];
    if (!step.chord)
        return;

    std::vector<int> notes;
    // In bass-only play the audition is the step's single bassOnlyNote rather than its whole
    // chord.
    if (currentPlayFeel().bassOnly)
        notes.push_back(bassOnlyNote(step));
    else
        notes = step.notes.notes;
    player.requestAudition(std::move(notes), step.velocity);
}

void LumveyProcessor::auditionNotes(std::vector<int> notes)
{
    if (notes.empty())
        return;
    // Free notes are auditioned at velocity 96.
    player.requestAudition(std::move(notes), 96);
}

// --- Re-voicing ------------------------------------------------------------------------------

void LumveyProcessor::parameterChanged(const juce::String&, float)
{
    // Parameter changes made while state is being restored do not re-voice. triggerAsyncUpdate
    // merges a burst of changes into one handleAsyncUpdate call.
    if (!restoringState.load())
        triggerAsyncUpdate();
}

void LumveyProcessor::handleAsyncUpdate()
{
    const auto voicing = currentVoicingOptions();
    // A change that leaves the voicing options as they were, such as a control set back to its
    // current value, does nothing.
    if (voicing == cachedVoicing)
        return;
    cachedVoicing = voicing;
    revoiceCurrentSequence();
}

void LumveyProcessor::revoiceCurrentSequence()
{
    const auto current = currentSequence();
    if (current == nullptr)
        return;

    auto revoiced = *current;
    const auto voicing = currentVoicingOptions();
    revoiceSequence(revoiced, voicing);
    cachedVoicing = voicing;
    // Steps with hand-edited notes are counted for the status line. For example, a count of 2
    // gives "Kept 2 hand-edited chords".
    const auto handEdited =
        std::count_if(revoiced.steps.begin(), revoiced.steps.end(),
                      [](const Step& step) { return step.editedNotes.has_value(); });
    // Re-voicing is published as an edit, so it can be undone, and a refusal leaves the
    // progression as it was.
    if (!publishEdit(std::move(revoiced)))
        return;

    if (handEdited > 0)
        setStatus("Kept " + juce::String(static_cast<int>(handEdited)) +
                  (handEdited == 1 ? " hand-edited chord" : " hand-edited chords"));
}

// --- Generation results ----------------------------------------------------------------------

void LumveyProcessor::applyOutcome(GenerationController::Outcome outcome)
{
    // Every handled outcome is counted, refused ones included.
    ++handledResults;
    // Checked before anything changes: a refused result leaves the parameters as well.
    outcomeRefused = refuse(outcome.sequence);
    if (outcomeRefused)
        return;
    const auto& sequence = outcome.sequence;
    const auto& metre = sequence.timeSignature;

    // setPlain converts a plain value into the parameter's 0..1 range and notifies the host. For
    // example, a bpm value is stored as its position within the tempo range.
    auto setPlain = [this](const char* id, float value)
    {
        if (auto* parameter = parameters.getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    };
    setPlain(parameterIds::bpm, static_cast<float>(sequence.bpm));
    setPlain(parameterIds::timeSigNumerator, static_cast<float>(metre.numerator));
    // The denominator is stored as its index in timeSignatureDenominators, so 8 gives index 2. A
    // denominator that is not in the list leaves the parameter as it was.
    const auto* denominator = std::find(std::begin(timeSignatureDenominators),
                                        std::end(timeSignatureDenominators), metre.denominator);
    if (denominator != std::end(timeSignatureDenominators))
        setPlain(parameterIds::timeSigDenominator,
                 static_cast<float>(denominator - std::begin(timeSignatureDenominators)));

    // A streamed partial take is still growing, so its length says nothing yet.
    if (!outcome.partial)
    {
        // The bar count is rounded half to even and clamped to the layout's 1..64 range, so 2.5
        // bars give 2 and 3.5 bars give 4. A zero denominator falls back to 4 bars.
        const auto beatsPerBar = metre.denominator != 0 ? metre.beatsPerBar() : 0.0;
        const auto bars =
            beatsPerBar > 0.0
                ? std::clamp(roundHalfToEven(sequence.totalBeats() / beatsPerBar), 1.0, 64.0)
                : 4.0;
        setPlain(parameterIds::bars, static_cast<float>(bars));
    }

    // The press's undo step enters the history with its first published take, so a refused
    // take leaves both sides of the history as they were.
    if (std::exchange(undoStepDueWithResult, false))
        captureUndo();
    install(std::move(outcome.sequence));

    auto status = outcome.label;
    // The note is appended after a separator only for final takes, not for previews.
    if (outcome.note.isNotEmpty() && !outcome.preview)
        status << " " << juce::String::fromUTF8("\xe2\x80\x94") << " " << outcome.note;
    setStatus(status);
}

void LumveyProcessor::copyControllerStatus()
{
    // After a refused outcome, the controller's next status is skipped once, so the refusal text
    // stays on screen.
    if (std::exchange(outcomeRefused, false))
        return;
    setStatus(generation.currentStatus());
}

void LumveyProcessor::setStatus(const juce::String& text)
{
    // onStatusChanged runs on the thread that set the status.
    statusText = text;
    if (onStatusChanged)
        onStatusChanged();
}

std::uint64_t LumveyProcessor::nextEditSeed(std::uint64_t sequenceSeed)
{
    // Each call takes a new value from the atomic counter and multiplies it by the 64-bit
    // golden-ratio constant, which spreads consecutive counts across the bits. Successive edits of
    // the same sequence seed therefore get different seeds.
    constexpr std::uint64_t goldenRatio = 0x9E3779B97F4A7C15ull;
    return sequenceSeed ^ (editSeed.fetch_add(1) * goldenRatio);
}

} // namespace lumvey

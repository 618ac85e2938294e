/*
 * Each edit handler copies the processor's current sequence, changes the copy with a core
 * operation and passes it to `publishEdit`. A status message is set only when that call returns
 * true. Timeline menu actions and drags call the processor's step operations, then `selectStep` so
 * the selection follows the step. `sequenceChanged` reads the current sequence and sets the
 * timeline, chord editor, edit bar, keyboard and scale-and-feel bar, all with notifications off so
 * the update does not fire their change handlers. Across calls it keeps `shownSequence` and
 * `awaitingResult` to decide where a new result starts to fade in.
 */
#include "ai/ProviderText.h"
#include "core/Key.h"
#include "core/ProgressionOperations.h"
#include "core/StepTimingEdits.h"
#include "plugin/DragFolder.h"
#include "plugin/MidiExporter.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The editor's handlers for what the user does on the compose page: the timeline, the edit bar,
// the keyboard, the transport, export and drag-out, and the scale-and-feel bar; and how the views
// follow each progression the processor publishes.

namespace lumvey
{
namespace
{

// A null sequence counts as zero steps, so the callers' `< 1` and `< 2` guards also cover the case
// where there is no sequence at all.
int stepCount(const std::shared_ptr<const Sequence>& sequence)
{
    return sequence == nullptr ? 0 : static_cast<int>(sequence->steps.size());
}

// What the timeline shows of a step: whether it holds a chord, the chord as the user hears it
// (never its roman-numeral caption) and its length.
bool looksTheSame(const Step& a, const Step& b)
{
    // Two rests of the same length count as the same. Only two chords are passed on to
    // `soundsTheSame`.
    if (a.duration != b.duration || a.chord.has_value() != b.chord.has_value())
        return false;
    return !a.chord || soundsTheSame(*a.chord, *b.chord);
}

// Where a newly arrived progression starts to differ from the one shown before it: the timeline
// fades the steps in from there.
int revealStart(const std::shared_ptr<const Sequence>& before,
                const std::shared_ptr<const Sequence>& after)
{
    // With no earlier progression, or an empty one, the whole new one fades in from step 0.
    if (before == nullptr || after == nullptr || before->steps.empty())
        return 0;
    const auto common = std::min(before->steps.size(), after->steps.size());
    for (size_t i = 0; i < common; ++i)
        if (!looksTheSame(before->steps[i], after->steps[i]))
            return static_cast<int>(i);
    // Example: 4 shown steps and 6 new ones whose first 4 match gives 4, so only the added steps
    // fade. If the new one is no longer and every shared step matches, nothing differs, and 0
    // makes the whole progression fade again.
    return common < after->steps.size() ? static_cast<int>(common) : 0;
}

// A key or mode change is an edit of a progression with steps; of one without, it only sets the
// key, with no undo step and without marking it edited.
bool publishKeyChange(LumveyProcessor& processor, Sequence changed, bool hadSteps)
{
    // The return value tells the caller whether the change was taken, so a status message is shown
    // only for a change that happened.
    return hadSteps ? processor.publishEdit(std::move(changed))
                    : processor.setSequence(std::move(changed), false);
}

// Export and drag report straight into the status line, without the processor's callback.
void showStatusDirectly(LumveyEditor& editor, const juce::String& text)
{
    // `dontSendNotification` keeps the label from notifying its listeners while the text is set.
    editor.processor.statusText = text;
    editor.statusLabel.setText(text, juce::dontSendNotification);
    editor.refreshGenerationUi();
}

} // namespace

// --- Views --------------------------------------------------------------------------------------

void LumveyEditor::sequenceChanged()
{
    const auto sequence = processor.currentSequence();
    sequenceView.sequence = sequence;
    // When steps have gone, the selection moves to the last step. For example, selection 5 with 3
    // steps becomes 2, and an empty progression gives -1, meaning no selection. A null sequence
    // leaves the selection untouched.
    if (sequence != nullptr && sequenceView.selectedIndex >= stepCount(sequence))
        sequenceView.selectedIndex = stepCount(sequence) - 1;
    sequenceView.clampScroll();
    sequenceView.repaint();

    refreshEditBar();

    // The voicing options are set before `refresh` so the chord editor redraws with options and
    // sequence from the same moment.
    chordEditor.voicingOptions = processor.currentVoicingOptions();
    chordEditor.sequence = sequence;
    if (chordEditor.isVisible())
        chordEditor.refresh(false);

    // Combo box ids start at 1, so pattern index 0 is item 1.
    editBar.patternBox.setSelectedId(processor.rhythmPattern.load() + 1,
                                     juce::dontSendNotification);
    editBar.amountSlider.setValue(processor.rhythmAmount.load(), juce::dontSendNotification);

    // Only a result the user is waiting for fades in. It fades from the first step that differs
    // from `shownSequence`, which is why `shownSequence` is updated only after this block.
    if (awaitingResult)
    {
        sequenceView.fadeProgress = 0.0f;
        sequenceView.fadeFromStep = revealStart(shownSequence, sequence);
        sequenceView.repaint();
        // While generation is still working, the wait goes on and a later progression also fades
        // in.
        if (processor.generation.state.load() != GenerationController::Working)
        {
            awaitingResult = false;
            refreshGenerationUi();
        }
    }

    shownSequence = sequence;

    // A null sequence leaves the keyboard, key box and mode box at the last key shown.
    if (sequence == nullptr)
        return;
    if (sequence->key != keyboardPanel.key)
    {
        keyboardPanel.key = sequence->key;
        keyboardPanel.repaint();
    }
    // The key box is indexed by pitch class plus one, like the other combo ids.
    scaleFeelBar.keyBox.setSelectedId(normalisePitchClass(sequence->key.tonic) + 1,
                                      juce::dontSendNotification);
    // The mode box item is the mode's position in `allModes()` plus one. A mode not in that list
    // leaves the box as it was.
    const auto modes = allModes();
    const auto mode = std::find(modes.begin(), modes.end(), sequence->key.mode);
    if (mode != modes.end())
        scaleFeelBar.modeBox.setSelectedId(static_cast<int>(mode - modes.begin()) + 1,
                                           juce::dontSendNotification);
    scaleFeelBar.lockButton.setToggleState(processor.scaleLocked.load(),
                                           juce::dontSendNotification);
}

void LumveyEditor::refreshEditBar()
{
    // Vary and invert need one step; shuffle and apply need two. Undo and redo follow the
    // processor's history counts.
    const auto count = stepCount(processor.currentSequence());
    editBar.varyButton.setEnabled(count >= 1);
    editBar.invertButton.setEnabled(count >= 1);
    editBar.shuffleButton.setEnabled(count >= 2);
    editBar.applyButton.setEnabled(count >= 2);
    editBar.undoButton.setEnabled(processor.undoCount() > 0);
    editBar.redoButton.setEnabled(processor.redoCount() > 0);
}

void LumveyEditor::selectStep(int index)
{
    const auto& shown = sequenceView.sequence;
    // The range is checked against the sequence the timeline shows. Any index outside it, such as
    // -1 after moving the first step earlier, clears the selection.
    sequenceView.selectedIndex =
        shown != nullptr && index >= 0 && index < stepCount(shown) ? index : -1;
    sequenceView.repaint();

    refreshEditBar();

    chordEditor.voicingOptions = processor.currentVoicingOptions();
    chordEditor.sequence = processor.currentSequence();
    if (chordEditor.isVisible())
        chordEditor.refresh(false);
}

// --- Edit bar -----------------------------------------------------------------------------------

void LumveyEditor::varyProgression()
{
    const auto current = processor.currentSequence();
    if (stepCount(current) < 1)
        return;
    // The edit works on a copy, so the published `current` stays as it was whether or not the
    // processor accepts the result.
    auto varied = *current;
    varySequence(varied, processor.nextEditSeed(current->seed), processor.currentVoicingOptions());
    if (processor.publishEdit(std::move(varied)))
        processor.setStatus("Varied");
}

void LumveyEditor::shuffleProgression()
{
    const auto current = processor.currentSequence();
    if (stepCount(current) < 2)
        return;
    auto shuffled = *current;
    shuffleSequence(shuffled, processor.nextEditSeed(current->seed),
                    processor.currentVoicingOptions());
    if (processor.publishEdit(std::move(shuffled)))
        processor.setStatus("Shuffled");
}

void LumveyEditor::invertProgression(int direction)
{
    const auto current = processor.currentSequence();
    // A zero direction does nothing. Any positive value counts as up and any negative value as
    // down.
    if (direction == 0 || stepCount(current) < 1)
        return;
    auto inverted = *current;
    invertSequence(inverted, direction, processor.currentVoicingOptions());
    if (processor.publishEdit(std::move(inverted)))
        processor.setStatus(direction >= 1 ? "Inverted up" : "Inverted down");
}

void LumveyEditor::undo()
{
    processor.undo();
}

void LumveyEditor::redo()
{
    processor.redo();
}

// --- Timeline -----------------------------------------------------------------------------------

void LumveyEditor::stepSelected(int index)
{
    // Selecting a step also plays it.
    processor.auditionStep(index);
    refreshEditBar();
}

void LumveyEditor::editStep(int index)
{
    openChordEditor(index);
}

void LumveyEditor::openChordEditorOnTab(int index, bool explore)
{
    openChordEditor(index,
                    explore ? ChordEditorOverlay::Tab::Explore : ChordEditorOverlay::Tab::Notes);
}

void LumveyEditor::stepAction(SequenceView::StepAction action, int index)
{
    using Action = SequenceView::StepAction;
    switch (action)
    {
    case Action::MoveEarlier:
        // The selection follows the step. At either end, `index - 1` or `index + 1` falls outside
        // the range and `selectStep` clears the selection.
        processor.moveStep(index, -1);
        selectStep(index - 1);
        break;
    case Action::MoveLater:
        processor.moveStep(index, 1);
        selectStep(index + 1);
        break;
    case Action::Duplicate:
        // A negative result means nothing was added, and the selection stays where it was.
        if (const auto copy = processor.duplicateStepAt(index); copy >= 0)
            selectStep(copy);
        break;
    case Action::InsertRest:
        if (const auto rest = processor.insertRestAfter(index); rest >= 0)
            selectStep(rest);
        break;
    case Action::Delete:
        // The selection is left as it is here. `sequenceChanged` clamps it if it now points past
        // the last step.
        processor.deleteStepAt(index);
        break;
    default: // a menu result outside the five actions
        break;
    }
}

void LumveyEditor::resizeStep(int index, Beats length)
{
    const auto current = processor.currentSequence();
    // `stepCount` is 0 for a null sequence, so `current` is never dereferenced unless the index is
    // valid. A same-length resize returns early and records no undo step.
    if (index < 0 || index >= stepCount(current) ||
        current->steps[static_cast<size_t>(index)].duration == length)
        return;
    auto resized = *current;
    setStepDuration(resized, index, length);
    processor.publishEdit(std::move(resized));
}

void LumveyEditor::moveStep(int index, Beats start)
{
    const auto current = processor.currentSequence();
    if (index < 0 || index >= stepCount(current))
        return;
    // A step the program's own timing edits or a restore have placed holds its start; only one
    // that follows the steps before it needs them walked.
    const auto& step = current->steps[static_cast<size_t>(index)];
    // A step without an explicit start has its beat position rounded to the nearest tick, so it
    // can be compared with the dropped position in ticks.
    const auto currentStart =
        step.start
            ? step.start->ticks
            : static_cast<std::int32_t>(std::lround(current->stepStartBeat(index) * ticksPerBeat));
    // Dropping a step where it already is only selects it and records nothing.
    if (start.ticks == currentStart)
    {
        selectStep(index);
        return;
    }
    // The edit is tried on a copy before anything is recorded: a refused move leaves the
    // progression and the whole history as they were, the oldest undo step included, which
    // recording first and removing afterwards would have pushed out of a full history.
    auto moved = *current;
    // `setStepStart` returns the step's index after the steps are reordered, or a negative value
    // when the move is refused.
    const auto newIndex = setStepStart(moved, index, start);
    if (newIndex >= 0 && processor.publishEdit(std::move(moved)))
        selectStep(newIndex);
}

// --- Keyboard and transport ---------------------------------------------------------------------

void LumveyEditor::keyboardKeyClicked(int note)
{
    processor.auditionNotes({note});
}

void LumveyEditor::playClicked()
{
    processor.togglePlayback();
}

void LumveyEditor::stopClicked()
{
    processor.stopPlayback();
}

void LumveyEditor::dragClicked()
{
    showStatusDirectly(*this, "Drag MIDI onto a Live clip slot or arrangement lane");
}

void LumveyEditor::followBassOnly(bool bassOnly)
{
    // Combo item ids start at 1, so item 6 is parameter value 5.
    constexpr int bassVoiceId = 6;
    constexpr int bassVoice = bassVoiceId - 1;
    auto& box = transportBar.instrumentBox;
    // The item is changed only when its enabled state differs from `bassOnly`.
    if (box.isItemEnabled(bassVoiceId) != bassOnly)
        box.setItemEnabled(bassVoiceId, bassOnly);

    auto* instrument = processor.parameters.getParameter(parameterIds::instrument);
    if (instrument == nullptr)
        return;
    const auto voice =
        static_cast<int>(std::lround(instrument->convertFrom0to1(instrument->getValue())));
    // Any voice below the bass is remembered, clamped to 0 or more, so it can be restored later.
    if (voice < bassVoice)
    {
        lastNonBassVoice = std::max(voice, 0);
        return;
    }
    // With bass-only on, a voice at or above the bass stays as it is. With it off, the parameter
    // goes back to the remembered voice.
    if (bassOnly)
        return;
    // The begin and end gesture calls bracket the change, so the host sees one complete parameter
    // change.
    instrument->beginChangeGesture();
    instrument->setValueNotifyingHost(
        instrument->convertTo0to1(static_cast<float>(lastNonBassVoice)));
    instrument->endChangeGesture();
}

// --- Export and drag-out ------------------------------------------------------------------------

void LumveyEditor::exportMidi()
{
    const auto sequence = processor.currentSequence();
    if (stepCount(sequence) < 1)
        return;

    const auto defaultFile =
        juce::File::getSpecialLocation(juce::File::userMusicDirectory)
            .getChildFile(MidiExporter::suggestedFileName(*sequence, processor.currentPlayFeel()));
    // The old chooser is destroyed before a new one is made, and only one dialog is kept.
    fileChooser.reset();
    fileChooser =
        std::make_unique<juce::FileChooser>("Export progression as MIDI", defaultFile, "*.mid");
    // The lambda holds the shared sequence, so the file gets the progression as it was when the
    // dialog opened, even if it is edited meanwhile.
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode |
                                 juce::FileBrowserComponent::canSelectFiles |
                                 juce::FileBrowserComponent::warnAboutOverwriting,
                             [this, sequence](const juce::FileChooser& chooser)
                             { exportChosenFile(*sequence, chooser.getResult()); });
}

void LumveyEditor::exportChosenFile(const Sequence& sequence, const juce::File& chosen)
{
    // A cancelled dialog gives an empty path; nothing is written and the status stays as it was.
    if (chosen.getFullPathName().isEmpty())
        return;
    const auto written = MidiExporter::writeToFile(sequence, chosen, processor.currentPlayFeel());
    showStatusDirectly(*this, written.wasWritten() ? "Exported " + chosen.getFileName()
                                                   : "Could not write " + chosen.getFileName() +
                                                         MidiExporter::reasonSuffix(written));
}

juce::File LumveyEditor::beginExportDrag()
{
    const auto sequence = processor.currentSequence();
    if (stepCount(sequence) < 1)
        return {};

    const auto feel = processor.currentPlayFeel();
    const auto prepared = privateDragFolder();
    juce::File result;
    // The folder's problem is the default reason. Once a folder exists, the writer's own reason
    // suffix replaces it.
    juce::String reason = ": " + prepared.problem;
    if (prepared.folder != juce::File())
    {
        const auto file =
            prepared.folder.getChildFile(MidiExporter::suggestedFileName(*sequence, feel));
        const auto written = MidiExporter::writeToFile(*sequence, file, feel);
        if (written.wasWritten())
            result = file;
        reason = MidiExporter::reasonSuffix(written);
    }

    // Success is judged by the file existing. On failure an empty `File` is returned.
    showStatusDirectly(*this, result.existsAsFile() ? "Dragging " + result.getFileName()
                                                    : "Could not prepare MIDI for drag" + reason);
    return result;
}

// --- Scale and feel -----------------------------------------------------------------------------

void LumveyEditor::keyChanged(int tonic)
{
    const auto pitchClass = normalisePitchClass(tonic);
    const auto current = processor.currentSequence();
    if (current == nullptr)
        return;
    // The scale is locked before the same-key check, so picking the current key still locks it. A
    // null sequence returns without locking.
    processor.scaleLocked = true;
    if (pitchClass == current->key.tonic)
        return;

    // `hadSteps` and `name` are taken before `transposed` is moved into the publish call.
    const bool hadSteps = !current->steps.empty();
    auto transposed = *current;
    transposeSequence(transposed, pitchClass, processor.currentVoicingOptions());
    const auto name = fromUtf8(keyName(transposed.key));
    if (publishKeyChange(processor, std::move(transposed), hadSteps))
        processor.setStatus(hadSteps ? "Transposed to " + name : "Key: " + name);
}

void LumveyEditor::modeChanged(Mode mode)
{
    const auto current = processor.currentSequence();
    if (current == nullptr)
        return;
    // As with the key, choosing the mode already in use still locks the scale.
    processor.scaleLocked = true;
    if (mode == current->key.mode)
        return;

    const bool hadSteps = !current->steps.empty();
    auto changed = *current;
    setSequenceMode(changed, mode);
    const auto name = fromUtf8(keyName(changed.key));
    if (publishKeyChange(processor, std::move(changed), hadSteps))
        processor.setStatus("Mode: " + name);
}

void LumveyEditor::lockChanged(bool locked)
{
    processor.scaleLocked = locked;
}

} // namespace lumvey

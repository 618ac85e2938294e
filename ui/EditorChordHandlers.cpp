#include "core/ChordExplorer.h"
#include "core/NoteRendering.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SequencePlayer.h"
#include "ui/PluginEditor.h"

#include <algorithm>
#include <utility>

// The editor's chord-editing handlers: what the chord editor overlay, its inspector and its
// explorer ask of the progression and the player.

namespace lumvey
{
namespace
{

bool isChordStep(const std::shared_ptr<const Sequence>& sequence, int index)
{
    return sequence != nullptr && index >= 0 && index < static_cast<int>(sequence->steps.size()) &&
           sequence->steps[static_cast<size_t>(index)].chord.has_value();
}

} // namespace

void LumveyEditor::openChordEditor(int index, std::optional<ChordEditorOverlay::Tab> tab)
{
    const auto sequence = processor.currentSequence();
    if (!isChordStep(sequence, index))
        return;

    selectStep(index);
    processor.auditionStep(index);

    chordEditor.voicingOptions = processor.currentVoicingOptions();
    chordEditor.sequence = sequence;
    // An open overlay first catches up with the snapshot on the step it still shows.
    if (chordEditor.isVisible())
        chordEditor.refresh(false);
    chordEditor.stepIndex = index;
    if (tab)
        chordEditor.setTab(*tab);

    chordEditor.setVisible(true);
    chordEditor.toFront(false);
    chordEditor.refresh(true);

    // The overlay's keys (Escape, E, the note and explorer keys) work at once.
    if (chordEditor.isVisible() && isShowing())
        grabKeyboardFocus();
}

void LumveyEditor::chordChanged(int index, std::optional<Chord> chord)
{
    processor.setStepChord(index, std::move(chord));
}

void LumveyEditor::notesEdited(int index, std::vector<EditedNote> notes)
{
    processor.setStepNotesAt(index, std::move(notes));
}

void LumveyEditor::resetNotes(int index)
{
    processor.resetStepNotesAt(index);
}

void LumveyEditor::playChord(int index)
{
    processor.auditionStep(index);
}

void LumveyEditor::previewNotes(std::vector<int> notes)
{
    processor.auditionNotes(std::move(notes));
}

void LumveyEditor::chordEditorStepSelected(int index)
{
    // The overlay has already moved to the step: only the timeline and the edit bar follow.
    const auto& shown = sequenceView.sequence;
    const bool valid =
        shown != nullptr && index >= 0 && index < static_cast<int>(shown->steps.size());
    sequenceView.selectedIndex = valid ? index : -1;
    sequenceView.repaint();
    refreshEditBar();
    processor.auditionStep(index);
}

void LumveyEditor::chordEditorClosed()
{
    // The explorer's previews are over until it opens again.
    previewVoicing.forget();
    if (isShowing())
        grabKeyboardFocus();
}

bool LumveyEditor::explorerAudition(int index, std::optional<Chord> chord, bool inContext)
{
    const auto sequence = processor.currentSequence();
    if (!isChordStep(sequence, index))
        return false;

    // Alternatives are not played over a running host.
    const bool followHost =
        processor.parameters.getRawParameterValue(parameterIds::followHost)->load() > 0.5f;
    if (followHost && processor.hostPlaying.load())
        return false;

    // Another chord is heard in the progression as the replacement would leave it, voiced anew;
    // the progression's own voicing is worked out once for it, not at every preview.
    std::optional<Sequence> phrase;
    if (chord)
    {
        phrase = explorePhraseWithReplacement(
            *sequence, previewVoicingOf(sequence, processor.currentVoicingOptions()), index, *chord,
            inContext);
        if (!phrase)
            return false;
    }
    else
    {
        phrase = explorePhrase(*sequence, index, inContext);
    }
    const double length = phrase->totalBeats();
    std::vector<NoteEvent> events;
    events.reserve(SequencePlayer::previewRoom);
    renderEvents(*phrase, processor.currentPlayFeel(), 0.0, length, events,
                 SequencePlayer::previewRoom);
    for (auto& event : events)
        event.endBeat = std::min(event.endBeat, length);

    processor.playPreview(events);
    return true;
}

const ProgressionVoicing&
LumveyEditor::previewVoicingOf(const std::shared_ptr<const Sequence>& sequence,
                               const VoicingOptions& options)
{
    // Made anew for other voicing options as well.
    const auto& voiced =
        previewVoicing.get(sequence, [&] { return progressionVoicingOf(*sequence, options); });
    if (voiced.options == options)
        return voiced;
    previewVoicing.forget();
    return previewVoicing.get(sequence, [&] { return progressionVoicingOf(*sequence, options); });
}

void LumveyEditor::explorerStopAudition()
{
    processor.stopPreview();
}

void LumveyEditor::explorerReplace(int index, Chord from, Chord to)
{
    // A replacement chosen for a chord that has changed since (undo, another edit, a new
    // generation) is dropped.
    const auto sequence = processor.currentSequence();
    if (!isChordStep(sequence, index) ||
        !soundsTheSame(*sequence->steps[static_cast<size_t>(index)].chord, from))
        return;
    processor.setStepChord(index, std::move(to));
}

} // namespace lumvey

#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

// The editor's chord-editing handlers: what the chord editor overlay, its inspector and its
// explorer ask of the progression and the player.

namespace lumvey
{

void LumveyEditor::chordChanged(int, std::optional<Chord>) {}

void LumveyEditor::notesEdited(int, std::vector<EditedNote>) {}

void LumveyEditor::resetNotes(int) {}

void LumveyEditor::playChord(int) {}

void LumveyEditor::previewNotes(std::vector<int>) {}

void LumveyEditor::chordEditorStepSelected(int) {}

void LumveyEditor::chordEditorClosed() {}

bool LumveyEditor::explorerAudition(int, std::optional<Chord>, bool)
{
    return false;
}

void LumveyEditor::explorerStopAudition() {}

void LumveyEditor::explorerReplace(int, Chord, Chord) {}

void LumveyEditor::openChordEditor(int, std::optional<ChordEditorOverlay::Tab>) {}

} // namespace lumvey

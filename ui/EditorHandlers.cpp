#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

// The editor's handlers for what the user does on the compose page, and its key handling. The
// window is complete without them: each is wired by the constructor and does nothing yet.

namespace lumvey
{

void LumveyEditor::refreshEditBar() {}

void LumveyEditor::refreshKeyPrompt() {}

void LumveyEditor::refreshGenerationUi() {}

void LumveyEditor::selectStep(int) {}

juce::File LumveyEditor::beginExportDrag()
{
    return {};
}

void LumveyEditor::stepSelected(int) {}

void LumveyEditor::editStep(int) {}

void LumveyEditor::openChordEditorOnTab(int, bool) {}

void LumveyEditor::stepAction(SequenceView::StepAction, int) {}

void LumveyEditor::resizeStep(int, Beats) {}

void LumveyEditor::moveStep(int, Beats) {}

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

void LumveyEditor::keyboardKeyClicked(int) {}

bool LumveyEditor::keyPressed(const juce::KeyPress&)
{
    return false;
}

} // namespace lumvey

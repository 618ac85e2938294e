#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

// The editor's handlers for what the user does on the compose page: the timeline, the edit bar,
// the keyboard, the transport, export and drag-out, and the scale-and-feel bar.

namespace lumvey
{

void LumveyEditor::refreshEditBar() {}

void LumveyEditor::varyProgression() {}

void LumveyEditor::shuffleProgression() {}

void LumveyEditor::invertProgression(int) {}

void LumveyEditor::undo() {}

void LumveyEditor::redo() {}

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

void LumveyEditor::keyboardKeyClicked(int) {}

void LumveyEditor::playClicked() {}

void LumveyEditor::stopClicked() {}

void LumveyEditor::exportMidi() {}

void LumveyEditor::dragClicked() {}

void LumveyEditor::keyChanged(int) {}

void LumveyEditor::modeChanged(Mode) {}

void LumveyEditor::lockChanged(bool) {}

void LumveyEditor::followBassOnly(bool) {}

} // namespace lumvey

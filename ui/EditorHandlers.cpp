#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

// The editor's handlers for what the user does on the compose page, and its key handling. The
// window is complete without them: each is wired by the constructor and does nothing yet.

namespace lumvey
{

void LumveyEditor::refreshEditBar() {}

void LumveyEditor::refreshKeyPrompt() {}

void LumveyEditor::refreshGenerationUi() {}

void LumveyEditor::keyboardKeyClicked(int) {}

bool LumveyEditor::keyPressed(const juce::KeyPress&)
{
    return false;
}

} // namespace lumvey

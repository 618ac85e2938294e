#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

// The editor's generation requests: the prompt bar's Generate, built-in generation, the compose
// mode, cancelling, and the generation state shown on the prompt bar and the overlay.

namespace lumvey
{

void LumveyEditor::refreshKeyPrompt() {}

void LumveyEditor::refreshGenerationUi() {}

void LumveyEditor::generateWithProvider(const juce::String&) {}

void LumveyEditor::generateInternal() {}

void LumveyEditor::composeModeChanged(PromptBar::ComposeMode) {}

void LumveyEditor::cancelGeneration() {}

} // namespace lumvey

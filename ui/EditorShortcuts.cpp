#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

// The editor's keyboard shortcuts.

namespace lumvey
{

bool LumveyEditor::keyPressed(const juce::KeyPress&)
{
    return false;
}

} // namespace lumvey

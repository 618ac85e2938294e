#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

// The editor's display timer: what the views show of the running player.

namespace lumvey
{

void LumveyEditor::timerCallback()
{
    settleFocusOnce();
}

} // namespace lumvey

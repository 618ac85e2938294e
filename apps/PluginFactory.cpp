#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

// The framework's standalone wrapper makes the app's one processor through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new lumvey::LumveyProcessor();
    processor->editorFactory = &lumvey::createLumveyEditor;
    return processor;
}

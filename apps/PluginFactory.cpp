#include "plugin/PluginProcessor.h"

// The framework's standalone wrapper makes the app's one processor through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new lumvey::LumveyProcessor();
}

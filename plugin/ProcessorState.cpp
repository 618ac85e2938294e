#include "plugin/PluginProcessor.h"

namespace lumvey
{

// The saved plug-in state: nothing is saved or restored yet.
void LumveyProcessor::getStateInformation(juce::MemoryBlock&) {}

void LumveyProcessor::setStateInformation(const void*, int) {}

} // namespace lumvey

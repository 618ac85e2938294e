#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_core/juce_core.h>

namespace lumvey::test
{

// The processor's saved state, as a host asks for it.
inline juce::MemoryBlock save(LumveyProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// Hands a saved state back to the processor, as a host restores it.
inline void load(LumveyProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

} // namespace lumvey::test

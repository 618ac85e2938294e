#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lumvey::test
{

// Sets a parameter to a plain value (in its own range) as a host does, telling its listeners.
inline void setPlainValue(juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                          float plainValue)
{
    auto* parameter = parameters.getParameter(id);
    jassert(parameter != nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

// A parameter's plain value.
inline float plainValue(const juce::AudioProcessorValueTreeState& parameters,
                        const juce::String& id)
{
    return parameters.getRawParameterValue(id)->load();
}

} // namespace lumvey::test

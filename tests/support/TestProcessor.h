#pragma once

#include "support/ParameterValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lumvey::test
{

// The least processor a parameter tree can live in: components under test attach to its
// parameters by ID exactly as they do to the plug-in's.
class TestProcessor : public juce::AudioProcessor
{
public:
    explicit TestProcessor(juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : parameters(*this, nullptr, "PARAMETERS", std::move(layout))
    {
    }

    // Sets a parameter's plain value as a host would.
    void setPlain(const juce::String& id, float plainValue)
    {
        setPlainValue(parameters, id, plainValue);
    }

    float plain(const juce::String& id) const { return plainValue(parameters, id); }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
    void memoryWarningReceived() override {}

    juce::AudioProcessorValueTreeState parameters;
};

} // namespace lumvey::test

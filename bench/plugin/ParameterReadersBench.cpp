#include "plugin/ParameterReaders.h"
#include "plugin/Parameters.h"

#include <benchmark/benchmark.h>

namespace
{

// Just enough of a processor to own the parameter tree the readers look values up in.
struct TreeHolder : juce::AudioProcessor
{
    TreeHolder() : tree(*this, nullptr, "Lumvey", lumvey::createParameterLayout()) {}

    const juce::String getName() const override { return "holder"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

// The audio callback reads the playing style once per block, by parameter ID.
void playFeelPerBlock(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TreeHolder holder;
    for (auto _ : state)
        benchmark::DoNotOptimize(lumvey::playFeelFrom(holder.tree));
}
BENCHMARK(playFeelPerBlock);

void voicingOptions(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TreeHolder holder;
    for (auto _ : state)
        benchmark::DoNotOptimize(lumvey::voicingOptionsFrom(holder.tree));
}
BENCHMARK(voicingOptions);

} // namespace

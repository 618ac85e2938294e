/*
 * Times the two readers the audio callback uses to turn the parameter tree into a playing style
 * and into voicing options. Each runs against a TestProcessor built from the program's parameter
 * layout, with JUCE initialised for the benchmark's whole run.
 */
#include "plugin/ParameterReaders.h"
#include "plugin/Parameters.h"
#include "support/TestProcessor.h"

#include <benchmark/benchmark.h>

namespace
{

// The audio callback reads the playing style once per block, by parameter ID.
void playFeelPerBlock(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    lumvey::test::TestProcessor holder{lumvey::createParameterLayout()};
    for (auto _ : state)
        benchmark::DoNotOptimize(lumvey::playFeelFrom(holder.parameters));
}
BENCHMARK(playFeelPerBlock);

void voicingOptions(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    lumvey::test::TestProcessor holder{lumvey::createParameterLayout()};
    for (auto _ : state)
        benchmark::DoNotOptimize(lumvey::voicingOptionsFrom(holder.parameters));
}
BENCHMARK(voicingOptions);

} // namespace

// Publishing a progression, as every edit, undo, generation result and restore does on the
// message thread: setSequence cuts its free text and checks the state it would save against what
// a restore accepts, by writing that state. Measured for a typical progression (32 steps) and a
// large one (10,000 steps), beside what the same progression costs to save and to duplicate a
// step of (the edit itself, without publishing), so the check's share can be read off.
#include "ProcessBlockBench.h"

#include "BenchmarkHome.h"
#include "core/ChordVoicing.h"
#include "core/StepTimingEdits.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{

using namespace lumvey;

// The typical progression repeated to the given number of steps, voiced.
Sequence progressionOf(int steps)
{
    const auto typical = bench::thirtyTwoSteps();
    Sequence sequence = typical;
    sequence.steps.clear();
    sequence.prompt = "dreamy lo-fi with warm sevenths, 8 bars";
    sequence.description = "A gentle loop of seventh chords that settles on the tonic.";
    for (int i = 0; i < steps; ++i)
        sequence.steps.push_back(typical.steps[static_cast<std::size_t>(i % 32)]);
    revoiceSequence(sequence, VoicingOptions{});
    return sequence;
}

void publish(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    LumveyProcessor processor;
    const auto sequence = progressionOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto copy = sequence;
        state.ResumeTiming();
        if (!processor.setSequence(std::move(copy), false))
            state.SkipWithError("the progression was refused");
    }
}

void save(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    LumveyProcessor processor;
    processor.setSequence(progressionOf(static_cast<int>(state.range(0))), false);
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        processor.getStateInformation(block);
        benchmark::DoNotOptimize(block.getData());
    }
    state.counters["state_bytes"] = static_cast<double>(block.getSize());
}

// The edit alone: a copy of the progression with its first step duplicated and re-voiced.
void duplicateOnly(benchmark::State& state)
{
    const auto sequence = progressionOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        auto copy = sequence;
        benchmark::DoNotOptimize(duplicateStep(copy, 0, VoicingOptions{}));
    }
}

// The whole edit as the editor makes it: duplicate, check, record the undo step, publish.
void duplicateAndPublish(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    LumveyProcessor processor;
    const auto sequence = progressionOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        processor.setSequence(sequence, false);
        state.ResumeTiming();
        if (processor.duplicateStepAt(0) < 0)
            state.SkipWithError("the edit was refused");
    }
}

void typicalAndLarge(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(32)->Arg(10'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(publish)->Apply(typicalAndLarge);
BENCHMARK(save)->Apply(typicalAndLarge);
BENCHMARK(duplicateOnly)->Apply(typicalAndLarge);
BENCHMARK(duplicateAndPublish)->Apply(typicalAndLarge);

} // namespace

int main(int argc, char** argv)
{
    return lumvey::bench::runInTemporaryHome(argc, argv);
}

// Publishing a progression, as every edit, undo, generation result and restore does on the
// message thread: setSequence cuts its free text and checks the state it would save against what
// a restore accepts. Measured at the lengths the editor is measured at (32 steps, and the longest
// progressions of 64-beat, 16-beat and one-beat chords), beside what the same progression costs
// to save and to duplicate a step of (the edit itself, without publishing), so the check's share
// can be read off.
#include "BenchmarkHome.h"
#include "EditorScale.h"
#include "core/StepTimingEdits.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace lumvey;

void publish(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    LumveyProcessor processor;
    const auto sequence = test::largeProgression(bench::stepsOf(state));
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
    processor.setSequence(test::largeProgression(bench::stepsOf(state)), false);
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        processor.getStateInformation(block);
        benchmark::DoNotOptimize(block.getData());
    }
    state.counters["state_bytes"] = static_cast<double>(block.getSize());
}

// The edit alone: a copy of the progression with its middle step duplicated and re-voiced.
void duplicateOnly(benchmark::State& state)
{
    const auto sequence = bench::oneShortOf(bench::stepsOf(state));
    const int middle = static_cast<int>(sequence.steps.size()) / 2;
    for (auto _ : state)
    {
        auto copy = sequence;
        benchmark::DoNotOptimize(duplicateStep(copy, middle, VoicingOptions{}));
    }
}

// The whole edit as the editor makes it: duplicate, check, record the undo step, publish. From
// one step short of the length, so that it is accepted.
void duplicateAndPublish(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    LumveyProcessor processor;
    const auto sequence = bench::oneShortOf(bench::stepsOf(state));
    const int middle = static_cast<int>(sequence.steps.size()) / 2;
    for (auto _ : state)
    {
        state.PauseTiming();
        processor.setSequence(sequence, false);
        state.ResumeTiming();
        if (processor.duplicateStepAt(middle) < 0)
            state.SkipWithError("the edit was refused");
    }
}

// The same at the length itself, where the duplicate is refused: the chords would start too
// late (64-beat and 16-beat chords) or the state would hold too many elements (one-beat chords).
void refusedDuplicate(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    LumveyProcessor processor;
    processor.setSequence(test::largeProgression(bench::stepsOf(state)), false);
    const int middle = bench::stepsOf(state) / 2;
    for (auto _ : state)
        if (processor.duplicateStepAt(middle) >= 0)
            state.SkipWithError("the edit was accepted");
}

BENCHMARK(publish)->Apply(bench::editorScale);
BENCHMARK(save)->Apply(bench::editorScale);
BENCHMARK(duplicateOnly)->Apply(bench::editorScale);
BENCHMARK(duplicateAndPublish)->Apply(bench::editorScale);
BENCHMARK(refusedDuplicate)->Apply(bench::longestProgressions);

} // namespace

int main(int argc, char** argv)
{
    return lumvey::bench::runInTemporaryHome(argc, argv);
}

// Restoring and saving again the saved states a host or a shared project may hand over: the
// hostile and damaged ones that are refused, and the largest accepted in each bound of the
// format (plugin/StateLimits.h), whose cost must stay in proportion to their size.
#include "BenchmarkHome.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateLimits.h"
#include "support/StateBlocks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace lumvey;
namespace limits = state::limits;

// A default processor's own state, as text.
std::string savedText()
{
    // Only called after a benchmark has initialised JUCE. It drops the block's first eight bytes
    // and its last byte, leaving the text the helpers below edit before test::stateBlockOf makes a
    // block of it again.
    LumveyProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return {static_cast<const char*>(block.getData()) + 8, block.getSize() - 9};
}

std::string withRootAttributes(std::string text, const std::string& attributes)
{
    // Inserts right after the first "<Lumvey", seven characters in, so the attributes join that
    // opening tag's own.
    return text.insert(text.find("<Lumvey") + 7, attributes);
}

std::string withRootChildren(std::string text, const std::string& children)
{
    // The children go just before the first "<LumveyState", as its siblings.
    return text.insert(text.find("<LumveyState"), children);
}

std::string withSteps(std::string text, const std::string& steps)
{
    // Everything from the first "<LumveySequence" up to, but not including, "</LumveyState>" is
    // replaced by a version 3 sequence holding only the given steps.
    const auto from = text.find("<LumveySequence");
    const auto to = text.find("</LumveyState>");
    return text.replace(from, to - from,
                        "<LumveySequence version=\"3\">" + steps + "</LumveySequence>");
}

std::string junkAttributes(int count, bool descending)
{
    std::string text;
    // Example: count 3 gives a0, a1, a2 ascending and a3, a2, a1 descending, each with the value
    // 1.
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(descending ? count - i : i) + "=\"1\"";
    return text;
}

std::string list(int count, const std::string& item)
{
    std::string text;
    // Joins count copies with commas: list(3, "60") gives "60,60,60".
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? "" : ",") + item;
    return text;
}

std::string step(const std::string& attributes)
{
    // Every step has root 0, and the caller's attributes follow it inside the same empty element.
    return "<Step root=\"0\" " + attributes + "/>";
}

// One state to restore: its label, and how its text is built from a default processor's saved
// text.
struct Input
{
    const char* name;
    std::function<std::string(const std::string& saved)> make;
};

const std::vector<Input>& inputs()
{
    // Built once, on the first call. A benchmark's argument is an index into this list, so the
    // order fixes which argument runs which state.
    static const std::vector<Input> all = {
        // Refused: each lies beyond a bound.
        {"100,000 root attributes",
         [](const std::string& s)
         {
             return withRootAttributes(s, junkAttributes(100'000, false));
         }},
        {"100,000 root attributes, names descending",
         [](const std::string& s)
         {
             return withRootAttributes(s, junkAttributes(100'000, true));
         }},
        {"300,000 root attributes",
         [](const std::string& s)
         {
             return withRootAttributes(s, junkAttributes(300'000, false));
         }},
        {"a step at tick 2,000,000,000",
         [](const std::string& s)
         {
             return withSteps(s, step("startTicks=\"2000000000\" notes=\"60,64,67\""));
         }},
        {"a step of 2^31-1 ticks",
         [](const std::string& s)
         {
             return withSteps(s, step("durationTicks=\"2147483647\" notes=\"60,64,67\""));
         }},
        {"a step of 100,000 notes",
         [](const std::string& s)
         {
             return withSteps(s, step("notes=\"" + list(100'000, "60") + "\""));
         }},
        {"a step of 300,000 notes",
         [](const std::string& s)
         {
             return withSteps(s, step("notes=\"" + list(300'000, "60") + "\""));
         }},
        {"a step of 100,000 drawn notes",
         [](const std::string& s)
         {
             return withSteps(
                 s, step("notes=\"60\" editedNotes=\"" + list(100'000, "60@0+96") + "\""));
         }},
        // Accepted: the largest in each bound.
        {"elements: 99,967 one-beat chords",
         [](const std::string& s)
         {
             std::string steps;
             // limits::elements less 33 identical one-beat steps of four notes each.
             for (int i = 0; i < limits::elements - 33; ++i)
                 steps += step("durationTicks=\"96\" notes=\"48,52,55,59\"");
             return withSteps(s, steps);
         }},
        {"attributes: 64 on each of 24,000 elements",
         [](const std::string& s)
         {
             std::string children;
             // 24,000 Junk elements, each carrying limits::attributesPerElement attributes, placed
             // before LumveyState.
             for (int i = 0; i < 24'000; ++i)
                 children += "<Junk" + junkAttributes(limits::attributesPerElement, false) + "/>";
             return withRootChildren(s, children);
         }},
        {"names: 1,000 different, descending",
         [](const std::string& s)
         {
             std::string children = "<Junk";
             // Names run from n999 down to n0. After each name divisible by
             // limits::attributesPerElement the element closes and a new one opens, so no element
             // holds more than that many names, and the split after n0 leaves the last element
             // empty.
             for (int name = 999; name >= 0; --name)
             {
                 children += " n" + std::to_string(name) + "=\"1\"";
                 if (name % limits::attributesPerElement == 0)
                     children += "/><Junk";
             }
             return withRootChildren(s, children + "/>");
         }},
        {"the largest step",
         [](const std::string& s)
         {
             std::string notes;
             for (int i = 0; i < limits::notesPerStep; ++i)
                 notes += (i == 0 ? "" : ",") + std::to_string(i % 128);
             std::string drawn;
             // Drawn notes are written as pitch@tick+length. Pitches cycle from 36 to 83, and each
             // note starts 96 ticks after the previous one and lasts 96, so i = 2 gives
             // "38@192+96".
             for (int i = 0; i < limits::drawnNotesPerStep; ++i)
                 drawn += (i == 0 ? "" : ",") + std::to_string(36 + i % 48) + "@" +
                          std::to_string(i * 96) + "+96";
             // One step starting at limits::latestStartTicks and lasting limits::longestStepTicks,
             // with limits::notesPerStep voiced notes cycling through pitches 0 to 127 and the
             // drawn notes above.
             return withSteps(s, step("startTicks=\"" + std::to_string(limits::latestStartTicks) +
                                      "\" durationTicks=\"" +
                                      std::to_string(limits::longestStepTicks) + "\" notes=\"" +
                                      notes + "\" editedNotes=\"" + drawn + "\""));
         }},
    };
    return all;
}

// Each iteration restores the state into a fresh processor.
void restore(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto& input = inputs()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(input.name);
    const auto block = test::stateBlockOf(input.make(savedText()));
    for (auto _ : state)
    {
        state.PauseTiming();
        // Creating and destroying the processor are untimed, so each iteration times only
        // setStateInformation, and every restore starts from a fresh default processor.
        auto processor = std::make_unique<LumveyProcessor>();
        state.ResumeTiming();
        processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        state.PauseTiming();
        benchmark::DoNotOptimize(processor->currentSequence());
        processor.reset();
        state.ResumeTiming();
    }
    // state_bytes is the size of the restored block, so the cost can be read against the size.
    state.counters["state_bytes"] = static_cast<double>(block.getSize());
}

// Each iteration saves what was restored once.
void saveRestored(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto& input = inputs()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(input.name);
    const auto block = test::stateBlockOf(input.make(savedText()));
    LumveyProcessor processor;
    // Restored once, outside the loop. Whatever the processor holds afterwards, a refused input
    // included, is what each iteration saves again into the same block.
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        processor.getStateInformation(saved);
        benchmark::DoNotOptimize(saved.getData());
    }
    // saved_bytes is the size from the last iteration's save.
    state.counters["saved_bytes"] = static_cast<double>(saved.getSize());
}

void everyInput(benchmark::internal::Benchmark* benchmark)
{
    // One run per entry of inputs(), with its index as the argument.
    for (int i = 0; i < static_cast<int>(inputs().size()); ++i)
        benchmark->Arg(i);
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(restore)->Apply(everyInput);
BENCHMARK(saveRestored)->Apply(everyInput);

} // namespace

// Runs every benchmark here with HOME pointing at a temporary folder.
int main(int argc, char** argv)
{
    return lumvey::bench::runInTemporaryHome(argc, argv);
}

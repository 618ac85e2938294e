// Writing a progression to a MIDI file, as Export and drag-out do on the message thread: from a
// typical progression up to the largest a saved state may restore and the most notes an export
// holds. Each iteration writes the whole file into a temporary folder; file_bytes is its size
// and notes the rendered notes it holds.
#include "LargestStep.h"
#include "ProcessBlockBench.h"

#include "core/NoteRendering.h"
#include "plugin/MidiExporter.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace
{

using namespace lumvey;

struct ExportCase
{
    Sequence sequence;
    PlayFeel feel;
};

PlayFeel arpeggio(ArpMode mode, ArpRate rate)
{
    PlayFeel feel;
    feel.arpMode = mode;
    feel.arpRate = rate;
    return feel;
}

ExportCase typical()
{
    return {bench::thirtyTwoSteps(), {}};
}

ExportCase largestStep()
{
    return {bench::largestVoicedStep(), {}};
}

ExportCase largestStepUpQuarters()
{
    return {bench::largestVoicedStep(), arpeggio(ArpMode::Up, ArpRate::Quarter)};
}

// Chord mode plays the whole pool, at most 64 notes, on every 1/32: 524,288 notes.
ExportCase largestStepChordThirtySeconds()
{
    return {bench::largestVoicedStep(), arpeggio(ArpMode::Chord, ArpRate::ThirtySecond)};
}

ExportCase largestDrawnStep()
{
    return {bench::largestDrawnStep(), {}};
}

// The largest step followed by a shorter one, both in Chord mode at 1/32 with a 64-note pool:
// 1,953 beats of 512 notes each, 999,936 notes, just below the most an export holds.
ExportCase exportLimit()
{
    auto sequence = bench::largestVoicedStep();
    auto second = sequence.steps.front();
    second.duration = Beats{929 * ticksPerBeat};
    sequence.steps.push_back(std::move(second));
    return {std::move(sequence), arpeggio(ArpMode::Chord, ArpRate::ThirtySecond)};
}

void writeToFile(benchmark::State& state, ExportCase (*makeCase)())
{
    const auto [sequence, feel] = makeCase();
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    folder.createDirectory();
    const auto target = folder.getChildFile("progression.mid");

    for (auto _ : state)
        if (!MidiExporter::writeToFile(sequence, target, feel).wasWritten())
            state.SkipWithError("the export was refused");

    std::vector<NoteEvent> notes;
    renderEvents(sequence, feel, 0.0, sequence.totalBeats() + 0.25, notes, 2'000'000);
    state.counters["notes"] = static_cast<double>(notes.size());
    state.counters["file_bytes"] = static_cast<double>(target.getSize());
    folder.deleteRecursively();
}

BENCHMARK_CAPTURE(writeToFile, typical_32_steps, &typical)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeToFile, largest_step, &largestStep)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeToFile, largest_step_up_quarters, &largestStepUpQuarters)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeToFile, largest_step_chord_thirty_seconds, &largestStepChordThirtySeconds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeToFile, largest_drawn_step, &largestDrawnStep)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeToFile, export_limit, &exportLimit)->Unit(benchmark::kMillisecond);

} // namespace

#include "core/NoteRendering.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr double sampleRate = 48000.0;

// A 32-step progression of four-note chords, one bar each, at 120 bpm.
lumvey::Sequence progression()
{
    lumvey::Sequence sequence;
    sequence.bpm = 120;
    sequence.seed = 1234;
    for (int i = 0; i < 32; ++i)
    {
        lumvey::Step step;
        step.chord = lumvey::Chord{};
        step.chord->root = (i * 5) % 12;
        const int low = 48 + (i * 5) % 12;
        step.notes.notes = {low, low + 4, low + 7, low + 11};
        step.duration = lumvey::Beats{384};
        sequence.steps.push_back(step);
    }
    return sequence;
}

// The player's call for one audio block: the block's beat window, rendered into a vector whose
// capacity was reserved once. The time per iteration is the cost of one block; the deadline is
// the block's length in real time (1.33 ms for 64 samples, 10.7 ms for 512).
void renderArpeggioBlocks(benchmark::State& state)
{
    const auto blockSamples = static_cast<double>(state.range(0));
    const lumvey::Sequence sequence = progression();
    lumvey::PlayFeel feel;
    feel.arpMode = lumvey::ArpMode::UpDown;
    feel.arpRate = lumvey::ArpRate::ThirtySecond;
    feel.arpSteps = 2;
    feel.humanise = 0.3f;
    const double blockBeats = blockSamples / sampleRate * sequence.bpm / 60.0;
    const double total = sequence.totalBeats();

    std::vector<lumvey::NoteEvent> events;
    events.reserve(1024);
    double from = 0.0;
    for (auto _ : state)
    {
        events.clear();
        lumvey::renderEvents(sequence, feel, from, from + blockBeats, events, events.capacity());
        benchmark::DoNotOptimize(events.data());
        from += blockBeats;
        if (from >= total)
            from = 0.0;
    }
    state.counters["deadline_us"] = blockSamples / sampleRate * 1e6;
}
BENCHMARK(renderArpeggioBlocks)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace

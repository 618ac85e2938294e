#include "plugin/SequencePlayer.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr double sampleRate = 48000.0;

// A 32-step progression of four-note chords, one bar each, looped as a whole.
std::shared_ptr<const lumvey::Sequence> progression()
{
    auto sequence = std::make_shared<lumvey::Sequence>();
    sequence->seed = 1234;
    for (int i = 0; i < 32; ++i)
    {
        lumvey::Step step;
        step.chord = lumvey::Chord{};
        step.chord->root = (i * 5) % 12;
        const int low = 48 + (i * 5) % 12;
        step.notes.notes = {low, low + 4, low + 7, low + 11};
        step.duration = lumvey::Beats{384};
        sequence->steps.push_back(step);
    }
    return sequence;
}

// One audio block of the player while the internal transport plays the progression
// arpeggiated at 1/32 at 120 bpm. The time per iteration is the cost of one block; the deadline
// is the block's length in real time (1333 us for 64 samples, 10667 us for 512).
void playArpeggiatedBlocks(benchmark::State& state)
{
    const auto blockSamples = static_cast<int>(state.range(0));
    lumvey::SequencePlayer player;
    player.prepare(sampleRate);
    player.setPendingSequence(progression());

    lumvey::TransportState transport;
    transport.followHost = false;
    transport.playing = true;
    transport.loopEnabled = true;
    transport.bpm = 120.0;
    transport.playFeel.arpMode = lumvey::ArpMode::UpDown;
    transport.playFeel.arpRate = lumvey::ArpRate::ThirtySecond;
    transport.playFeel.arpSteps = 2;

    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    for (auto _ : state)
    {
        midi.clear();
        player.playBlock(midi, transport, blockSamples);
        benchmark::DoNotOptimize(midi.data.getRawDataPointer());
    }
    state.counters["deadline_us"] = blockSamples / sampleRate * 1e6;
}
BENCHMARK(playArpeggiatedBlocks)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace

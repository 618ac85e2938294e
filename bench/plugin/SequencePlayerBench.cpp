#include "plugin/SequencePlayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

// A restored progression of `count` one-beat chords, every step with its explicit start, as a
// saved state gives them back.
std::shared_ptr<const lumvey::Sequence> longProgression(int count)
{
    auto sequence = std::make_shared<lumvey::Sequence>();
    sequence->seed = 99;
    sequence->steps.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        auto& step = sequence->steps[static_cast<std::size_t>(i)];
        step.chord = lumvey::Chord{};
        step.chord->root = (i * 7) % 12;
        const int low = 48 + step.chord->root;
        step.notes.notes = {low, low + 4, low + 7};
        step.start = lumvey::Beats{i * lumvey::ticksPerBeat};
        step.duration = lumvey::Beats{lumvey::ticksPerBeat};
    }
    return sequence;
}

lumvey::TransportState internalTransport(bool playing)
{
    lumvey::TransportState transport;
    transport.followHost = false;
    transport.playing = playing;
    transport.loopEnabled = true;
    transport.bpm = 120.0;
    return transport;
}

// The first 512-sample block after Play on a long progression, halfway through it: the block
// that finds the step under the playhead and restores the notes still sounding there. Each
// iteration is one stopped block (not timed) and the first playing block after it.
void firstBlockAfterPlay(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    lumvey::SequencePlayer player;
    player.prepare(sampleRate);
    player.setPendingSequence(longProgression(count));
    player.rewindRequested = false;

    juce::MidiBuffer midi;
    midi.ensureSize(1 << 16);
    const auto stopped = internalTransport(false);
    const auto playing = internalTransport(true);
    for (auto _ : state)
    {
        state.PauseTiming();
        player.positionBeat = count / 2 + 0.5;
        midi.clear();
        player.playBlock(midi, stopped, 512);
        midi.clear();
        state.ResumeTiming();
        player.playBlock(midi, playing, 512);
        benchmark::DoNotOptimize(midi.data.getRawDataPointer());
    }
    state.counters["deadline_us"] = 512 / sampleRate * 1e6;
}
BENCHMARK(firstBlockAfterPlay)->Arg(50000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// Blocks of 512 samples playing straight through a long progression from its start, the first
// block included. The time per iteration is the mean block. Each block is also timed alone:
// slowest_us is the slowest block, p999_us the time 99.9 % of the blocks stay within. On a busy
// machine the slowest block mostly measures the wait for a processor, not the player.
void playLongProgression(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    lumvey::SequencePlayer player;
    player.prepare(sampleRate);
    player.setPendingSequence(longProgression(count));

    juce::MidiBuffer midi;
    midi.ensureSize(1 << 16);
    const auto playing = internalTransport(true);
    std::vector<double> took;
    took.reserve(1 << 24);
    for (auto _ : state)
    {
        midi.clear();
        const auto started = std::chrono::steady_clock::now();
        player.playBlock(midi, playing, 512);
        const std::chrono::duration<double, std::micro> block =
            std::chrono::steady_clock::now() - started;
        if (took.size() < took.capacity())
            took.push_back(block.count());
        benchmark::DoNotOptimize(midi.data.getRawDataPointer());
    }
    std::sort(took.begin(), took.end());
    if (!took.empty())
    {
        state.counters["slowest_us"] = took.back();
        state.counters["p999_us"] = took[took.size() * 999 / 1000];
    }
    state.counters["deadline_us"] = 512 / sampleRate * 1e6;
}
BENCHMARK(playLongProgression)->Arg(200000)->Unit(benchmark::kMicrosecond);

} // namespace

#pragma once

#include "LargestStep.h"

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

namespace lumvey::bench
{

constexpr double sampleRate = 48000.0;

// A 32-step progression of four-note chords, one bar each.
inline Sequence thirtyTwoSteps()
{
    Sequence sequence;
    sequence.seed = 1234;
    for (int i = 0; i < 32; ++i)
    {
        Step step;
        step.chord = Chord{};
        step.chord->root = (i * 5) % 12;
        const int low = 48 + (i * 5) % 12;
        step.notes.notes = {low, low + 4, low + 7, low + 11};
        step.duration = Beats{384};
        sequence.steps.push_back(step);
    }
    return sequence;
}

// Sets a parameter's plain value as a host would.
inline void setPlain(LumveyProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

// One processBlock while the internal transport plays the progression arpeggiated at 1/32 at
// 120 bpm. In the full build the host also holds 16 notes from the first block on, so all 16
// voices of the instrument sound, with the patch given by the second argument. The time per
// iteration is the cost of one block; the deadline is the block's length in real time (1333 us
// for 64 samples, 10667 us for 512).
inline void processArpeggiatedBlocks(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto blockSamples = static_cast<int>(state.range(0));
    const auto patch = static_cast<float>(state.range(1));

    LumveyProcessor processor;
    const auto set = [&](const char* id, float plain)
    {
        setPlain(processor, id, plain);
    };
    set(parameterIds::followHost, 0.0f);
    set(parameterIds::bpm, 120.0f);
    set(parameterIds::arpMode, static_cast<float>(ArpMode::UpDown));
    set(parameterIds::arpRate, static_cast<float>(ArpRate::ThirtySecond));
    set(parameterIds::arpSteps, 2.0f);
    set(parameterIds::instrument, patch);
    // The last patch, the bass, sounds only with bass-only playing.
    set(parameterIds::bassOnly, patch >= 5.0f ? 1.0f : 0.0f);
    processor.setSequence(thirtyTwoSteps(), false);
    processor.prepareToPlay(sampleRate, blockSamples);
    processor.togglePlayback();

    juce::AudioBuffer<float> audio(2, blockSamples);
    juce::MidiBuffer midi;
    midi.ensureSize(1 << 16);
    bool first = true;
    for (auto _ : state)
    {
        midi.clear();
        if (first)
            for (int note = 0; note < 16; ++note)
                midi.addEvent(juce::MidiMessage::noteOn(2, 36 + note * 3, 0.7f), 0);
        first = false;
        processor.processBlock(audio, midi);
        benchmark::DoNotOptimize(audio.getReadPointer(0));
        benchmark::DoNotOptimize(midi.data.getRawDataPointer());
    }
    state.counters["deadline_us"] = blockSamples / sampleRate * 1e6;
    processor.releaseResources();
}

// Plays the largest step a saved state may restore through processBlock at 120 bpm, from its
// start to its end (1,024 beats, 512 s of sound), block by block. Arguments: the block size; the
// step, 0 with its 256 voiced notes, 1 with its 1,024 drawn notes; the arpeggio, 0 off, 1 Up at
// 1/32, 2 Chord at 1/32 (an arpeggio plays the voiced notes, never the drawn ones). Each
// iteration is the whole walk, each block timed alone, and a block's time is the least of its
// times over the iterations: the work it takes, without the waits for a processor that a busy or
// virtual machine adds to one run here and there. mean_us is the mean block, start_us the first
// (where the step's notes start), p999_us the time 99.9 % of the blocks stay within, worst_us
// the slowest, worst_block its index and late_blocks the number past deadline_us, the block's
// length in real time; worst_single_us is the slowest block of any one walk, waits included.
inline void processLargestStepBlocks(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto blockSamples = static_cast<int>(state.range(0));
    const bool drawn = state.range(1) != 0;
    const auto arpeggio = state.range(2);

    LumveyProcessor processor;
    const auto set = [&](const char* id, float plain)
    {
        setPlain(processor, id, plain);
    };
    set(parameterIds::followHost, 0.0f);
    set(parameterIds::bpm, 120.0f);
    set(parameterIds::arpMode, static_cast<float>(arpeggio == 0   ? ArpMode::Off
                                                  : arpeggio == 1 ? ArpMode::Up
                                                                  : ArpMode::Chord));
    set(parameterIds::arpRate, static_cast<float>(ArpRate::ThirtySecond));
    const auto sequence = drawn ? largestDrawnStep() : largestVoicedStep();
    const double seconds = sequence.totalBeats() * 60.0 / 120.0;
    const auto blocks = static_cast<std::size_t>(std::ceil(seconds * sampleRate / blockSamples));
    processor.setSequence(sequence, false);
    processor.prepareToPlay(sampleRate, blockSamples);

    juce::AudioBuffer<float> audio(2, blockSamples);
    juce::MidiBuffer midi;
    midi.ensureSize(1 << 16);
    std::vector<double> took(blocks, std::numeric_limits<double>::infinity());
    double worstSingle = 0.0;
    for (auto _ : state)
    {
        processor.togglePlayback();
        for (auto& block : took)
        {
            midi.clear();
            const auto started = std::chrono::steady_clock::now();
            processor.processBlock(audio, midi);
            const std::chrono::duration<double, std::micro> elapsed =
                std::chrono::steady_clock::now() - started;
            block = std::min(block, elapsed.count());
            worstSingle = std::max(worstSingle, elapsed.count());
            benchmark::DoNotOptimize(audio.getReadPointer(0));
            benchmark::DoNotOptimize(midi.data.getRawDataPointer());
        }
        processor.stopPlayback();
    }
    processor.releaseResources();

    const double deadline = blockSamples / sampleRate * 1e6;
    const auto worst = std::max_element(took.begin(), took.end());
    state.counters["mean_us"] =
        std::accumulate(took.begin(), took.end(), 0.0) / static_cast<double>(blocks);
    state.counters["start_us"] = took.front();
    state.counters["worst_us"] = *worst;
    state.counters["worst_block"] = static_cast<double>(worst - took.begin());
    state.counters["late_blocks"] = static_cast<double>(
        std::count_if(took.begin(), took.end(), [&](double block) { return block > deadline; }));
    std::sort(took.begin(), took.end());
    state.counters["p999_us"] = took[took.size() * 999 / 1000];
    state.counters["deadline_us"] = deadline;
    state.counters["worst_single_us"] = worstSingle;
}

} // namespace lumvey::bench

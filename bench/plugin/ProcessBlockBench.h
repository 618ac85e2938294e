#pragma once

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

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
    auto set = [&](const char* id, float plain)
    {
        auto* parameter = processor.parameters.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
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

} // namespace lumvey::bench

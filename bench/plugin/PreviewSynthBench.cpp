#include "plugin/PreviewSynth.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr double sampleRate = 48000.0;

// One stereo block of the preview instrument with all 16 voices sounding, for each patch
// (first argument, 0..5) and block size (second argument). The deadline is the block's length in
// real time (1333 us for 64 samples, 10667 us for 512).
void renderSixteenVoices(benchmark::State& state)
{
    int patch = static_cast<int>(state.range(0));
    const auto blockSamples = static_cast<int>(state.range(1));
    juce::Synthesiser synth;
    lumvey::PreviewSynth::build(synth, &patch);
    synth.setCurrentPlaybackSampleRate(sampleRate);

    juce::MidiBuffer chord;
    for (int i = 0; i < lumvey::PreviewSynth::voiceCount; ++i)
        chord.addEvent(juce::MidiMessage::noteOn(1, 36 + 3 * i, juce::uint8(100)), 0);
    juce::AudioBuffer<float> buffer(2, blockSamples);
    buffer.clear();
    synth.renderNextBlock(buffer, chord, 0, blockSamples);

    // As in the audio callback: the decaying organ click, piano drive and bass filter glide
    // would otherwise spend a stretch of the run in slow denormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;
    const juce::MidiBuffer none;
    for (auto _ : state)
    {
        buffer.clear();
        synth.renderNextBlock(buffer, none, 0, blockSamples);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    int sounding = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        sounding += synth.getVoice(i)->isVoiceActive() ? 1 : 0;
    state.counters["voices"] = sounding;
    state.counters["deadline_us"] = blockSamples / sampleRate * 1e6;
}
BENCHMARK(renderSixteenVoices)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {64, 512}})
    ->ArgNames({"patch", "block"})
    ->Unit(benchmark::kMicrosecond);

} // namespace

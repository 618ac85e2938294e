#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumvey
{

// The preview instrument's last stage before the device, which would clip anything at or above
// full scale hard. Samples up to -6 dBFS pass bit for bit; louder ones are bent along a tanh
// curve that leaves the knee with slope 1 and approaches full scale without reaching it. A
// static curve: no latency, no state, no pumping; what it costs is odd harmonics on the peaks
// that pass the knee, faint just above it and plain when a loud chord is driven far beyond.
namespace softLimit
{

constexpr float knee = 0.501187234f;       // -6 dBFS
constexpr float ceiling = 1.0f - 0x1p-24f; // the largest float below 1

float apply(float sample);

// Every sample of every channel in [0, numSamples).
void apply(juce::AudioBuffer<float>& buffer, int numSamples);

} // namespace softLimit

} // namespace lumvey

#include "plugin/SoftLimiter.h"

#include <algorithm>
#include <cmath>

namespace lumvey::softLimit
{

float apply(float sample)
{
    const float magnitude = std::abs(sample);
    if (!(magnitude > knee))
        return sample;
    // Scaled to the room above the knee, tanh starts with slope 1 and no curvature, so the bend
    // sets in smoothly; rounding could still reach 1.0, hence the ceiling.
    constexpr float room = 1.0f - knee;
    const float bent = knee + room * std::tanh((magnitude - knee) / room);
    return std::copysign(std::min(bent, ceiling), sample);
}

void apply(juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.hasBeenCleared())
        return;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        float* samples = buffer.getWritePointer(channel);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = apply(samples[i]);
    }
}

} // namespace lumvey::softLimit

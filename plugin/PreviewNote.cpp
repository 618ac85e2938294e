#include "plugin/PreviewNote.h"

#include <algorithm>
#include <cmath>

namespace lumvey
{
namespace
{

constexpr double electricPianoHeadroom = 0.55;

// The low-pass coefficients of the brightness-following patches stay in a usable range.
float clampedCoefficient(double x)
{
    return static_cast<float>(std::clamp(x, 0.08, 0.85));
}

// Per-sample factor that moves a value towards its target with the given time constant.
float decayFactor(double seconds, double rate)
{
    return static_cast<float>(std::exp(-1.0 / (seconds * rate)));
}

} // namespace

PreviewNote PreviewNote::start(int patch, int midiNote, double velocity, double sampleRate)
{
    PreviewNote note;
    note.patch = patch;
    const double v = velocity;
    const double f = 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
    const double base = f / sampleRate;

    double ratios[3] = {1.0, 1.0015, 0.5};
    note.phase[1] = 0.37;
    note.voiceGain = static_cast<float>(0.26 * v + 0.1);

    // Brighter for higher keys and harder playing.
    const double brightness = 0.16 + 0.55 * std::clamp((midiNote - 36) / 60.0, 0.0, 1.0) + 0.16 * v;

    switch (static_cast<PreviewInstrument>(patch))
    {
    case PreviewInstrument::Organ:
        note.voiceGain = static_cast<float>(0.05 * v + 0.11);
        note.filterCoefficient = 0.7f;
        note.envelope = {0.004f, 0.05f, 1.0f, 0.06f};
        note.clickLevel = 0.55f;
        note.clickDecay = decayFactor(0.12, sampleRate);
        note.lfoIncrement = 6.2 / sampleRate;
        note.vibratoDepth = 0.0014;
        break;
    case PreviewInstrument::SlowPad:
        ratios[1] = 1.0045;
        note.filterCoefficient = clampedCoefficient(0.62 * brightness);
        note.envelope = {0.32f, 0.9f, 0.8f, 1.8f};
        break;
    case PreviewInstrument::ElectricPiano:
        note.phase[1] = 0.0;
        // Driven towards a square wave and started in phase, the piano at the full gain of its
        // scale (0.28 v + 0.13) would sound about 5 dB louder than every other patch, and even
        // a plain four-note chord would push each attack into the output's soft limit at the
        // default level. A little over half of that gain sets it level with the others.
        note.voiceGain = static_cast<float>(electricPianoHeadroom * (0.28 * v + 0.13));
        note.filterCoefficient = clampedCoefficient(brightness + 0.05);
        note.envelope = {0.002f, 1.05f, 0.11f, 0.3f};
        note.drive = static_cast<float>(4.2 * v + 2.6);
        note.driveTarget = 1.25f;
        note.driveDecay = decayFactor(0.22, sampleRate);
        break;
    case PreviewInstrument::Strings:
        ratios[1] = 1.0035;
        ratios[2] = 0.9965;
        note.phase[1] = 0.31;
        note.phase[2] = 0.67;
        note.voiceGain = static_cast<float>(0.2 * v + 0.085);
        note.filterCoefficient = clampedCoefficient(0.85 * brightness);
        note.envelope = {0.16f, 0.45f, 0.85f, 0.65f};
        note.lfoIncrement = 4.8 / sampleRate;
        note.vibratoDepth = 0.0022;
        break;
    case PreviewInstrument::Bass:
        ratios[2] = 1.0;
        note.voiceGain = static_cast<float>(0.3 * v + 0.16);
        note.filterCoefficient = clampedCoefficient(0.35 * v + 0.3);
        note.envelope = {0.003f, 0.3f, 0.72f, 0.09f};
        note.filterTarget = 0.045f;
        note.filterDecay = decayFactor(0.09, sampleRate);
        break;
    case PreviewInstrument::SimplePad:
    default: // any other index plays the simple pad
        note.filterCoefficient = clampedCoefficient(brightness);
        note.envelope = {0.008f, 0.35f, 0.62f, 0.55f};
        break;
    }

    for (int k = 0; k < 3; ++k)
        note.increment[k] = ratios[k] * base;
    return note;
}

} // namespace lumvey

#include "plugin/PreviewSynth.h"

#include <algorithm>
#include <cmath>

namespace lumvey
{
namespace
{

constexpr double twoPi = juce::MathConstants<double>::twoPi;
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

void wrapPhase(double& phase)
{
    if (phase >= 1.0)
        phase -= 1.0;
}

} // namespace

void PreviewSynth::build(juce::Synthesiser& synth, const int* instrumentIndex)
{
    synth.addSound(new Sound());
    for (int i = 0; i < voiceCount; ++i)
        synth.addVoice(new Voice(instrumentIndex));
    synth.setNoteStealingEnabled(true);
}

PreviewSynth::Voice::Voice(const int* source) : patchSource(source) {}

bool PreviewSynth::Voice::canPlaySound(juce::SynthesiserSound* sound)
{
    return dynamic_cast<Sound*>(sound) != nullptr;
}

void PreviewSynth::Voice::setCurrentPlaybackSampleRate(double rate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate(rate);
    if (rate > 0.0)
        envelope.setSampleRate(rate);
}

void PreviewSynth::Voice::startNote(int midiNote, float velocity, juce::SynthesiserSound*, int)
{
    const double rate = getSampleRate();
    if (rate <= 0.0)
    {
        // Nothing can sound; the voice stays free instead of holding a silent note.
        clearCurrentNote();
        return;
    }

    patch = patchSource != nullptr ? *patchSource : 0;
    const double v = velocity;
    const double f = 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
    const double base = f / rate;

    double ratios[3] = {1.0, 1.0015, 0.5};
    phase[0] = 0.0;
    phase[1] = 0.37;
    phase[2] = 0.0;
    voiceGain = static_cast<float>(0.26 * v + 0.1);
    filterState = 0.0f;
    clickLevel = 0.0f;
    clickDecay = 1.0f;
    drive = driveTarget = 1.0f;
    driveDecay = 1.0f;
    filterTarget = 0.0f;
    filterDecay = 1.0f;
    lfoPhase = lfoIncrement = vibratoDepth = 0.0;

    // Brighter for higher keys and harder playing.
    const double brightness = 0.16 + 0.55 * std::clamp((midiNote - 36) / 60.0, 0.0, 1.0) + 0.16 * v;
    juce::ADSR::Parameters shape;

    switch (static_cast<PreviewInstrument>(patch))
    {
    case PreviewInstrument::Organ:
        voiceGain = static_cast<float>(0.05 * v + 0.11);
        filterCoefficient = 0.7f;
        shape = {0.004f, 0.05f, 1.0f, 0.06f};
        clickLevel = 0.55f;
        clickDecay = decayFactor(0.12, rate);
        lfoIncrement = 6.2 / rate;
        vibratoDepth = 0.0014;
        break;
    case PreviewInstrument::SlowPad:
        ratios[1] = 1.0045;
        filterCoefficient = clampedCoefficient(0.62 * brightness);
        shape = {0.32f, 0.9f, 0.8f, 1.8f};
        break;
    case PreviewInstrument::ElectricPiano:
        phase[1] = 0.0;
        // Driven towards a square wave and started in phase, the piano at the full gain of its
        // scale (0.28 v + 0.13) would sound about 5 dB louder than every other patch, and even
        // a plain four-note chord would push each attack into the output's soft limit at the
        // default level. A little over half of that gain sets it level with the others.
        voiceGain = static_cast<float>(electricPianoHeadroom * (0.28 * v + 0.13));
        filterCoefficient = clampedCoefficient(brightness + 0.05);
        shape = {0.002f, 1.05f, 0.11f, 0.3f};
        drive = static_cast<float>(4.2 * v + 2.6);
        driveTarget = 1.25f;
        driveDecay = decayFactor(0.22, rate);
        break;
    case PreviewInstrument::Strings:
        ratios[1] = 1.0035;
        ratios[2] = 0.9965;
        phase[1] = 0.31;
        phase[2] = 0.67;
        voiceGain = static_cast<float>(0.2 * v + 0.085);
        filterCoefficient = clampedCoefficient(0.85 * brightness);
        shape = {0.16f, 0.45f, 0.85f, 0.65f};
        lfoIncrement = 4.8 / rate;
        vibratoDepth = 0.0022;
        break;
    case PreviewInstrument::Bass:
        ratios[2] = 1.0;
        voiceGain = static_cast<float>(0.3 * v + 0.16);
        filterCoefficient = clampedCoefficient(0.35 * v + 0.3);
        shape = {0.003f, 0.3f, 0.72f, 0.09f};
        filterTarget = 0.045f;
        filterDecay = decayFactor(0.09, rate);
        break;
    case PreviewInstrument::SimplePad:
    default: // any other index plays the simple pad
        filterCoefficient = clampedCoefficient(brightness);
        shape = {0.008f, 0.35f, 0.62f, 0.55f};
        break;
    }

    for (int k = 0; k < 3; ++k)
        increment[k] = ratios[k] * base;
    envelope.setParameters(shape);
    envelope.noteOn();
}

void PreviewSynth::Voice::stopNote(float, bool allowTailOff)
{
    if (allowTailOff)
    {
        envelope.noteOff();
        return;
    }
    envelope.reset();
    clearCurrentNote();
}

double PreviewSynth::Voice::sawOf(int oscillator) const
{
    // A naive saw with the polynomial band-limiting step correction around its wrap.
    const double p = phase[oscillator];
    const double dt = increment[oscillator];
    double correction = 0.0;
    if (p < dt)
    {
        const double t = p / dt;
        correction = 2.0 * t - t * t - 1.0;
    }
    else if (p > 1.0 - dt)
    {
        const double t = (p - 1.0) / dt;
        correction = t * t + 2.0 * t + 1.0;
    }
    return 2.0 * p - 1.0 - correction;
}

double PreviewSynth::Voice::sineOf(int oscillator, double harmonic) const
{
    return std::sin(twoPi * harmonic * phase[oscillator]);
}

float PreviewSynth::Voice::nextRawSample()
{
    double x = 0.0;
    switch (static_cast<PreviewInstrument>(patch))
    {
    case PreviewInstrument::Organ:
        x = 0.42 * sineOf(0, 1.0) + 0.3 * sineOf(2, 1.0) + 0.26 * sineOf(0, 2.0) +
            (clickLevel + 0.12) * 0.5 * sineOf(0, 3.0) + 0.14 * sineOf(0, 4.0);
        clickLevel *= clickDecay;
        break;
    case PreviewInstrument::ElectricPiano:
        x = std::tanh(drive * sineOf(0, 1.0)) / std::tanh(static_cast<double>(drive));
        drive = driveTarget + (drive - driveTarget) * driveDecay;
        break;
    case PreviewInstrument::Strings:
        x = 0.34 * (sawOf(0) + sawOf(1) + sawOf(2));
        break;
    case PreviewInstrument::Bass:
        x = 0.8 * std::tanh(1.6 * (0.55 * sawOf(0) + 0.7 * sineOf(2, 1.0)));
        filterCoefficient = filterTarget + (filterCoefficient - filterTarget) * filterDecay;
        break;
    case PreviewInstrument::SimplePad:
    case PreviewInstrument::SlowPad:
    default:
        x = 0.42 * sawOf(0) + 0.32 * sawOf(1) + 0.26 * sineOf(2, 1.0);
        break;
    }
    return static_cast<float>(x);
}

void PreviewSynth::Voice::renderNextBlock(juce::AudioBuffer<float>& buffer, int startSample,
                                          int numSamples)
{
    if (!envelope.isActive() || numSamples <= 0)
        return;

    const int channels = buffer.getNumChannels();
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = nextRawSample();
        filterState += (x - filterState) * filterCoefficient;
        const float y = filterState * voiceGain * envelope.getNextSample();
        for (int channel = 0; channel < channels; ++channel)
            buffer.addSample(channel, startSample + i, y);

        double modulation = 1.0;
        if (vibratoDepth > 0.0)
        {
            modulation = 1.0 + vibratoDepth * std::sin(twoPi * lfoPhase);
            lfoPhase += lfoIncrement;
            wrapPhase(lfoPhase);
        }
        for (int k = 0; k < 3; ++k)
        {
            phase[k] += increment[k] * modulation;
            wrapPhase(phase[k]);
        }
    }

    if (!envelope.isActive())
        clearCurrentNote();
}

} // namespace lumvey

#include "plugin/PreviewSynth.h"

#include <cmath>

namespace lumvey
{
namespace
{

constexpr double twoPi = juce::MathConstants<double>::twoPi;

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

    note = PreviewNote::start(patchSource != nullptr ? *patchSource : 0, midiNote, velocity, rate);
    envelope.setParameters(note.envelope);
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
    const double p = note.phase[oscillator];
    const double dt = note.increment[oscillator];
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
    return std::sin(twoPi * harmonic * note.phase[oscillator]);
}

float PreviewSynth::Voice::nextRawSample()
{
    double x = 0.0;
    switch (static_cast<PreviewInstrument>(note.patch))
    {
    case PreviewInstrument::Organ:
        x = 0.42 * sineOf(0, 1.0) + 0.3 * sineOf(2, 1.0) + 0.26 * sineOf(0, 2.0) +
            (note.clickLevel + 0.12) * 0.5 * sineOf(0, 3.0) + 0.14 * sineOf(0, 4.0);
        note.clickLevel *= note.clickDecay;
        break;
    case PreviewInstrument::ElectricPiano:
        x = std::tanh(note.drive * sineOf(0, 1.0)) / std::tanh(static_cast<double>(note.drive));
        note.drive = note.driveTarget + (note.drive - note.driveTarget) * note.driveDecay;
        break;
    case PreviewInstrument::Strings:
        x = 0.34 * (sawOf(0) + sawOf(1) + sawOf(2));
        break;
    case PreviewInstrument::Bass:
        x = 0.8 * std::tanh(1.6 * (0.55 * sawOf(0) + 0.7 * sineOf(2, 1.0)));
        note.filterCoefficient =
            note.filterTarget + (note.filterCoefficient - note.filterTarget) * note.filterDecay;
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
        note.filterState += (x - note.filterState) * note.filterCoefficient;
        const float y = note.filterState * note.voiceGain * envelope.getNextSample();
        for (int channel = 0; channel < channels; ++channel)
            buffer.addSample(channel, startSample + i, y);

        double modulation = 1.0;
        if (note.vibratoDepth > 0.0)
        {
            modulation = 1.0 + note.vibratoDepth * std::sin(twoPi * note.lfoPhase);
            note.lfoPhase += note.lfoIncrement;
            wrapPhase(note.lfoPhase);
        }
        for (int k = 0; k < 3; ++k)
        {
            note.phase[k] += note.increment[k] * modulation;
            wrapPhase(note.phase[k]);
        }
    }

    if (!envelope.isActive())
        clearCurrentNote();
}

} // namespace lumvey

/*
 * Renders the preview instrument through a juce::Synthesiser. build adds one Sound and voiceCount
 * Voices that all read the patch index through the same pointer, so a patch change takes effect at
 * each voice's next startNote. For each sample, renderNextBlock takes the patch's raw oscillator
 * mix, passes it through a one-pole low-pass and scales it by the voice gain and the ADSR. It then
 * adds the result to every channel and advances the phases. A voice frees itself once its envelope
 * has ended.
 */
#include "plugin/PreviewSynth.h"

#include "plugin/OscillatorMaths.h"

namespace lumvey
{
namespace
{

void wrapPhase(double& phase)
{
    // A single subtraction keeps the phase in [0, 1) only while each step adds less than one
    // cycle.
    if (phase >= 1.0)
        phase -= 1.0;
}

double sawOf(const PreviewNote& note, int oscillator)
{
    return sawOfPhase(note.phase[oscillator], note.increment[oscillator]);
}

// The patch's oscillators before the low-pass; moves the per-sample extras on.
float nextRawSample(PreviewNote& note)
{
    const double* phase = note.phase;
    double x = 0.0;
    switch (static_cast<PreviewInstrument>(note.patch))
    {
    case PreviewInstrument::Organ:
    {
        // The first oscillator's harmonics follow from its sine and cosine:
        // sin ((k + 1) a) = 2 cos a sin (k a) - sin ((k - 1) a).
        const double first = sineOfPhase(phase[0]);
        const double twoCosine = 2.0 * cosineOfPhase(phase[0]);
        const double second = twoCosine * first;
        const double third = twoCosine * second - first;
        const double fourth = twoCosine * third - second;
        // The click adds to the third harmonic's base level of 0.12, so each note starts with a
        // louder third that falls back towards that base by clickDecay every sample.
        x = 0.42 * first + 0.3 * sineOfPhase(phase[2]) + 0.26 * second +
            (note.clickLevel + 0.12) * 0.5 * third + 0.14 * fourth;
        note.clickLevel *= note.clickDecay;
        break;
    }
    case PreviewInstrument::ElectricPiano:
        // Dividing by tanh(drive) keeps the peak at 1 for any drive. For example, with drive 2.6
        // the divisor is about 0.989.
        x = tanhOf(note.drive * sineOfPhase(phase[0])) / tanhOf(note.drive);
        // The drive eases exponentially towards driveTarget, so only the attack is strongly
        // saturated.
        note.drive = note.driveTarget + (note.drive - note.driveTarget) * note.driveDecay;
        break;
    case PreviewInstrument::Strings:
        x = 0.34 * (sawOf(note, 0) + sawOf(note, 1) + sawOf(note, 2));
        break;
    case PreviewInstrument::Bass:
        x = 0.8 * tanhOf(1.6 * (0.55 * sawOf(note, 0) + 0.7 * sineOfPhase(phase[2])));
        // The coefficient glides towards filterTarget, which darkens the bass as the note sounds.
        note.filterCoefficient =
            note.filterTarget + (note.filterCoefficient - note.filterTarget) * note.filterDecay;
        break;
    case PreviewInstrument::SimplePad:
    case PreviewInstrument::SlowPad:
    default:
        x = 0.42 * sawOf(note, 0) + 0.32 * sawOf(note, 1) + 0.26 * sineOfPhase(phase[2]);
        break;
    }
    return static_cast<float>(x);
}

// Vibrato, then every oscillator's phase (all three advance in every patch, used or not).
void advancePhases(PreviewNote& note)
{
    double modulation = 1.0;
    // Without vibrato the LFO phase is never advanced.
    if (note.vibratoDepth > 0.0)
    {
        modulation = 1.0 + note.vibratoDepth * sineOfPhase(note.lfoPhase);
        note.lfoPhase += note.lfoIncrement;
        wrapPhase(note.lfoPhase);
    }
    for (int k = 0; k < 3; ++k)
    {
        note.phase[k] += note.increment[k] * modulation;
        wrapPhase(note.phase[k]);
    }
}

} // namespace

void PreviewSynth::build(juce::Synthesiser& synth, const int* instrumentIndex)
{
    synth.addSound(new Sound());
    for (int i = 0; i < voiceCount; ++i)
        synth.addVoice(new Voice(instrumentIndex));
    // When every voice is busy, a new note takes over a sounding voice.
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

    // Without a patch source the simple pad (index 0) plays.
    note = PreviewNote::start(patchSource != nullptr ? *patchSource : 0, midiNote, velocity, rate);
    envelope.setParameters(note.envelope);
    envelope.noteOn();
}

void PreviewSynth::Voice::stopNote(float, bool allowTailOff)
{
    // The voice stays busy through the release; renderNextBlock frees it when the envelope ends.
    if (allowTailOff)
    {
        envelope.noteOff();
        return;
    }
    envelope.reset();
    clearCurrentNote();
}

void PreviewSynth::Voice::renderNextBlock(juce::AudioBuffer<float>& buffer, int startSample,
                                          int numSamples)
{
    if (!envelope.isActive() || numSamples <= 0)
        return;

    const int channels = buffer.getNumChannels();
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = nextRawSample(note);
        // A one-pole low-pass: each sample moves filterState by this fraction of the gap, so a
        // coefficient of 1 would pass x unchanged.
        note.filterState += (x - note.filterState) * note.filterCoefficient;
        const float y = note.filterState * note.voiceGain * envelope.getNextSample();
        for (int channel = 0; channel < channels; ++channel)
            buffer.addSample(channel, startSample + i, y);
        // Phases advance after the sample, so the first sample uses the starting phases.
        advancePhases(note);
    }

    if (!envelope.isActive())
        clearCurrentNote();
}

} // namespace lumvey

/*
 * Computes one preview note sample by sample in double precision, with std::sin and std::tanh, as
 * a yardstick for the voice. nextRawSample mixes the patch's oscillators at their current phases
 * and advances each patch's own decays. renderAsFirstWritten passes that mix through a one-pole
 * filter and scales it by voice gain and envelope. It then advances the vibrato LFO and the three
 * oscillator phases. Note and envelope are updated in place, so one call can continue where the
 * last one stopped.
 */
#include "plugin/PreviewNoteReference.h"

#include "plugin/OscillatorMaths.h"

#include <cmath>

namespace lumvey::test
{
namespace
{

constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Subtracts at most once, so a phase stays in [0, 1) only while each step added is below 1.
void wrapPhase(double& phase)
{
    if (phase >= 1.0)
        phase -= 1.0;
}

// The saw is as it always was; only the sines and tanh are computed differently now.
double sawOf(const PreviewNote& note, int oscillator)
{
    return sawOfPhase(note.phase[oscillator], note.increment[oscillator]);
}

// harmonic multiplies the phase: 2.0 sounds an octave above that oscillator, 3.0 a twelfth.
double sineOf(const PreviewNote& note, int oscillator, double harmonic)
{
    return std::sin(twoPi * harmonic * note.phase[oscillator]);
}

float nextRawSample(PreviewNote& note)
{
    double x = 0.0;
    // A patch value outside the named cases falls to default, the simple pad mix.
    switch (static_cast<PreviewInstrument>(note.patch))
    {
    case PreviewInstrument::Organ:
        x = 0.42 * sineOf(note, 0, 1.0) + 0.3 * sineOf(note, 2, 1.0) + 0.26 * sineOf(note, 0, 2.0) +
            (note.clickLevel + 0.12) * 0.5 * sineOf(note, 0, 3.0) + 0.14 * sineOf(note, 0, 4.0);
        // Click decays geometrically each sample, leaving the third harmonic at its fixed 0.12 ×
        // 0.5 share.
        note.clickLevel *= note.clickDecay;
        break;
    case PreviewInstrument::ElectricPiano:
        // Dividing by tanh(drive) maps the sine's peak of 1 back to 1 whatever the drive, so drive
        // changes timbre, not peak level.
        x = std::tanh(note.drive * sineOf(note, 0, 1.0)) /
            std::tanh(static_cast<double>(note.drive));
        // drive eases exponentially towards driveTarget by driveDecay each sample.
        note.drive = note.driveTarget + (note.drive - note.driveTarget) * note.driveDecay;
        break;
    case PreviewInstrument::Strings:
        x = 0.34 * (sawOf(note, 0) + sawOf(note, 1) + sawOf(note, 2));
        break;
    case PreviewInstrument::Bass:
        x = 0.8 * std::tanh(1.6 * (0.55 * sawOf(note, 0) + 0.7 * sineOf(note, 2, 1.0)));
        // Only the coefficient moves here; the filter itself is applied in renderAsFirstWritten.
        note.filterCoefficient =
            note.filterTarget + (note.filterCoefficient - note.filterTarget) * note.filterDecay;
        break;
    case PreviewInstrument::SimplePad:
    case PreviewInstrument::SlowPad:
    default:
        x = 0.42 * sawOf(note, 0) + 0.32 * sawOf(note, 1) + 0.26 * sineOf(note, 2, 1.0);
        break;
    }
    return static_cast<float>(x);
}

} // namespace

void renderAsFirstWritten(PreviewNote& note, juce::ADSR& envelope, float* samples, int numSamples)
{
    // An inactive envelope adds nothing and leaves the note unadvanced.
    if (!envelope.isActive())
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        // The sample uses the phases as they stood before this iteration's advance.
        const float x = nextRawSample(note);
        // One-pole low-pass: the coefficient is the fraction of the gap to x closed each sample.
        note.filterState += (x - note.filterState) * note.filterCoefficient;
        samples[i] += note.filterState * note.voiceGain * envelope.getNextSample();

        // Vibrato scales all three increments alike; with depth 0 the LFO phase stays frozen.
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
}

} // namespace lumvey::test

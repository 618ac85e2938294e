#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumvey
{

// The preview instrument's patches, in the order of the "instrument" parameter's choices.
enum class PreviewInstrument : int
{
    SimplePad = 0,
    Organ = 1,
    SlowPad = 2,
    ElectricPiano = 3,
    Strings = 4,
    Bass = 5,
};

// One note of the preview instrument as its patch sets it up: three oscillators, a one-pole
// low-pass and an envelope, with the per-patch extras (organ click, piano drive, bass filter
// glide, vibrato). The phases, the filter state and the extras run on while the note sounds; the
// rest stays as the note started.
struct PreviewNote
{
    int patch = 0;
    double phase[3] = {};     // in [0, 1)
    double increment[3] = {}; // cycles per sample
    float voiceGain = 0.0f;
    float filterState = 0.0f;
    float filterCoefficient = 0.0f; // larger is brighter
    float clickLevel = 0.0f;        // organ: level of the percussive third harmonic
    float clickDecay = 1.0f;        // organ: per-sample factor of clickLevel
    float drive = 1.0f;             // electric piano: drive into the saturator
    float driveTarget = 1.0f;
    float driveDecay = 1.0f;   // per-sample factor of the approach to driveTarget
    float filterTarget = 0.0f; // bass: where the filter coefficient glides to
    float filterDecay = 1.0f;  // per-sample factor of the glide
    double lfoPhase = 0.0;
    double lfoIncrement = 0.0;
    double vibratoDepth = 0.0; // relative frequency deviation; 0 = no vibrato
    juce::ADSR::Parameters envelope;

    // The set-up of a patch (any index outside 1..5 plays the simple pad) for a MIDI note, a
    // velocity in 0..1 and a sample rate above 0.
    static PreviewNote start(int patch, int midiNote, double velocity, double sampleRate);
};

} // namespace lumvey

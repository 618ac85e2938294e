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

// The small built-in instrument the full build plays everything it sends through: the
// framework's polyphonic synthesiser with one sound and 16 voices, each voice playing the patch
// chosen when its note starts.
struct PreviewSynth
{
    static constexpr int voiceCount = 16;

    // Gives the synthesiser its sound and 16 voices that read the patch index from
    // *instrumentIndex, and switches note stealing on. instrumentIndex must outlive synth.
    static void build(juce::Synthesiser& synth, const int* instrumentIndex);

    // Plays every note on every channel.
    class Sound : public juce::SynthesiserSound
    {
    public:
        bool appliesToNote(int) override { return true; }
        bool appliesToChannel(int) override { return true; }
    };

    // One note of the current patch: three oscillators, a one-pole low-pass and an ADSR
    // envelope, with the per-patch extras (organ click, piano drive, bass filter glide,
    // vibrato). Everything is set up at note start, so rendering only computes samples.
    class Voice : public juce::SynthesiserVoice
    {
    public:
        explicit Voice(const int* patchSource);

        bool canPlaySound(juce::SynthesiserSound* sound) override;
        void startNote(int midiNote, float velocity, juce::SynthesiserSound* sound,
                       int pitchWheel) override;
        void stopNote(float velocity, bool allowTailOff) override;
        void pitchWheelMoved(int) override {}
        void controllerMoved(int, int) override {}
        void renderNextBlock(juce::AudioBuffer<float>& buffer, int startSample,
                             int numSamples) override;
        using juce::SynthesiserVoice::renderNextBlock;
        void setCurrentPlaybackSampleRate(double rate) override;

    private:
        float nextRawSample();
        double sawOf(int oscillator) const;
        double sineOf(int oscillator, double harmonic) const;

        const int* patchSource;
        int patch = 0;
        double phase[3] = {};
        double increment[3] = {};
        float voiceGain = 0.0f;
        float filterState = 0.0f;
        float filterCoefficient = 0.0f;
        float clickLevel = 0.0f;
        float clickDecay = 1.0f;
        float drive = 1.0f;
        float driveTarget = 1.0f;
        float driveDecay = 1.0f;
        float filterTarget = 0.0f;
        float filterDecay = 1.0f;
        double lfoPhase = 0.0;
        double lfoIncrement = 0.0;
        double vibratoDepth = 0.0;
        juce::ADSR envelope;
    };
};

} // namespace lumvey

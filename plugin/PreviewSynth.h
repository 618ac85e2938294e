#pragma once

#include "plugin/PreviewNote.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumvey
{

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

    // Plays one PreviewNote of the patch current at its start. Everything is set up at note
    // start, so rendering only computes samples.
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
        const int* patchSource;
        PreviewNote note;
        juce::ADSR envelope;
    };
};

} // namespace lumvey

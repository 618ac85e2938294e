#pragma once

#include "core/Key.h"
#include "core/NoteRendering.h"
#include "core/Voicing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace lumvey
{

// The length, density, tempo, metre and locked scale a generation asks for.
struct GenerationConditions
{
    int bars = 4;
    int chordCount = 0; // 0 = Auto
    int bpm = 110;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4; // 2, 4, 8 or 16
    std::optional<Key> lockedKey;
};

// Readers of the parameter tree's current plain values. They take no lock and allocate nothing,
// so any thread may call them; playFeelFrom runs on the audio thread every block.

// The voicing the parameters ask for; the range always spans at least an octave.
VoicingOptions voicingOptionsFrom(const juce::AudioProcessorValueTreeState& parameters);
PlayFeel playFeelFrom(const juce::AudioProcessorValueTreeState& parameters);
// The conditions without a locked key; the caller adds the key when the scale is locked.
GenerationConditions conditionsFrom(const juce::AudioProcessorValueTreeState& parameters);

} // namespace lumvey

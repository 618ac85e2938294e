#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace lumvey
{

// The IDs of the processor's 30 automatable parameters. Controls attach to them by these texts,
// the saved state stores them, and hosts list them in the layout's order.
namespace parameterIds
{
inline constexpr const char* outputLevel = "outputLevel";
inline constexpr const char* instrument = "instrument";
inline constexpr const char* humaniseOn = "humaniseOn";
inline constexpr const char* humaniseAmount = "humaniseAmount";
inline constexpr const char* humanise = "humanise";
inline constexpr const char* arpMode = "arpMode";
inline constexpr const char* arpRate = "arpRate";
inline constexpr const char* arpGate = "arpGate";
inline constexpr const char* arpDistance = "arpDistance";
inline constexpr const char* arpSteps = "arpSteps";
inline constexpr const char* legato = "legato";
inline constexpr const char* bassOnly = "bassOnly";
inline constexpr const char* spanMode = "spanMode";
inline constexpr const char* spanOffset = "spanOffset";
inline constexpr const char* spanVariation = "spanVariation";
inline constexpr const char* strum = "strum";
inline constexpr const char* octaveShift = "octaveShift";
inline constexpr const char* voicingStyle = "voicingStyle";
inline constexpr const char* addBassNote = "addBassNote";
inline constexpr const char* midiChannel = "midiChannel";
inline constexpr const char* followHost = "followHost";
inline constexpr const char* loopEnabled = "loopEnabled";
inline constexpr const char* metronome = "metronome";
inline constexpr const char* bpm = "bpm";
inline constexpr const char* timeSigNumerator = "timeSigNumerator";
inline constexpr const char* timeSigDenominator = "timeSigDenominator";
inline constexpr const char* bars = "bars";
inline constexpr const char* rangeLow = "rangeLow";
inline constexpr const char* rangeHigh = "rangeHigh";
inline constexpr const char* chords = "chords";
} // namespace parameterIds

// One parameter of the layout, as data. Float ranges are linear; Int and Bool use only
// minimum, maximum and defaultValue; Choice uses choices and the default index.
struct ParameterSpec
{
    enum class Kind
    {
        Float,
        Int,
        Bool,
        Choice,
    };

    const char* id;
    const char* name;
    Kind kind;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 0.0f;
    float defaultValue = 0.0f;
    juce::StringArray choices;
    juce::String unit; // the unit label a host shows beside the value; may be empty
};

// The 30 parameters in host order, built once on first use and read-only afterwards.
const std::vector<ParameterSpec>& parameterSpecs();

// The parameter tree's layout, made from parameterSpecs.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The value text of "chords": "Auto" for 0, else the number.
juce::String chordsValueText(int value, int maximumLength);

// The denominators "timeSigDenominator" offers, by choice index.
inline constexpr int timeSignatureDenominators[] = {2, 4, 8, 16};

} // namespace lumvey

/*
 * Turns the parameter tree's current plain values into the voicing, playing style and generation
 * conditions that the rest of the plugin works from. Each reader pulls values through the small
 * helpers below, which read the atomic raw value and then truncate, round or threshold it. Every
 * value cast to an enumerator is first clamped to that enumerator's index range, so an
 * out-of-range stored value lands on the nearest end.
 */
#include "plugin/ParameterReaders.h"

#include "core/ChordVoicing.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>

namespace lumvey
{

namespace
{

// A missing ID trips the assertion in debug builds and reads as 0 in release builds. The relaxed
// load is enough because only the value itself is needed, not its ordering against other memory.
float valueOf(const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    const auto* value = parameters.getRawParameterValue(id);
    jassert(value != nullptr); // every ID read here is in the layout
    return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
}

// Casts toward zero, so 2.9 gives 2 and -0.9 gives 0.
int truncated(const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return static_cast<int>(valueOf(parameters, id));
}

// Rounds to the nearest integer with halves away from zero (2.5 gives 3), so a value stored a hair
// below a whole number still reads as that number.
int rounded(const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return static_cast<int>(std::lround(valueOf(parameters, id)));
}

// A Bool counts as on once it is past the midpoint of its 0..1 range.
bool isOn(const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return valueOf(parameters, id) > 0.5f;
}

} // namespace

VoicingOptions voicingOptionsFrom(const juce::AudioProcessorValueTreeState& parameters)
{
    namespace ids = parameterIds;
    VoicingOptions options;
    // There are six styles, indices 0 to 5.
    const auto styleIndex = std::clamp(truncated(parameters, ids::voicingStyle), 0, 5);
    options.style = static_cast<VoicingStyle>(styleIndex);
    options.octaveShift = truncated(parameters, ids::octaveShift);
    options.addBassNote = isOn(parameters, ids::addBassNote);

    // Both ends move apart when the two controls come closer than an octave.
    const auto low = truncated(parameters, ids::rangeLow);
    const auto high = truncated(parameters, ids::rangeHigh);
    // For example, low 60 and high 66 give rangeLow min(60, 54) = 54 and rangeHigh max(66, 72) =
    // 72, an 18-semitone span. Reversed controls such as low 70 and high 60 give 48 and 82.
    options.rangeLow = std::min(low, high - 12);
    options.rangeHigh = std::max(high, low + 12);
    return options;
}

PlayFeel playFeelFrom(const juce::AudioProcessorValueTreeState& parameters)
{
    namespace ids = parameterIds;
    PlayFeel feel;
    feel.strum = valueOf(parameters, ids::strum);
    feel.humanise = valueOf(parameters, ids::humanise);
    feel.arpGate = valueOf(parameters, ids::arpGate);
    // There are eight arp modes and six rates, the counts the layout's choices offer.
    feel.arpMode = static_cast<ArpMode>(std::clamp(rounded(parameters, ids::arpMode), 0, 7));
    feel.arpRate = static_cast<ArpRate>(std::clamp(rounded(parameters, ids::arpRate), 0, 5));
    feel.arpDistance = rounded(parameters, ids::arpDistance);
    feel.arpSteps = rounded(parameters, ids::arpSteps);
    // The legacy span mode survives only as a second way to switch legato on.
    const bool legato = rounded(parameters, ids::spanMode) == 1 || isOn(parameters, ids::legato);
    feel.spanMode = legato ? SpanMode::Legato : SpanMode::Off;
    feel.bassOnly = isOn(parameters, ids::bassOnly);
    return feel;
}

GenerationConditions conditionsFrom(const juce::AudioProcessorValueTreeState& parameters)
{
    namespace ids = parameterIds;
    GenerationConditions conditions;
    // A chordCount of 0 keeps its Auto meaning.
    conditions.bars = rounded(parameters, ids::bars);
    conditions.chordCount = rounded(parameters, ids::chords);
    conditions.bpm = rounded(parameters, ids::bpm);
    conditions.timeSigNumerator = rounded(parameters, ids::timeSigNumerator);
    // The choice index maps through timeSignatureDenominators, so index 1 gives 4 and index 3
    // gives 16. The clamp keeps the array read in bounds.
    const auto denominatorIndex = std::clamp(rounded(parameters, ids::timeSigDenominator), 0, 3);
    conditions.timeSigDenominator = timeSignatureDenominators[denominatorIndex];
    return conditions;
}

} // namespace lumvey

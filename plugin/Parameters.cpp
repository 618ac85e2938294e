/*
 * Describes every automatable parameter once, as a list of ParameterSpec data, and builds the
 * processor's parameter layout from that list. makeParameterSpecs fills the list in host order.
 * parameterSpecs keeps the list in a function-local static, so it is built on the first call.
 * createParameterLayout turns each spec into the matching JUCE parameter through makeParameter.
 * Choice names come from the enums' own name functions, so a stored choice index can be cast
 * straight back to its enumerator.
 */
#include "plugin/Parameters.h"

#include "ai/ProviderText.h"
#include "core/ChordVoicing.h"
#include "core/NoteRendering.h"
#include "core/Sequence.h"

#include <memory>
#include <string_view>

namespace lumvey
{

namespace
{

// The display names of the enumerators 0..count-1, in enumeration order.
template <typename Enum, typename NameOf>
juce::StringArray enumNames(int count, NameOf nameOf)
{
    // Index i is cast to the i-th enumerator, so count must not exceed the enumerators the name
    // function knows. Each UTF-8 name becomes a juce::String.
    juce::StringArray names;
    for (int value = 0; value < count; ++value)
        names.add(fromUtf8(nameOf(static_cast<Enum>(value))));
    return names;
}

juce::StringArray voicingStyleNames()
{
    // voicingOptionsFrom casts the choice index straight to VoicingStyle, so this list has to
    // follow the enumerators' values.
    juce::StringArray names;
    for (auto style : allVoicingStyles())
        names.add(fromUtf8(voicingStyleName(style)));
    return names;
}

ParameterSpec floatParameter(const char* id, const char* name, float minimum, float maximum,
                             float step, float defaultValue, const char* unit = "")
{
    // The choices list stays empty for a float. The unit becomes the label that hosts show.
    return {id, name, ParameterSpec::Kind::Float, minimum, maximum, step, defaultValue, {}, unit};
}

ParameterSpec intParameter(const char* id, const char* name, int minimum, int maximum,
                           int defaultValue, const char* unit = "")
{
    // The bounds and default are stored as floats. makeParameter never reads the step of 1 for an
    // Int.
    return {id,
            name,
            ParameterSpec::Kind::Int,
            static_cast<float>(minimum),
            static_cast<float>(maximum),
            1.0f,
            static_cast<float>(defaultValue),
            {},
            unit};
}

ParameterSpec boolParameter(const char* id, const char* name, bool defaultValue)
{
    // The default is stored as 1 or 0 and read back by makeParameter against 0.5. The unit falls
    // back to the member's empty default.
    return {id, name, ParameterSpec::Kind::Bool, 0.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f};
}

ParameterSpec choiceParameter(const char* id, const char* name, juce::StringArray choices,
                              int defaultIndex)
{
    // This is the highest valid index, for example 3 for the four denominators.
    const auto last = static_cast<float>(choices.size() - 1);
    return {id,   name, ParameterSpec::Kind::Choice,      0.0f,
            last, 1.0f, static_cast<float>(defaultIndex), choices};
}

std::vector<ParameterSpec> makeParameterSpecs()
{
    namespace ids = parameterIds;
    constexpr auto percent = "%";
    // The order of this list is the order hosts show. Entries marked legacy stay in the layout,
    // and spanMode is still read, as a second legato switch. The default arpRate index is 3, the
    // default denominator index 1 means 4, and the default range of 36..72 spans three octaves.
    return {
        floatParameter(ids::outputLevel, "Output", -48.0f, 6.0f, 0.1f, -6.0f, "dB"),
        choiceParameter(ids::instrument, "Instrument",
                        {"Simple pad", "Organ", "Slow pad", "Electric piano", "Strings", "Bass"},
                        0),
        boolParameter(ids::humaniseOn, "Humanise (legacy)", false),
        floatParameter(ids::humaniseAmount, "Humanise Amount (legacy)", 0.0f, 1.0f, 0.01f, 0.45f),
        floatParameter(ids::humanise, "Humanise", 0.0f, 1.0f, 0.01f, 0.0f, percent),
        choiceParameter(ids::arpMode, "Arp Mode", enumNames<ArpMode>(8, arpModeName), 0),
        choiceParameter(ids::arpRate, "Arp Rate", enumNames<ArpRate>(6, arpRateName), 3),
        floatParameter(ids::arpGate, "Arp Gate", 0.05f, 1.0f, 0.01f, 0.5f, percent),
        intParameter(ids::arpDistance, "Arp Distance", -12, 12, 12, "st"),
        intParameter(ids::arpSteps, "Arp Steps", 0, 4, 0),
        boolParameter(ids::legato, "Legato", false),
        boolParameter(ids::bassOnly, "Bass Only", false),
        choiceParameter(ids::spanMode, "Span Mode (legacy)", enumNames<SpanMode>(4, spanModeName),
                        0),
        floatParameter(ids::spanOffset, "Span Offset (legacy)", -1.0f, 1.0f, 0.01f, 0.0f, percent),
        floatParameter(ids::spanVariation, "Span Variation (legacy)", 0.0f, 1.0f, 0.01f, 0.0f,
                       percent),
        floatParameter(ids::strum, "Strum", -1.0f, 1.0f, 0.01f, 0.0f),
        intParameter(ids::octaveShift, "Octave", -2, 2, 0),
        choiceParameter(ids::voicingStyle, "Voicing", voicingStyleNames(), 0),
        boolParameter(ids::addBassNote, "Add Bass", false),
        intParameter(ids::midiChannel, "MIDI Channel", 1, 16, 1),
        boolParameter(ids::followHost, "Follow Host", true),
        boolParameter(ids::loopEnabled, "Loop", true),
        boolParameter(ids::metronome, "Metronome (legacy)", false),
        intParameter(ids::bpm, "Tempo", lowestTempo, highestTempo, 110),
        intParameter(ids::timeSigNumerator, "Time Sig Numerator", 1, 16, 4),
        choiceParameter(ids::timeSigDenominator, "Time Sig Denominator", {"2", "4", "8", "16"}, 1),
        intParameter(ids::bars, "Bars", 1, 64, 4),
        intParameter(ids::rangeLow, "Range Low", 24, 72, 36),
        intParameter(ids::rangeHigh, "Range High", 60, 108, 72),
        intParameter(ids::chords, "Chords", 0, 16, 0),
    };
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParameterSpec& spec)
{
    // Every parameter carries version hint 1.
    const juce::ParameterID id{spec.id, 1};
    switch (spec.kind)
    {
    case ParameterSpec::Kind::Float:
        // The range is linear and snaps to the spec's step, for example Output moves in 0.1 dB
        // steps from -48 to 6.
        return std::make_unique<juce::AudioParameterFloat>(
            id, spec.name, juce::NormalisableRange<float>(spec.minimum, spec.maximum, spec.step),
            spec.defaultValue, juce::AudioParameterFloatAttributes().withLabel(spec.unit));
    case ParameterSpec::Kind::Int:
    {
        auto attributes = juce::AudioParameterIntAttributes().withLabel(spec.unit);
        // Only "chords" gets custom value text, so hosts show Auto for 0.
        if (juce::String(spec.id) == parameterIds::chords)
            attributes = attributes.withStringFromValueFunction(chordsValueText);
        return std::make_unique<juce::AudioParameterInt>(
            id, spec.name, static_cast<int>(spec.minimum), static_cast<int>(spec.maximum),
            static_cast<int>(spec.defaultValue), attributes);
    }
    case ParameterSpec::Kind::Bool:
        // The default is recovered from the 1 or 0 that boolParameter stored.
        return std::make_unique<juce::AudioParameterBool>(id, spec.name, spec.defaultValue > 0.5f);
    case ParameterSpec::Kind::Choice:
        return std::make_unique<juce::AudioParameterChoice>(id, spec.name, spec.choices,
                                                            static_cast<int>(spec.defaultValue));
    }
    // The four kinds above all return before this line. This line keeps every path returning a
    // value.
    return {};
}

} // namespace

const std::vector<ParameterSpec>& parameterSpecs()
{
    // A function-local static is initialised once, and since C++11 that initialisation is
    // thread-safe, so the list is built on the first call and shared afterwards.
    static const auto specs = makeParameterSpecs();
    return specs;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // One JUCE parameter is made per spec, added in spec order, so host order follows
    // makeParameterSpecs.
    for (const auto& spec : parameterSpecs())
        layout.add(makeParameter(spec));
    return layout;
}

juce::String chordsValueText(int value, int /*maximumLength*/)
{
    // The maximum length is not used, because both possible texts are short.
    return value == 0 ? juce::String("Auto") : juce::String(value);
}

} // namespace lumvey

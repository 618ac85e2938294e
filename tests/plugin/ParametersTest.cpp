/*
 * Checks the parameter layout a host sees. A TestProcessor is built from createParameterLayout(),
 * and every parameter, in host order, is compared with a table of IDs, names, ranges, defaults,
 * units and default texts. The choice lists of the choice parameters are then checked, and finally
 * the float step sizes and the value text of the chords parameter. Each test builds its own
 * holder, so no test depends on another's state.
 */
#include "plugin/Parameters.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumvey
{
namespace
{

// One row per parameter, where minimum, maximum and defaultValue are in the parameter's own units,
// not normalised to 0..1.
struct Expected
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    const char* unit;
    const char* defaultText; // the host's text for the default value
};

// What a host sees, in the order it lists the parameters.
const Expected expectedParameters[] = {
    {"outputLevel", "Output", -48.0f, 6.0f, -6.0f, "dB", "-6.0"},
    {"instrument", "Instrument", 0.0f, 5.0f, 0.0f, "", "Simple pad"},
    {"humaniseOn", "Humanise (legacy)", 0.0f, 1.0f, 0.0f, "", "Off"},
    {"humaniseAmount", "Humanise Amount (legacy)", 0.0f, 1.0f, 0.45f, "", "0.45"},
    {"humanise", "Humanise", 0.0f, 1.0f, 0.0f, "%", "0.00"},
    {"arpMode", "Arp Mode", 0.0f, 7.0f, 0.0f, "", "Off"},
    {"arpRate", "Arp Rate", 0.0f, 5.0f, 3.0f, "", "1/16"},
    {"arpGate", "Arp Gate", 0.05f, 1.0f, 0.5f, "%", "0.50"},
    {"arpDistance", "Arp Distance", -12.0f, 12.0f, 12.0f, "st", "12"},
    {"arpSteps", "Arp Steps", 0.0f, 4.0f, 0.0f, "", "0"},
    {"legato", "Legato", 0.0f, 1.0f, 0.0f, "", "Off"},
    {"bassOnly", "Bass Only", 0.0f, 1.0f, 0.0f, "", "Off"},
    {"spanMode", "Span Mode (legacy)", 0.0f, 3.0f, 0.0f, "", "Off"},
    {"spanOffset", "Span Offset (legacy)", -1.0f, 1.0f, 0.0f, "%", "0.00"},
    {"spanVariation", "Span Variation (legacy)", 0.0f, 1.0f, 0.0f, "%", "0.00"},
    {"strum", "Strum", -1.0f, 1.0f, 0.0f, "", "0.00"},
    {"octaveShift", "Octave", -2.0f, 2.0f, 0.0f, "", "0"},
    {"voicingStyle", "Voicing", 0.0f, 5.0f, 0.0f, "", "Close"},
    {"addBassNote", "Add Bass", 0.0f, 1.0f, 0.0f, "", "Off"},
    {"midiChannel", "MIDI Channel", 1.0f, 16.0f, 1.0f, "", "1"},
    {"followHost", "Follow Host", 0.0f, 1.0f, 1.0f, "", "On"},
    {"loopEnabled", "Loop", 0.0f, 1.0f, 1.0f, "", "On"},
    {"metronome", "Metronome (legacy)", 0.0f, 1.0f, 0.0f, "", "Off"},
    {"bpm", "Tempo", 40.0f, 220.0f, 110.0f, "", "110"},
    {"timeSigNumerator", "Time Sig Numerator", 1.0f, 16.0f, 4.0f, "", "4"},
    {"timeSigDenominator", "Time Sig Denominator", 0.0f, 3.0f, 1.0f, "", "4"},
    {"bars", "Bars", 1.0f, 64.0f, 4.0f, "", "4"},
    {"rangeLow", "Range Low", 24.0f, 72.0f, 36.0f, "", "36"},
    {"rangeHigh", "Range High", 60.0f, 108.0f, 72.0f, "", "72"},
    {"chords", "Chords", 0.0f, 16.0f, 0.0f, "", "Auto"},
};

TEST(Parameters, HostListsTheThirtyParametersInOrderWithTheirRangesDefaultsAndTexts)
{
    test::TestProcessor holder{createParameterLayout()};
    const auto& parameters = holder.getParameters();
    // Both counts are asserted fatally so that the indexed loop below can never read past the end
    // of the table.
    ASSERT_EQ(parameters.size(), 30);
    ASSERT_EQ(std::size(expectedParameters), 30u);

    // The host's i-th parameter is paired with the i-th row, so inserting or moving one parameter
    // makes every later row mismatch.
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE(expected.id);
        // The cast yields null for a parameter not derived from RangedAudioParameter, and
        // ASSERT_NE then leaves the test before the pointer is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), expected.id);
        EXPECT_EQ(parameter->getVersionHint(), 1);
        // A maximum length of 100 keeps the longest names, such as "Humanise Amount (legacy)",
        // from being shortened.
        EXPECT_EQ(parameter->getName(100), expected.name);
        EXPECT_EQ(parameter->getLabel(), expected.unit);
        EXPECT_TRUE(parameter->isAutomatable());
        EXPECT_FALSE(parameter->isMetaParameter());
        EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, expected.minimum);
        EXPECT_FLOAT_EQ(range.end, expected.maximum);
        EXPECT_FLOAT_EQ(range.skew, 1.0f);
        // The default is stored normalised, so it is mapped back into the range; for outputLevel,
        // -6 in [-48, 6] is stored as 42/54 ≈ 0.778.
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getDefaultValue()),
                        expected.defaultValue);
        // The raw value held by the parameter tree must already equal the default, in plain units,
        // before anything has been set.
        EXPECT_FLOAT_EQ(*holder.parameters.getRawParameterValue(expected.id),
                        expected.defaultValue);
        EXPECT_EQ(parameter->getCurrentValueAsText(), expected.defaultText);
    }
}

TEST(Parameters, ChoiceTextsFollowTheEnumerations)
{
    test::TestProcessor holder{createParameterLayout()};
    // A parameter that is not a choice gives a fixed string instead of a null dereference, so the
    // mismatch shows up in the failure message.
    auto choicesOf = [&](const char* id)
    {
        auto* choice =
            dynamic_cast<juce::AudioParameterChoice*>(holder.parameters.getParameter(id));
        return choice == nullptr ? juce::String("not a choice")
                                 : choice->choices.joinIntoString("|");
    };
    EXPECT_EQ(choicesOf("instrument"), "Simple pad|Organ|Slow pad|Electric piano|Strings|Bass");
    EXPECT_EQ(choicesOf("arpMode"), "Off|Up|Down|Up-Down|Down-Up|Converge|Random|Chord");
    EXPECT_EQ(choicesOf("arpRate"), "1/4|1/8|1/8T|1/16|1/16T|1/32");
    EXPECT_EQ(choicesOf("spanMode"), "Off|Legato|Tenuto|Staccato");
    EXPECT_EQ(choicesOf("voicingStyle"), "Close|Open|Drop 2|Shell|Rootless|Spread");
    // Index 1 of this list is "4", which is why the table gives timeSigDenominator a default of 1
    // with default text "4".
    EXPECT_EQ(choicesOf("timeSigDenominator"), "2|4|8|16");
}

TEST(Parameters, FloatStepsAndTheChordsValueText)
{
    test::TestProcessor holder{createParameterLayout()};
    struct Case
    {
        const char* id;
        float interval;
    };
    for (const auto& c : {Case{"outputLevel", 0.1f}, Case{"humaniseAmount", 0.01f},
                          Case{"arpGate", 0.01f}, Case{"strum", 0.01f}})
    {
        SCOPED_TRACE(c.id);
        EXPECT_FLOAT_EQ(holder.parameters.getParameter(c.id)->getNormalisableRange().interval,
                        c.interval);
    }

    // The chords parameter shows "Auto" at 0 and the plain integer otherwise.
    auto* chords = holder.parameters.getParameter("chords");
    EXPECT_EQ(chords->getText(chords->convertTo0to1(0.0f), 100), "Auto");
    // The maximum-length arguments of 2 and 1 are not expected to shorten the text, so 16 still
    // comes back with both digits.
    EXPECT_EQ(chords->getText(chords->convertTo0to1(7.0f), 2), "7");
    EXPECT_EQ(chords->getText(chords->convertTo0to1(16.0f), 1), "16");
}

} // namespace
} // namespace lumvey

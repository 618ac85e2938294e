/*
 * Checks that a MIDI-only build's processor names itself "Lumvey MIDI", has no tail and produces
 * MIDI, while its parameters, state type, output bus, status text and preview synthesiser match
 * the ordinary processor, whether created with an undefined or a standalone wrapper type.
 */
#include "plugin/BuildVariant.h"
#include "plugin/PluginProcessor.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

TEST(MidiOnlyProcessor, NamesItselfLumveyMidiWithNoTailAndOtherwiseTheSameProcessor)
{
    test::TemporaryHome home;
    ASSERT_TRUE(isMidiOnlyBuild());

    for (const auto wrapper : {juce::AudioProcessor::wrapperType_Undefined,
                               juce::AudioProcessor::wrapperType_Standalone})
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
        LumveyProcessor processor;
        // Resets the wrapper type right after construction so no later processor, here or in
        // another test, is made as a standalone one.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

        EXPECT_EQ(processor.getName(), "Lumvey MIDI");
        EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 0.0);
        EXPECT_TRUE(processor.producesMidi());
        EXPECT_EQ(processor.parameters.state.getType().toString(), "Lumvey");
        EXPECT_EQ(processor.getParameters().size(), 30);
        EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
        EXPECT_EQ(processor.statusText, "Ready");
        EXPECT_EQ(processor.previewSynth.getNumSounds(), 1);
        EXPECT_EQ(processor.previewSynth.getNumVoices(), 16);
    }
}

} // namespace
} // namespace lumvey

#pragma once

#include "ui/LabelledKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace lumvey
{

// The compose page's playing-style strip: the arpeggiator on the left, strum, humanise, legato
// and bass-only on the right. Every control is bound to its parameter; the only logic of its own
// greys out the arpeggio controls while the arpeggiator is off and the strum while only the bass
// plays.
class CreativeBar : public juce::Component,
                    public juce::AudioProcessorValueTreeState::Listener,
                    public juce::AsyncUpdater
{
public:
    explicit CreativeBar(juce::AudioProcessorValueTreeState& state);
    ~CreativeBar() override;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void parameterChanged(const juce::String& parameterId, float newValue) override;
    void handleAsyncUpdate() override;

    // Enables and fades the controls from the parameters' current values.
    void refreshEnablement();

    juce::AudioProcessorValueTreeState& state;
    juce::Label arpLabel, modeLabel, rateLabel;
    juce::ComboBox modeBox, rateBox;
    std::unique_ptr<LabelledKnob> gateKnob, distanceKnob, stepsKnob, strumKnob, humaniseKnob;
    juce::ToggleButton legatoToggle{"Legato"}, bassOnlyToggle{"Bass only"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modeAttachment,
        rateAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> legatoAttachment,
        bassOnlyAttachment;
    std::array<juce::Rectangle<int>, 2> sections;

private:
    void applyColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CreativeBar)
};

} // namespace lumvey

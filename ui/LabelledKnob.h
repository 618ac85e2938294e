#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lumvey
{

// The program's short value notations for knob value boxes. round() halves to even.
namespace knobFormat
{
// "0" within half a percent of zero, else the rounded percentage with "%": 0.5 -> "50%".
juce::String percent(double value);
// The rounded number of semitones, signed when above zero, with " st": 12 -> "+12 st".
juce::String semitones(double value);
// The rounded number, signed when above zero: 1 -> "+1", -2 -> "-2".
juce::String signedInt(double value);
} // namespace knobFormat

// A rotary knob bound to one parameter of the processor's parameter tree, with an upper-case
// caption above it and a small value box below it. The value box shows the formatter's text, or
// the parameter's own value text when no formatter is given.
class LabelledKnob : public juce::Component
{
public:
    using Formatter = std::function<juce::String(double)>;

    LabelledKnob(juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                 const juce::String& caption, Formatter formatter, bool readOnlyValueBox = true);
    ~LabelledKnob() override;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Slider& slider() { return knob; }

private:
    juce::Rectangle<int> captionArea() const;

    // Declared in this order so the attachment goes first, before the slider it is bound to.
    juce::Slider knob;
    juce::String caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LabelledKnob)
};

} // namespace lumvey

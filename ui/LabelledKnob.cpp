/*
 * Formats knob values and builds a captioned rotary knob. The knob is bound to one parameter
 * through a slider attachment, which keeps the slider and the parameter in step. The optional
 * formatter replaces the slider's value text after the attachment is made. resized gives the
 * caption a strip of up to 12 px on top and the knob the rest.
 */
#include "ui/LabelledKnob.h"

#include "ui/Theme.h"

#include <cmath>

namespace lumvey
{
namespace knobFormat
{
namespace
{
// Nearest integer, halves to even (the default floating-point rounding mode).
int roundHalfEven(double value)
{
    // std::nearbyint follows the current rounding mode. In the default mode 2.5 gives 2 and 3.5
    // gives 4.
    return (int)std::nearbyint(value);
}

juce::String withSign(int n)
{
    // Zero and negative numbers take no "+": 0 gives "0" and -2 gives "-2".
    return n > 0 ? "+" + juce::String(n) : juce::String(n);
}
} // namespace

juce::String percent(double value)
{
    // -0.004 also gives "0", rather than "-0%". 0.125 gives 12.5 rounded to "12%".
    if (std::abs(value) < 0.005)
        return "0";
    return juce::String(roundHalfEven(value * 100.0)) + "%";
}

juce::String semitones(double value)
{
    return withSign(roundHalfEven(value)) + " st";
}

juce::String signedInt(double value)
{
    return withSign(roundHalfEven(value));
}

} // namespace knobFormat

LabelledKnob::LabelledKnob(juce::AudioProcessorValueTreeState& parameters,
                           const juce::String& parameterId, const juce::String& captionText,
                           Formatter formatter, bool readOnlyValueBox)
    : knob(juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow), caption(captionText)
{
    knob.setTextBoxStyle(juce::Slider::TextBoxBelow, readOnlyValueBox, 56, 16);
    knob.setColour(juce::Slider::textBoxTextColourId, theme::palette().textSecondary);
    addAndMakeVisible(knob);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        parameters, parameterId, knob);
    // Without a formatter, the slider keeps the value text that the attachment gave it.
    if (formatter)
    {
        knob.textFromValueFunction = std::move(formatter);
        // Refreshes the box now instead of waiting for the next value change.
        knob.updateText();
    }
}

LabelledKnob::~LabelledKnob() = default;

void LabelledKnob::lookAndFeelChanged()
{
    knob.setColour(juce::Slider::textBoxTextColourId, theme::palette().textSecondary);
    repaint();
}

juce::Rectangle<int> LabelledKnob::captionArea() const
{
    // An empty caption gives a zero-height strip, so the knob fills the component.
    if (caption.isEmpty())
        return {};
    return {0, 0, getWidth(), std::min(12, getHeight())};
}

void LabelledKnob::paint(juce::Graphics& g)
{
    if (caption.isEmpty())
        return;
    g.setColour(theme::palette().textMuted);
    g.setFont(theme::fonts::sansSerif(9.5f, false, 0.16f));
    g.drawText(caption.toUpperCase(), captionArea(), juce::Justification::centred, false);
}

void LabelledKnob::resized()
{
    const int strip = captionArea().getHeight();
    knob.setBounds(0, strip, getWidth(), getHeight() - strip);
}

} // namespace lumvey

#pragma once

#include "core/Key.h"
#include "ui/LabelledKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace lumvey
{

// The compose page's key-and-voicing strip. The key, mode and scale lock are not parameters:
// the editor shows them without notification and the bar reports the user's picks through its
// callbacks. The voicing controls are bound to their parameters.
class ScaleFeelBar : public juce::Component
{
public:
    // A padlock drawn in place of a text: closed while toggled on, open and raised while off.
    class LockButton : public juce::TextButton
    {
    public:
        LockButton();
        ~LockButton() override;
        void paintButton(juce::Graphics& g, bool hovered, bool pressed) override;
    };

    explicit ScaleFeelBar(juce::AudioProcessorValueTreeState& state);
    ~ScaleFeelBar() override;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void(int tonic)> onKeyChanged;
    std::function<void(Mode mode)> onModeChanged;
    std::function<void(bool locked)> onLockChanged;

    juce::Label scaleLabel, keyLabel, modeLabel;
    juce::ComboBox keyBox, modeBox;
    LockButton lockButton;
    juce::Label voicingLabel, styleLabel;
    juce::ComboBox voicingBox;
    juce::ToggleButton bassOctaveToggle{"Bass +8ve"};
    std::unique_ptr<LabelledKnob> octaveKnob, lowestKnob, highestKnob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> voicingAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bassOctaveAttachment;
    bool notGenerating = true;
    bool aiMode = true;
    std::array<juce::Rectangle<int>, 2> sections;

private:
    void keyPicked();
    void modePicked();
    void applyColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScaleFeelBar)
};

} // namespace lumvey

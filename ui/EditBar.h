#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumvey
{

class LumveyProcessor;

// The one-row strip of whole-progression operations: Vary, Shuffle and Invert (reported to the
// editor), the rhythm reshaper (pattern, amount and Apply, which works on the processor itself),
// and Undo and Redo. The pattern and amount live only in the processor.
class EditBar : public juce::Component
{
public:
    // A text button that passes on the modifier keys held at the moment of its click.
    class ModifierClickButton : public juce::TextButton
    {
    public:
        using TextButton::TextButton;
        std::function<void(const juce::ModifierKeys&)> onClickWithModifiers;

    private:
        void clicked(const juce::ModifierKeys& modifiers) override;
    };

    explicit EditBar(LumveyProcessor& processor);
    ~EditBar() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // Reshapes the current progression's chord lengths with the processor's pattern and amount,
    // as one undoable edit. Does nothing without at least two steps.
    void applyRhythm();

    std::function<void()> onVary, onShuffle;
    std::function<void(int direction)> onInvert;
    std::function<void()> onUndo, onRedo;

    LumveyProcessor& processor;
    juce::Label reshapeLabel;
    juce::TextButton varyButton{"Vary"}, shuffleButton{"Shuffle"};
    ModifierClickButton invertButton{"Invert"};
    juce::Label rhythmLabel;
    juce::ComboBox patternBox;
    juce::Slider amountSlider;
    juce::TextButton applyButton{"Apply"};
    juce::TextButton undoButton{"Undo"}, redoButton{"Redo"};

private:
    void applyColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditBar)
};

} // namespace lumvey

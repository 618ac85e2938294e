/*
 * Builds the one-row edit strip and wires each control to either an editor callback or the
 * processor. Vary, Shuffle, Undo and Redo only fire their optional callbacks, and Invert passes a
 * direction taken from the Alt key. The pattern box and amount knob write straight into the
 * processor's atomics, and Apply reads those same atomics back to reshape a copy of the current
 * sequence and publish it as an edit. Colours come from the theme palette and are reapplied
 * whenever the look and feel changes.
 */
#include "ui/EditBar.h"

#include "core/RhythmPatterns.h"
#include "plugin/PluginProcessor.h"
#include "ui/CommandKeyName.h"
#include "ui/LabelledKnob.h"
#include "ui/Theme.h"

#include <cstdint>

namespace lumvey
{
namespace
{
// The box lists patterns 0 to 6 under ids 1 to 7, because a ComboBox id of 0 means nothing is
// selected.
constexpr int patternCount = 7;

// Spreads consecutive counter values over the whole 64-bit range before they meet the seed.

juce::String patternName(int pattern)
{
    return juce::String(std::string(rhythmPatternName(static_cast<RhythmPattern>(pattern))));
}

// An unset callback makes its button do nothing instead of throwing std::bad_function_call.
void call(const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

void EditBar::ModifierClickButton::clicked(const juce::ModifierKeys& modifiers)
{
    if (onClickWithModifiers)
        onClickWithModifiers(modifiers);
}

EditBar::EditBar(LumveyProcessor& p) : processor(p)
{
    setUpLabel(reshapeLabel, "Reshape");
    setUpLabel(rhythmLabel, "Rhythm");

    varyButton.setTooltip(juce::String::fromUTF8(
        "Swap in chords that share a harmonic job \xe2\x80\x94 same mood, different colour."));
    varyButton.onClick = [this]
    {
        call(onVary);
    };
    shuffleButton.setTooltip("Reorder the middle chords, keeping the opening and the cadence.");
    shuffleButton.onClick = [this]
    {
        call(onShuffle);
    };
    invertButton.setTooltip("Move every chord to its next inversion. Alt-click to go down.");
    // Alt-click gives -1 (down one inversion); a plain click gives +1.
    invertButton.onClickWithModifiers = [this](const juce::ModifierKeys& modifiers)
    {
        if (onInvert)
            onInvert(modifiers.isAltDown() ? -1 : 1);
    };

    for (int pattern = 0; pattern < patternCount; ++pattern)
        patternBox.addItem(patternName(pattern), pattern + 1);
    patternBox.setTooltip("The shape of the chord lengths. Breathe holds the first chord of each "
                          "phrase longest; Slow build gets faster towards the end.");
    patternBox.onChange = [this]
    {
        // Id 0 means no selection and is ignored; any other id minus one is the pattern index the
        // processor stores.
        if (const int id = patternBox.getSelectedId(); id > 0)
            processor.rhythmPattern.store(id - 1);
    };

    // Read once, so an Alt-double-click resets the knob to the amount the processor held when the
    // strip was built, not to a fixed default.
    const double initialAmount = processor.rhythmAmount.load();
    amountSlider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    amountSlider.setRange(0.0, 1.0, 0.01);
    amountSlider.setTextBoxStyle(juce::Slider::TextBoxRight, true, 40, 16);
    amountSlider.textFromValueFunction = knobFormat::percent;
    amountSlider.setDoubleClickReturnValue(true, initialAmount, juce::ModifierKeys::altModifier);
    amountSlider.setTooltip("How strongly the pattern reshapes the lengths");
    amountSlider.onValueChange = [this]
    {
        processor.rhythmAmount.store(juce::jlimit(0.0, 1.0, amountSlider.getValue()));
    };

    applyButton.setTooltip("Rewrite how long each chord lasts, keeping the order and total "
                           "length. Undo to go back.");
    applyButton.onClick = [this]
    {
        applyRhythm();
    };
    undoButton.setTooltip("Undo the last edit (" + commandKeyName() + " Z)");
    undoButton.onClick = [this]
    {
        call(onUndo);
    };
    redoButton.setTooltip("Redo (" + commandKeyName() + " Shift Z)");
    redoButton.onClick = [this]
    {
        call(onRedo);
    };

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &reshapeLabel, &varyButton, &shuffleButton, &invertButton, &rhythmLabel, &patternBox,
             &amountSlider, &applyButton, &undoButton, &redoButton})
        addAndMakeVisible(*c);
    applyColours();

    // Both controls are set without notification, so building the strip never writes back into the
    // processor.
    patternBox.setSelectedId(processor.rhythmPattern.load() + 1, juce::dontSendNotification);
    amountSlider.setValue(initialAmount, juce::dontSendNotification);
    amountSlider.updateText();
}

EditBar::~EditBar() = default;

void EditBar::applyRhythm()
{
    // Reshaping needs at least two chord lengths to redistribute, so an empty or one-step
    // progression is left alone.
    const auto current = processor.currentSequence();
    if (current == nullptr || current->steps.size() < 2)
        return;
    const auto pattern = processor.rhythmPattern.load();
    // Works on a copy, so the published snapshot is never changed. The status line updates only if
    // publishEdit accepts the result.
    auto reshaped = *current;
    const double amount = processor.rhythmAmount.load();
    reshapeRhythm(reshaped, static_cast<RhythmPattern>(pattern), amount,
                  processor.nextEditSeed(current->seed), processor.currentVoicingOptions());
    if (processor.publishEdit(std::move(reshaped)))
        processor.setStatus("Rhythm: " + patternName(pattern));
}

void EditBar::applyColours()
{
    const auto colour = theme::palette().textSecondary;
    reshapeLabel.setColour(juce::Label::textColourId, colour);
    rhythmLabel.setColour(juce::Label::textColourId, colour);
    amountSlider.setColour(juce::Slider::textBoxTextColourId, colour);
}

void EditBar::lookAndFeelChanged()
{
    applyColours();
    repaint();
}

void EditBar::paint(juce::Graphics& g)
{
    g.setColour(theme::palette().panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);
}

void EditBar::resized()
{
    // Centres a 28-pixel row: a height of 44 gives top 8 and a row 28 high.
    const int top = (getHeight() - 28) / 2;
    auto row = juce::Rectangle<int>(16, top, std::max(0, getWidth() - 32),
                                    std::max(0, getHeight() - 2 * top));

    // The right end is carved off first so Undo and Redo stay pinned right. The left-hand controls
    // fill in order, and once the row runs out, removeFromLeft gives the later ones zero width.
    redoButton.setBounds(row.removeFromRight(64));
    row.removeFromRight(4);
    undoButton.setBounds(row.removeFromRight(64));
    row.removeFromRight(16);

    const auto take = [&row](juce::Component& component, int width, int gapAfter)
    {
        component.setBounds(row.removeFromLeft(width));
        row.removeFromLeft(gapAfter);
    };
    take(reshapeLabel, 68, 4);
    take(varyButton, 72, 4);
    take(shuffleButton, 84, 4);
    // The extra 16 pixels separate the reshape group from the rhythm group.
    take(invertButton, 76, 4 + 16);
    take(rhythmLabel, 56, 4);
    take(patternBox, 120, 4);
    take(amountSlider, 72, 4);
    take(applyButton, 60, 0);
}

} // namespace lumvey

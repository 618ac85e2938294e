/*
 * Builds and lays out the transport strip. The constructor passes each button press to the owner's
 * optional callbacks, binds the tempo, meter, loop, follow-host and instrument controls to
 * parameters through attachments, and shows the preview controls only when previewControls is set.
 * resized rebuilds the rounded section rectangles that paint fills, then places the controls
 * inside them. It reads whether followHostToggle and dragButton are visible, so a change to either
 * needs a fresh layout. DragButton tells a press-and-move from a click with dragStarted, which is
 * cleared on every press.
 */
#include "ui/TransportBar.h"

#include "plugin/Parameters.h"
#include "ui/Theme.h"

namespace lumvey
{
namespace
{
// Pointer travel from the press point, in whole pixels, at which Drag MIDI becomes a drag.
constexpr int dragThreshold = 8;

// Sets the text without notifying listeners. The caption colour comes later from applyColours.
void setUpCaption(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(theme::fonts::sansSerif(9.5f, false, 0.16f));
    label.setJustificationType(juce::Justification::centred);
}
} // namespace

void TransportBar::DragButton::mouseDown(const juce::MouseEvent& event)
{
    // Cleared on every press so that an earlier drag never swallows the click of this gesture.
    dragStarted = false;
    TextButton::mouseDown(event);
}

void TransportBar::DragButton::mouseDrag(const juce::MouseEvent& event)
{
    if (dragStarted)
        return;
    // The distance is rounded before the comparison: a 7.4 px move rounds to 7 and stays a press,
    // while a 7.6 px move rounds to 8 and starts the drag.
    if (juce::roundToInt(event.mouseDownPosition.getDistanceFrom(event.position)) < dragThreshold)
        return;
    // Set before the file is fetched, so a declined or failed drag is not retried on later moves,
    // and mouseUp treats the gesture as a drag, not a click.
    dragStarted = true;
    // Drops the pressed look, since the external drag takes the pointer away from the button.
    setState(buttonNormal);
    if (!getDragFile)
        return;
    // The editor writes the file when asked; anything but an existing plain file is not dragged.
    const auto file = getDragFile();
    // An empty path, a missing file, a directory or an unset startExternalDrag each end the
    // gesture without a drag. The result of startExternalDrag is not checked.
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile() && startExternalDrag)
        startExternalDrag(file);
}

void TransportBar::DragButton::mouseUp(const juce::MouseEvent& event)
{
    // Not the button's own release handling, so its click callbacks never fire.
    setState(buttonNormal);
    // Counts as a click only when no drag started and the release lands inside the button; a
    // release outside is dropped.
    if (!dragStarted && getLocalBounds().contains(event.getPosition()) && onDragClicked)
        onDragClicked();
}

bool TransportBar::DragButton::dragFileOutOfWindow(const juce::File& file)
{
    // Passes false as the can-move flag, so the drop target may only copy the file.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles({file.getFullPathName()},
                                                                      false);
}

TransportBar::TransportBar(juce::AudioProcessorValueTreeState& s, bool withPreviewControls)
    : state(s), previewControls(withPreviewControls)
{
    // Each forwarder checks for an empty std::function, so the owner may leave any callback unset.
    playButton.onClick = [this]
    {
        if (onPlay)
            onPlay();
    };
    stopButton.onClick = [this]
    {
        if (onStop)
            onStop();
    };
    exportButton.setTooltip("Save the progression as a .mid file.");
    exportButton.onClick = [this]
    {
        if (onExport)
            onExport();
    };
    dragButton.setTooltip(
        "Drag onto a Live clip slot or arrangement lane to place the progression.");
    dragButton.setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    dragButton.setWantsKeyboardFocus(false);
    // Reads the bar's own getDragFile at drag time, so the owner may assign it after construction.
    // If it is unset, the result is a default File, which mouseDrag rejects.
    dragButton.getDragFile = [this]
    {
        return getDragFile ? getDragFile() : juce::File();
    };
    dragButton.onDragClicked = [this]
    {
        if (onDragClicked)
            onDragClicked();
    };
    for (auto* button : {&playButton, &stopButton, &exportButton})
        addAndMakeVisible(*button);
    // Starts hidden. resized gives it room only once it has been made visible.
    addChildComponent(dragButton);

    addAndMakeVisible(loopToggle);
    followHostToggle.setTooltip("Lock playback to the host transport and tempo");
    addAndMakeVisible(followHostToggle);

    tempoSlider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    tempoSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 60, 16);
    addAndMakeVisible(tempoSlider);

    setUpCaption(tempoLabel, "TEMPO");
    setUpCaption(timeSigLabel, "TIME SIG");
    setUpCaption(instrumentLabel, "INSTRUMENT");
    addAndMakeVisible(tempoLabel);
    addAndMakeVisible(timeSigLabel);

    // Item IDs equal the numerator, 1 to 16.
    for (int numerator = 1; numerator <= 16; ++numerator)
        numeratorBox.addItem(juce::String(numerator), numerator);
    numeratorBox.setTooltip("Beats per bar. A meter in the prompt overrides it.");
    addAndMakeVisible(numeratorBox);
    // IDs follow list order from 1, so "2" is ID 1 and "16" is ID 4.
    denominatorBox.addItemList({"2", "4", "8", "16"}, 1);
    denominatorBox.setTooltip("Beat unit. A meter in the prompt overrides it.");
    addAndMakeVisible(denominatorBox);

    instrumentBox.addItemList(
        {"Simple pad", "Organ", "Slow pad", "Electric piano", "Strings", "Bass"}, 1);
    instrumentBox.setTooltip("The preview voice. It never changes the MIDI Lumvey sends.");
    outputKnob =
        std::make_unique<LabelledKnob>(state, parameterIds::outputLevel, "Output", nullptr, false);
    // Hidden preview controls are still children, and their attachments below still follow the
    // parameters.
    addChildComponent(instrumentBox);
    addChildComponent(instrumentLabel);
    addChildComponent(*outputKnob);
    instrumentBox.setVisible(previewControls);
    instrumentLabel.setVisible(previewControls);
    outputKnob->setVisible(previewControls);

    using Tree = juce::AudioProcessorValueTreeState;
    numeratorAttachment = std::make_unique<Tree::ComboBoxAttachment>(
        state, parameterIds::timeSigNumerator, numeratorBox);
    denominatorAttachment = std::make_unique<Tree::ComboBoxAttachment>(
        state, parameterIds::timeSigDenominator, denominatorBox);
    instrumentAttachment =
        std::make_unique<Tree::ComboBoxAttachment>(state, parameterIds::instrument, instrumentBox);
    tempoAttachment =
        std::make_unique<Tree::SliderAttachment>(state, parameterIds::bpm, tempoSlider);
    loopAttachment =
        std::make_unique<Tree::ButtonAttachment>(state, parameterIds::loopEnabled, loopToggle);
    followHostAttachment =
        std::make_unique<Tree::ButtonAttachment>(state, parameterIds::followHost, followHostToggle);

    applyColours();
}

// Releases every attachment explicitly, before any of the bound controls is destroyed.
TransportBar::~TransportBar()
{
    numeratorAttachment.reset();
    denominatorAttachment.reset();
    instrumentAttachment.reset();
    tempoAttachment.reset();
    loopAttachment.reset();
    followHostAttachment.reset();
}

void TransportBar::applyColours()
{
    const auto& palette = theme::palette();
    playButton.setColour(juce::TextButton::buttonColourId, palette.accent);
    tempoSlider.setColour(juce::Slider::textBoxTextColourId, palette.text);
    for (auto* caption : {&tempoLabel, &timeSigLabel, &instrumentLabel})
        caption->setColour(juce::Label::textColourId, palette.textMuted);
}

void TransportBar::lookAndFeelChanged()
{
    // The palette is read on each call, so a look-and-feel change picks up new colours.
    applyColours();
    repaint();
}

void TransportBar::paint(juce::Graphics& g)
{
    const auto& palette = theme::palette();
    g.setColour(palette.panel);
    // Fills the sections recorded by the last resized call.
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);
    g.setColour(palette.surface);
    for (const auto& section : sections)
        g.fillRoundedRectangle(section.bounds.toFloat(), 8.0f);
}

void TransportBar::resized()
{
    // Leaves an 8 px margin on every side, clamped so that a tiny bar gives an empty area rather
    // than a negative size.
    const int w = std::max(0, getWidth() - 16);
    const int h = std::max(0, getHeight() - 16);
    auto area = juce::Rectangle<int>(8, 8, w, h);
    sections.clear();
    // Records the outer rectangle for paint and returns it inset by 4 px for the controls.
    const auto takeSection = [&](juce::Rectangle<int> bounds)
    {
        sections.push_back({bounds});
        return bounds.reduced(4);
    };

    // Follow host adds 48 px so the toggles can stack. With 296, the inner 288 minus 72+4+72+8
    // leaves 132 px for the toggles.
    auto transport = takeSection(area.removeFromLeft(followHostToggle.isVisible() ? 296 : 248));
    area.removeFromLeft(6);
    playButton.setBounds(transport.removeFromLeft(72));
    transport.removeFromLeft(4);
    stopButton.setBounds(transport.removeFromLeft(72));
    transport.removeFromLeft(8);
    if (followHostToggle.isVisible())
    {
        loopToggle.setBounds(transport.removeFromTop(28));
        transport.removeFromTop(4);
        followHostToggle.setBounds(transport.removeFromTop(28));
    }
    else
    {
        // A lone Loop toggle is centred vertically and is at most 28 px high.
        const int toggleHeight = std::min(28, transport.getHeight());
        loopToggle.setBounds(transport.getX(),
                             transport.getY() + (transport.getHeight() - toggleHeight) / 2,
                             transport.getWidth(), toggleHeight);
    }

    auto tempo = takeSection(area.removeFromLeft(88));
    area.removeFromLeft(6);
    tempoLabel.setBounds(tempo.removeFromTop(12));
    tempoSlider.setBounds(tempo);

    // Caption, a 4 px gap, then a row of choosers up to 28 px high.
    const auto takeChooserRow = [](juce::Rectangle<int>& inner, juce::Label& caption)
    {
        caption.setBounds(inner.removeFromTop(12));
        inner.removeFromTop(4);
        return inner.removeFromTop(28);
    };
    auto timeSig = takeSection(area.removeFromLeft(124));
    area.removeFromLeft(6);
    auto chooserRow = takeChooserRow(timeSig, timeSigLabel);
    numeratorBox.setBounds(chooserRow.removeFromLeft(56));
    // Taken from opposite ends of the 116 px row, which leaves a 4 px gap between the two 56 px
    // boxes.
    denominatorBox.setBounds(chooserRow.removeFromRight(56));

    // The export buttons keep their size and stay centred on their slot when it narrows.
    const auto slot = area.removeFromRight(110);
    area.removeFromRight(6);
    // A narrowed slot keeps the buttons centred. A slot 80 px wide at x=500 gives buttonX 485, so
    // the buttons overhang by 15 px on each side.
    const int buttonX = slot.getX() - (110 - slot.getWidth()) / 2;
    if (dragButton.isVisible())
    {
        // Two 28 px buttons with a 4 px gap make 60 px, centred in the inner height.
        const int top = 8 + (h - 60) / 2;
        dragButton.setBounds(buttonX, top, 110, 28);
        exportButton.setBounds(buttonX, top + 32, 110, 28);
    }
    else
    {
        exportButton.setBounds(buttonX, 8 + (h - 28) / 2, 110, 28);
    }
    // Without preview controls, whatever room is left stays empty.
    if (!previewControls)
        return;

    // Taken from the right, so the output knob sits next to the export slot and the instrument
    // chooser sits to its left.
    outputKnob->setBounds(takeSection(area.removeFromRight(78)));
    area.removeFromRight(6);
    auto instrument = takeSection(area.removeFromRight(160));
    instrumentBox.setBounds(takeChooserRow(instrument, instrumentLabel));
}

} // namespace lumvey

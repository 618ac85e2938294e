/*
 * Builds the compose page's scale-and-voicing strip: a Scale section with the key and mode
 * choosers and a lock button, and a Voicing section with the voicing style chooser, three knobs
 * and the bass-octave toggle. Key and mode picks go out through onKeyChanged and onModeChanged and
 * lock the scale on the way; lock clicks go out through onLockChanged. The voicing chooser and the
 * toggle are attached to their parameters and the knobs are made with the parameter state and
 * their ids, so the strip handles none of their values itself. resized works out the two sections,
 * which paint uses for the background.
 */
#include "ui/ScaleFeelBar.h"

#include "core/ChordVoicing.h"
#include "plugin/Parameters.h"
#include "ui/StripLayout.h"
#include "ui/StripPainting.h"
#include "ui/Theme.h"

#include <cmath>

namespace lumvey
{
namespace
{
// The range ends as note names, always with sharps.
juce::String formatMidiNote(double value)
{
    // Rounds the knob's value to the nearest note number before naming it.
    return juce::String(midiNoteName(static_cast<int>(std::nearbyint(value)), false));
}

juce::String toString(std::string_view text)
{
    return juce::String(std::string(text));
}
} // namespace

ScaleFeelBar::LockButton::LockButton()
{
    // A click flips the lock; the bar's onClick reports the new state.
    setClickingTogglesState(true);
    setWantsKeyboardFocus(false);
    setTitle("Lock key and mode");
}

ScaleFeelBar::LockButton::~LockButton() = default;

void ScaleFeelBar::LockButton::paintButton(juce::Graphics& g, bool hovered, bool pressed)
{
    getLookAndFeel().drawButtonBackground(g, *this, findColour(juce::TextButton::buttonColourId),
                                          hovered, pressed);

    const auto& palette = theme::palette();
    const bool locked = getToggleState();
    // The glyph fills a 12 x 14 box centred in the button: the shackle in the top part, the body
    // from 6.5 px down, 12 wide and 7.5 tall.
    const float left = (static_cast<float>(getWidth()) - 12.0f) / 2.0f;
    const float top = (static_cast<float>(getHeight()) - 14.0f) / 2.0f;
    const float cx = left + 6.0f;
    const float bodyTop = top + 6.5f;

    // Disabled is muted whatever the state; otherwise locked uses the accent and open brightens on
    // hover.
    if (!isEnabled())
        g.setColour(palette.textMuted);
    else if (locked)
        g.setColour(palette.accent);
    else
        g.setColour(hovered ? palette.text : palette.textSecondary);

    // The open shackle is lifted 2 px and stops short of the body.
    const float lift = locked ? 0.0f : 2.0f;
    const float arcCentreY = top + 3.5f - lift;
    constexpr float radius = 3.5f;
    juce::Path shackle;
    // Locked, both legs reach 0.5 px into the body; open, they end 2.5 and 2 px above it.
    shackle.startNewSubPath(cx - radius, locked ? bodyTop + 0.5f : bodyTop - 2.5f);
    shackle.lineTo(cx - radius, arcCentreY);
    // Samples the upper half circle from its left end (a = -pi/2) over the top (a = 0) to the
    // right end in steps of 0.05 rad.
    for (float a = -juce::MathConstants<float>::halfPi; a < juce::MathConstants<float>::halfPi;
         a += 0.05f)
        shackle.lineTo(cx + radius * std::sin(a), arcCentreY - radius * std::cos(a));
    shackle.lineTo(cx + radius, arcCentreY);
    shackle.lineTo(cx + radius, locked ? bodyTop + 0.5f : bodyTop - 2.0f);
    g.strokePath(shackle, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));

    g.fillRoundedRectangle(left, bodyTop, 12.0f, 7.5f, 1.5f);
}

ScaleFeelBar::ScaleFeelBar(juce::AudioProcessorValueTreeState& state)
{
    setUpLabel(scaleLabel, "Scale");
    setUpLabel(voicingLabel, "Voicing");
    setUpLabel(keyLabel, "Key");
    setUpLabel(modeLabel, "Mode");
    setUpLabel(styleLabel, "Style");
    for (auto* label : {&scaleLabel, &voicingLabel, &keyLabel, &modeLabel, &styleLabel})
        addAndMakeVisible(*label);
    applyColours();

    const juce::StringArray keyNames{"C",  "C#", "D",  "Eb", "E",  "F",
                                     "F#", "G",  "Ab", "A",  "Bb", "B"};
    // Item ids 1 to 12 are the pitch classes from C plus one; keyPicked reports id minus one, so
    // Eb, id 4, gives 3.
    keyBox.addItemList(keyNames, 1);
    keyBox.setSelectedId(1, juce::dontSendNotification);
    keyBox.setTooltip("Tonic. Changing it transposes the progression.");
    keyBox.onChange = [this]
    {
        keyPicked();
    };
    addAndMakeVisible(keyBox);

    int modeId = 1;
    for (const auto mode : allModes())
    {
        // modePicked maps the picked item's index back into allModes, so the items must stay in
        // that order.
        if (mode == Mode::MajorPentatonic)
            modeBox.addSeparator();
        modeBox.addItem(toString(modeName(mode)), modeId++);
    }
    modeBox.setSelectedId(1, juce::dontSendNotification);
    modeBox.setTooltip("Scale. Relabels the keyboard and numerals; the next generation uses it. "
                       "Pentatonic, blues and whole tone borrow their chords from the nearest "
                       "mode and show their own notes on the keyboard.");
    modeBox.onChange = [this]
    {
        modePicked();
    };
    addAndMakeVisible(modeBox);

    lockButton.setTooltip("Locked: AI keeps this key and mode unless the prompt names one. Open: "
                          "the model chooses. Picking a key or mode locks it.");
    lockButton.onClick = [this]
    {
        // The pick handlers set the lock without notification, which does not reach this handler,
        // so only clicks are reported here.
        if (onLockChanged)
            onLockChanged(lockButton.getToggleState());
    };
    addAndMakeVisible(lockButton);

    int styleId = 1;
    for (const auto style : allVoicingStyles())
        voicingBox.addItem(toString(voicingStyleName(style)), styleId++);
    voicingBox.setTooltip("How the progression sits under the hands. Applies to every chord.");
    addAndMakeVisible(voicingBox);

    octaveKnob = std::make_unique<LabelledKnob>(state, parameterIds::octaveShift, "Octave",
                                                knobFormat::signedInt);
    lowestKnob =
        std::make_unique<LabelledKnob>(state, parameterIds::rangeLow, "Lowest", formatMidiNote);
    highestKnob =
        std::make_unique<LabelledKnob>(state, parameterIds::rangeHigh, "Highest", formatMidiNote);
    for (auto* knob : {octaveKnob.get(), lowestKnob.get(), highestKnob.get()})
        addAndMakeVisible(*knob);

    bassOctaveToggle.setTooltip("Double the bass an octave down");
    addAndMakeVisible(bassOctaveToggle);

    // Made after the style items are in, since the attachment selects the item for the parameter's
    // current choice.
    voicingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        state, parameterIds::voicingStyle, voicingBox);
    bassOctaveAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        state, parameterIds::addBassNote, bassOctaveToggle);
}

ScaleFeelBar::~ScaleFeelBar()
{
    // Attachments and knobs go first so no parameter callback reaches a component on its way out.
    voicingAttachment.reset();
    bassOctaveAttachment.reset();
    octaveKnob.reset();
    lowestKnob.reset();
    highestKnob.reset();
}

// The choosers' change handlers run for the user's picks only: the editor selects without
// notification. A pick locks the scale quietly, since the pick itself is what gets reported.
void ScaleFeelBar::keyPicked()
{
    const int id = keyBox.getSelectedId();
    // Id 0 means nothing selected, so nothing is locked or reported.
    if (id < 1)
        return;
    lockButton.setToggleState(true, juce::dontSendNotification);
    if (onKeyChanged)
        onKeyChanged(id - 1);
}

void ScaleFeelBar::modePicked()
{
    const auto modes = allModes();
    const int index = modeBox.getSelectedItemIndex();
    // Guards against no selection (index -1) and against an index past the end of allModes.
    if (index < 0 || index >= static_cast<int>(modes.size()))
        return;
    lockButton.setToggleState(true, juce::dontSendNotification);
    if (onModeChanged)
        onModeChanged(modes[static_cast<size_t>(index)]);
}

void ScaleFeelBar::applyColours()
{
    strip::colourCaptions({&scaleLabel, &voicingLabel}, {&keyLabel, &modeLabel, &styleLabel});
}

void ScaleFeelBar::lookAndFeelChanged()
{
    applyColours();
    repaint();
}

void ScaleFeelBar::paint(juce::Graphics& g)
{
    strip::paintBackground(g, getLocalBounds(), sections);
}

void ScaleFeelBar::resized()
{
    // Kept in sections, which paint uses for the background.
    sections = strip::twoSections(getLocalBounds(), 268);
    const auto [scaleSection, voicingSection] = sections;

    auto scale = scaleSection.reduced(4);
    // The Scale section, left to right: caption 40, key 56, mode 120 and the 28 px lock column,
    // with small gaps between.
    scaleLabel.setBounds(scale.removeFromLeft(40));
    scale.removeFromLeft(8);
    strip::placeCaptioned(scale.removeFromLeft(56), keyLabel, keyBox);
    scale.removeFromLeft(4);
    strip::placeCaptioned(scale.removeFromLeft(120), modeLabel, modeBox);
    scale.removeFromLeft(4);
    // Level with the choosers, below their captions.
    auto lockColumn = scale.removeFromLeft(28);
    lockColumn.removeFromTop(14);
    lockButton.setBounds(lockColumn.removeFromTop(28));

    auto voicing = voicingSection.reduced(4);
    // The Voicing section: caption 60, style 112, then the three 68 px knobs and the bass toggle
    // in a 110 px slot.
    voicingLabel.setBounds(voicing.removeFromLeft(60));
    voicing.removeFromLeft(8);
    strip::placeCaptioned(voicing.removeFromLeft(112), styleLabel, voicingBox);
    voicing.removeFromLeft(12);
    octaveKnob->setBounds(voicing.removeFromLeft(68));
    voicing.removeFromLeft(4);
    lowestKnob->setBounds(voicing.removeFromLeft(68));
    voicing.removeFromLeft(4);
    highestKnob->setBounds(voicing.removeFromLeft(68));
    voicing.removeFromLeft(8);
    bassOctaveToggle.setBounds(strip::takeToggleSlot(voicing, 110));
}

} // namespace lumvey

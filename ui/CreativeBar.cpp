/*
 * Builds the strip of arpeggio and feel controls, each bound to a plugin parameter through a
 * value-tree attachment or a LabelledKnob. Changes to the arp mode and bass-only parameters arrive
 * as listener calls and are moved to the message thread as an async update. That update ends in
 * refreshEnablement, which fades the controls those two parameters gate. resized splits the strip
 * into two sections and keeps them so paint draws the same split.
 */
#include "ui/CreativeBar.h"

#include "core/NoteRendering.h"
#include "plugin/Parameters.h"
#include "ui/StripLayout.h"
#include "ui/StripPainting.h"
#include "ui/Theme.h"

#include <cmath>

namespace lumvey
{
namespace
{
// The arpeggio repeats, "None" for none.
juce::String formatSteps(double value)
{
    // Rounds to the nearest whole repeat: 2.6 shows "x3" and 0 shows "None".
    const auto steps = static_cast<int>(std::nearbyint(value));
    return steps == 0 ? juce::String("None") : "x" + juce::String(steps);
}

// Disabled controls are dimmed to 40% opacity as well as made inert.
void setFaded(juce::Component& component, bool enabled)
{
    component.setEnabled(enabled);
    component.setAlpha(enabled ? 1.0f : 0.4f);
}
} // namespace

CreativeBar::CreativeBar(juce::AudioProcessorValueTreeState& s) : state(s)
{
    setUpLabel(arpLabel, "Arp");
    setUpLabel(modeLabel, "Mode");
    setUpLabel(rateLabel, "Rate");
    for (auto* label : {&arpLabel, &modeLabel, &rateLabel})
        addAndMakeVisible(*label);
    applyColours();

    // Items are added in enum order with ids from 1, since an id of 0 means nothing selected.
    for (int mode = 0; mode < 8; ++mode)
        modeBox.addItem(juce::String(std::string(arpModeName(static_cast<ArpMode>(mode)))),
                        mode + 1);
    modeBox.setTooltip("Play each chord as a pattern. Off plays block chords.");
    addAndMakeVisible(modeBox);
    for (int rate = 0; rate < 6; ++rate)
        rateBox.addItem(juce::String(std::string(arpRateName(static_cast<ArpRate>(rate)))),
                        rate + 1);
    rateBox.setTooltip("Note length of the pattern. T is a triplet.");
    addAndMakeVisible(rateBox);

    gateKnob =
        std::make_unique<LabelledKnob>(state, parameterIds::arpGate, "Gate", knobFormat::percent);
    distanceKnob = std::make_unique<LabelledKnob>(state, parameterIds::arpDistance, "Distance",
                                                  knobFormat::semitones);
    stepsKnob = std::make_unique<LabelledKnob>(state, parameterIds::arpSteps, "Steps", formatSteps);
    for (auto* knob : {gateKnob.get(), distanceKnob.get(), stepsKnob.get()})
        addAndMakeVisible(*knob);
    strumKnob =
        std::make_unique<LabelledKnob>(state, parameterIds::strum, "Strum", knobFormat::percent);
    humaniseKnob = std::make_unique<LabelledKnob>(state, parameterIds::humanise, "Humanise",
                                                  knobFormat::percent);
    addAndMakeVisible(*strumKnob);
    addAndMakeVisible(*humaniseKnob);

    legatoToggle.setTooltip("Hold each chord into the gap before the next one.");
    addAndMakeVisible(legatoToggle);
    bassOnlyToggle.setTooltip("Play, audition and export only each chord's bass note, for "
                              "dragging the progression onto a bass track.");
    addAndMakeVisible(bassOnlyToggle);

    using Attachments = juce::AudioProcessorValueTreeState;
    // The attachments keep the boxes and toggles in step with their parameters in both directions.
    modeAttachment =
        std::make_unique<Attachments::ComboBoxAttachment>(state, parameterIds::arpMode, modeBox);
    rateAttachment =
        std::make_unique<Attachments::ComboBoxAttachment>(state, parameterIds::arpRate, rateBox);
    legatoAttachment =
        std::make_unique<Attachments::ButtonAttachment>(state, parameterIds::legato, legatoToggle);
    bassOnlyAttachment = std::make_unique<Attachments::ButtonAttachment>(
        state, parameterIds::bassOnly, bassOnlyToggle);

    // Only these two parameters change which controls are enabled; the call after them sets the
    // starting state.
    state.addParameterListener(parameterIds::arpMode, this);
    state.addParameterListener(parameterIds::bassOnly, this);
    refreshEnablement();
}

CreativeBar::~CreativeBar()
{
    // Listeners are removed first so no new update can be queued, then any queued one is cancelled
    // so it cannot run on a destroyed bar.
    state.removeParameterListener(parameterIds::arpMode, this);
    state.removeParameterListener(parameterIds::bassOnly, this);
    cancelPendingUpdate();
    // Reset in the destructor body, so each attachment ends before any member control is
    // destroyed.
    modeAttachment.reset();
    rateAttachment.reset();
    legatoAttachment.reset();
    bassOnlyAttachment.reset();
}

void CreativeBar::parameterChanged(const juce::String&, float)
{
    // May come from any thread: the controls change on the message thread only.
    triggerAsyncUpdate();
}

// Several parameter changes made before the message thread reaches this run as one refresh.
void CreativeBar::handleAsyncUpdate()
{
    refreshEnablement();
}

void CreativeBar::refreshEnablement()
{
    // The mode parameter is read as a choice index: any mode but index 0 enables rate, gate,
    // distance and steps.
    const bool arpOn =
        std::nearbyint(state.getRawParameterValue(parameterIds::arpMode)->load()) != 0.0f;
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &rateBox, &rateLabel, gateKnob.get(), distanceKnob.get(), stepsKnob.get()})
        setFaded(*c, arpOn);
    // Strum is faded while bass only is on, which is read as a value of 0.5 or more.
    setFaded(*strumKnob, state.getRawParameterValue(parameterIds::bassOnly)->load() < 0.5f);
}

void CreativeBar::applyColours()
{
    strip::colourCaptions({&arpLabel}, {&modeLabel, &rateLabel});
}

void CreativeBar::lookAndFeelChanged()
{
    applyColours();
    repaint();
}

void CreativeBar::paint(juce::Graphics& g)
{
    strip::paintBackground(g, getLocalBounds(), sections);
}

void CreativeBar::resized()
{
    // The sections are kept for paint.
    sections = strip::twoSections(getLocalBounds(), 410);
    const auto [arpSection, feelSection] = sections;

    // The arp widths add to 402 pixels, and with the 4-pixel inset on each side they come to 410,
    // the width handed to twoSections.
    auto arp = arpSection.reduced(4);
    arpLabel.setBounds(arp.removeFromLeft(36));
    arp.removeFromLeft(8);
    strip::placeCaptioned(arp.removeFromLeft(100), modeLabel, modeBox);
    arp.removeFromLeft(4);
    strip::placeCaptioned(arp.removeFromLeft(64), rateLabel, rateBox);
    arp.removeFromLeft(8);
    gateKnob->setBounds(arp.removeFromLeft(58));
    arp.removeFromLeft(4);
    distanceKnob->setBounds(arp.removeFromLeft(58));
    arp.removeFromLeft(4);
    stepsKnob->setBounds(arp.removeFromLeft(58));

    // The feel widths, with their gaps, add to 358 pixels.
    auto feel = feelSection.reduced(4);
    strumKnob->setBounds(feel.removeFromLeft(68));
    feel.removeFromLeft(4);
    humaniseKnob->setBounds(feel.removeFromLeft(68));
    feel.removeFromLeft(8);
    legatoToggle.setBounds(strip::takeToggleSlot(feel, 96));
    feel.removeFromLeft(4);
    bassOnlyToggle.setBounds(strip::takeToggleSlot(feel, 110));
}

} // namespace lumvey

/*
 * Builds the compose page's prompt strip and keeps its choosers, buttons and field in step with
 * the compose mode, the prompt text and the busy state. Typing runs syncFieldChrome and then
 * syncPromptOverrides, which parses the prompt and shows any stated length or chord count in place
 * of the "bars" and "chords" parameter values without writing them. User picks on the choosers
 * write back through the two attachments. setComposeMode, setKeyPrompt and setGenerating each redo
 * visibility, enabling and layout, and resized places both rows from the right so each caption
 * lines up over its chooser. While generating, a 33 ms timer drives the glow that paint draws
 * around the bar.
 */
#include "ui/PromptBar.h"

#include "core/Presets.h"
#include "core/PromptReading.h"
#include "core/SequenceBounds.h"
#include "ui/LumveyLookAndFeel.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace lumvey
{
namespace
{

// Tooltips for the Bars and Chords choosers; syncPromptOverrides picks one by whether the prompt
// overrides the chooser and, for Chords, whether Internal mode disables it.
const juce::String barsOverriddenTip =
    "Set by the prompt. Take the length out of the prompt to use this.";
const juce::String barsNormalTip =
    "Total length in bars. Generate fills exactly this; a length in the prompt overrides it.";
const juce::String chordsInternalTip = "Each preset has its own chords.";
const juce::String chordsOverriddenTip =
    "Set by the prompt. Take the count out of the prompt to use this.";
const juce::String chordsNormalTip =
    "How many chords to make. Auto lets the model decide; a count in the prompt overrides it.";

// One full turn of glowPhase; timerCallback wraps the phase back by this much.
constexpr float twoPi = 6.2831855f;

// Takes `width` (capped to what is left) from the right end of `area`.
juce::Rectangle<int> takeRight(juce::Rectangle<int>& area, int width)
{
    // The cap keeps a narrow bar from handing out more width than is left: asking 112 of a 50 px
    // area gives 50 and empties the area, so every later take gets zero width.
    return area.removeFromRight(std::min(width, area.getWidth()));
}

// Clears the fill in both toggle states so only the text shows; used for the two side labels and
// the clear button.
void makeTransparent(juce::TextButton& button)
{
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
}

} // namespace

const std::array<int, 12>& PromptBar::barChoices()
{
    // showBars keeps exactly these 12 ids in the chooser, plus one extra item when the bar count
    // is not among them.
    static const std::array<int, 12> choices{1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};
    return choices;
}

PromptBar::PromptBar(juce::AudioProcessorValueTreeState& parameters)
{
    aiLabel.setButtonText("AI");
    makeTransparent(aiLabel);
    aiLabel.setTooltip(
        "Write what you want. The model composes inside your bars, tempo and meter.");
    // Clicking either side label picks its mode directly, while the switch between them flips from
    // one to the other.
    aiLabel.onClick = [this]
    {
        setComposeMode(ComposeMode::AI, juce::sendNotification);
    };
    addAndMakeVisible(aiLabel);

    modeSwitch.setButtonText({});
    modeSwitch.setClickingTogglesState(true);
    modeSwitch.getProperties().set(LumveyLookAndFeel::largeSwitchProperty, true);
    modeSwitch.getProperties().set(LumveyLookAndFeel::selectorProperty, true);
    modeSwitch.setTooltip("AI (prompt) or Internal (built-in)");
    modeSwitch.onClick = [this]
    {
        // clickingTogglesState has already flipped the switch, so on means Internal;
        // setComposeMode then sets the switch again without notification.
        setComposeMode(modeSwitch.getToggleState() ? ComposeMode::Internal : ComposeMode::AI,
                       juce::sendNotification);
    };
    addAndMakeVisible(modeSwitch);

    internalLabel.setButtonText("Internal");
    makeTransparent(internalLabel);
    internalLabel.setTooltip("Built-in presets. Works offline.");
    internalLabel.onClick = [this]
    {
        setComposeMode(ComposeMode::Internal, juce::sendNotification);
    };
    addAndMakeVisible(internalLabel);

    promptEditor.setMultiLine(false, false);
    promptEditor.setReturnKeyStartsNewLine(false);
    promptEditor.setScrollbarsShown(false);
    // A prompt longer than a progression keeps is cut where it is typed or pasted.
    promptEditor.setInputRestrictions(static_cast<int>(bounds::promptCharacters));
    promptEditor.setFont(theme::fonts::sansSerif(16.0f, false, 0.0f));
    promptEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    // Return sends the prompt like the Generate button; the field is single-line, so Return never
    // adds a line.
    promptEditor.onReturnKey = [this]
    {
        triggerGenerate();
    };
    promptEditor.addListener(this);
    addAndMakeVisible(promptEditor);

    clearButton.setButtonText(juce::String::fromUTF8("\xc3\x97"));
    makeTransparent(clearButton);
    // The button takes no focus of its own, and its handler hands the focus straight back to the
    // field.
    clearButton.setWantsKeyboardFocus(false);
    clearButton.setTooltip("Clear the prompt");
    clearButton.onClick = [this]
    {
        // Emptied with a change message (clear() sends none), so that the choosers the prompt
        // had set come back; setText forgets the editor's undo history too.
        promptEditor.setText({}, true);
        promptEditor.grabKeyboardFocus();
        syncFieldChrome();
    };
    // Hidden until syncFieldChrome finds text in the field in AI mode.
    addChildComponent(clearButton);

    styleFieldLabel(promptLabel, "Prompt");
    addAndMakeVisible(promptLabel);
    styleFieldLabel(presetLabel, "Preset");
    addChildComponent(presetLabel);

    const auto& presets = progressionPresets();
    // A heading is added whenever a preset's family differs from the previous one's, so a family
    // split across the list gets two headings. Item ids are the preset index plus one, as
    // seedPresetFromSequence and updatePresetTooltip expect.
    for (size_t i = 0; i < presets.size(); ++i)
    {
        if (i == 0 || presets[i].family != presets[i - 1].family)
            presetBox.addSectionHeading(juce::String::fromUTF8(presets[i].family.c_str()));
        presetBox.addItem(juce::String::fromUTF8(presets[i].label().c_str()), int(i) + 1);
    }
    presetBox.setSelectedItemIndex(0, juce::dontSendNotification);
    presetBox.onChange = [this]
    {
        presetTake = 0;
        updatePresetTooltip();
    };
    updatePresetTooltip();
    addChildComponent(presetBox);

    styleFieldLabel(barsLabel, "Bars");
    addAndMakeVisible(barsLabel);
    barsBox.onChange = [this]
    {
        // The item id is the bar count itself; id 0 (nothing selected) writes nothing. showBars
        // selects without notification, so this runs for user picks only.
        if (const auto id = barsBox.getSelectedId(); id > 0 && barsAttachment != nullptr)
            barsAttachment->setValueAsCompleteGesture(float(id));
    };
    addAndMakeVisible(barsBox);
    if (auto* bars = parameters.getParameter("bars"))
    {
        barsAttachment = std::make_unique<juce::ParameterAttachment>(
            *bars,
            [this](float value)
            {
                // Runs on each parameter change and once at once through sendInitialUpdate; a bar
                // count stated in the prompt stays on screen over the parameter's value.
                paramBars = juce::roundToInt(value);
                showBars(promptBars.value_or(paramBars));
            });
        barsAttachment->sendInitialUpdate();
    }

    styleFieldLabel(chordsLabel, "Chords");
    addAndMakeVisible(chordsLabel);
    // Item id 1 is Auto and id n + 1 is n chords, for 1 to 16; syncPromptOverrides relies on this
    // offset.
    chordsBox.addItem("Auto", 1);
    for (int count = 1; count <= 16; ++count)
        chordsBox.addItem(juce::String(count), count + 1);
    addAndMakeVisible(chordsBox);
    // Kept so syncPromptOverrides can put the chooser back to the parameter's value once the
    // prompt stops overriding it.
    chordsParameter = parameters.getParameter("chords");
    if (chordsParameter != nullptr)
        chordsAttachment =
            std::make_unique<juce::ComboBoxParameterAttachment>(*chordsParameter, chordsBox);

    generateButton.setButtonText("Generate");
    generateButton.setTooltip(
        "Send the prompt. Edit it to revise the progression; press again for another take.");
    generateButton.onClick = [this]
    {
        triggerGenerate();
    };
    addAndMakeVisible(generateButton);

    keyButton.setWantsKeyboardFocus(false);
    keyButton.onClick = [this]
    {
        if (onOpenSettings)
            onOpenSettings();
    };
    addChildComponent(keyButton);

    // Starts in AI mode with the switch off, then runs the same syncing as setComposeMode, without
    // the notification.
    modeSwitch.setToggleState(false, juce::dontSendNotification);
    applyModeVisibility();
    syncPromptOverrides();
    keyButton.setVisible(composeMode == ComposeMode::AI && keyPromptVisible);
    applyColours();
    syncFieldChrome();
}

PromptBar::~PromptBar()
{
    // The listener and timer go first, then the attachments, so no text, timer or parameter
    // callback reaches members on their way out.
    promptEditor.removeListener(this);
    stopTimer();
    chordsAttachment.reset();
    barsAttachment.reset();
}

void PromptBar::setComposeMode(ComposeMode mode, juce::NotificationType notification)
{
    const auto oldMode = composeMode;
    composeMode = mode;
    modeSwitch.setToggleState(mode == ComposeMode::Internal, juce::dontSendNotification);
    applyModeVisibility();
    syncPromptOverrides();
    keyButton.setVisible(composeMode == ComposeMode::AI && keyPromptVisible);
    applySideLabelColours();
    syncFieldChrome();
    resized();
    repaint();
    // Reports only a real change of mode, and never when the caller asked for no notification.
    if (notification != juce::dontSendNotification && mode != oldMode && onComposeModeChanged)
        onComposeModeChanged(mode);
}

void PromptBar::applyModeVisibility()
{
    const bool ai = composeMode == ComposeMode::AI;
    promptLabel.setVisible(ai);
    promptEditor.setVisible(ai);
    presetLabel.setVisible(!ai);
    presetBox.setVisible(!ai);
}

void PromptBar::setGenerating(bool shouldBeGenerating)
{
    // A repeated call changes nothing, so the glow does not restart from zero.
    if (shouldBeGenerating == generating)
        return;
    generating = shouldBeGenerating;
    // While busy the button becomes Cancel, drawn on the background colour instead of the accent;
    // triggerGenerate sends onCancel in this state.
    generateButton.setButtonText(generating ? "Cancel" : "Generate");
    generateButton.setColour(juce::TextButton::buttonColourId,
                             generating ? theme::palette().background : theme::palette().accent);
    if (generating)
    {
        // About 30 glow steps a second; timerCallback advances glowPhase and repaints.
        startTimer(33);
    }
    else
    {
        stopTimer();
        // Resetting the phase makes the next busy glow start from the same point.
        glowPhase = 0.0f;
    }
    syncFieldChrome();
    resized();
    repaint();
}

void PromptBar::setKeyPrompt(bool show, const juce::String& providerDisplayName)
{
    keyPromptVisible = show;
    // The text is set even when the button stays hidden; it shows only in AI mode, and resized
    // then gives it room in the caption row.
    keyButton.setButtonText("Add " + providerDisplayName + " key");
    keyButton.setTooltip(
        "No key yet, so AI mode is answering from the built-in engine. Opens Settings.");
    applyModeVisibility();
    syncPromptOverrides();
    keyButton.setVisible(composeMode == ComposeMode::AI && keyPromptVisible);
    resized();
}

void PromptBar::syncPromptOverrides()
{
    // Overrides are cleared first and Internal mode never parses the prompt, so switching to
    // Internal gives both choosers back their parameter values.
    promptBars.reset();
    promptChords.reset();
    if (composeMode == ComposeMode::AI)
    {
        const auto spec = parsePrompt(promptEditor.getText().toStdString());
        if (spec.barsStated)
            promptBars = spec.bars;
        if (spec.chordCountStated)
            promptChords = spec.chordCount;
    }

    // Shows the prompt's bar count when stated, else paramBars, and disables the chooser while the
    // prompt decides.
    showBars(promptBars.value_or(paramBars));
    barsBox.setEnabled(!promptBars.has_value());
    barsBox.setTooltip(promptBars.has_value() ? barsOverriddenTip : barsNormalTip);

    if (promptChords.has_value())
    {
        // A stated count from 1 to 16 selects its item; any other count, such as 20, is shown as
        // plain text on the chooser with no item selected.
        if (chordsBox.indexOfItemId(*promptChords + 1) >= 0)
            chordsBox.setSelectedId(*promptChords + 1, juce::dontSendNotification);
        else
            chordsBox.setText(juce::String(*promptChords), juce::dontSendNotification);
    }
    else if (chordsParameter != nullptr)
    {
        // Back to the parameter's own count: its real value plus one is the item id, so 0 selects
        // Auto.
        const auto value = chordsParameter->convertFrom0to1(chordsParameter->getValue());
        chordsBox.setSelectedId(juce::roundToInt(value) + 1, juce::dontSendNotification);
    }

    if (composeMode == ComposeMode::Internal)
    {
        chordsBox.setEnabled(false);
        chordsBox.setTooltip(chordsInternalTip);
    }
    else
    {
        chordsBox.setEnabled(!promptChords.has_value());
        chordsBox.setTooltip(promptChords.has_value() ? chordsOverriddenTip : chordsNormalTip);
    }
}

void PromptBar::showBars(int bars)
{
    const auto& choices = barChoices();
    const bool listed = std::find(choices.begin(), choices.end(), bars) != choices.end();
    const int items = barsBox.getNumItems();
    // The chooser already fits when it holds the 12 fixed items and the count is one of them, or
    // 13 items with the count as the extra one, provided that count's id is present.
    const bool keep = (items == 12 && listed) || (items == 13 && !listed);
    if (!(keep && barsBox.indexOfItemId(bars) >= 0))
    {
        barsBox.clear(juce::dontSendNotification);
        // Rebuilds in ascending order: an unlisted count goes in before the first larger choice,
        // so 5 lands between 4 and 6, and a count above 64 goes at the end.
        bool inserted = listed;
        for (const int choice : choices)
        {
            if (!inserted && bars < choice)
            {
                barsBox.addItem(juce::String(bars), bars);
                inserted = true;
            }
            barsBox.addItem(juce::String(choice), choice);
        }
        if (!inserted)
            barsBox.addItem(juce::String(bars), bars);
    }
    // Selected quietly so the Bars onChange does not write the shown value into the parameter.
    barsBox.setSelectedId(bars, juce::dontSendNotification);
}

void PromptBar::syncFieldChrome()
{
    // Whitespace-only text counts as empty, matching triggerGenerate, which sends the trimmed
    // prompt.
    const bool hasText = promptEditor.getText().trim().isNotEmpty();
    const bool ai = composeMode == ComposeMode::AI;
    clearButton.setVisible(hasText && ai && !generating);
    promptEditor.setReadOnly(generating);
    // Generate stays enabled in Internal mode and while busy, so Cancel can be pressed; in AI mode
    // it needs text.
    generateButton.setEnabled(!ai || generating || hasText);
    // Repaints only the prompt field, clipped to the bar.
    repaint(fieldBounds.getIntersection(getLocalBounds()));
}

void PromptBar::seedPresetFromSequence(const Sequence& sequence)
{
    const auto& presets = progressionPresets();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // A preset id with no match leaves the current selection and tooltip as they are.
        if (presets[i].id == sequence.presetId)
        {
            presetBox.setSelectedId(int(i) + 1, juce::dontSendNotification);
            updatePresetTooltip();
            return;
        }
    }
}

void PromptBar::updatePresetTooltip()
{
    const auto& presets = progressionPresets();
    if (presets.empty())
        return;
    // The id is clamped into 1 to the preset count, so with nothing selected (id 0) the first
    // preset's description is shown.
    const int id = std::min(presetBox.getSelectedId(), int(presets.size()));
    const auto index = size_t(std::max(id, 1) - 1);
    presetBox.setTooltip(juce::String::fromUTF8(presets[index].description.c_str()));
}

void PromptBar::triggerGenerate()
{
    // A press while busy, from the button or Return, cancels instead of starting another
    // generation.
    if (generating)
    {
        if (onCancel)
            onCancel();
        return;
    }
    if (composeMode == ComposeMode::Internal)
    {
        if (onGenerateInternal)
            onGenerateInternal();
        return;
    }
    const auto prompt = promptEditor.getText().trim();
    // A blank prompt sends nothing.
    if (prompt.isNotEmpty() && onGenerate)
        onGenerate(prompt);
}

void PromptBar::timerCallback()
{
    // 0.08 rad per 33 ms tick wraps after about 79 ticks; paint doubles the phase, so one pulse of
    // the glow lasts about 39 ticks, roughly 1.3 s.
    glowPhase += 0.08f;
    if (glowPhase > twoPi)
        glowPhase -= twoPi;
    repaint();
}

void PromptBar::textEditorTextChanged(juce::TextEditor&)
{
    syncFieldChrome();
    syncPromptOverrides();
}

void PromptBar::textEditorFocusLost(juce::TextEditor&)
{
    // Repaints the field so paint drops the focus outline.
    repaint(fieldBounds);
}

void PromptBar::paint(juce::Graphics& g)
{
    const auto& palette = theme::palette();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(palette.panel);
    g.fillRoundedRectangle(bounds, 8.0f);

    if (composeMode == ComposeMode::AI)
    {
        const auto field = fieldBounds.toFloat();
        g.setColour(palette.control);
        g.fillRoundedRectangle(field, 5.0f);
        // The outline shows while the editor or any child of it has focus; the half-pixel inset
        // keeps the 1 px line inside the field.
        if (promptEditor.hasKeyboardFocus(true))
        {
            g.setColour(palette.accent.withAlpha(juce::uint8(0xA6)));
            g.drawRoundedRectangle(field.getX() + 0.5f, field.getY() + 0.5f,
                                   std::max(0.0f, field.getWidth() - 1.0f),
                                   std::max(0.0f, field.getHeight() - 1.0f), 5.0f, 1.0f);
        }
    }

    if (generating)
    {
        // Alpha pulses between 0.35 and 0.60; at phase 0 it is 0.475, about 121 of 255.
        const float a = 0.35f + 0.25f * (0.5f + 0.5f * std::sin(2.0f * glowPhase));
        g.setColour(palette.accent.withAlpha(juce::uint8(juce::roundToInt(a * 255.0f))));
        g.drawRoundedRectangle(bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                               std::max(0.0f, bounds.getWidth() - 1.0f),
                               std::max(0.0f, bounds.getHeight() - 1.0f), 8.0f, 1.4f);
    }
}

void PromptBar::applySideLabelColours()
{
    const auto& palette = theme::palette();
    const bool ai = composeMode == ComposeMode::AI;
    // The chosen mode's label gets the full text colour and the other one is muted.
    aiLabel.setColour(juce::TextButton::textColourOffId, ai ? palette.text : palette.textMuted);
    internalLabel.setColour(juce::TextButton::textColourOffId,
                            ai ? palette.textMuted : palette.text);
    aiLabel.repaint();
    internalLabel.repaint();
}

void PromptBar::applyColours()
{
    const auto& palette = theme::palette();
    for (auto* label : {&promptLabel, &presetLabel, &barsLabel, &chordsLabel})
        label->setColour(juce::Label::textColourId, palette.textMuted);
    for (auto* button : {&aiLabel, &internalLabel, &clearButton})
    {
        button->setColour(juce::TextButton::textColourOffId, palette.textMuted);
        button->setColour(juce::TextButton::textColourOnId, palette.text);
    }
    applySideLabelColours();

    promptEditor.setColour(juce::TextEditor::textColourId, palette.text);
    // Recolours text already typed, which the colour id alone leaves in the old colour.
    promptEditor.applyColourToAllText(palette.text);
    promptEditor.setTextToShowWhenEmpty("Describe the mood, style, or exactly what you want" +
                                            juce::String::fromUTF8("\xe2\x80\xa6"),
                                        palette.textMuted);

    // Same colour rule as setGenerating, so a theme change keeps the busy look.
    generateButton.setColour(juce::TextButton::buttonColourId,
                             generating ? palette.background : palette.accent);
    keyButton.setColour(juce::TextButton::buttonColourId, palette.background);
    keyButton.setColour(juce::TextButton::textColourOffId, palette.accent);
    repaint();
}

void PromptBar::lookAndFeelChanged()
{
    applyColours();
}

void PromptBar::resized()
{
    // For an 800 x 60 bar: margins of 16 and 8 leave w = 768 and h = 44, captions lh = 12, gap 2,
    // and a 36 px control row at rowY 22.
    const int W = getWidth();
    const int H = getHeight();
    const int w = std::max(0, W - 32);
    const int h = std::max(0, H - 16);
    const int lh = std::min(12, h);
    const int gap = std::min(2, h - lh);
    const int rh = std::min(36, h - lh - gap);
    const int rowY = 8 + lh + gap;

    // The control row, taken from the right.
    juce::Rectangle<int> row(16, rowY, w, rh);
    generateButton.setBounds(takeRight(row, 112));
    takeRight(row, 8);
    chordsBox.setBounds(takeRight(row, 76));
    takeRight(row, 8);
    barsBox.setBounds(takeRight(row, 64));
    takeRight(row, 8);
    // R is what is left of the row for the mode switch and the field, 492 in the 800 px example.
    const int R = row.getWidth();

    // The caption row, so each caption sits above its chooser.
    juce::Rectangle<int> captions(16, 8, std::max(0, w - 120), lh);
    // The caption row ends 120 px short, the Generate button and its gap, so the Chords and Bars
    // captions take the widths of their choosers and L matches R.
    chordsLabel.setBounds(takeRight(captions, 76));
    takeRight(captions, 8);
    barsLabel.setBounds(takeRight(captions, 64));
    takeRight(captions, 8);
    const int L = captions.getWidth();

    // The mode switch at the left of the control row; the field takes the rest.
    const int mw = std::min(168, R);
    // In the example mw = 168 and the field starts at x 192 with width 316; on a narrow bar the
    // gap and then the field shrink to zero first.
    const int modeGap = std::min(8, R - mw);
    const juce::Rectangle<int> field(16 + mw + modeGap, rowY, R - mw - modeGap, rh);

    const int aw = std::min(58, R);
    aiLabel.setBounds(16, rowY, aw, rh);
    // The switch keeps its 44 x 28 size; when the mode area is too narrow, sw shrinks and the
    // switch shifts left by half the shortfall, and the Internal label gets what remains, 66 px in
    // the example.
    const int sw = std::min(44, mw - aw);
    modeSwitch.setBounds(16 + aw - (44 - sw) / 2, rowY + (rh - 28) / 2, 44, 28);
    internalLabel.setBounds(16 + aw + sw, rowY, mw - aw - sw, rh);

    // 176 is the full mode area plus its gap, so the field caption starts above the field.
    const int captionIndent = std::min(176, L);
    juce::Rectangle<int> fieldCaption(16 + captionIndent, 8, L - captionIndent, lh);

    if (composeMode == ComposeMode::Internal)
    {
        // No field area in Internal mode, so paint draws no field and the preset chooser takes the
        // field's place.
        fieldBounds = {};
        presetLabel.setBounds(fieldCaption);
        presetBox.setBounds(field);
        return;
    }

    if (keyButton.isVisible())
    {
        // The key prompt takes the right of the field caption: its best text width plus 12, at
        // most half the caption.
        const int best = keyButton.getBestWidthForHeight(lh) + 12;
        const int width = std::min({best, fieldCaption.getWidth() / 2, fieldCaption.getWidth()});
        keyButton.setBounds(takeRight(fieldCaption, width).withY(8).withHeight(lh));
    }
    promptLabel.setBounds(fieldCaption);
    fieldBounds = field;
    // The clear button is centred in the field's last 30 px and the editor keeps the rest, so
    // typed text never runs under it.
    const int clearWidth = std::min(30, field.getWidth());
    const auto clearArea = field.withLeft(field.getRight() - clearWidth);
    clearButton.setBounds(juce::Rectangle<int>(30, 30).withCentre(clearArea.getCentre()));
    promptEditor.setBounds(field.withWidth(field.getWidth() - clearWidth));
    theme::centreEditorText(promptEditor, 12);
}

} // namespace lumvey

/*
 * Builds and runs the row of chord fields: a symbol editor and choosers for quality, inversion and
 * slash bass. refreshFromContext loads every field from the step at stepIndex in sequence while
 * the updating flag is set, so the handlers ignore that loading. Each user edit starts from
 * chordToEdit, changes one part, and reports the whole chord through applyChord to onChordChanged.
 * The row shows the change only when refreshFromContext runs again. Chooser ids are offset from
 * their values because a ComboBox id of 0 means nothing selected: quality and inversion add 1, and
 * bass pitch classes add 2.
 */
#include "ui/ChordInspector.h"

#include "core/ChordQuality.h"
#include "core/Key.h"
#include "core/RomanNumerals.h"
#include "ui/Theme.h"

#include <algorithm>

namespace lumvey
{
namespace
{

// The bass chooser's dash item; pitch classes 0 to 11 take ids 2 to 13 after it.
constexpr int noBassId = 1;

juce::String chordPlaceholder()
{
    return juce::String::fromUTF8("Fmaj7 or ii7\xe2\x80\xa6");
}

juce::String inversionName(int inversion)
{
    static const char* const firstNames[] = {"Root", "1st", "2nd", "3rd"};
    // Inversions 0 to 3 come from the table; higher ones get a number, so 5 gives "5th".
    if (inversion < 4)
        return firstNames[inversion];
    return juce::String(inversion) + "th";
}

// Lays boxes left to right in a row, each cut to what is left of the width budget.
class RowCursor
{
public:
    // Each take moves x right by the width it grants. With a budget of 100, take(52) gives 52
    // pixels, take(168) gets the remaining 48, and any later take gives a zero-width box at the
    // right end.
    RowCursor(int x, int y, int budget, int height) : x(x), y(y), left(budget), height(height) {}

    juce::Rectangle<int> take(int width)
    {
        const int w = std::min(width, left);
        juce::Rectangle<int> box(x, y, w, height);
        x += w;
        left -= w;
        return box;
    }

    // Hands out whatever width is still left.
    juce::Rectangle<int> rest() { return take(left); }

private:
    int x, y, left, height;
};

} // namespace

ChordInspector::ChordInspector()
{
    const auto& palette = theme::palette();

    styleFieldLabel(chordCaption, "Chord");
    styleFieldLabel(qualityCaption, "Quality");
    styleFieldLabel(inversionCaption, "Inversion");
    styleFieldLabel(bassCaption, "Bass");
    for (auto* caption : {&chordCaption, &qualityCaption, &inversionCaption, &bassCaption})
        addAndMakeVisible(*caption);

    symbolEditor.setFont(theme::fonts::sansSerif(13.0f, false, 0.0f));
    symbolEditor.setSelectAllWhenFocused(true);
    symbolEditor.setEscapeAndReturnKeysConsumed(true);
    symbolEditor.setTooltip("Type a chord symbol or roman numeral. Enter to apply.");
    symbolEditor.setTextToShowWhenEmpty(chordPlaceholder(), palette.textMuted);
    symbolEditor.onReturnKey = [this]
    {
        commitFromSymbol();
    };
    // Skipped while fields are being loaded or the component is being destroyed, when focus can
    // move without the user.
    symbolEditor.onFocusLost = [this]
    {
        if (!updating)
            commitFromSymbol();
    };
    // Escape throws the typed text away.
    symbolEditor.onEscapeKey = [this]
    {
        refreshFromContext();
    };
    addAndMakeVisible(symbolEditor);

    // Items follow the order of allChordQualities; a quality with an empty symbol suffix is listed
    // as "maj".
    for (const auto quality : allChordQualities())
    {
        const auto suffix = qualitySymbolSuffix(quality);
        qualityBox.addItem(suffix.empty() ? juce::String("maj") : juce::String(std::string(suffix)),
                           static_cast<int>(quality) + 1);
    }
    qualityBox.setTooltip("Chord quality");
    qualityBox.onChange = [this]
    {
        qualityChosen();
    };
    addAndMakeVisible(qualityBox);

    inversionBox.setTooltip("Inversion");
    inversionBox.onChange = [this]
    {
        inversionChosen();
    };
    addAndMakeVisible(inversionBox);

    bassBox.setTooltip("Slash bass. Overrides inversion when set.");
    bassBox.onChange = [this]
    {
        bassChosen();
    };
    addAndMakeVisible(bassBox);

    romanLabel.setFont(theme::fonts::sansSerif(10.5f, true, 0.1f));
    romanLabel.setColour(juce::Label::textColourId, palette.textSecondary);
    romanLabel.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(romanLabel);

    errorLabel.setFont(theme::fonts::sansSerif(13.0f, false, 0.0f));
    errorLabel.setColour(juce::Label::textColourId, palette.error);
    errorLabel.setJustificationType(juce::Justification::centredLeft);
    addChildComponent(errorLabel);

    // The bass box starts empty, so this call fills it even though flats matches the default; the
    // four inversion items stand until a chord with another note count is loaded.
    rebuildBassItems(false);
    rebuildInversionItems(4);
    refreshFromContext();
}

ChordInspector::~ChordInspector()
{
    // Losing the focus while the editor is torn down must not report anything.
    updating = true;
}

// Null without a sequence, or when stepIndex falls outside its steps.
const Step* ChordInspector::validStep() const
{
    if (sequence == nullptr || stepIndex < 0 ||
        stepIndex >= static_cast<int>(sequence->steps.size()))
        return nullptr;
    return &sequence->steps[static_cast<size_t>(stepIndex)];
}

// A rest or an invalid step yields a default-constructed Chord for the choosers to modify.
Chord ChordInspector::chordToEdit() const
{
    const auto* step = validStep();
    if (step != nullptr && step->chord)
        return *step->chord;
    return {};
}

void ChordInspector::showError(const juce::String& text)
{
    errorLabel.setText(text, juce::dontSendNotification);
    errorLabel.setVisible(true);
}

void ChordInspector::clearError()
{
    errorLabel.setVisible(false);
    errorLabel.setText({}, juce::dontSendNotification);
}

void ChordInspector::refreshFromContext()
{
    // Held for the whole load, so the editor's focus handler and the chooser handlers treat these
    // changes as not coming from the user.
    const juce::ScopedValueSetter<bool> loading(updating, true);
    const auto& palette = theme::palette();

    clearError();

    const auto* step = validStep();
    // Three cases follow: no step clears and disables everything, a rest enables only the editor,
    // and a chord fills every field.
    const bool rest = step != nullptr && !step->chord;
    symbolEditor.setEnabled(step != nullptr);
    for (auto* box : {&qualityBox, &inversionBox, &bassBox})
        box->setEnabled(step != nullptr && !rest);

    if (step == nullptr)
    {
        symbolEditor.setText({}, false);
        symbolEditor.setTextToShowWhenEmpty("Select a chord to edit", palette.textMuted);
        romanLabel.setText({}, juce::dontSendNotification);
        qualityBox.setSelectedId(0, juce::dontSendNotification);
        inversionBox.setSelectedId(0, juce::dontSendNotification);
        bassBox.setSelectedId(noBassId, juce::dontSendNotification);
        return;
    }

    const bool flats = keyPrefersFlats(sequence->key);
    // Bass names follow the key's spelling in both the rest and the chord cases.
    rebuildBassItems(flats);

    if (rest)
    {
        symbolEditor.setText({}, false);
        symbolEditor.setTextToShowWhenEmpty("Type a chord to replace this rest", palette.textMuted);
        romanLabel.setText("REST", juce::dontSendNotification);
        qualityBox.setSelectedId(0, juce::dontSendNotification);
        inversionBox.setSelectedId(0, juce::dontSendNotification);
        bassBox.setSelectedId(noBassId, juce::dontSendNotification);
        return;
    }

    const Chord& chord = *step->chord;
    symbolEditor.setTextToShowWhenEmpty(chordPlaceholder(), palette.textMuted);
    // The list is resized before the inversion id is set, so that id is present in it.
    rebuildInversionItems(chord.noteCount());
    symbolEditor.setText(juce::String(chord.symbol(flats)), false);
    qualityBox.setSelectedId(static_cast<int>(chord.quality) + 1, juce::dontSendNotification);
    inversionBox.setSelectedId(chord.inversion + 1, juce::dontSendNotification);
    // Bass pitch class p shows as item p + 2, so 7 is id 9; no slash bass selects the dash.
    bassBox.setSelectedId(chord.slashBass ? *chord.slashBass + 2 : noBassId,
                          juce::dontSendNotification);
    romanLabel.setText(juce::String(chord.roman), juce::dontSendNotification);
}

void ChordInspector::commitFromSymbol()
{
    if (updating || stepIndex < 0 || sequence == nullptr)
        return;

    // Non-empty text is parsed against the key; on failure the error shows and the step is left as
    // it was.
    const auto text = symbolEditor.getText().trim();
    if (text.isNotEmpty())
    {
        if (auto chord = parseUserChord(text.toStdString(), sequence->key))
        {
            clearError();
            applyChord(*chord);
        }
        else
        {
            showError("Could not read that chord");
        }
        return;
    }

    // Empty text is accepted silently on a rest and is an error on a chord step.
    const auto* step = validStep();
    if (step != nullptr && !step->chord)
    {
        clearError();
        return;
    }
    showError("Type a chord, or Rest to add silence");
}

void ChordInspector::applyChord(const Chord& chord)
{
    if (onChordChanged)
        onChordChanged(stepIndex, chord);
}

void ChordInspector::qualityChosen()
{
    if (updating || stepIndex < 0)
        return;
    const int id = qualityBox.getSelectedId();
    if (id <= 0)
        return;
    auto chord = chordToEdit();
    chord.quality = static_cast<ChordQuality>(id - 1);
    // Keeps the inversion within the new chord's notes: a third inversion of a four-note chord
    // changed to a three-note quality becomes 2. The max with 1 keeps the upper bound at 0 or more
    // when noteCount is 0.
    const int highest = std::max(1, chord.noteCount()) - 1;
    chord.inversion = std::clamp(chord.inversion, 0, highest);
    applyChord(chord);
}

void ChordInspector::inversionChosen()
{
    if (updating || stepIndex < 0)
        return;
    const int id = inversionBox.getSelectedId();
    if (id <= 0)
        return;
    auto chord = chordToEdit();
    chord.inversion = id - 1;
    // Choosing an inversion pins it and drops any slash bass, because a slash bass overrides the
    // inversion.
    chord.inversionPinned = true;
    chord.slashBass.reset();
    applyChord(chord);
}

void ChordInspector::bassChosen()
{
    if (updating || stepIndex < 0)
        return;
    const int id = bassBox.getSelectedId();
    auto chord = chordToEdit();
    // Ids 2 to 13 map back to pitch classes 0 to 11 and return the chord to an unpinned root
    // position; the dash, or no selection, clears the slash bass.
    if (id >= 2 && id <= 13)
    {
        chord.slashBass = id - 2;
        chord.inversion = 0;
        chord.inversionPinned = false;
    }
    else
    {
        chord.slashBass.reset();
    }
    applyChord(chord);
}

void ChordInspector::rebuildBassItems(bool flats)
{
    // Skipped when the spelling is unchanged and the box already holds more than the dash.
    if (flats == bassNamesUseFlats && bassBox.getNumItems() > 1)
        return;
    bassNamesUseFlats = flats;
    // The ids are the same in both spellings, so the chosen bass survives the rebuild; with none
    // chosen the dash is selected.
    const int remembered = bassBox.getSelectedId();
    bassBox.clear(juce::dontSendNotification);
    bassBox.addItem(juce::String::fromUTF8("\xe2\x80\x94"), noBassId);
    for (int pc = 0; pc < 12; ++pc)
        bassBox.addItem(juce::String(noteName(pc, flats)), pc + 2);
    bassBox.setSelectedId(remembered >= 2 ? remembered : noBassId, juce::dontSendNotification);
}

void ChordInspector::rebuildInversionItems(int noteCount)
{
    // At least one item, even for a chord reporting no notes.
    const int n = std::max(1, noteCount);
    if (inversionBox.getNumItems() == n)
        return;
    const int remembered = inversionBox.getSelectedId();
    inversionBox.clear(juce::dontSendNotification);
    for (int i = 0; i < n; ++i)
        inversionBox.addItem(inversionName(i), i + 1);
    // Keeps the old choice within 1 to n: a remembered id of 4 with n = 3 selects 3, and no
    // previous choice selects 1.
    inversionBox.setSelectedId(std::min(n, std::max(1, remembered)), juce::dontSendNotification);
}

void ChordInspector::resized()
{
    // Centres a 28-pixel row: for a height of 40, y is 6 and the row is 28 tall; below 28 the row
    // fills the height. 16 pixels stay free at each side.
    const int y = std::max(0, (getHeight() - 28) / 2);
    RowCursor row(16, y, std::max(0, getWidth() - 32), std::max(0, getHeight() - 2 * y));

    // The fixed widths down to the error label add to 796 pixels; the roman label takes what is
    // left, and on a narrower row the later boxes shrink to nothing.
    chordCaption.setBounds(row.take(52));
    symbolEditor.setBounds(row.take(168));
    theme::centreEditorText(symbolEditor, 10);
    row.take(8);
    qualityCaption.setBounds(row.take(56));
    qualityBox.setBounds(row.take(92));
    row.take(8);
    inversionCaption.setBounds(row.take(72));
    inversionBox.setBounds(row.take(72));
    row.take(8);
    bassCaption.setBounds(row.take(40));
    bassBox.setBounds(row.take(72));
    row.take(8);
    errorLabel.setBounds(row.take(140));
    romanLabel.setBounds(row.rest());
}

void ChordInspector::paint(juce::Graphics& g)
{
    g.setColour(theme::palette().panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);
}

void ChordInspector::lookAndFeelChanged()
{
    const auto& palette = theme::palette();
    // Every label gets the muted colour first; the roman and error labels then get their own.
    for (auto* label : {&chordCaption, &qualityCaption, &inversionCaption, &bassCaption,
                        &romanLabel, &errorLabel})
        label->setColour(juce::Label::textColourId, palette.textMuted);
    romanLabel.setColour(juce::Label::textColourId, palette.textSecondary);
    errorLabel.setColour(juce::Label::textColourId, palette.error);
    symbolEditor.setColour(juce::TextEditor::textColourId, palette.text);
    // setColour affects text entered afterwards; this recolours the text already in the editor.
    symbolEditor.applyColourToAllText(palette.text);
    repaint();
}

} // namespace lumvey

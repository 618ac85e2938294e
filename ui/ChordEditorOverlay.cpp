/*
 * Builds the chord editor overlay and keeps its children in step with the snapshot it is given.
 * The owner sets `sequence` and `stepIndex` and calls refresh, which pushes the step into the
 * inspector, the piano roll and, on the Explore tab, the explorer panel, and closes the overlay
 * once the step is no longer a chord. Edits leave the overlay only through the on... callbacks,
 * each tagged with the current stepIndex; navigation moves stepIndex itself, refreshes, then fires
 * onSelectStep. resized stacks a header, the inspector row and a tab row down a column and gives
 * the rest to the roll and explorer, of which setTab shows one.
 */
#include "ui/ChordEditorOverlay.h"

#include "core/ChordExplorer.h"
#include "core/ChordSteps.h"
#include "core/Key.h"
#include "core/StepChordEdits.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumvey
{
namespace
{

// Radio group for the two tab buttons, so that toggling one lets the other go; the explorer's
// family buttons use a different group.
constexpr int tabRadioGroup = 7300;
// Caps on the panel's outer size; the drawn panel is these less backdropMargin, so at most 960 by
// 520.
constexpr int maxPanelWidth = 984;
constexpr int maxPanelHeight = 544;
constexpr int backdropMargin = 24;
constexpr int contentMargin = 16;
constexpr int headerHeight = 48;
// The three navigation buttons sit 32 apart, so the group spans 64 + 28 = 92 pixels, which is
// navigationGroupWidth.
constexpr int navigationButtonSize = 28;
constexpr int navigationGroupWidth = 92;

// Keeps a button from taking the keyboard focus, either on its own or when clicked.
void keepFocusAway(juce::Button& button)
{
    button.setWantsKeyboardFocus(false);
    button.setMouseClickGrabsKeyboardFocus(false);
}

// Hands rows out from the top of a column, each cut to the height that is left.
class ColumnCursor
{
public:
    // A negative height counts as zero, so the column never starts with negative room.
    ColumnCursor(int y, int height) : y(y), left(std::max(0, height)) {}

    // Returns a row's top and height, clipped to the room left; once the room is used up each row
    // has height zero at the same top. For ColumnCursor(100, 60), take(48) gives (100, 48) and
    // take(40) then gives (148, 12).
    std::pair<int, int> take(int height)
    {
        const int h = std::min(height, left);
        const auto row = std::pair{y, h};
        y += h;
        left -= h;
        return row;
    }

    int remaining() const { return left; }
    int top() const { return y; }

private:
    int y, left;
};

} // namespace

// The overlay starts hidden on the Notes tab: the roll, play and reset buttons are shown and the
// explorer is added without being shown.
ChordEditorOverlay::ChordEditorOverlay() : pianoRoll(std::make_unique<PianoRoll>())
{
    const auto& palette = theme::palette();

    struct ButtonSetup
    {
        juce::TextButton& button;
        juce::String text;
        const char* tooltip;
    };
    // The references bind to member buttons, which are already constructed when this body runs.
    const ButtonSetup setups[] = {
        {notesTabButton, "Notes", "Edit this chord's notes by hand (E)"},
        {exploreTabButton, "Explore", "Browse and hear alternatives to this chord (E)"},
        {previousButton, juce::String::fromUTF8("\xe2\x86\x90"), "Previous chord"},
        {nextButton, juce::String::fromUTF8("\xe2\x86\x92"), "Next chord"},
        {closeButton, juce::String::fromUTF8("\xc3\x97"), "Close (Esc)"},
        {resetButton, "Reset to chord", "Drop the hand-placed notes and voice the chord again"},
        {playButton, "Play chord", "Hear this chord"},
    };
    for (const auto& setup : setups)
    {
        setup.button.setButtonText(setup.text);
        setup.button.setTooltip(setup.tooltip);
        // Keys keep reaching the editor's key handler.
        keepFocusAway(setup.button);
    }

    notesTabButton.onClick = [this]
    {
        setTab(Tab::Notes);
    };
    exploreTabButton.onClick = [this]
    {
        setTab(Tab::Explore);
    };
    previousButton.onClick = [this]
    {
        previousChord();
    };
    nextButton.onClick = [this]
    {
        nextChord();
    };
    closeButton.onClick = [this]
    {
        close();
    };
    // Reset and play only pass the current step to the owner, and do nothing when no handler is
    // set.
    resetButton.onClick = [this]
    {
        if (onResetNotes)
            onResetNotes(stepIndex);
    };
    playButton.onClick = [this]
    {
        if (onPlayChord)
            onPlayChord(stepIndex);
    };

    // setTab later sets both toggle states without notification, so they always match `tab`
    // however the tab was chosen.
    for (auto* button : {&notesTabButton, &exploreTabButton})
    {
        button->setClickingTogglesState(true);
        button->setRadioGroupId(tabRadioGroup);
    }
    notesTabButton.setToggleState(true, juce::dontSendNotification);

    hintLabel.setFont(theme::fonts::sansSerif(9.5f, true, 0.13f));
    hintLabel.setJustificationType(juce::Justification::centredLeft);
    hintLabel.setColour(juce::Label::textColourId, palette.textSecondary);

    resetButton.setColour(juce::TextButton::buttonColourId, palette.background);

    for (auto* child : std::initializer_list<juce::Component*>{
             &previousButton, &nextButton, &closeButton, &resetButton, &playButton, &notesTabButton,
             &exploreTabButton, &hintLabel, &inspector, pianoRoll.get()})
        addAndMakeVisible(child);
    // Hidden because the first tab is Notes; setTab shows it for Explore.
    addChildComponent(explorer);

    // Edits from the roll go out as the full note list together with the step being edited.
    pianoRoll->onChange = [this](std::vector<EditedNote> notes)
    {
        if (onNotesEdited)
            onNotesEdited(stepIndex, std::move(notes));
    };
    // A single note heard while editing is sent as a one-pitch list.
    pianoRoll->onPreviewNote = [this](int pitch)
    {
        if (onPreviewNotes)
            onPreviewNotes({pitch});
    };

    // Stays hidden until the owner shows it; close does nothing while hidden.
    setVisible(false);
}

ChordEditorOverlay::~ChordEditorOverlay() = default;

// Null without a snapshot, for an index out of range, or for a rest; otherwise a pointer into the
// snapshot's steps, valid while `sequence` holds that snapshot.
const Step* ChordEditorOverlay::chordStep() const
{
    if (sequence == nullptr || stepIndex < 0 ||
        stepIndex >= static_cast<int>(sequence->steps.size()))
        return nullptr;
    const auto& step = sequence->steps[static_cast<size_t>(stepIndex)];
    return step.chord ? &step : nullptr;
}

// Asks the owner to stop the sound, then clears the explorer's playing marker, repainting the
// cards only if one was set.
void ChordEditorOverlay::stopExplorerAudition()
{
    if (explorer.onStopAudition)
        explorer.onStopAudition();
    if (explorer.auditionedCard >= 0)
    {
        explorer.auditionedCard = -1;
        explorer.cards->repaint();
    }
}

void ChordEditorOverlay::close()
{
    if (!isVisible())
        return;
    // The preview stops before the overlay hides, so no sound outlives the tab that started it.
    if (tab == Tab::Explore)
        stopExplorerAudition();
    setVisible(false);
    if (onClose)
        onClose();
}

// With no snapshot the list is empty, so both navigation searches find nothing.
const std::vector<int>& ChordEditorOverlay::chordSteps()
{
    return indexedChordSteps.get(
        sequence,
        [this] { return sequence != nullptr ? chordStepIndices(*sequence) : std::vector<int>{}; });
}

// Rests are skipped; there is no wrapping round.
void ChordEditorOverlay::previousChord()
{
    // Step 0 has nothing before it, so the search is skipped; otherwise a negative result means no
    // earlier chord, and goToChord ignores it.
    if (sequence != nullptr && stepIndex >= 1)
        goToChord(chordStepBefore(chordSteps(), stepIndex));
}

void ChordEditorOverlay::nextChord()
{
    // Past the last chord the search gives a negative index, which goToChord ignores.
    if (sequence != nullptr)
        goToChord(chordStepAfter(chordSteps(), stepIndex));
}

// The roll is recentred on the new chord's notes before the owner hears of the move.
void ChordEditorOverlay::goToChord(int index)
{
    if (index < 0)
        return;
    stepIndex = index;
    refresh(true);
    if (onSelectStep)
        onSelectStep(stepIndex);
}

void ChordEditorOverlay::setTab(Tab newTab)
{
    // Leaving Explore stops its preview; choosing Explore again keeps it playing.
    if (newTab != Tab::Explore && tab == Tab::Explore)
        stopExplorerAudition();

    tab = newTab;
    notesTabButton.setToggleState(tab == Tab::Notes, juce::dontSendNotification);
    exploreTabButton.setToggleState(tab == Tab::Explore, juce::dontSendNotification);

    // The roll, play, reset and hint belong to Notes; only the explorer belongs to Explore.
    const bool notes = tab == Tab::Notes;
    for (auto* child : std::initializer_list<juce::Component*>{pianoRoll.get(), &playButton,
                                                               &resetButton, &hintLabel})
        child->setVisible(notes);
    explorer.setVisible(tab == Tab::Explore);

    // A hidden overlay is not reloaded; a shown one keeps the roll's scroll and, as refresh loads
    // the explorer only on Explore, this is what fills it after switching there.
    if (isVisible())
        refresh(false);
}

void ChordEditorOverlay::refresh(bool resetView)
{
    // The inspector follows the snapshot first: when the step is gone, the symbol field then
    // holds no stale chord that losing the focus as the overlay hides could put back.
    inspector.sequence = sequence;
    inspector.stepIndex = stepIndex;
    inspector.refreshFromContext();

    const auto* step = chordStep();
    if (step == nullptr)
    {
        // The step was deleted or turned into a rest: an open overlay closes itself.
        close();
        return;
    }

    loadPianoRoll(*step, resetView);

    if (tab == Tab::Explore)
        loadExplorer(*step);

    // Reset is offered only once the step has hand-placed notes.
    resetButton.setEnabled(step->editedNotes.has_value());
    updateHint(*step);

    // The navigation buttons grey out at the first and last chord, matching what previousChord and
    // nextChord would do.
    previousButton.setEnabled(chordStepBefore(chordSteps(), stepIndex) >= 0);
    nextButton.setEnabled(chordStepAfter(chordSteps(), stepIndex) >= 0);

    repaint();
}

void ChordEditorOverlay::loadPianoRoll(const Step& step, bool resetView)
{
    // During a drag the roll keeps its own notes until the drag is committed, so an update
    // cannot pull a note from under the pointer.
    auto& roll = *pianoRoll;
    if (roll.noteDrag != PianoRoll::NoteDrag::None)
        return;

    // Hand-placed notes are used as they are; otherwise each voiced pitch becomes a note at offset
    // 0 lasting the whole step.
    std::vector<EditedNote> notes;
    if (step.editedNotes)
    {
        notes = *step.editedNotes;
    }
    else
    {
        notes.reserve(step.notes.notes.size());
        for (const int pitch : step.notes.notes)
            notes.push_back({pitch, 0, step.duration.ticks});
    }

    // The selected note is remembered by pitch and offset, since its index may change when the
    // list is replaced.
    std::optional<EditedNote> remembered;
    if (roll.selectedNote >= 0 && roll.selectedNote < static_cast<int>(roll.notes.size()))
        remembered = roll.notes[static_cast<size_t>(roll.selectedNote)];

    // The working and committed lists both start from the snapshot's notes.
    roll.notes = notes;
    roll.committedNotes = std::move(notes);
    // A zero-length step still gives the roll a length of one tick.
    roll.chordLength = std::max(step.duration.ticks, 1);
    // sequence is not null here: the step came from chordStep, which needs a snapshot.
    roll.key = sequence->key;
    roll.selectedNote = -1;

    // Searching from the end picks the last note with the same pitch and offset; with no match
    // nothing stays selected.
    if (remembered)
        for (int i = static_cast<int>(roll.notes.size()) - 1; i >= 0; --i)
        {
            const auto& note = roll.notes[static_cast<size_t>(i)];
            if (note.pitch == remembered->pitch && note.offset == remembered->offset)
            {
                roll.selectedNote = i;
                break;
            }
        }

    // Puts the top row half a screen above the middle of the lowest and highest pitch. With
    // pitches 60, 64 and 67 and 24 visible rows the top is (60 + 67) / 2 + 12 = 75 before the roll
    // clamps it; an empty roll starts at 72.
    if (resetView)
    {
        const int rows = roll.visibleRows();
        if (roll.notes.empty())
        {
            roll.topPitch = 72;
        }
        else
        {
            const auto [lowest, highest] = std::minmax_element(
                roll.notes.begin(), roll.notes.end(),
                [](const EditedNote& a, const EditedNote& b) { return a.pitch < b.pitch; });
            roll.topPitch = roll.clampTopPitch((lowest->pitch + highest->pitch) / 2 + rows / 2);
        }
    }
    roll.repaint();
}

// The selected and playing chords are read before `sequence` and `stepIndex` change, so card 0
// still gives the chord of the step being left.
void ChordEditorOverlay::loadExplorer(const Step& step)
{
    const int previousStep = explorer.stepIndex;
    const auto selectedChord = explorer.chordForCard(explorer.selectedCard);
    const auto auditionedChord = explorer.chordForCard(explorer.auditionedCard);

    explorer.sequence = sequence;
    explorer.stepIndex = stepIndex;
    explorer.voicing = voicingOptions;
    explorer.candidates = step.chord ? exploreAlternatives(*sequence, stepIndex, voicingOptions)
                                     : std::vector<ExploreCandidate>{};

    // If no candidate of the chosen family is left, the view falls back to Best fit and toggles
    // its button, so an empty filter never stays chosen.
    const bool familyLeft =
        std::any_of(explorer.candidates.begin(), explorer.candidates.end(),
                    [this](const ExploreCandidate& c)
                    { return static_cast<int>(c.family) == explorer.familyFilter; });
    if (explorer.familyFilter != -1 && !familyLeft)
    {
        explorer.familyFilter = -1;
        explorer.familyButtons[0].setToggleState(true, juce::dontSendNotification);
    }
    // shown is rebuilt before cards are matched, because card indices count into it.
    explorer.rebuildShown();

    // On the same step the selection follows its chord by harmony, first match and counting card
    // 0, or falls back to card 0; the playing marker goes if its chord is gone. A new step starts
    // at card 0 with nothing marked.
    if (stepIndex == previousStep)
    {
        explorer.selectedCard = std::max(0, explorer.cardMatching(selectedChord, true, false));
        explorer.auditionedCard = explorer.cardMatching(auditionedChord, true, false);
    }
    else
    {
        explorer.selectedCard = 0;
        explorer.auditionedCard = -1;
    }

    explorer.refreshControls();
    explorer.repaint();
    explorer.cards->repaint();
}

// The arp note takes precedence over the other two and is the only one drawn in the warning
// colour.
void ChordEditorOverlay::updateHint(const Step& step)
{
    const auto& palette = theme::palette();
    juce::String text;
    if (arpActive)
        text = "Arp is on: note timing is ignored while it plays.";
    else if (step.editedNotes)
        text = "Changing the chord above rebuilds its notes.";
    else
        text = "Drag notes to move them, drag an edge to resize, click to add, double-click to "
               "remove.";
    hintLabel.setText(text, juce::dontSendNotification);
    hintLabel.setColour(juce::Label::textColourId,
                        arpActive ? palette.warning : palette.textSecondary);
}

// For a 1200 by 700 overlay: outerWidth 984, width 960, x (1200 - 984 + 24) / 2 = 120; height 544
// - 24 = 520, y (700 - 520) / 2 = 90.
juce::Rectangle<int> ChordEditorOverlay::panelBounds() const
{
    const int outerWidth = std::min(getWidth(), maxPanelWidth);
    const int width = std::max(0, outerWidth - backdropMargin);
    const int height = std::max(0, std::min(getHeight(), maxPanelHeight) - backdropMargin);
    return {(getWidth() - outerWidth + backdropMargin) / 2, (getHeight() - height) / 2, width,
            height};
}

void ChordEditorOverlay::resized()
{
    const auto panel = panelBounds();
    const int contentX = panel.getX() + contentMargin;
    // The panel less contentMargin on each side: 984 - 56 = 960 - 32 = 928 for a wide overlay.
    const int contentWidth = std::max(0, std::min(getWidth(), maxPanelWidth) - 56);
    ColumnCursor column(panel.getY(), panel.getHeight());

    // Header: the navigation group sits at the right end of the content.
    column.take(headerHeight);
    // When the content is narrower than the group, the group is centred on it and spills past both
    // edges.
    const int groupX = contentWidth >= navigationGroupWidth
                           ? contentX + contentWidth - navigationGroupWidth
                           : contentX + (contentWidth - navigationGroupWidth) / 2;
    // Centres the 28-pixel buttons in the 48-pixel header, 10 pixels down.
    const int groupY = panel.getY() + (headerHeight - navigationButtonSize) / 2;
    previousButton.setBounds(groupX, groupY, navigationButtonSize, navigationButtonSize);
    nextButton.setBounds(groupX + 32, groupY, navigationButtonSize, navigationButtonSize);
    closeButton.setBounds(groupX + 64, groupY, navigationButtonSize, navigationButtonSize);

    const auto [inspectorY, inspectorHeight] = column.take(40);
    inspector.setBounds(contentX, inspectorY, contentWidth, inspectorHeight);
    column.take(8);

    const auto tabRow = column.take(28);
    const int tabY = tabRow.first;
    const int tabHeight = tabRow.second;
    int x = contentX;
    int widthLeft = contentWidth;
    // Lays items left to right, each cut to the width left; a null item only reserves a gap. The
    // fixed widths sum to 428, the hint takes the rest, and on a narrow panel the later items
    // shrink to zero first.
    const auto place = [&](juce::Component* component, int wanted)
    {
        const int w = std::min(wanted, widthLeft);
        if (component != nullptr)
            component->setBounds(x, tabY, w, tabHeight);
        x += w;
        widthLeft -= w;
    };
    place(&notesTabButton, 76);
    place(&exploreTabButton, 84);
    place(nullptr, 16);
    place(&playButton, 100);
    place(nullptr, 4);
    place(&resetButton, 132);
    place(nullptr, 16);
    place(&hintLabel, widthLeft);
    column.take(8);

    // The roll and explorer share the area below the tabs, less a bottom margin.
    const juce::Rectangle<int> editorArea(contentX, column.top(), contentWidth,
                                          std::max(0, column.remaining() - contentMargin));
    pianoRoll->setBounds(editorArea);
    explorer.setBounds(editorArea);
}

// Draws the dimmed backdrop, then the framed panel, then the header text only when the step is a
// chord.
void ChordEditorOverlay::paint(juce::Graphics& g)
{
    const auto& palette = theme::palette();
    g.setColour(palette.background.withAlpha(static_cast<juce::uint8>(0xB8)));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);

    const auto panel = panelBounds().toFloat();
    g.setColour(palette.surface);
    g.fillRoundedRectangle(panel, 8.0f);
    g.setColour(palette.outline);
    // The one-pixel outline sits half a pixel inside the panel so it lands on whole pixels.
    g.drawRoundedRectangle(panel.getX() + 0.5f, panel.getY() + 0.5f,
                           std::max(0.0f, panel.getWidth() - 1.0f),
                           std::max(0.0f, panel.getHeight() - 1.0f), 8.0f, 1.0f);

    const auto* step = chordStep();
    if (step == nullptr)
        return;

    const bool flats = keyPrefersFlats(sequence->key);
    // The header row is 48 high, as in resized, or the panel height if smaller.
    const int rowHeight = std::min(headerHeight, juce::roundToInt(panel.getHeight()));
    int x = juce::roundToInt(panel.getX()) + contentMargin;
    const int y = juce::roundToInt(panel.getY());
    // r is the content width still free, worked out as in resized; takeBox hands out boxes left to
    // right, each cut to what is left.
    int r = std::max(0, std::min(getWidth(), maxPanelWidth) - 56);
    const auto takeBox = [&](int wanted)
    {
        const int w = std::min(r, wanted);
        juce::Rectangle<int> box(x, y, w, rowHeight);
        x += w;
        r -= w;
        return box;
    };

    g.setColour(palette.textMuted);
    const auto positionFont = theme::fonts::sansSerif(9.5f, false, 0.16f);
    g.setFont(positionFont);
    const juce::String position = "CHORD " + juce::String(stepIndex + 1) + " OF " +
                                  juce::String(static_cast<int>(sequence->steps.size()));
    // Long progressions have positions of five digits: the box grows to show the whole text, with
    // room before the symbol.
    const int positionWidth =
        std::max(96, static_cast<int>(std::ceil(positionFont.getStringWidthFloat(position))) + 12);
    // A position text 100 pixels wide gets a 112-pixel box; anything up to 84 pixels gets the 96
    // minimum.
    g.drawText(position, takeBox(positionWidth), juce::Justification::centredLeft, true);

    const auto symbolFont = theme::fonts::sansSerif(14.0f, true, 0.01f);
    const juce::String symbol(step->chord->symbol(flats));
    g.setColour(palette.text);
    g.setFont(symbolFont);
    g.drawText(symbol, takeBox(juce::roundToInt(symbolFont.getStringWidthFloat(symbol)) + 12),
               juce::Justification::centredLeft, true);

    g.setColour(palette.textMuted);
    g.setFont(theme::fonts::sansSerif(10.5f, true, 0.1f));
    g.drawText(juce::String(step->chord->roman), takeBox(64), juce::Justification::centredLeft,
               true);

    // CUSTOM takes precedence over EDITED when both hold.
    const bool custom = hasCustomVoicing(*sequence, stepIndex);
    if (custom || step->editedNotes)
    {
        // Centres a 60-pixel pill in the next 64-pixel slot, shifting left when less remains; 15 +
        // 18 + 15 puts it mid-height in the 48-pixel header.
        const juce::Rectangle<float> pill(static_cast<float>(x + (std::min(r, 64) - 60) / 2),
                                          panel.getY() + 15.0f, 60.0f, 18.0f);
        if (custom)
            theme::drawPill(g, pill, "CUSTOM", palette.accentAmber,
                            palette.accentAmber.withAlpha(static_cast<juce::uint8>(0x29)));
        else
            theme::drawPill(g, pill, "EDITED", palette.accent,
                            palette.accent.withAlpha(static_cast<juce::uint8>(0x24)));
    }
}

void ChordEditorOverlay::mouseDown(const juce::MouseEvent&)
{
    // A click on the backdrop or the panel keeps the editor's shortcuts working; it does not
    // close the overlay.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->grabKeyboardFocus();
}

// Reapplies the colours set in the constructor and updateHint so they follow the current palette.
void ChordEditorOverlay::lookAndFeelChanged()
{
    const auto& palette = theme::palette();
    resetButton.setColour(juce::TextButton::buttonColourId, palette.background);
    hintLabel.setColour(juce::Label::textColourId,
                        arpActive ? palette.warning : palette.textSecondary);
    repaint();
}

} // namespace lumvey

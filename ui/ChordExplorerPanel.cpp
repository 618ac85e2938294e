/*
 * Shows alternatives to one chord step as a grid of cards, with family filter buttons above and
 * hear, hear-in-context and replace buttons below. Card 0 always stands for the step's own chord
 * and card n for shown[n - 1]; rebuildShown picks shown from `candidates`, as best picks or one
 * family, capped at the room the grid has beside card 0. selectedCard and auditionedCard are card
 * indices, so each rebuild of shown re-finds the selection by harmony. The Cards child reads the
 * panel's state to draw and hit-test and calls back into it to select, audition and replace; sound
 * and edits leave only through onAudition and onReplace.
 */
#include "ui/ChordExplorerPanel.h"

#include "core/Key.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace lumvey
{
namespace
{

// Radio group for the family buttons, apart from the overlay's tab group.
constexpr int familyRadioGroup = 7301;
constexpr int cardGap = 6;
// Cards stop growing at this height however tall the area is.
constexpr float maxCardHeight = 88.0f;

// Cards match when root, quality and slash bass agree; no other field is compared.
bool sameHarmony(const Chord& a, const Chord& b)
{
    return a.root == b.root && a.quality == b.quality && a.slashBass == b.slashBass;
}

juce::String rightArrowSeparator()
{
    return juce::String::fromUTF8(" \xe2\x86\x92 ");
}

// Keeps the button out of the focus chain so keys keep reaching the editor.
void keepFocusAway(juce::Button& button)
{
    button.setWantsKeyboardFocus(false);
    button.setMouseClickGrabsKeyboardFocus(false);
}

// Focus returns to the plugin editor so its key shortcuts keep working after a click on the cards.
void grabEditorFocus(juce::Component& from)
{
    if (auto* editor = from.findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->grabKeyboardFocus();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Card grid geometry

ChordExplorerPanel::CardGrid ChordExplorerPanel::CardGrid::forArea(int width, int height)
{
    CardGrid grid;
    // Each cell needs at least 150 by 70 plus the 6-pixel gap, up to 6 columns and 3 rows. Width
    // 800 gives (800 + 6) / 156 = 5 columns of (800 - 30 + 6) / 5 = 155.2; height 200 gives 2 rows
    // of (200 - 12 + 6) / 2 = 97, capped to 88. Below 306 wide there are 2 columns and below 70
    // high 1 row, however small.
    grid.columns = width < 306 ? 2 : std::min((width + cardGap) / 156, 6);
    grid.rows = height < 70 ? 1 : std::min((height + cardGap) / 76, 3);
    grid.cardWidth = static_cast<float>(width - cardGap * grid.columns + cardGap) /
                     static_cast<float>(grid.columns);
    grid.cardHeight = std::min(static_cast<float>(height - cardGap * grid.rows + cardGap) /
                                   static_cast<float>(grid.rows),
                               maxCardHeight);
    return grid;
}

// Cards fill row by row from the top left, with gaps only between them and none at the outer
// edges.
juce::Rectangle<float> ChordExplorerPanel::CardGrid::card(int index) const
{
    const int column = index % columns;
    const int row = index / columns;
    return {static_cast<float>(column) * (cardWidth + cardGap),
            static_cast<float>(row) * (cardHeight + cardGap), cardWidth, cardHeight};
}

// ---------------------------------------------------------------------------------------------
// Cards

ChordExplorerPanel::Cards::Cards(ChordExplorerPanel& owner) : panel(&owner) {}
ChordExplorerPanel::Cards::~Cards() = default;

// Returns the first visible card under the point, or -1 for a gap or empty space.
int ChordExplorerPanel::Cards::cardAt(juce::Point<float> position) const
{
    const auto grid = panel->cardGrid();
    const int count = panel->visibleCardCount();
    for (int i = 0; i < count; ++i)
        if (grid.card(i).contains(position))
            return i;
    return -1;
}

// Repaints only when the hovered card changes.
void ChordExplorerPanel::Cards::mouseMove(const juce::MouseEvent& event)
{
    const int card = cardAt(event.position);
    if (card != hoveredCard)
    {
        hoveredCard = card;
        repaint();
    }
}

void ChordExplorerPanel::Cards::mouseExit(const juce::MouseEvent&)
{
    if (hoveredCard >= 0)
    {
        hoveredCard = -1;
        repaint();
    }
}

// A click selects the card and plays it alone; focus returns to the editor even when no card was
// hit.
void ChordExplorerPanel::Cards::mouseDown(const juce::MouseEvent& event)
{
    const int card = cardAt(event.position);
    if (card >= 0)
    {
        panel->selectedCard = card;
        panel->audition(false);
        panel->refreshControls();
        repaint();
        panel->repaint();
    }
    grabEditorFocus(*this);
}

// A double-click selects and replaces at once; card 0 and misses do nothing, since the current
// chord cannot replace itself.
void ChordExplorerPanel::Cards::mouseDoubleClick(const juce::MouseEvent& event)
{
    const int card = cardAt(event.position);
    if (card < 1)
        return;
    panel->selectedCard = card;
    panel->refreshControls();
    repaint();
    panel->repaint();
    panel->replaceSelected();
}

// Each card: fill by hover state, a blue frame when selected, a header row with the playing dot,
// tag and roman numeral, then the symbol and a reason of up to two lines.
void ChordExplorerPanel::Cards::paint(juce::Graphics& g)
{
    const auto* step = panel->chordStep();
    if (step == nullptr)
        return;

    const auto& palette = theme::palette();
    const bool flats = keyPrefersFlats(panel->sequence->key);
    const auto grid = panel->cardGrid();
    const int count = panel->visibleCardCount();
    const auto tagFont = theme::fonts::sansSerif(9.5f, true, 0.13f);

    for (int i = 0; i < count; ++i)
    {
        const auto area = grid.card(i);
        const float x = area.getX();
        const float y = area.getY();
        const float cw = area.getWidth();
        const float ch = area.getHeight();
        // Card 0 has no candidate and draws the step's own chord.
        const ExploreCandidate* candidate =
            i == 0 ? nullptr : &panel->shown[static_cast<size_t>(i - 1)];
        const Chord& chord = candidate != nullptr ? candidate->chord : *step->chord;

        g.setColour(i == hoveredCard ? palette.controlHover : palette.control);
        g.fillRoundedRectangle(area, 5.0f);
        if (i == panel->selectedCard)
        {
            g.setColour(palette.accentBlue);
            g.drawRoundedRectangle(x + 0.75f, y + 0.75f, std::max(cw - 1.5f, 0.0f),
                                   std::max(ch - 1.5f, 0.0f), 5.0f, 1.5f);
        }

        const juce::Rectangle<float> header(x + 10.0f, y + 8.0f, std::max(cw - 20.0f, 0.0f),
                                            std::min(std::max(ch - 16.0f, 0.0f), 14.0f));
        auto row = header;
        if (i == panel->auditionedCard)
        {
            const auto dot = row.removeFromLeft(6.0f);
            g.setColour(palette.accent);
            g.fillEllipse(dot.getX(), dot.getCentreY() - 3.0f, dot.getWidth(), 6.0f);
            row.removeFromLeft(5.0f);
        }

        // Family names appear only on Best fit, where families are mixed; under a filter the tag
        // is empty and not drawn.
        juce::String tag;
        if (candidate == nullptr)
            tag = "NOW";
        else if (panel->familyFilter < 0)
            tag = juce::String(std::string(exploreFamilyName(candidate->family))).toUpperCase();
        if (tag.isNotEmpty())
        {
            const auto tagBox = row.removeFromRight(
                std::min(row.getWidth(), tagFont.getStringWidthFloat(tag) + 4.0f));
            g.setColour(palette.textMuted);
            g.setFont(tagFont);
            g.drawText(tag, tagBox, juce::Justification::centredRight, false);
        }

        g.setColour(palette.textMuted);
        g.setFont(theme::fonts::sansSerif(10.5f, true, 0.1f));
        g.drawFittedText(juce::String(chord.roman), row.toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.8f);

        // The symbol row takes up to 22 pixels below the header, and the reason gets what is left
        // above an 8-pixel inner margin.
        const float innerBottom = y + ch - 8.0f;
        const juce::Rectangle<float> symbolRow(
            x + 10.0f, header.getBottom(), std::max(cw - 20.0f, 0.0f),
            std::min(std::max(innerBottom - header.getBottom(), 0.0f), 22.0f));
        // Out-of-key alternatives show their symbol in amber.
        g.setColour(candidate != nullptr && candidate->outOfKey ? palette.accentAmber
                                                                : palette.text);
        g.setFont(theme::fonts::sansSerif(14.0f, true, 0.01f));
        g.drawFittedText(juce::String(chord.symbol(flats)), symbolRow.toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.8f);

        const juce::Rectangle<float> reasonArea(
            symbolRow.getX(), symbolRow.getBottom(), symbolRow.getWidth(),
            std::max(innerBottom - symbolRow.getBottom(), 0.0f));
        g.setColour(palette.textSecondary);
        g.setFont(theme::fonts::sansSerif(11.5f, false, 0.0f));
        g.drawFittedText(candidate != nullptr ? juce::String(candidate->reason)
                                              : juce::String("As it is now"),
                         reasonArea.toNearestInt(), juce::Justification::topLeft, 2, 0.9f);
    }

    // With no alternatives the message sits to the right of card 0 in the first row.
    if (panel->shown.empty())
    {
        const int left = juce::roundToInt(grid.cardWidth) + 16;
        g.setColour(palette.textMuted);
        g.setFont(theme::fonts::sansSerif(13.0f, false, 0.0f));
        g.drawText("No alternatives here yet.",
                   juce::Rectangle<int>(left, 0, std::max(getWidth() - left, 0),
                                        std::max(juce::roundToInt(grid.cardHeight), 0)),
                   juce::Justification::centredLeft, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Panel

ChordExplorerPanel::ChordExplorerPanel() : cards(std::make_unique<Cards>(*this))
{
    // One tooltip per button: Best fit first, then one per family in the order of the buttons.
    static const char* const familyTooltips[familyCount + 1] = {
        "A few of the strongest choices from every family",
        "Other chords from the key",
        "Chords from the key doing the same job: home, moving away, or tension",
        "The same chord with a different colour: sevenths, ninths, sus, 6/9",
        "Chords borrowed from the parallel major or minor",
        "Chords that pull into the next chord: dominants and passing chords",
    };

    // Button k sets filter k - 1, so button 0 is Best fit at -1.
    for (size_t k = 0; k < familyButtons.size(); ++k)
    {
        auto& button = familyButtons[k];
        button.setButtonText(k == 0 ? juce::String("Best fit")
                                    : juce::String(std::string(
                                          exploreFamilyName(static_cast<ExploreFamily>(k - 1)))));
        button.setTooltip(familyTooltips[k]);
        button.setClickingTogglesState(true);
        button.setRadioGroupId(familyRadioGroup);
        keepFocusAway(button);
        button.onClick = [this, k]
        {
            chooseFamily(static_cast<int>(k) - 1);
        };
        addAndMakeVisible(button);
    }
    familyButtons[0].setToggleState(true, juce::dontSendNotification);

    hearButton.setTooltip("Hear the selected chord on its own");
    hearButton.onClick = [this]
    {
        audition(false);
    };
    hearInContextButton.setTooltip("Hear it between the chords before and after it (C)");
    hearInContextButton.onClick = [this]
    {
        audition(true);
    };
    replaceButton.setTooltip(
        "Put the selected chord in the progression (Return). Undo brings the old one back.");
    replaceButton.onClick = [this]
    {
        replaceSelected();
    };
    replaceButton.setColour(juce::TextButton::buttonColourId, theme::palette().accent);
    for (auto* button : {&hearButton, &hearInContextButton, &replaceButton})
    {
        keepFocusAway(*button);
        addAndMakeVisible(*button);
    }

    hintLabel.setFont(theme::fonts::sansSerif(9.5f, true, 0.13f));
    hintLabel.setJustificationType(juce::Justification::centredLeft);
    hintLabel.setMinimumHorizontalScale(0.9f);
    addAndMakeVisible(hintLabel);

    addAndMakeVisible(*cards);
    // Sets the buttons and hint for the state before any step is loaded.
    refreshControls();
}

ChordExplorerPanel::~ChordExplorerPanel() = default;

// Null without a snapshot, for an index out of range, or for a rest.
const Step* ChordExplorerPanel::chordStep() const
{
    if (sequence == nullptr || stepIndex < 0 ||
        stepIndex >= static_cast<int>(sequence->steps.size()))
        return nullptr;
    const auto& step = sequence->steps[static_cast<size_t>(stepIndex)];
    return step.chord ? &step : nullptr;
}

ChordExplorerPanel::CardGrid ChordExplorerPanel::cardGrid() const
{
    return CardGrid::forArea(cards->getWidth(), cards->getHeight());
}

// Card 0 plus the shown alternatives, cut to what fits; cards past the grid are neither drawn nor
// hit.
int ChordExplorerPanel::visibleCardCount() const
{
    return std::min(static_cast<int>(shown.size()) + 1, cardGrid().capacity());
}

// Card 0 gives the step's chord and card n gives shown[n - 1]; -1 and any index past shown give
// nothing.
std::optional<Chord> ChordExplorerPanel::chordForCard(int card) const
{
    if (card == 0)
    {
        if (const auto* step = chordStep())
            return step->chord;
        return std::nullopt;
    }
    if (card >= 1 && card <= static_cast<int>(shown.size()))
        return shown[static_cast<size_t>(card - 1)].chord;
    return std::nullopt;
}

// Searches from card 0 or card 1; `last` returns the final match instead of the first, and -1
// comes back when nothing matches or no chord is given.
int ChordExplorerPanel::cardMatching(const std::optional<Chord>& chord, bool includeCurrent,
                                     bool last) const
{
    if (!chord)
        return -1;
    const int first = includeCurrent ? 0 : 1;
    const int end = static_cast<int>(shown.size()) + 1;
    int found = -1;
    for (int card = first; card < end; ++card)
    {
        const auto candidate = chordForCard(card);
        if (candidate && sameHarmony(*candidate, *chord))
        {
            found = card;
            if (!last)
                break;
        }
    }
    return found;
}

void ChordExplorerPanel::rebuildShown()
{
    // Card 0 takes one slot, so alternatives get capacity - 1, with capacity counted as at least 1
    // and the limit never below zero.
    const int limit = std::max(0, std::max(1, cardGrid().capacity()) - 1);
    shown.clear();
    if (familyFilter < 0)
    {
        shown = exploreBestPicks(candidates, limit);
    }
    else
    {
        // A filtered view keeps the first `limit` candidates of that family, in the order of
        // `candidates`.
        for (const auto& candidate : candidates)
            if (static_cast<int>(candidate.family) == familyFilter &&
                static_cast<int>(shown.size()) < limit)
                shown.push_back(candidate);
    }

    // Buttons of families with no candidate are greyed; the chosen filter itself is not changed
    // here.
    for (int family = 0; family < familyCount; ++family)
    {
        const bool present = std::any_of(candidates.begin(), candidates.end(),
                                         [family](const ExploreCandidate& c)
                                         { return static_cast<int>(c.family) == family; });
        familyButtons[static_cast<size_t>(family + 1)].setEnabled(present);
    }
}

// Hearing needs a chord step and a stopped host; in context it also needs a neighbour on either
// side, and replacing needs an alternative, not card 0, selected.
void ChordExplorerPanel::refreshControls()
{
    const auto& palette = theme::palette();
    const auto* step = chordStep();
    if (step != nullptr)
    {
        const auto neighbours = exploreNeighbours(*sequence, stepIndex);
        hearButton.setEnabled(!hostPlaying);
        hearInContextButton.setEnabled((neighbours.previous >= 0 || neighbours.next >= 0) &&
                                       !hostPlaying);
        replaceButton.setEnabled(selectedCard > 0);
    }
    else
    {
        hearButton.setEnabled(false);
        hearInContextButton.setEnabled(false);
        replaceButton.setEnabled(false);
    }

    // Hint precedence: a playing host, then the warning that replacing drops hand-placed notes,
    // then the usage hint.
    if (hostPlaying)
    {
        hintLabel.setText("Stop the host to hear chords here.", juce::dontSendNotification);
        hintLabel.setColour(juce::Label::textColourId, palette.warning);
    }
    else if (step != nullptr && step->editedNotes && selectedCard > 0)
    {
        hintLabel.setText("Replacing drops this chord's hand-placed notes. Undo brings them back.",
                          juce::dontSendNotification);
        hintLabel.setColour(juce::Label::textColourId, palette.warning);
    }
    else
    {
        hintLabel.setText("Click to hear. Return replaces, C hears it in context.",
                          juce::dontSendNotification);
        hintLabel.setColour(juce::Label::textColourId, palette.textSecondary);
    }
}

// Switching filters keeps the selected chord if the new list has it, taking its last alternative
// card and never card 0; otherwise card 0 is selected. The playing marker is cleared since card
// indices change.
void ChordExplorerPanel::chooseFamily(int family)
{
    if (family == familyFilter)
        return;
    const auto remembered = chordForCard(selectedCard);
    familyFilter = family;
    rebuildShown();
    selectedCard = std::max(0, cardMatching(remembered, false, true));
    auditionedCard = -1;
    refreshControls();
    cards->repaint();
}

// Nothing plays on a rest, while the host plays or without a handler. Card 0 passes no chord,
// leaving the handler to play the step's own; the marker moves only when the handler reports
// success.
void ChordExplorerPanel::audition(bool inContext)
{
    if (!isChordStep() || hostPlaying || !onAudition)
        return;
    const auto chord = selectedCard <= 0 ? std::nullopt : chordForCard(selectedCard);
    if (onAudition(stepIndex, chord, inContext))
    {
        auditionedCard = selectedCard;
        cards->repaint();
    }
}

// Reports the step, its current chord and the chosen replacement; card 0 or a missing handler does
// nothing.
void ChordExplorerPanel::replaceSelected()
{
    const auto* step = chordStep();
    if (step == nullptr || selectedCard <= 0 || !onReplace)
        return;
    if (const auto replacement = chordForCard(selectedCard))
        onReplace(stepIndex, *step->chord, *replacement);
}

void ChordExplorerPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // Rows of 28 for the family buttons on top and the buttons below, with 8-pixel gaps around the
    // cards, each cut when the panel is shorter. For height 300 the cards sit at y 36 with height
    // 300 - 28 - 8 - 28 - 8 = 228.
    const int top = std::min(height, 28);

    const auto buttonFont = theme::fonts::sansSerif(10.5f, true, 0.11f);
    int x = 0;
    // Hands out widths left to right, each clamped to what remains, and returns where each piece
    // starts.
    const auto takeWidth = [&](int wanted)
    {
        const int w = std::clamp(wanted, 0, std::max(0, width - x));
        const int at = x;
        x += w;
        return std::pair{at, w};
    };
    for (size_t k = 0; k < familyButtons.size(); ++k)
    {
        if (k > 0)
            takeWidth(4);
        auto& button = familyButtons[k];
        // Each family button is as wide as its upper-case text plus 22 pixels of padding.
        const int wanted =
            juce::roundToInt(buttonFont.getStringWidthFloat(button.getButtonText().toUpperCase())) +
            22;
        const auto [at, w] = takeWidth(wanted);
        button.setBounds(at, 0, w, top);
    }
    takeWidth(4);
    takeWidth(16);
    // After a 20-pixel gap the rest of the top row holds the neighbour strip that paint draws.
    neighboursArea = {x, 0, std::max(0, width - x), top};

    const int g1 = std::min(height - top, 8);
    const int bottom = std::min(height - top - g1, 28);
    const int u = height - top - g1 - bottom;
    const int g2 = std::min(u, 8);
    cards->setBounds(0, top + g1, width, u - g2);

    const int y = height - bottom;
    // Hear takes 72 pixels on the left, then a 4 gap and up to 140 for hear-in-context; replace,
    // up to 140, sits against the right edge and the hint fills between with up to 16 pixels each
    // side. For width 600 the hint starts at 232 and is 212 wide.
    const int hearWidth = std::min(width, 72);
    hearButton.setBounds(0, y, hearWidth, bottom);
    int left = hearWidth + std::min(width - hearWidth, 4);
    const int contextWidth = std::min(width - left, 140);
    hearInContextButton.setBounds(left, y, contextWidth, bottom);
    left += contextWidth;
    const int replaceWidth = std::min(width - left, 140);
    replaceButton.setBounds(width - replaceWidth, y, replaceWidth, bottom);
    const int space = width - replaceWidth - left;
    const int gapBefore = std::min(space, 16);
    const int gapAfter = std::min(space - gapBefore, 16);
    hintLabel.setBounds(left + gapBefore, y, space - gapBefore - gapAfter, bottom);

    // A change in how many cards fit rebuilds shown and re-finds the selection as chooseFamily
    // does; the same capacity leaves everything alone.
    const int capacity = std::max(1, cardGrid().capacity());
    if (capacity != lastGridCapacity)
    {
        lastGridCapacity = capacity;
        if (isChordStep())
        {
            const auto remembered = chordForCard(selectedCard);
            rebuildShown();
            selectedCard = std::max(0, cardMatching(remembered, false, true));
            auditionedCard = -1;
            refreshControls();
        }
    }
}

// Draws the chord before, the selected card's chord in bold, and the chord after, on one line.
void ChordExplorerPanel::paint(juce::Graphics& g)
{
    const auto* step = chordStep();
    if (step == nullptr)
        return;

    const auto& palette = theme::palette();
    const bool flats = keyPrefersFlats(sequence->key);
    const auto neighbours = exploreNeighbours(*sequence, stepIndex);
    // A neighbour chord shows its symbol, with (loop) when it wraps round; a rest shows rest, and
    // no neighbour shows start or end.
    const auto label = [&](int index, bool wraps, bool isRest, const char* ending)
    {
        if (index >= 0 && sequence->steps[static_cast<size_t>(index)].chord)
            return juce::String(sequence->steps[static_cast<size_t>(index)].chord->symbol(flats)) +
                   (wraps ? " (loop)" : "");
        return juce::String(isRest ? "rest" : ending);
    };
    const auto separator = rightArrowSeparator();
    const auto first =
        label(neighbours.previous, neighbours.previousWraps, neighbours.previousIsRest, "start") +
        separator;
    const auto selected = chordForCard(selectedCard);
    const auto middle = selected ? juce::String(selected->symbol(flats)) : juce::String();
    const auto last =
        separator + label(neighbours.next, neighbours.nextWraps, neighbours.nextIsRest, "end");

    const auto plain = theme::fonts::sansSerif(13.0f, false, 0.0f);
    const auto bold = theme::fonts::sansSerif(13.0f, true, 0.0f);
    const int a = juce::roundToInt(plain.getStringWidthFloat(first));
    const int b = juce::roundToInt(bold.getStringWidthFloat(middle));
    const int c = juce::roundToInt(plain.getStringWidthFloat(last));
    // The 14 covers the padding of the three boxes: 4 after the first, 6 after the middle and 4
    // left at the end.
    const int total = a + b + c + 14;
    // The strip is drawn whole or not at all, so a narrow panel shows no cut text.
    if (neighboursArea.getWidth() < total)
        return;

    // Right-aligned in the area.
    auto strip = neighboursArea.withLeft(neighboursArea.getRight() - total);
    const auto firstBox = strip.removeFromLeft(std::min(total, a + 4));
    const auto middleBox = strip.removeFromLeft(std::min(strip.getWidth(), b + 6));
    g.setFont(plain);
    g.setColour(palette.textSecondary);
    g.drawText(first, firstBox, juce::Justification::centredLeft, false);
    g.drawText(last, strip, juce::Justification::centredLeft, false);
    g.setFont(bold);
    g.setColour(palette.accentBlue);
    g.drawText(middle, middleBox, juce::Justification::centredLeft, false);
}

// Reapplies the accent colour and the hint colours from the current palette.
void ChordExplorerPanel::lookAndFeelChanged()
{
    replaceButton.setColour(juce::TextButton::buttonColourId, theme::palette().accent);
    refreshControls();
    repaint();
}

} // namespace lumvey

/*
 * Exercises ChordExplorerPanel by driving it the way its owning overlay does: the fixture mounts
 * it at 928 x 372, loads a C, Am, F, G progression with step 1 (Am) under review and six scored
 * proposals, then clicks through a harness. Card 0 stands for the chord as it is, and card n shows
 * shown[n - 1], so card indices run one ahead of the shown list. The onAudition and onReplace
 * callbacks only record their arguments, so tests can check what the panel asked its owner to do.
 * Pure grid geometry is checked on its own through CardGrid::forArea.
 */
#include "ui/ChordExplorerPanel.h"
#include "ComponentHarness.h"
#include "core/ChordVoicing.h"
#include "core/TestProgressions.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace lumvey
{
namespace
{

using lumvey::test::chord;
using lumvey::test::chordStep;
using lumvey::test::restStep;
using lumvey::test::sequenceOf;
using test::ComponentHarness;

// C, Am, F, G in C major, voiced.
std::shared_ptr<const Sequence> progression(bool handEdited = false)
{
    auto sequence = sequenceOf({chordStep(chord(0)), chordStep(chord(9, ChordQuality::Minor)),
                                chordStep(chord(5)), chordStep(chord(7))});
    // Voicing runs before the optional hand edit so that step 1 ends up carrying editedNotes,
    // which the hint test relies on.
    revoiceSequence(sequence, {});
    if (handEdited)
        sequence.steps[1].editedNotes = std::vector<EditedNote>{{57, 0, 384}, {60, 0, 384}};
    return std::make_shared<const Sequence>(std::move(sequence));
}

// The reason text includes the root so the proposals stay distinguishable, and outOfKey defaults
// to false so only the borrowed proposal is flagged.
ExploreCandidate candidate(int root, ChordQuality quality, ExploreFamily family, double score,
                           bool outOfKey = false)
{
    ExploreCandidate c;
    c.chord = chord(root, quality);
    c.family = family;
    c.reason = "Reason for " + std::to_string(root);
    c.outOfKey = outOfKey;
    c.score = score;
    return c;
}

// Proposals for Am in every family but "lead in", best first within each family.
std::vector<ExploreCandidate> proposals()
{
    // The scores fix the order inside each family: root 2 (0.9) before root 4 (0.6) for in-key,
    // and the minor seventh (0.7) before the minor ninth (0.5) for colour. The family-filter and
    // resize tests depend on that order.
    return {
        candidate(2, ChordQuality::Minor, ExploreFamily::InKey, 0.9),
        candidate(4, ChordQuality::Minor, ExploreFamily::InKey, 0.6),
        candidate(0, ChordQuality::Major, ExploreFamily::SameJob, 0.8),
        candidate(9, ChordQuality::MinorSeventh, ExploreFamily::Colour, 0.7),
        candidate(9, ChordQuality::MinorNinth, ExploreFamily::Colour, 0.5),
        candidate(5, ChordQuality::Minor, ExploreFamily::Borrowed, 0.4, true),
    };
}

// One recorded onAudition call; an empty chord means the panel asked to hear the current chord
// with its own notes.
struct Audition
{
    int step;
    std::optional<Chord> chord;
    bool inContext;
};

// One recorded onReplace call: the step, the chord being replaced and the chosen proposal.
struct Replacement
{
    int step;
    Chord current;
    Chord replacement;
};

class ChordExplorerPanelTest : public ::testing::Test
{
protected:
    // The panel at the size it has in a 1000 x 720 editor: a 5 x 3 card grid.
    void SetUp() override
    {
        // The return value tells the panel whether the preview started. When it is false, the
        // panel still moves the selection but keeps the previous sounding card.
        panel.onAudition = [this](int step, std::optional<Chord> c, bool inContext)
        {
            auditions.push_back({step, std::move(c), inContext});
            return auditionPlays;
        };
        panel.onReplace = [this](int step, Chord current, Chord replacement)
        {
            replacements.push_back({step, current, replacement});
        };
        // The 372 height is the 36-pixel top row, the 300-pixel card area, an 8-pixel gap and the
        // 28-pixel bottom row, which is what the layout test checks.
        harness.mount(panel, 928, 372);
        load(progression(), 1);
    }

    // What the overlay does when it loads a step.
    void load(std::shared_ptr<const Sequence> sequence, int step)
    {
        // Candidates must be in place before rebuildShown filters them, and refreshControls comes
        // last so the button states see the reset selection (card 0 selected, -1 meaning nothing
        // sounding).
        panel.sequence = std::move(sequence);
        panel.stepIndex = step;
        panel.candidates = proposals();
        panel.rebuildShown();
        panel.selectedCard = 0;
        panel.auditionedCard = -1;
        panel.refreshControls();
    }

    juce::Point<int> cardCentre(int card) const
    {
        // CardGrid rectangles are relative to the cards component, so its position is added to
        // give a point the harness can click in panel coordinates.
        return panel.cardGrid().card(card).getCentre().toInt() + panel.cards->getPosition();
    }

    // familyButtons holds the all-families button at index 0, so family -1 means "all" and family
    // n sits at index n + 1.
    juce::TextButton& familyButton(int family) { return panel.familyButtons[size_t(family + 1)]; }

    ChordExplorerPanel panel; // outlives the harness
    ComponentHarness harness;
    // The onAudition callback reads this on every call, so a test can flip it partway through.
    bool auditionPlays = true;
    std::vector<Audition> auditions;
    std::vector<Replacement> replacements;
};

TEST(ChordExplorerCardGrid, FitsCardsToTheArea)
{
    struct Case
    {
        int width, height, columns, rows;
        float cardWidth, cardHeight;
    };
    // The expected sizes imply a 6-pixel gap. At 928 wide, five columns give (928 - 4 * 6) / 5 =
    // 180.8, and at 300 wide, two columns give (300 - 6) / 2 = 147. Card height stops at 88 for
    // tall areas, and shorter areas split what remains, e.g. (152 - 6) / 2 = 73. The 2000-wide
    // case stops at six columns.
    for (const auto& c :
         {Case{300, 60, 2, 1, 147.0f, 60.0f}, Case{305, 69, 2, 1, 149.5f, 69.0f},
          Case{306, 70, 2, 1, 150.0f, 70.0f}, Case{470, 152, 3, 2, 458.0f / 3, 73.0f},
          Case{928, 300, 5, 3, 180.8f, 88.0f}, Case{2000, 600, 6, 3, 1970.0f / 6, 88.0f},
          Case{100, 400, 2, 3, 47.0f, 88.0f}})
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        const auto grid = ChordExplorerPanel::CardGrid::forArea(c.width, c.height);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_FLOAT_EQ(grid.cardWidth, c.cardWidth);
        EXPECT_FLOAT_EQ(grid.cardHeight, c.cardHeight);
    }
    const auto grid = ChordExplorerPanel::CardGrid::forArea(928, 300);
    // Card 6 is row 1, column 1 of a five-column grid, so each offset is one card plus one gap:
    // 180.8 + 6 = 186.8 and 88 + 6 = 94.
    EXPECT_EQ(grid.card(6), juce::Rectangle<float>(186.8f, 94.0f, 180.8f, 88.0f));
}

TEST_F(ChordExplorerPanelTest, LaysOutButtonsCardsAndTheBottomRow)
{
    EXPECT_EQ(panel.cards->getBounds(), juce::Rectangle<int>(0, 36, 928, 300));
    EXPECT_EQ(panel.hearButton.getBounds(), juce::Rectangle<int>(0, 344, 72, 28));
    EXPECT_EQ(panel.hearInContextButton.getBounds(), juce::Rectangle<int>(76, 344, 140, 28));
    EXPECT_EQ(panel.replaceButton.getBounds(), juce::Rectangle<int>(788, 344, 140, 28));
    // The hint label keeps 16 pixels to each side: 76 + 140 + 16 = 232, and 232 + 540 + 16 = 788.
    EXPECT_EQ(panel.hintLabel.getBounds(), juce::Rectangle<int>(232, 344, 540, 28));
    EXPECT_EQ(familyButton(-1).getX(), 0);
    // Six family buttons (all plus five families) run left to right 4 pixels apart. The neighbours
    // strip takes the rest of the top row after a 20-pixel gap.
    for (int family = 0; family < 5; ++family)
        EXPECT_EQ(familyButton(family).getX(), familyButton(family - 1).getRight() + 4);
    EXPECT_EQ(panel.neighboursArea.getX(), familyButton(4).getRight() + 20);
    EXPECT_EQ(panel.neighboursArea.getRight(), 928);
    EXPECT_EQ(familyButton(2).getButtonText(), "Colour");

    // Best fit fills the grid but one card, the current chord.
    EXPECT_EQ(panel.shown.size(), proposals().size());
    // Seven is the six proposals plus card 0, well under the 15 cells of a 5 x 3 grid.
    EXPECT_EQ(panel.visibleCardCount(), 7);
}

TEST_F(ChordExplorerPanelTest, ClickingACardHearsItAndReplaceUsesIt)
{
    EXPECT_FALSE(panel.replaceButton.isEnabled()); // card 0 is the chord as it is

    // Card 2 maps to shown[1]. Because auditionPlays is true, the click both selects it and marks
    // it as sounding.
    harness.click(cardCentre(2));
    EXPECT_EQ(panel.selectedCard, 2);
    EXPECT_EQ(panel.auditionedCard, 2);
    ASSERT_EQ(auditions.size(), 1u);
    EXPECT_EQ(auditions[0].step, 1);
    EXPECT_EQ(auditions[0].chord, panel.shown[1].chord);
    EXPECT_FALSE(auditions[0].inContext);
    EXPECT_TRUE(panel.replaceButton.isEnabled());

    // Hear in context replays the selected card's chord with inContext set.
    harness.click(test::boundsWithin(panel.hearInContextButton, panel).getCentre());
    ASSERT_EQ(auditions.size(), 2u);
    EXPECT_TRUE(auditions[1].inContext);
    EXPECT_EQ(auditions[1].chord, panel.shown[1].chord);

    harness.click(test::boundsWithin(panel.replaceButton, panel).getCentre());
    ASSERT_EQ(replacements.size(), 1u);
    EXPECT_EQ(replacements[0].step, 1);
    EXPECT_EQ(replacements[0].current, *panel.sequence->steps[1].chord);
    EXPECT_EQ(replacements[0].replacement, panel.shown[1].chord);
    EXPECT_EQ(panel.selectedCard, 2); // the owner refreshes the panel, not the panel itself

    // The current chord is heard with its own notes: no chord is passed.
    harness.click(cardCentre(0));
    ASSERT_EQ(auditions.size(), 3u);
    EXPECT_EQ(auditions[2].chord, std::nullopt);
    EXPECT_EQ(panel.auditionedCard, 0);
    EXPECT_FALSE(panel.replaceButton.isEnabled());

    // A preview the owner does not start leaves the sounding mark alone.
    auditionPlays = false;
    harness.click(cardCentre(3));
    EXPECT_EQ(panel.selectedCard, 3);
    EXPECT_EQ(panel.auditionedCard, 0);

    // A click between cards selects nothing.
    harness.click({920, 300});
    // The point (920, 300) becomes (920, 264) inside the cards area. That is the last cell of the
    // 5 x 3 grid (row 2, column 4, card 14), which lies past the seven visible cards.
    EXPECT_EQ(panel.selectedCard, 3);
}

TEST_F(ChordExplorerPanelTest, DoubleClickReplacesAtOnceExceptOnTheCurrentChord)
{
    // Card 0 is the chord itself, so double-clicking it gives no replacement.
    harness.doubleClick(cardCentre(0));
    EXPECT_TRUE(replacements.empty());

    // Card 4 maps to shown[3].
    harness.doubleClick(cardCentre(4));
    ASSERT_EQ(replacements.size(), 1u);
    EXPECT_EQ(replacements[0].replacement, panel.shown[3].chord);
    EXPECT_EQ(auditions.size(), 4u); // both presses of each double click played the card

    // This is the same empty last cell, so there is no card to replace with.
    harness.doubleClick({920, 300});
    EXPECT_EQ(replacements.size(), 1u);
}

TEST_F(ChordExplorerPanelTest, FamiliesFilterTheCardsAndKeepTheSelection)
{
    // No proposal leads in: that family cannot be chosen.
    EXPECT_FALSE(familyButton(static_cast<int>(ExploreFamily::LeadIn)).isEnabled());
    // Family -1 is the all-families button, which is on after loading.
    EXPECT_TRUE(familyButton(-1).isEnabled());
    EXPECT_TRUE(familyButton(-1).getToggleState());

    // Select Am7 (a colour proposal), then show only colours: it stays selected.
    int am7 = -1;
    // The loop starts at 1 to skip the current chord and ends at the last shown proposal.
    for (int card = 1; card <= static_cast<int>(panel.shown.size()); ++card)
        if (panel.chordForCard(card)->quality == ChordQuality::MinorSeventh)
            am7 = card;
    ASSERT_GT(am7, 0);
    harness.click(cardCentre(am7));
    ASSERT_EQ(panel.auditionedCard, am7);

    // Switching to Colour keeps only the two colour proposals. The selection follows the seventh
    // chord to its new card 1 (0.7 outscores 0.5), while the sounding mark is cleared to -1.
    harness.click(test::boundsWithin(familyButton(2), panel).getCentre());
    EXPECT_EQ(panel.familyFilter, 2);
    EXPECT_TRUE(familyButton(2).getToggleState());
    EXPECT_FALSE(familyButton(-1).getToggleState());
    ASSERT_EQ(panel.shown.size(), 2u);
    for (const auto& shown : panel.shown)
        EXPECT_EQ(shown.family, ExploreFamily::Colour);
    EXPECT_EQ(panel.selectedCard, 1);
    EXPECT_EQ(panel.chordForCard(1)->quality, ChordQuality::MinorSeventh);
    EXPECT_EQ(panel.auditionedCard, -1);

    // Choosing the chosen family again changes nothing.
    harness.click(cardCentre(2));
    // Choosing the active family again must not rebuild or reset, so card 2 stays selected and
    // sounding.
    harness.click(test::boundsWithin(familyButton(2), panel).getCentre());
    EXPECT_EQ(panel.selectedCard, 2);
    EXPECT_EQ(panel.auditionedCard, 2);

    // A family without the selected chord falls back to card 0.
    harness.click(test::boundsWithin(familyButton(0), panel).getCentre());
    EXPECT_EQ(panel.familyFilter, 0);
    EXPECT_EQ(panel.selectedCard, 0);
    EXPECT_EQ(panel.shown.size(), 2u);
}

TEST_F(ChordExplorerPanelTest, AResizeThatChangesTheCapacityKeepsAShownSelection)
{
    harness.click(cardCentre(1)); // the best pick
    const auto best = panel.chordForCard(1);
    harness.click(cardCentre(6)); // the weakest
    const auto weakest = panel.chordForCard(6);

    // A 2 x 1 grid shows the current chord and one proposal.
    harness.mount(panel, 300, 120);
    // At 300 x 120 the grid is 2 x 1, leaving room for card 0 and one proposal. The weakest
    // proposal is no longer shown, so the selection falls back to card 0 and nothing is sounding.
    EXPECT_EQ(panel.cardGrid().capacity(), 2);
    ASSERT_EQ(panel.shown.size(), 1u);
    EXPECT_NE(panel.shown[0].chord, *weakest);
    EXPECT_EQ(panel.selectedCard, 0);
    EXPECT_EQ(panel.auditionedCard, -1);

    // Selecting card 1 picks the one proposal still shown. Remounting at full size must keep that
    // chord selected, even though it is rebuilt among all six.
    panel.selectedCard = 1;
    harness.mount(panel, 928, 372);
    EXPECT_EQ(panel.shown.size(), proposals().size());
    ASSERT_GT(panel.selectedCard, 0);
    EXPECT_EQ(panel.chordForCard(panel.selectedCard), best);
}

TEST_F(ChordExplorerPanelTest, HintsFollowTheHostAndTheHandPlacedNotes)
{
    EXPECT_EQ(panel.hintLabel.getText(), "Click to hear. Return replaces, C hears it in context.");
    EXPECT_TRUE(test::sameColour(panel.hintLabel.findColour(juce::Label::textColourId),
                                 theme::palette().textSecondary));

    // refreshControls is what reads hostPlaying. While the host plays, clicks select without
    // auditioning, but Replace still works.
    panel.hostPlaying = true;
    panel.refreshControls();
    EXPECT_EQ(panel.hintLabel.getText(), "Stop the host to hear chords here.");
    EXPECT_TRUE(test::sameColour(panel.hintLabel.findColour(juce::Label::textColourId),
                                 theme::palette().warning));
    EXPECT_FALSE(panel.hearButton.isEnabled());
    EXPECT_FALSE(panel.hearInContextButton.isEnabled());
    harness.click(cardCentre(1));
    EXPECT_TRUE(auditions.empty());
    EXPECT_EQ(panel.selectedCard, 1);
    EXPECT_TRUE(panel.replaceButton.isEnabled());

    // hostPlaying is cleared before load because load ends with refreshControls.
    panel.hostPlaying = false;
    load(progression(true), 1);
    EXPECT_EQ(panel.hintLabel.getText(), "Click to hear. Return replaces, C hears it in context.");
    // Selecting a proposal on a step with editedNotes shows the warning that replacing drops them.
    // Going back to card 0 restores the default hint.
    harness.click(cardCentre(1));
    EXPECT_EQ(panel.hintLabel.getText(),
              "Replacing drops this chord's hand-placed notes. Undo brings them back.");
    harness.click(cardCentre(0));
    EXPECT_EQ(panel.hintLabel.getText(), "Click to hear. Return replaces, C hears it in context.");
}

TEST_F(ChordExplorerPanelTest, WithoutAChordStepNothingActs)
{
    auto withRest = sequenceOf({chordStep(chord(0)), restStep()});
    // Three cases: step 1 is a rest, step 5 is past the two steps, and there is no sequence at
    // all.
    for (const auto& [sequence, step] : {std::pair{std::make_shared<const Sequence>(withRest), 1},
                                         std::pair{std::make_shared<const Sequence>(withRest), 5},
                                         std::pair{std::shared_ptr<const Sequence>{}, 0}})
    {
        load(sequence, step);
        // A proposal is forced as the selection so the disabled state can only come from the
        // missing chord step, not from card 0 being selected.
        panel.selectedCard = 1;
        panel.refreshControls();
        EXPECT_FALSE(panel.hearButton.isEnabled());
        EXPECT_FALSE(panel.hearInContextButton.isEnabled());
        EXPECT_FALSE(panel.replaceButton.isEnabled());
        // These direct calls bypass the disabled buttons and must still do nothing; the empty
        // recorders after the loop check that.
        panel.audition(false);
        panel.replaceSelected();
        EXPECT_EQ(panel.chordForCard(0), std::nullopt);
    }
    EXPECT_TRUE(auditions.empty());
    EXPECT_TRUE(replacements.empty());

    // A lone chord has no context to be heard in.
    load(std::make_shared<const Sequence>(sequenceOf({chordStep(chord(0))})), 0);
    EXPECT_TRUE(panel.hearButton.isEnabled());
    EXPECT_FALSE(panel.hearInContextButton.isEnabled());
}

TEST_F(ChordExplorerPanelTest, PaintsTheCardsAndMarksTheSelectedAndSoundingOnes)
{
    // Card 2 becomes both selected and sounding while card 1 is neither, so each mark is checked
    // present on one and absent on the other.
    harness.click(cardCentre(2));
    const auto image = harness.snapshot();
    test::writeScreenshot(image, "chord-explorer-panel");
    const auto& palette = theme::palette();
    // Card rectangles are rounded to whole pixels and shifted into panel coordinates so they index
    // the snapshot.
    const auto cardArea = [&](int card)
    {
        return panel.cardGrid().card(card).toNearestInt() + panel.cards->getPosition();
    };

    // Selected: a blue outline; sounding: an accent dot in the header.
    EXPECT_TRUE(test::containsColour(image, cardArea(2).removeFromLeft(3), palette.accentBlue, 16));
    // removeFromLeft(3) keeps the card's leftmost 3 pixels, where the selection outline is drawn.
    EXPECT_FALSE(
        test::containsColour(image, cardArea(1).removeFromLeft(3), palette.accentBlue, 16));
    // The 20 x 24 area at the card's top left holds the sounding dot.
    EXPECT_TRUE(test::containsColour(image, cardArea(2).withSize(20, 24), palette.accent, 16));
    EXPECT_FALSE(test::containsColour(image, cardArea(1).withSize(20, 24), palette.accent, 16));
    // The out-of-key proposal is spelled in amber.
    int borrowed = 0;
    // The borrowed card is found by its outOfKey flag, so the check does not depend on where that
    // proposal lands in the shown order.
    for (int card = 1; card <= static_cast<int>(panel.shown.size()); ++card)
        if (panel.shown[size_t(card - 1)].outOfKey)
            borrowed = card;
    ASSERT_GT(borrowed, 0);
    EXPECT_TRUE(test::containsColour(image, cardArea(borrowed), palette.accentAmber, 40));
    EXPECT_FALSE(test::containsColour(image, cardArea(1), palette.accentAmber, 40));
    // The neighbours strip: the selected chord in blue at the right of the top row.
    EXPECT_TRUE(test::containsColour(image, panel.neighboursArea, palette.accentBlue, 40));
}

} // namespace
} // namespace lumvey

/*
 * Tests the chord editor overlay by mounting it in a component harness and driving it as the
 * editor does: open() hands over a snapshot and a step and calls refresh(true), while update()
 * swaps the snapshot and refreshes only a visible overlay. Every callback the overlay reports
 * through is captured into a vector or counter, so a test compares what was reported as well as
 * what is shown. The cases cover the panel layout at several sizes, Previous and Next across rests
 * (also in a progression of over ten thousand steps), closing when the step vanishes, roll edits
 * during and after a drag, the Explore tab's choices and previews, and painted pixels in both
 * themes.
 */
#include "ui/ChordEditorOverlay.h"
#include "ComponentHarness.h"
#include "core/ChordVoicing.h"
#include "core/RomanNumerals.h"
#include "core/TestProgressions.h"
#include "support/LargeProgressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
using test::drainMessages;
using Tab = ChordEditorOverlay::Tab;

// C | rest | Am with hand-placed notes that still spell it | F with hand-placed notes that spell
// something else | rest | G, in C major, voiced.
Sequence baseProgression()
{
    // Steps by index: 0 C, 1 rest, 2 Am, 3 F, 4 a 192-tick rest, 5 G; the tests rely on 0, 2, 3
    // and 5 being the only chords.
    auto sequence =
        sequenceOf({chordStep(chord(0)), restStep(), chordStep(chord(9, ChordQuality::Minor)),
                    chordStep(chord(5)), restStep(192), chordStep(chord(7))});
    // Voicing fills each chord's notes.notes, which open(0) loads into the roll; the roman labels
    // are then derived from the sequence's key.
    revoiceSequence(sequence, {});
    for (auto& step : sequence.steps)
        if (step.chord)
            step.chord->roman = romanNumeralFor(*step.chord, sequence.key);

    // Am's hand-placed A, C and E all start at tick 96 and run 288 ticks to tick 384; they still
    // spell Am, so the header pill test expects step 2 to count as edited and not custom.
    auto& am = sequence.steps[2];
    am.notes.notes = {57, 60, 64};
    am.editedNotes = std::vector<EditedNote>{{57, 96, 288}, {60, 96, 288}, {64, 96, 288}};

    auto& f = sequence.steps[3];
    f.notes.notes = {41, 47, 52}; // F B E: no F major chord
    // F is held for all 384 ticks while B fills the first half and E the second;
    // TheRollKeepsItsSelectionAcrossAReload selects index 2, the E.
    f.editedNotes = std::vector<EditedNote>{{41, 0, 384}, {47, 0, 192}, {52, 192, 192}};
    return sequence;
}

// Each call wraps a new copy in a const shared pointer, so each open() or update() hands over a
// distinct snapshot; the explorer test compares these pointers for identity.
std::shared_ptr<const Sequence> snapshot(Sequence sequence = baseProgression())
{
    return std::make_shared<const Sequence>(std::move(sequence));
}

class ChordEditorOverlayTest : public ::testing::Test
{
protected:
    // Each callback only records what it is given, so a test reads back exactly which steps, notes
    // and previews went out and in what order.
    void SetUp() override
    {
        overlay.onNotesEdited = [this](int step, std::vector<EditedNote> notes)
        {
            edits.push_back({step, std::move(notes)});
        };
        overlay.onResetNotes = [this](int step)
        {
            resets.push_back(step);
        };
        overlay.onPlayChord = [this](int step)
        {
            plays.push_back(step);
        };
        overlay.onPreviewNotes = [this](std::vector<int> pitches)
        {
            previews.push_back(pitches);
        };
        overlay.onSelectStep = [this](int step)
        {
            selections.push_back(step);
        };
        overlay.onClose = [this]
        {
            ++closes;
        };
        // Every audition is accepted by returning true; the tests then expect auditionedCard to
        // follow the card auditioned.
        overlay.explorer.onAudition = [this](int, std::optional<Chord>, bool)
        {
            return true;
        };
        overlay.explorer.onStopAudition = [this]
        {
            ++stops;
        };
        // 1000 x 720 is the size LaysOutThePanelAndItsRows expects; hiding afterwards matches a
        // freshly built overlay, which starts hidden, so open() is what shows it.
        harness.mount(overlay, 1000, 720);
        overlay.setVisible(false);
    }

    // What the editor does when it opens the overlay on a step.
    void open(int step, std::optional<Tab> tab = {},
              std::shared_ptr<const Sequence> sequence = snapshot())
    {
        overlay.sequence = std::move(sequence);
        // Sequence and step are set before the tab and the refresh, so both work on the step being
        // opened.
        overlay.stepIndex = step;
        if (tab)
            overlay.setTab(*tab);
        overlay.setVisible(true);
        // An opening refreshes with true; update() uses false, the form the tests show keeping a
        // drag in progress and the roll's selected note.
        overlay.refresh(true);
    }

    // What the editor does when a new snapshot arrives.
    void update(Sequence sequence)
    {
        overlay.sequence = snapshot(std::move(sequence));
        // A hidden overlay is left alone, as the editor leaves it; LosingTheStepClosesTheOverlay
        // checks that refreshing it anyway reports nothing.
        if (overlay.isVisible())
            overlay.refresh(false);
    }

    // The harness clicks at points in the overlay's own space, so a child's centre is taken from
    // its bounds relative to the overlay, not to its parent.
    juce::Point<int> centreOf(juce::Component& c)
    {
        return test::boundsWithin(c, overlay).getCentre();
    }

    ChordEditorOverlay overlay; // outlives the harness
    ComponentHarness harness;
    std::vector<std::pair<int, std::vector<EditedNote>>> edits;
    std::vector<int> resets, plays, selections;
    std::vector<std::vector<int>> previews;
    int closes = 0;
    int stops = 0;
};

// A fresh overlay that was never mounted or opened, so only its built-in defaults are checked.
TEST_F(ChordEditorOverlayTest, StartsHiddenOnTheNotesTab)
{
    ChordEditorOverlay fresh;
    EXPECT_FALSE(fresh.isVisible());
    EXPECT_EQ(fresh.tab, Tab::Notes);
    EXPECT_TRUE(fresh.notesTabButton.getToggleState());
    EXPECT_FALSE(fresh.exploreTabButton.getToggleState());
    EXPECT_TRUE(fresh.pianoRoll->isVisible());
    EXPECT_FALSE(fresh.explorer.isVisible());
    EXPECT_EQ(fresh.previousButton.getButtonText(), juce::String::fromUTF8("\xe2\x86\x90"));
    EXPECT_EQ(fresh.closeButton.getTooltip(), "Close (Esc)");
    // None of the header or tab buttons takes the keyboard focus when clicked.
    for (auto* button :
         {&fresh.previousButton, &fresh.nextButton, &fresh.closeButton, &fresh.resetButton,
          &fresh.playButton, &fresh.notesTabButton, &fresh.exploreTabButton})
        EXPECT_FALSE(button->getWantsKeyboardFocus());
}

TEST_F(ChordEditorOverlayTest, LaysOutThePanelAndItsRows)
{
    // At 1000 x 720 the 960 x 520 panel is centred: (1000 - 960) / 2 = 20 and (720 - 520) / 2 =
    // 100.
    EXPECT_EQ(overlay.panelBounds(), juce::Rectangle<int>(20, 100, 960, 520));
    // The three 28 px navigation buttons sit 32 px apart at the panel's top (100 + 10), ending at
    // 964, the content's right edge: 20 + 16 + 928.
    EXPECT_EQ(overlay.previousButton.getBounds(), juce::Rectangle<int>(872, 110, 28, 28));
    EXPECT_EQ(overlay.nextButton.getBounds(), juce::Rectangle<int>(904, 110, 28, 28));
    EXPECT_EQ(overlay.closeButton.getBounds(), juce::Rectangle<int>(936, 110, 28, 28));
    // The content is inset 16 px on each side, 960 - 32 = 928 wide; the rows follow down to the
    // roll, which ends at 604, 16 px above the panel's bottom at 620.
    EXPECT_EQ(overlay.inspector.getBounds(), juce::Rectangle<int>(36, 148, 928, 40));
    EXPECT_EQ(overlay.notesTabButton.getBounds(), juce::Rectangle<int>(36, 196, 76, 28));
    EXPECT_EQ(overlay.exploreTabButton.getBounds(), juce::Rectangle<int>(112, 196, 84, 28));
    EXPECT_EQ(overlay.playButton.getBounds(), juce::Rectangle<int>(212, 196, 100, 28));
    EXPECT_EQ(overlay.resetButton.getBounds(), juce::Rectangle<int>(316, 196, 132, 28));
    EXPECT_EQ(overlay.hintLabel.getBounds(), juce::Rectangle<int>(464, 196, 500, 28));
    EXPECT_EQ(overlay.pianoRoll->getBounds(), juce::Rectangle<int>(36, 232, 928, 372));
    EXPECT_EQ(overlay.explorer.getBounds(), overlay.pianoRoll->getBounds());

    // A wide window keeps the panel at its largest, centred.
    harness.mount(overlay, 1800, 1400);
    // (1800 - 960) / 2 = 420 and (1400 - 520) / 2 = 440.
    EXPECT_EQ(overlay.panelBounds(), juce::Rectangle<int>(420, 440, 960, 520));
}

TEST_F(ChordEditorOverlayTest, ASmallOverlayShrinksThePanelAndCutsRowsFromTheRight)
{
    struct Case
    {
        int width, height;
    };
    for (const auto& c :
         {Case{500, 400}, Case{300, 200}, Case{200, 120}, Case{120, 80}, Case{30, 30}})
    {
        // For each size the panel is the overlay less 12 px on every side, never below zero, and
        // centred; e.g. 300 x 200 gives a 276 x 176 panel at (12, 12).
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        harness.mount(overlay, c.width, c.height);
        const auto panel = overlay.panelBounds();
        EXPECT_EQ(panel.getWidth(), std::max(0, c.width - 24));
        EXPECT_EQ(panel.getHeight(), std::max(0, c.height - 24));
        EXPECT_EQ(panel.getCentre(), overlay.getLocalBounds().getCentre());

        const juce::Component* row[] = {&overlay.notesTabButton, &overlay.exploreTabButton,
                                        &overlay.playButton, &overlay.resetButton,
                                        &overlay.hintLabel};
        // The content strip is the panel less 16 px each side: for 300 wide, 12 + 16 + (300 - 56)
        // = 272.
        const int contentRight = panel.getX() + 16 + std::max(0, c.width - 56);
        for (size_t i = 0; i < std::size(row); ++i)
        {
            EXPECT_GE(row[i]->getWidth(), 0);
            // A row may be squeezed to zero width but never reaches past the content strip, and
            // none starts before the one to its left ends.
            EXPECT_LE(row[i]->getRight(), std::max(contentRight, panel.getX() + 16));
            if (i > 0)
            {
                EXPECT_LE(row[i - 1]->getRight(), row[i]->getX());
            }
        }
        // The roll stays inside the panel, unless it starts below the panel's bottom at all, which
        // a tiny overlay allows.
        EXPECT_LE(overlay.pianoRoll->getBottom(),
                  std::max(panel.getBottom(), overlay.pianoRoll->getY()));
        // The navigation buttons keep their 32 px pitch at every size.
        EXPECT_EQ(overlay.nextButton.getX(), overlay.previousButton.getX() + 32);
        EXPECT_EQ(overlay.closeButton.getX(), overlay.previousButton.getX() + 64);
    }

    // Narrower than the navigation group: the group is centred on the content strip.
    harness.mount(overlay, 120, 300);
    // At 120 wide the content strip starts at 28 and is 64 px wide, while the group is 3 * 28 + 2
    // * 4 = 92 px; centring gives 28 + (64 - 92) / 2 = 14.
    EXPECT_EQ(overlay.previousButton.getX(), 28 + (64 - 92) / 2);
}

TEST_F(ChordEditorOverlayTest, OpeningLoadsTheStepIntoEveryChild)
{
    open(0);
    const auto& step = overlay.sequence->steps[0];
    auto& roll = *overlay.pianoRoll;
    ASSERT_FALSE(step.notes.notes.empty());
    ASSERT_EQ(roll.notes.size(), step.notes.notes.size());
    // Step 0 has no hand-placed notes, so each voiced pitch is loaded as a note from tick 0 for
    // the chord's full 384 ticks.
    for (size_t i = 0; i < roll.notes.size(); ++i)
        EXPECT_EQ(roll.notes[i], (EditedNote{step.notes.notes[i], 0, 384}));
    // Committed notes equal the shown ones: an opening leaves nothing pending.
    EXPECT_EQ(roll.committedNotes, roll.notes);
    EXPECT_EQ(roll.chordLength, 384);
    const int lowest = step.notes.notes.front();
    const int highest = step.notes.notes.back();
    // The roll is centred on the chord: the midpoint of its lowest and highest pitches, plus half
    // the visible rows, gives the top row.
    EXPECT_EQ(roll.topPitch, (lowest + highest) / 2 + roll.visibleRows() / 2);

    EXPECT_EQ(overlay.inspector.symbolEditor.getText(), "C");
    EXPECT_EQ(overlay.inspector.stepIndex, 0);
    // Reset has nothing to undo on a step without hand-placed notes, and Previous has no chord
    // before step 0.
    EXPECT_FALSE(overlay.resetButton.isEnabled());
    EXPECT_FALSE(overlay.previousButton.isEnabled());
    EXPECT_TRUE(overlay.nextButton.isEnabled());
    EXPECT_EQ(
        overlay.hintLabel.getText(),
        "Drag notes to move them, drag an edge to resize, click to add, double-click to remove.");

    // Hand-placed notes are loaded as they are.
    open(2);
    EXPECT_EQ(roll.notes, *overlay.sequence->steps[2].editedNotes);
    EXPECT_TRUE(overlay.resetButton.isEnabled());
    EXPECT_EQ(overlay.hintLabel.getText(), "Changing the chord above rebuilds its notes.");
}

TEST_F(ChordEditorOverlayTest, PreviousAndNextSkipRestsAndStopAtTheEnds)
{
    open(0);
    overlay.previousChord();
    // At the first chord Previous does nothing and, as the selections below show, reports nothing.
    EXPECT_EQ(overlay.stepIndex, 0);

    // Next skips the rest at step 1; two more clicks pass F at 3 and skip the rest at 4 to reach G
    // at 5.
    harness.click(centreOf(overlay.nextButton));
    EXPECT_EQ(overlay.stepIndex, 2);
    EXPECT_EQ(overlay.inspector.symbolEditor.getText(), "Am");
    harness.click(centreOf(overlay.nextButton));
    harness.click(centreOf(overlay.nextButton));
    EXPECT_EQ(overlay.stepIndex, 5);
    EXPECT_FALSE(overlay.nextButton.isEnabled());
    EXPECT_TRUE(overlay.previousButton.isEnabled());
    overlay.nextChord();
    EXPECT_EQ(overlay.stepIndex, 5);

    harness.click(centreOf(overlay.previousButton));
    EXPECT_EQ(overlay.stepIndex, 3);
    // Only the four real moves are reported, not the attempts past either end.
    EXPECT_EQ(selections, (std::vector<int>{2, 3, 5, 3}));

    // Moving recentres the roll on the new notes.
    overlay.pianoRoll->topPitch = 127;
    overlay.previousChord();
    EXPECT_NE(overlay.pianoRoll->topPitch, 127);
    EXPECT_EQ(closes, 0);
}

// In a long progression Previous and Next, and whether they are enabled, find the chords a walk
// over the steps finds, across a long run of rests too, and follow each new snapshot.
TEST_F(ChordEditorOverlayTest, PreviousAndNextFindTheChordsAWalkFindsInALongProgression)
{
    // Steps of 16 beats with a rest at every step whose index mod 16 is 15; clearing steps 3000 to
    // 5999 adds a run of 3000 rests.
    auto sequence = test::largeProgression(10'923);
    for (int i = 3'000; i < 6'000; ++i)
        sequence.steps[static_cast<std::size_t>(i)].chord.reset();
    // A reference search: step by one in the given direction until a chord is found, or -1 at
    // either end.
    const auto walk = [](const Sequence& s, int from, int step)
    {
        for (int i = from + step; i >= 0 && i < static_cast<int>(s.steps.size()); i += step)
            if (s.steps[static_cast<std::size_t>(i)].chord)
                return i;
        return -1;
    };
    const int last = static_cast<int>(sequence.steps.size()) - 1;
    // Starting points at both ends, next to a regular rest (15) and on both sides of the long run;
    // from 2999 the walk's Next lands on 6000, across the whole run.
    for (const int from : {0, 1, 14, 16, 2'999, 6'001, 6'017, last - 1, last})
    {
        SCOPED_TRACE(from);
        const int before = walk(sequence, from, -1);
        const int after = walk(sequence, from, 1);
        open(from, {}, snapshot(sequence));
        ASSERT_TRUE(overlay.isVisible());
        EXPECT_EQ(overlay.previousButton.isEnabled(), before >= 0);
        EXPECT_EQ(overlay.nextButton.isEnabled(), after >= 0);
        overlay.previousChord();
        EXPECT_EQ(overlay.stepIndex, before >= 0 ? before : from);
        // The step is put back so that Next is tried from the same place as Previous.
        overlay.stepIndex = from;
        overlay.nextChord();
        EXPECT_EQ(overlay.stepIndex, after >= 0 ? after : from);
    }

    // A new snapshot with the run of rests filled with chords, then emptied further.
    open(2'999, {}, snapshot(sequence));
    // The run filled with D chords: the next chord after 2999 is now 3000, so the overlay must
    // follow the new snapshot rather than anything it found before.
    auto filled = sequence;
    for (int i = 3'000; i < 6'000; ++i)
        filled.steps[static_cast<std::size_t>(i)].chord = chord(2);
    update(filled);
    overlay.nextChord();
    EXPECT_EQ(overlay.stepIndex, 3'000);
    // Built from the original, so 3000 to 5999 are still rests; with 6000 to 6999 cleared too, the
    // first chord after 2999 is 7000.
    auto emptied = sequence;
    for (int i = 6'000; i < 7'000; ++i)
        emptied.steps[static_cast<std::size_t>(i)].chord.reset();
    // The previous Next moved to 3000, so the starting step is set back first.
    overlay.stepIndex = 2'999;
    update(emptied);
    overlay.nextChord();
    EXPECT_EQ(overlay.stepIndex, 7'000);
}

TEST_F(ChordEditorOverlayTest, LosingTheStepClosesTheOverlay)
{
    // G at step 5 is open; once it turns into a rest the overlay hides itself and reports one
    // close.
    open(5);
    auto sequence = baseProgression();
    sequence.steps[5].chord.reset(); // undo turned it into a rest
    update(sequence);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(closes, 1);

    open(5);
    sequence = baseProgression();
    // Three steps leave index 5 out of range altogether, which closes it the same way.
    sequence.steps.resize(3);
    update(sequence);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(closes, 2);

    // A hidden overlay only forgets; nothing more is reported.
    update(sequence);
    overlay.refresh(false);
    EXPECT_EQ(closes, 2);
}

TEST_F(ChordEditorOverlayTest, TheSymbolFieldLeftAsItsStepVanishesPutsNoChordBack)
{
    // Records every chord the inspector would put back, to prove that none is.
    std::vector<int> chordChanges;
    overlay.inspector.onChordChanged = [&chordChanges](int step, std::optional<Chord>)
    {
        chordChanges.push_back(step);
    };

    // The field had the focus when an undo turned its step into a rest, or removed it: hiding
    // the overlay takes the focus away, and that must not put the old chord back.
    for (const bool removed : {false, true})
    {
        SCOPED_TRACE(removed ? "removed" : "rest");
        open(5);
        auto sequence = baseProgression();
        if (removed)
            sequence.steps.resize(5);
        else
            sequence.steps[5].chord.reset();
        update(sequence);
        ASSERT_FALSE(overlay.isVisible());
        // The focus loss is sent by hand after hiding, and any queued messages are run, so a chord
        // posted asynchronously would also be caught.
        overlay.inspector.symbolEditor.focusLost(juce::Component::focusChangedDirectly);
        drainMessages();
        EXPECT_TRUE(chordChanges.empty());
    }
}

TEST_F(ChordEditorOverlayTest, RollEditsAndPreviewsGoOutWithTheStep)
{
    open(0);
    auto& roll = *overlay.pianoRoll;
    const auto before = roll.notes;
    const auto rollBox = test::boundsWithin(roll, overlay);
    // A click on an empty row near the top of the roll adds a note there.
    harness.click(rollBox.getPosition() + juce::Point<int>(300, 3));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, 0);
    // The edit carries the step's whole note list, the old notes plus the new one.
    EXPECT_EQ(edits[0].second.size(), before.size() + 1);
    ASSERT_EQ(previews.size(), 1u);
    // The added note is previewed on its own, at the pitch of the row clicked.
    EXPECT_EQ(previews[0], std::vector<int>{roll.topPitch});

    harness.click(centreOf(overlay.playButton));
    EXPECT_EQ(plays, std::vector<int>{0});

    // F has hand-placed notes, so Reset is enabled and reports step 3.
    open(3);
    harness.click(centreOf(overlay.resetButton));
    EXPECT_EQ(resets, std::vector<int>{3});
}

TEST_F(ChordEditorOverlayTest, AnUpdateDuringADragLeavesTheRollAlone)
{
    open(0);
    auto& roll = *overlay.pianoRoll;
    const auto rollBox = test::boundsWithin(roll, overlay);
    const auto held = roll.notes;
    const auto noteBox = roll.hitBox(held.front());
    // A press in the middle of the first note's hit box starts a move of that note.
    harness.mouseDown(rollBox.getPosition() + noteBox.getCentre().toInt());
    ASSERT_EQ(roll.noteDrag, PianoRoll::NoteDrag::Move);

    auto sequence = baseProgression();
    sequence.steps[0].chord = chord(2, ChordQuality::Minor);
    sequence.steps[0].notes.notes = {50, 53, 57};
    // Mid-drag the roll keeps the notes being dragged, but the inspector already shows the new Dm.
    update(sequence);
    EXPECT_EQ(roll.notes, held);
    EXPECT_EQ(overlay.inspector.symbolEditor.getText(), "Dm");

    harness.mouseUp(rollBox.getPosition() + noteBox.getCentre().toInt());
    // Once the drag is over, the next refresh loads the new voicing: D (50) held for all 384
    // ticks.
    overlay.refresh(false);
    EXPECT_EQ(roll.notes.front(), (EditedNote{50, 0, 384}));
}

TEST_F(ChordEditorOverlayTest, TheRollKeepsItsSelectionAcrossAReload)
{
    open(3);
    auto& roll = *overlay.pianoRoll;
    roll.selectedNote = 2; // {52, 192, 192}
    auto sequence = baseProgression();
    auto& notes = *sequence.steps[3].editedNotes;
    // Reversed, the E at tick 192 comes first, and its length is changed as well; the selection
    // follows it to index 0.
    std::reverse(notes.begin(), notes.end());
    notes[0].length = 96; // {52, 192, 96} first now
    update(sequence);
    EXPECT_EQ(roll.selectedNote, 0);

    roll.selectedNote = 1;
    // A list without that E at all leaves nothing to follow, so the selection is cleared to -1.
    sequence.steps[3].editedNotes = std::vector<EditedNote>{{41, 0, 384}};
    update(sequence);
    EXPECT_EQ(roll.selectedNote, -1);
}

TEST_F(ChordEditorOverlayTest, AChordWithoutNotesCentresTheRollOnTheMiddle)
{
    auto sequence = baseProgression();
    sequence.steps[0].notes.notes.clear();
    open(0, {}, snapshot(sequence));
    EXPECT_TRUE(overlay.pianoRoll->notes.empty());
    // With no pitches to centre on, the top row falls back to 72.
    EXPECT_EQ(overlay.pianoRoll->topPitch, 72);
}

TEST_F(ChordEditorOverlayTest, TheHintWarnsWhileTheArpeggiatorPlays)
{
    open(2);
    // The hint switches text and colour on the next refresh and switches back once the arpeggiator
    // stops.
    overlay.arpActive = true;
    overlay.refresh(false);
    EXPECT_EQ(overlay.hintLabel.getText(), "Arp is on: note timing is ignored while it plays.");
    EXPECT_TRUE(test::sameColour(overlay.hintLabel.findColour(juce::Label::textColourId),
                                 theme::palette().warning));
    overlay.arpActive = false;
    overlay.refresh(false);
    EXPECT_EQ(overlay.hintLabel.getText(), "Changing the chord above rebuilds its notes.");
    EXPECT_TRUE(test::sameColour(overlay.hintLabel.findColour(juce::Label::textColourId),
                                 theme::palette().textSecondary));
}

TEST_F(ChordEditorOverlayTest, TheHeaderPillTellsEditedFromCustomNotes)
{
    const auto& palette = theme::palette();
    // The pill's fill as painted: the surface with the accent blended over it at the given alpha.
    const auto pillFill = [&](juce::Colour colour, juce::uint8 alpha)
    {
        return test::blended(palette.surface, colour.withAlpha(alpha));
    };
    // The header strip: from the content's left edge at 36, along the panel's top, up to where the
    // navigation group begins.
    const juce::Rectangle<int> header(36, 100, 928 - 92, 48);

    struct Case
    {
        int step;
        bool edited, custom;
    };
    // C has no hand-placed notes; Am's still spell Am (edited); F's spell another chord (custom).
    // More than 400 pixels of a fill count as that pill shown.
    for (const auto& c : {Case{0, false, false}, Case{2, true, false}, Case{3, false, true}})
    {
        SCOPED_TRACE(c.step);
        open(c.step);
        const auto image = harness.snapshot();
        EXPECT_EQ(test::countPixels(image, header, pillFill(palette.accent, 0x24)) > 400, c.edited);
        EXPECT_EQ(test::countPixels(image, header, pillFill(palette.accentAmber, 0x29)) > 400,
                  c.custom);
    }
}

// "CHORD 2745 OF 10923" is wider than the header's usual box: the whole text shows, as it does
// drawn on its own, and the chord's symbol comes after it.
TEST_F(ChordEditorOverlayTest, TheHeaderShowsTheWholePositionInALongProgression)
{
    const auto sequence = test::largeProgression(10'923);
    // Index 2744 mod 16 is 8, not a rest, so the header reads chord 2745, counting from one.
    ASSERT_TRUE(sequence.steps[2'744].chord.has_value());
    open(2'744, {}, snapshot(sequence));
    const auto image = harness.snapshot();
    test::writeScreenshot(image, "chord-editor-header-long-progression");

    const juce::String text("CHORD 2745 OF 10923");
    const auto font = theme::fonts::sansSerif(9.5f, false, 0.16f);
    // The width the text needs in the header's font, rounded up with a pixel to spare; over 100
    // px, so wider than the header's usual box.
    const int width = static_cast<int>(std::ceil(font.getStringWidthFloat(text))) + 1;
    ASSERT_GT(width, 100);
    const auto& palette = theme::palette();
    // The same text painted alone on the panel's surface in the header's colour, the reference
    // every pixel is compared with.
    const auto alone = test::paintImage(width, 48, palette.surface,
                                        [&](juce::Graphics& g)
                                        {
                                            g.setColour(palette.textMuted);
                                            g.setFont(font);
                                            g.drawText(text, 0, 0, width, 48,
                                                       juce::Justification::centredLeft, true);
                                        });
    const juce::Point<int> header{36, 100}; // the panel's content, at the top of the panel
    int differing = 0;
    // Rows 2 to 45 keep the panel's outline out of the comparison; a tolerance of 8 per pixel
    // allows for small rendering differences.
    for (int y = 2; y < 46; ++y) // inside the panel's outline
        for (int x = 0; x < width; ++x)
            differing += test::sameColour(test::pixelAt(image, header.x + x, header.y + y),
                                          test::pixelAt(alone, x, y), 8)
                             ? 0
                             : 1;
    EXPECT_EQ(differing, 0);
}

TEST_F(ChordEditorOverlayTest, TabsSwitchBetweenRollAndExplorer)
{
    open(0);
    harness.click(centreOf(overlay.exploreTabButton));
    EXPECT_EQ(overlay.tab, Tab::Explore);
    EXPECT_TRUE(overlay.exploreTabButton.getToggleState());
    EXPECT_FALSE(overlay.notesTabButton.getToggleState());
    EXPECT_TRUE(overlay.explorer.isVisible());
    // The Explore tab hides the roll and the three controls of its row.
    for (juce::Component* c : {static_cast<juce::Component*>(overlay.pianoRoll.get()),
                               static_cast<juce::Component*>(&overlay.playButton),
                               static_cast<juce::Component*>(&overlay.resetButton),
                               static_cast<juce::Component*>(&overlay.hintLabel)})
        EXPECT_FALSE(c->isVisible());

    // The explorer is loaded with the step's alternatives.
    auto& explorer = overlay.explorer;
    EXPECT_EQ(explorer.stepIndex, 0);
    // The explorer is handed the overlay's own snapshot, the same pointer, and starts on the first
    // card.
    EXPECT_EQ(explorer.sequence, overlay.sequence);
    EXPECT_FALSE(explorer.candidates.empty());
    EXPECT_FALSE(explorer.shown.empty());
    EXPECT_EQ(explorer.selectedCard, 0);

    // Leaving it stops the preview.
    explorer.selectedCard = 1;
    explorer.audition(false);
    ASSERT_EQ(explorer.auditionedCard, 1);
    // Leaving Explore stops the sounding card exactly once and clears it.
    harness.click(centreOf(overlay.notesTabButton));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(explorer.auditionedCard, -1);
    EXPECT_TRUE(overlay.pianoRoll->isVisible());
    EXPECT_FALSE(explorer.isVisible());

    // On the Notes tab nothing is stopped.
    overlay.setTab(Tab::Notes);
    EXPECT_EQ(stops, 1);
}

TEST_F(ChordEditorOverlayTest, TheExplorerKeepsItsChoiceOnTheSameStepOnly)
{
    open(0, Tab::Explore);
    auto& explorer = overlay.explorer;
    ASSERT_GE(explorer.shown.size(), 2u);
    explorer.selectedCard = 2;
    explorer.audition(false);
    const auto chosen = explorer.chordForCard(2);

    // The same step again (a progression update): the chosen chord stays selected and sounding.
    update(baseProgression());
    ASSERT_GT(explorer.selectedCard, 0);
    EXPECT_EQ(explorer.chordForCard(explorer.selectedCard)->root, chosen->root);
    EXPECT_EQ(explorer.chordForCard(explorer.selectedCard)->quality, chosen->quality);
    EXPECT_EQ(explorer.auditionedCard, explorer.selectedCard);

    // After the replacement the new chord is card 0, the chord as it is now.
    auto replaced = baseProgression();
    // Once the chosen chord is the step's own, it is the current chord and so card 0.
    replaced.steps[0].chord = *chosen;
    update(replaced);
    EXPECT_EQ(explorer.selectedCard, 0);
    EXPECT_EQ(explorer.auditionedCard, 0);

    // Another step starts from card 0 with nothing sounding.
    explorer.selectedCard = 1;
    // Moving to another step drops both the choice and the preview.
    overlay.nextChord();
    EXPECT_EQ(explorer.stepIndex, 2);
    EXPECT_EQ(explorer.selectedCard, 0);
    EXPECT_EQ(explorer.auditionedCard, -1);
}

TEST_F(ChordEditorOverlayTest, AChosenFamilyThatRunsDryFallsBackToBestFit)
{
    open(0, Tab::Explore);
    auto& explorer = overlay.explorer;
    // Filter 4 is shown by button 5; button 0 stands for filter -1, best fit.
    explorer.familyFilter = 4;
    explorer.familyButtons[5].setToggleState(true, juce::dontSendNotification);
    auto sequence = baseProgression();
    // With a single step no chord follows it, so candidates of that family may run out.
    sequence.steps.resize(1); // a lone chord: nothing leads into a next chord
    update(sequence);
    const bool leadInLeft =
        std::any_of(explorer.candidates.begin(), explorer.candidates.end(),
                    [](const ExploreCandidate& c) { return c.family == ExploreFamily::LeadIn; });
    // Either outcome holds: the filter stays if any lead-in candidate is left, otherwise it falls
    // back to best fit and button 0 lights.
    EXPECT_EQ(explorer.familyFilter, leadInLeft ? 4 : -1);
    EXPECT_EQ(explorer.familyButtons[0].getToggleState(), !leadInLeft);
}

TEST_F(ChordEditorOverlayTest, ClosingStopsTheExplorerAndReports)
{
    open(0, Tab::Explore);
    overlay.explorer.selectedCard = 1;
    overlay.explorer.audition(false);
    // The close button hides, reports once and stops the preview once.
    harness.click(centreOf(overlay.closeButton));
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(overlay.explorer.auditionedCard, -1);

    // Closing a hidden overlay does nothing; the tab survives for the next opening.
    overlay.close();
    EXPECT_EQ(closes, 1);
    open(2);
    // The tab is not reset on closing, so the next opening is on Explore.
    EXPECT_EQ(overlay.tab, Tab::Explore);

    // Losing the step on Explore stops the preview too.
    overlay.explorer.selectedCard = 1;
    overlay.explorer.audition(false);
    auto sequence = baseProgression();
    sequence.steps[2].chord.reset();
    // Losing the step on the Explore tab stops the preview as well as closing.
    update(sequence);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(closes, 2);
}

TEST_F(ChordEditorOverlayTest, AClickOnTheBackdropDoesNotClose)
{
    open(0);
    // (5, 5) lies outside the panel, (500, 120) inside its header; neither closes.
    harness.click({5, 5});
    harness.click({500, 120});
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(closes, 0);
}

TEST_F(ChordEditorOverlayTest, ScreenshotsOfBothTabs)
{
    open(3, Tab::Notes);
    overlay.pianoRoll->selectedNote = 1;
    const auto notes = harness.snapshot();
    overlay.setTab(Tab::Explore);
    overlay.explorer.selectedCard = 2;
    overlay.explorer.audition(false);
    // Selecting and auditioning directly does not redraw the explorer's controls, so they are
    // refreshed before the snapshot.
    overlay.explorer.refreshControls();
    const auto explore = harness.snapshot();
    test::writeScreenshot(notes, "chord-editor-notes");
    test::writeScreenshot(explore, "chord-editor-explore");

    // After a theme switch every colour set on a child is read from the light palette rather than
    // kept from the dark one.
    harness.switchTheme(theme::Mode::Light);
    const auto light = harness.snapshot();
    // Colours handed to child widgets are read again from the new palette.
    const auto& palette = theme::lightPalette();
    EXPECT_EQ(overlay.resetButton.findColour(juce::TextButton::buttonColourId), palette.background);
    EXPECT_EQ(overlay.hintLabel.findColour(juce::Label::textColourId), palette.textSecondary);
    EXPECT_EQ(overlay.inspector.romanLabel.findColour(juce::Label::textColourId),
              palette.textSecondary);
    EXPECT_EQ(overlay.inspector.errorLabel.findColour(juce::Label::textColourId), palette.error);
    EXPECT_EQ(overlay.explorer.replaceButton.findColour(juce::TextButton::buttonColourId),
              palette.accent);
    EXPECT_EQ(overlay.explorer.hintLabel.findColour(juce::Label::textColourId), palette.warning);
    test::writeScreenshot(light, "chord-editor-explore-light");
    overlay.setTab(Tab::Notes);
    test::writeScreenshot(harness.snapshot(), "chord-editor-notes-light");

    // The panel in the palette of each theme.
    EXPECT_TRUE(test::sameColour(test::pixelAt(light, 60, 612), theme::lightPalette().surface));
    EXPECT_TRUE(test::sameColour(test::pixelAt(explore, 60, 612), theme::darkPalette().surface));
}

} // namespace
} // namespace lumvey

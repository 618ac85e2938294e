/*
 * Tests the editor's handlers behind the chord editor overlay: opening it on a step, replacing a
 * chord from the inspector, storing notes from the piano roll, resetting to the chord, auditions,
 * moving to the previous or next chord, explorer previews and explorer replacements. Each test
 * drives a real editor, mounted at 1000 by 720, over a processor holding a fixed five-step
 * progression. The checks read the processor's sequence, undo and redo counts and status text, and
 * the player's request flags. forgetRequests clears those flags before each act, so only the act's
 * own requests are seen. Each edit must be a single undo entry that, once undone, gives back the
 * sequence from before.
 */
#include "core/ChordExplorer.h"
#include "core/ChordVoicing.h"
#include "core/NoteRendering.h"
#include "core/TestProgressions.h"
#include "plugin/PluginProcessor.h"
#include "support/LargeProgressions.h"
#include "support/ParameterValues.h"
#include "ui/ComponentHarness.h"
#include "ui/EditorFixture.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
using test::boundsWithin;
using test::ComponentHarness;
using test::drainMessages;
using test::EditorFixture;
using Tab = ChordEditorOverlay::Tab;

// C | F | rest | Am | G with hand-placed notes, one bar each in C major, voiced in the default
// range: C = G3 C4 E4, F = A3 C4 F4, Am = A3 C4 E4.
Sequence progression()
{
    // The rest at index 2 sits between chords, so the tests can skip over it, stop a phrase at it,
    // and try to open it.
    auto sequence = sequenceOf({chordStep(chord(0)), chordStep(chord(5)), restStep(),
                                chordStep(chord(9, ChordQuality::Minor)), chordStep(chord(7))});
    revoiceSequence(sequence, VoicingOptions{});
    auto& g = sequence.steps[4];
    // Step 4 gets notes that differ from its voicing, G2 B3 D4, so it counts as hand-placed.
    g.editedNotes = std::vector<EditedNote>{{43, 0, 384}, {59, 0, 192}, {62, 192, 192}};
    g.notes.notes = {43, 59, 62};
    // The source starts as BuiltIn, so an edit shows up as a change to Edited.
    sequence.source = static_cast<int>(SequenceSource::BuiltIn);
    return sequence;
}

// Sorting lets preview events be compared by pitch whatever order they come out in.
std::vector<int> sortedPitches(const std::vector<NoteEvent>& events)
{
    std::vector<int> pitches;
    for (const auto& event : events)
        pitches.push_back(event.note);
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

// An editor on a processor holding the progression, mounted at its default size, as the user
// sees it.
class EditorChordHandlersTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        processor().setSequence(progression(), false);
        harness.mount(editor(), 1000, 720);
    }

    LumveyEditor& editor() { return *fixture.editor; }
    LumveyProcessor& processor() { return *fixture.processor; }
    ChordEditorOverlay& overlay() { return editor().chordEditor; }
    SequencePlayer& player() { return processor().player; }

    // The shared pointer is kept in `held`, so the returned reference stays valid after an edit
    // replaces the processor's sequence, but only until the next call, which swaps `held`.
    const Sequence& current()
    {
        held = processor().currentSequence();
        return *held;
    }

    const Step& step(int index) { return current().steps[static_cast<size_t>(index)]; }

    // Opens the chord editor and forgets the audition that opening it plays.
    void open(int index, std::optional<Tab> tab = Tab::Notes)
    {
        // Opening plays the chord. The flags are cleared afterwards so that only the act's
        // requests remain.
        editor().openChordEditor(index, tab);
        ASSERT_TRUE(overlay().isVisible());
        forgetRequests();
    }

    // Clears every player request the tests check.
    void forgetRequests()
    {
        player().auditionRequested = false;
        player().auditionNotes.clear();
        player().previewRequested = false;
        player().previewEvents.clear();
        player().stopRequested = false;
    }

    void setParameter(const char* id, float plainValue)
    {
        test::setPlainValue(processor().parameters, id, plainValue);
    }

    void clickOn(juce::Component& component)
    {
        harness.click(boundsWithin(component, editor()).getCentre());
    }

    // Return commits the text. Draining the message queue lets any posted results land before the
    // test checks them.
    void type(const juce::String& text)
    {
        auto& field = overlay().inspector.symbolEditor;
        field.setText(text, true);
        field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        drainMessages();
    }

    // The centre of a note of the roll, in the editor's coordinates.
    juce::Point<int> noteCentre(int pitch)
    {
        auto& roll = *overlay().pianoRoll;
        const auto found = std::find_if(roll.notes.begin(), roll.notes.end(),
                                        [pitch](const EditedNote& n) { return n.pitch == pitch; });
        EXPECT_NE(found, roll.notes.end()) << pitch;
        const auto box = roll.hitBox(*found);
        return boundsWithin(roll, editor()).getPosition() + box.getCentre().toInt();
    }

    // A negative count moves down. Rows times row height is rounded to whole pixels, so the drag
    // lands in the intended row.
    juce::Point<int> rowsUp(int rows)
    {
        return {0, -juce::roundToInt(static_cast<float>(rows) * overlay().pianoRoll->rowHeight())};
    }

    // Card rectangles come from the grid in the cards component's coordinates, so that component's
    // position within the editor is added.
    juce::Point<int> cardCentre(int card)
    {
        auto& cards = *overlay().explorer.cards;
        return boundsWithin(cards, editor()).getPosition() +
               overlay().explorer.cardGrid().card(card).getCentre().toInt();
    }

    juce::String statusLine() const { return fixture.editor->statusLabel.getText(); }

    EditorFixture fixture;
    ComponentHarness harness;
    std::shared_ptr<const Sequence> held;
};

TEST_F(EditorChordHandlersTest, OpeningTheChordEditorNeedsAChordStepAndPlaysIt)
{
    struct Case
    {
        const char* name;
        std::function<void(EditorChordHandlersTest&)> before;
        int index;
        std::optional<Tab> tab;
        bool opens;
        Tab shown; // when it opens
    };
    const auto nothing = [](EditorChordHandlersTest&) {
    };
    const Case cases[] = {
        {"a chord on the notes tab", nothing, 3, Tab::Notes, true, Tab::Notes},
        {"a chord on the explore tab", nothing, 1, Tab::Explore, true, Tab::Explore},
        {"without a tab the last one stays",
         [](auto& t)
         {
             t.open(0, Tab::Explore);
             t.overlay().close();
         },
         4, std::nullopt, true, Tab::Explore},
        {"another chord while it is open", [](auto& t) { t.open(0, Tab::Notes); }, 3, std::nullopt,
         true, Tab::Notes},
        {"a rest", nothing, 2, Tab::Notes, false, Tab::Notes},
        {"past the end", nothing, 5, Tab::Notes, false, Tab::Notes},
        {"before the start", nothing, -1, Tab::Explore, false, Tab::Notes},
        {"an empty progression", [](auto& t) { t.processor().setSequence(Sequence{}, false); }, 0,
         Tab::Notes, false, Tab::Notes},
    };

    // Each case builds a new editor so that no tab chosen in an earlier case carries over.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fixture.remakeEditor();
        harness.mount(editor(), 1000, 720);
        processor().setSequence(progression(), false);
        // Some cases open or close the overlay first. That opening's audition is then cleared by
        // forgetRequests.
        c.before(*this);
        forgetRequests();
        const auto undoCount = processor().undoCount();

        editor().openChordEditor(c.index, c.tab);

        EXPECT_EQ(overlay().isVisible(), c.opens);
        // Opening is never an edit, so the undo count stays the same whether or not the overlay
        // opens.
        EXPECT_EQ(processor().undoCount(), undoCount);
        if (!c.opens)
        {
            EXPECT_FALSE(player().auditionRequested.load());
            continue;
        }
        EXPECT_EQ(overlay().stepIndex, c.index);
        EXPECT_EQ(overlay().sequence, processor().currentSequence());
        EXPECT_EQ(overlay().tab, c.shown);
        EXPECT_EQ(overlay().explorer.isVisible(), c.shown == Tab::Explore);
        EXPECT_EQ(overlay().pianoRoll->isVisible(), c.shown == Tab::Notes);
        // Over everything else of the compose page, the generation overlay included; only the
        // window's own always-on-top helpers (tooltips, the resize corner) stay above it.
        for (int i = editor().getIndexOfChildComponent(&overlay()) + 1;
             i < editor().getNumChildComponents(); ++i)
            EXPECT_TRUE(editor().getChildComponent(i)->isAlwaysOnTop()) << i;
        EXPECT_EQ(overlay().inspector.symbolEditor.getText(),
                  juce::String(step(c.index).chord->symbol(false)));
        if (c.shown == Tab::Explore)
        {
            EXPECT_EQ(overlay().explorer.stepIndex, c.index);
            EXPECT_FALSE(overlay().explorer.candidates.empty());
        }
        else
        {
            // The roll shows the step's notes, its pitch view centred on them.
            EXPECT_EQ(overlay().pianoRoll->notes.size(), step(c.index).notes.notes.size());
        }
        EXPECT_TRUE(player().auditionRequested.load());
        EXPECT_EQ(player().auditionNotes, step(c.index).notes.notes);
    }
}

TEST_F(EditorChordHandlersTest, TheInspectorsChordReplacesTheStepsChord)
{
    struct Case
    {
        const char* name;
        int index;
        std::function<void(EditorChordHandlersTest&)> act;
        const char* symbol; // the step's chord afterwards
        const char* status; // nullptr: no edit, the status line stays
        bool auditions;
    };
    // In C major the numeral vi reads as Am, and the blanks around it are ignored.
    const Case cases[] = {
        {"a typed symbol", 0, [](auto& t) { t.type("Dm7"); }, "Dm7", "Dm7", true},
        {"a typed numeral, blanks around it", 0, [](auto& t) { t.type(" vi "); }, "Am", "Am", true},
        {"the chord it already holds only plays it", 3, [](auto& t) { t.type("Am"); }, "Am",
         nullptr, true},
        {"unreadable text", 0, [](auto& t) { t.type("H#9z"); }, "C", nullptr, false},
        {"a quality", 1,
         [](auto& t)
         {
             // Box ids are the quality's number plus one.
             t.overlay().inspector.qualityBox.setSelectedId(
                 static_cast<int>(ChordQuality::MajorSeventh) + 1, juce::sendNotificationSync);
         },
         "Fmaj7", "Fmaj7", true},
        {"a slash bass", 0,
         [](auto& t)
         { t.overlay().inspector.bassBox.setSelectedId(2 + 4, juce::sendNotificationSync); },
         "C/E", "C/E", true},
        {"a chord over hand-placed notes drops them", 4, [](auto& t) { t.type("Em"); }, "Em", "Em",
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor().setSequence(progression(), false);
        // The status is set and announced first, so a case that stores nothing can be seen to
        // leave both the text and the label alone.
        processor().statusText = "Ready";
        processor().onStatusChanged();
        open(c.index);
        const auto before = processor().currentSequence();
        const auto undoCount = processor().undoCount();

        c.act(*this);

        EXPECT_EQ(step(c.index).chord->symbol(false), c.symbol);
        EXPECT_EQ(processor().statusText, c.status != nullptr ? c.status : "Ready");
        EXPECT_EQ(statusLine(), processor().statusText);
        EXPECT_EQ(player().auditionRequested.load(), c.auditions);
        if (c.auditions)
        {
            EXPECT_EQ(player().auditionNotes, step(c.index).notes.notes);
        }
        if (c.status == nullptr)
        {
            EXPECT_EQ(processor().currentSequence(), before);
            EXPECT_EQ(processor().undoCount(), undoCount);
            continue;
        }
        // A stored chord replaces the step's notes with its own voicing, so hand-placed notes do
        // not survive it.
        EXPECT_FALSE(step(c.index).editedNotes.has_value());
        EXPECT_EQ(current().source, static_cast<int>(SequenceSource::Edited));
        ASSERT_EQ(processor().undoCount(), undoCount + 1);
        processor().undo();
        EXPECT_EQ(current(), *before);
    }
    // After the last case, a successful edit, the error label is blank.
    EXPECT_EQ(overlay().inspector.errorLabel.getText(), "");
}

TEST_F(EditorChordHandlersTest, TheRollsNoteEditsAreStoredWithTheirChordOrAsACustomVoicing)
{
    struct Case
    {
        const char* name;
        int index;
        std::function<void(EditorChordHandlersTest&)> act;
        const char* status; // nullptr: nothing stored
        const char* symbol; // the step's chord afterwards
        std::vector<int> notes;
    };
    // Am is 57 60 64: dragging E up a row gives 57 60 65, which names F/A. F is 57 60 65: dragging
    // F four rows down gives 61, a set with no chord name, so the chord stays F.
    const Case cases[] = {
        {"a note dragged a semitone up names a new chord",
         3,
         [](auto& t)
         {
             const auto from = t.noteCentre(64);
             t.harness.mouseDrag(from, from + t.rowsUp(1));
         },
         "Edited notes \xc2\xb7 F/A",
         "F/A",
         {57, 60, 65}},
        {"a note dragged four rows down leaves a custom voicing",
         1,
         [](auto& t)
         {
             const auto from = t.noteCentre(65);
             t.harness.mouseDrag(from, from + t.rowsUp(-4));
         },
         "Edited notes \xc2\xb7 custom",
         "F",
         {57, 60, 61}},
        {"a note dragged and released where it started",
         0,
         [](auto& t)
         {
             const auto from = t.noteCentre(60);
             t.harness.mouseDrag(from, from);
         },
         nullptr,
         "C",
         {55, 60, 64}},
        {"the stored notes reported again in another order",
         4,
         [](auto& t) {
             // The same three notes as step 4's, in another order, count as unchanged.
             t.overlay().onNotesEdited(4, {{62, 192, 192}, {59, 0, 192}, {43, 0, 384}});
         },
         nullptr,
         "G",
         {43, 59, 62}},
        {"notes for a rest",
         2,
         [](auto& t) {
             t.overlay().onNotesEdited(2, {{60, 0, 384}});
         },
         nullptr,
         "",
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor().setSequence(progression(), false);
        processor().statusText = "Ready";
        processor().onStatusChanged();
        // A rest cannot be opened, so that case opens step 1 and sends step 2's notes straight to
        // the handler.
        open(c.index == 2 ? 1 : c.index);
        const auto before = processor().currentSequence();
        const auto undoCount = processor().undoCount();

        c.act(*this);

        EXPECT_EQ(processor().statusText,
                  juce::String::fromUTF8(c.status != nullptr ? c.status : "Ready"));
        EXPECT_EQ(statusLine(), processor().statusText);
        EXPECT_EQ(step(c.index).notes.notes, c.notes);
        // A rest has no chord to name.
        if (step(c.index).chord)
        {
            EXPECT_EQ(step(c.index).chord->symbol(false), c.symbol);
        }
        if (c.status == nullptr)
        {
            EXPECT_EQ(processor().currentSequence(), before);
            EXPECT_EQ(processor().undoCount(), undoCount);
            continue;
        }
        EXPECT_TRUE(step(c.index).editedNotes.has_value());
        ASSERT_EQ(processor().undoCount(), undoCount + 1);
        processor().undo();
        EXPECT_EQ(current(), *before);
    }
}

TEST_F(EditorChordHandlersTest, NotesThatChangeNothingLeaveTheWholeHistory)
{
    // Forty earlier progressions and one to redo: a notes edit that stores nothing keeps them all.
    for (int bpm = 60; bpm < 101; ++bpm)
    {
        auto next = current();
        next.bpm = bpm;
        processor().captureUndo();
        processor().setSequence(next, true);
    }
    // One undo leaves 39 entries to undo and one to redo.
    processor().undo();
    open(4);
    ASSERT_EQ(processor().undoCount(), 39);
    ASSERT_EQ(processor().redoCount(), 1);

    const std::vector<EditedNote> same{{43, 0, 384}, {62, 192, 192}, {59, 0, 192}};
    // Notes that equal the stored ones in another order store nothing, so the redo entry must
    // survive.
    overlay().onNotesEdited(4, same);
    EXPECT_EQ(processor().undoCount(), 39);
    EXPECT_EQ(processor().redoCount(), 1);

    processor().redo();
    // After redo the history holds all 40. Undoing 40 times reaches the oldest entry, tempo 60.
    overlay().onNotesEdited(4, same);
    ASSERT_EQ(processor().undoCount(), 40);
    for (int i = 0; i < 40; ++i)
        processor().undo();
    EXPECT_EQ(current().bpm, 60); // the oldest entry
}

TEST_F(EditorChordHandlersTest, ResetToChordVoicesAndPlaysTheChordAgain)
{
    open(0);
    // Step 0 has no hand-placed notes, so Reset is disabled. Calling its handler directly must do
    // nothing either.
    EXPECT_FALSE(overlay().resetButton.isEnabled());
    clickOn(overlay().resetButton);
    overlay().onResetNotes(0); // even if it were clicked
    EXPECT_EQ(processor().undoCount(), 0);
    EXPECT_FALSE(player().auditionRequested.load());

    open(4);
    ASSERT_TRUE(overlay().resetButton.isEnabled());
    const auto before = processor().currentSequence();
    clickOn(overlay().resetButton);

    EXPECT_FALSE(step(4).editedNotes.has_value());
    // Reset voices G in the default range as G3 B3 D4.
    EXPECT_EQ(step(4).notes.notes, (std::vector<int>{55, 59, 62}));
    EXPECT_EQ(processor().statusText, "Reset to chord");
    EXPECT_EQ(statusLine(), "Reset to chord");
    EXPECT_EQ(player().auditionNotes, (std::vector<int>{55, 59, 62}));
    ASSERT_EQ(processor().undoCount(), 1);
    processor().undo();
    EXPECT_EQ(current(), *before);
}

TEST_F(EditorChordHandlersTest, PlayChordAndTheRollsNotesAreHeard)
{
    struct Case
    {
        const char* name;
        int index;
        bool bassOnly;
        std::function<void(EditorChordHandlersTest&)> act;
        std::vector<int> notes;
        int velocity;
    };
    // With bass only the Am chord plays just A2, 45. Dragging step 0's G3 up two rows plays only
    // the moved note, A3, 57.
    const Case cases[] = {
        {"play chord",
         3,
         false,
         [](auto& t) { t.clickOn(t.overlay().playButton); },
         {57, 60, 64},
         96},
        {"play chord, bass only",
         3,
         true,
         [](auto& t) { t.clickOn(t.overlay().playButton); },
         {45},
         96},
        {"a note moved on the roll sounds at its new pitch",
         0,
         false,
         [](auto& t)
         {
             const auto from = t.noteCentre(55);
             t.harness.mouseDrag(from, from + t.rowsUp(2));
         },
         {57},
         96},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor().setSequence(progression(), false);
        setParameter("bassOnly", c.bassOnly ? 1.0f : 0.0f);
        open(c.index);

        c.act(*this);

        EXPECT_TRUE(player().auditionRequested.load());
        EXPECT_EQ(player().auditionNotes, c.notes);
        EXPECT_EQ(player().auditionVelocity, c.velocity);
    }
}

TEST_F(EditorChordHandlersTest, PreviousAndNextChordMoveTheTimelineAndPlayTheNewChord)
{
    struct Case
    {
        const char* name;
        int from;
        bool next;
        int to; // -1: nothing happens
    };
    // Next from step 1 and previous from step 3 skip the rest at 2. Moves past either end do
    // nothing and play nothing.
    const Case cases[] = {
        {"next", 0, true, 1},
        {"next over a rest", 1, true, 3},
        {"previous over a rest", 3, false, 1},
        {"previous from the first chord", 0, false, -1},
        {"next from the last chord", 4, true, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        open(c.from);
        // The timeline's selection is set by hand so the test can see the overlay move it.
        editor().sequenceView.selectedIndex = c.from;

        clickOn(c.next ? overlay().nextButton : overlay().previousButton);

        EXPECT_EQ(overlay().stepIndex, c.to >= 0 ? c.to : c.from);
        EXPECT_EQ(editor().sequenceView.selectedIndex, c.to >= 0 ? c.to : c.from);
        EXPECT_EQ(player().auditionRequested.load(), c.to >= 0);
        if (c.to >= 0)
        {
            EXPECT_EQ(player().auditionNotes, step(c.to).notes.notes);
        }
    }
}

TEST_F(EditorChordHandlersTest, ClosingStopsAnExplorerPreview)
{
    struct Case
    {
        const char* name;
        Tab tab;
        bool stops;
    };
    // Only the explore tab plays previews, so only closing from it asks the player to stop.
    const Case cases[] = {{"from the notes tab", Tab::Notes, false},
                          {"from the explore tab", Tab::Explore, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        open(1, c.tab);

        clickOn(overlay().closeButton);

        EXPECT_FALSE(overlay().isVisible());
        EXPECT_EQ(player().stopRequested.load(), c.stops);
    }

    // Leaving the explore tab for the notes tab stops a preview too.
    open(1, Tab::Explore);
    clickOn(overlay().notesTabButton);
    EXPECT_TRUE(player().stopRequested.load());
}

TEST_F(EditorChordHandlersTest, ExplorerPreviewsPlayThePhraseUnlessAHostIsRunning)
{
    struct Case
    {
        const char* name;
        int index;
        bool followHost, hostPlaying, internalPlaying;
        std::function<void(EditorChordHandlersTest&)> act;
        bool plays;
        double bpm;
        std::function<std::vector<int>(EditorChordHandlersTest&)> pitches;
        double length; // of the phrase, in beats
    };
    // The card index is captured by value, so the returned act clicks that card whenever it runs.
    const auto clickCard = [](int card)
    {
        return [card](auto& t)
        {
            t.harness.click(t.cardCentre(card));
        };
    };
    // The step with the selected proposal in place of its chord, voiced as the explorer voices it.
    const auto proposal = [](int index, int card)
    {
        return [index, card](EditorChordHandlersTest& t)
        {
            const auto replaced = sequenceWithReplacement(t.current(), index,
                                                          *t.overlay().explorer.chordForCard(card),
                                                          t.processor().currentVoicingOptions());
            return replaced->steps[static_cast<size_t>(index)].notes.notes;
        };
    };
    const auto stepNotes = [](std::vector<int> notes)
    {
        return [notes](EditorChordHandlersTest&)
        {
            return notes;
        };
    };
    // The tempo is the bpm parameter, 110, unless a followed host is stopped; then it is the
    // host's 90. A followed running host gets no preview at all. In context from step 3, the rest
    // at 2 starts the phrase and G follows: Am 57 60 64 plus G's 43 59 62, eight beats.
    const Case cases[] = {
        {"a proposal alone", 3, false, false, false, clickCard(1), true, 110.0, proposal(3, 1),
         4.0},
        {"the current chord with its hand-placed notes", 4, false, false, false, clickCard(0), true,
         110.0, stepNotes({43, 59, 62}), 4.0},
        {"in context: up to the rest before it and the chord after it", 3, false, false, false,
         [](auto& t) { t.clickOn(t.overlay().explorer.hearInContextButton); }, true, 110.0,
         stepNotes({43, 57, 59, 60, 62, 64}), 8.0},
        {"the internal transport pauses for it", 3, false, false, true, clickCard(1), true, 110.0,
         proposal(3, 1), 4.0},
        {"a running host that is not followed", 3, false, true, false, clickCard(1), true, 110.0,
         proposal(3, 1), 4.0},
        {"following a stopped host, at its tempo", 3, true, false, false, clickCard(1), true, 90.0,
         proposal(3, 1), 4.0},
        {"following a running host", 3, true, true, false, clickCard(1), false, 0.0, stepNotes({}),
         0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor().setSequence(progression(), false);
        setParameter("bpm", 110.0f);
        setParameter("followHost", c.followHost ? 1.0f : 0.0f);
        processor().hostBpm = 90.0;
        processor().hostPlaying = c.hostPlaying;
        processor().playing = c.internalPlaying;
        processor().paused = false;
        // Closing clears any card marked as sounding from an earlier case, so auditionedCard shows
        // only this case's preview.
        overlay().close(); // no card left marked as sounding
        open(c.index, Tab::Explore);
        const auto expected = c.pitches(*this);

        c.act(*this);

        EXPECT_EQ(player().previewRequested.load(), c.plays);
        EXPECT_EQ(overlay().explorer.auditionedCard >= 0, c.plays);
        EXPECT_EQ(processor().undoCount(), 0);
        if (!c.plays)
            continue;
        EXPECT_EQ(player().previewBpm, c.bpm);
        EXPECT_EQ(sortedPitches(player().previewEvents), expected);
        for (const auto& event : player().previewEvents)
        {
            EXPECT_GE(event.startBeat, 0.0);
            EXPECT_LE(event.endBeat, c.length);
        }
        // A preview stops the internal transport. If it was running, it is left paused.
        EXPECT_FALSE(processor().playing.load());
        EXPECT_EQ(processor().paused.load(), c.internalPlaying);
    }
}

// In a long progression, the explorer's preview of another chord plays the phrase of the
// progression with that chord in place, voiced anew, after every kind of change of the
// progression or of its voicing: the voicing the previews start from is worked out once for each.
TEST_F(EditorChordHandlersTest, AnExplorerPreviewFollowsEveryChangeOfALongProgression)
{
    // The phrase the definition plays: the whole progression with the chord replaced.
    const auto plainPreview = [this](int index, const Chord& chord, bool inContext)
    {
        // The expected phrase is built from scratch, with no state kept between calls, so any
        // stale voicing held by the explorer would show up as a difference.
        const auto replaced =
            sequenceWithReplacement(current(), index, chord, processor().currentVoicingOptions());
        const auto phrase = explorePhrase(*replaced, index, inContext);
        const double length = phrase.totalBeats();
        std::vector<NoteEvent> events;
        renderEvents(phrase, processor().currentPlayFeel(), 0.0, length, events,
                     SequencePlayer::previewRoom);
        // Notes are cut at the phrase's end, as the preview must be.
        for (auto& event : events)
            event.endBeat = std::min(event.endBeat, length);
        return events;
    };
    const int index = 1'000;
    const auto expectPreviewsAsDefined = [&](const char* after)
    {
        SCOPED_TRACE(after);
        for (const auto& chord : {test::chord(10, ChordQuality::DominantSeventh), test::chord(2)})
            for (const bool inContext : {false, true})
            {
                forgetRequests();
                // onAudition reports whether it played. Each of the two chords is heard both alone
                // and in context.
                ASSERT_TRUE(overlay().explorer.onAudition(index, chord, inContext));
                EXPECT_EQ(player().previewEvents, plainPreview(index, chord, inContext));
            }
    };

    auto sequence = test::largeProgression(2'731);
    processor().setSequence(sequence, false);
    open(index, Tab::Explore);
    expectPreviewsAsDefined("a new progression");

    // The chord before the step leads into the replacement.
    processor().setStepChord(index - 1, test::chord(4, ChordQuality::Minor));
    expectPreviewsAsDefined("an edit");
    processor().undo();
    expectPreviewsAsDefined("undo");
    processor().redo();
    expectPreviewsAsDefined("redo");
    // The style parameter changes the voicing options at once. The progression is voiced with it
    // only once the pending update runs.
    setParameter("voicingStyle", 2.0f);
    expectPreviewsAsDefined("another voicing style, before the progression is voiced with it");
    processor().handleUpdateNowIfNeeded();
    expectPreviewsAsDefined("the progression voiced with it");

    auto restored = sequence;
    VoicingOptions higher;
    // Raising the range's low end gives the restored progression a voicing different from the
    // current one.
    higher.rangeLow += 7;
    revoiceSequence(restored, higher);
    LumveyProcessor other;
    other.setSequence(restored, false);
    juce::MemoryBlock state;
    other.getStateInformation(state);
    processor().setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_EQ(processor().statusText, "Restored from project");
    expectPreviewsAsDefined("a restored state");

    // A generation result whose chord before the step differs is the last kind of change tried.
    GenerationController::Outcome outcome;
    outcome.sequence = sequence;
    outcome.sequence.steps[static_cast<std::size_t>(index) - 1].chord = test::chord(11);
    outcome.label = "Built-in";
    processor().applyOutcome(outcome);
    expectPreviewsAsDefined("a generation result");
}

TEST_F(EditorChordHandlersTest, AnExplorerProposalReplacesTheChordOnlyWhileItIsUnchanged)
{
    struct Case
    {
        const char* name;
        std::function<void(EditorChordHandlersTest&)> act;
        int card; // the proposal that replaces the chord, -1 when none does
    };
    // A proposal replaces the chord after a selected card and Replace, or after a double click. A
    // double click on card 0, the current chord, changes nothing.
    const Case cases[] = {
        {"replace chord with a proposal selected",
         [](auto& t)
         {
             t.harness.click(t.cardCentre(2));
             t.clickOn(t.overlay().explorer.replaceButton);
         },
         2},
        {"a double click on a proposal", [](auto& t) { t.harness.doubleClick(t.cardCentre(1)); },
         1},
        {"a double click on the current chord",
         [](auto& t) { t.harness.doubleClick(t.cardCentre(0)); }, -1},
        {"a proposal chosen for a chord that undo has taken away",
         [](auto& t)
         {
             // Step 3 is Dm when the card is read. Undo turns it back into Am, so the call below
             // asks to replace a Dm the step no longer holds and must be ignored.
             t.type("Dm");
             const auto proposal = *t.overlay().explorer.chordForCard(1);
             t.processor().undo();
             // The card was chosen while the step held Dm.
             t.overlay().explorer.onReplace(3, chord(2, ChordQuality::Minor), proposal);
         },
         -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor().setSequence(progression(), false);
        open(3, Tab::Explore);
        const auto before = processor().currentSequence();
        const auto undoCount = processor().undoCount();
        // Read before the act: once the chord is replaced, the explorer shows new proposals.
        std::optional<Chord> chosen;
        if (c.card >= 0)
            chosen = overlay().explorer.chordForCard(c.card);

        c.act(*this);

        if (c.card < 0)
        {
            // Only the chord is compared, because the rejected case leaves an undone edit behind.
            EXPECT_EQ(*current().steps[3].chord, *before->steps[3].chord);
            continue;
        }
        ASSERT_TRUE(chosen.has_value());
        const auto& now = *step(3).chord;
        EXPECT_EQ(now.root, chosen->root);
        EXPECT_EQ(now.quality, chosen->quality);
        EXPECT_EQ(processor().statusText, juce::String(now.symbol(false)));
        EXPECT_EQ(statusLine(), processor().statusText);
        EXPECT_EQ(player().auditionNotes, step(3).notes.notes);
        ASSERT_EQ(processor().undoCount(), undoCount + 1);
        processor().undo();
        EXPECT_EQ(current(), *before);
    }
}

} // namespace
} // namespace lumvey

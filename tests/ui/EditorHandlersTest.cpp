/*
 * Drives the plug-in editor as a user would and checks what each of its handlers does to the
 * processor. The editor is mounted in a component harness that sends clicks and drags, and the
 * checks cover the published progression, the undo and redo history, the status text, parameters,
 * audition requests and transport flags. The fixture gives every test a fresh processor and
 * editor. Its helpers turn step indices into timeline points and take a pending audition the way
 * the audio thread does. The free helpers build one-bar progressions from chord symbols and
 * compare the notes of a written MIDI file with what the renderer produces for the same
 * progression and feel. Table-driven tests run their cases in order on shared state, so each case
 * loads its own progression first. A scoped guard removes write access from a folder for the drag
 * and export failure cases.
 */
#include "core/ChordVoicing.h"
#include "core/Key.h"
#include "core/NoteRendering.h"
#include "core/ProgressionOperations.h"
#include "core/RomanNumerals.h"
#include "plugin/DragFolder.h"
#include "plugin/IndependentMidiReader.h"
#include "plugin/MidiExporter.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateLimits.h"
#include "support/LargeProgressions.h"
#include "support/ParameterValues.h"
#include "ui/ComponentHarness.h"
#include "ui/EditorFixture.h"
#include "ui/PluginEditor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace lumvey
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Action = SequenceView::StepAction;

// The multiplier that the seed tests apply to the processor's edit-seed counter, which is then
// XORed with the progression's seed to predict the seed of each vary or shuffle press. If the
// processor derived its seed differently, the predicted and actual progressions would differ.
constexpr std::uint64_t seedStride = 0x9e3779b97f4a7c15ULL;

// A progression of one-bar steps in a key; "-" is a rest.
Sequence progressionOf(const std::vector<std::string>& symbols, Key key = {})
{
    Sequence sequence;
    sequence.key = key;
    // A fixed seed makes vary and shuffle results reproducible, so a test can predict them by
    // running the same operation itself.
    sequence.seed = 0x5eed;
    sequence.sourceLabel = "Built-in";
    // Marked built-in so that a test can see an edit switch the source to Edited and an undo bring
    // BuiltIn back.
    sequence.source = static_cast<int>(SequenceSource::BuiltIn);
    for (const auto& symbol : symbols)
    {
        Step step;
        // 384 ticks is four beats at the 96 ticks a beat that the drag tests use, so step n starts
        // at beat 4n.
        step.duration = Beats{384};
        if (symbol != "-")
            step.chord = parseUserChord(symbol, key);
        sequence.steps.push_back(step);
    }
    // Voicing fills each step's notes, which the audition and export checks compare against.
    revoiceSequence(sequence, VoicingOptions{});
    return sequence;
}

std::vector<std::string> symbolsOf(const Sequence& sequence)
{
    // Turns a progression back into the symbol list that progressionOf takes, with "-" for each
    // rest. Tests can then compare chord content without depending on voicings or on which shared
    // pointer was published.
    std::vector<std::string> symbols;
    for (const auto& step : sequence.steps)
        symbols.push_back(step.chord ? step.chord->symbol(false) : "-");
    return symbols;
}

// Every note of a MIDI file as mido reads it: pitch and note-on tick, in file order.
std::vector<std::pair<int, int>> notesInFile(const juce::File& file)
{
    std::vector<std::pair<int, int>> notes;
    const auto midi = test::readMidiFileIndependently(file);
    // The independent reader returns a parsed structure. The exporter's files are expected to have
    // two tracks, with the notes on the second.
    const auto* tracks = midi["tracks"].getArray();
    if (tracks == nullptr || tracks->size() != 2)
    {
        // Records a failure and returns no notes, so the caller's comparison also fails instead of
        // reading a bad structure.
        ADD_FAILURE() << "not a two-track MIDI file: " << file.getFullPathName();
        return notes;
    }
    for (const auto& message : *(*tracks)[1]["messages"].getArray())
        if (message["type"].toString() == "note_on")
            notes.emplace_back(int(message["note"]), int(message["tick"]));
    return notes;
}

// What a file of the progression played with the feel must hold, by the same rendering.
std::vector<std::pair<int, int>> expectedNotes(const Sequence& sequence, const PlayFeel& feel)
{
    std::vector<NoteEvent> events;
    // The window runs a quarter beat past the end so that events starting on the last beat are
    // still rendered. The cap is a generous event count.
    renderEvents(sequence, feel, 0.0, sequence.totalBeats() + 0.25, events, 100000);
    std::vector<std::pair<int, int>> notes;
    for (const auto& event : events)
        notes.emplace_back(event.note, juce::roundToInt(event.startBeat * 960.0));
    // Sorts by tick only and keeps the renderer's order among notes with the same tick, which is
    // the order the file comparison expects.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return notes;
}

// Takes away the right to write into a private folder while it lives; the folder stays the
// user's alone (0500). Root writes anywhere, so a test running as root gives the folder to another
// user and takes on that user's effective id meanwhile (the saved one brings root back).
class WithoutWriteAccess
{
public:
    // Mode 0500 leaves the owner read and execute access but no write access. Permission bits do
    // not stop root, so as root the folder is handed to another user and the effective id switches
    // to that user.
    explicit WithoutWriteAccess(const juce::File& folderToLock) : folder(folderToLock)
    {
        ::chmod(path(), 0500);
        if (::geteuid() == 0)
            droppedRoot = ::chown(path(), stranger, stranger) == 0 && ::seteuid(stranger) == 0;
    }

    ~WithoutWriteAccess()
    {
        // Root's id comes back first, because only root may give the folder back to root. The
        // chown is tried only if seteuid succeeded.
        if (droppedRoot && (::seteuid(0) != 0 || ::chown(path(), 0, 0) != 0))
            ADD_FAILURE() << "could not take root's user id back";
        ::chmod(path(), 0700);
    }

    // Not copyable, because two copies would both try to restore the folder and the user id.
    WithoutWriteAccess(const WithoutWriteAccess&) = delete;
    WithoutWriteAccess& operator=(const WithoutWriteAccess&) = delete;

private:
    // Any user id other than root's that owns no files here.
    static constexpr uid_t stranger = 65534;

    const char* path() const { return folder.getFullPathName().toRawUTF8(); }

    juce::File folder;
    // True only while the guard runs under the other user's effective id.
    bool droppedRoot = false;
};

// An editor as a plug-in host opens it, mounted at its default size so that clicks land on its
// real components.
class EditorHandlers : public ::testing::Test
{
protected:
    // The fixed size makes the layout place components where the coordinate helpers expect them.
    EditorHandlers() { harness.mount(editor, 1000, 720); }

    // Publishes through the processor, so the editor's views update as they would for any arriving
    // progression.
    void load(Sequence sequence) { processor.setSequence(std::move(sequence), false); }
    // Tests compare this pointer by identity to tell whether a new progression was published, not
    // just whether its content changed.
    std::shared_ptr<const Sequence> current() const { return processor.currentSequence(); }

    // Takes the parameter's plain value, not its normalised 0 to 1 value.
    void setParameter(const char* id, float plainValue)
    {
        test::setPlainValue(processor.parameters, id, plainValue);
    }

    float parameterValue(const char* id) const
    {
        return test::plainValue(processor.parameters, id);
    }

    juce::Point<int> centreOf(const juce::Component& component) const
    {
        // Harness clicks are given in editor coordinates, so component bounds are converted into
        // them.
        return test::boundsWithin(component, editor).getCentre();
    }

    // A point of the timeline in editor coordinates.
    juce::Point<int> onTimeline(juce::Point<float> point) const
    {
        return test::boundsWithin(editor.sequenceView, editor).getPosition() + point.toInt();
    }

    // A point inside a step's block that is none of its selection controls.
    juce::Point<int> bodyOfBlock(int index) const
    {
        const auto block = editor.sequenceView.blockBoundsFor(index);
        return onTimeline({block.getX() + 6.0f, block.getY() + 5.0f});
    }

    // The first click selects the step and brings up its controls. The second click hits the
    // control for the action.
    void clickStepAction(int index, Action action)
    {
        harness.click(bodyOfBlock(index));
        ASSERT_EQ(editor.sequenceView.selectedIndex, index);
        // Later than a double-click's second half: the user saw the controls come up.
        harness.advanceClock(juce::MouseEvent::getDoubleClickTimeout());
        for (const auto& [candidate, bounds] :
             editor.sequenceView.selectionControlsFor(index).actions)
            if (candidate == action)
                return harness.click(onTimeline(bounds.getCentre()));
        FAIL() << "no button for the action";
    }

    // The player's pending audition, taken as the audio thread takes it.
    std::optional<std::pair<std::vector<int>, int>> takeAudition()
    {
        auto& player = processor.player;
        if (!player.auditionRequested.exchange(false))
            return std::nullopt;
        // Reads the notes and velocity under the same spin lock the audio thread uses, so the pair
        // is read together.
        const juce::SpinLock::ScopedLockType lock(player.auditionLock);
        return std::make_pair(player.auditionNotes, player.auditionVelocity);
    }

    void showDragButton()
    {
        // Lays the transport bar out again so that the newly visible button has bounds a click can
        // reach.
        editor.transportBar.dragButton.setVisible(true);
        editor.transportBar.resized();
    }

    test::EditorFixture fixture;
    // The processor and editor references depend on the fixture. Members are initialised in
    // declaration order, so the fixture must stay declared before them.
    LumveyProcessor& processor = *fixture.processor;
    LumveyEditor& editor = *fixture.editor;
    test::ComponentHarness harness;
};

// --- Edit bar ----------------------------------------------------------------------------------

TEST_F(EditorHandlers, EditBarButtonsEditAsOneUndoStepAndSayWhatTheyDid)
{
    // A press on one button with the given modifiers, and its expected effect. A null status means
    // the button is disabled and a click changes nothing.
    struct Case
    {
        const char* name;
        std::vector<std::string> chords;
        std::function<juce::Button&(EditBar&)> button;
        juce::ModifierKeys::Flags modifiers;
        const char* status; // nullptr: nothing happens
        const char* sourceLabel;
    };
    // The button getters take the bar of the case's own editor, because each case builds a fresh
    // one.
    const auto vary = [](EditBar& bar) -> juce::Button&
    {
        return bar.varyButton;
    };
    const auto shuffle = [](EditBar& bar) -> juce::Button&
    {
        return bar.shuffleButton;
    };
    const auto invert = [](EditBar& bar) -> juce::Button&
    {
        return bar.invertButton;
    };
    // Vary and invert need a chord, shuffle needs two, and Alt switches invert from up to down.
    const Case cases[] = {
        {"vary a single chord",
         {"C"},
         vary,
         juce::ModifierKeys::noModifiers,
         "Varied",
         "Variation"},
        {"shuffle four chords",
         {"C", "Am", "F", "G"},
         shuffle,
         juce::ModifierKeys::noModifiers,
         "Shuffled",
         "Shuffled"},
        {"invert", {"C", "F"}, invert, juce::ModifierKeys::noModifiers, "Inverted up", "Inverted"},
        {"invert with Alt",
         {"C", "F"},
         invert,
         juce::ModifierKeys::altModifier,
         "Inverted down",
         "Inverted"},
        {"shuffle needs two chords", {"C"}, shuffle, juce::ModifierKeys::noModifiers, nullptr, ""},
        {"vary needs a chord", {}, vary, juce::ModifierKeys::noModifiers, nullptr, ""},
        {"invert needs a chord", {}, invert, juce::ModifierKeys::noModifiers, nullptr, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case makes each one start with an empty history and its own status,
        // so an undo count of 0 or 1 is exact.
        test::EditorFixture each;
        auto& ed = *each.editor;
        auto& proc = *each.processor;
        test::ComponentHarness h;
        h.mount(ed, 1000, 720);
        proc.setSequence(progressionOf(c.chords), false);
        const auto before = proc.currentSequence();
        const auto statusBefore = proc.statusText;

        auto& button = c.button(ed.editBar);
        // The button is enabled exactly when the case expects an effect.
        EXPECT_EQ(button.isEnabled(), c.status != nullptr);
        // The left button is always held. The case's modifiers are added, which is how the Alt
        // case asks for the downward inversion.
        h.click(test::boundsWithin(button, ed).getCentre(),
                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | c.modifiers));

        if (c.status == nullptr)
        {
            // Compares pointers: a disabled press must publish nothing, not even an equal copy.
            EXPECT_EQ(proc.currentSequence(), before) << "no new progression";
            EXPECT_EQ(proc.undoCount(), 0);
            EXPECT_EQ(proc.statusText, statusBefore);
            continue;
        }
        EXPECT_NE(proc.currentSequence(), before);
        EXPECT_EQ(proc.currentSequence()->source, static_cast<int>(SequenceSource::Edited));
        EXPECT_EQ(proc.currentSequence()->sourceLabel, c.sourceLabel);
        EXPECT_EQ(proc.undoCount(), 1);
        EXPECT_TRUE(ed.editBar.undoButton.isEnabled());
        EXPECT_EQ(proc.statusText, c.status);
        EXPECT_EQ(ed.statusLabel.getText(), c.status);
    }

    // A direction of 0 means no inversion at all.
    load(progressionOf({"C", "F"}));
    // Calls the handler directly, because no button passes a direction of 0.
    editor.invertProgression(0);
    EXPECT_EQ(processor.undoCount(), 0);
}

TEST_F(EditorHandlers, VaryAndShuffleTakeAFreshSeedOnEachPress)
{
    load(progressionOf({"C", "Am", "F", "G", "Em", "Dm"}));
    const auto original = *current();
    const auto voicing = processor.currentVoicingOptions();

    // Runs the same operations as the editor on a copy, with the seed predicted for each press.
    auto expected = original;
    const auto counter = processor.editSeed.load();
    // The first press uses the counter as it stands: the progression's seed XORed with counter
    // times the stride.
    varySequence(expected, original.seed ^ (counter * seedStride), voicing);
    harness.click(centreOf(editor.editBar.varyButton));
    EXPECT_EQ(symbolsOf(*current()), symbolsOf(expected));

    const auto firstTake = *current();
    // The copy now holds the predicted first take, and the seed comes from the published first
    // take, so the second prediction starts where the second press does.
    varySequence(expected, firstTake.seed ^ ((counter + 1) * seedStride), voicing);
    harness.click(centreOf(editor.editBar.varyButton));
    EXPECT_EQ(symbolsOf(*current()), symbolsOf(expected));

    const auto beforeShuffle = *current();
    shuffleSequence(expected, beforeShuffle.seed ^ ((counter + 2) * seedStride), voicing);
    harness.click(centreOf(editor.editBar.shuffleButton));
    EXPECT_EQ(symbolsOf(*current()), symbolsOf(expected));
    // Each of the three presses advanced the counter by one.
    EXPECT_EQ(processor.editSeed.load(), counter + 3);
    EXPECT_EQ(processor.undoCount(), 3);
}

TEST_F(EditorHandlers, UndoAndRedoButtonsWalkTheHistory)
{
    load(progressionOf({"C", "Am", "F", "G"}));
    const auto original = symbolsOf(*current());
    EXPECT_FALSE(editor.editBar.undoButton.isEnabled());
    EXPECT_FALSE(editor.editBar.redoButton.isEnabled());

    harness.click(centreOf(editor.editBar.invertButton));
    const auto inverted = *current();
    ASSERT_TRUE(editor.editBar.undoButton.isEnabled());

    // Undo brings back the original symbols and the built-in source as well.
    harness.click(centreOf(editor.editBar.undoButton));
    EXPECT_EQ(symbolsOf(*current()), original);
    EXPECT_EQ(current()->source, static_cast<int>(SequenceSource::BuiltIn));
    EXPECT_EQ(editor.statusLabel.getText(), "Undo");
    EXPECT_FALSE(editor.editBar.undoButton.isEnabled());
    EXPECT_TRUE(editor.editBar.redoButton.isEnabled());

    // Redo brings back the inverted progression itself, not a fresh inversion.
    harness.click(centreOf(editor.editBar.redoButton));
    EXPECT_EQ(symbolsOf(*current()), symbolsOf(inverted));
    EXPECT_EQ(editor.statusLabel.getText(), "Redo");
    EXPECT_TRUE(editor.editBar.undoButton.isEnabled());
    EXPECT_FALSE(editor.editBar.redoButton.isEnabled());
}

TEST_F(EditorHandlers, EditBarButtonsFollowTheProgressionAndTheHistory)
{
    struct Case
    {
        std::vector<std::string> chords;
        bool varyAndInvert, shuffleAndApply;
    };
    // With no steps, everything is disabled. One chord enables vary and invert. A second step
    // enables shuffle and apply even when that step is a rest.
    for (const auto& c :
         {Case{{}, false, false}, Case{{"C"}, true, false}, Case{{"C", "-"}, true, true}})
    {
        SCOPED_TRACE(c.chords.size());
        load(progressionOf(c.chords));
        EXPECT_EQ(editor.editBar.varyButton.isEnabled(), c.varyAndInvert);
        EXPECT_EQ(editor.editBar.invertButton.isEnabled(), c.varyAndInvert);
        EXPECT_EQ(editor.editBar.shuffleButton.isEnabled(), c.shuffleAndApply);
        EXPECT_EQ(editor.editBar.applyButton.isEnabled(), c.shuffleAndApply);
    }

    // The rhythm controls show what the processor holds whenever a progression arrives.
    processor.rhythmPattern = 4;
    processor.rhythmAmount = 0.25;
    load(progressionOf({"C", "G"}));
    // Combo box ids are one past the pattern number, so pattern 4 shows as id 5.
    EXPECT_EQ(editor.editBar.patternBox.getSelectedId(), 5);
    EXPECT_DOUBLE_EQ(editor.editBar.amountSlider.getValue(), 0.25);
}

// --- Timeline ----------------------------------------------------------------------------------

TEST_F(EditorHandlers, StepActionsEditAndMoveTheSelection)
{
    struct Case
    {
        const char* name;
        int index;
        Action action;
        std::vector<std::string> chords;
        int selected;
        const char* status; // nullptr: unchanged
    };
    // Duplicate selects the copy, deleting the selected last step moves the selection onto the new
    // last step, and only inserting a rest sets a status.
    const Case cases[] = {
        {"move earlier", 2, Action::MoveEarlier, {"C", "Em", "Dm", "F"}, 1, nullptr},
        {"move later", 1, Action::MoveLater, {"C", "Em", "Dm", "F"}, 2, nullptr},
        {"duplicate", 1, Action::Duplicate, {"C", "Dm", "Dm", "Em", "F"}, 2, nullptr},
        {"insert a rest", 1, Action::InsertRest, {"C", "Dm", "-", "Em", "F"}, 2, "Rest inserted"},
        {"delete a middle step", 1, Action::Delete, {"C", "Em", "F"}, 1, nullptr},
        {"delete the selected last step", 3, Action::Delete, {"C", "Dm", "Em"}, 2, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        load(progressionOf({"C", "Dm", "Em", "F"}));
        // A sentinel, so that a status left unchanged can be told apart from one that was set.
        processor.statusText = "before";
        const auto undoBefore = processor.undoCount();

        clickStepAction(c.index, c.action);

        EXPECT_EQ(symbolsOf(*current()), c.chords);
        EXPECT_EQ(editor.sequenceView.selectedIndex, c.selected);
        EXPECT_EQ(processor.undoCount(), undoBefore + 1);
        EXPECT_EQ(processor.statusText, c.status != nullptr ? c.status : "before");
        // The timeline holds the very progression the processor published.
        EXPECT_EQ(editor.sequenceView.sequence, current());
    }
}

TEST_F(EditorHandlers, StepActionsThatCannotApplyChangeNothing)
{
    load(progressionOf({"C"}));
    const auto before = current();

    // A progression keeps at least its one step, so this delete is refused.
    editor.stepAction(Action::Delete, 0); // the only step stays
    editor.stepAction(Action::MoveEarlier, 0);
    // Index 5 does not exist in a one-step progression.
    editor.stepAction(Action::Duplicate, 5);
    editor.stepAction(static_cast<Action>(7), 0); // a menu result outside the five actions

    // All four calls together published nothing and left no history.
    EXPECT_EQ(current(), before);
    EXPECT_EQ(processor.undoCount(), 0);
}

// Every edit the editor makes goes through the processor's gate: one whose saved state could not
// be restored (here the state holds a value longer than one may be, as a restored state may have
// brought) changes nothing, neither side of the history, and says why. (A move's selection
// follows the move as asked, refused or not.)
TEST_F(EditorHandlers, AnEditTheSavedStateCouldNotHoldIsRefusedAndSaysWhy)
{
    load(progressionOf({"C", "Dm", "Em", "F"}));
    // Varying and then undoing leaves one redo entry, so the checks below can show that a refused
    // edit also keeps the redo side.
    editor.varyProgression();
    editor.undo(); // something to redo
    editor.selectStep(1);
    // One byte over the per-value limit makes the whole state larger than a saved state may be, so
    // every edit gate refuses.
    processor.parameters.state.setProperty(
        "junk", juce::String::repeatedString("x", static_cast<int>(state::limits::valueBytes) + 1),
        nullptr);

    const std::pair<const char*, std::function<void()>> edits[] = {
        {"vary",
         [&]
         {
             editor.varyProgression();
         }},
        {"shuffle",
         [&]
         {
             editor.shuffleProgression();
         }},
        {"invert",
         [&]
         {
             editor.invertProgression(1);
         }},
        {"apply a rhythm",
         [&]
         {
             editor.editBar.applyRhythm();
         }},
        {"transpose",
         [&]
         {
             editor.keyChanged(2);
         }},
        {"change the mode",
         [&]
         {
             editor.modeChanged(Mode::Dorian);
         }},
        {"resize",
         [&]
         {
             editor.resizeStep(1, Beats{192});
         }},
        {"drag to a start",
         [&]
         {
             // Beats{96 * 20} is beat 20, past the end of the four one-bar steps.
             editor.moveStep(1, Beats{96 * 20});
         }},
        {"duplicate",
         [&]
         {
             editor.stepAction(Action::Duplicate, 1);
         }},
        {"insert a rest",
         [&]
         {
             editor.stepAction(Action::InsertRest, 1);
         }},
        {"delete",
         [&]
         {
             editor.stepAction(Action::Delete, 1);
         }},
        {"replace a chord",
         [&]
         {
             editor.chordChanged(1, Chord{9, ChordQuality::Minor});
         }},
        {"draw notes",
         [&]
         {
             editor.notesEdited(1, {{62, 0, 96}, {69, 96, 96}});
         }},
        {"move later",
         [&]
         {
             // Listed last: its selection moves to the new place, which would upset the selection
             // check of any edit after it.
             editor.stepAction(Action::MoveLater, 1);
         }},
    };
    // The same text must reach both the processor and the editor's label.
    const juce::String refusal = "The progression is as large as a saved state can hold";
    for (const auto& [name, edit] : edits)
    {
        SCOPED_TRACE(name);
        processor.statusText = "before";
        const auto before = current();

        edit();

        // No new progression and no history entry, while the redo entry from the setup survives.
        EXPECT_EQ(current(), before);
        EXPECT_EQ(processor.undoCount(), 0);
        EXPECT_EQ(processor.redoCount(), 1);
        EXPECT_EQ(processor.statusText, refusal);
        EXPECT_EQ(editor.statusLabel.getText(), refusal);
        if (juce::String(name) != "move later")
        {
            EXPECT_EQ(editor.sequenceView.selectedIndex, 1);
        }
    }
}

TEST_F(EditorHandlers, SelectingAStepAuditionsItAsPlayed)
{
    struct Case
    {
        const char* name;
        int index;
        bool bassOnly;
    };
    // A slash chord gives bass-only a bass note that differs from the chord's root.
    load(progressionOf({"C", "G/B", "-"}));
    for (const auto& c : {Case{"a chord", 0, false}, Case{"a slash chord in bass-only", 1, true},
                          Case{"a rest", 2, false}})
    {
        SCOPED_TRACE(c.name);
        // Bass-only decides whether the audition holds one note or the whole voicing.
        setParameter(parameterIds::bassOnly, c.bassOnly ? 1.0f : 0.0f);
        // Throws away any audition already pending, for example from an earlier case, so that the
        // one taken below comes from this click.
        takeAudition();

        harness.click(bodyOfBlock(c.index));

        EXPECT_EQ(editor.sequenceView.selectedIndex, c.index);
        const auto& step = current()->steps[static_cast<size_t>(c.index)];
        const auto audition = takeAudition();
        if (!step.chord)
        {
            // Selecting a rest still moves the selection but raises no request.
            EXPECT_FALSE(audition.has_value()) << "a rest has nothing to hear";
            continue;
        }
        ASSERT_TRUE(audition.has_value());
        // Bass-only hears the single note that bassOnlyNote picks. Otherwise it hears all the
        // voiced notes of the step.
        const auto expected = c.bassOnly ? std::vector<int>{bassOnlyNote(step)} : step.notes.notes;
        EXPECT_EQ(audition->first, expected);
        // The audition uses the step's own velocity.
        EXPECT_EQ(audition->second, step.velocity);
    }
}

TEST_F(EditorHandlers, KeyboardClicksAuditionTheirNote)
{
    for (const int note : {60, 61, 36, 83})
    {
        SCOPED_TRACE(note);
        const auto keys = editor.keyboardPanel.layoutKeys();
        // Finds the key's shape in the panel's own layout, so the click lands where the panel
        // draws that key.
        const auto key = std::find_if(keys.begin(), keys.end(),
                                      [note](const auto& shape) { return shape.note == note; });
        ASSERT_NE(key, keys.end());
        // Low on a white key, where no black key covers it.
        const auto inPanel = key->black ? key->bounds.getCentre()
                                        : juce::Point<float>(key->bounds.getCentreX(),
                                                             key->bounds.getBottom() - 4.0f);
        harness.click(test::boundsWithin(editor.keyboardPanel, editor).getPosition() +
                      inPanel.toInt());

        const auto audition = takeAudition();
        ASSERT_TRUE(audition.has_value());
        EXPECT_THAT(audition->first, ElementsAre(note));
        // Keyboard auditions use a fixed velocity of 96 and record no history.
        EXPECT_EQ(audition->second, 96);
    }
    EXPECT_EQ(processor.undoCount(), 0);
}

TEST_F(EditorHandlers, DraggingAStepsEndResizesIt)
{
    load(progressionOf({"C", "Dm", "Em", "F"}));
    auto& view = editor.sequenceView;
    const auto block = view.blockBoundsFor(0);
    // Grabs the block 3 px inside its right edge, where a drag resizes the step instead of moving
    // it.
    const auto grip = onTimeline({block.getRight() - 3.0f, block.getY() + 5.0f});

    // Back to where it already ends: nothing to record.
    harness.mouseDrag(grip, onTimeline({view.beatToX(4.0) - 1.0f, block.getY() + 5.0f}));
    EXPECT_EQ(processor.undoCount(), 0);
    EXPECT_EQ(current()->steps[0].duration, Beats{384});

    processor.statusText = "before";
    // Dropping on beat 2 gives 2 × 96 = 192 ticks.
    harness.mouseDrag(grip, onTimeline({view.beatToX(2.0), block.getY() + 5.0f}));
    EXPECT_EQ(current()->steps[0].duration, Beats{192});
    // Shortening a step leaves a gap and does not pull the following steps earlier.
    EXPECT_EQ(current()->stepStartBeat(1), 4.0) << "the next step keeps its place";
    EXPECT_EQ(processor.undoCount(), 1);
    // A resize sets no status text.
    EXPECT_EQ(processor.statusText, "before");
    EXPECT_EQ(view.selectedIndex, 0);
}

TEST_F(EditorHandlers, DraggingAStepMovesItAndTheSelectionFollows)
{
    load(progressionOf({"C", "Dm", "Em", "F"}));
    auto& view = editor.sequenceView;

    // Released where it already starts: it is only selected again.
    const auto second = bodyOfBlock(1);
    // A 9 px drag that resolves to the same start only selects the block again.
    harness.mouseDrag(second, second + juce::Point<int>(9, 0));
    EXPECT_EQ(processor.undoCount(), 0);
    EXPECT_EQ(view.selectedIndex, 1);

    // The first chord dragged over the others lands behind the last one.
    const auto first = bodyOfBlock(0);
    // Beat 9 lies inside the third step, which runs from beat 8 to beat 12.
    const auto target = onTimeline({view.beatToX(9.0), static_cast<float>(first.y)});
    harness.mouseDrag(first, {target.x, first.y});
    EXPECT_EQ(symbolsOf(*current()), (std::vector<std::string>{"Dm", "Em", "F", "C"}));
    // The moved chord starts at beat 16, where the original four steps end, and not at the beat it
    // was dropped on.
    EXPECT_EQ(current()->stepStartBeat(3), 16.0);
    EXPECT_EQ(view.selectedIndex, 3);
    EXPECT_EQ(processor.undoCount(), 1);
}

TEST_F(EditorHandlers, AMoveThatChangesNothingKeepsAFullHistoryWhole)
{
    load(progressionOf({"C", "Dm"}));
    // Fills the history to its limit with inversions.
    for (int i = 0; i < LumveyProcessor::maxUndoSteps; ++i)
        harness.click(centreOf(editor.editBar.invertButton));
    ASSERT_EQ(processor.undoCount(), LumveyProcessor::maxUndoSteps);
    // One undo leaves maxUndoSteps − 1 entries and one redo entry, so the check below sees whether
    // either side was touched.
    harness.click(centreOf(editor.editBar.undoButton));
    ASSERT_EQ(processor.redoCount(), 1);
    const auto before = current();

    // Each of these moves is a no-op or refers to no step. None may push an entry or clear the
    // redo side.
    editor.moveStep(0, Beats{0});  // where it starts
    editor.moveStep(2, Beats{96}); // no such step
    editor.moveStep(-1, Beats{96});

    EXPECT_EQ(current(), before);
    // Had a no-op move been recorded, a full history would have dropped its oldest entry, and the
    // walk back below would no longer reach the built-in progression.
    EXPECT_EQ(processor.undoCount(), LumveyProcessor::maxUndoSteps - 1);
    EXPECT_EQ(processor.redoCount(), 1);
    // All the way back to the very first progression: nothing of the history was lost.
    for (int i = 0; i < LumveyProcessor::maxUndoSteps; ++i)
        processor.undo();
    EXPECT_EQ(symbolsOf(*current()), (std::vector<std::string>{"C", "Dm"}));
    EXPECT_EQ(current()->source, static_cast<int>(SequenceSource::BuiltIn));
}

// Whether a drop moves a step is told from where the step starts by the timing rule: the start a
// step holds, or where the steps before it end, in a long progression whose steps hold their
// starts (as after a timing edit or a restore), one whose steps follow each other, and one that
// mixes them, with a step placed over the others.
TEST_F(EditorHandlers, ADropWhereTheStepStartsOnlySelectsItInALongProgression)
{
    // 2,731 steps, each following the one before. The copies differ only in how their starts are
    // recorded.
    auto following = test::largeProgression(2'731);
    auto held = following;
    // Gives every step an explicit start equal to where it already begins.
    materialiseStepStarts(held);
    auto mixed = following;
    // Step 1,500 is placed over the early steps at beat 1. Step 2,000 holds the start it would
    // have by following.
    mixed.steps[1'500].start = Beats{96};
    mixed.steps[2'000].start = held.steps[2'000].start;
    for (const auto* sequence : {&held, &following, &mixed})
        for (const int index : {0, 1, 1'499, 1'500, 1'501, 2'000, 2'001, 2'730})
        {
            SCOPED_TRACE(testing::Message() << "step " << index << " of the "
                                            << (sequence == &held        ? "held"
                                                : sequence == &following ? "following"
                                                                         : "mixed")
                                            << " starts");
            load(*sequence);
            // The step's start in ticks, at 96 ticks a beat, rounded.
            const auto start =
                static_cast<std::int32_t>(std::lround(sequence->stepStartBeat(index) * 96));
            const auto before = current();
            const int undoSteps = processor.undoCount();
            // Moving a step onto its own start must only select it, without publishing anything or
            // recording history.
            editor.moveStep(index, Beats{start});
            EXPECT_EQ(current(), before);
            EXPECT_EQ(processor.undoCount(), undoSteps);
            EXPECT_EQ(editor.sequenceView.selectedIndex, index);
        }
}

// --- Scale and feel ----------------------------------------------------------------------------

TEST_F(EditorHandlers, KeyAndModePicksTransposeOrRenameAndLockTheScale)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> chords;
        std::function<void(ScaleFeelBar&)> pick;
        const char* status; // nullptr: unchanged
        int undo;
        bool edited;
        Key key;
    };
    // Key box ids are one past the tonic. The synchronous notification runs the bar's handler
    // before the checks.
    const auto pickKey = [](int tonic)
    {
        return [tonic](ScaleFeelBar& bar)
        {
            bar.keyBox.setSelectedId(tonic + 1, juce::sendNotificationSync);
        };
    };
    // The mode box lists modes in the order of the Mode enum.
    const auto pickMode = [](Mode mode)
    {
        return [mode](ScaleFeelBar& bar)
        {
            bar.modeBox.setSelectedItemIndex(static_cast<int>(mode), juce::sendNotificationSync);
        };
    };
    // A combo box reports no pick of the item it already shows; the bar's own pick handling
    // (lock on, then the callback) is done here by hand.
    const auto sameKey = [](ScaleFeelBar& bar)
    {
        bar.lockButton.setToggleState(true, juce::dontSendNotification);
        bar.onKeyChanged(0);
    };
    const auto sameMode = [](ScaleFeelBar& bar)
    {
        bar.lockButton.setToggleState(true, juce::dontSendNotification);
        bar.onModeChanged(Mode::Major);
    };
    const std::vector<std::string> chords{"C", "F", "G"};
    // Without steps, picking a key or mode still sets it and reports it, but there is nothing to
    // transpose, so no history is recorded and the source is unchanged.
    const Case cases[] = {
        {"another key", chords, pickKey(2), "Transposed to D major", 1, true, {2, Mode::Major}},
        {"a flat key", chords, pickKey(3), "Transposed to Eb major", 1, true, {3, Mode::Major}},
        {"the same key", chords, sameKey, nullptr, 0, false, {0, Mode::Major}},
        {"a key without steps", {}, pickKey(2), "Key: D major", 0, false, {2, Mode::Major}},
        {"another mode", chords, pickMode(Mode::Minor), "Mode: C minor", 1, true, {0, Mode::Minor}},
        {"the same mode", chords, sameMode, nullptr, 0, false, {0, Mode::Major}},
        {"a mode without steps",
         {},
         pickMode(Mode::Dorian),
         "Mode: C dorian",
         0,
         false,
         {0, Mode::Dorian}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Unlocks the scale before each case, so the check that any pick locks it is meaningful.
        processor.scaleLocked = false;
        load(progressionOf(c.chords));
        processor.statusText = "before";
        const auto undoBefore = processor.undoCount();
        ASSERT_FALSE(editor.scaleFeelBar.lockButton.getToggleState());

        c.pick(editor.scaleFeelBar);

        // Every pick locks the scale, even one that changes nothing.
        EXPECT_TRUE(processor.scaleLocked.load());
        EXPECT_TRUE(editor.scaleFeelBar.lockButton.getToggleState());
        EXPECT_EQ(current()->key, c.key);
        // The keyboard panel follows the new key as well.
        EXPECT_EQ(editor.keyboardPanel.key, c.key);
        EXPECT_EQ(processor.undoCount(), undoBefore + c.undo);
        EXPECT_EQ(current()->source == static_cast<int>(SequenceSource::Edited), c.edited);
        EXPECT_EQ(processor.statusText, c.status != nullptr ? c.status : "before");
        if (c.status != nullptr)
        {
            EXPECT_EQ(editor.statusLabel.getText(), c.status);
        }
    }

    // Transposed chords keep their shape and move with the key.
    EXPECT_EQ(symbolsOf(progressionOf(chords)), chords);
    load(progressionOf(chords));
    pickKey(2)(editor.scaleFeelBar);
    EXPECT_EQ(symbolsOf(*current()), (std::vector<std::string>{"D", "G", "A"}));
}

TEST_F(EditorHandlers, TheLockButtonOnlyStoresTheLock)
{
    load(progressionOf({"C", "F"}));
    const auto before = current();
    // Each click flips the lock, starting from unlocked.
    for (const bool locked : {true, false, true})
    {
        harness.click(centreOf(editor.scaleFeelBar.lockButton));
        EXPECT_EQ(processor.scaleLocked.load(), locked);
    }
    // Locking or unlocking publishes no progression.
    EXPECT_EQ(current(), before);
}

// --- Transport -----------------------------------------------------------------------------------

TEST_F(EditorHandlers, PlayPausesAndResumesAndStopRewinds)
{
    struct Case
    {
        const char* press;
        bool playing, paused, rewind;
    };
    // Play from a stop starts playback, Play while playing pauses, and Play while paused resumes.
    // Every Stop requests a rewind, even when already stopped.
    const Case presses[] = {
        {"Play", true, false, false}, {"Play", false, true, false}, {"Play", true, false, false},
        {"Stop", false, false, true}, {"Play", true, false, false}, {"Stop", false, false, true},
        {"Stop", false, false, true},
    };
    load(progressionOf({"C", "G"}));
    // Clears any rewind already requested, so the first press is judged alone.
    processor.player.rewindRequested = false;
    int n = 0;
    for (const auto& c : presses)
    {
        SCOPED_TRACE(juce::String(c.press) + " #" + juce::String(++n));
        auto& button = juce::String(c.press) == "Play" ? editor.transportBar.playButton
                                                       : editor.transportBar.stopButton;
        harness.click(centreOf(button));
        EXPECT_EQ(processor.playing.load(), c.playing);
        EXPECT_EQ(processor.paused.load(), c.paused);
        // Taking the flag clears it, so each press is judged only by its own request.
        EXPECT_EQ(processor.player.rewindRequested.exchange(false), c.rewind);
    }
}

TEST_F(EditorHandlers, BassOnlyDecidesWhetherTheBassVoiceMayStay)
{
    struct Case
    {
        const char* name;
        float voiceBefore;
        bool bassOnly;
        float voiceAfter;
        bool bassSelectable;
    };
    // The cases run in order on one editor. The fourth relies on voice 3 being remembered from the
    // first two.
    const Case ticks[] = {
        {"an ordinary voice is remembered", 3.0f, false, 3.0f, false},
        {"bass-only makes the bass voice selectable", 3.0f, true, 3.0f, true},
        {"the bass voice while bass-only", 5.0f, true, 5.0f, true},
        {"bass-only off brings the last other voice back", 5.0f, false, 3.0f, false},
        {"a second ordinary voice", 1.0f, false, 1.0f, false},
    };
    for (const auto& c : ticks)
    {
        SCOPED_TRACE(c.name);
        setParameter(parameterIds::instrument, c.voiceBefore);
        editor.followBassOnly(c.bassOnly);
        EXPECT_EQ(parameterValue(parameterIds::instrument), c.voiceAfter);
        // Combo item 6 is voice 5, because ids are one past the plain value. It is enabled only
        // while bass-only is on.
        EXPECT_EQ(editor.transportBar.instrumentBox.isItemEnabled(6), c.bassSelectable);
    }

    // A restored Bass voice without bass-only falls back to the first voice.
    test::EditorFixture restored;
    auto* instrument = restored.processor->parameters.getParameter(parameterIds::instrument);
    // The parameter's host value is normalised, so the plain value 5 is converted first.
    instrument->setValueNotifyingHost(instrument->convertTo0to1(5.0f));
    restored.editor->followBassOnly(false);
    EXPECT_EQ(instrument->convertFrom0to1(instrument->getValue()), 0.0f);
}

TEST_F(EditorHandlers, ADragButtonClickShowsTheHint)
{
    showDragButton();
    load(progressionOf({"C"}));
    harness.click(centreOf(editor.transportBar.dragButton));
    const auto hint = "Drag MIDI onto a Live clip slot or arrangement lane";
    EXPECT_EQ(processor.statusText, hint);
    EXPECT_EQ(editor.statusLabel.getText(), hint);
}

// --- Drag-out -----------------------------------------------------------------------------------

TEST_F(EditorHandlers, DraggingMidiOutWritesTheProgressionIntoTheDragFolder)
{
    showDragButton();
    std::vector<juce::File> dragged;
    // Records the file instead of starting an operating-system drag, and reports that the drag
    // started.
    editor.transportBar.dragButton.startExternalDrag = [&](const juce::File& file)
    {
        dragged.push_back(file);
        return true;
    };
    const auto drag = [&]
    {
        const auto at = centreOf(editor.transportBar.dragButton);
        // A drag of 40 px upward out of the button is enough to start an export drag.
        harness.mouseDrag(at, at + juce::Point<int>(0, -40));
    };

    // The expected folder is named with the user's effective id and lies in the fixture's
    // temporary home.
    const auto folder =
        fixture.home.folder.getChildFile("LumveyDrag-" + juce::String(int(::geteuid())));
    ASSERT_EQ(dragFolder(), folder) << "the user's drag folder lies in the temporary folder";
    // Recreates the folder with the given mode and owner. Only root may give it to another user,
    // which is why those cases are root-only.
    const auto remake = [&folder](mode_t mode, uid_t owner = ::geteuid())
    {
        return [&folder, mode, owner]
        {
            folder.deleteRecursively();
            ASSERT_TRUE(folder.createDirectory());
            ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), mode), 0);
            ASSERT_EQ(::chown(folder.getFullPathName().toRawUTF8(), owner, owner), 0);
        };
    };
    const auto elsewhere = fixture.home.folder.getChildFile("elsewhere");
    // The refusal names the folder, followed by the reason.
    const auto refused = [&folder](const char* why)
    {
        return "Could not prepare MIDI for drag: " + folder.getFullPathName() + why;
    };
    const uid_t stranger = 65534;

    struct Case
    {
        const char* name;
        std::vector<std::string> chords;
        std::function<void()> prepare;
        std::optional<juce::String> status; // none: "Dragging " and the file's name; "": unchanged
        bool rootOnly = false;              // only root can give a folder away
    };
    // Cases run in order against the same folder. A successful case leaves one file behind, and
    // the next case replaces it.
    const Case cases[] = {
        {"a progression", {"C", "Am", "F", "G"}, [] {}, std::nullopt},
        {"again, replacing the file", {"C", "Am", "F", "G"}, [] {}, std::nullopt},
        {"no steps", {}, [] {}, ""},
        {"the folder name taken by a file",
         {"C"},
         [&]
         {
             folder.deleteRecursively();
             folder.replaceWithText("not a folder");
         },
         refused(" is not a folder")},
        // Others could swap the file before the host reads it.
        {"another user's folder",
         {"C"},
         remake(0700, stranger),
         refused(" belongs to another user"),
         true},
        {"another user's folder open to others",
         {"C"},
         remake(0777, stranger),
         refused(" belongs to another user"),
         true},
        {"a link to the user's own folder",
         {"C"},
         [&]
         {
             folder.deleteRecursively();
             ASSERT_TRUE(elsewhere.createDirectory());
             ASSERT_EQ(::chmod(elsewhere.getFullPathName().toRawUTF8(), 0700), 0);
             ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(),
                                 folder.getFullPathName().toRawUTF8()),
                       0);
         },
         refused(" is a link")},
        // The user's own folder, made wider, is narrowed to the user alone and used.
        {"the user's own folder others may enter", {"C"}, remake(0755), std::nullopt},
        {"the user's own folder anyone may write in", {"C", "F"}, remake(0777), std::nullopt},
        {"the user's own folder again", {"C", "G"}, remake(0700), std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Other users cannot chown a folder to someone else, so these cases are skipped.
        if (c.rootOnly && ::geteuid() != 0)
            continue;
        load(progressionOf(c.chords));
        c.prepare();
        processor.statusText = "before";
        dragged.clear();
        // Counts both folders before the drag, so a failed case can show that it wrote nothing
        // anywhere.
        const auto filesBefore = folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories);
        const auto filesElsewhere =
            elsewhere.getNumberOfChildFiles(juce::File::findFilesAndDirectories);

        drag();

        if (!c.status)
        {
            // Exactly one drag starts, with the file named by the exporter's suggested name inside
            // the drag folder.
            ASSERT_EQ(dragged.size(), 1u);
            const auto name =
                MidiExporter::suggestedFileName(*current(), processor.currentPlayFeel());
            EXPECT_EQ(dragged[0], folder.getChildFile(name));
            EXPECT_EQ(processor.statusText, "Dragging " + name);
            EXPECT_EQ(editor.statusLabel.getText(), "Dragging " + name);
            EXPECT_EQ(notesInFile(dragged[0]),
                      expectedNotes(*current(), processor.currentPlayFeel()));
            // Counted once without hidden files and once with them: both counts must be 1, so no
            // hidden temporary file is left behind.
            EXPECT_EQ(folder.getNumberOfChildFiles(
                          juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
                      1)
                << "one file, no leftovers";
            EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
            struct stat info
            {
            };
            // lstat does not follow a link, so this checks the folder itself: a real directory,
            // mode 0700, even when the case made it 0755 or 0777.
            EXPECT_EQ(::lstat(folder.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ(info.st_mode, S_IFDIR | 0700u) << "made for this user alone";
            continue;
        }
        EXPECT_TRUE(dragged.empty()) << "no drag starts";
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), filesBefore)
            << "nothing is written";
        EXPECT_EQ(elsewhere.getNumberOfChildFiles(juce::File::findFilesAndDirectories),
                  filesElsewhere)
            << "nor where a link points";
        if (c.status->isEmpty())
        {
            EXPECT_EQ(processor.statusText, "before");
            continue;
        }
        EXPECT_EQ(processor.statusText, *c.status);
        EXPECT_EQ(editor.statusLabel.getText(), *c.status);
    }
    // Removes the folder, or the file left in it, after the last case.
    folder.deleteFile();
}

TEST_F(EditorHandlers, ADragFolderWithoutWritePermissionStartsNoDrag)
{
    load(progressionOf({"C", "G"}));
    // Creates the private drag folder the editor would use.
    const auto folder = privateDragFolder().folder;
    ASSERT_NE(folder, juce::File());
    ::chmod(fixture.home.folder.getFullPathName().toRawUTF8(), 0755);

    juce::File result;
    {
        // The lock covers only the export, so permissions are restored before the checks run.
        const WithoutWriteAccess locked(folder);
        result = editor.beginExportDrag();
    }
    // An empty file means that no drag was started.
    EXPECT_EQ(result, juce::File());
    EXPECT_EQ(editor.statusLabel.getText(),
              "Could not prepare MIDI for drag: no permission to write to the folder");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 0);
}

// --- Export --------------------------------------------------------------------------------------

// The export dialog itself cannot open on a bare X server (it needs window-manager atoms), so
// these tests hand its completion the chosen file, as the dialog does.
TEST_F(EditorHandlers, ExportWritesTheProgressionItIsGivenWithThePlayingStyleOfTheChoice)
{
    load(progressionOf({"C", "Am", "F", "G"}));
    const auto pressed = *current();
    const auto name = MidiExporter::suggestedFileName(pressed, processor.currentPlayFeel());
    // The name is built from the key, the style and the chord count.
    EXPECT_EQ(name, "Lumvey - C major pop 4 chords.mid");

    // The progression and the playing style change while the dialog is open.
    harness.click(centreOf(editor.editBar.varyButton));
    // Bass-only is turned on after the export was pressed. The export must use the progression
    // that was pressed but the feel that holds now.
    setParameter(parameterIds::bassOnly, 1.0f);

    const auto file = fixture.home.folder.getChildFile(name);
    editor.exportChosenFile(pressed, file);
    EXPECT_EQ(processor.statusText, "Exported " + name);
    EXPECT_EQ(editor.statusLabel.getText(), "Exported " + name);
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(notesInFile(file), expectedNotes(pressed, processor.currentPlayFeel()));
    // With bass-only, each of the four chords contributes one note.
    EXPECT_EQ(notesInFile(file).size(), 4u) << "one bass note per chord";
}

TEST_F(EditorHandlers, ExportWithoutStepsOpensNoDialog)
{
    load(progressionOf({}));
    harness.click(centreOf(editor.transportBar.exportButton));
    // With no steps, the export press creates no file chooser.
    EXPECT_EQ(editor.fileChooser, nullptr);
}

TEST_F(EditorHandlers, AChosenFileIsWrittenWholeOrNotAtAll)
{
    load(progressionOf({"C", "Am", "F", "G"}));
    const auto sequence = *current();
    const auto folder = fixture.home.folder.getChildFile("exports");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    ::chmod(fixture.home.folder.getFullPathName().toRawUTF8(), 0755);
    const auto earlier = folder.getChildFile("earlier.mid");

    // More notes than an export holds: 8,001 one-beat chords of 125 notes each.
    std::vector<int> pitches(125);
    // Pitches 0 to 124. 8,001 steps × 125 notes = 1,000,125 notes, just over the 1,000,000 an
    // export takes.
    std::iota(pitches.begin(), pitches.end(), 0);
    auto tooManyNotes = sequence;
    tooManyNotes.steps.assign(8'001, tooManyNotes.steps[0]);
    for (auto& step : tooManyNotes.steps)
    {
        // Clears any held start, so the copies follow one another one beat apart.
        step.start.reset();
        step.duration = Beats{96};
        step.notes.notes = pitches;
    }
    // A chord past the latest tick a file holds (268,435,455 at 960 ticks a beat).
    auto tooLong = sequence;
    // 26,843,600 ticks ÷ 96 = 279,620.83 beats. At 960 ticks a beat that is tick 268,436,000, past
    // 268,435,455, while beat 279,620 would be tick 268,435,200.
    tooLong.steps.back().start = Beats{26'843'600};

    struct Case
    {
        const char* name;
        juce::File chosen;
        std::function<void()> prepare;
        const char* status; // nullptr: written; else after "Could not write " and the name
        const Sequence* written = nullptr; // the progression written; null: the one shown
    };
    // The permission case reuses the earlier file, so it can show that a refused write keeps the
    // file's old contents.
    const Case cases[] = {
        {"a new file", folder.getChildFile("new.mid"), [] {}, nullptr},
        {"replacing an earlier file", earlier, [&] { earlier.replaceWithText("earlier"); },
         nullptr},
        {"a folder", folder.getChildFile("taken"),
         [&] { folder.getChildFile("taken").createDirectory(); }, ": that is a folder"},
        {"a path through a file", folder.getChildFile("plain").getChildFile("x.mid"),
         [&] { folder.getChildFile("plain").replaceWithText("plain"); }, ": not a directory"},
        {"a folder without write permission", earlier, [&] { earlier.replaceWithText("earlier"); },
         ": no permission to write to the folder"},
        {"more than a million notes", folder.getChildFile("many.mid"), [] {},
         ": more than 1,000,000 notes", &tooManyNotes},
        {"a chord past the latest tick", folder.getChildFile("long.mid"), [] {},
         ": longer than 279,620 beats", &tooLong},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.prepare();
        const auto filesBefore =
            folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*");
        // Records what was there before, so a failed write can be shown to have left the file as
        // it was.
        const auto contentBefore = c.chosen.existsAsFile() ? c.chosen.loadFileAsString() : "";
        {
            // Locks the folder only for the permission case. The scope ends before the checks, so
            // the guard restores access first.
            std::optional<WithoutWriteAccess> locked;
            if (juce::String(c.name).contains("permission"))
                locked.emplace(folder);
            editor.exportChosenFile(c.written != nullptr ? *c.written : sequence, c.chosen);
        }

        const auto expectedStatus = c.status == nullptr
                                        ? "Exported " + c.chosen.getFileName()
                                        : "Could not write " + c.chosen.getFileName() + c.status;
        EXPECT_EQ(processor.statusText, expectedStatus);
        EXPECT_EQ(editor.statusLabel.getText(), expectedStatus);
        if (c.status == nullptr)
        {
            // The success cases export the shown progression, so it is the one compared.
            EXPECT_EQ(notesInFile(c.chosen), expectedNotes(sequence, processor.currentPlayFeel()));
            continue;
        }
        // A failed write leaves no temporary or partial file in the folder.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"),
                  filesBefore)
            << "no partial file left behind";
        if (c.chosen.existsAsFile())
        {
            EXPECT_EQ(c.chosen.loadFileAsString(), contentBefore) << "the earlier file is kept";
        }
    }

    // A cancelled dialog hands over an empty path: nothing happens.
    processor.statusText = "before";
    // An empty file is what a cancelled chooser hands over.
    editor.exportChosenFile(sequence, juce::File());
    EXPECT_EQ(processor.statusText, "before");
}

// --- Processor callbacks
// --------------------------------------------------------------------------

TEST_F(EditorHandlers, ArrivingResultsFadeInFromTheirFirstNewStep)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> shown, arriving;
        int fadeFrom;
    };
    const Case cases[] = {
        {"a changed chord", {"C", "Dm", "Em", "F"}, {"C", "Dm", "G", "F"}, 2},
        {"more chords", {"C", "Dm"}, {"C", "Dm", "Em"}, 2},
        {"fewer chords", {"C", "Dm", "Em"}, {"C", "Dm"}, 0},
        {"the same chords", {"C", "Dm"}, {"C", "Dm"}, 0},
        {"a rest in place of a chord", {"C", "Dm"}, {"C", "-"}, 1},
        {"nothing shown before", {}, {"C", "Dm"}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        load(progressionOf(c.shown));
        // Simulates a request still running while its results arrive.
        editor.awaitingResult = true;
        processor.generation.state = GenerationController::Working;

        load(progressionOf(c.arriving));

        // The fade starts at the first step that differs from the shown one. When nothing differs,
        // as with the same or fewer chords, or when nothing was shown, the whole progression fades
        // from step 0.
        EXPECT_EQ(editor.sequenceView.fadeFromStep, c.fadeFrom);
        EXPECT_EQ(editor.sequenceView.fadeProgress, 0.0f);
        // The controller is still working, so the editor keeps waiting after a result arrives.
        EXPECT_TRUE(editor.awaitingResult) << "the request is still running";
        EXPECT_EQ(editor.shownSequence, current());
    }

    // A different length counts as a change too.
    load(progressionOf({"C", "Dm"}));
    auto longer = progressionOf({"C", "Dm"});
    // Step 1 keeps its chord but changes its length, so the fade starts at 1.
    longer.steps[1].duration = Beats{192};
    load(longer);
    EXPECT_EQ(editor.sequenceView.fadeFromStep, 1);

    // The last result of a finished request ends the wait; later edits do not fade.
    processor.generation.state = GenerationController::Succeeded;
    load(progressionOf({"G"}));
    EXPECT_FALSE(editor.awaitingResult);
    // With no request waiting, a later load must not restart the fade.
    editor.sequenceView.fadeProgress = 1.0f;
    load(progressionOf({"A"}));
    EXPECT_EQ(editor.sequenceView.fadeProgress, 1.0f);
}

TEST_F(EditorHandlers, TheViewsFollowEachPublishedProgression)
{
    processor.scaleLocked = true;
    // Eb dorian, with the scale already locked, so the views must show the key, the mode and the
    // lock together.
    load(progressionOf({"Eb", "Cm", "Fm", "Bb"}, Key{3, Mode::Dorian}));
    EXPECT_EQ(editor.sequenceView.sequence, current());
    EXPECT_EQ(editor.keyboardPanel.key, (Key{3, Mode::Dorian}));
    // Key box ids are one past the tonic, so tonic 3 shows as id 4.
    EXPECT_EQ(editor.scaleFeelBar.keyBox.getSelectedId(), 4);
    EXPECT_EQ(editor.scaleFeelBar.modeBox.getSelectedId(), 2);
    EXPECT_TRUE(editor.scaleFeelBar.lockButton.getToggleState());
    EXPECT_EQ(editor.chordEditor.sequence, current());
    // The chord editor takes both the published progression and the processor's voicing options.
    EXPECT_EQ(editor.chordEditor.voicingOptions, processor.currentVoicingOptions());

    // The selection stays on the last step when the progression gets shorter.
    harness.click(bodyOfBlock(3));
    load(progressionOf({"C", "F"}));
    EXPECT_EQ(editor.sequenceView.selectedIndex, 1);
    load(progressionOf({}));
    EXPECT_EQ(editor.sequenceView.selectedIndex, -1);

    // Selecting a step by index clears the selection past either end.
    load(progressionOf({"C", "F"}));
    // Index 2 is past the end and −1 is before the start, so both clear the selection. Valid
    // indices are selected as given.
    for (const auto& [index, selected] :
         std::initializer_list<std::pair<int, int>>{{1, 1}, {2, -1}, {-1, -1}, {0, 0}})
    {
        editor.selectStep(index);
        EXPECT_EQ(editor.sequenceView.selectedIndex, selected) << index;
    }
}

TEST_F(EditorHandlers, Screenshot)
{
    load(progressionOf({"C", "Am", "F", "G"}));
    // Selects the second chord before inverting, so the snapshot shows the selection controls as
    // well as the result.
    harness.click(bodyOfBlock(1));
    harness.click(centreOf(editor.editBar.invertButton));
    test::writeScreenshot(harness.snapshot(), "editor-handlers-inverted");
    // No modifier was held, so the inversion went up.
    EXPECT_EQ(editor.statusLabel.getText(), "Inverted up");
}

} // namespace
} // namespace lumvey

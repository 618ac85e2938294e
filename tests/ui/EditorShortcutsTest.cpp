/*
 * Exercises the editor's keyboard shortcuts through a harness that sends each key to the focused
 * component and then up to the editor, and checks whether the key is consumed and what it does to
 * the progression, the undo history, the zoom, the transport, the chord editor overlay and its
 * explorer. Every case builds its own ShortcutRig, so no selection, zoom or history carries over
 * from one case to the next. Each case first sets the state it needs directly on public members,
 * such as the selection, the tab, the page or the generation state. It then presses one key and
 * compares the chord names and the counters it reads back.
 */
#include "plugin/PluginProcessor.h"
#include "ui/ComponentHarness.h"
#include "ui/EditorFixture.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lumvey
{
namespace
{

using lumvey::test::chordNames;
using lumvey::test::fourChords;
using lumvey::test::key;
using Tab = ChordEditorOverlay::Tab;
using Key = juce::KeyPress;

// The command modifier, which the shortcut-text test asserts is Ctrl here; the key tables below
// use it wherever a shortcut needs the command key.
constexpr auto cmd = juce::ModifierKeys::commandModifier;
constexpr auto shift = juce::ModifierKeys::shiftModifier;
constexpr auto alt = juce::ModifierKeys::altModifier;

// The editor of the standalone app (or of a plug-in host) on the desktop-less harness, holding
// C Am F G. Keys go to the focused component and then up to the editor, as the framework sends
// them.
struct ShortcutRig
{
    // Passing false gives the editor as a plug-in host opens it, where Space is not taken (see the
    // Space test).
    explicit ShortcutRig(bool standalone = true) : fixture(standalone)
    {
        harness.mount(editor(), 1000, 720);
        // Every test starts from "C Am F G"; the expected strings below, rests shown as "-", are
        // compared against it.
        processor().setSequence(fourChords(), false);
    }

    LumveyEditor& editor() { return *fixture.editor; }
    LumveyProcessor& processor() { return *fixture.processor; }
    // True only when some component or the editor consumed the key; a false result means it would
    // pass on to the host or app.
    bool press(const Key& k) { return harness.pressKey(k); }
    std::string chords() { return chordNames(*processor().currentSequence()); }

    // Opens the chord editor on a step as the timeline would.
    void openChordEditor(int step, Tab tab)
    {
        // The overlay's sequence, voicing options and step are assigned before setTab and refresh,
        // so the refreshed overlay shows the given step of the current sequence.
        auto& overlay = editor().chordEditor;
        overlay.voicingOptions = processor().currentVoicingOptions();
        overlay.sequence = processor().currentSequence();
        overlay.stepIndex = step;
        overlay.setTab(tab);
        overlay.setVisible(true);
        overlay.refresh(true);
    }

    test::EditorFixture fixture;
    test::ComponentHarness harness;
};

TEST(EditorShortcuts, StepKeysEditTheProgressionOnlyWhereTheirRulesSaySo)
{
    struct Case
    {
        const char* name;
        Key key;
        int selected;
        bool handled;
        std::string after;
    };
    // A selected value of -1 means no step is selected. With Alt+R the rest still lands after the
    // selection, here after F at index 2.
    const Case cases[] = {
        {"R inserts a rest after the selection", key('r'), 1, true, "C Am - F G"},
        {"Shift+R the same", key('R', shift), 1, true, "C Am - F G"},
        {"Alt+R the same", key('r', alt), 2, true, "C Am F - G"},
        {"Ctrl+R is the command key here: not a rest", key('r', cmd), 1, false, "C Am F G"},
        {"Backspace deletes the selected step", key(Key::backspaceKey), 1, true, "C F G"},
        {"Delete too", key(Key::deleteKey), 0, true, "Am F G"},
        {"Shift+Delete is no edit", key(Key::deleteKey, shift), 0, false, "C Am F G"},
        {"Left moves the step earlier", key(Key::leftKey), 1, true, "Am C F G"},
        {"Right moves it later", key(Key::rightKey), 1, true, "C F Am G"},
        {"Left on the first step is refused but consumed", key(Key::leftKey), 0, true, "C Am F G"},
        {"Right on the last step too", key(Key::rightKey), 3, true, "C Am F G"},
        {"Left with nothing selected passes", key(Key::leftKey), -1, false, "C Am F G"},
        {"Shift+Right passes", key(Key::rightKey, shift), 1, false, "C Am F G"},
        {"Cmd+D duplicates the selected step", key('d', cmd), 2, true, "C Am F F G"},
        {"Cmd+Left passes", key(Key::leftKey, cmd), 1, false, "C Am F G"},
        {"Cmd+Delete passes", key(Key::deleteKey, cmd), 1, false, "C Am F G"},
        {"E with nothing selected passes", key('e'), -1, false, "C Am F G"},
        {"E with a selection is consumed", key('e'), 1, true, "C Am F G"},
        {"Return is consumed even with nothing selected", key(Key::returnKey), -1, true,
         "C Am F G"},
        {"Unbound letters pass", key('q'), 1, false, "C Am F G"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShortcutRig rig;
        rig.editor().sequenceView.selectedIndex = c.selected;
        EXPECT_EQ(rig.press(c.key), c.handled);
        EXPECT_EQ(rig.chords(), c.after);
        // A case whose chord names end as the starting "C Am F G" must leave the undo history
        // empty. So a key that is refused but consumed, like Left on the first step, records no
        // edit, and every real edit records exactly one.
        EXPECT_EQ(rig.processor().undoCount(), c.after == "C Am F G" ? 0 : 1);
    }
}

TEST(EditorShortcuts, RWithNothingSelectedStillAsksForARest)
{
    // No selection is set, yet R adds a fifth step and one undo entry.
    ShortcutRig rig;
    EXPECT_TRUE(rig.press(key('r')));
    EXPECT_EQ(rig.processor().currentSequence()->steps.size(), 5u);
    EXPECT_EQ(rig.processor().undoCount(), 1);
}

TEST(EditorShortcuts, CommandZUndoesAndWithShiftRedoesEvenUnderTheChordEditor)
{
    ShortcutRig rig;
    rig.editor().sequenceView.selectedIndex = 0;
    // Deleting C gives the history one edit to undo and redo below.
    ASSERT_TRUE(rig.press(key(Key::deleteKey)));
    ASSERT_EQ(rig.chords(), "Am F G");

    // With the overlay open over the timeline, Cmd+Z still reaches the editor's undo.
    rig.openChordEditor(0, Tab::Notes);
    EXPECT_TRUE(rig.press(key('z', cmd)));
    EXPECT_EQ(rig.chords(), "C Am F G");
    EXPECT_EQ(rig.processor().redoCount(), 1);
    // Shift turns Cmd+Z into redo, while Alt does not change it: Cmd+Alt+Z still undoes.
    EXPECT_TRUE(rig.press(key('Z', cmd | shift)));
    EXPECT_EQ(rig.chords(), "Am F G");
    EXPECT_TRUE(rig.press(key('z', cmd | alt)));
    EXPECT_EQ(rig.chords(), "C Am F G");
    // Undo and redo leave the overlay open.
    EXPECT_TRUE(rig.editor().chordEditor.isVisible());
}

TEST(EditorShortcuts, ZoomKeysNeedTheCommandKey)
{
    struct Case
    {
        const char* name;
        Key key;
        bool handled;
        int zoomAfter; // from zoom level 2
    };
    // From zoom level 2: zooming out gives 1, fitting gives 0, zooming in gives 3. The typed plus
    // arrives as '=' with Shift and the text character '+'.
    const Case cases[] = {
        {"Cmd+minus zooms out", key('-', cmd), true, 1},
        {"Cmd+keypad minus too", key(Key::numberPadSubtract, cmd), true, 1},
        {"Cmd+0 fits", key('0', cmd), true, 0},
        {"Cmd+equals zooms in", key('=', cmd), true, 3},
        {"Cmd+typed plus too", key('=', cmd | shift, '+'), true, 3},
        {"Cmd+keypad plus too", key(Key::numberPadAdd, cmd), true, 3},
        {"minus alone passes", key('-'), false, 2},
        {"0 alone passes", key('0'), false, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShortcutRig rig;
        // Two zoom-ins from the fitted level reach 2, which leaves room to zoom both ways.
        rig.editor().sequenceView.zoomIn();
        rig.editor().sequenceView.zoomIn();
        ASSERT_EQ(rig.editor().sequenceView.zoomLevel, 2);
        EXPECT_EQ(rig.press(c.key), c.handled);
        EXPECT_EQ(rig.editor().sequenceView.zoomLevel, c.zoomAfter);
    }
}

// The texts that name a shortcut name the key it takes here: on Linux the command key is Ctrl.
TEST(EditorShortcuts, ShortcutTextsNameTheKeyTheShortcutsTake)
{
    // Guards the expected texts below, which name Ctrl and never Cmd.
    ASSERT_EQ(cmd, juce::ModifierKeys::ctrlModifier) << "the keys above take Ctrl";
    ShortcutRig rig;
    auto& editor = rig.editor();
    auto& view = editor.sequenceView;
    // The view is handed the processor's sequence before its step menu is built below.
    view.sequence = rig.processor().currentSequence();
    // The step action at index 2 is taken as Duplicate; both its label and its menu key text are
    // checked.
    const auto& duplicate = SequenceView::stepActions()[2];

    struct Case
    {
        const char* where;
        juce::String text;
        const char* expected;
    };
    const Case cases[] = {
        {"Undo button", editor.editBar.undoButton.getTooltip(), "Undo the last edit (Ctrl Z)"},
        {"Redo button", editor.editBar.redoButton.getTooltip(), "Redo (Ctrl Shift Z)"},
        {"zoom-in button", view.zoomInButton.getTooltip(), "Zoom in (Ctrl +)"},
        {"zoom-out button", view.zoomOutButton.getTooltip(), "Zoom out (Ctrl -)"},
        {"Duplicate button", duplicate.label, "Duplicate (Ctrl D)"},
        {"Duplicate in the step menu", duplicate.keyText, "Ctrl D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.where;

    // Nothing else says Cmd: no tooltip anywhere in the editor, no item of the step menu.
    std::function<void(juce::Component&)> visit = [&](juce::Component& component)
    {
        // Every component in the editor's tree that can carry a tooltip is checked, reached by
        // recursing through all children.
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(&component))
        {
            EXPECT_FALSE(client->getTooltip().contains("Cmd")) << client->getTooltip();
        }
        for (auto* child : component.getChildren())
            visit(*child);
    };
    visit(editor);
    const auto menu = view.stepMenuFor(0);
    // Built without recursion, the iterator visits only the menu's top-level items.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        EXPECT_FALSE(it.getItem().text.contains("Cmd")) << it.getItem().text;
        EXPECT_FALSE(it.getItem().shortcutKeyDescription.contains("Cmd"))
            << it.getItem().shortcutKeyDescription;
    }
}

TEST(EditorShortcuts, SpacePlaysAndStopsWithRewindInTheStandaloneAppOnly)
{
    ShortcutRig rig;
    auto& processor = rig.processor();
    // Paused models a halt by the Play button; Space resumes from there without asking for a
    // rewind.
    processor.paused = true; // halted by the Play button: Space resumes
    processor.player.rewindRequested = false;
    EXPECT_TRUE(rig.press(key(Key::spaceKey)));
    EXPECT_TRUE(processor.playing.load());
    EXPECT_FALSE(processor.paused.load());
    EXPECT_FALSE(processor.player.rewindRequested.load());

    // Unlike the Play button, Space while playing stops and rewinds.
    EXPECT_TRUE(rig.press(key(Key::spaceKey)));
    EXPECT_FALSE(processor.playing.load());
    EXPECT_FALSE(processor.paused.load());
    // The second Space leaves the player neither playing nor paused, with a rewind requested.
    EXPECT_TRUE(processor.player.rewindRequested.load());

    // Shift+Space is not consumed and does not start playback.
    EXPECT_FALSE(rig.press(key(Key::spaceKey, shift)));
    EXPECT_FALSE(processor.playing.load());

    ShortcutRig hosted(false);
    // In a plug-in host Space passes on and playback stays off.
    EXPECT_FALSE(hosted.press(key(Key::spaceKey)));
    EXPECT_FALSE(hosted.processor().playing.load());
}

// The settings page hides the timeline and the chord editor: a key there must not change a
// progression the user cannot see. The transport bar stays on both pages, and so does Space.
TEST(EditorShortcuts, OnTheSettingsPageOnlySpaceActs)
{
    struct Case
    {
        const char* name;
        Key key;
    };
    const Case cases[] = {
        {"Backspace", key(Key::backspaceKey)},
        {"Delete", key(Key::deleteKey)},
        {"R", key('r')},
        {"Return", key(Key::returnKey)},
        {"E", key('e')},
        {"Left", key(Key::leftKey)},
        {"Right", key(Key::rightKey)},
        {"Cmd+D", key('d', cmd)},
        {"Cmd+Z", key('z', cmd)},
        {"Cmd+Shift+Z", key('Z', cmd | shift)},
        {"Cmd+equals", key('=', cmd)},
        {"Cmd+0", key('0', cmd)},
        {"Escape while a generation is pending", key(Key::escapeKey)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShortcutRig rig;
        auto& editor = rig.editor();
        auto& processor = rig.processor();
        // A history both ways, a selection, a zoom and a pending generation for the keys to act on.
        processor.insertRestAfter(0);
        processor.insertRestAfter(0);
        processor.undo();
        editor.sequenceView.selectedIndex = 1;
        editor.sequenceView.zoomIn();
        editor.awaitingResult = true;
        int cancels = 0;
        editor.promptBar.onCancel = [&cancels]
        {
            ++cancels;
        };
        const auto before = rig.chords();
        // Switching pages comes after the setup, so only the settings page stands between each key
        // and the state it would change.
        editor.showPage(LumveyEditor::Page::Settings);

        // Every key, Escape included, passes unconsumed and leaves every figure as set above, with
        // no cancel.
        EXPECT_FALSE(rig.press(c.key));
        EXPECT_EQ(rig.chords(), before);
        EXPECT_EQ(processor.undoCount(), 1);
        EXPECT_EQ(processor.redoCount(), 1);
        EXPECT_EQ(editor.sequenceView.selectedIndex, 1);
        EXPECT_EQ(editor.sequenceView.zoomLevel, 1);
        EXPECT_FALSE(editor.chordEditor.isVisible());
        EXPECT_EQ(cancels, 0);
        EXPECT_FALSE(processor.playing.load());
    }

    // A fresh rig: on the settings page Space still plays, and a second press stops and requests a
    // rewind.
    ShortcutRig rig;
    rig.editor().showPage(LumveyEditor::Page::Settings);
    EXPECT_TRUE(rig.press(key(Key::spaceKey)));
    EXPECT_TRUE(rig.processor().playing.load());
    EXPECT_TRUE(rig.press(key(Key::spaceKey)));
    EXPECT_FALSE(rig.processor().playing.load());
    EXPECT_TRUE(rig.processor().player.rewindRequested.load());
}

TEST(EditorShortcuts, EscapeCancelsAGenerationBeforeItClosesTheChordEditor)
{
    ShortcutRig rig;
    auto& editor = rig.editor();
    int cancels = 0, closes = 0;
    editor.promptBar.onCancel = [&cancels]
    {
        ++cancels;
    };
    editor.chordEditor.onClose = [&closes]
    {
        ++closes;
    };
    rig.openChordEditor(2, Tab::Notes);

    // While a result is awaited, Escape cancels the generation and leaves the overlay open.
    editor.awaitingResult = true;
    EXPECT_TRUE(rig.press(key(Key::escapeKey)));
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(editor.chordEditor.isVisible());

    editor.awaitingResult = false;
    // A generation in the Working state is enough on its own for Escape to cancel, even with
    // awaitingResult false.
    rig.processor().generation.state = GenerationController::Working;
    EXPECT_TRUE(rig.press(key(Key::escapeKey)));
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(editor.chordEditor.isVisible());

    // Once the generation has succeeded, Escape closes the overlay and calls onClose once;
    // Shift+Escape is not consumed.
    rig.processor().generation.state = GenerationController::Succeeded;
    EXPECT_FALSE(rig.press(key(Key::escapeKey, shift)));
    EXPECT_TRUE(rig.press(key(Key::escapeKey)));
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(editor.chordEditor.isVisible());
    EXPECT_EQ(closes, 1);

    // With nothing left to cancel or close, Escape passes.
    EXPECT_FALSE(rig.press(key(Key::escapeKey)));
}

TEST(EditorShortcuts, ChordEditorTakesItsKeysAndSwallowsStepEdits)
{
    struct Case
    {
        const char* name;
        Tab tab;
        Key key;
        bool handled;
        Tab tabAfter;
    };
    // In the overlay, E and Shift+E switch between the tabs. R, Cmd+D and Delete are consumed
    // without editing any step, while Return on Notes, Cmd+E and Alt+E pass.
    const Case cases[] = {
        {"E switches Notes to Explore", Tab::Notes, key('e'), true, Tab::Explore},
        {"Shift+E switches Explore to Notes", Tab::Explore, key('E', shift), true, Tab::Notes},
        {"R is swallowed", Tab::Notes, key('r'), true, Tab::Notes},
        {"Shift+R too", Tab::Explore, key('R', shift), true, Tab::Explore},
        {"Cmd+D is swallowed", Tab::Notes, key('d', cmd), true, Tab::Notes},
        {"Delete on Explore is swallowed", Tab::Explore, key(Key::deleteKey), true, Tab::Explore},
        {"Backspace on Notes stays in the roll", Tab::Notes, key(Key::backspaceKey), true,
         Tab::Notes},
        {"Return on Notes passes", Tab::Notes, key(Key::returnKey), false, Tab::Notes},
        {"Cmd+E passes", Tab::Notes, key('e', cmd), false, Tab::Notes},
        {"Alt+E passes", Tab::Notes, key('e', alt), false, Tab::Notes},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShortcutRig rig;
        // Step 1 is selected, so any step key that slipped through would edit it and show in the
        // chord names or the undo count.
        rig.editor().sequenceView.selectedIndex = 1;
        rig.openChordEditor(1, c.tab);
        EXPECT_EQ(rig.press(c.key), c.handled);
        EXPECT_EQ(rig.editor().chordEditor.tab, c.tabAfter);
        EXPECT_TRUE(rig.editor().chordEditor.isVisible());
        EXPECT_EQ(rig.chords(), "C Am F G");
        EXPECT_EQ(rig.processor().undoCount(), 0);
    }
}

TEST(EditorShortcuts, SpaceAndZoomStillWorkUnderTheChordEditor)
{
    ShortcutRig rig;
    rig.openChordEditor(1, Tab::Explore);
    EXPECT_TRUE(rig.press(key(Key::spaceKey)));
    EXPECT_TRUE(rig.processor().playing.load());
    EXPECT_TRUE(rig.press(key('=', cmd)));
    EXPECT_EQ(rig.editor().sequenceView.zoomLevel, 1);
    EXPECT_TRUE(rig.editor().chordEditor.isVisible());
}

TEST(EditorShortcuts, ArrowsNudgeTheSelectedNoteOnTheNotesTab)
{
    struct Case
    {
        const char* name;
        Key key;
        int pitchDelta;
        int offsetDelta;
    };
    // Up and Down move a semitone, or an octave with Shift; Cmd does not change Up. Left and Right
    // move 24 ticks, and Alt does not change Left.
    const Case cases[] = {
        {"Up a semitone", key(Key::upKey), 1, 0},
        {"Down a semitone", key(Key::downKey), -1, 0},
        {"Shift+Up an octave", key(Key::upKey, shift), 12, 0},
        {"Shift+Down an octave", key(Key::downKey, shift), -12, 0},
        {"Cmd+Up a semitone: any modifiers", key(Key::upKey, cmd), 1, 0},
        {"Right 24 ticks later", key(Key::rightKey), 0, 24},
        {"Alt+Left 24 ticks earlier", key(Key::leftKey, alt), 0, -24},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShortcutRig rig;
        std::vector<EditedNote> reported;
        // The callback receives the whole note list after the nudge, which the size check below
        // compares against.
        rig.editor().chordEditor.onNotesEdited = [&reported](int, std::vector<EditedNote> notes)
        {
            reported = std::move(notes);
        };
        rig.openChordEditor(2, Tab::Notes);
        auto& roll = *rig.editor().chordEditor.pianoRoll;
        ASSERT_FALSE(roll.notes.empty());
        roll.selectedNote = 1;
        // An offset and a length of 96 ticks leave room for a 24-tick move either way.
        roll.notes[1].offset = 96; // room to move both ways
        roll.notes[1].length = 96;
        const auto before = roll.notes[1];
        EXPECT_TRUE(rig.press(c.key));
        ASSERT_EQ(reported.size(), roll.notes.size());
        EXPECT_EQ(roll.notes[1].pitch, before.pitch + c.pitchDelta);
        EXPECT_EQ(roll.notes[1].offset, before.offset + c.offsetDelta);
        EXPECT_EQ(rig.chords(), "C Am F G");
    }
}

TEST(EditorShortcuts, DeleteOnTheNotesTabRemovesTheSelectedNoteButKeepsOne)
{
    ShortcutRig rig;
    rig.openChordEditor(0, Tab::Notes);
    auto& roll = *rig.editor().chordEditor.pianoRoll;
    const auto count = roll.notes.size();
    ASSERT_GE(count, 2u);
    roll.selectedNote = 0;
    EXPECT_TRUE(rig.press(key(Key::deleteKey)));
    EXPECT_EQ(roll.notes.size(), count - 1);
    // Deleting the selected note also clears the selection to -1.
    EXPECT_EQ(roll.selectedNote, -1);

    // With a single note left, Backspace is still consumed but the note stays.
    roll.notes.resize(1);
    roll.selectedNote = 0;
    EXPECT_TRUE(rig.press(key(Key::backspaceKey)));
    EXPECT_EQ(roll.notes.size(), 1u);
    EXPECT_EQ(rig.chords(), "C Am F G");
}

TEST(EditorShortcuts, ExplorerKeysMoveTheCardSelectionHearAndReplace)
{
    ShortcutRig rig;
    auto& explorer = rig.editor().chordEditor.explorer;
    std::vector<std::pair<int, bool>> auditions; // card selected, in context
    int replacements = 0;
    explorer.onAudition = [&](int, std::optional<Chord>, bool inContext)
    {
        auditions.emplace_back(explorer.selectedCard, inContext);
        return true;
    };
    explorer.onReplace = [&replacements](int, Chord, Chord)
    {
        ++replacements;
    };
    rig.openChordEditor(0, Tab::Explore);
    const int candidates = static_cast<int>(explorer.shown.size());
    const int perRow = explorer.cardGrid().columns;
    // At least two columns and more than one row of cards, so that a Down or an Up press moves
    // across rows.
    ASSERT_GT(candidates, perRow);
    ASSERT_GE(perRow, 2);
    explorer.selectedCard = 0;

    struct Step
    {
        Key key;
        int selectedAfter;
    };
    // Traced from card 0: Right gives 1, Shift+Down gives 1 + perRow, Left gives perRow, and Up
    // gives 0. A second Up stays at 0 on the top row, and Left stays at 0 at the start.
    const Step steps[] = {
        {key(Key::rightKey), 1},     {key(Key::downKey, shift), 1 + perRow},
        {key(Key::leftKey), perRow}, {key(Key::upKey), 0},
        {key(Key::upKey), 0},        {key(Key::leftKey), 0},
    };
    for (const auto& step : steps)
    {
        EXPECT_TRUE(rig.press(step.key));
        EXPECT_EQ(explorer.selectedCard, step.selectedAfter);
        ASSERT_FALSE(auditions.empty());
        // Each move auditions the newly selected card out of context.
        EXPECT_EQ(auditions.back(), std::make_pair(step.selectedAfter, false));
    }
    for (int i = 0; i < candidates + 3; ++i)
        rig.press(key(Key::rightKey));
    // Pressing Right past the end stops at index candidates, one more than the last index in
    // shown.
    EXPECT_EQ(explorer.selectedCard, candidates);

    auditions.clear();
    // C, with or without Shift, auditions the selected card in context.
    EXPECT_TRUE(rig.press(key('c')));
    EXPECT_TRUE(rig.press(key('C', shift)));
    EXPECT_EQ(auditions,
              (std::vector<std::pair<int, bool>>{{candidates, true}, {candidates, true}}));

    // Shift+Return passes without replacing; Return replaces once.
    EXPECT_FALSE(rig.press(key(Key::returnKey, shift)));
    EXPECT_EQ(replacements, 0);
    EXPECT_TRUE(rig.press(key(Key::returnKey)));
    EXPECT_EQ(replacements, 1);

    auditions.clear();
    // Cmd+Right passes and auditions nothing.
    EXPECT_FALSE(rig.press(key(Key::rightKey, cmd)));
    EXPECT_TRUE(auditions.empty());
}

} // namespace
} // namespace lumvey

/*
 * Tests ChordInspector by setting its public fields and calling its editor and combo boxes
 * directly, then checking what onChordChanged reported. Each test loads a step with show(), which
 * sets sequence and stepIndex and then calls refreshFromContext. SetUp installs a callback that
 * appends every report to `reported`, mounts the inspector at 900 by 40 and loads step 0. So every
 * test starts on the C major triad with nothing reported. Key presses go through the editor's
 * keyPressed and then drainMessages, because the editor hands Return and Escape on through the
 * message queue.
 */
#include "ui/ChordInspector.h"
#include "ComponentHarness.h"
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
using test::drainMessages;

// Takes the chord by value and returns the copy with its roman label set, so the progression can
// be built from the shared test chords.
Chord withRoman(Chord c, std::string roman)
{
    c.roman = std::move(roman);
    return c;
}

// C major: C, Am7, a rest, G7 in its third inversion (pinned) over nothing, Cmaj7/E.
std::shared_ptr<const Sequence> progression(Key key = {})
{
    auto g7 = withRoman(chord(7, ChordQuality::DominantSeventh), "V7");
    // A seventh chord has four notes, so 3 is its highest inversion. LoadsTheStepIntoTheFields
    // expects "3rd" among four items.
    g7.inversion = 3;
    g7.inversionPinned = true;
    auto cOverE = withRoman(chord(0, ChordQuality::MajorSeventh), "Imaj7");
    // Pitch class 4 (E): the step shows as "Cmaj7/E" and the bass box shows "E".
    cOverE.slashBass = 4;
    // Step indices run 0 to 4, and step 2 is the rest. With the default key the bass names use
    // sharps.
    return std::make_shared<const Sequence>(
        sequenceOf({chordStep(withRoman(chord(0), "I")),
                    chordStep(withRoman(chord(9, ChordQuality::MinorSeventh), "vi7")), restStep(),
                    chordStep(g7), chordStep(cOverE)},
                   key));
}

// One call of onChordChanged, kept exactly as the callback received it.
struct Reported
{
    int step;
    std::optional<Chord> chord;
};

class ChordInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only appends, so a test sees every report in order and can check both the count and the
        // step each report names.
        inspector.onChordChanged = [this](int step, std::optional<Chord> c)
        {
            reported.push_back({step, std::move(c)});
        };
        // The width matters: the layout test checks bounds computed for a 900-pixel row.
        harness.mount(inspector, 900, 40);
        // Starts on step 0 (the C triad), so a typed chord is reported for step 0.
        show(progression(), 0);
    }

    void show(std::shared_ptr<const Sequence> sequence, int step)
    {
        inspector.sequence = std::move(sequence);
        inspector.stepIndex = step;
        // Runs after both fields are set, because it reads them to fill the fields and enable the
        // controls.
        inspector.refreshFromContext();
    }

    void type(const juce::String& text)
    {
        // Passing true sends the change notification, as real typing would, before Return commits
        // the text.
        inspector.symbolEditor.setText(text, true);
        press(juce::KeyPress::returnKey);
    }

    void press(int keyCode)
    {
        inspector.symbolEditor.keyPressed(juce::KeyPress(keyCode));
        drainMessages();
    }

    // A synchronous notification delivers the report before the next assertion, so no
    // drainMessages is needed.
    void choose(juce::ComboBox& box, int id) { box.setSelectedId(id, juce::sendNotificationSync); }

    ChordInspector inspector; // outlives the harness
    // Declared after inspector, so it is destroyed first and its unmount still finds the inspector
    // alive.
    ComponentHarness harness;
    std::vector<Reported> reported;
};

TEST_F(ChordInspectorTest, TypedSymbolsAndNumeralsReportTheChordTheyName)
{
    struct Case
    {
        const char* text;
        int root;
        ChordQuality quality;
        std::optional<int> slashBass;
    };
    // Numerals are read in C major. For "V7/V", V of C is G (7) and V of G is D, so the expected
    // root is 2. For "V7/vi", vi is A (9) and its V is E (4). "Bb7/Ab" gives root 10 with bass 8.
    // The surrounding spaces in "  Fmaj7  " must be ignored.
    const Case cases[] = {
        {"  Fmaj7  ", 5, ChordQuality::MajorSeventh, std::nullopt},
        {"Bb7/Ab", 10, ChordQuality::DominantSeventh, 8},
        {"F#m7b5", 6, ChordQuality::HalfDiminished, std::nullopt},
        {"ii7", 2, ChordQuality::MinorSeventh, std::nullopt},
        {"bVII", 10, ChordQuality::Major, std::nullopt},
        {"V7/V", 2, ChordQuality::DominantSeventh, std::nullopt},
        {"V7/vi", 4, ChordQuality::DominantSeventh, std::nullopt},
        {"C", 0, ChordQuality::Major, std::nullopt}, // the chord the step holds: still reported
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so index 0 is always this case's report.
        reported.clear();
        type(c.text);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].step, 0);
        ASSERT_TRUE(reported[0].chord.has_value());
        EXPECT_EQ(reported[0].chord->root, c.root);
        EXPECT_EQ(reported[0].chord->quality, c.quality);
        EXPECT_EQ(reported[0].chord->slashBass, c.slashBass);
        // Every report carries a roman label, even for a typed letter symbol.
        EXPECT_FALSE(reported[0].chord->roman.empty());
        EXPECT_FALSE(inspector.errorLabel.isVisible());
    }
}

TEST_F(ChordInspectorTest, UnreadableOrEmptyTextChangesNothingAndSaysWhy)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Unreadable text and blank text get different messages. Whitespace alone counts as blank.
    for (const auto& c :
         {Case{"hello there", "Could not read that chord"}, Case{"H7", "Could not read that chord"},
          Case{"   ", "Type a chord, or Rest to add silence"},
          Case{"", "Type a chord, or Rest to add silence"}})
    {
        SCOPED_TRACE(c.text);
        type(c.text);
        EXPECT_TRUE(reported.empty());
        EXPECT_TRUE(inspector.errorLabel.isVisible());
        EXPECT_EQ(inspector.errorLabel.getText(), c.error);
        EXPECT_EQ(inspector.symbolEditor.getText(), c.text); // the typed text stays
    }

    // Captured while the last case's error (the empty-text message) is showing.
    test::writeScreenshot(harness.snapshot(), "chord-inspector-error");

    // Escape throws the text away and clears the error.
    press(juce::KeyPress::escapeKey);
    // Escape brings back the symbol of the loaded step 0.
    EXPECT_EQ(inspector.symbolEditor.getText(), "C");
    EXPECT_FALSE(inspector.errorLabel.isVisible());
    EXPECT_TRUE(reported.empty());

    // A good chord after a failure clears the error line.
    type("hello");
    type("Dm");
    EXPECT_FALSE(inspector.errorLabel.isVisible());
    // The failed "hello" reported nothing, so the single report is Dm.
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(ChordInspectorTest, LeavingTheFieldCommitsButLoadingItDoesNot)
{
    inspector.symbolEditor.setText("Em", true);
    // A mouse click elsewhere is the focus change. The commit arrives only after the queue is
    // drained.
    inspector.symbolEditor.focusLost(juce::Component::focusChangedByMouseClick);
    drainMessages();
    ASSERT_EQ(reported.size(), 1u);
    // E is pitch class 4.
    EXPECT_EQ(reported[0].chord->root, 4);
    EXPECT_EQ(reported[0].chord->quality, ChordQuality::Minor);

    // Loading other steps reports nothing.
    show(progression(), 1);
    // Loading a step rewrites the editor's text without committing it.
    show(progression(), 3);
    drainMessages();
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(ChordInspectorTest, LoadsTheStepIntoTheFields)
{
    show(progression(), 3); // G7, third inversion
    EXPECT_EQ(inspector.symbolEditor.getText(), "G7");
    // Quality ids are the enum value plus 1, because id 0 means nothing is selected.
    EXPECT_EQ(inspector.qualityBox.getSelectedId(),
              static_cast<int>(ChordQuality::DominantSeventh) + 1);
    EXPECT_EQ(inspector.qualityBox.getText(), "7");
    // Four items for a four-note chord: root position plus three inversions.
    EXPECT_EQ(inspector.inversionBox.getNumItems(), 4);
    EXPECT_EQ(inspector.inversionBox.getText(), "3rd");
    // Id 1 is the dash, meaning no slash bass.
    EXPECT_EQ(inspector.bassBox.getSelectedId(), 1);
    EXPECT_EQ(inspector.romanLabel.getText(), "V7");

    show(progression(), 4); // Cmaj7/E
    EXPECT_EQ(inspector.symbolEditor.getText(), "Cmaj7/E");
    EXPECT_EQ(inspector.bassBox.getText(), "E");

    show(progression(), 0); // a triad: three inversions, the major triad reads "maj"
    EXPECT_EQ(inspector.qualityBox.getText(), "maj");
    // A triad has three notes, so it has three inversion items.
    EXPECT_EQ(inspector.inversionBox.getNumItems(), 3);
    EXPECT_EQ(inspector.inversionBox.getText(), "Root");
    EXPECT_TRUE(reported.empty());
}

TEST_F(ChordInspectorTest, ChoosersReportTheChangedChord)
{
    // An inversion pins it and drops the slash bass.
    show(progression(), 4);
    // Inversion ids are the inversion plus 1, so id 2 is the first inversion.
    choose(inspector.inversionBox, 2);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].step, 4);
    EXPECT_EQ(reported[0].chord->inversion, 1);
    EXPECT_TRUE(reported[0].chord->inversionPinned);
    EXPECT_EQ(reported[0].chord->slashBass, std::nullopt);
    EXPECT_EQ(reported[0].chord->quality, ChordQuality::MajorSeventh);

    // A slash bass resets the inversion to the root position, unpinned.
    show(progression(), 3);
    // Bass ids are the pitch class plus 2 (id 1 is the dash), so id 7 is pitch class 5.
    choose(inspector.bassBox, 2 + 5);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].chord->slashBass, 5);
    EXPECT_EQ(reported[1].chord->inversion, 0);
    EXPECT_FALSE(reported[1].chord->inversionPinned);

    // The dash removes only the slash bass.
    show(progression(), 4);
    choose(inspector.bassBox, 1);
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[2].chord->slashBass, std::nullopt);
    EXPECT_EQ(reported[2].chord->root, 0);
    EXPECT_EQ(reported[2].chord->quality, ChordQuality::MajorSeventh);

    // A seventh chord in third inversion turned into a triad keeps the highest inversion a
    // triad has; the roman label rides along unchanged.
    show(progression(), 3);
    // G7 in inversion 3 becomes a triad, whose highest inversion is 2.
    choose(inspector.qualityBox, static_cast<int>(ChordQuality::Minor) + 1);
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[3].chord->quality, ChordQuality::Minor);
    EXPECT_EQ(reported[3].chord->inversion, 2);
    EXPECT_TRUE(reported[3].chord->inversionPinned);
    EXPECT_EQ(reported[3].chord->roman, "V7");

    // Nothing selected reports nothing.
    choose(inspector.qualityBox, 0);
    // Id 0 clears the selection; neither box may report a chord for it.
    choose(inspector.inversionBox, 0);
    EXPECT_EQ(reported.size(), 4u);
}

TEST_F(ChordInspectorTest, AFlatKeyRespellsTheBassNamesAndKeepsTheChoice)
{
    // Step 4 in the default key loads with sharp bass names.
    show(progression(), 4); // C major: sharps
    EXPECT_FALSE(inspector.bassNamesUseFlats);
    // Id 12 is pitch class 10, spelled "A#" with sharps. dontSendNotification keeps this choice
    // from reporting.
    inspector.bassBox.setSelectedId(2 + 10, juce::dontSendNotification);
    EXPECT_EQ(inspector.bassBox.getText(), "A#");

    // Same step in F major: flats; the items are rebuilt and the pitch class stays chosen
    // until the step's own bass is loaded.
    inspector.rebuildBassItems(true);
    // Rebuilding with flats keeps the chosen pitch class, so the same id now reads "Bb".
    EXPECT_TRUE(inspector.bassNamesUseFlats);
    EXPECT_EQ(inspector.bassBox.getText(), "Bb");
    // Item indices are the pitch class plus 1: item 0 is the dash, item 2 is pitch class 1.
    EXPECT_EQ(inspector.bassBox.getItemText(0), juce::String::fromUTF8("\xe2\x80\x94"));
    EXPECT_EQ(inspector.bassBox.getItemText(2), "Db");

    // Loading the step in F major replaces the kept choice with the step's own bass, E (pitch
    // class 4), while the items stay in flats: item 4, pitch class 3, reads "Eb".
    show(progression(Key{5, Mode::Major}), 4);
    EXPECT_EQ(inspector.bassBox.getText(), "E");
    EXPECT_EQ(inspector.bassBox.getItemText(4), "Eb");
    EXPECT_TRUE(reported.empty());
}

TEST_F(ChordInspectorTest, InversionItemsFollowTheNoteCount)
{
    // Six notes give six items: root position and five ordinals.
    inspector.rebuildInversionItems(6);
    ASSERT_EQ(inspector.inversionBox.getNumItems(), 6);
    EXPECT_EQ(inspector.inversionBox.getItemText(4), "4th");
    EXPECT_EQ(inspector.inversionBox.getItemText(5), "5th");
    inspector.inversionBox.setSelectedId(6, juce::dontSendNotification);
    // Id 6 no longer exists, so the selection falls to id 3, the last of three items.
    inspector.rebuildInversionItems(3);
    EXPECT_EQ(inspector.inversionBox.getSelectedId(), 3); // the highest left
    // Zero notes still leave the single "Root" item.
    inspector.rebuildInversionItems(0);
    EXPECT_EQ(inspector.inversionBox.getNumItems(), 1);
    EXPECT_EQ(inspector.inversionBox.getText(), "Root");
}

TEST_F(ChordInspectorTest, OnARestOnlyTheTextFieldWorks)
{
    // Step 2 is the rest in the progression.
    show(progression(), 2);
    EXPECT_TRUE(inspector.symbolEditor.isEnabled());
    EXPECT_FALSE(inspector.qualityBox.isEnabled());
    EXPECT_FALSE(inspector.inversionBox.isEnabled());
    EXPECT_FALSE(inspector.bassBox.isEnabled());
    EXPECT_EQ(inspector.romanLabel.getText(), "REST");
    EXPECT_EQ(inspector.symbolEditor.getText(), "");
    EXPECT_EQ(inspector.symbolEditor.getTextToShowWhenEmpty(), "Type a chord to replace this rest");

    // Empty text on a rest is no error and reports nothing.
    type("");
    // Blank text on a rest commits nothing and shows no error, unlike blank text on a chord.
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(inspector.errorLabel.isVisible());

    type("Am");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].step, 2);
    EXPECT_EQ(reported[0].chord->root, 9);
}

TEST_F(ChordInspectorTest, WithoutAStepEverythingIsEmptyAndCommittingDoesNothing)
{
    // Three ways to have no step: no sequence, an empty sequence, and index 9 past the five steps.
    for (const auto& [sequence, step] :
         {std::pair{std::shared_ptr<const Sequence>{}, 0},
          std::pair{std::make_shared<const Sequence>(), 0}, std::pair{progression(), 9}})
    {
        show(sequence, step);
        EXPECT_FALSE(inspector.symbolEditor.isEnabled());
        EXPECT_FALSE(inspector.qualityBox.isEnabled());
        EXPECT_EQ(inspector.symbolEditor.getText(), "");
        EXPECT_EQ(inspector.symbolEditor.getTextToShowWhenEmpty(), "Select a chord to edit");
        EXPECT_EQ(inspector.romanLabel.getText(), "");
        EXPECT_EQ(inspector.qualityBox.getSelectedId(), 0);
        EXPECT_EQ(inspector.bassBox.getSelectedId(), 1);
    }

    // The disabled field takes no keys, but it still commits when it loses the focus.
    const auto commit = [this](const char* text)
    {
        // Passing false sends no change notification. commitFromSymbol is then called directly, as
        // a lost focus would call it, because a disabled editor takes no Return key.
        inspector.symbolEditor.setText(text, false);
        inspector.commitFromSymbol();
    };
    show(nullptr, 0);
    commit("C");
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(inspector.errorLabel.isVisible());

    // A negative index also names no step.
    show(progression(), -1);
    commit("C");
    EXPECT_TRUE(reported.empty());

    // A step past the end: empty text asks for a chord.
    show(progression(), 9);
    // Past the end, blank text still produces the blank-text error, while "C" on a null sequence
    // produced no report and no error.
    commit("");
    EXPECT_EQ(inspector.errorLabel.getText(), "Type a chord, or Rest to add silence");
    EXPECT_TRUE(reported.empty());
}

TEST_F(ChordInspectorTest, LaysTheFieldsOutInOneRow)
{
    // In the 40-pixel row each field sits at y 6 with height 28, leaving 6 pixels above and below.
    // The caption spans x 16 to 68, where the editor begins.
    EXPECT_EQ(inspector.chordCaption.getBounds(), juce::Rectangle<int>(16, 6, 52, 28));
    EXPECT_EQ(inspector.symbolEditor.getBounds(), juce::Rectangle<int>(68, 6, 168, 28));
    EXPECT_EQ(inspector.qualityBox.getBounds(), juce::Rectangle<int>(300, 6, 92, 28));
    EXPECT_EQ(inspector.bassBox.getBounds(), juce::Rectangle<int>(592, 6, 72, 28));
    EXPECT_EQ(inspector.errorLabel.getBounds(), juce::Rectangle<int>(672, 6, 140, 28));
    EXPECT_EQ(inspector.romanLabel.getBounds(), juce::Rectangle<int>(812, 6, 72, 28));
    EXPECT_EQ(inspector.chordCaption.getText(), "CHORD");

    // A narrow row cuts the boxes from the right.
    harness.mount(inspector, 300, 40);
    // The editor keeps its 168 pixels, and the quality caption follows 8 pixels after it (236 + 8
    // = 244).
    EXPECT_EQ(inspector.symbolEditor.getBounds(), juce::Rectangle<int>(68, 6, 168, 28));
    EXPECT_EQ(inspector.qualityCaption.getBounds(), juce::Rectangle<int>(244, 6, 40, 28));
    // From 284 on there is no room in a 300-pixel row, so the boxes after the caption get zero
    // width.
    EXPECT_EQ(inspector.qualityBox.getWidth(), 0);
    EXPECT_EQ(inspector.romanLabel.getWidth(), 0);
}

} // namespace
} // namespace lumvey

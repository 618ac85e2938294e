/*
 * Checks the piano roll's editing through its mouse handlers, painting, geometry, scrolling and
 * nudging. Each test mounts a roll in a ComponentHarness on a fixed-size grid and drives it with
 * mouse events or direct calls. It records what the roll passes to onChange and onPreviewNote. The
 * table in EachGestureCommitsTheNotesItLeaves pairs starting notes with a gesture, the single
 * commit it must produce and the previews it must sound. Positions come from at(), so ticks and
 * pitches in the cases map straight to pixels.
 */
#include "ui/PianoRoll.h"
#include "ComponentHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace lumvey
{

// GoogleTest finds this printer by argument-dependent lookup in the note's namespace, so a failed
// comparison shows notes as {pitch, offset, length}.
void PrintTo(const EditedNote& note, std::ostream* os)
{
    *os << "{" << note.pitch << ", " << note.offset << ", " << note.length << "}";
}

namespace
{

using test::ComponentHarness;

// A roll 812 x 360: the grid is 768 px wide, so one tick is exactly 2 px across a 384-tick
// chord; rows are 10 px high, 36 of them, pitch 72 at the top.
constexpr int rollWidth = 812;
constexpr int rollHeight = 360;

// Maps a tick and a pitch to a pixel. x is the tick's left edge after the 44 px key strip, and y
// is the middle of the pitch's row: at(125, 62) is (294, 105).
juce::Point<int> at(int tick, int pitch)
{
    return {44 + 2 * tick, (72 - pitch) * 10 + 5};
}

// Three notes that each fill the 384-tick chord, used wherever a roll needs more than one note.
const std::vector<EditedNote> triad{{60, 0, 384}, {64, 0, 384}, {67, 0, 384}};

// A mouse gesture delivered straight to the roll: a press, drags through the points, a release
// at the last one.
void gesture(PianoRoll& roll, std::vector<juce::Point<int>> path,
             juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // Every event in one gesture carries the same press position and press time.
    const auto downAt = path.front().toFloat();
    const auto downTime = juce::Time::getCurrentTime();
    const auto event = [&](juce::Point<int> position, juce::ModifierKeys m, bool dragged)
    {
        return juce::MouseEvent(
            juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), m,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &roll, &roll, juce::Time::getCurrentTime(),
            downAt, downTime, 1, dragged);
    };
    // The handlers are called directly, so the gesture goes to the roll without passing through
    // the harness.
    roll.mouseDown(event(path.front(), mods, false));
    for (size_t i = 1; i < path.size(); ++i)
        roll.mouseDrag(event(path[i], mods, true));
    // The release drops the button flags and counts as dragged only when the path had points after
    // the press.
    roll.mouseUp(event(path.back(), mods.withoutMouseButtons(), path.size() > 1));
}

// A roll loaded as the overlay loads it, recording what it reports.
struct LoadedRoll
{
    // notes and committedNotes start as the same list, so the roll begins with nothing pending to
    // report.
    explicit LoadedRoll(std::vector<EditedNote> notes, int chordLength = 384)
    {
        roll.notes = notes;
        roll.committedNotes = std::move(notes);
        roll.chordLength = chordLength;
        roll.onChange = [this](std::vector<EditedNote> committed)
        {
            commits.push_back(committed);
        };
        roll.onPreviewNote = [this](int pitch)
        {
            previews.push_back(pitch);
        };
        // The roll is mounted only after both callbacks are set.
        harness.mount(roll, rollWidth, rollHeight);
    }

    PianoRoll roll; // outlives the harness
    ComponentHarness harness;
    std::vector<std::vector<EditedNote>> commits;
    std::vector<int> previews;
};

// One row of the gesture table: the starting notes, the action, the one list expected on onChange,
// and the pitches expected to be previewed, in order.
struct GestureCase
{
    const char* name;
    std::vector<EditedNote> notes;
    std::function<void(LoadedRoll&)> act;
    std::optional<std::vector<EditedNote>> committed; // none: nothing reported
    std::vector<int> previews;
};

// Takes the list by value, so nested calls such as with(with(triad, a), b) build new lists and
// leave triad unchanged.
std::vector<EditedNote> with(std::vector<EditedNote> notes, EditedNote extra)
{
    notes.push_back(extra);
    return notes;
}

TEST(PianoRoll, EachGestureCommitsTheNotesItLeaves)
{
    const EditedNote shortNote{62, 96, 96}; // x 236..428 on the grid
    const std::vector<GestureCase> cases{
        {"a click on an empty cell adds a note from the cell's start to the chord's end",
         triad,
         [](LoadedRoll& r) { r.harness.click(at(125, 62)); },
         with(triad, {62, 120, 264}),
         {62}},
        {"a new note stops at the next note of its pitch",
         with(triad, {62, 240, 144}),
         [](LoadedRoll& r) { r.harness.click(at(125, 62)); },
         with(with(triad, {62, 240, 144}), {62, 120, 120}),
         {62}},
        {"a click in the last sixteenth adds a sixteenth",
         triad,
         [](LoadedRoll& r) { r.harness.click(at(370, 50)); },
         with(triad, {50, 360, 24}),
         {50}},
        {"dragging a body up two rows raises it two semitones, each heard once",
         triad,
         [](LoadedRoll& r) {
             // The drag passes through row 65 into row 66. Each new row is previewed once, so the
             // previews are 65 then 66.
             gesture(r.roll, {at(192, 64), at(192, 65), at(192, 66)});
         },
         std::vector<EditedNote>{{60, 0, 384}, {66, 0, 384}, {67, 0, 384}},
         {65, 66}},
        {"a move snaps its start to sixteenths",
         {shortNote},
         [](LoadedRoll& r) {
             // The press is at tick 144 and the drag ends at tick 174, so the start moves 30 ticks
             // to 126. That snaps to the sixteenth at 120; in the Cmd case it stays at 126.
             gesture(r.roll, {at(144, 62), at(174, 62)});
         },
         std::vector<EditedNote>{{62, 120, 96}},
         {}},
        {"a move with Cmd goes by single ticks",
         {shortNote},
         [](LoadedRoll& r)
         {
             gesture(r.roll, {at(144, 62), at(174, 62)},
                     juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                        juce::ModifierKeys::commandModifier));
         },
         std::vector<EditedNote>{{62, 126, 96}},
         {}},
        {"a move stops at the chord's end",
         {shortNote},
         [](LoadedRoll& r) {
             // A 256-tick move would start the note at 352, past 384 minus its 96-tick length, so
             // the start stops at 288.
             gesture(r.roll, {at(144, 62), at(400, 62)});
         },
         std::vector<EditedNote>{{62, 288, 96}},
         {}},
        {"dragging the right edge left keeps a sixteenth",
         {shortNote},
         [](LoadedRoll& r) {
             // x 426 is just inside the right edge at 428, and y 105 is row 62. Dragging the edge
             // to tick 100 would leave 4 ticks, so the length is held at 24.
             gesture(r.roll, {{426, 105}, at(100, 62)});
         },
         std::vector<EditedNote>{{62, 96, 24}},
         {}},
        {"dragging the right edge right stops at the chord's end",
         {shortNote},
         [](LoadedRoll& r) {
             // The end is dragged to tick 500 and clamped to 384, which gives a length of 288 from
             // offset 96.
             gesture(r.roll, {{426, 105}, at(500, 62)});
         },
         std::vector<EditedNote>{{62, 96, 288}},
         {}},
        {"dragging the left edge right keeps the end and a sixteenth",
         {shortNote},
         [](LoadedRoll& r) {
             // x 238 grabs the left edge at 236. Moving it to tick 190 keeps the end at 192 and
             // the 24-tick minimum, so the start becomes 168.
             gesture(r.roll, {{238, 105}, at(190, 62)});
         },
         std::vector<EditedNote>{{62, 168, 24}},
         {}},
        {"dragging the left edge left stops at the chord's start",
         {shortNote},
         [](LoadedRoll& r) {
             // The start would go below zero, so it stops at 0 and the length grows to 192 to keep
             // the end in place.
             gesture(r.roll, {{238, 105}, at(-50, 62)});
         },
         std::vector<EditedNote>{{62, 0, 192}},
         {}},
        {"a double click removes a note of several",
         triad,
         [](LoadedRoll& r) { r.harness.doubleClick(at(100, 64)); },
         std::vector<EditedNote>{{60, 0, 384}, {67, 0, 384}},
         {}},
        {"a double click on the only note only selects it",
         {{60, 0, 384}},
         [](LoadedRoll& r) { r.harness.doubleClick(at(100, 60)); },
         std::nullopt,
         {}},
        {"a click on a note without moving commits nothing",
         triad,
         [](LoadedRoll& r) { r.harness.click(at(100, 64)); },
         std::nullopt,
         {}},
        {"dragging away and back commits nothing",
         {shortNote},
         [](LoadedRoll& r) {
             // The drag passes through row 64 and returns to the press point. It previews 64 then
             // 62 but leaves the note as it was, so nothing is committed.
             gesture(r.roll, {at(144, 62), at(210, 64), at(144, 62)});
         },
         std::nullopt,
         {64, 62}},
        {"a click on the key strip does nothing",
         triad,
         [](LoadedRoll& r) {
             // x 20 lies in the 44 px key strip, left of the grid.
             r.harness.click({20, at(0, 62).y});
         },
         std::nullopt,
         {}},
    };

    // Each case gets a fresh roll, so commits and previews never carry from one case into the
    // next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadedRoll r(c.notes);
        c.act(r);
        if (c.committed)
        {
            ASSERT_EQ(r.commits.size(), 1u);
            EXPECT_EQ(r.commits.front(), *c.committed);
        }
        else
        {
            EXPECT_TRUE(r.commits.empty());
        }
        EXPECT_EQ(r.previews, c.previews);
        EXPECT_EQ(r.roll.noteDrag, PianoRoll::NoteDrag::None);
    }
}

TEST(PianoRoll, AClickAtTheVeryEndShowsATickButCommitsAStorableNote)
{
    LoadedRoll r(triad);
    // 383.5 ticks round up to the chord's end; the new note starts on its last tick.
    r.harness.mouseDown({rollWidth - 1, at(0, 62).y});
    ASSERT_EQ(r.roll.notes.size(), 4u);
    EXPECT_EQ(r.roll.notes.back(), (EditedNote{62, 383, 1}));
    EXPECT_EQ(r.roll.noteDrag, PianoRoll::NoteDrag::Move);

    // The release commits the note as the last sixteenth, 360 to 384, not as the one-tick note
    // shown during the press.
    r.harness.mouseUp({rollWidth - 1, at(0, 62).y});
    ASSERT_EQ(r.commits.size(), 1u);
    EXPECT_EQ(r.commits.front(), with(triad, {62, 360, 24}));
}

// The notes run to tick 384 while the chord is 192 ticks long. Clicks that merely land on them
// must not report the list.
TEST(PianoRoll, AClickOnANoteLeftLongerThanAShortenedChordCommitsNothing)
{
    // The step was shortened after its notes were drawn: the notes run past its end.
    LoadedRoll r({{60, 0, 384}, {64, 96, 288}}, 192);
    // x 500 is tick 228, inside the pitch 64 note that starts at 96. x 100 is tick 28, inside the
    // pitch 60 note.
    r.harness.click({500, at(0, 64).y});
    r.harness.click({100, at(0, 60).y});
    EXPECT_TRUE(r.commits.empty());
}

TEST(PianoRoll, TheOnlyNoteStaysAndExplainsWhy)
{
    // With a single note, hovering it shows the tooltip, and neither a double click nor
    // removeSelectedNote takes the note away.
    LoadedRoll r({{60, 0, 384}});
    r.harness.mouseMove(at(100, 60));
    EXPECT_EQ(r.roll.getTooltip(), "A chord keeps at least one note. Use Rest to silence it.");

    r.harness.doubleClick(at(100, 60));
    EXPECT_EQ(r.roll.selectedNote, 0);
    r.roll.removeSelectedNote();
    EXPECT_EQ(r.roll.notes.size(), 1u);
    EXPECT_TRUE(r.commits.empty());

    // With three notes there is no tooltip. Removing the clicked note commits the other two and
    // clears the selection to -1.
    LoadedRoll two(triad);
    two.harness.mouseMove(at(100, 60));
    EXPECT_EQ(two.roll.getTooltip(), juce::String());
    two.harness.click(at(100, 60));
    two.roll.removeSelectedNote();
    ASSERT_EQ(two.commits.size(), 1u);
    EXPECT_EQ(two.commits.front(), (std::vector<EditedNote>{{64, 0, 384}, {67, 0, 384}}));
    EXPECT_EQ(two.roll.selectedNote, -1);
}

// The cases expect rows of the height divided by 36, kept between 7 and 16 px, and as many whole
// rows as fit. For example, 100 px gives 7 px rows and 14 of them, and 900 px gives 16 px rows and
// 56.
TEST(PianoRoll, GeometryFollowsTheSize)
{
    PianoRoll roll;
    ComponentHarness harness;
    roll.notes = {{60, 96, 48}, {60, 100, 0}};

    struct Case
    {
        int width, height;
        float rowHeight;
        int rows;
    };
    for (const auto& c : {Case{812, 360, 10.0f, 36}, Case{400, 100, 7.0f, 14},
                          Case{400, 900, 16.0f, 56}, Case{400, 380, 380.0f / 36.0f, 36}})
    {
        harness.mount(roll, c.width, c.height);
        EXPECT_FLOAT_EQ(roll.rowHeight(), c.rowHeight) << c.height;
        EXPECT_EQ(roll.visibleRows(), c.rows) << c.height;
    }

    harness.mount(roll, 812, 360);
    // Note {60, 96, 48} starts at x 44 + 2 * 96 = 236 and is 96 px wide. Its row, 60, has its top
    // at (72 - 60) * 10 = 120.
    EXPECT_EQ(roll.hitBox(roll.notes[0]), juce::Rectangle<float>(236.0f, 120.0f, 96.0f, 10.0f));
    // A note too short to see still has a 4 px hit box.
    EXPECT_EQ(roll.hitBox(roll.notes[1]), juce::Rectangle<float>(244.0f, 120.0f, 4.0f, 10.0f));
    // The later note in the list is on top.
    EXPECT_EQ(roll.noteAt({246.0f, 125.0f}), 1);
    // (300, 125) lies only inside the first note. y 135 is row 59, where no note lies.
    EXPECT_EQ(roll.noteAt({300.0f, 125.0f}), 0);
    EXPECT_EQ(roll.noteAt({300.0f, 135.0f}), -1);

    struct CursorCase
    {
        juce::Point<int> position;
        juce::MouseCursor::StandardCursorType cursor;
    };
    for (const auto& c : {CursorCase{{239, 125}, juce::MouseCursor::LeftRightResizeCursor},
                          CursorCase{{328, 125}, juce::MouseCursor::LeftRightResizeCursor},
                          CursorCase{{290, 125}, juce::MouseCursor::DraggingHandCursor},
                          CursorCase{{500, 125}, juce::MouseCursor::CrosshairCursor},
                          CursorCase{{20, 125}, juce::MouseCursor::NormalCursor}})
    {
        // x 239 and 328 are near the first note's edges at 236 and 332, 290 is in its body, 500 is
        // on empty grid, and 20 is on the key strip.
        harness.mouseMove(c.position);
        EXPECT_EQ(roll.getMouseCursor(), juce::MouseCursor(c.cursor)) << c.position.toString();
    }
}

TEST(PianoRoll, ARollWithoutGridStartsNoGesture)
{
    LoadedRoll r(triad);
    // At 44 px wide the roll is all key strip with no grid, so clicks at x 43 and x 44 must
    // neither add nor select a note.
    r.harness.mount(r.roll, 44, rollHeight);
    r.harness.click({43, 100});
    r.harness.click({44, 100});
    EXPECT_EQ(r.roll.notes, triad);
    EXPECT_TRUE(r.commits.empty());
    EXPECT_EQ(r.roll.noteDrag, PianoRoll::NoteDrag::None);
}

TEST(PianoRoll, TheWheelScrollsWithinTheKeyboard)
{
    LoadedRoll r(triad); // 36 rows
    struct Case
    {
        int top;
        float delta;
        int expected;
    };
    // Both 1 and -0.5 move the top by three pitches. The top is kept at or below 127 and at or
    // above 35, the lowest top that still puts pitch 0 in the bottom of 36 rows.
    for (const auto& c :
         {Case{72, 1.0f, 75}, Case{72, -0.5f, 69}, Case{72, 0.0f, 72}, Case{126, 1.0f, 127},
          Case{127, 1.0f, 127}, Case{37, -1.0f, 35}, Case{35, -1.0f, 35}})
    {
        r.roll.topPitch = c.top;
        r.harness.wheel({300, 100}, c.delta);
        EXPECT_EQ(r.roll.topPitch, c.expected) << c.top << " " << c.delta;
    }

    // A lower roll shows fewer rows and lets the top come further down.
    r.roll.topPitch = 20;
    // With 14 rows the lowest allowed top is 13, so mounting keeps a top of 20. Resizing to 101 px
    // still gives 14 rows and raises a top of 3 to 13.
    r.harness.mount(r.roll, rollWidth, 100); // 14 rows of 7 px
    EXPECT_EQ(r.roll.topPitch, 20);
    r.roll.topPitch = 3;
    r.roll.setSize(rollWidth, 101);
    EXPECT_EQ(r.roll.topPitch, 13);
}

TEST(PianoRoll, NudgingMovesTheSelectedNoteAndTheViewFollows)
{
    // Pitches 40 and 70 both lie within rows 37 to 72, so a nudge of 5 takes either one out of
    // view.
    LoadedRoll r({{40, 0, 96}, {70, 96, 96}});

    r.roll.nudge(1, 24); // nothing selected
    EXPECT_TRUE(r.commits.empty());

    r.roll.selectedNote = 0;
    r.roll.nudge(-5, 0); // 35 is below the bottom row (37): it becomes the bottom row
    EXPECT_EQ(r.roll.topPitch, 70);
    ASSERT_EQ(r.commits.size(), 1u);
    EXPECT_EQ(r.commits.back().front(), (EditedNote{35, 0, 96}));
    EXPECT_EQ(r.previews, std::vector<int>{35});

    r.roll.selectedNote = 1;
    r.roll.nudge(5, 24); // 75 is above the top row: it becomes the top row
    EXPECT_EQ(r.roll.topPitch, 75);
    EXPECT_EQ(r.commits.back().back(), (EditedNote{75, 120, 96}));

    r.roll.nudge(0, 500); // stops at the chord's end, nothing heard
    EXPECT_EQ(r.commits.back().back(), (EditedNote{75, 288, 96}));
    EXPECT_EQ(r.previews, (std::vector<int>{35, 75}));

    // Pitch and offset both clamp, to 127 and to 0, and the view follows the note up to a top of
    // 127.
    r.roll.nudge(100, -1000);
    EXPECT_EQ(r.commits.back().back(), (EditedNote{127, 0, 96}));
    EXPECT_EQ(r.roll.topPitch, 127);
}

TEST(PianoRoll, PaintsRowsKeysAndNotes)
{
    // The two notes split the chord in half: the first covers ticks 0 to 192, the second 192 to
    // 384.
    LoadedRoll r({{60, 0, 192}, {64, 192, 192}});
    r.roll.key = Key{0, Mode::Major};
    r.roll.selectedNote = 1;
    const auto image = r.harness.snapshot();
    test::writeScreenshot(image, "piano-roll");
    const auto& palette = theme::palette();

    // Scale rows and the rows between them (pitch 61 = C#, not in C major).
    EXPECT_TRUE(test::sameColour(test::pixelAt(image, 700, at(0, 62).y), palette.surface));
    // x 700 is on the grid past both notes, so it shows the row colour alone. Row 62 is D, which
    // is in C major.
    EXPECT_TRUE(test::sameColour(test::pixelAt(image, 700, at(0, 61).y), palette.panel));
    // Keys: a white scale key and a black key outside the scale.
    EXPECT_TRUE(test::sameColour(test::pixelAt(image, 20, at(0, 62).y), palette.whiteKeyInScale));
    EXPECT_TRUE(test::sameColour(test::pixelAt(image, 20, at(0, 61).y), palette.blackKey));
    // The tonic marker on C.
    EXPECT_TRUE(test::sameColour(
        test::pixelAt(image, 40, at(0, 60).y),
        test::blended(palette.whiteKeyInScale, palette.accent.withAlpha(juce::uint8(0xCC)))));
    // Notes: the plain one at alpha 0xCC, the selected one outlined in blue.
    EXPECT_TRUE(test::sameColour(
        test::pixelAt(image, at(40, 60).x, at(0, 60).y),
        test::blended(palette.surface, palette.accent.withAlpha(juce::uint8(0xCC)))));
    // The selected note's left edge is a 4 x 10 box at x 428 on row 64. It must contain the blue
    // outline within 24 steps, and the same box on the unselected note must not.
    EXPECT_TRUE(test::containsColour(image, {at(192, 64).x, at(0, 64).y - 5, 4, 10},
                                     palette.accentBlue, 24));
    EXPECT_FALSE(
        test::containsColour(image, {at(0, 60).x, at(0, 60).y - 5, 4, 10}, palette.accentBlue, 24));
}

} // namespace
} // namespace lumvey

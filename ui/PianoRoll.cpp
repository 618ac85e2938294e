/*
 * Edits the notes of one chord on a pitch-by-time grid. Rows are MIDI pitches from topPitch
 * downward, and columns map 0 to chordLength ticks across the width right of gridLeft, with a key
 * strip on the left. A press on empty grid adds a note; a press on a note selects it and starts a
 * move, start resize or end resize. Each drag step rebuilds the note from dragAnchor, the note as
 * it was at the press, plus the total mouse displacement. Mouse-up, delete, nudge and remove end
 * in commit, which reports notes through onChange only when they differ from committedNotes.
 * onPreviewNote is called whenever a new or moved note takes a new pitch.
 */
#include "ui/PianoRoll.h"

#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace lumvey
{
namespace
{

// Grid lines fall every 24 ticks, and every fourth one, at each multiple of 96, is drawn heavier.
constexpr int ticksPerSixteenthLine = 24;
constexpr int ticksPerBeatLine = 96;
// Notes are clamped to the full MIDI range, 0 to 127.
constexpr int lowestPitch = 0;
constexpr int highestPitch = 127;

// Halves away from zero, as the gestures are specified.
int roundToInt(double value)
{
    return static_cast<int>(std::round(value));
}

// Pitch classes count from C as 0, so these are C#, D#, F#, G# and A#; paint labels the rows whose
// class is 0.
bool isBlackKey(int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 ||
           pitchClass == 10;
}

} // namespace

PianoRoll::PianoRoll() = default;
PianoRoll::~PianoRoll() = default;

float PianoRoll::rowHeight() const
{
    // One 36th of the height, kept between 7 and 16 px: 432 px gives 12, 200 px gives 7 instead of
    // 5.6, and 720 px gives 16.
    return std::clamp(static_cast<float>(getHeight()) / 36.0f, 7.0f, 16.0f);
}

int PianoRoll::visibleRows() const
{
    // Between the clamps the quotient is 36 exactly; keep rounding error from losing a row.
    const double rows = static_cast<double>(getHeight()) / static_cast<double>(rowHeight());
    // When a clamp applies the count differs from 36: 200 px gives 28 rows and 720 px gives 45. A
    // zero height still counts as one row.
    return std::max(1, static_cast<int>(std::floor(rows + 1.0e-4)));
}

int PianoRoll::gridWidth() const
{
    return std::max(0, getWidth() - gridLeft);
}

float PianoRoll::tickToX(double tick) const
{
    // Linear in ticks, for example tick 96 of a 384-tick chord on a 768 px grid lands at gridLeft
    // + 192. The max keeps a zero chord length from dividing by zero.
    return static_cast<float>(gridLeft + tick * gridWidth() / std::max(chordLength, 1));
}

float PianoRoll::pitchToY(int pitch) const
{
    // Row 0 is topPitch; pitches above it get negative y, and pitches below the last visible row
    // land past the bottom.
    return static_cast<float>(topPitch - pitch) * rowHeight();
}

juce::Rectangle<float> PianoRoll::hitBox(const EditedNote& note) const
{
    const float x0 = tickToX(note.offset);
    const float x1 = tickToX(note.offset + note.length);
    // The width is at least minimumHitWidth so that very short notes stay clickable. paint draws
    // from this same box, so what is seen matches what is hit.
    return {x0, pitchToY(note.pitch), std::max(x1 - x0, static_cast<float>(minimumHitWidth)),
            rowHeight()};
}

int PianoRoll::noteAt(juce::Point<float> position) const
{
    // Searched from the back because paint draws notes in index order: when boxes overlap, the one
    // drawn on top wins.
    for (int i = static_cast<int>(notes.size()) - 1; i >= 0; --i)
        if (hitBox(notes[static_cast<size_t>(i)]).contains(position))
            return i;
    return -1;
}

bool PianoRoll::isInsideGrid(juce::Point<float> position) const
{
    return position.x >= gridLeft && position.x < gridLeft + gridWidth() && position.y >= 0 &&
           position.y < getHeight();
}

int PianoRoll::clampTopPitch(int pitch) const
{
    // The bottom visible row is topPitch - rows + 1, so the lower bound keeps it at pitch 0 or
    // above. For example, 36 rows allow topPitch from 35 to 127. With more than 128 rows the lower
    // bound is capped at 127.
    return std::clamp(pitch, std::min(visibleRows() - 1, highestPitch), highestPitch);
}

bool PianoRoll::hasSelection() const
{
    // selectedNote is -1 when nothing is selected; any index outside notes also counts as no
    // selection.
    return selectedNote >= 0 && selectedNote < static_cast<int>(notes.size());
}

int PianoRoll::shortestNote() const
{
    // A sixteenth, or the whole chord when the chord is shorter than that.
    return std::min(chordLength, snapTicks);
}

void PianoRoll::grabEditorFocus()
{
    // Keyboard focus goes to the enclosing plugin editor rather than to this component; nothing
    // happens when there is none.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->grabKeyboardFocus();
}

void PianoRoll::mouseMove(const juce::MouseEvent& event)
{
    const auto position = event.position;
    const int index = noteAt(position);
    if (index >= 0)
    {
        const auto box = hitBox(notes[static_cast<size_t>(index)]);
        // Both ends of a note have a resize zone, edgeZone wide. The tooltip appears only over the
        // chord's only note, which double-click refuses to delete.
        const bool onEdge =
            position.x <= box.getX() + edgeZone || position.x >= box.getRight() - edgeZone;
        setMouseCursor(onEdge ? juce::MouseCursor::LeftRightResizeCursor
                              : juce::MouseCursor::DraggingHandCursor);
        setTooltip(notes.size() <= 1 ? "A chord keeps at least one note. Use Rest to silence it."
                                     : juce::String());
        return;
    }
    setMouseCursor(isInsideGrid(position) ? juce::MouseCursor::CrosshairCursor
                                          : juce::MouseCursor::NormalCursor);
    setTooltip({});
}

void PianoRoll::mouseDown(const juce::MouseEvent& event)
{
    grabEditorFocus();

    const auto position = event.position;
    if (!isInsideGrid(position))
        return;

    mouseDownPosition = position;
    // Command held at the press makes the whole drag unsnapped, even after it is let go; holding
    // it later in the drag has the same effect for that step.
    fineDrag = event.mods.isCommandDown();

    const int index = noteAt(position);
    if (index < 0)
    {
        // The new note is selected with a Move drag already set, so the same press can go on to
        // drag it.
        addNoteAt(position);
        return;
    }

    selectedNote = index;
    dragAnchor = notes[static_cast<size_t>(index)];
    const auto box = hitBox(dragAnchor);
    // A note too short for both edge zones resizes its end.
    if (position.x >= box.getRight() - edgeZone)
        noteDrag = NoteDrag::ResizeEnd;
    else if (position.x <= box.getX() + edgeZone)
        noteDrag = NoteDrag::ResizeStart;
    else
        noteDrag = NoteDrag::Move;
    repaint();
}

void PianoRoll::addNoteAt(juce::Point<float> position)
{
    // The row comes from y, and the pitch is clamped so a press above pitch 127 or below 0 still
    // gives a valid note.
    const int row = static_cast<int>(std::floor(position.y / rowHeight()));
    const int pitch = std::clamp(topPitch - row, lowestPitch, highestPitch);

    const int gw = gridWidth();
    // The start rounds to the nearest tick and then floors to the snap grid: 100 px into a 768 px
    // grid of a 384-tick chord gives 50, then 48 with 24-tick snapping. The min keeps a press at
    // the far right inside the chord.
    int start =
        std::max(0, roundToInt(static_cast<double>(chordLength) * (position.x - gridLeft) / gw));
    start = start / snapTicks * snapTicks;
    start = std::min(start, chordLength - 1);

    int next = chordLength;
    for (const auto& note : notes)
        if (note.pitch == pitch && note.offset > start)
            next = std::min(next, note.offset);

    // To the end of the chord or up to the next note of this pitch, at least a sixteenth where
    // the chord leaves room.
    const int length = std::max(std::min(snapTicks, chordLength - start), next - start);

    notes.push_back({pitch, start, length});
    selectedNote = static_cast<int>(notes.size()) - 1;
    dragAnchor = notes.back();
    noteDrag = NoteDrag::Move;
    if (onPreviewNote)
        onPreviewNote(pitch);
    repaint();
}

void PianoRoll::mouseDrag(const juce::MouseEvent& event)
{
    if (!hasSelection() || noteDrag == NoteDrag::None)
        return;

    const bool fine = event.mods.isCommandDown() || fineDrag;
    const double gw = gridWidth();
    const auto tickAt = [&](float x)
    {
        // Both ends go through the same rounding, so dT is the total displacement since the press
        // and rounding errors do not add up over drag steps.
        return roundToInt((x - gridLeft) / gw * chordLength);
    };
    const int dT = tickAt(event.position.x) - tickAt(mouseDownPosition.x);
    const auto snap = [fine](int ticks)
    {
        // The absolute value is snapped, so results land on grid multiples: with 24-tick snapping,
        // 35 gives 24 and 36 gives 48.
        return fine ? ticks : roundToInt(ticks / static_cast<double>(snapTicks)) * snapTicks;
    };
    const int minLength = shortestNote();

    auto& note = notes[static_cast<size_t>(selectedNote)];
    switch (noteDrag)
    {
    case NoteDrag::ResizeEnd:
    {
        const int length = snap(dragAnchor.length + dT);
        // A length below the minimum becomes the minimum, even if that passes the chord's end;
        // otherwise the note is cut off at the chord's end.
        note.length = length < minLength ? minLength : std::min(length, chordLength - note.offset);
        break;
    }
    case NoteDrag::Move:
    {
        // Dragging upward lowers y and so raises the pitch, one pitch per row height.
        const int dRows = roundToInt((mouseDownPosition.y - event.position.y) / rowHeight());
        const int pitch = std::clamp(dragAnchor.pitch + dRows, lowestPitch, highestPitch);
        if (pitch != note.pitch && onPreviewNote)
            onPreviewNote(pitch);
        note.pitch = pitch;
        // The offset is clamped to the chord, using the note's current length, so a moved note
        // never hangs past the chord's end.
        note.offset =
            std::clamp(snap(dragAnchor.offset + dT), 0, std::max(0, chordLength - note.length));
        break;
    }
    case NoteDrag::ResizeStart:
    {
        // The end stays put.
        const int end = dragAnchor.offset + dragAnchor.length;
        const int s = snap(dragAnchor.offset + dT);
        // A start that would leave less than minLength is held back: with end 96, minLength 24 and
        // a snapped start of 90, the start is 72 and the length is 24.
        const int start = s < 0 ? 0 : std::max(0, std::min(s, end - minLength));
        note.offset = start;
        note.length = end - start;
        break;
    }
    case NoteDrag::None:
        break;
    }
    repaint();
}

void PianoRoll::mouseUp(const juce::MouseEvent&)
{
    if (noteDrag == NoteDrag::None)
        return;
    // Cleared first, so later drags are ignored until the next press sets a gesture.
    noteDrag = NoteDrag::None;

    // A click at the very end of the chord shows a note on its last tick while the gesture runs;
    // what is committed is a note the step can store: at least a sixteenth, within the chord.
    if (hasSelection())
    {
        auto& note = notes[static_cast<size_t>(selectedNote)];
        const int shortest = shortestNote();
        if (note.length < shortest)
        {
            // A 1-tick note at tick 383 of a 384-tick chord becomes 24 ticks long at offset 360.
            note.offset = std::clamp(note.offset, 0, std::max(0, chordLength - shortest));
            note.length = shortest;
        }
    }
    // A plain click reaches here as well; it only repaints unless the notes differ from
    // committedNotes.
    commit();
}

void PianoRoll::mouseDoubleClick(const juce::MouseEvent& event)
{
    const int index = noteAt(event.position);
    if (index < 0)
        return;
    // Selected even when it is kept, so the note the tooltip talks about is highlighted.
    selectedNote = index;
    // A chord's only note is never removed; the tooltip says why.
    if (notes.size() < 2)
    {
        repaint();
        return;
    }
    notes.erase(notes.begin() + index);
    selectedNote = -1;
    commit();
}

void PianoRoll::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Each wheel event scrolls three pitches, whatever its size; wheel up shows higher pitches.
    if (wheel.deltaY > 0.0f)
        topPitch += 3;
    else if (wheel.deltaY < 0.0f)
        topPitch -= 3;
    topPitch = clampTopPitch(topPitch);
    repaint();
}

void PianoRoll::resized()
{
    // A new height changes visibleRows, so topPitch has to fit the new lower bound.
    topPitch = clampTopPitch(topPitch);
}

// Unlike drags, the tick step is not snapped. Pitch and offset are clamped to keep the note inside
// the MIDI range and the chord.
void PianoRoll::nudge(int dPitch, int dTicks)
{
    if (!hasSelection())
        return;
    auto& note = notes[static_cast<size_t>(selectedNote)];
    note.pitch = std::clamp(note.pitch + dPitch, lowestPitch, highestPitch);
    note.offset = std::clamp(note.offset + dTicks, 0, std::max(0, chordLength - note.length));
    if (dPitch != 0 && onPreviewNote)
        onPreviewNote(note.pitch);

    // The view follows the note.
    const int rows = visibleRows();
    // The visible pitches are topPitch down to topPitch - rows + 1. With 36 rows and top 60, a
    // note at 61 moves the top to 61, and a note at 24 moves it to 59.
    if (topPitch < note.pitch)
        topPitch = note.pitch;
    else if (note.pitch <= topPitch - rows)
        topPitch = note.pitch + rows - 1;
    topPitch = clampTopPitch(topPitch);
    commit();
}

void PianoRoll::removeSelectedNote()
{
    // The chord's last note is never removed.
    if (!hasSelection() || notes.size() < 2)
        return;
    notes.erase(notes.begin() + selectedNote);
    selectedNote = -1;
    commit();
}

void PianoRoll::commit()
{
    repaint();
    // Repaint happens first, so selection changes show even when there is nothing to report.
    if (notes == committedNotes)
        return;
    if (onChange)
        onChange(notes);
}

// Paint order is background, rows, time lines, then notes, so later layers cover earlier ones.
// Each row shades its grid band by whether its pitch class is in the key's scale and colours its
// key strip by black or white key and scale membership. The tonic's rows get an accent mark, and C
// rows get a name and a line.
void PianoRoll::paint(juce::Graphics& g)
{
    const auto& palette = theme::palette();
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    const float gw = static_cast<float>(gridWidth());
    const float rowH = rowHeight();
    const int rows = visibleRows();

    g.setColour(palette.background);
    g.fillRoundedRectangle(0.0f, 0.0f, width, height, 5.0f);

    const auto scaleTones = scaleTonePitchClasses(key);
    const auto isScaleTone = [&](int pc)
    {
        return std::find(scaleTones.begin(), scaleTones.end(), pc) != scaleTones.end();
    };
    const bool flats = keyPrefersFlats(key);
    const auto labelFont = theme::fonts::sansSerif(9.5f, true, 0.13f);

    // Stops at pitch 0, leaving the rest of the area plain when the view reaches the bottom of the
    // range.
    for (int r = 0; r < rows && topPitch - r >= 0; ++r)
    {
        const int pitch = topPitch - r;
        const int pc = pitch % 12;
        const float y = static_cast<float>(r) * rowH;
        const bool inScale = isScaleTone(pc);

        g.setColour(inScale ? palette.surface : palette.panel);
        g.fillRect(static_cast<float>(gridLeft), y, gw, rowH);

        const bool black = isBlackKey(pc);
        g.setColour(black ? (inScale ? palette.blackKeyInScale : palette.blackKey)
                          : (inScale ? palette.whiteKeyInScale : palette.whiteKey));
        g.fillRect(0.0f, y + 0.5f, static_cast<float>(keyStripWidth), std::max(0.0f, rowH - 1.0f));

        // The tonic is compared as a pitch class, so every octave of it gets the 3 px mark at x
        // 39.
        if (pc == normalisePitchClass(key.tonic))
        {
            g.setColour(palette.accent.withAlpha(static_cast<juce::uint8>(0xCC)));
            g.fillRect(39.0f, y + 1.0f, 3.0f, std::max(0.0f, rowH - 2.0f));
        }
        if (pc == 0)
        {
            // Names are left out below 8 px rows, where 9.5 px text would not fit.
            if (rowH >= 8.0f)
            {
                g.setColour(palette.textSecondary);
                g.setFont(labelFont);
                g.drawText(midiNoteName(pitch, flats),
                           juce::Rectangle<float>(4.0f, y, 34.0f, rowH).toNearestInt(),
                           juce::Justification::centredLeft, false);
            }
            g.setColour(palette.outline);
            // The line at the bottom of each C row separates it from the B below, marking octaves.
            g.fillRect(static_cast<float>(gridLeft), y + rowH - 1.0f, gw, 1.0f);
        }
    }

    // The end tick is included, so a 384-tick chord gets 17 lines, 5 of them heavy.
    for (int t = 0; t <= chordLength; t += ticksPerSixteenthLine)
    {
        const float x = tickToX(t);
        if (t % ticksPerBeatLine == 0)
        {
            g.setColour(palette.outline);
            g.fillRect(x - 0.5f, 0.0f, 1.0f, height);
        }
        else
        {
            g.setColour(palette.divider);
            g.fillRect(x - 0.25f, 0.0f, 0.5f, height);
        }
    }

    // Clipped to the grid, so notes widened to minimumHitWidth or hanging past the edge never draw
    // over the key strip.
    g.reduceClipRegion(gridLeft, 0, gridWidth(), getHeight());
    const auto outlineColour = palette.accent.darker(0.4f);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        const bool selected = static_cast<int>(i) == selectedNote;
        const auto hit = hitBox(note);
        // Inset from the hit box by half a pixel on the left and 1 px top and bottom, so notes on
        // neighbouring rows stay apart.
        const juce::Rectangle<float> box(hit.getX() + 0.5f, hit.getY() + 1.0f,
                                         std::max(0.0f, hit.getWidth() - 1.0f),
                                         std::max(0.0f, rowH - 2.0f));

        g.setColour(palette.accent.withAlpha(static_cast<juce::uint8>(selected ? 0xF2 : 0xCC)));
        g.fillRoundedRectangle(box, 2.5f);
        g.setColour(selected ? palette.accentBlue : outlineColour);
        g.drawRoundedRectangle(box, 2.5f, selected ? 1.8f : 1.0f);

        // A name is drawn only inside notes wider than 34 px, enough for the short label with 4 px
        // padding.
        if (box.getWidth() > 34.0f && box.getHeight() >= 7.0f)
        {
            g.setColour(palette.textOnAccent);
            g.setFont(labelFont);
            g.drawText(midiNoteName(note.pitch, flats),
                       juce::Rectangle<float>(box.getX() + 4.0f, box.getY(),
                                              std::max(0.0f, box.getWidth() - 8.0f),
                                              box.getHeight())
                           .toNearestInt(),
                       juce::Justification::centredLeft, false);
        }
    }
}

} // namespace lumvey

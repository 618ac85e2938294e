#pragma once

#include "core/Key.h"
#include "core/Sequence.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace lumvey
{

// The small note editor of one chord step: one row per semitone, the step's length across the
// width, a key strip on the left. Gestures change `notes`; a finished gesture is committed, and
// only a real change is reported. The roll never writes the progression: its owner loads the
// notes from the step and reloads them after the edit has been stored.
class PianoRoll : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum class NoteDrag : int
    {
        None = 0,
        Move = 1,
        ResizeStart = 2,
        ResizeEnd = 3,
    };

    static constexpr int snapTicks = 24;
    static constexpr int keyStripWidth = 42;
    static constexpr int gridLeft = 44;
    static constexpr int edgeZone = 6;
    static constexpr int minimumHitWidth = 4;

    PianoRoll();
    ~PianoRoll() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event,
                        const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Moves the selected note by semitones and ticks, keeps it in view and commits.
    void nudge(int dPitch, int dTicks);
    // Removes the selected note unless it is the chord's only one, and commits.
    void removeSelectedNote();
    // Reports the notes when they differ from the ones last loaded.
    void commit();

    // Geometry, shared by painting and hit testing.
    float rowHeight() const;
    int visibleRows() const;
    int gridWidth() const;
    float tickToX(double tick) const;
    float pitchToY(int pitch) const;
    juce::Rectangle<float> hitBox(const EditedNote& note) const;
    // The index of the topmost note under the point, or -1.
    int noteAt(juce::Point<float> position) const;
    bool isInsideGrid(juce::Point<float> position) const;
    int clampTopPitch(int pitch) const;

    std::function<void(std::vector<EditedNote>)> onChange;
    std::function<void(int)> onPreviewNote;

    std::vector<EditedNote> notes;
    std::vector<EditedNote> committedNotes;
    int chordLength = 384;
    Key key;
    int topPitch = 72;
    int selectedNote = -1;
    NoteDrag noteDrag = NoteDrag::None;
    EditedNote dragAnchor{60, 0, 96};
    juce::Point<float> mouseDownPosition;
    bool fineDrag = false;

private:
    bool hasSelection() const;
    int shortestNote() const;
    void addNoteAt(juce::Point<float> position);
    void grabEditorFocus();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PianoRoll)
};

} // namespace lumvey

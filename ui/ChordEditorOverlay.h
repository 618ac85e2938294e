#pragma once

#include "core/Sequence.h"
#include "core/Voicing.h"
#include "ui/ChordExplorerPanel.h"
#include "ui/ChordInspector.h"
#include "ui/PerSnapshot.h"
#include "ui/PianoRoll.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumvey
{

// The editor for one chord step, laid over the compose page: a header with the step's place and
// chord, the inspector row, and two tabs (the notes on a piano roll; alternatives to explore).
// It never changes the progression: it reads an immutable snapshot and reports what the user did
// through callbacks; the owner stores the edit, hands the new snapshot back and refreshes it.
class ChordEditorOverlay : public juce::Component
{
public:
    using PianoRoll = lumvey::PianoRoll;

    enum class Tab : int
    {
        Notes = 0,
        Explore = 1,
    };

    ChordEditorOverlay();
    ~ChordEditorOverlay() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void setTab(Tab newTab);
    // Reloads every child from `sequence` and `stepIndex`; closes the overlay when the step is no
    // longer a chord step. `resetView` recentres the roll on the notes.
    void refresh(bool resetView);
    void previousChord();
    void nextChord();
    // Hides the overlay (stopping an explorer preview first) and fires onClose; only when shown.
    void close();

    // Where the centred panel lies for the overlay's current size.
    juce::Rectangle<int> panelBounds() const;

    std::function<void(int, std::vector<EditedNote>)> onNotesEdited;
    std::function<void(int)> onResetNotes;
    std::function<void(int)> onPlayChord;
    std::function<void(std::vector<int>)> onPreviewNotes;
    std::function<void(int)> onSelectStep;
    std::function<void()> onClose;

    std::shared_ptr<const Sequence> sequence;
    int stepIndex = -1;
    bool arpActive = false;
    Tab tab = Tab::Notes;
    VoicingOptions voicingOptions;

    ChordInspector inspector;
    std::unique_ptr<PianoRoll> pianoRoll;
    ChordExplorerPanel explorer;

    juce::TextButton notesTabButton;
    juce::TextButton exploreTabButton;
    juce::TextButton previousButton;
    juce::TextButton nextButton;
    juce::TextButton closeButton;
    juce::TextButton resetButton;
    juce::TextButton playButton;
    juce::Label hintLabel;

private:
    const Step* chordStep() const;
    // The chord steps of `sequence`, found once for each snapshot it holds.
    const std::vector<int>& chordSteps();
    // Moves to a chord step and reports it; nothing for -1.
    void goToChord(int index);
    void stopExplorerAudition();
    void loadPianoRoll(const Step& step, bool resetView);
    void loadExplorer(const Step& step);
    void updateHint(const Step& step);

    PerSnapshot<std::vector<int>> indexedChordSteps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChordEditorOverlay)
};

} // namespace lumvey

#pragma once

#include "core/ChordExplorer.h"
#include "core/Sequence.h"
#include "ui/ChordEditorOverlay.h"
#include "ui/CreativeBar.h"
#include "ui/EditBar.h"
#include "ui/GenerationOverlay.h"
#include "ui/KeyboardFocus.h"
#include "ui/KeyboardPanel.h"
#include "ui/LumveyLookAndFeel.h"
#include "ui/PerSnapshot.h"
#include "ui/PromptBar.h"
#include "ui/ScaleFeelBar.h"
#include "ui/SequenceView.h"
#include "ui/SettingsPanel.h"
#include "ui/TransportBar.h"
#include "ui/XEventQueueWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumvey
{

class LumveyProcessor;

// The plug-in's editor and the whole content of both apps' windows: a header (logo and wordmark,
// which together act as the home button, the Compose and Settings tabs, the status line), the
// compose page with every bar, the timeline and the keyboard, and the settings page. It builds
// and lays out the components, wires their callbacks to its handlers, and changes the running
// state only through the processor, its generation controller and the settings store.
// Message thread only.
class LumveyEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    enum class Page
    {
        Compose = 0,
        Settings = 1,
    };

    explicit LumveyEditor(LumveyProcessor& processor);
    ~LumveyEditor() override;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void focusGained(FocusChangeType cause) override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    void showPage(Page newPage);

    // Views and processor callbacks.
    void sequenceChanged();
    void refreshEditBar();
    void showStatus();
    void connectionTested(bool ok, const juce::String& message);
    void applyTheme();

    // Generation state shown on the prompt bar and the overlay.
    void refreshKeyPrompt();
    void refreshGenerationUi();
    // A generation is under way: a take the editor asked for is still on its way, or the
    // controller works on a generation. A connection test is none: the compose page stays usable
    // while one runs.
    bool generationInFlight() const;

    // Generation requests (EditorGeneration.cpp).
    void generateWithProvider(const juce::String& prompt);
    void generateInternal();
    void composeModeChanged(PromptBar::ComposeMode mode);
    void cancelGeneration();
    // A Generate press that the 300 ms guard dropped ends the busy state it put up when no
    // result is on its way to end it.
    void endBusyStateOfDroppedPress();
    // The millisecond counter the 300 ms guard reads; tests put in their own.
    std::function<juce::uint32()> generateClock = &juce::Time::getMillisecondCounter;

    // Compose page handlers (EditorHandlers.cpp).
    void varyProgression();
    void shuffleProgression();
    void invertProgression(int direction);
    void undo();
    void redo();
    void selectStep(int index);
    juce::File beginExportDrag();
    void stepSelected(int index);
    void editStep(int index);
    void openChordEditorOnTab(int index, bool explore);
    void stepAction(SequenceView::StepAction action, int index);
    void resizeStep(int index, Beats length);
    void moveStep(int index, Beats start);
    void keyboardKeyClicked(int note);
    void playClicked();
    void stopClicked();
    void exportMidi();
    // The export dialog's completion: writes the progression as it was when Export was pressed
    // to the chosen file; an empty path (a cancelled dialog) does nothing.
    void exportChosenFile(const Sequence& sequence, const juce::File& chosen);
    void dragClicked();
    void keyChanged(int tonic);
    void modeChanged(Mode mode);
    void lockChanged(bool locked);
    void followBassOnly(bool bassOnly);

    // Chord editing handlers (EditorChordHandlers.cpp).
    void openChordEditor(int index, std::optional<ChordEditorOverlay::Tab> tab = std::nullopt);
    void chordChanged(int index, std::optional<Chord> chord);
    void notesEdited(int index, std::vector<EditedNote> notes);
    void resetNotes(int index);
    void playChord(int index);
    void previewNotes(std::vector<int> notes);
    void chordEditorStepSelected(int index);
    void chordEditorClosed();
    bool explorerAudition(int index, std::optional<Chord> chord, bool inContext);
    void explorerStopAudition();
    void explorerReplace(int index, Chord from, Chord to);

    LumveyProcessor& processor;
    LumveyLookAndFeel lookAndFeel;
    juce::OwnedArray<juce::TextButton> pageTabs;
    juce::TextButton homeButton;
    Page page = Page::Compose;
    bool awaitingResult = false;
    juce::uint32 jobsBeforeWait = 0; // the controller's count of submitted jobs at the last press
    std::uint64_t resultsBeforeWait = 0; // the processor's count of handled results at the press
    PromptBar promptBar;
    EditBar editBar;
    SequenceView sequenceView;
    KeyboardPanel keyboardPanel;
    ScaleFeelBar scaleFeelBar;
    CreativeBar creativeBar;
    TransportBar transportBar;
    SettingsPanel settingsPanel;
    ChordEditorOverlay chordEditor;
    GenerationOverlay generationOverlay;
    juce::Label statusLabel;
    juce::Label routingHintLabel; // MIDI-only build only
    juce::TooltipWindow tooltipWindow{this, 600};
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::vector<int> soundingNotes;
    int lastNonBassVoice = 0;
    std::shared_ptr<const Sequence> shownSequence;

private:
    void timerCallback() override;
    // The voicing of the progression that the explorer's previews of other chords start from,
    // worked out once for each snapshot and set of voicing options (EditorChordHandlers.cpp).
    const ProgressionVoicing& previewVoicingOf(const std::shared_ptr<const Sequence>& sequence,
                                               const VoicingOptions& options);
    // A Generate press starts waiting for its takes (or for the takes of the request still
    // running, when the press is dropped).
    void beginWaiting();
    // A connection test submitted since the press has replaced or stopped what the press waits
    // for, so none of it is on its way.
    bool waitEndedByTest() const;
    bool controllerGenerating() const;
    void selectTab(Page tab);
    void seedPromptBarFromSequence();
    void applyStoredComposeMode();
    // In the standalone window the wrapper's Options button would take the keyboard focus first.
    void takeFocusFromWrapper();
    void settleFocusOnce();

    bool focusSettled = false;
    PerSnapshot<ProgressionVoicing> previewVoicing;
    // Declared after the components it watches, so it lets go of them first.
    KeyboardHandBack keyboardHandBack{*this};
    ClickedFieldKeeper clickedFieldKeeper{*this};

    XEventQueueWatch xEventQueueWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LumveyEditor)
};

// The processor's editor factory: sets the theme from the settings store ("light", trimmed and
// in any case, selects the light theme), then makes the editor, owned by the caller.
juce::AudioProcessorEditor* createLumveyEditor(LumveyProcessor& processor);

} // namespace lumvey

#pragma once

#include "ai/GenerationController.h"
#include "ai/LumveySettings.h"
#include "core/Chord.h"
#include "core/NoteRendering.h"
#include "core/Sequence.h"
#include "core/Voicing.h"
#include "plugin/ParameterReaders.h"
#include "plugin/SequencePlayer.h"
#include "plugin/StateRefusal.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumvey
{

// The one audio processor: it owns all running state (settings, parameters, the generation
// worker, the player, the preview instrument, the current progression and its undo history) and
// offers the edit entry points the editor calls.
//
// Threads: everything here runs on the message thread except processBlock and the readers it
// uses (audio thread) and parameterChanged (any thread). Progressions leave the processor only
// as shared pointers to const Sequence or as copies; the audio thread receives them through the
// player and never frees one.
class LumveyProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        private juce::AsyncUpdater
{
public:
    // The undo history keeps at most this many earlier progressions.
    static constexpr int maxUndoSteps = 40;

    LumveyProcessor();
    ~LumveyProcessor() override;

    // --- Host-facing answers ------------------------------------------------------------------

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    // The editor lives in the interface layer above: the program installs its factory (the apps
    // do in createPluginFilter). Without one createEditor gives none.
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    // The saved plug-in state (ProcessorState.cpp). A state that is not restored changes
    // nothing, and the status line says why ("Not restored: ...").
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    // JUCE 7's default asserts; a memory warning needs nothing from us.
    void memoryWarningReceived() override {}

    // A voicing parameter moved (any thread): re-voice later on the message thread.
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // --- Parameters ---------------------------------------------------------------------------

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    VoicingOptions currentVoicingOptions() const;
    // Audio thread every block: no lock, no allocation.
    PlayFeel currentPlayFeel() const;
    // With the scale locked, the current progression's key.
    GenerationConditions currentConditions() const;

    // --- The current progression and its history (message thread) ----------------------------

    // A copy of the current snapshot's pointer; empty only during construction.
    std::shared_ptr<const Sequence> currentSequence() const;
    // Publishes the progression to the editor and the player; edited marks it as user-edited.
    // Every change of the progression ends here, and here it is kept within what a saved state
    // holds: its values are brought into the ranges a restore reads them to (core/SavedRanges.h),
    // its free text is cut to the bounds of core/SequenceBounds.h, and a progression whose
    // saved state would not be restored is refused: the status line says which bound stops it,
    // and the progression and its history stay as they were. True when published.
    bool setSequence(Sequence sequence, bool edited);
    // Publishes an edit of the current progression (marked as user-edited) as setSequence does,
    // recording the current progression as an undo step only when the edit is published.
    bool publishEdit(Sequence edited);
    // Records the current progression as an undo step and clears the redo side.
    void captureUndo();
    // A Generate press: its first result that is published records the progression it replaces
    // (the one before the press) as the press's one undo step, and only then clears the redo
    // side; the takes that follow it (streamed partial takes, the final take after a preview)
    // replace it without another. Until a result is published, a refused one included, the
    // history stays as it was.
    void captureUndoWithNextResult();
    void undo();
    void redo();
    int undoCount() const { return static_cast<int>(undoStack.size()); }
    int redoCount() const { return static_cast<int>(redoStack.size()); }

    // Step edits. Each records an undo step only when it changes the progression: an edit that
    // fails leaves the progression, the history and the status as they were, and an edit that
    // setSequence refuses says why on the status line.
    int duplicateStepAt(int index);       // the copy's index, or -1
    void deleteStepAt(int index);         // never deletes the last step
    void moveStep(int index, int offset); // swaps with the neighbour at index + offset
    int insertRestAfter(int index);       // the rest's index, or -1
    bool setStepChord(int index, std::optional<Chord> chord); // empty chord = make it a rest
    // Stores hand-drawn notes in a chord step, naming the chord they form; false when that would
    // change neither the drawn notes nor the chord.
    bool setStepNotesAt(int index, std::vector<EditedNote> notes);
    // Drops a step's hand-drawn notes, voices its chord again and plays it; false without any.
    bool resetStepNotesAt(int index);

    // Asks the player to sound a step's notes, or a list of notes, while the transport is stopped.
    void auditionStep(int index);
    void auditionNotes(std::vector<int> notes);

    // --- Transport (message thread; ProcessorAudio.cpp) ----------------------------------------

    // Play pauses a running internal transport in place and resumes a paused or stopped one.
    void togglePlayback();
    // Stops the internal transport and rewinds it to the loop start.
    void stopPlayback();
    // Plays a short phrase (times in beats from its start) while the transport is stopped,
    // pausing the internal transport when it runs; at the host's tempo while following the host.
    void playPreview(const std::vector<NoteEvent>& events);
    // Silences auditions and previews at the next stopped block.
    void stopPreview();

    // Voices the progression again with the current voicing parameters.
    void revoiceCurrentSequence();
    // Runs a re-voicing that a voicing parameter change has scheduled, without waiting for the
    // message loop.
    using juce::AsyncUpdater::handleUpdateNowIfNeeded;

    // The generation controller's callbacks (message thread).
    void applyOutcome(GenerationController::Outcome outcome);
    void copyControllerStatus();
    // How many results applyOutcome has taken, published or refused: a refused one publishes
    // nothing, so this is how the editor learns that it has arrived.
    std::uint64_t resultsHandled() const { return handledResults; }

    // --- State -------------------------------------------------------------------------------
    // Declared so that the settings store and the parameter tree outlive the generation worker,
    // and the progression and its history go before the player that may still hold one.

    bool editorCreated = false; // the standalone wrapper's state restore waits for the editor
    std::function<juce::AudioProcessorEditor*(LumveyProcessor&)> editorFactory;
    std::function<void()> onSequenceChanged;
    std::function<void()> onStatusChanged;

    LumveySettings settings;
    juce::AudioProcessorValueTreeState parameters;
    GenerationController generation;
    SequencePlayer player;
    int instrumentIndex = 0; // preview patch 0..5; every voice holds its address
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
    juce::Synthesiser previewSynth;

    std::atomic<bool> playing{false};        // the internal transport runs
    std::atomic<bool> paused{false};         // the internal transport halted mid-progression
    std::atomic<bool> hostPlaying{false};    // written by the audio callback
    std::atomic<double> hostBpm{120.0};      // written by the audio callback
    juce::String statusText{"Ready"};        // message thread only
    std::atomic<std::uint64_t> editSeed{1};  // vary, shuffle and rhythm take fetch_add(1)
    std::atomic<bool> restoringState{false}; // a saved state is replacing the parameters
    std::atomic<bool> scaleLocked{false};
    std::atomic<int> rhythmPattern{1}; // Breathe
    std::atomic<double> rhythmAmount{0.7};

    // Sets the status line and tells the editor (onStatusChanged). Message thread only. The
    // standalone app's own checks of a state file report here too.
    void setStatus(const juce::String& text);
    // A fresh seed for vary, shuffle and the rhythm reshape of a progression with this seed:
    // each press takes the next value of the edit counter, so pressing again gives a new result.
    std::uint64_t nextEditSeed(std::uint64_t sequenceSeed);

private:
    // What a saved state holds beside the parameters and the progression.
    struct SavedSettings
    {
        juce::String providerId;
        juce::String model;
        bool scaleLocked = false;
        int rhythmPattern = 1;
        double rhythmAmount = 0.7;
    };

    void handleAsyncUpdate() override;
    // The gate of setSequence (ProcessorState.cpp): brings the progression's values into the
    // ranges of a saved state and cuts its free text, then finds what would keep the state saved
    // with it, the current parameters and these settings, from being restored. None when it can
    // be published.
    std::optional<state::Refusal> admit(Sequence& sequence, const SavedSettings& saved);
    // admit's check alone, of a progression already within those ranges and bounds.
    std::optional<state::Refusal> refusalOf(const Sequence& sequence, const SavedSettings& saved);
    // admit with the current settings; a refusal is told on the status line. True when refused.
    bool refuse(Sequence& sequence);
    // The same for a progression published before (one the history holds), which is checked as
    // it is.
    bool refuseHeld(const Sequence& sequence);
    // Hands the progression to the editor and the player, unchecked.
    void install(Sequence sequence);
    void install(std::shared_ptr<const Sequence> published);
    bool publish(Sequence sequence, bool edited, bool recordsUndo);
    SavedSettings savedSettings() const;
    // The state's block for this parameter tree (a copy of the processor's), these settings and
    // the progression, as getStateInformation writes it; or without the progression's steps.
    static void writeState(juce::ValueTree tree, const SavedSettings& saved,
                           const Sequence* sequence, juce::MemoryBlock& destination,
                           bool withSteps = true);
    // Applies a saved state as setStateInformation does; the refusal when it is not restored.
    std::optional<state::Refusal> restoreState(const void* data, int sizeInBytes);
    // Pushes an earlier progression, dropping the oldest beyond the limit; clears the redo side.
    void pushUndo(std::shared_ptr<const Sequence> earlier);
    // The audio callback's parts (ProcessorAudio.cpp).
    TransportState transportForBlock();
    void renderPreviewInstrument(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& hostMidi,
                                 int numSamples);

    std::shared_ptr<const Sequence> currentSnapshot; // guarded by snapshotLock
    juce::CriticalSection snapshotLock;
    juce::MidiBuffer midiScratch;  // generated MIDI of one block
    juce::MidiBuffer combinedMidi; // full build: host MIDI plus midiScratch, for the instrument
    // The history holds the published snapshots themselves: they never change, so sharing them
    // records a step without copying the progression.
    std::vector<std::shared_ptr<const Sequence>> undoStack; // oldest first
    std::vector<std::shared_ptr<const Sequence>> redoStack; // most recently undone last
    VoicingOptions cachedVoicing;                           // the voicing last applied
    // The last generation result was refused: its reason stays on the status line after the
    // batch, instead of the generation's own status.
    bool outcomeRefused = false;
    // A Generate press waits for its first published result to record its undo step.
    bool undoStepDueWithResult = false;
    std::uint64_t handledResults = 0;

    // The audio thread reads and writes these without a lock.
    static_assert(std::atomic<bool>::is_always_lock_free);
    static_assert(std::atomic<int>::is_always_lock_free);
    static_assert(std::atomic<double>::is_always_lock_free);
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LumveyProcessor)
};

} // namespace lumvey

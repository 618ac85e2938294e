#pragma once

#include "core/NoteRendering.h"
#include "core/Sequence.h"
#include "core/SequenceTimeline.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace lumvey
{

// What the audio callback knows about one block before the player runs: filled on the stack once
// per block and passed to every player operation.
struct TransportState
{
    bool followHost = true; // effective for this block: off without a play head
    bool hostPlaying = false;
    double hostBeat = 0.0; // host position in quarter notes
    double bpm = 120.0;
    bool playing = false; // the internal transport runs
    bool loopEnabled = true;
    PlayFeel playFeel;
    int midiChannel = 1; // 1..16; anything outside is sent on the nearest channel
};

// A progression as the audio thread plays it: the snapshot and where its steps lie, worked out on
// the message thread when the snapshot is handed over, so that no audio block walks the steps to
// find a position.
struct TimedSequence
{
    std::shared_ptr<const Sequence> sequence;
    SequenceTimeline timeline;
};

// The progression with its timeline worked out; null for null. Allocates.
std::shared_ptr<const TimedSequence> timedSequenceOf(std::shared_ptr<const Sequence> sequence);

// The audio-thread half of playback: the snapshot being played, the internal transport, the
// note-offs and delayed note-ons scheduled for later blocks, the notes sounding, and the request
// channels through which the message thread asks for a new progression, auditions, chord
// previews, silence and a rewind.
//
// Threads: playBlock and the operations it is built from run on the audio thread only and never
// allocate, free or wait once prepare has reserved the lists; they take the spin locks only with
// a try-enter. The request functions run on the message thread, which holds a lock only while it
// copies a pointer or a short list. prepare and reset run while no block is processed.
class SequencePlayer
{
public:
    // One scheduled MIDI event.
    struct PendingEvent
    {
        std::int64_t sampleTime = 0; // absolute, in the samplePosition time base
        int note = 0;
        int velocity = 0; // 0 for note-offs
        bool noteOn = false;
    };

    // The room reserved for each list; the audio thread never grows a list past it.
    static constexpr std::size_t pendingRoom = 1024;
    static constexpr std::size_t heldRoom = 256;
    static constexpr std::size_t renderRoom = 512;
    static constexpr std::size_t previewRoom = 400;
    // Length of every audition note.
    static constexpr int auditionMilliseconds = 1400;

    SequencePlayer() = default;
    SequencePlayer(const SequencePlayer&) = delete;
    SequencePlayer& operator=(const SequencePlayer&) = delete;

    // --- Message thread ---------------------------------------------------------------------

    // Takes the device's sample rate (44100 when it reports none), reserves every list's room and
    // resets the transport. Runs while no block is processed.
    void prepare(double newSampleRate);

    // Hands a new snapshot (null for none) with its timeline to the audio thread, which adopts it
    // at its next block in any transport state. Snapshots the audio thread has let go of are
    // released here, so a progression is never freed on the audio thread.
    void setPendingSequence(std::shared_ptr<const Sequence> sequence);

    // Asks for the notes (sorted here) to sound for 1.4 s each, strummed by the playing style, at
    // the next stopped block; a request made while playing waits for the next stop.
    void requestAudition(std::vector<int> notes, int velocity);

    // Asks for a short phrase (times in beats from its start, at most 400 events kept) to play at
    // the given tempo at the next stopped block; waits while the transport plays.
    void requestPreview(const std::vector<NoteEvent>& events, double bpm);

    // Silences audition and preview notes at the next stopped block; dropped while playing.
    void requestStop() { stopRequested.store(true); }

    // Moves the internal transport to the loop start at the next chance.
    void requestRewind() { rewindRequested.store(true); }

    // Copies the notes sounding at the last published block. Returns false, leaving `into`
    // alone, when the audio thread is publishing right now.
    bool copySoundingNotes(std::vector<int>& into);

    // --- Audio thread ----------------------------------------------------------------------

    // Plays one block of numSamples samples into out (sample offsets 0..numSamples-1): adopts a
    // new snapshot, places the block on the beat timeline (host or internal transport, loop,
    // jumps with catch-up, the end of the progression), serves the requests a stopped transport
    // serves, sends what is due and publishes the playhead, the step and the sounding notes.
    void playBlock(juce::MidiBuffer& out, const TransportState& state, int numSamples);

    // Back to the start, silently: nothing is sent, the lists keep their room, the snapshot is
    // let go (the pending one is adopted again at the next block). Runs while no block is
    // processed (prepare, release), as it may free a snapshot.
    void reset();

    // Sends one note-on (note clamped to 0..127, velocity to 1..127) and records the note as
    // held while there is room.
    void addNoteOn(juce::MidiBuffer& out, int sampleOffset, int note, int velocity,
                   const TransportState& state);

    // Sends and removes every pending event due before sample uptoSample of this block; overdue
    // events go out at offset 0.
    void drainPending(juce::MidiBuffer& out, int uptoSample, int numSamples,
                      const TransportState& state);

    // Sends the notes of the progression that start in [fromBeat, toBeat), placed from
    // startSample on, and schedules their note-offs, each cut at limitBeat. With catchUpFrom it
    // first restores, at startSample, the notes that started in [catchUpFrom, fromBeat) and
    // still sound.
    void playWindow(juce::MidiBuffer& out, const TimedSequence& timed, const TransportState& state,
                    double fromBeat, double toBeat, int startSample, int numSamples,
                    double beatsPerSample, double limitBeat, std::optional<double> catchUpFrom);

    // One note-off at sampleOffset for every held note, then nothing is held or pending.
    void flushHeldNotes(juce::MidiBuffer& out, int sampleOffset, int channel);

    // --- State -----------------------------------------------------------------------------

    double sampleRate = 44100.0;
    std::int64_t samplePosition = 0; // samples played since the last reset

    std::shared_ptr<const TimedSequence> pendingSequence; // guarded by sequenceLock
    juce::SpinLock sequenceLock;
    std::shared_ptr<const TimedSequence> activeSequence; // audio thread
    // The snapshot the audio thread last replaced, kept (under sequenceLock) until the message
    // thread's next hand-over releases it.
    std::shared_ptr<const TimedSequence> retiredSequence;

    std::atomic<bool> rewindRequested{true};
    double positionBeat = 0.0; // internal transport: where the next block starts
    double expectedBeat = 0.0; // where the next block starts when nothing jumps
    bool wasPlaying = false;

    std::vector<PendingEvent> pendingEvents;
    std::vector<int> heldNotes; // clamped notes sent and not yet released, in sending order
    int heldChannel = 1;        // the MIDI channel the held notes were sent on
    std::vector<NoteEvent> renderScratch;

    std::atomic<int> currentStep{-1};
    std::atomic<double> playheadBeat{0.0};

    std::vector<int> auditionNotes; // ascending; guarded by auditionLock
    int auditionVelocity = 100;
    std::atomic<bool> auditionRequested{false};
    juce::SpinLock auditionLock;

    std::vector<NoteEvent> previewEvents; // beats from the preview's start; guarded by previewLock
    double previewBpm = 120.0;
    std::atomic<bool> previewRequested{false};
    juce::SpinLock previewLock;

    std::atomic<bool> stopRequested{false};

    juce::SpinLock uiLock;
    std::vector<int> uiHeldNotes; // guarded by uiLock

private:
    void playMoving(juce::MidiBuffer& out, const TimedSequence& timed, const TransportState& state,
                    int numSamples, bool mustRestart);
    void playStopped(juce::MidiBuffer& out, const SequenceTimeline& timeline,
                     const TransportState& state, int numSamples);
    void scheduleAudition(const TransportState& state);
    void schedulePreview(juce::MidiBuffer& out, const TransportState& state);
    void publishHeldNotes();
    void sendNoteOn(juce::MidiBuffer& out, int sampleOffset, int note, int velocity, int numSamples,
                    const TransportState& state);
    bool hasRoomForPending(std::size_t extra) const;
};

} // namespace lumvey

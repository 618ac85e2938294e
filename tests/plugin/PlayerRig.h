#pragma once

#include "plugin/SequencePlayer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumvey::test
{

// One MIDI event the player sent, at its absolute sample since the rig started.
struct SentEvent
{
    std::int64_t sample = 0;
    int status = 0;
    int note = 0;
    int velocity = 0;

    bool isNoteOn() const { return (status & 0xF0) == 0x90; }
    bool isNoteOff() const { return (status & 0xF0) == 0x80; }
};

// A prepared player driven block by block the way the audio callback drives it, recording every
// event it sends. The transport starts stopped, on the internal transport, at 120 bpm and 48 kHz.
class PlayerRig
{
public:
    explicit PlayerRig(double sampleRate = 48000.0)
    {
        player.prepare(sampleRate);
        state.followHost = false;
        state.loopEnabled = false;
        midi.ensureSize(1 << 16);
    }

    void load(Sequence sequence)
    {
        player.setPendingSequence(std::make_shared<const Sequence>(std::move(sequence)));
    }

    // Plays one block and returns its events, in the order the buffer holds them.
    std::vector<SentEvent> block(int numSamples)
    {
        midi.clear();
        const std::int64_t start = player.samplePosition;
        player.playBlock(midi, state, numSamples);
        std::vector<SentEvent> sent;
        for (const auto metadata : midi)
        {
            const juce::uint8* bytes = metadata.data;
            sent.push_back({start + metadata.samplePosition, bytes[0], bytes[1], bytes[2]});
        }
        all.insert(all.end(), sent.begin(), sent.end());
        return sent;
    }

    // Plays blocks of numSamples until `samples` samples have been played.
    void run(std::int64_t samples, int numSamples)
    {
        for (std::int64_t done = 0; done < samples; done += numSamples)
            block(numSamples);
    }

    SequencePlayer player;
    TransportState state;
    juce::MidiBuffer midi;
    std::vector<SentEvent> all;
};

inline constexpr double samplesPerBeat = 24000.0; // 120 bpm at 48 kHz

// The progression as the player holds it, with its timeline.
inline TimedSequence timed(Sequence sequence)
{
    return *timedSequenceOf(std::make_shared<const Sequence>(std::move(sequence)));
}

// A chord step sounding exactly `notes` for `ticks`.
inline Step voicedStep(std::vector<int> notes, int ticks = 384)
{
    Step step;
    step.chord = Chord{};
    step.notes.notes = std::move(notes);
    step.duration = Beats{ticks};
    return step;
}

// One voiced step per chord, each `ticks` long.
inline Sequence progressionOf(const std::vector<std::vector<int>>& chords, int ticks = 384)
{
    Sequence sequence;
    for (const auto& notes : chords)
        sequence.steps.push_back(voicedStep(notes, ticks));
    return sequence;
}

inline std::vector<SentEvent> noteOnsOf(const std::vector<SentEvent>& events)
{
    std::vector<SentEvent> ons;
    for (const SentEvent& event : events)
        if (event.isNoteOn())
            ons.push_back(event);
    return ons;
}

inline std::vector<SentEvent> noteOffsOf(const std::vector<SentEvent>& events)
{
    std::vector<SentEvent> offs;
    for (const SentEvent& event : events)
        if (event.isNoteOff())
            offs.push_back(event);
    return offs;
}

// The notes of the events, ascending.
inline std::vector<int> notesOf(const std::vector<SentEvent>& events)
{
    std::vector<int> notes;
    for (const SentEvent& event : events)
        notes.push_back(event.note);
    std::sort(notes.begin(), notes.end());
    return notes;
}

} // namespace lumvey::test

/*
 * Every draw comes from one 64-bit Mersenne Twister seeded at construction. That includes the
 * progression's own seed, each feel, note list, phrase and block size, and every transport change.
 * Changing the order or number of draws in any method therefore shifts every later value for the
 * same seed. progression, feel, chordNotes, phrase and blockSize only build values. move edits a
 * PlayerRig's TransportState directly and hands each message-thread call, wrapped in a lambda, to
 * the caller's request callable.
 */
#pragma once

#include "plugin/PlayerRig.h"

#include <algorithm>
#include <array>
#include <memory>
#include <random>

namespace lumvey::test
{

// Random progressions, playing styles and transport moves for the tests that hold over any of
// them. Seeded, so a failure repeats.
class PlayerScenario
{
public:
    explicit PlayerScenario(unsigned seed) : random(seed) {}

    // Both bounds are inclusive, as with std::uniform_int_distribution; a fresh distribution per
    // call keeps no state beyond the engine.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(random); }
    // True with probability p, since unit() lies in [0, 1): p of 0 is never true and p of 1 always
    // is.
    bool chance(double p) { return unit() < p; }

    Sequence progression()
    {
        Sequence sequence;
        // The sequence's own seed is taken from the engine, so it repeats along with the
        // scenario's seed.
        sequence.seed = random();
        const int count = between(1, 10);
        int tick = 0;
        for (int i = 0; i < count; ++i)
        {
            // Each duration is one of five tick lengths, and the running tick below advances only
            // by these.
            const int ticks = std::array{48, 96, 192, 384, 768}[between(0, 4)];
            Step step;
            step.duration = Beats{ticks};
            // About 15% of steps are left without a chord or notes.
            if (!chance(0.15))
            {
                step.chord = Chord{};
                for (int n = between(1, 5); n > 0; --n)
                    step.notes.notes.push_back(between(30, 96));
                // Sorting and then std::unique drop duplicate pitches, so a step holds 1 to 5
                // distinct ascending notes in 30..96, and front() below is the lowest.
                std::sort(step.notes.notes.begin(), step.notes.notes.end());
                step.notes.notes.erase(
                    std::unique(step.notes.notes.begin(), step.notes.notes.end()),
                    step.notes.notes.end());
                // Edited notes reuse the lowest pitch with values 0 and ticks, then add one random
                // pitch with ticks/4 and ticks/2, e.g. 48 and 96 for a 192-tick step.
                if (chance(0.15))
                    step.editedNotes =
                        std::vector<EditedNote>{{step.notes.notes.front(), 0, ticks},
                                                {between(30, 96), ticks / 4, ticks / 2}};
            }
            // Now and then an explicit start, overlapping or leaving a gap.
            if (chance(0.2))
                step.start = Beats{std::max(0, tick + between(-96, 192))};
            // tick is the plain sum of durations so far, whatever explicit start was drawn above.
            tick += ticks;
            step.velocity = between(1, 127);
            sequence.steps.push_back(step);
        }
        // In 60% of sequences the loop bounds are drawn from one below 0 to one or two past the
        // step count, so out-of-range and reversed loops occur; otherwise Sequence's defaults
        // stand.
        if (chance(0.6))
        {
            sequence.loopStart = between(-1, count);
            sequence.loopEnd = between(-1, count + 1);
        }
        return sequence;
    }

    PlayFeel feel()
    {
        PlayFeel feel;
        // Half the feels have no strum; the rest draw one in [-1, 1).
        feel.strum = static_cast<float>(unit() * 2.0 - 1.0) * (chance(0.5) ? 1.0f : 0.0f);
        // The non-Off half casts 1..7 to ArpMode, so every value in that range is assumed to name
        // a mode.
        feel.arpMode = chance(0.5) ? ArpMode::Off : static_cast<ArpMode>(between(1, 7));
        feel.arpRate = static_cast<ArpRate>(between(0, 5));
        // Gate in [0.05, 1.0), never zero.
        feel.arpGate = static_cast<float>(0.05 + unit() * 0.95);
        feel.arpSteps = between(0, 2);
        feel.humanise = chance(0.5) ? static_cast<float>(unit()) : 0.0f;
        feel.spanMode = static_cast<SpanMode>(between(0, 3));
        feel.spanOffset = static_cast<float>(unit() * 2.0 - 1.0);
        feel.spanVariation = static_cast<float>(unit());
        feel.bassOnly = chance(0.15);
        return feel;
    }

    std::vector<int> chordNotes()
    {
        std::vector<int> notes;
        // 1 to 6 notes, duplicates allowed.
        for (int n = between(1, 6); n > 0; --n)
            notes.push_back(between(-5, 135)); // outside 0..127 on purpose
        return notes;
    }

    std::vector<NoteEvent> phrase()
    {
        std::vector<NoteEvent> events;
        for (int n = between(1, 12); n > 0; --n)
        {
            // Each event starts in [0, 4) beats and ends up to 2 later; note -5..135 and velocity
            // 0..140 both reach past MIDI's range.
            const double start = unit() * 4.0;
            events.push_back({start, start + unit() * 2.0, between(-5, 135), between(0, 140)});
        }
        return events;
    }

    // Changes the transport the way a user and a host might between two blocks; the message
    // thread's requests go through `request`, so a caller can keep them out of a measurement.
    template <typename Request>
    void move(PlayerRig& rig, Request&& request)
    {
        TransportState& state = rig.state;
        // Each change is an independent small chance, so most moves alter only the host beat.
        if (chance(0.03))
            state.playing = !state.playing;
        if (chance(0.02))
            state.followHost = !state.followHost;
        if (chance(0.03))
            state.hostPlaying = !state.hostPlaying;
        // A host moves on by about one block, now and then it relocates.
        state.hostBeat += chance(0.05) ? unit() * 16.0 - 4.0 : unit() * 0.05;
        if (chance(0.02))
            state.loopEnabled = !state.loopEnabled;
        // Tempo in [20, 300).
        if (chance(0.02))
            state.bpm = 20.0 + unit() * 280.0;
        if (chance(0.02))
            state.playFeel = feel();
        // Channel drawn from -1 to 18.
        if (chance(0.01))
            state.midiChannel = between(-1, 18);

        if (chance(0.02))
        {
            // One replacement in twenty is an empty Sequence. The shared_ptr is captured by value
            // so the lambda keeps it alive until request runs it, and mutable lets it be moved
            // into setPendingSequence.
            auto next = std::make_shared<const Sequence>(chance(0.05) ? Sequence{} : progression());
            // rig is captured by reference, so request must run the callable while the rig still
            // exists.
            request([&rig, next]() mutable { rig.player.setPendingSequence(std::move(next)); });
        }
        if (chance(0.02))
        {
            auto notes = chordNotes();
            // Velocity from -10 to 140, past 0..127 on both sides.
            const int velocity = between(-10, 140);
            request([&rig, notes, velocity] { rig.player.requestAudition(notes, velocity); });
        }
        if (chance(0.01))
        {
            auto events = phrase();
            const double bpm = 10.0 + unit() * 200.0;
            request([&rig, events, bpm] { rig.player.requestPreview(events, bpm); });
        }
        if (chance(0.01))
            request([&rig] { rig.player.requestStop(); });
        if (chance(0.01))
            request([&rig] { rig.player.requestRewind(); });
    }

    // One block in ten is 1 to 16 samples, the rest 16 to 4096.
    int blockSize() { return chance(0.1) ? between(1, 16) : between(16, 4096); }

    std::mt19937_64 random;
};

} // namespace lumvey::test

#pragma once

#include "core/Chord.h"
#include "core/Genre.h"
#include "core/Key.h"
#include "core/Voicing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumvey
{

constexpr int ticksPerBeat = 96;

// The tempo range, in beats per minute, of every progression and request.
constexpr int lowestTempo = 40;
constexpr int highestTempo = 220;

// A length or position on the timeline, in ticks of 1/96 of a quarter-note beat.
struct Beats
{
    std::int32_t ticks = 0;

    double beats() const { return ticks / static_cast<double>(ticksPerBeat); }

    friend bool operator==(const Beats&, const Beats&) = default;
};

struct TimeSignature
{
    int numerator = 4;
    int denominator = 4;

    // Quarter-note beats per bar, as written: not finite or not positive for a broken metre.
    double beatsPerBar() const { return numerator * 4.0 / denominator; }
    // The same for a metre that is a positive finite fraction; any other (never produced by the
    // interface, but possible in a hand-built request) counts as 4/4 rather than dividing by
    // zero further on.
    double barLengthInBeats() const;
    std::string toString() const;

    friend bool operator==(const TimeSignature&, const TimeSignature&) = default;
};

// A note the user drew by hand, relative to its step.
struct EditedNote
{
    int pitch = 60; // MIDI note
    int offset = 0; // ticks from the step start
    int length = 0; // ticks

    friend bool operator==(const EditedNote&, const EditedNote&) = default;
};

struct Step
{
    std::optional<Chord> chord; // absent: a rest ("ghost" step)
    Beats duration{384};
    Voicing notes;
    int velocity = 96;
    std::optional<Beats> start; // absent: follows the earlier steps
    std::optional<std::vector<EditedNote>> editedNotes;

    friend bool operator==(const Step&, const Step&) = default;
};

enum class SequenceSource : int
{
    None = 0,
    BuiltIn = 1,
    Model = 2,
    ModelRepaired = 3,
    Restored = 4,
    Edited = 5,
};

struct Sequence
{
    Key key;
    Genre genre = Genre::Pop;
    TimeSignature timeSignature;
    int bpm = 110;
    std::uint64_t seed = 0;
    std::string prompt;
    std::string sourceLabel;
    int source = static_cast<int>(SequenceSource::None);
    std::string description;
    std::string presetId;
    std::vector<Step> steps;
    int loopStart = 0;
    int loopEnd = -1; // exclusive; -1 runs to the end

    // Beat positions follow the timing rule: a step without an explicit start begins at the
    // latest end of the steps before it. Nothing is cached, so no edit can leave them stale.
    double totalBeats() const;
    double stepStartBeat(int index) const;
    double stepEndBeat(int index) const;
    int stepAtBeat(double beat) const;
    int effectiveLoopEnd() const;
    double loopStartBeat() const;
    double loopEndBeat() const;

    friend bool operator==(const Sequence&, const Sequence&) = default;
};

// Gives every step the explicit start the timing rule gives it.
void materialiseStepStarts(Sequence& sequence);

} // namespace lumvey

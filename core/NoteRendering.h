#pragma once

#include "core/Sequence.h"
#include "core/SequenceTimeline.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvey
{

enum class ArpMode : int
{
    Off = 0,
    Up = 1,
    Down = 2,
    UpDown = 3,
    DownUp = 4,
    Converge = 5,
    Random = 6,
    Chord = 7,
};

enum class ArpRate : int
{
    Quarter = 0,
    Eighth = 1,
    EighthTriplet = 2,
    Sixteenth = 3,
    SixteenthTriplet = 4,
    ThirtySecond = 5,
};

// How long a chord sounds.
enum class SpanMode : int
{
    Off = 0,
    Legato = 1,
    Tenuto = 2,
    Staccato = 3,
};

// The playing style. Out-of-range values are tolerated: every field is clamped where it is used.
struct PlayFeel
{
    float strum = 0.0f; // sign = direction: positive plays the lowest note first
    ArpMode arpMode = ArpMode::Off;
    ArpRate arpRate = ArpRate::Sixteenth;
    float arpGate = 0.5f;  // sounding part of an arpeggio step, 0.05..1
    int arpDistance = 12;  // semitones per repetition of the pool, -12..12
    int arpSteps = 0;      // extra repetitions of the pool, 0..4
    float humanise = 0.0f; // timing and velocity looseness, 0..1
    SpanMode spanMode = SpanMode::Off;
    float spanOffset = 0.0f;    // length factor 1 + offset / 2 for span modes other than Off
    float spanVariation = 0.0f; // random length spread for span modes other than Off, 0..1
    bool bassOnly = false;

    friend bool operator==(const PlayFeel&, const PlayFeel&) = default;
};

// One rendered note; beats count from the start of the sequence.
struct NoteEvent
{
    double startBeat = 0.0;
    double endBeat = 0.0; // at least startBeat + 1/64
    int note = 60;        // 0..127
    int velocity = 96;    // 1..127

    friend bool operator==(const NoteEvent&, const NoteEvent&) = default;
};

std::string_view arpModeName(ArpMode mode);
std::string_view arpRateName(ArpRate rate);
std::string_view spanModeName(SpanMode mode);

// The single note a step plays in bass-only mode, always in 36..47.
int bassOnlyNote(const Step& step);

// The beats between which the notes of step `index` sound; (0, 0) for an index out of range.
std::pair<double, double> soundingWindow(const Sequence& sequence, int index, const PlayFeel& feel);

// Appends every note whose (humanised) start lies in [fromBeat, toBeat), step by step, until the
// vector holds maxEvents events. Keeps no state, so adjacent windows render each note exactly
// once. Never allocates when maxEvents does not exceed the vector's capacity, which makes it safe
// on the audio thread.
void renderEvents(const Sequence& sequence, const PlayFeel& feel, double fromBeat, double toBeat,
                  std::vector<NoteEvent>& events, std::size_t maxEvents);

// The same events, in the same order, found with the sequence's timeline: only the steps that can
// sound in the window are visited, so for steps in time order a window costs the same in a
// progression of any length. The timeline must be the sequence's own.
void renderEvents(const Sequence& sequence, const SequenceTimeline& timeline, const PlayFeel& feel,
                  double fromBeat, double toBeat, std::vector<NoteEvent>& events,
                  std::size_t maxEvents);

} // namespace lumvey

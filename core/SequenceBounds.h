#pragma once

#include "core/Sequence.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// How far a progression may grow. A saved state holds the progression; a state beyond these
// bounds is not restored, so the program keeps every progression it holds within them: an edit
// that would pass one is refused, and free text is cut on its way in. Each bound is far above
// what anyone writes by hand or a model answers (the figures after each).
namespace lumvey::bounds
{

// Steps. Starts and lengths are ticks, 96 to the beat: the editor never makes a step longer
// than 64 beats, and a progression rarely runs past a few hundred bars.
constexpr std::int64_t latestStartTicks = std::int64_t{1} << 24; // 174,762 beats
constexpr std::int64_t longestStepTicks = 1024 * ticksPerBeat;   // 1,024 beats
// A voiced chord holds at most 128 different notes, usually three to eight. Hand-drawn notes are
// merged per pitch where they touch, usually a few dozen on the few steps drawn by hand; the
// player reads every drawn note of a sounding step at every audio block, so their number in all
// is bounded too, which keeps a block's work within its deadline however the steps overlap.
constexpr int notesPerStep = 256;
constexpr int drawnNotesPerStep = 1'024;
constexpr int drawnNotesInAll = 16'384;

// Free text, in characters (Unicode code points). A prompt is a line or two and a model's
// description a few sentences; a source label names a provider, a model and a count; preset ids
// and roman-numeral labels are a word. Written into a saved state, a character may take up to
// ten bytes ("&#1114111;"), so even the longest text stays far inside a state's value bound.
constexpr std::size_t promptCharacters = 4'096;
constexpr std::size_t descriptionCharacters = 4'096;
constexpr std::size_t sourceLabelCharacters = 512;
constexpr std::size_t presetIdCharacters = 128;
constexpr std::size_t romanCharacters = 64;

} // namespace lumvey::bounds

namespace lumvey
{

// The step bounds, in the order a saved state's reader checks each step.
enum class StepBound
{
    Start,           // a step starts past latestStartTicks
    Length,          // a step is longer than longestStepTicks
    DrawnNotes,      // a step holds more than drawnNotesPerStep drawn notes
    DrawnNotesInAll, // the steps together hold more than drawnNotesInAll drawn notes
    Notes,           // a step holds more than notesPerStep notes
};

// The first bound the progression passes, as the reader of a saved state finds it in the
// progression's saved form: each step at the start the timing rule gives it, counting only the
// notes (MIDI notes 0..127) and the drawn notes of chord steps (pitch 0..127, offset from 0,
// length above 0) that the reader keeps. None when the progression lies within every bound.
std::optional<StepBound> stepBoundPassed(const Sequence& sequence);

// Cuts the free text of the progression to its bound, at a character boundary: the prompt, the
// description, the source label, the preset id and every chord's roman-numeral label.
void cutFreeText(Sequence& sequence);

} // namespace lumvey

#pragma once

#include "core/Sequence.h"
#include "plugin/StateLimits.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace lumvey::bench
{

// The largest step a saved state may restore, alone in its progression at 120 bpm: as long as
// a step may be (1,024 beats), with as many voiced notes as a step may hold, spread over the
// MIDI pitches from the lowest up (each pitch twice).
inline Sequence largestVoicedStep()
{
    namespace limits = state::limits;
    Sequence sequence;
    sequence.bpm = 120;
    sequence.seed = 99;
    Step step;
    step.chord = Chord{};
    step.duration = Beats{static_cast<std::int32_t>(limits::longestStepTicks)};
    for (int i = 0; i < limits::notesPerStep; ++i)
        step.notes.notes.push_back(i * 128 / limits::notesPerStep);
    sequence.steps.push_back(std::move(step));
    return sequence;
}

// The same step with as many drawn notes as a step may hold, evenly spread over its length and
// over the pitches, each a beat long: no pitch overlaps itself, as drawn notes merged per pitch
// never do.
inline Sequence largestDrawnStep()
{
    namespace limits = state::limits;
    auto sequence = largestVoicedStep();
    const auto spacing = static_cast<int>(limits::longestStepTicks / limits::drawnNotesPerStep);
    std::vector<EditedNote> notes;
    for (int i = 0; i < limits::drawnNotesPerStep; ++i)
        notes.push_back({i % 128, i * spacing, ticksPerBeat});
    sequence.steps.front().editedNotes = std::move(notes);
    return sequence;
}

} // namespace lumvey::bench

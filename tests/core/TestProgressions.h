#pragma once

#include "core/Chord.h"
#include "core/Key.h"
#include "core/Sequence.h"

#include <optional>
#include <utility>
#include <vector>

namespace lumvey::test
{

// Plain chords, steps and sequences for tests to build progressions from. Anything a test needs
// beyond these (labels, voicings, sources) it sets on the result, so the case shows it.

inline Chord chord(int root, ChordQuality quality = ChordQuality::Major)
{
    Chord c;
    c.root = root;
    c.quality = quality;
    return c;
}

// A step sounding `chord` for `ticks`; without `start` it follows the steps before it.
inline Step chordStep(Chord chord, int ticks = 384, std::optional<int> start = {})
{
    Step step;
    step.chord = std::move(chord);
    step.duration = Beats{ticks};
    if (start)
        step.start = Beats{*start};
    return step;
}

// A silent step.
inline Step restStep(int ticks = 384, std::optional<int> start = {})
{
    Step step;
    step.duration = Beats{ticks};
    if (start)
        step.start = Beats{*start};
    return step;
}

inline Sequence sequenceOf(std::vector<Step> steps, Key key = {})
{
    Sequence sequence;
    sequence.key = key;
    sequence.steps = std::move(steps);
    return sequence;
}

} // namespace lumvey::test

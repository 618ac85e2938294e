#pragma once

#include "core/Chord.h"
#include "core/ChordVoicing.h"
#include "core/Sequence.h"

#include <array>
#include <cstddef>
#include <vector>

namespace lumvey::test
{

// A progression length the editor is measured and tested at, with the chord length that takes
// it as far along the timeline as the program's own edits go (duplicating stops at a start of
// tick 2^24): the typical 32 one-bar chords, and the longest progressions of 64-beat, 16-beat and
// one-beat chords, the last as many steps as a saved state holds.
struct ProgressionSize
{
    int steps;
    int ticksPerStep;
};

inline constexpr std::array<ProgressionSize, 4> editorScale{{
    {32, 4 * ticksPerBeat},
    {2'731, 64 * ticksPerBeat},
    {10'923, 16 * ticksPerBeat},
    {99'967, 1 * ticksPerBeat},
}};

// The ticks per step of one of editorScale's lengths (a bar for any other).
inline int ticksPerStepFor(int steps)
{
    for (const auto& size : editorScale)
        if (size.steps == steps)
            return size.ticksPerStep;
    return 4 * ticksPerBeat;
}

// `steps` chords of `ticksPerStep` each, one after another in C major, as the composer writes
// them: roman labels, voiced with the default options, a rest every 16th step and hand-drawn
// notes on every 97th chord (well inside the bound on drawn notes at every length above).
inline Sequence largeProgression(int steps, int ticksPerStep)
{
    struct Entry
    {
        int root;
        ChordQuality quality;
        const char* roman;
    };
    static const std::array<Entry, 8> cycle{{
        {0, ChordQuality::Major, "I"},
        {9, ChordQuality::MinorSeventh, "vi7"},
        {5, ChordQuality::Major, "IV"},
        {7, ChordQuality::DominantSeventh, "V7"},
        {2, ChordQuality::MinorSeventh, "ii7"},
        {4, ChordQuality::Minor, "iii"},
        {5, ChordQuality::MajorSeventh, "IVmaj7"},
        {10, ChordQuality::Major, "bVII"},
    }};

    Sequence sequence;
    sequence.seed = 20261214;
    sequence.prompt = "warm pop loop";
    sequence.steps.reserve(static_cast<std::size_t>(steps));
    for (int i = 0; i < steps; ++i)
    {
        Step step;
        step.duration = Beats{ticksPerStep};
        if (i % 16 != 15)
        {
            const Entry& entry = cycle[static_cast<std::size_t>(i) % cycle.size()];
            Chord chord;
            chord.root = entry.root;
            chord.quality = entry.quality;
            chord.roman = entry.roman;
            step.chord = chord;
            if (i % 97 == 3)
                step.editedNotes =
                    std::vector<EditedNote>{{48 + entry.root, 0, ticksPerStep / 2},
                                            {60 + entry.root, ticksPerStep / 2, ticksPerStep / 2}};
        }
        sequence.steps.push_back(std::move(step));
    }
    revoiceSequence(sequence, VoicingOptions{});
    return sequence;
}

inline Sequence largeProgression(int steps)
{
    return largeProgression(steps, ticksPerStepFor(steps));
}

} // namespace lumvey::test

#pragma once

#include "core/Presets.h"
#include "core/Sequence.h"

#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace lumvey::test
{

// Texts a user or a model may put into a progression, markup and line breaks included.
inline std::string randomText(std::mt19937_64& random)
{
    static const char* const pieces[] = {"",
                                         "dreamy",
                                         " lo-fi ",
                                         "<b>&amp;</b>",
                                         "\"quoted\" 'single'",
                                         "line\nbreak\r\n",
                                         "tab\there",
                                         "B\xe2\x99\xad"
                                         "VII",
                                         "\xf0\x9f\x8e\xb9 keys",
                                         "100% & more",
                                         "a=b;c,d@e+f",
                                         "  "};
    std::string text;
    const auto count = random() % 4;
    for (std::uint64_t i = 0; i < count; ++i)
        text += pieces[random() % std::size(pieces)];
    return text;
}

inline Step randomStep(std::mt19937_64& random)
{
    auto pick = [&](int low, int high)
    {
        return low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
    };
    Step step;
    step.duration = Beats{pick(1, 3000)};
    step.velocity = pick(1, 127);
    if (random() % 2 == 0)
        step.start = Beats{pick(0, 30000)};
    if (random() % 5 != 0)
    {
        Chord chord;
        chord.root = pick(0, 11);
        chord.quality = static_cast<ChordQuality>(pick(0, 33));
        chord.inversion = pick(0, 3);
        chord.inversionPinned = random() % 2 == 0;
        if (random() % 3 == 0)
            chord.slashBass = pick(0, 11);
        chord.roman = randomText(random);
        step.chord = chord;
        if (random() % 3 == 0)
        {
            std::vector<EditedNote> edited(static_cast<std::size_t>(pick(1, 5)));
            for (auto& note : edited)
                note = {pick(0, 127), pick(0, 5000), pick(1, 5000)};
            step.editedNotes = edited;
        }
    }
    // Stored order and repeats survive, so the notes need not be a tidy voicing.
    const int noteCount = step.chord ? pick(0, 6) : pick(0, 1);
    for (int i = 0; i < noteCount; ++i)
        step.notes.notes.push_back(pick(0, 127));
    return step;
}

// A progression with everything a saved one can hold: rests, explicit starts, slash basses,
// hand-edited notes, texts with markup; `index` walks through every mode and metre.
inline Sequence randomSequence(std::mt19937_64& random, int index)
{
    auto pick = [&](int low, int high)
    {
        return low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
    };
    Sequence sequence;
    // Every mode and every metre a restored state may hold comes round.
    sequence.key = {pick(0, 11), static_cast<Mode>(index % 14)};
    sequence.timeSignature = {1 + index % 16, 1 + (index / 16) % 16};
    sequence.genre = static_cast<Genre>(pick(0, 10));
    sequence.bpm = pick(40, 220);
    sequence.seed = index % 7 == 0 ? std::numeric_limits<std::uint64_t>::max() : random();
    sequence.prompt = randomText(random);
    sequence.sourceLabel = randomText(random);
    sequence.source = pick(0, 5);
    sequence.description = randomText(random);
    if (random() % 3 == 0)
        sequence.presetId = progressionPresets()[random() % progressionPresets().size()].id;
    const int stepCount = pick(0, 12);
    for (int i = 0; i < stepCount; ++i)
        sequence.steps.push_back(randomStep(random));
    sequence.loopStart = pick(0, std::max(stepCount, 1) - 1);
    sequence.loopEnd = pick(-1, stepCount + 3);
    return sequence;
}

} // namespace lumvey::test

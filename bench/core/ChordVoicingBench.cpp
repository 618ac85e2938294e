#include "core/ChordVoicing.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

lumvey::Chord chordOf(int root, lumvey::ChordQuality quality)
{
    lumvey::Chord chord;
    chord.root = root;
    chord.quality = quality;
    return chord;
}

// A ii-V-I-vi loop with sevenths and a ninth: the chords an edit re-voices most often.
std::vector<lumvey::Chord> progression()
{
    using Q = lumvey::ChordQuality;
    return {chordOf(2, Q::MinorSeventh), chordOf(7, Q::DominantNinth), chordOf(0, Q::MajorSeventh),
            chordOf(9, Q::MinorSeventh)};
}

// One chord after another, each led from the last, in the style given by the argument.
void voiceChordLed(benchmark::State& state)
{
    const auto chords = progression();
    lumvey::VoicingOptions options;
    options.style = static_cast<lumvey::VoicingStyle>(state.range(0));
    lumvey::Voicing previous{{55, 60, 64}};
    for (auto _ : state)
        for (const auto& chord : chords)
        {
            previous = lumvey::voiceChord(chord, &previous, options);
            benchmark::DoNotOptimize(previous.notes.data());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(chords.size()));
}
BENCHMARK(voiceChordLed)->DenseRange(0, 5);

void voiceChordAlone(benchmark::State& state)
{
    const auto chords = progression();
    lumvey::VoicingOptions options;
    options.addBassNote = true;
    for (auto _ : state)
        for (const auto& chord : chords)
            benchmark::DoNotOptimize(lumvey::voiceChord(chord, nullptr, options));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(chords.size()));
}
BENCHMARK(voiceChordAlone);

// A 32-step progression, the longest a model answer gives, re-voiced after a parameter change.
void revoiceLongProgression(benchmark::State& state)
{
    lumvey::Sequence sequence;
    const auto chords = progression();
    for (int i = 0; i < 32; ++i)
    {
        lumvey::Step step;
        step.chord = chords[static_cast<size_t>(i) % chords.size()];
        sequence.steps.push_back(step);
    }
    const lumvey::VoicingOptions options;
    for (auto _ : state)
    {
        lumvey::revoiceSequence(sequence, options);
        benchmark::DoNotOptimize(sequence.steps.data());
    }
}
BENCHMARK(revoiceLongProgression);

} // namespace

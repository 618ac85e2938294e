#include "core/ChordIdentification.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

// Each edit of a step's drawn notes names them again; these are typical drawn sets, from a
// plain triad to a six-note cluster that fits nothing.
void identifyDrawnNotes(benchmark::State& state)
{
    const std::vector<std::vector<int>> noteSets{
        {60, 64, 67},     {48, 57, 64, 67},     {60, 64, 70},         {64, 67, 72},
        {57, 60, 64, 67}, {60, 64, 67, 69, 71}, {60, 61, 62, 63, 64}, {38, 53, 57, 60, 64, 67},
    };
    const lumvey::Key key{0, lumvey::Mode::Major};
    for (auto _ : state)
        for (const auto& notes : noteSets)
            benchmark::DoNotOptimize(lumvey::identifyChord(notes, key));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(noteSets.size()));
}
BENCHMARK(identifyDrawnNotes);

} // namespace

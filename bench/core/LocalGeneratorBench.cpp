#include "core/GenerationSpec.h"
#include "core/LocalGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{

// The built-in composer runs on the message thread when the user presses Generate; each iteration
// composes, times and voices one complete progression. The seed changes every time so the figure
// covers the spread of templates and attempts, not one lucky path.
void composeForGenre(benchmark::State& state, lumvey::Genre genre, lumvey::Key key)
{
    lumvey::GenerationSpec request;
    request.genre = genre;
    request.key = key;
    request.chordCount = static_cast<int>(state.range(0));
    request.bars = request.chordCount;
    const lumvey::VoicingOptions options = lumvey::voicingOptionsForSpec(request);
    std::uint64_t seed = 1;
    for (auto _ : state)
    {
        request.seed = seed++ * 0x9e3779b97f4a7c15ULL;
        benchmark::DoNotOptimize(lumvey::generateLocalProgression(request, options));
    }
}

void composePop(benchmark::State& state)
{
    composeForGenre(state, lumvey::Genre::Pop, lumvey::Key{0, lumvey::Mode::Major});
}
BENCHMARK(composePop)->Arg(4)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// Jazz has the highest interest target, so it most often runs all six attempts.
void composeJazz(benchmark::State& state)
{
    composeForGenre(state, lumvey::Genre::Jazz, lumvey::Key{3, lumvey::Mode::Minor});
}
BENCHMARK(composeJazz)->Arg(4)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// A preset request: the pattern laid down over the chord count in bars, as a second take.
void composePreset(benchmark::State& state)
{
    lumvey::GenerationSpec request;
    request.presetId = "hotel-california";
    request.genre = lumvey::Genre::Rock;
    request.bars = static_cast<int>(state.range(0));
    request.take = 2;
    const lumvey::VoicingOptions options = lumvey::voicingOptionsForSpec(request);
    std::uint64_t seed = 1;
    for (auto _ : state)
    {
        request.seed = seed++;
        benchmark::DoNotOptimize(lumvey::generateLocalProgression(request, options));
    }
}
BENCHMARK(composePreset)->Arg(4)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace

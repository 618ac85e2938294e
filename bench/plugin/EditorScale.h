#pragma once

#include "support/LargeProgressions.h"

#include <benchmark/benchmark.h>

namespace lumvey::bench
{

// The progression length a benchmark runs at: its argument.
inline int stepsOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// One step short of one of the editor's lengths, in chords of that length's size: a duplicate
// takes it there.
inline Sequence oneShortOf(int steps)
{
    return test::largeProgression(steps - 1, test::ticksPerStepFor(steps));
}

// Runs a benchmark at every length the editor is measured at.
inline void editorScale(benchmark::internal::Benchmark* benchmark)
{
    for (const auto& size : test::editorScale)
        benchmark->Arg(size.steps);
    benchmark->Unit(benchmark::kMillisecond);
}

// Runs a benchmark at the lengths at which the program's own edits stop.
inline void longestProgressions(benchmark::internal::Benchmark* benchmark)
{
    for (const auto& size : test::editorScale)
        if (size.steps > 32)
            benchmark->Arg(size.steps);
    benchmark->Unit(benchmark::kMillisecond);
}

} // namespace lumvey::bench

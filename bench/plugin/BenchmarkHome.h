#pragma once

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace lumvey::bench
{

// Runs the program's benchmarks with HOME in a fresh temporary folder, removed afterwards: the
// processor reads the settings file below HOME, and a restored state may name a provider, which
// writes it. Neither touches the user's own.
inline int runInTemporaryHome(int argc, char** argv)
{
    char home[] = "/tmp/lumvey-bench-XXXXXX";
    if (::mkdtemp(home) == nullptr)
        return 1;
    ::setenv("HOME", home, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::File(home).deleteRecursively();
    return 0;
}

} // namespace lumvey::bench

#include "core/ChordSymbol.h"

#include <benchmark/benchmark.h>

namespace
{

// Model answers arrive as chord symbols; reading a 32-chord answer parses this many.
void parseSymbols(benchmark::State& state)
{
    const char* symbols[] = {"Cmaj7", "Am9", "F#m7b5", "Bb7/Ab", "Ebsus", "G13", "Dmi7", "CMa7"};
    for (auto _ : state)
        for (const char* symbol : symbols)
            benchmark::DoNotOptimize(lumvey::parseChordSymbol(symbol));
}
BENCHMARK(parseSymbols);

} // namespace

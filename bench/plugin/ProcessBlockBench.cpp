// The full build's audio callback: MIDI out plus the preview instrument, with each of its six
// patches (second argument).
#include "ProcessBlockBench.h"

BENCHMARK(lumvey::bench::processArpeggiatedBlocks)
    ->ArgsProduct({{64, 512}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMicrosecond);

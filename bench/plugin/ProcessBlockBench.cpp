// The full build's audio callback: MIDI out plus the preview instrument, with the "Simple pad"
// (0) and "Organ" (1) patches.
#include "ProcessBlockBench.h"

BENCHMARK(lumvey::bench::processArpeggiatedBlocks)
    ->ArgsProduct({{64, 512}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

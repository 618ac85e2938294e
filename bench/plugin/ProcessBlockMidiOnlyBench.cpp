// The MIDI-only build's audio callback: built as "Lumvey MIDI", so the instrument stays silent.
#include "ProcessBlockBench.h"

BENCHMARK(lumvey::bench::processArpeggiatedBlocks)
    ->ArgsProduct({{64, 512}, {0}})
    ->Unit(benchmark::kMicrosecond);

// The full build's audio callback: MIDI out plus the preview instrument, with each of its six
// patches (second argument).
#include "ProcessBlockBench.h"

BENCHMARK(lumvey::bench::processArpeggiatedBlocks)
    ->ArgsProduct({{64, 512}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMicrosecond);

// The largest step a saved state may restore, walked from start to end: voiced notes plain and
// arpeggiated, drawn notes plain (an arpeggio would play the voiced notes instead).
BENCHMARK(lumvey::bench::processLargestStepBlocks)
    ->ArgsProduct({{64, 512}, {0}, {0, 1, 2}})
    ->ArgsProduct({{64, 512}, {1}, {0}})
    ->ArgNames({"block", "drawn", "arpeggio"})
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

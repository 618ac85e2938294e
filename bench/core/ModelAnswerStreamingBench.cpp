#include "core/ModelAnswerFormat.h"
#include "core/ModelAnswerValidation.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// An answer with count chord entries written as objects, about 26 bytes each.
std::string answerWithEntries(int count)
{
    const char* symbols[] = {"C", "Am", "F", "G"};
    std::string text = R"({"key":"C","mode":"major","bpm":100,"chords":[)";
    for (int i = 0; i < count; ++i)
        text +=
            std::string(i > 0 ? "," : "") + R"({"symbol":")" + symbols[i % 4] + R"(","beats":4})";
    text += "]}";
    return text;
}

// Checking one answer whose chord list is about 7 MiB: the entries past the read limit are
// only skimmed.
void BM_ValidateSevenMebibyteAnswer(benchmark::State& state)
{
    const auto text = answerWithEntries(7 * 1024 * 1024 / 26);
    lumvey::GenerationSpec spec;
    for (auto _ : state)
        benchmark::DoNotOptimize(lumvey::validateModelProgression(text, spec, {}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateSevenMebibyteAnswer)->Unit(benchmark::kMillisecond);

// A streamed answer arriving as 15,600 deltas of 10 bytes, followed as the generation worker
// does: scanned piece by piece, checked only when a further entry completed and the check could
// still change.
void BM_FollowFifteenThousandDeltas(benchmark::State& state)
{
    const auto answer = answerWithEntries(6000);
    lumvey::GenerationSpec spec;
    for (auto _ : state)
    {
        lumvey::PartialAnswerScanner scanner;
        std::string received;
        int checked = 0;
        for (std::size_t at = 0; at < answer.size(); at += 10)
        {
            received.append(answer, at, 10);
            if (!scanner.update(received) || checked >= lumvey::chordEntryReadLimit)
                continue;
            checked = scanner.completeEntries();
            benchmark::DoNotOptimize(
                lumvey::validateModelProgression(scanner.closed(received), spec, {}));
        }
        benchmark::DoNotOptimize(lumvey::validateModelProgression(received, spec, {}));
    }
}
BENCHMARK(BM_FollowFifteenThousandDeltas)->Unit(benchmark::kMillisecond);

} // namespace

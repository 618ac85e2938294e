/*
 * Times JsonValue::parse on one synthetic model answer built before the loop, so each iteration
 * measures parsing alone.
 */
#include "core/JsonValue.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// A typical model answer: 32 chord entries with degrees and fractional beats after the
// members before them, about 4 KB.
std::string typicalAnswer()
{
    const char* symbols[] = {"Fm9",    "Dbmaj7", "Bbm7/Db", "C7b9",
                             "Abmaj9", "Eb13",   "Gm7b5",   "C7alt"};
    const char* degrees[] = {"i9",       "bVImaj7", "iv7",   "V7b9",
                             "bIIImaj9", "bVII13",  "ii7b5", "V7alt"};
    // The description holds escaped quotes, so string escapes are parsed as well as plain text.
    std::string text =
        "{\n  \"key\": \"F\",\n  \"mode\": \"minor\",\n  \"bpm\": 84,\n  \"timeSignature\": "
        "\"4/4\",\n"
        "  \"analysis\": \"Lo-fi wants minor ninths and major sevenths with a chromatic bass; the "
        "tonic holds for a full bar while the cadence speeds up to half bars, and a borrowed "
        "bVI with an altered dominant gives the turnaround its lift before the loop repeats.\",\n"
        "  \"description\": \"Dusty minor ninths that drift through a borrowed \\\"bVI\\\" and "
        "tighten into an altered turnaround.\",\n  \"chords\": [\n";
    double start = 0.0;
    // Every entry but the 32nd ends in a comma, which keeps the array valid JSON.
    for (int i = 0; i < 32; ++i)
    {
        // Each group of four entries lasts 4, 1.5, 4 and 2.5 beats, 12 in all, so the 32 entries
        // span 96 beats.
        const double beats = (i % 4 == 3) ? 2.5 : (i % 2 == 0 ? 4.0 : 1.5);
        // Models often put every member on a line of its own.
        text += "    {\n      \"symbol\": \"" + std::string(symbols[i % 8]) +
                "\",\n      \"degree\": \"" + degrees[i % 8] +
                "\",\n      \"startBeat\": " + std::to_string(start) +
                ",\n      \"beats\": " + std::to_string(beats) + "\n    }" +
                (i < 31 ? ",\n" : "\n");
        // Starts run 0, 4, 5.5, 9.5, 12 and on; std::to_string writes them with six decimals, as
        // 5.500000.
        start += beats;
    }
    text += "  ]\n}";
    return text;
}

void parseTypicalAnswer(benchmark::State& state)
{
    const std::string answer = typicalAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(lumvey::JsonValue::parse(answer));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
    // Records the answer's size itself, which the byte rate alone does not show.
    state.counters["bytes"] = static_cast<double>(answer.size());
}
BENCHMARK(parseTypicalAnswer);

} // namespace

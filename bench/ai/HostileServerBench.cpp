// How long the model layer takes to let go of a hostile server: a cancel during a large body,
// and destroying the generation controller while its job is held up. Each iteration times
// only the moment measured (manual time), from the cancel or the destruction to the return.

#include "ai/GenerationController.h"
#include "ai/HttpPoster.h"
#include "ai/OpenAiCompatibleProvider.h"
#include "tests/ai/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

using lumvey::test::LoopbackExchange;
using lumvey::test::LoopbackServer;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The cancel flag is set as the last piece of a 7 MiB streamed body arrives.
void BM_CancelAtTheEndOfASevenMebibyteBody(benchmark::State& state)
{
    const std::string body(7 * 1024 * 1024, 'x');
    LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(200, body, "text/plain"); });
    for (auto _ : state)
    {
        std::atomic<bool> cancel{false};
        std::size_t received = 0;
        Clock::time_point setAt;
        const auto result =
            lumvey::HttpPoster::post(juce::String(server.url("/")), "{}", {}, 5000, cancel,
                                     [&](const char*, int count)
                                     {
                                         received += static_cast<std::size_t>(count);
                                         if (received == body.size())
                                         {
                                             setAt = Clock::now();
                                             cancel = true;
                                         }
                                     });
        state.SetIterationTime(secondsSince(setAt));
        if (result.errorKind != static_cast<int>(lumvey::ProviderErrorKind::Cancelled))
            state.SkipWithError("the exchange was not cancelled");
    }
}
BENCHMARK(BM_CancelAtTheEndOfASevenMebibyteBody)->UseManualTime()->Unit(benchmark::kMillisecond);

// Destroying the controller while a local Ollama server drips its model list (argument 0) or
// stays silent after the request (argument 1).
void BM_DestroyControllerDuringAHeldJob(benchmark::State& state)
{
    const bool dripping = state.range(0) == 0;
    LoopbackServer server(
        [&](LoopbackExchange& ex)
        {
            if (!dripping)
            {
                ex.waitForClientClose(20000);
                return;
            }
            if (!ex.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n"))
                return;
            while (ex.send(" ") && ex.pause(500))
            {
            }
        });
    lumvey::LumveySettings settings;
    std::size_t requests = 0;
    for (auto _ : state)
    {
        auto controller = std::make_unique<lumvey::GenerationController>(
            settings,
            [&](const juce::String&) -> std::unique_ptr<lumvey::ProgressionProvider>
            { return std::make_unique<lumvey::OllamaProvider>(juce::String(server.url())); });
        controller->startThread(juce::Thread::Priority::low);
        lumvey::GenerationController::Job job;
        job.providerId = "ollama";
        job.model = dripping ? juce::String() : juce::String("llama3.2");
        job.userPrompt = "four chords";
        controller->submit(job);
        server.waitForRequests(++requests, 5000);

        const auto started = Clock::now();
        controller.reset();
        state.SetIterationTime(secondsSince(started));
    }
}
BENCHMARK(BM_DestroyControllerDuringAHeldJob)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The settings store reads its file below HOME: keep the user's own out of it.
    char home[] = "/tmp/lumvey-bench-XXXXXX";
    if (::mkdtemp(home) != nullptr)
        ::setenv("HOME", home, 1);
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

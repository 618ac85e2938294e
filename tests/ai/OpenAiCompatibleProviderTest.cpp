/*
 * Tests the OpenAI-style chat providers against a local loopback server that records every request
 * and plays back canned replies. Each provider is given a root address and appends its own API
 * path, so the recorded targets, bodies and headers show exactly what would go over the wire. The
 * tests cover request building, key rules, whole-reply parsing, streamed server-sent events split
 * into pieces of varying size, error mapping and the local Ollama provider's environment-driven
 * address and model discovery. Each test starts its own server, so no state is shared between
 * tests.
 */
#include "ai/OpenAiCompatibleProvider.h"

#include "support/ScopedVariable.h"
#include "tests/ai/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumvey
{
namespace
{

using test::LoopbackExchange;
using test::LoopbackServer;
using test::ScopedVariable;
using test::splitEvery;
using Clock = std::chrono::steady_clock;
using TextReader = std::function<void(const std::string&)>;

// Builds a request whose prompts hold a quote and a tab, so the expected bodies show that both are
// JSON-escaped. The tests pass an onText reader to ask for a streamed reply; leaving it empty
// makes the OpenAI request go without "stream":true.
ProviderRequest requestFor(const juce::String& model, const juce::String& key,
                           TextReader onText = {})
{
    ProviderRequest request;
    request.model = model;
    request.apiKey = key;
    request.systemPrompt = "Be \"brief\".";
    request.userPrompt = "Write 4 chords\tnow";
    request.timeoutMs = 5000;
    request.onText = std::move(onText);
    return request;
}

// Wraps content in a non-streamed completion. Content is pasted in raw, so callers pass a JSON
// value: a quoted string such as "\"{}\"", or null.
std::string chatReply(const std::string& content)
{
    return R"({"id":"c1","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":)" +
           content + R"(},"finish_reason":"stop"}]})";
}

// Formats one server-sent event line holding a streamed delta object, ended by the blank line that
// closes the event.
std::string deltaChunk(const std::string& delta)
{
    return R"(data: {"id":"c1","object":"chat.completion.chunk","choices":[{"index":0,"delta":)" +
           delta + "}]}\n\n";
}

// The four services, each pointed at the given root.
std::vector<std::unique_ptr<OpenAiCompatibleProvider>> allServices(const juce::String& root)
{
    std::vector<std::unique_ptr<OpenAiCompatibleProvider>> services;
    services.push_back(std::make_unique<OpenAiProvider>(root));
    services.push_back(std::make_unique<OllamaCloudProvider>(root));
    services.push_back(std::make_unique<OpenRouterProvider>(root));
    services.push_back(std::make_unique<OllamaProvider>(root));
    return services;
}

// Checks the fixed description of each hosted service built with its default address, including
// that the default model is the first listed one.
TEST(OpenAiCompatibleProvider, HostedServicesDescribeThemselves)
{
    struct Case
    {
        std::unique_ptr<OpenAiCompatibleProvider> provider;
        juce::String id, name;
        bool reasoning;
        juce::StringArray models;
        juce::String baseUrl;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<OpenAiProvider>(),
                     "openai",
                     "OpenAI",
                     true,
                     {"gpt-5.6-terra", "gpt-5.6-luna", "gpt-5.5", "gpt-6-astra"},
                     "https://api.openai.com/v1"});
    cases.push_back({std::make_unique<OllamaCloudProvider>(),
                     "ollama_cloud",
                     "Ollama Cloud",
                     false,
                     {"gpt-oss:120b", "gemma4:31b", "nemotron-3-super", "gpt-oss:20b"},
                     "https://ollama.com/v1"});
    cases.push_back({std::make_unique<OpenRouterProvider>(),
                     "openrouter",
                     "OpenRouter",
                     false,
                     {"openrouter/free", "google/gemma-4-31b-it:free",
                      "nvidia/nemotron-3-super-120b-a12b:free", "nex-agi/nex-n2.5-pro:free"},
                     "https://openrouter.ai/api/v1"});
    // SCOPED_TRACE tags any failure with the service id, so one loop can report which case broke.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(c.provider->id(), c.id);
        EXPECT_EQ(c.provider->displayName(), c.name);
        EXPECT_TRUE(c.provider->requiresNetwork());
        EXPECT_TRUE(c.provider->requiresKey());
        EXPECT_EQ(c.provider->supportsReasoningEffort(), c.reasoning);
        EXPECT_EQ(c.provider->availableModels(), c.models);
        EXPECT_EQ(c.provider->defaultModel(), c.models[0]);
        EXPECT_EQ(c.provider->baseUrl(), c.baseUrl);
    }

    // The local provider is checked separately: its model list comes from a live server, so only
    // the fixed facts are compared here.
    OllamaProvider local;
    EXPECT_EQ(local.id(), "ollama");
    EXPECT_EQ(local.displayName(), "Ollama (local)");
    EXPECT_TRUE(local.requiresNetwork());
    EXPECT_FALSE(local.requiresKey());
    EXPECT_FALSE(local.supportsReasoningEffort());
}

// One server answers all three calls, so requests[0..2] are the OpenAI streamed fetch, the
// OpenRouter fetch and the OpenRouter connection test, in call order.
TEST(OpenAiCompatibleProvider, SendsTheChatRequest)
{
    LoopbackServer server([](LoopbackExchange& ex)
                          { ex.respond(200, chatReply(R"("{\"key\":\"C\"}")")); });
    const juce::String root(server.url());

    OpenAiProvider openAi(root);
    std::atomic<bool> cancel{false};
    const auto streamed =
        openAi.fetch(requestFor("gpt-5.5", "sk-1", [](const std::string&) {}), cancel);
    // The trailing slash on the root must not produce a double slash, as the expected target
    // "/api/v1/chat/completions" shows.
    OpenRouterProvider router(root + "/");
    // An empty model falls back to the service default, and the reply reports the model that was
    // actually used.
    const auto whole = router.fetch(requestFor("", "sk-or-1"), cancel);
    // Arguments are key, model, timeout in milliseconds and cancel flag; the empty model again
    // resolves to the default.
    const auto test = router.testConnection("sk-or-1", "", 5000, cancel);
    EXPECT_EQ(whole.text, R"({"key":"C"})");
    EXPECT_EQ(whole.model, "openrouter/free");
    EXPECT_EQ(test.model, "openrouter/free");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/v1/chat/completions");
    // The request's system prompt is followed by a blank line and the fixed JSON-only instruction.
    // OpenAI takes max_completion_tokens and reasoning_effort, and the reader passed in turns on
    // streaming.
    EXPECT_EQ(
        requests[0].body,
        R"({"model":"gpt-5.5","messages":[)"
        R"({"role":"system","content":"Be \"brief\".\n\nYou output a single JSON object and nothing else. No prose, no markdown fence."},)"
        R"({"role":"user","content":"Write 4 chords\tnow"}],)"
        R"("response_format":{"type":"json_object"},"max_completion_tokens":8192,)"
        R"("reasoning_effort":"low","stream":true})");
    EXPECT_EQ(requests[1].target, "/api/v1/chat/completions");
    EXPECT_EQ(
        requests[1].body,
        R"({"model":"openrouter/free","messages":[)"
        R"({"role":"system","content":"Be \"brief\".\n\nYou output a single JSON object and nothing else. No prose, no markdown fence."},)"
        R"({"role":"user","content":"Write 4 chords\tnow"}],)"
        R"("response_format":{"type":"json_object"},"max_tokens":8192})");
    // The connection test sends its own fixed prompts and a 1024-token cap, and leaves out the
    // caller's system prompt.
    EXPECT_EQ(
        requests[2].body,
        R"({"model":"openrouter/free","messages":[)"
        R"({"role":"system","content":"You output a single JSON object and nothing else. No prose, no markdown fence."},)"
        R"({"role":"user","content":"Reply with the JSON object {\"ok\":true} and nothing else."}],)"
        R"("response_format":{"type":"json_object"},"max_tokens":1024})");

    // Host, Accept and Content-Length are left out of the comparison. The rest must match exactly
    // and in this order, since vectors compare element by element.
    std::vector<std::string> headers;
    for (const auto& [name, value] : requests[1].headers)
        if (name != "Host" && name != "Accept" && name != "Content-Length")
            headers.push_back(name + ": " + value);
    EXPECT_EQ(headers,
              (std::vector<std::string>{"User-Agent: Lumvey/0.1", "Content-Type: application/json",
                                        "Authorization: Bearer sk-or-1"}));
}

// Every service gets the same request, and only the one whose id is openai may carry
// reasoning_effort.
TEST(OpenAiCompatibleProvider, OnlyOpenAiAsksForLowReasoningEffort)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, chatReply("\"{}\"")); });
    for (auto& provider : allServices(juce::String(server.url())))
    {
        SCOPED_TRACE(provider->id().toStdString());
        std::atomic<bool> cancel{false};
        // The request count before the call gives the index where this provider's request will
        // land, because the server keeps the requests of earlier providers.
        const auto before = server.requests().size();
        ASSERT_TRUE(provider->fetch(requestFor("m", "k"), cancel).ok);
        const auto body = server.requests().at(before).body;
        EXPECT_EQ(body.find("reasoning_effort") != std::string::npos, provider->id() == "openai");
    }
}

// An empty key must stop the three hosted services before any network traffic and name the service
// in the message, while the local service goes ahead.
TEST(OpenAiCompatibleProvider, KeyRulesPerService)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, chatReply("\"{}\"")); });
    const juce::String root(server.url());
    const std::vector<std::pair<std::string, std::string>> noKeyMessages{
        {"openai", "No OpenAI key. Add one in Settings."},
        {"ollama_cloud", "No Ollama Cloud key. Add one in Settings."},
        {"openrouter", "No OpenRouter key. Add one in Settings."},
    };
    for (auto& provider : allServices(root))
    {
        SCOPED_TRACE(provider->id().toStdString());
        std::atomic<bool> cancel{false};
        const auto before = server.requests().size();
        const auto response = provider->fetch(requestFor("m", ""), cancel);
        // For ollama, a request without a key is sent with no Authorization header, and a stored
        // key, when present, is still passed as a bearer token.
        if (provider->id() == "ollama")
        {
            // The local server needs no key and is sent none.
            ASSERT_TRUE(response.ok) << response.error;
            ASSERT_EQ(server.requests().size(), before + 1);
            EXPECT_FALSE(server.requests().back().hasHeader("Authorization"));
            ASSERT_TRUE(provider->fetch(requestFor("m", "stored"), cancel).ok);
            EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer stored");
            continue;
        }
        // An unchanged request count proves the NoKey failure happened before anything was sent.
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.errorKind, errorKindValue(ProviderErrorKind::NoKey));
        for (const auto& [id, message] : noKeyMessages)
        {
            if (provider->id() == juce::String(id))
            {
                EXPECT_EQ(response.error.toStdString(), message);
            }
        }
        EXPECT_EQ(server.requests().size(), before);
    }
}

// Each case starts a fresh server that returns one fixed status and body. Errors are prefixed with
// the display name unless the key was rejected, where the server's own message follows the HTTP
// status.
TEST(OpenAiCompatibleProvider, ReadsWholeReplies)
{
    struct Case
    {
        const char* what;
        int status;
        std::string body;
        bool ok;
        ProviderErrorKind kind;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"content", 200, chatReply(R"("{\"a\":1}")"), true, ProviderErrorKind::None, R"({"a":1})"},
        {"null content", 200, chatReply("null"), false, ProviderErrorKind::BadResponse,
         "OpenRouter returned an empty answer."},
        {"no message", 200, R"({"choices":[{"index":0}]})", false, ProviderErrorKind::BadResponse,
         "OpenRouter returned an empty answer."},
        {"empty choices", 200, R"({"choices":[]})", false, ProviderErrorKind::BadResponse,
         "OpenRouter returned no choices."},
        {"error object", 200, R"({"error":{"message":"No endpoints found","code":404}})", false,
         ProviderErrorKind::BadResponse, "OpenRouter: No endpoints found"},
        {"not JSON", 200, "upstream error", false, ProviderErrorKind::BadResponse,
         "OpenRouter returned a body that was not JSON."},
        {"rejected key, poster's words without the name", 401,
         R"({"error":{"message":"No auth credentials found","code":401}})", false,
         ProviderErrorKind::KeyRejected,
         "That key was rejected (HTTP 401): No auth credentials found"},
        {"rate limited", 429, "", false, ProviderErrorKind::RateLimited,
         "Rate limited by the provider (HTTP 429). Try again shortly."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(c.status, c.body); });
        OpenRouterProvider provider{juce::String(server.url())};
        std::atomic<bool> cancel{false};
        const auto response = provider.fetch(requestFor("openrouter/free", "k"), cancel);
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.errorKind, errorKindValue(c.kind));
        EXPECT_EQ((c.ok ? response.text : response.error).toStdString(), c.expected);
        // The model is reported on failures too, not only on success.
        EXPECT_EQ(response.model, "openrouter/free");
    }
}

// The same stream is fed in pieces of 3, 11 and 4096 bytes, so lines and events split across reads
// must be joined back before they are parsed.
TEST(OpenAiCompatibleProvider, StreamsContentChunks)
{
    const std::string role = deltaChunk(R"({"role":"assistant","content":""})");
    // The finish chunk ends in CRLF pairs, so the event parser must accept both line endings.
    const std::string finish =
        R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
        "\r\n\r\n";
    struct Case
    {
        const char* what;
        std::string stream;
        bool ok;
        std::string expected;
        std::vector<std::string> seen;
    };
    // seen records what onText got. Each call carries the whole text so far, not just the new
    // delta: for the first case, deltas {"key": and "E"} yield {"key": and then {"key":"E"}.
    const std::vector<Case> cases{
        {"content then [DONE]",
         ": keep-alive\n\n" + role + deltaChunk(R"({"content":"{\"key\":"})") +
             deltaChunk(R"({"content":"\"E\"}"})") + finish + "data: [DONE]\n\n",
         true,
         R"({"key":"E"})",
         {R"({"key":)", R"({"key":"E"})"}},
        {"lines after [DONE] are still read",
         deltaChunk(R"({"content":"{"})") + "data: [DONE]\n\n" + deltaChunk(R"({"content":"}"})"),
         true,
         "{}",
         {"{", "{}"}},
        {"only role and finish chunks",
         role + finish + "data: [DONE]\n\n",
         false,
         "OpenAI returned an empty answer.",
         {}},
        {"error event",
         deltaChunk(R"({"content":"{"})") +
             R"(data: {"error":{"message":"Rate limit reached","type":"requests"}})"
             "\n\n",
         false,
         "OpenAI: Rate limit reached",
         {"{"}},
    };
    for (const auto& c : cases)
    {
        // Pieces of 4096 hold each whole stream at once, while 3 and 11 split it mid-line and
        // mid-event.
        for (const std::size_t pieceSize : {3u, 11u, 4096u})
        {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(pieceSize));
            LoopbackServer server([&](LoopbackExchange& ex)
                                  { ex.streamPieces(splitEvery(c.stream, pieceSize), 1); });
            OpenAiProvider provider{juce::String(server.url())};
            std::atomic<bool> cancel{false};
            std::vector<std::string> seen;
            const auto response = provider.fetch(
                requestFor("", "k", [&](const std::string& text) { seen.push_back(text); }),
                cancel);
            EXPECT_EQ(response.ok, c.ok);
            EXPECT_EQ((c.ok ? response.text : response.error).toStdString(), c.expected);
            EXPECT_EQ(seen, c.seen);
            // An empty model resolves to OpenAI's first listed model.
            EXPECT_EQ(response.model, "gpt-5.6-terra");
        }
    }
}

// The local address comes from LUMVEY_OLLAMA_URL: surrounding whitespace and trailing slashes are
// trimmed before /v1 is appended, and unset, empty or blank values fall back to localhost:11434.
TEST(OllamaProvider, BaseAddressComesFromTheEnvironmentOrThisMachine)
{
    struct Case
    {
        // std::nullopt stands for the variable being unset, as the trace label shows.
        std::optional<std::string> variable;
        juce::String expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, "http://localhost:11434/v1"},
        {"", "http://localhost:11434/v1"},
        {"   ", "http://localhost:11434/v1"},
        {"http://192.168.1.20:11434//", "http://192.168.1.20:11434/v1"},
        {"  http://gpu-box:8080 \n", "http://gpu-box:8080/v1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        ScopedVariable variable("LUMVEY_OLLAMA_URL", c.variable);
        EXPECT_EQ(OllamaProvider().baseUrl(), c.expected);
    }
}

// The environment root is used for chat too, and its trailing slash does not double up in front of
// /v1.
TEST(OllamaProvider, ChatGoesToTheRootNamedInTheEnvironment)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, chatReply("\"{}\"")); });
    ScopedVariable variable("LUMVEY_OLLAMA_URL", server.url("/"));
    OllamaProvider provider;
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(provider.fetch(requestFor("llama3.2", ""), cancel).ok);
    EXPECT_EQ(server.requests().at(0).target, "/v1/chat/completions");
}

// A server named by its IPv6 literal that does not answer: the message names it whole.
TEST(OllamaProvider, AnUnreachableIPv6AddressIsNamedInBrackets)
{
    ScopedVariable variable("LUMVEY_OLLAMA_URL",
                            "http://[::1]:" + std::to_string(LoopbackServer::closedPort()));
    OllamaProvider provider;
    std::atomic<bool> cancel{false};
    const auto reply = provider.fetch(requestFor("llama3.2", ""), cancel);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.errorKind, errorKindValue(ProviderErrorKind::Unreachable));
    EXPECT_TRUE(reply.error.startsWith("Could not reach [::1]. ")) << reply.error;
}

// Model names come from the server's /v1/models list. Duplicates, entries without an id and names
// the settings would refuse are dropped, and the rest are sorted ignoring case, so "Llama3" comes
// before "qwen2.5". Any failure gives the fixed fallback list.
TEST(OllamaProvider, ModelListComesFromTheServer)
{
    const juce::StringArray fallback{"llama3.2", "qwen2.5", "mistral", "gemma3"};
    struct Case
    {
        const char* what;
        int status;
        std::string body;
        juce::StringArray expected;
    };
    const std::vector<Case> cases{
        {"listed, duplicates and id-less entries dropped, sorted ignoring case",
         200,
         R"({"object":"list","data":[{"id":"qwen2.5"},{"id":"Llama3"},{"id":"qwen2.5"},{"name":"x"}]})",
         {"Llama3", "qwen2.5"}},
        // The server is outside input: a name the settings could not store is never offered.
        {"names the settings would refuse dropped",
         200,
         R"({"data":[{"id":"mistral"},{"id":"bad\u0007name"},{"id":""},{"id":")" +
             std::string(257, 'm') + R"("},{"id":"llama3.2"}]})",
         {"llama3.2", "mistral"}},
        {"failing status", 404, R"({"data":[{"id":"qwen2.5"}]})", fallback},
        {"unreadable body", 200, "<html>", fallback},
        {"no models", 200, R"({"data":[]})", fallback},
        {"data not an array", 200, R"({"data":{"id":"x"}})", fallback},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(c.status, c.body); });
        OllamaProvider provider{juce::String(server.url())};
        // availableModels and defaultModel each ask the server again, which is why exactly two
        // requests are expected below.
        EXPECT_EQ(provider.availableModels(), c.expected);
        EXPECT_EQ(provider.defaultModel(), c.expected[0]);

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/v1/models");
        EXPECT_EQ(requests[0].header("User-Agent"), "Lumvey/0.1");
        // The list request carries no key, even though a chat request may.
        EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    }
}

// Both a refused connection and a server that accepts but never replies must yield the fallback in
// under 2000 ms, well before the silent server's 10000 ms wait ends.
TEST(OllamaProvider, AbsentOrSilentServerGivesTheFallbackListQuickly)
{
    const juce::StringArray fallback{"llama3.2", "qwen2.5", "mistral", "gemma3"};
    LoopbackServer silent([](LoopbackExchange& ex) { ex.waitForClientClose(10000); });
    const std::vector<std::string> roots{
        "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()), silent.url()};
    for (const auto& root : roots)
    {
        SCOPED_TRACE(root);
        const auto start = Clock::now();
        EXPECT_EQ(OllamaProvider(juce::String(root)).availableModels(), fallback);
        EXPECT_LT(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
            2000);
    }
}

// The origin answers 302 with an absolute Location on localhost and the target port, and the list
// must be read from that target.
TEST(OllamaProvider, ModelListFollowsRedirectsToAnotherHost)
{
    LoopbackServer target([](LoopbackExchange& ex)
                          { ex.respond(200, R"({"data":[{"id":"phi4"}]})"); });
    const auto elsewhere = "http://localhost:" + std::to_string(target.port()) + "/v1/models";
    LoopbackServer origin(
        [&](LoopbackExchange& ex) {
            ex.respond(302, "", "", {{"Location", elsewhere}});
        });
    EXPECT_EQ(OllamaProvider(juce::String(origin.url())).availableModels(),
              juce::StringArray({"phi4"}));
}

// One handler answers both calls, telling them apart by method. With no model given, fetch first
// lists the models; sorting turns mistral and gemma3 into gemma3 and mistral, so gemma3 is chosen.
TEST(OllamaProvider, RequestWithoutModelAsksTheServerForItsFirstModel)
{
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            if (ex.request().method == "GET")
                ex.respond(200, R"({"data":[{"id":"mistral"},{"id":"gemma3"}]})");
            else
                ex.respond(200, chatReply("\"{}\""));
        });
    OllamaProvider provider{juce::String(server.url())};
    std::atomic<bool> cancel{false};
    const auto response = provider.fetch(requestFor("", ""), cancel);
    ASSERT_TRUE(response.ok) << response.error;
    EXPECT_EQ(response.model, "gemma3");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // rfind at position 0 checks only that the body starts with the chosen model as its first
    // field.
    EXPECT_EQ(requests[1].body.rfind(R"({"model":"gemma3",)", 0), 0u);
}

} // namespace
} // namespace lumvey

/*
 * Tests GeminiProvider against a LoopbackServer on the local machine. Each test points a provider
 * at the server's URL, calls fetch or testConnection, and checks both the returned
 * ProviderResponse and the raw requests the server recorded. The helpers requestFor,
 * candidateReply and modelOf build requests, build canned replies and read the model back out of a
 * request target. schemaText holds the schema fragment that every generate body must end with. The
 * cases cover the provider's identity and model list, model resolution, the exact body and
 * headers, the thinking level per model, whole and streamed replies, moving on from an overloaded
 * model, and cancelling.
 */
#include "ai/GeminiProvider.h"

#include "tests/ai/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace lumvey
{
namespace
{

using test::LoopbackExchange;
using test::LoopbackServer;
using test::splitEvery;

using TextReader = std::function<void(const std::string&)>;

// Builds the request every test sends. The newline in the system prompt and the quotes in the user
// prompt let the body checks see JSON escaping, and the 5000 ms timeout bounds a test whose server
// never answers. With onText empty the provider makes a plain generateContent call; with onText
// set the tests expect streamGenerateContent over server-sent events.
ProviderRequest requestFor(const juce::String& model, TextReader onText = {})
{
    ProviderRequest request;
    request.model = model;
    request.apiKey = "AIza-test-key";
    request.systemPrompt = "Craft:\n- be bold";
    request.userPrompt = "Write \"dreamy\" chords";
    request.timeoutMs = 5000;
    request.onText = std::move(onText);
    return request;
}

// Wraps a JSON array of parts in a one-candidate reply; extra is spliced into the candidate after
// its content, for instance a finishReason field. Example: candidateReply(R"([{"text":"{}"}])")
// gives {"candidates":[{"content":{"role":"model","parts":[{"text":"{}"}]}}],"modelVersion":"x"}.
std::string candidateReply(const std::string& parts, const std::string& extra = "")
{
    return R"({"candidates":[{"content":{"role":"model","parts":)" + parts + "}" + extra +
           R"(}],"modelVersion":"x"})";
}

// The model named in a request target "/v1beta/models/<model>:<operation>".
std::string modelOf(const std::string& target)
{
    const std::string prefix = "/v1beta/models/";
    // Takes the characters between the prefix and the first colon. Both
    // "/v1beta/models/gemini-3.8-flash:generateContent" and the streaming target, which has
    // "?alt=sse" after the colon, give "gemini-3.8-flash".
    return target.substr(prefix.size(), target.find(':') - prefix.size());
}

// The responseSchema member that a generate request carries as the last member of
// generationConfig. It starts with a comma so it can be appended straight after thinkingConfig;
// the connection-test body is expected without it.
const std::string schemaText =
    R"(,"responseSchema":{"type":"object","properties":{"key":{"type":"string"},"mode":{"type":"string"},)"
    R"("bpm":{"type":"integer"},"timeSignature":{"type":"string"},"analysis":{"type":"string"},)"
    R"("description":{"type":"string"},"chords":{"type":"array","items":{"type":"object","properties":{)"
    R"("symbol":{"type":"string"},"degree":{"type":"string"},"startBeat":{"type":"number"},)"
    R"("beats":{"type":"number"}},"required":["symbol","startBeat","beats"]}}},)"
    R"("propertyOrdering":["key","mode","bpm","timeSignature","analysis","description","chords"],)"
    R"("required":["chords"]})";

// The order of availableModels matters: defaultModel is its first entry, and the overload test
// below tries the models after the asked one in this order.
TEST(GeminiProvider, DescribesItself)
{
    GeminiProvider provider;
    EXPECT_EQ(provider.id(), "gemini");
    EXPECT_EQ(provider.displayName(), "Google Gemini");
    EXPECT_TRUE(provider.requiresNetwork());
    EXPECT_TRUE(provider.requiresKey());
    EXPECT_EQ(provider.availableModels(),
              juce::StringArray({"gemini-3.6-flash", "gemini-3.8-flash", "gemini-3.7-flash",
                                 "gemini-3.5-flash-lite"}));
    EXPECT_EQ(provider.defaultModel(), "gemini-3.6-flash");
}

// Resolution is an exact, case-sensitive match against availableModels with no trimming. A
// different case, a leading space, an empty name or a model outside the list all become the
// default, while listed names pass through unchanged.
TEST(GeminiProvider, OnlyKnownModelsAreAsked)
{
    const std::vector<std::pair<juce::String, juce::String>> cases{
        {"gemini-2.0-pro", "gemini-3.6-flash"},
        {"Gemini-3.8-flash", "gemini-3.6-flash"},
        {"", "gemini-3.6-flash"},
        {" gemini-3.7-flash", "gemini-3.6-flash"},
        {"gemini-3.5-flash-lite", "gemini-3.5-flash-lite"},
        {"gemini-3.8-flash", "gemini-3.8-flash"},
    };
    GeminiProvider provider;
    for (const auto& [asked, resolved] : cases)
        EXPECT_EQ(provider.resolveModel(asked), resolved) << asked;
}

TEST(GeminiProvider, SendsTheGenerateContentRequest)
{
    LoopbackServer server([](LoopbackExchange& ex)
                          { ex.respond(200, candidateReply(R"([{"text":"{}"}])")); });
    GeminiProvider provider{juce::String(server.url())};
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(provider.fetch(requestFor("gemini-3.8-flash"), cancel).ok);

    const auto sent = server.requests().at(0);
    EXPECT_EQ(sent.target, "/v1beta/models/gemini-3.8-flash:generateContent");
    // The system instruction is the request's system prompt, a blank line, then a fixed JSON-only
    // instruction. The newline and quotes arrive escaped, maxOutputTokens is 8192, model 3.8 gets
    // thinking level "low", and schemaText closes generationConfig before the two final braces.
    EXPECT_EQ(
        sent.body,
        R"({"systemInstruction":{"parts":[{"text":"Craft:\n- be bold\n\nYou output a single JSON object and nothing else. No prose, no markdown fence."}]},)"
        R"("contents":[{"role":"user","parts":[{"text":"Write \"dreamy\" chords"}]}],)"
        R"("generationConfig":{"maxOutputTokens":8192,"responseMimeType":"application/json",)"
        R"("thinkingConfig":{"thinkingLevel":"low"})" +
            schemaText + "}}");

    // Host, Accept and Content-Length are left out, so the comparison covers exactly the other
    // headers and the order they were sent in; the key travels in x-goog-api-key.
    std::vector<std::string> headers;
    for (const auto& [name, value] : sent.headers)
        if (name != "Host" && name != "Accept" && name != "Content-Length")
            headers.push_back(name + ": " + value);
    EXPECT_EQ(headers,
              (std::vector<std::string>{"User-Agent: Lumvey/0.1", "Content-Type: application/json",
                                        "x-goog-api-key: AIza-test-key"}));
}

// Models 3.7 and 3.8 are sent with thinking level "low", and 3.6 and 3.5-flash-lite with
// "minimal". An unlisted name is first resolved to the default 3.6, so it also gets "minimal". One
// provider and server serve every case, so each check reads the latest request.
TEST(GeminiProvider, ThinkingLevelFollowsTheModel)
{
    LoopbackServer server([](LoopbackExchange& ex)
                          { ex.respond(200, candidateReply(R"([{"text":"{}"}])")); });
    GeminiProvider provider{juce::String(server.url())};
    const std::vector<std::pair<juce::String, std::string>> cases{
        {"gemini-3.7-flash", "low"},     {"gemini-3.8-flash", "low"},
        {"gemini-3.6-flash", "minimal"}, {"gemini-3.5-flash-lite", "minimal"},
        {"gemini-9-pro", "minimal"}, // asked as the default model
    };
    for (const auto& [model, level] : cases)
    {
        SCOPED_TRACE(model.toStdString());
        std::atomic<bool> cancel{false};
        ASSERT_TRUE(provider.fetch(requestFor(model), cancel).ok);
        // Searches for the complete thinkingConfig member, closing brace included, so the level
        // cannot match inside some longer value.
        EXPECT_NE(server.requests().back().body.find(R"("thinkingConfig":{"thinkingLevel":")" +
                                                     level + "\"}"),
                  std::string::npos);
    }
}

// Unlike fetch, a connection test that gets HTTP 503 gives up after one request instead of trying
// the other models. The unlisted model is resolved to the default. The body drops the schema,
// allows at most 1024 tokens at thinking level "minimal", and sends only the fixed JSON
// instruction as its system text.
TEST(GeminiProvider, ConnectionTestSendsNoSchemaAndTriesOneModel)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(503, "busy"); });
    GeminiProvider provider{juce::String(server.url())};
    std::atomic<bool> cancel{false};
    const auto response =
        provider.testConnection("AIza-test-key", "gemini-1.0-ultra", 5000, cancel);
    EXPECT_FALSE(response.ok);
    // response.model reports the model actually asked, not the name passed in.
    EXPECT_EQ(response.model, "gemini-3.6-flash");
    EXPECT_EQ(response.error, "The service returned HTTP 503.");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v1beta/models/gemini-3.6-flash:generateContent");
    EXPECT_EQ(
        requests[0].body,
        R"({"systemInstruction":{"parts":[{"text":"You output a single JSON object and nothing else. No prose, no markdown fence."}]},)"
        R"("contents":[{"role":"user","parts":[{"text":"Reply with the JSON object {\"ok\":true} and nothing else."}]}],)"
        R"("generationConfig":{"maxOutputTokens":1024,"responseMimeType":"application/json",)"
        R"("thinkingConfig":{"thinkingLevel":"minimal"}}})");
}

// Each case runs against its own server and a fresh provider. In the first case the thought part
// is skipped and the other two texts are joined, "{\"a\":" plus "1}" giving {"a":1}, even though
// the last part carries "thought":false. An error object in a 200 reply is a BadResponse with the
// service's message. HTTP 400 stays a BadResponse with the message appended, while HTTP 403 is
// KeyRejected. A reply of only thought parts counts as empty, with "unknown" standing in for the
// missing finish reason.
TEST(GeminiProvider, ReadsWholeReplies)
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
        {"thought parts skipped", 200,
         candidateReply(
             R"([{"text":"let me think","thought":true},{"text":"{\"a\":"},{"text":"1}","thought":false}])"),
         true, ProviderErrorKind::None, R"({"a":1})"},
        {"declined prompt", 200, R"({"promptFeedback":{"blockReason":"SAFETY"}})", false,
         ProviderErrorKind::BadResponse, "Gemini declined the prompt (SAFETY)."},
        {"no parts, finish reason", 200,
         R"({"candidates":[{"content":{"role":"model"},"finishReason":"MAX_TOKENS"}]})", false,
         ProviderErrorKind::BadResponse,
         "Gemini returned an empty answer (finish reason: MAX_TOKENS)."},
        {"only thoughts, no finish reason", 200,
         candidateReply(R"([{"text":"hmm","thought":true}])"), false,
         ProviderErrorKind::BadResponse,
         "Gemini returned an empty answer (finish reason: unknown)."},
        {"no candidates", 200, R"({"usageMetadata":{}})", false, ProviderErrorKind::BadResponse,
         "Gemini returned no candidates."},
        {"not JSON", 200, "<!DOCTYPE html>", false, ProviderErrorKind::BadResponse,
         "Gemini returned a body that was not JSON."},
        {"error object", 200,
         R"({"error":{"code":400,"message":"Invalid schema","status":"INVALID_ARGUMENT"}})", false,
         ProviderErrorKind::BadResponse, "Gemini: Invalid schema"},
        {"rejected key", 400, R"({"error":{"code":400,"message":"API key not valid."}})", false,
         ProviderErrorKind::BadResponse, "The service returned HTTP 400: API key not valid."},
        {"forbidden", 403, R"({"error":{"code":403,"message":"Permission denied"}})", false,
         ProviderErrorKind::KeyRejected, "That key was rejected (HTTP 403): Permission denied"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(c.status, c.body); });
        GeminiProvider provider{juce::String(server.url())};
        std::atomic<bool> cancel{false};
        const auto response = provider.fetch(requestFor("gemini-3.6-flash"), cancel);
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.errorKind, errorKindValue(c.kind));
        EXPECT_EQ((c.ok ? response.text : response.error).toStdString(), c.expected);
        // Exactly one request per case: none of these failures, the 400 and 403 included, makes
        // the provider try another model.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// The empty key ends the call before any connection is made; the unlisted model name does not
// change that.
TEST(GeminiProvider, EmptyKeyFailsWithoutNetworkAccess)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, "{}"); });
    GeminiProvider provider{juce::String(server.url())};
    std::atomic<bool> cancel{false};
    auto request = requestFor("gemini-2.0-pro");
    request.apiKey = "";
    const auto response = provider.fetch(request, cancel);
    EXPECT_EQ(response.errorKind, errorKindValue(ProviderErrorKind::NoKey));
    EXPECT_EQ(response.error, "No Gemini key. Add one in Settings.");
    // The pause gives a stray connection time to reach the server, so a zero count means none was
    // attempted rather than none had arrived yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.connectionCount(), 0);
}

// The fallback order follows from the cases: the asked model first, then the other listed models
// in availableModels order, so asking for 3.8 tries 3.8, 3.6, 3.7, 3.5-flash-lite. HTTP 503 moves
// on even with an empty body. Another status moves on only when the error message speaks of high
// demand, as in the 500 case, which resolves "" to 3.6 and succeeds on 3.8. Rate limits, rejected
// keys and plain 500s end the call on the first model.
TEST(GeminiProvider, OverloadMovesOnToTheNextKnownModel)
{
    struct Case
    {
        const char* what;
        juce::String asked;
        int overloadedAnswers; // the first this many requests fail
        int failStatus;
        std::string failBody;
        std::vector<std::string> expectedModels;
        bool ok;
        std::string error;
    };
    const std::vector<Case> cases{
        {"three overloads then success",
         "gemini-3.8-flash",
         3,
         503,
         "",
         {"gemini-3.8-flash", "gemini-3.6-flash", "gemini-3.7-flash", "gemini-3.5-flash-lite"},
         true,
         ""},
        {"every model overloaded",
         "gemini-3.6-flash",
         4,
         503,
         R"({"error":{"code":503,"message":"The model is overloaded."}})",
         {"gemini-3.6-flash", "gemini-3.8-flash", "gemini-3.7-flash", "gemini-3.5-flash-lite"},
         false,
         "The service returned HTTP 503: The model is overloaded."},
        {"high demand in another status",
         "",
         1,
         500,
         R"({"error":{"message":"This model is currently experiencing high demand."}})",
         {"gemini-3.6-flash", "gemini-3.8-flash"},
         true,
         ""},
        {"rate limit is not retried",
         "gemini-3.7-flash",
         4,
         429,
         "",
         {"gemini-3.7-flash"},
         false,
         "Rate limited by the provider (HTTP 429). Try again shortly."},
        {"rejected key is not retried",
         "gemini-3.7-flash",
         4,
         401,
         "",
         {"gemini-3.7-flash"},
         false,
         "That key was rejected (HTTP 401). Check the key in Settings."},
        {"other failure is not retried",
         "gemini-3.7-flash",
         4,
         500,
         "",
         {"gemini-3.7-flash"},
         false,
         "The service returned HTTP 500."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::atomic<int> answered{0};
        LoopbackServer server(
            [&](LoopbackExchange& ex)
            {
                // One server answers every model's request, so the counter spans the whole chain.
                // It is atomic because the handler runs on the server's thread while the test
                // thread owns the variable.
                if (answered++ < c.overloadedAnswers)
                    ex.respond(c.failStatus, c.failBody);
                else
                    ex.respond(200, candidateReply(R"([{"text":"{}"}])"));
            });
        GeminiProvider provider{juce::String(server.url())};
        std::atomic<bool> cancel{false};
        const auto response = provider.fetch(requestFor(c.asked), cancel);

        std::vector<std::string> models;
        for (const auto& request : server.requests())
            models.push_back(modelOf(request.target));
        EXPECT_EQ(models, c.expectedModels);
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.error.toStdString(), c.error);
        // response.model names the last model tried, whether the chain ended in success or
        // failure.
        EXPECT_EQ(response.model.toStdString(), c.expectedModels.back());
    }
}

// Each stream is replayed in pieces of 2, 13 and 4096 bytes, so events and their separators split
// across reads must give the same result; both "\r\n\r\n" and "\n\n" end an event. onText receives
// the whole answer so far once per non-thought part. In the first case the thought event reports
// nothing, and the empty-text event repeats {"key": unchanged, giving three calls for four events.
TEST(GeminiProvider, StreamsTextWithoutThoughts)
{
    const auto event = [](const std::string& parts)
    {
        return "data: " + candidateReply(parts) + "\r\n\r\n";
    };
    struct Case
    {
        const char* what;
        std::string stream;
        bool ok;
        std::string expected;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases{
        {"text across events",
         event(R"([{"text":"planning","thought":true}])") + event(R"([{"text":"{\"key\":"}])") +
             event(R"([{"text":""}])") + event(R"([{"text":"\"F\"}"}],"finishReason":"STOP")"),
         true,
         R"({"key":"F"})",
         {R"({"key":)", R"({"key":)", R"({"key":"F"})"}},
        {"error event",
         event(R"([{"text":"{"}])") + R"(data: {"error":{"code":503,"message":"overloaded"}})"
                                      "\n\n",
         false,
         "Gemini: overloaded",
         {"{"}},
        {"only thoughts",
         event(R"([{"text":"hmm","thought":true}])"),
         false,
         "Gemini returned an empty answer.",
         {}},
    };
    for (const auto& c : cases)
    {
        for (const std::size_t pieceSize : {2u, 13u, 4096u})
        {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(pieceSize));
            LoopbackServer server([&](LoopbackExchange& ex)
                                  { ex.streamPieces(splitEvery(c.stream, pieceSize), 1); });
            GeminiProvider provider{juce::String(server.url())};
            std::atomic<bool> cancel{false};
            std::vector<std::string> seen;
            const auto response =
                provider.fetch(requestFor("gemini-3.5-flash-lite",
                                          [&](const std::string& text) { seen.push_back(text); }),
                               cancel);
            // A stream error ends the fetch with "Gemini:" and the service's message, after onText
            // has already seen the text streamed before it. A stream of only thoughts fails
            // without naming a finish reason.
            EXPECT_EQ(response.ok, c.ok);
            EXPECT_EQ((c.ok ? response.text : response.error).toStdString(), c.expected);
            EXPECT_EQ(seen, c.seen);
            // Setting onText is what selects the streaming endpoint with alt=sse.
            EXPECT_EQ(server.requests().at(0).target,
                      "/v1beta/models/gemini-3.5-flash-lite:streamGenerateContent?alt=sse");
        }
    }
}

// The first request streams some text and then an error event about high demand, so the provider
// moves from the default 3.6 to 3.8. The new model's text is reported on its own, not appended to
// {"old":, so the second onText call is exactly "{}".
TEST(GeminiProvider, StreamedFallbackStartsItsTextAfresh)
{
    std::atomic<int> answered{0};
    LoopbackServer server(
        [&](LoopbackExchange& ex)
        {
            if (answered++ == 0)
                ex.streamPieces({"data: " + candidateReply(R"([{"text":"{\"old\":"}])") + "\n\n",
                                 "data: {\"error\":{\"message\":\"high demand\"}}\n\n"});
            else
                ex.streamPieces({"data: " + candidateReply(R"([{"text":"{}"}])") + "\n\n"});
        });
    GeminiProvider provider{juce::String(server.url())};
    std::atomic<bool> cancel{false};
    std::vector<std::string> seen;
    const auto response = provider.fetch(
        requestFor("", [&](const std::string& text) { seen.push_back(text); }), cancel);
    ASSERT_TRUE(response.ok) << response.error;
    EXPECT_EQ(response.model, "gemini-3.8-flash");
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"old":)", "{}"}));
}

// The server sends one chunk and then holds the connection open for up to 10 s. The onText
// callback raises the cancel flag on that first chunk, so only the cancel can end the fetch before
// the 5000 ms timeout. The result is Cancelled after one request: the cancel does not move on to
// another model.
TEST(GeminiProvider, CancelEndsTheChain)
{
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            ex.beginChunked();
            ex.sendChunk("data: " + candidateReply(R"([{"text":"{"}])") + "\n\n");
            ex.waitForClientClose(10000);
        });
    GeminiProvider provider{juce::String(server.url())};
    std::atomic<bool> cancel{false};
    const auto response =
        provider.fetch(requestFor("", [&](const std::string&) { cancel = true; }), cancel);
    EXPECT_EQ(response.errorKind, errorKindValue(ProviderErrorKind::Cancelled));
    EXPECT_EQ(response.error, "Cancelled.");
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
} // namespace lumvey

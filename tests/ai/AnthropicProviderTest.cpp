#include "ai/AnthropicProvider.h"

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

juce::String rootOf(const LoopbackServer& server)
{
    return juce::String(server.url());
}

ProviderRequest requestFor(const juce::String& model,
                           std::function<void(const std::string&)> onText = {})
{
    ProviderRequest request;
    request.model = model;
    request.apiKey = "sk-ant-test-key";
    request.systemPrompt = "Be \"brief\".\nThanks";
    request.userPrompt = "Write 4 chords";
    request.timeoutMs = 5000;
    request.onText = std::move(onText);
    return request;
}

std::string textReply(const std::string& text)
{
    return R"({"id":"msg_1","type":"message","role":"assistant","content":[{"type":"text","text":")" +
           text + R"("}],"stop_reason":"end_turn"})";
}

std::string deltaEvent(const std::string& text)
{
    return "event: content_block_delta\ndata: "
           R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" +
           text + "\"}}\n\n";
}

const std::string streamStart =
    "event: message_start\ndata: "
    R"({"type":"message_start","message":{"id":"msg_1","content":[]}})"
    "\n\nevent: content_block_start\ndata: "
    R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"
    "\r\n\r\nevent: ping\ndata: {\"type\": \"ping\"}\n\n";
const std::string streamEnd =
    "event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
    "event: message_delta\ndata: "
    R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})"
    "\n\nevent: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";

TEST(AnthropicProvider, DescribesItself)
{
    AnthropicProvider provider;
    EXPECT_EQ(provider.id(), "anthropic");
    EXPECT_EQ(provider.displayName(), "Anthropic Claude");
    EXPECT_TRUE(provider.requiresNetwork());
    EXPECT_TRUE(provider.requiresKey());
    EXPECT_EQ(provider.availableModels(),
              juce::StringArray({"claude-sonnet-5", "claude-haiku-4-5", "claude-opus-5"}));
    EXPECT_EQ(provider.defaultModel(), "claude-sonnet-5");
}

TEST(AnthropicProvider, FetchSendsTheMessagesRequest)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, textReply("\\\"k\\\":1}")); });
    AnthropicProvider provider(rootOf(server));
    std::atomic<bool> cancel{false};
    const auto response = provider.fetch(requestFor("claude-haiku-4-5"), cancel);
    ASSERT_TRUE(response.ok) << response.error;

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/messages");
    EXPECT_EQ(
        sent.body,
        R"({"model":"claude-haiku-4-5","max_tokens":8192,)"
        R"("system":"Be \"brief\".\nThanks\n\nYou output a single JSON object and nothing else. No prose, no markdown fence.",)"
        R"("messages":[{"role":"user","content":"Write 4 chords"},{"role":"assistant","content":"{"}]})");

    std::vector<std::string> headers;
    for (const auto& [name, value] : sent.headers)
        if (name != "Host" && name != "Accept" && name != "Content-Length")
            headers.push_back(name + ": " + value);
    EXPECT_EQ(headers, (std::vector<std::string>{
                           "User-Agent: Lumvey/0.1", "Content-Type: application/json",
                           "x-api-key: sk-ant-test-key", "anthropic-version: 2023-06-01"}));
}

TEST(AnthropicProvider, ModelNameDecidesPrefillAndThinking)
{
    struct Case
    {
        juce::String model;
        bool streaming;
        bool prefill;
        bool thinking;
    };
    const std::vector<Case> cases{
        {"claude-haiku-4-5", false, true, false},
        {"claude-sonnet-5", false, false, true},
        {"claude-opus-5", true, false, true},
        {"claude-fable-5-preview", false, true, true},
        {"claude-opus-4-7", true, true, true},
        {"claude-haiku-4-9", false, true, false},
        {"", false, false, true}, // the default model
    };
    const std::string prefillPiece = R"(,{"role":"assistant","content":"{"}])";
    const std::string thinkingPiece =
        R"(],"thinking":{"type":"adaptive"},"output_config":{"effort":"low"})";

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.model.toStdString());
        LoopbackServer server(
            [](LoopbackExchange& ex)
            {
                if (ex.request().body.find("\"stream\":true") != std::string::npos)
                    ex.streamPieces({deltaEvent("{}")});
                else
                    ex.respond(200, textReply("{}"));
            });
        AnthropicProvider provider(rootOf(server));
        std::atomic<bool> cancel{false};
        const auto response = provider.fetch(
            requestFor(c.model, c.streaming ? [](const std::string&) {}
                                            : std::function<void(const std::string&)>()),
            cancel);
        ASSERT_TRUE(response.ok) << response.error;
        EXPECT_EQ(response.model, c.model.isEmpty() ? "claude-sonnet-5" : c.model);

        const auto body = server.requests().at(0).body;
        EXPECT_EQ(body.find(prefillPiece) != std::string::npos, c.prefill);
        EXPECT_EQ(body.find(thinkingPiece) != std::string::npos, c.thinking);
        // Thinking follows the messages; the stream flag comes last.
        const std::string ending = c.streaming  ? ",\"stream\":true}"
                                   : c.thinking ? "\"effort\":\"low\"}}"
                                                : "]}";
        EXPECT_EQ(body.substr(body.size() - ending.size()), ending);
    }
}

TEST(AnthropicProvider, ModelNameIsEscapedInTheBody)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, textReply("{}")); });
    AnthropicProvider provider(rootOf(server));
    std::atomic<bool> cancel{false};
    provider.fetch(requestFor("odd\"model"), cancel);
    EXPECT_EQ(server.requests().at(0).body.rfind(R"({"model":"odd\"model",)", 0), 0u);
}

TEST(AnthropicProvider, ConnectionTestSendsTheOutputSentenceAloneAndNoPrefill)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, textReply("ok")); });
    AnthropicProvider provider(rootOf(server));
    std::atomic<bool> cancel{false};
    const auto sonnet = provider.testConnection("sk-ant-test-key", "", 5000, cancel);
    const auto haiku = provider.testConnection("sk-ant-test-key", "claude-haiku-4-5", 5000, cancel);
    ASSERT_TRUE(sonnet.ok) << sonnet.error;
    EXPECT_EQ(sonnet.model, "claude-sonnet-5");
    EXPECT_EQ(sonnet.text, "ok"); // no brace restored without a prefill
    ASSERT_TRUE(haiku.ok) << haiku.error;

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(
        requests[0].body,
        R"({"model":"claude-sonnet-5","max_tokens":1024,)"
        R"("system":"You output a single JSON object and nothing else. No prose, no markdown fence.",)"
        R"("messages":[{"role":"user","content":"Reply with the JSON object {\"ok\":true} and nothing else."}],)"
        R"("thinking":{"type":"adaptive"},"output_config":{"effort":"low"}})");
    EXPECT_EQ(
        requests[1].body,
        R"({"model":"claude-haiku-4-5","max_tokens":1024,)"
        R"("system":"You output a single JSON object and nothing else. No prose, no markdown fence.",)"
        R"("messages":[{"role":"user","content":"Reply with the JSON object {\"ok\":true} and nothing else."}]})");
}

TEST(AnthropicProvider, ReadsWholeReplies)
{
    struct Case
    {
        const char* what;
        juce::String model;
        int status;
        std::string body;
        bool ok;
        ProviderErrorKind kind;
        std::string expected; // the text when ok, else the error
    };
    const std::vector<Case> cases{
        {"prefilled reply gets its brace back", "claude-haiku-4-5", 200,
         textReply(R"(\"key\":\"C\"})"), true, ProviderErrorKind::None, R"({"key":"C"})"},
        {"reply that repeats the brace is kept, blanks included", "claude-haiku-4-5", 200,
         textReply(R"(\n  {\"key\":\"C\"})"), true, ProviderErrorKind::None, "\n  {\"key\":\"C\"}"},
        {"thinking block skipped", "claude-sonnet-5", 200,
         R"({"content":[{"type":"thinking","thinking":"hmm","signature":"x"},{"type":"text","text":"{\"a\":1}"}]})",
         true, ProviderErrorKind::None, R"({"a":1})"},
        {"text blocks joined", "claude-sonnet-5", 200,
         R"({"content":[{"type":"text","text":"{\"a\":"},{"type":"text","text":"1}"}]})", true,
         ProviderErrorKind::None, R"({"a":1})"},
        {"not JSON", "claude-sonnet-5", 200, "<html>proxy</html>", false,
         ProviderErrorKind::BadResponse, "Claude returned a body that was not JSON."},
        {"error object", "claude-sonnet-5", 200,
         R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", false,
         ProviderErrorKind::BadResponse, "Claude: Overloaded"},
        {"no content", "claude-sonnet-5", 200, R"({"id":"msg_1"})", false,
         ProviderErrorKind::BadResponse, "Claude returned no content blocks."},
        {"empty content", "claude-sonnet-5", 200, R"({"content":[]})", false,
         ProviderErrorKind::BadResponse, "Claude returned no content blocks."},
        {"only thinking", "claude-sonnet-5", 200,
         R"({"content":[{"type":"thinking","thinking":"hmm"}]})", false,
         ProviderErrorKind::BadResponse, "Claude returned an empty answer."},
        {"rejected key keeps the poster's words", "claude-sonnet-5", 401,
         R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
         false, ProviderErrorKind::KeyRejected,
         "That key was rejected (HTTP 401): invalid x-api-key"},
        {"overloaded status", "claude-sonnet-5", 529, "", false, ProviderErrorKind::BadResponse,
         "The service returned HTTP 529."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(c.status, c.body); });
        AnthropicProvider provider(rootOf(server));
        std::atomic<bool> cancel{false};
        const auto response = provider.fetch(requestFor(c.model), cancel);
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.errorKind, errorKindValue(c.kind));
        EXPECT_EQ((c.ok ? response.text : response.error).toStdString(), c.expected);
        EXPECT_EQ(response.ok ? response.error : response.text, juce::String());
        EXPECT_EQ(response.model, c.model);
    }
}

TEST(AnthropicProvider, EmptyKeyFailsWithoutNetworkAccess)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, textReply("{}")); });
    AnthropicProvider provider(rootOf(server));
    std::atomic<bool> cancel{false};
    auto request = requestFor("claude-haiku-4-5");
    request.apiKey = "";
    const auto fetched = provider.fetch(request, cancel);
    const auto tested = provider.testConnection("", "", 5000, cancel);
    for (const auto& response : {fetched, tested})
    {
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.errorKind, errorKindValue(ProviderErrorKind::NoKey));
        EXPECT_EQ(response.error, "No Anthropic key. Add one in Settings.");
    }
    EXPECT_EQ(fetched.model, "claude-haiku-4-5");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.connectionCount(), 0);
}

// The same event stream, cut into pieces of several sizes: lines split inside "data:", inside
// the JSON and between carriage return and line feed must each be read once, whole.
TEST(AnthropicProvider, StreamsTextEventByEventWhateverThePieceSize)
{
    const std::string stream = streamStart + deltaEvent(R"(\"key\":)") + deltaEvent("") +
                               deltaEvent(R"(\"D\",)") + "data: [DONE]\n\n" +
                               deltaEvent(R"(\"mode\":\"minor\"})") + streamEnd;
    for (const std::size_t pieceSize : {1u, 5u, 7u, 64u, 4096u})
    {
        SCOPED_TRACE(pieceSize);
        LoopbackServer server([&](LoopbackExchange& ex)
                              { ex.streamPieces(splitEvery(stream, pieceSize), 1); });
        AnthropicProvider provider(rootOf(server));
        std::atomic<bool> cancel{false};
        std::vector<std::string> seen;
        const auto response = provider.fetch(
            requestFor("claude-haiku-4-5", [&](const std::string& text) { seen.push_back(text); }),
            cancel);
        ASSERT_TRUE(response.ok) << response.error;
        EXPECT_EQ(response.text, R"({"key":"D","mode":"minor"})");
        // The prefilled brace leads every streamed text, so partial replies can be read.
        EXPECT_EQ(seen, (std::vector<std::string>{R"({"key":)", R"({"key":)", R"({"key":"D",)",
                                                  R"({"key":"D","mode":"minor"})"}));
        const auto body = server.requests().at(0).body;
        EXPECT_EQ(body.substr(body.size() - 15), ",\"stream\":true}");
    }
}

TEST(AnthropicProvider, StreamEndings)
{
    struct Case
    {
        const char* what;
        std::string stream;
        bool ok;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"error event wins over collected text",
         streamStart + deltaEvent("{\\\"key\\\":") +
             "event: error\ndata: "
             R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"
             "\n\n",
         false, "Claude: Overloaded"},
        {"later error replaces an earlier one",
         "data: {\"type\":\"error\",\"error\":{\"message\":\"first\"}}\n"
         "data: {\"type\":\"error\",\"error\":{\"message\":\"second\"}}\n",
         false, "Claude: second"},
        {"no deltas at all", streamStart + streamEnd, false, "Claude returned an empty answer."},
        {"broken lines skipped",
         streamStart + "data: {\"type\":\"content_block_delta\n" +
             "data:{\"type\":\"content_block_delta\",\"delta\":{\"text\":"
             "\"{}\"}}\n" +
             streamEnd,
         true, "{}"},
        {"last line without line feed is not read",
         deltaEvent("{}") + "data: " + R"({"type":"error","error":{"message":"x"}})", true, "{}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](LoopbackExchange& ex)
                              { ex.streamPieces(splitEvery(c.stream, 9), 1); });
        AnthropicProvider provider(rootOf(server));
        std::atomic<bool> cancel{false};
        const auto response =
            provider.fetch(requestFor("claude-sonnet-5", [](const std::string&) {}), cancel);
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.errorKind,
                  errorKindValue(c.ok ? ProviderErrorKind::None : ProviderErrorKind::BadResponse));
        EXPECT_EQ((c.ok ? response.text : response.error).toStdString(), c.expected);
    }
}

TEST(AnthropicProvider, CancelWhileStreamingIsReportedAsCancelled)
{
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            ex.beginChunked();
            ex.sendChunk(deltaEvent("{"));
            ex.waitForClientClose(10000);
        });
    AnthropicProvider provider(rootOf(server));
    std::atomic<bool> cancel{false};
    const auto response = provider.fetch(
        requestFor("claude-sonnet-5", [&](const std::string&) { cancel = true; }), cancel);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.errorKind, errorKindValue(ProviderErrorKind::Cancelled));
    EXPECT_EQ(response.error, "Cancelled.");
}

} // namespace
} // namespace lumvey

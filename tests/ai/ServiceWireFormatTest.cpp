// Replies of the real services, written after their documented wire formats, replayed through a
// loopback server: errors in the middle of a stream, keys refused the way each service refuses
// them, moderation blocks, stop reasons and output caps.

#include "ai/AnthropicProvider.h"
#include "ai/GeminiProvider.h"
#include "ai/OpenAiCompatibleProvider.h"
#include "tests/ai/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumvey
{
namespace
{

using test::LoopbackExchange;
using test::LoopbackServer;
using test::splitEvery;

ProviderRequest request(const juce::String& model, bool streamed)
{
    ProviderRequest r;
    r.model = model;
    r.apiKey = "test-key-0123456789";
    r.systemPrompt = "system";
    r.userPrompt = "four chords";
    r.timeoutMs = 5000;
    if (streamed)
        r.onText = [](const std::string&) {
        };
    return r;
}

// What a provider of the given kind makes of a reply that a loopback server sends whole, or
// streamed in pieces of a few bytes.
template <typename Provider>
ProviderResponse fetchReply(const std::string& reply, bool streamed, const juce::String& model)
{
    LoopbackServer server(
        [&](LoopbackExchange& ex)
        {
            if (streamed)
                ex.streamPieces(splitEvery(reply, 11));
            else
                ex.respond(200, reply);
        });
    Provider provider{juce::String(server.url())};
    std::atomic<bool> cancel{false};
    return provider.fetch(request(model, streamed), cancel);
}

// --- Gemini ---------------------------------------------------------------------------------

std::string geminiChunk(const std::string& text)
{
    return R"(data: {"candidates": [{"content": {"parts": [{"text": ")" + text +
           R"("}],"role": "model"},"index": 0}],"usageMetadata": {"promptTokenCount": 9},)"
           R"("modelVersion": "gemini-3.6-flash"})"
           "\r\n\r\n";
}

// As the service sends an error once a stream has begun: a bare object over several lines.
std::string geminiBareError(int code, const std::string& message, const std::string& status)
{
    return "{\n  \"error\": {\n    \"code\": " + std::to_string(code) + ",\n    \"message\": \"" +
           message + "\",\n    \"status\": \"" + status + "\"\n  }\n}\n";
}

TEST(ServiceWireFormats, GeminiErrorInTheMiddleOfAStreamIsTheStreamsError)
{
    struct Case
    {
        const char* what;
        std::string error;
        bool lastLineEnded;
        std::vector<std::string> expectedModels;
        bool ok;
        std::string message;
    };
    const std::vector<Case> cases{
        {"internal error",
         geminiBareError(500, "An internal error has occurred. Please retry or report.",
                         "INTERNAL"),
         true,
         {"gemini-3.6-flash"},
         false,
         "Gemini: An internal error has occurred. Please retry or report."},
        {"internal error, last line not ended",
         "{\n  \"error\": {\n    \"code\": 500,\n    \"message\": \"Broken off.\",\n    "
         "\"status\": \"INTERNAL\"\n  }\n}",
         false,
         {"gemini-3.6-flash"},
         false,
         "Gemini: Broken off."},
        {"overload moves on to the next model",
         geminiBareError(503, "The model is overloaded. Please try again later.", "UNAVAILABLE"),
         true,
         {"gemini-3.6-flash", "gemini-3.8-flash"},
         true,
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::atomic<int> calls{0};
        LoopbackServer server(
            [&](LoopbackExchange& ex)
            {
                if (calls++ == 0)
                    ex.streamPieces(
                        splitEvery(geminiChunk("{\\\"key\\\":\\\"C\\\",") + c.error, 9));
                else
                    ex.streamPieces({geminiChunk("{\\\"chords\\\":[\\\"C\\\"]}")});
            });
        GeminiProvider provider{juce::String(server.url())};
        std::atomic<bool> cancel{false};
        const auto reply = provider.fetch(request("gemini-3.6-flash", true), cancel);

        std::vector<std::string> models;
        for (const auto& r : server.requests())
            models.push_back(r.target.substr(15, r.target.find(':') - 15));
        EXPECT_EQ(models, c.expectedModels);
        EXPECT_EQ(reply.ok, c.ok);
        if (c.ok)
        {
            EXPECT_EQ(reply.text, R"({"chords":["C"]})");
            EXPECT_EQ(reply.model, "gemini-3.8-flash");
        }
        else
        {
            EXPECT_EQ(reply.errorKind, errorKindValue(ProviderErrorKind::BadResponse));
            EXPECT_EQ(reply.error.toStdString(), c.message);
        }
    }
}

TEST(ServiceWireFormats, GeminiInvalidKeyIsARejectedKey)
{
    const std::string body = R"({
  "error": {
    "code": 400,
    "message": "API key not valid. Please pass a valid API key.",
    "status": "INVALID_ARGUMENT",
    "details": [
      {
        "@type": "type.googleapis.com/google.rpc.ErrorInfo",
        "reason": "API_KEY_INVALID",
        "domain": "googleapis.com",
        "metadata": {
          "service": "generativelanguage.googleapis.com"
        }
      }
    ]
  }
}
)";
    const std::string otherBadRequest =
        R"({"error":{"code":400,"message":"Invalid JSON payload received.","status":"INVALID_ARGUMENT"}})";
    for (const bool streamed : {false, true})
    {
        LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(400, body); });
        GeminiProvider provider{juce::String(server.url())};
        std::atomic<bool> cancel{false};
        const auto reply = provider.fetch(request("gemini-3.6-flash", streamed), cancel);
        EXPECT_EQ(reply.errorKind, errorKindValue(ProviderErrorKind::KeyRejected));
        EXPECT_EQ(reply.error,
                  "That key was rejected (HTTP 400): API key not valid. Please pass a valid API "
                  "key.");
        EXPECT_EQ(server.requests().size(), 1u); // a rejected key never tries another model
    }

    LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(400, otherBadRequest); });
    GeminiProvider provider{juce::String(server.url())};
    std::atomic<bool> cancel{false};
    const auto reply = provider.testConnection("key", "", 5000, cancel);
    EXPECT_EQ(reply.errorKind, errorKindValue(ProviderErrorKind::BadResponse));
    EXPECT_EQ(reply.error, "The service returned HTTP 400: Invalid JSON payload received.");
}

TEST(ServiceWireFormats, GeminiStopReasonsAreShown)
{
    const std::string safety =
        R"(data: {"candidates": [{"finishReason": "SAFETY","index": 0,"safetyRatings": [)"
        R"({"category": "HARM_CATEGORY_HARASSMENT","probability": "HIGH","blocked": true}]}]})"
        "\r\n\r\n";
    const std::string recitation =
        R"(data: {"candidates": [{"content": {"parts": [{"text": "{\"key\""}],"role": "model"},)"
        R"("finishReason": "RECITATION","index": 0}]})"
        "\r\n\r\n";
    const std::string blocked =
        R"(data: {"promptFeedback": {"blockReason": "SAFETY","safetyRatings": [)"
        R"({"category": "HARM_CATEGORY_DANGEROUS_CONTENT","probability": "HIGH"}]}})"
        "\r\n\r\n";
    const std::string cutOff =
        R"(data: {"candidates": [{"content": {"parts": [{"text": "{\"chords\":[\"C\",\"Am\",\"F"}],)"
        R"("role": "model"},"finishReason": "MAX_TOKENS","index": 0}]})"
        "\r\n\r\n";
    struct Case
    {
        const char* what;
        std::string stream;
        bool ok;
        std::string message;
    };
    const std::vector<Case> cases{
        {"safety", geminiChunk("{") + safety, false,
         "Gemini stopped the answer (finish reason: SAFETY)."},
        {"recitation", recitation, false, "Gemini stopped the answer (finish reason: RECITATION)."},
        {"blocked prompt", blocked, false, "Gemini declined the prompt (SAFETY)."},
        {"cut off", cutOff, true, R"({"chords":["C","Am","F)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](LoopbackExchange& ex) { ex.streamPieces({c.stream}); });
        GeminiProvider provider{juce::String(server.url())};
        std::atomic<bool> cancel{false};
        const auto reply = provider.fetch(request("gemini-3.6-flash", true), cancel);
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(c.ok ? reply.text.toStdString() : reply.error.toStdString(), c.message);
        EXPECT_EQ(reply.cutOff, c.ok);
        EXPECT_EQ(server.requests().size(), 1u);
    }

    // The same reasons in a whole reply.
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            ex.respond(200, R"({"candidates": [{"content": {"parts": [{"text": "{}"}],)"
                            R"("role": "model"},"finishReason": "SAFETY","index": 0}]})");
        });
    GeminiProvider provider{juce::String(server.url())};
    std::atomic<bool> cancel{false};
    const auto reply = provider.fetch(request("gemini-3.6-flash", false), cancel);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "Gemini stopped the answer (finish reason: SAFETY).");
}

// --- OpenAI-compatible ------------------------------------------------------------------------

TEST(ServiceWireFormats, OpenRouterForbiddenIsARefusedInputAndUnauthorisedARejectedKey)
{
    const std::string moderation =
        R"({"error":{"code":403,"message":"Your chosen model requires moderation and your input )"
        R"(was flagged for \"violence\"","metadata":{"reasons":["violence"],"flagged_input":)"
        R"("...","provider_name":"OpenAI","model_slug":"openai/gpt-5"}}})";
    const std::string unauthorised =
        R"({"error":{"code":401,"message":"No auth credentials found"}})";
    struct Case
    {
        const char* what;
        int status;
        std::string body;
        int kind;
        std::string message;
    };
    const std::vector<Case> cases{
        {"moderation", 403, moderation, errorKindValue(ProviderErrorKind::BadResponse),
         "OpenRouter refused the input: Your chosen model requires moderation and your input was "
         "flagged for \"violence\""},
        {"moderation without a message", 403, "", errorKindValue(ProviderErrorKind::BadResponse),
         "OpenRouter refused the input (HTTP 403)."},
        {"bad key", 401, unauthorised, errorKindValue(ProviderErrorKind::KeyRejected),
         "That key was rejected (HTTP 401): No auth credentials found"},
    };
    for (const auto& c : cases)
        for (const bool streamed : {false, true})
        {
            SCOPED_TRACE(c.what);
            LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(c.status, c.body); });
            OpenRouterProvider provider{juce::String(server.url())};
            std::atomic<bool> cancel{false};
            const auto reply = provider.fetch(request("openrouter/free", streamed), cancel);
            EXPECT_EQ(reply.errorKind, c.kind);
            EXPECT_EQ(reply.error.toStdString(), c.message);
        }

    // For OpenAI itself a 403 stays a rejected key.
    LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(403, moderation); });
    OpenAiProvider provider{juce::String(server.url())};
    std::atomic<bool> cancel{false};
    EXPECT_EQ(provider.fetch(request("gpt-5.5", false), cancel).errorKind,
              errorKindValue(ProviderErrorKind::KeyRejected));
}

TEST(ServiceWireFormats, EachServiceGetsTheOutputCapInAFieldItReads)
{
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            ex.respond(200, R"({"choices":[{"index":0,"message":{"role":"assistant","content":)"
                            R"("{}"},"finish_reason":"stop"}]})");
        });
    const juce::String root(server.url());
    struct Case
    {
        std::unique_ptr<OpenAiCompatibleProvider> provider;
        std::string field;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<OpenAiProvider>(root), "\"max_completion_tokens\":8192"});
    cases.push_back({std::make_unique<OllamaCloudProvider>(root), "\"max_tokens\":8192"});
    cases.push_back({std::make_unique<OpenRouterProvider>(root), "\"max_tokens\":8192"});
    cases.push_back({std::make_unique<OllamaProvider>(root), "\"max_tokens\":8192"});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.provider->id().toStdString());
        const auto before = server.requests().size();
        std::atomic<bool> cancel{false};
        EXPECT_TRUE(c.provider->fetch(request("m", false), cancel).ok);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& body = requests.back().body;
        EXPECT_NE(body.find(c.field), std::string::npos) << body;
        const bool both = body.find("max_tokens") != std::string::npos &&
                          body.find("max_completion_tokens") != std::string::npos;
        EXPECT_FALSE(both) << body;
    }
}

std::string openAiChunk(const std::string& delta, const std::string& finish = "null")
{
    return R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1,)"
           R"("model":"gpt-5.5","choices":[{"index":0,"delta":)" +
           delta + R"(,"logprobs":null,"finish_reason":)" + finish + "}]}\n\n";
}

TEST(ServiceWireFormats, OpenAiRefusalsAndCutOffAnswers)
{
    const std::string refusalStream =
        openAiChunk(R"({"role":"assistant","content":null,"refusal":""})") +
        openAiChunk(R"({"refusal":"I'm sorry, "})") +
        openAiChunk(R"({"refusal":"I can't help with that."})") + openAiChunk("{}", "\"stop\"") +
        "data: [DONE]\n\n";
    const std::string cutOffStream = openAiChunk(R"({"role":"assistant","content":""})") +
                                     openAiChunk(R"({"content":"{\"chords\":[\"C\",\"Am"})") +
                                     openAiChunk("{}", "\"length\"") + "data: [DONE]\n\n";
    const std::string refusalWhole =
        R"({"id":"chatcmpl-1","object":"chat.completion","choices":[{"index":0,"message":{)"
        R"("role":"assistant","content":null,"refusal":"I'm sorry, I can't help with that."},)"
        R"("finish_reason":"stop"}]})";
    const std::string cutOffWhole =
        R"({"id":"chatcmpl-1","object":"chat.completion","choices":[{"index":0,"message":{)"
        R"("role":"assistant","content":"{\"chords\":[\"C\",\"Am","refusal":null},)"
        R"("finish_reason":"length"}]})";
    struct Case
    {
        const char* what;
        bool streamed;
        std::string reply;
        bool ok;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"streamed refusal", true, refusalStream, false,
         "OpenAI refused the request: I'm sorry, I can't help with that."},
        {"whole refusal", false, refusalWhole, false,
         "OpenAI refused the request: I'm sorry, I can't help with that."},
        {"streamed cut-off", true, cutOffStream, true, R"({"chords":["C","Am)"},
        {"whole cut-off", false, cutOffWhole, true, R"({"chords":["C","Am)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto reply = fetchReply<OpenAiProvider>(c.reply, c.streamed, "gpt-5.5");
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(reply.cutOff, c.ok);
        EXPECT_EQ(c.ok ? reply.text.toStdString() : reply.error.toStdString(), c.shown);
        if (!c.ok)
            EXPECT_EQ(reply.errorKind, errorKindValue(ProviderErrorKind::BadResponse));
    }
}

// --- Anthropic --------------------------------------------------------------------------------

std::string anthropicEvent(const std::string& type, const std::string& data)
{
    return "event: " + type + "\ndata: " + data + "\n\n";
}

std::string anthropicStream(const std::string& text, const std::string& stopReason)
{
    return anthropicEvent("message_start",
                          R"({"type":"message_start","message":{"id":"msg_1","type":"message",)"
                          R"("role":"assistant","content":[],"stop_reason":null}})") +
           anthropicEvent("content_block_start",
                          R"({"type":"content_block_start","index":0,"content_block":)"
                          R"({"type":"text","text":""}})") +
           anthropicEvent("content_block_delta",
                          R"({"type":"content_block_delta","index":0,"delta":)"
                          R"({"type":"text_delta","text":")" +
                              text + "\"}}") +
           anthropicEvent("content_block_stop", R"({"type":"content_block_stop","index":0})") +
           anthropicEvent("message_delta", R"({"type":"message_delta","delta":{"stop_reason":")" +
                                               stopReason +
                                               R"(","stop_sequence":null},"usage":)"
                                               R"({"output_tokens":12}})") +
           anthropicEvent("message_stop", R"({"type":"message_stop"})");
}

std::string anthropicWhole(const std::string& content, const std::string& stopReason)
{
    return R"({"id":"msg_1","type":"message","role":"assistant","model":"claude-haiku-4-5",)"
           R"("content":)" +
           content + R"(,"stop_reason":")" + stopReason +
           R"(","stop_sequence":null,"usage":{"input_tokens":10,"output_tokens":12}})";
}

TEST(ServiceWireFormats, AnthropicRefusalsAndCutOffAnswers)
{
    struct Case
    {
        const char* what;
        bool streamed;
        std::string reply;
        bool ok;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"streamed refusal", true, anthropicStream("{\\\"chords\\\":[", "refusal"), false,
         "Claude declined to answer (stop reason: refusal)."},
        {"whole refusal without content", false, anthropicWhole("[]", "refusal"), false,
         "Claude declined to answer (stop reason: refusal)."},
        {"streamed cut-off", true,
         anthropicStream("{\\\"chords\\\":[\\\"C\\\",\\\"F", "max_tokens"), true,
         R"({"chords":["C","F)"},
        {"whole cut-off", false,
         anthropicWhole(R"([{"type":"text","text":"{\"chords\":[\"C\",\"F"}])", "max_tokens"), true,
         R"({"chords":["C","F)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto reply = fetchReply<AnthropicProvider>(c.reply, c.streamed, "claude-sonnet-5");
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(reply.cutOff, c.ok);
        EXPECT_EQ(c.ok ? reply.text.toStdString() : reply.error.toStdString(), c.shown);
        if (!c.ok)
            EXPECT_EQ(reply.errorKind, errorKindValue(ProviderErrorKind::BadResponse));
    }
}

} // namespace
} // namespace lumvey

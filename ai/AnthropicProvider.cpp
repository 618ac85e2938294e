#include "ai/AnthropicProvider.h"

#include "ai/HttpPoster.h"
#include "ai/OutputFormatPrompt.h"
#include "ai/ProviderText.h"
#include "ai/ServerSentEvents.h"
#include "core/JsonValue.h"

#include <optional>

namespace lumvey
{
namespace
{

constexpr const char* fallbackModel = "claude-sonnet-5";
constexpr int badResponse = static_cast<int>(ProviderErrorKind::BadResponse);

bool prefillAccepted(const juce::String& model)
{
    return !model.contains("sonnet-5") && !model.contains("opus-5");
}

bool thinksAdaptively(const juce::String& model)
{
    for (const char* family : {"sonnet-5", "opus-5", "fable-5", "-4-6", "-4-7", "-4-8"})
        if (model.contains(family))
            return true;
    return false;
}

std::string requestBody(const juce::String& model, int outputLimit, const juce::String& system,
                        const juce::String& user, bool prefill, bool thinking, bool streaming)
{
    std::string body = "{\"model\":\"" + jsonEscaped(model) + "\",";
    body += "\"max_tokens\":" + std::to_string(outputLimit) + ",";
    body += "\"system\":\"" + jsonEscaped(outputFormatSystemPrompt(system)) + "\",";
    body += "\"messages\":[{\"role\":\"user\",\"content\":\"" + jsonEscaped(user) + "\"}";
    if (prefill)
        body += ",{\"role\":\"assistant\",\"content\":\"{\"}";
    body += "]";
    if (thinking)
        body += ",\"thinking\":{\"type\":\"adaptive\"},\"output_config\":{\"effort\":\"low\"}";
    if (streaming)
        body += ",\"stream\":true";
    body += "}";
    return body;
}

// The reply with the prefilled brace put back, when the model did not repeat it.
std::string restoredReply(const std::string& reply, bool prefill)
{
    return prefill && !startsWithBrace(reply) ? "{" + reply : reply;
}

} // namespace

juce::String AnthropicProvider::defaultApiRoot()
{
    return "https://api.anthropic.com";
}

AnthropicProvider::AnthropicProvider(juce::String apiRoot) : apiRoot_(std::move(apiRoot)) {}

juce::String AnthropicProvider::id() const
{
    return "anthropic";
}

juce::String AnthropicProvider::displayName() const
{
    return "Anthropic Claude";
}

bool AnthropicProvider::requiresNetwork() const
{
    return true;
}

juce::StringArray AnthropicProvider::availableModels() const
{
    return {"claude-sonnet-5", "claude-haiku-4-5", "claude-opus-5"};
}

juce::String AnthropicProvider::defaultModel() const
{
    return fallbackModel;
}

ProviderResponse AnthropicProvider::fetch(const ProviderRequest& request, std::atomic<bool>& cancel)
{
    const auto model = request.model.isEmpty() ? juce::String(fallbackModel) : request.model;
    return send(request.apiKey, model, request.systemPrompt, request.userPrompt, request.timeoutMs,
                8192, true, cancel, request.onText, apiRoot_);
}

ProviderResponse AnthropicProvider::testConnection(const juce::String& apiKey,
                                                   const juce::String& model, int timeoutMs,
                                                   std::atomic<bool>& cancel)
{
    const auto chosen = model.isEmpty() ? juce::String(fallbackModel) : model;
    return send(apiKey, chosen, {}, connectionTestPrompt, timeoutMs, 1024, false, cancel, {},
                apiRoot_);
}

ProviderResponse AnthropicProvider::send(const juce::String& apiKey, const juce::String& model,
                                         const juce::String& systemText,
                                         const juce::String& userText, int timeoutMs,
                                         int outputLimit, bool prefillWanted,
                                         std::atomic<bool>& cancel, const TextReader& onText,
                                         const juce::String& apiRoot)
{
    ProviderResponse response;
    response.model = model;
    if (apiKey.isEmpty())
    {
        response.errorKind = static_cast<int>(ProviderErrorKind::NoKey);
        response.error = "No Anthropic key. Add one in Settings.";
        return response;
    }

    const bool prefill = prefillWanted && prefillAccepted(model);
    const bool streaming = static_cast<bool>(onText);

    juce::StringPairArray headers; // keys compared ignoring case
    headers.set("Content-Type", "application/json");
    headers.set("x-api-key", apiKey);
    headers.set("anthropic-version", "2023-06-01");

    // Stream state for this one request.
    ServerSentEventLines lines;
    std::string collected;
    std::string shown; // collected with the brace restored, once visible text has arrived
    std::string stopReason;
    std::optional<std::string> streamError;
    HttpPoster::ChunkReader reader;
    if (streaming)
    {
        reader = [&](const char* bytes, int count)
        {
            lines.append(bytes, count,
                         [&](std::string_view payload)
                         {
                             const auto event = JsonValue::parse(payload);
                             if (!event)
                                 return;
                             const auto* type = event->find("type");
                             const auto kind = type != nullptr ? type->asString("") : "";
                             if (kind == "content_block_delta")
                             {
                                 const auto* delta = event->find("delta");
                                 const auto* text = delta ? delta->find("text") : nullptr;
                                 if (text == nullptr)
                                     return;
                                 const auto piece = text->asString("");
                                 collected += piece;
                                 // Whether the brace goes back in front is settled by the
                                 // first visible character; from then on the shown text only
                                 // grows, so the reader never rescans it.
                                 if (shown.empty())
                                 {
                                     if (!collected.empty() &&
                                         collected.find_first_not_of(" \t\r\n\v\f") !=
                                             std::string::npos)
                                         shown = restoredReply(collected, prefill);
                                 }
                                 else
                                 {
                                     shown += piece;
                                 }
                                 if (!shown.empty())
                                     onText(shown);
                             }
                             else if (kind == "message_delta")
                             {
                                 const auto* delta = event->find("delta");
                                 const auto* reason = delta ? delta->find("stop_reason") : nullptr;
                                 if (reason != nullptr)
                                     stopReason = reason->asString("");
                             }
                             else if (kind == "error")
                             {
                                 const auto* error = event->find("error");
                                 const auto* message = error ? error->find("message") : nullptr;
                                 if (message != nullptr)
                                     streamError = message->asString("");
                             }
                         });
        };
    }

    const auto body = requestBody(model, outputLimit, systemText, userText, prefill,
                                  thinksAdaptively(model), streaming);
    const auto posted = HttpPoster::post(apiRoot + "/v1/messages", fromUtf8(body), headers,
                                         timeoutMs, cancel, reader);
    if (!posted.ok)
    {
        response.errorKind = posted.errorKind;
        response.error = posted.error;
        return response;
    }

    std::string reply;
    if (streaming)
    {
        if (streamError)
        {
            response.errorKind = badResponse;
            response.error = "Claude: " + fromUtf8(*streamError);
            return response;
        }
        reply = collected;
    }
    else
    {
        const auto parsed = JsonValue::parse(posted.body.toStdString());
        if (!parsed)
        {
            response.errorKind = badResponse;
            response.error = "Claude returned a body that was not JSON.";
            return response;
        }
        const auto* error = parsed->find("error");
        if (const auto* message = error ? error->find("message") : nullptr)
        {
            response.errorKind = badResponse;
            response.error = "Claude: " + fromUtf8(message->asString(""));
            return response;
        }
        const auto* content = parsed->find("content");
        const auto* reason = parsed->find("stop_reason");
        const bool refused = reason != nullptr && reason->asString("") == "refusal";
        if (!refused && (content == nullptr || content->kind != JsonValue::Kind::Array ||
                         content->items.empty()))
        {
            response.errorKind = badResponse;
            response.error = "Claude returned no content blocks.";
            return response;
        }
        if (content != nullptr && content->kind == JsonValue::Kind::Array)
            for (const auto& block : content->items)
                if (const auto* text = block.find("text"))
                    reply += text->asString(""); // thinking and tool blocks carry no text
        if (const auto* reason = parsed->find("stop_reason"))
            stopReason = reason->asString("");
    }

    if (stopReason == "refusal")
    {
        response.errorKind = badResponse;
        response.error = "Claude declined to answer (stop reason: refusal).";
        return response;
    }

    if (reply.empty())
    {
        response.errorKind = badResponse;
        response.error = "Claude returned an empty answer.";
        return response;
    }
    response.ok = true;
    response.text = fromUtf8(restoredReply(reply, prefill));
    response.cutOff = stopReason == "max_tokens";
    return response;
}

} // namespace lumvey

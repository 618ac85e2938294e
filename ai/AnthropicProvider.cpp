/*
 * Sends a prompt to the Messages API and turns the reply into a ProviderResponse. fetch and
 * testConnection both pick a model, the default when none is named, and go through send. send
 * builds the JSON body, fills a StreamedJsonRequest and hands it, with an AnthropicReader, to
 * sendStreamedJson. The body asks for a stream only when a text callback is given. For models that
 * accept it the reply is prefilled with an opening brace, and the reader puts that brace back both
 * in the text shown while streaming and in the final text.
 */
#include "ai/AnthropicProvider.h"

#include "ai/OutputFormatPrompt.h"
#include "ai/ProviderText.h"
#include "ai/StreamedJsonRequest.h"

#include <optional>

namespace lumvey
{
namespace
{

constexpr const char* fallbackModel = "claude-sonnet-5";

bool prefillAccepted(const juce::String& model)
{
    // Matched by substring, so any name holding "sonnet-5" or "opus-5" gets no prefill and every
    // other name does, unknown ones included: "claude-haiku-4-5" gives true.
    return !model.contains("sonnet-5") && !model.contains("opus-5");
}

bool thinksAdaptively(const juce::String& model)
{
    // A substring test against each family: "claude-opus-4-6" matches "-4-6" and asks for adaptive
    // thinking, while "claude-haiku-4-5" matches none and sends no thinking block.
    for (const char* family : {"sonnet-5", "opus-5", "fable-5", "-4-6", "-4-7", "-4-8"})
        if (model.contains(family))
            return true;
    return false;
}

std::string requestBody(const juce::String& model, int outputLimit, const juce::String& system,
                        const juce::String& user, bool prefill, bool thinking, bool streaming)
{
    // Built by concatenation; each outside string passes through jsonEscaped, so quotes and
    // newlines in the prompts stay inside their JSON strings.
    std::string body = "{\"model\":\"" + jsonEscaped(model) + "\",";
    body += "\"max_tokens\":" + std::to_string(outputLimit) + ",";
    body += "\"system\":\"" + jsonEscaped(outputFormatSystemPrompt(system)) + "\",";
    body += "\"messages\":[{\"role\":\"user\",\"content\":\"" + jsonEscaped(user) + "\"}";
    // The prefill is a second, assistant message holding only "{", which the model continues from,
    // so the brace is missing from its reply.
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
    // With prefill on, a reply such as "key":"C"} becomes {"key":"C"}; a reply that already starts
    // with a brace, or any reply with prefill off, comes back unchanged.
    return prefill && !startsWithBrace(reply) ? "{" + reply : reply;
}

// Messages API events and replies.
class AnthropicReader : public StreamedJsonReader
{
public:
    explicit AnthropicReader(bool prefill) : prefill_(prefill) {}

    const std::string* readEvent(const JsonValue& event, ServiceAnswer& answer) override
    {
        const auto* type = event.find("type");
        const auto kind = type != nullptr ? type->asString("") : "";
        if (kind == "content_block_delta")
        {
            const auto* delta = event.find("delta");
            const auto* text = delta ? delta->find("text") : nullptr;
            if (text == nullptr)
                return nullptr;
            const auto piece = text->asString("");
            answer.text += piece;
            // Whether the brace goes back in front is settled by the first visible character;
            // from then on the shown text only grows, so the reader never rescans it.
            if (shown_.empty())
            {
                // Until some non-whitespace text has arrived the reader returns null, so blank
                // text is never shown; the first visible piece fixes shown_ from all the text so
                // far.
                if (answer.text.find_first_not_of(" \t\r\n\v\f") != std::string::npos)
                    shown_ = restoredReply(answer.text, prefill_);
            }
            else
            {
                shown_ += piece;
            }
            return shown_.empty() ? nullptr : &shown_;
        }
        // The stop reason arrives in its own message_delta event, apart from the text, and is kept
        // in answer.stopReason.
        if (kind == "message_delta")
        {
            const auto* delta = event.find("delta");
            if (const auto* reason = delta ? delta->find("stop_reason") : nullptr)
                answer.stopReason = reason->asString("");
        }
        return nullptr;
    }

    std::optional<juce::String> readWhole(const JsonValue& reply, ServiceAnswer& answer) override
    {
        const auto* content = reply.find("content");
        const auto* reason = reply.find("stop_reason");
        const bool refused = reason != nullptr && reason->asString("") == "refusal";
        const bool blocks = content != nullptr && content->kind == JsonValue::Kind::Array;
        // A refusal may come with no content blocks and is then left for withheldReason to report.
        // Otherwise a missing or empty content array is an error: stop reason "end_turn" with
        // content [] gives "Claude returned no content blocks."
        if (!refused && (!blocks || content->items.empty()))
            return juce::String("Claude returned no content blocks.");
        if (blocks)
            for (const auto& block : content->items)
                if (const auto* text = block.find("text"))
                    answer.text += text->asString(""); // thinking and tool blocks carry no text
        if (reason != nullptr)
            answer.stopReason = reason->asString("");
        return std::nullopt;
    }

    std::optional<juce::String> withheldReason(const ServiceAnswer& answer) const override
    {
        if (answer.stopReason == "refusal")
            return juce::String("Claude declined to answer (stop reason: refusal).");
        return std::nullopt;
    }

    std::string finalText(const ServiceAnswer& answer) const override
    {
        // The whole answer gets its brace back by the same rule as the streamed text.
        return restoredReply(answer.text, prefill_);
    }

private:
    bool prefill_;
    std::string shown_; // the text with the brace restored, once visible text has arrived
};

} // namespace

juce::String AnthropicProvider::defaultApiRoot()
{
    return "https://api.anthropic.com";
}

AnthropicProvider::AnthropicProvider(juce::String apiRoot)
    : CataloguedProvider("anthropic"), apiRoot_(std::move(apiRoot))
{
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
    // Generation asks for up to 8192 output tokens with prefill wanted, and streams when the
    // request carries an onText callback.
    const auto model = request.model.isEmpty() ? juce::String(fallbackModel) : request.model;
    return send(request.apiKey, model, request.systemPrompt, request.userPrompt, request.timeoutMs,
                8192, true, cancel, request.onText);
}

ProviderResponse AnthropicProvider::testConnection(const juce::String& apiKey,
                                                   const juce::String& model, int timeoutMs,
                                                   std::atomic<bool>& cancel)
{
    const auto chosen = model.isEmpty() ? juce::String(fallbackModel) : model;
    // The connection test sends no system text, caps output at 1024 tokens, never prefills and
    // passes no callback, so it reads one whole reply.
    return send(apiKey, chosen, {}, connectionTestPrompt, timeoutMs, 1024, false, cancel, {});
}

ProviderResponse AnthropicProvider::send(const juce::String& apiKey, const juce::String& model,
                                         const juce::String& systemText,
                                         const juce::String& userText, int timeoutMs,
                                         int outputLimit, bool prefillWanted,
                                         std::atomic<bool>& cancel,
                                         const ProviderRequest::TextReader& onText)
{
    // Prefill needs both the caller's wish and a model that accepts it. The reader gets the same
    // value, so it restores the brace only when one was sent.
    const bool prefill = prefillWanted && prefillAccepted(model);

    StreamedJsonRequest request;
    request.serviceName = "Claude";
    request.keyOwner = "Anthropic";
    request.apiKey = apiKey;
    request.model = model;
    request.url = apiRoot_ + "/v1/messages";
    request.headers.set("x-api-key", apiKey);
    request.headers.set("anthropic-version", "2023-06-01");
    request.body = requestBody(model, outputLimit, systemText, userText, prefill,
                               thinksAdaptively(model), static_cast<bool>(onText));
    request.timeoutMs = timeoutMs;
    request.cutOffReason = "max_tokens";

    // A fresh reader for each request, so shown_ starts empty every time send runs.
    AnthropicReader reader(prefill);
    return sendStreamedJson(request, reader, cancel, onText);
}

} // namespace lumvey

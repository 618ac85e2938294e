#include "ai/OpenAiCompatibleProvider.h"

#include "ai/HttpDebugLog.h"
#include "ai/HttpPoster.h"
#include "ai/HttpTransfer.h"
#include "ai/OutputFormatPrompt.h"
#include "ai/ProviderText.h"
#include "ai/ServerSentEvents.h"
#include "core/JsonValue.h"

#include <cstdlib>
#include <optional>

namespace lumvey
{
namespace
{

constexpr int badResponse = static_cast<int>(ProviderErrorKind::BadResponse);
constexpr int modelListTimeoutMs = 800;

juce::String withoutTrailingSlashes(juce::String address)
{
    while (address.endsWithChar('/'))
        address = address.dropLastCharacters(1);
    return address;
}

std::string requestBody(const juce::String& model, const juce::String& system,
                        const juce::String& user, const std::string& limitField, int outputLimit,
                        bool reasoningEffort, bool streaming)
{
    std::string body = "{\"model\":\"" + jsonEscaped(model) + "\",";
    body += "\"messages\":[";
    body += "{\"role\":\"system\",\"content\":\"" + jsonEscaped(outputFormatSystemPrompt(system)) +
            "\"},";
    body += "{\"role\":\"user\",\"content\":\"" + jsonEscaped(user) + "\"}],";
    body += "\"response_format\":{\"type\":\"json_object\"},";
    body += "\"" + limitField + "\":" + std::to_string(outputLimit);
    if (reasoningEffort)
        body += ",\"reasoning_effort\":\"low\"";
    if (streaming)
        body += ",\"stream\":true";
    body += "}";
    return body;
}

const JsonValue* firstChoice(const JsonValue& value)
{
    const auto* choices = value.find("choices");
    if (choices == nullptr || choices->kind != JsonValue::Kind::Array || choices->items.empty())
        return nullptr;
    return &choices->items.front();
}

const JsonValue* errorMessage(const JsonValue& value)
{
    const auto* error = value.find("error");
    return error != nullptr ? error->find("message") : nullptr;
}

// A text member of the object, or "" when absent or null.
std::string textOf(const JsonValue* object, std::string_view name)
{
    const auto* member = object != nullptr ? object->find(name) : nullptr;
    return member != nullptr ? member->asString("") : std::string();
}

} // namespace

bool OpenAiCompatibleProvider::requiresNetwork() const
{
    return true;
}

ProviderResponse OpenAiCompatibleProvider::fetch(const ProviderRequest& request,
                                                 std::atomic<bool>& cancel)
{
    const auto model = modelOrDefault(request.model, cancel);
    return send(request.apiKey, model, request.systemPrompt, request.userPrompt, request.timeoutMs,
                8192, cancel, request.onText);
}

ProviderResponse OpenAiCompatibleProvider::testConnection(const juce::String& apiKey,
                                                          const juce::String& model, int timeoutMs,
                                                          std::atomic<bool>& cancel)
{
    const auto chosen = modelOrDefault(model, cancel);
    return send(apiKey, chosen, {}, connectionTestPrompt, timeoutMs, 1024, cancel, {});
}

juce::String OpenAiCompatibleProvider::modelOrDefault(const juce::String& model,
                                                      std::atomic<bool>&) const
{
    return model.isEmpty() ? defaultModel() : model;
}

ProviderResponse OpenAiCompatibleProvider::send(const juce::String& apiKey,
                                                const juce::String& model,
                                                const juce::String& systemText,
                                                const juce::String& userText, int timeoutMs,
                                                int outputLimit, std::atomic<bool>& cancel,
                                                const TextReader& onText) const
{
    ProviderResponse response;
    response.model = model;
    const auto name = displayName();
    if (requiresKey() && apiKey.isEmpty())
    {
        response.errorKind = static_cast<int>(ProviderErrorKind::NoKey);
        response.error = "No " + name + " key. Add one in Settings.";
        return response;
    }

    juce::StringPairArray headers; // keys compared ignoring case
    headers.set("Content-Type", "application/json");
    if (apiKey.isNotEmpty())
        headers.set("Authorization", "Bearer " + apiKey);

    const bool streaming = static_cast<bool>(onText);
    ServerSentEventLines lines;
    std::string collected;
    std::string refusal;      // the model's explanation when it refuses, in pieces
    std::string finishReason; // the last one given
    std::optional<std::string> streamError;
    HttpPoster::ChunkReader reader;
    if (streaming)
    {
        reader = [&](const char* bytes, int count)
        {
            lines.append(bytes, count,
                         [&](std::string_view payload)
                         {
                             if (payload == "[DONE]")
                                 return;
                             const auto event = JsonValue::parse(payload);
                             if (!event)
                                 return;
                             if (const auto* message = errorMessage(*event))
                             {
                                 streamError = message->asString("");
                                 return;
                             }
                             const auto* choice = firstChoice(*event);
                             if (const auto reason = textOf(choice, "finish_reason");
                                 !reason.empty())
                                 finishReason = reason;
                             const auto* delta = choice ? choice->find("delta") : nullptr;
                             refusal += textOf(delta, "refusal");
                             const auto text = textOf(delta, "content");
                             if (text.empty())
                                 return; // role-only and finishing chunks
                             collected += text;
                             onText(collected);
                         });
        };
    }

    const auto body = requestBody(model, systemText, userText, outputLimitField(), outputLimit,
                                  supportsReasoningEffort(), streaming);
    const auto posted = HttpPoster::post(baseUrl() + "/chat/completions", fromUtf8(body), headers,
                                         timeoutMs, cancel, reader);
    if (!posted.ok)
    {
        response.errorKind = posted.errorKind;
        response.error = posted.error;
        if (posted.status == 403 && forbiddenMeansRefusedInput())
        {
            // A moderation block: the key is fine, the service refused what was asked.
            const auto message = JsonValue::extractApiErrorMessage(posted.body.toStdString());
            response.errorKind = badResponse;
            response.error = message.empty() ? name + " refused the input (HTTP 403)."
                                             : name + " refused the input: " + fromUtf8(message);
        }
        return response;
    }

    std::string reply;
    if (streaming)
    {
        if (streamError)
        {
            response.errorKind = badResponse;
            response.error = name + ": " + fromUtf8(*streamError);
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
            response.error = name + " returned a body that was not JSON.";
            return response;
        }
        if (const auto* message = errorMessage(*parsed))
        {
            response.errorKind = badResponse;
            response.error = name + ": " + fromUtf8(message->asString(""));
            return response;
        }
        const auto* choice = firstChoice(*parsed);
        if (choice == nullptr)
        {
            response.errorKind = badResponse;
            response.error = name + " returned no choices.";
            return response;
        }
        const auto* message = choice->find("message");
        reply = textOf(message, "content"); // null content reads as ""
        refusal = textOf(message, "refusal");
        finishReason = textOf(choice, "finish_reason");
    }

    if (!refusal.empty())
    {
        response.errorKind = badResponse;
        response.error = name + " refused the request: " + fromUtf8(refusal);
        return response;
    }
    if (reply.empty())
    {
        response.errorKind = badResponse;
        response.error = name + " returned an empty answer.";
        return response;
    }
    response.ok = true;
    response.text = fromUtf8(reply);
    response.cutOff = finishReason == "length";
    return response;
}

std::string OpenAiCompatibleProvider::outputLimitField() const
{
    return "max_tokens";
}

bool OpenAiCompatibleProvider::forbiddenMeansRefusedInput() const
{
    return false;
}

// --- OpenAI -------------------------------------------------------------------------------

juce::String OpenAiProvider::defaultApiRoot()
{
    return "https://api.openai.com";
}

OpenAiProvider::OpenAiProvider(juce::String apiRoot) : apiRoot_(std::move(apiRoot)) {}

juce::String OpenAiProvider::id() const
{
    return "openai";
}

juce::String OpenAiProvider::displayName() const
{
    return "OpenAI";
}

juce::StringArray OpenAiProvider::availableModels() const
{
    return {"gpt-5.6-terra", "gpt-5.6-luna", "gpt-5.5", "gpt-6-astra"};
}

juce::String OpenAiProvider::defaultModel() const
{
    return "gpt-5.6-terra";
}

juce::String OpenAiProvider::baseUrl() const
{
    return withoutTrailingSlashes(apiRoot_) + "/v1";
}

bool OpenAiProvider::supportsReasoningEffort() const
{
    return true;
}

std::string OpenAiProvider::outputLimitField() const
{
    return "max_completion_tokens";
}

// --- Ollama Cloud -------------------------------------------------------------------------

juce::String OllamaCloudProvider::defaultApiRoot()
{
    return "https://ollama.com";
}

OllamaCloudProvider::OllamaCloudProvider(juce::String apiRoot) : apiRoot_(std::move(apiRoot)) {}

juce::String OllamaCloudProvider::id() const
{
    return "ollama_cloud";
}

juce::String OllamaCloudProvider::displayName() const
{
    return "Ollama Cloud";
}

juce::StringArray OllamaCloudProvider::availableModels() const
{
    return {"gpt-oss:120b", "gemma4:31b", "nemotron-3-super", "gpt-oss:20b"};
}

juce::String OllamaCloudProvider::defaultModel() const
{
    return "gpt-oss:120b";
}

juce::String OllamaCloudProvider::baseUrl() const
{
    return withoutTrailingSlashes(apiRoot_) + "/v1";
}

bool OllamaCloudProvider::supportsReasoningEffort() const
{
    return false;
}

// --- OpenRouter ---------------------------------------------------------------------------

juce::String OpenRouterProvider::defaultApiRoot()
{
    return "https://openrouter.ai";
}

OpenRouterProvider::OpenRouterProvider(juce::String apiRoot) : apiRoot_(std::move(apiRoot)) {}

juce::String OpenRouterProvider::id() const
{
    return "openrouter";
}

juce::String OpenRouterProvider::displayName() const
{
    return "OpenRouter";
}

juce::StringArray OpenRouterProvider::availableModels() const
{
    return {"openrouter/free", "google/gemma-4-31b-it:free",
            "nvidia/nemotron-3-super-120b-a12b:free", "nex-agi/nex-n2.5-pro:free"};
}

juce::String OpenRouterProvider::defaultModel() const
{
    return "openrouter/free";
}

juce::String OpenRouterProvider::baseUrl() const
{
    return withoutTrailingSlashes(apiRoot_) + "/api/v1";
}

bool OpenRouterProvider::supportsReasoningEffort() const
{
    return false;
}

bool OpenRouterProvider::forbiddenMeansRefusedInput() const
{
    return true;
}

// --- local Ollama -------------------------------------------------------------------------

OllamaProvider::OllamaProvider(juce::String apiRoot) : apiRoot_(std::move(apiRoot)) {}

juce::String OllamaProvider::id() const
{
    return "ollama";
}

juce::String OllamaProvider::displayName() const
{
    return "Ollama (local)";
}

bool OllamaProvider::requiresKey() const
{
    return false;
}

juce::String OllamaProvider::baseUrl() const
{
    auto root = apiRoot_;
    if (root.isEmpty())
    {
        const char* variable = std::getenv("LUMVEY_OLLAMA_URL");
        root = juce::String::fromUTF8(variable != nullptr ? variable : "").trim();
    }
    if (root.isEmpty())
        root = "http://localhost:11434";
    return withoutTrailingSlashes(root) + "/v1";
}

bool OllamaProvider::supportsReasoningEffort() const
{
    return false;
}

juce::StringArray OllamaProvider::availableModels() const
{
    return listModels(nullptr);
}

juce::String OllamaProvider::modelOrDefault(const juce::String& model,
                                            std::atomic<bool>& cancel) const
{
    return model.isEmpty() ? listModels(&cancel)[0] : model;
}

juce::StringArray OllamaProvider::listModels(const std::atomic<bool>* cancel) const
{
    const auto address = baseUrl() + "/models";

    HttpTransferRequest request;
    request.method = "GET";
    request.url = address.toStdString();
    request.headerLines.push_back("User-Agent: Lumvey/0.1");
    request.timeoutMs = modelListTimeoutMs;
    // A server that drips its answer must not hold the caller past the limit either.
    request.totalTimeoutMs = modelListTimeoutMs;
    request.maxRedirects = 3;
    request.cancel = cancel;
    const auto outcome = performHttpTransfer(request);

    juce::StringArray models;
    if (outcome.responded)
    {
        const auto body = juce::String::createStringFromData(outcome.body.data(),
                                                             static_cast<int>(outcome.body.size()));
        debugLog("GET " + address + " -> " + juce::String(outcome.status) + ", " +
                 juce::String(static_cast<juce::int64>(body.getNumBytesAsUTF8())) + " bytes");

        const bool complete = outcome.end == HttpTransferEnd::Complete;
        if (complete && outcome.status >= 200 && outcome.status <= 299)
        {
            const auto parsed = JsonValue::parse(body.toStdString());
            const auto* data = parsed ? parsed->find("data") : nullptr;
            if (data != nullptr && data->kind == JsonValue::Kind::Array)
                for (const auto& entry : data->items)
                    if (const auto* id = entry.find("id"))
                        models.addIfNotAlreadyThere(fromUtf8(id->asString("")));
            models.sort(true);
        }
    }
    else
    {
        debugLog("GET " + address + " -> no stream (status " + juce::String(outcome.status) + ")");
    }

    if (models.isEmpty())
        return {"llama3.2", "qwen2.5", "mistral", "gemma3"};
    return models;
}

juce::String OllamaProvider::defaultModel() const
{
    return availableModels()[0];
}

} // namespace lumvey

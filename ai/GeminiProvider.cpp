#include "ai/GeminiProvider.h"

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

constexpr const char* fallbackModel = "gemini-3.6-flash";
constexpr int badResponse = static_cast<int>(ProviderErrorKind::BadResponse);

const juce::StringArray& knownModels()
{
    static const juce::StringArray models{"gemini-3.6-flash", "gemini-3.8-flash",
                                          "gemini-3.7-flash", "gemini-3.5-flash-lite"};
    return models;
}

juce::String knownModelOrDefault(const juce::String& model)
{
    return knownModels().contains(model, false) ? model : juce::String(fallbackModel);
}

// The answer shape, for the service to hold the model to.
constexpr const char* responseSchema =
    "\"type\":\"object\","
    "\"properties\":{"
    "\"key\":{\"type\":\"string\"},"
    "\"mode\":{\"type\":\"string\"},"
    "\"bpm\":{\"type\":\"integer\"},"
    "\"timeSignature\":{\"type\":\"string\"},"
    "\"analysis\":{\"type\":\"string\"},"
    "\"description\":{\"type\":\"string\"},"
    "\"chords\":{\"type\":\"array\",\"items\":{"
    "\"type\":\"object\","
    "\"properties\":{"
    "\"symbol\":{\"type\":\"string\"},"
    "\"degree\":{\"type\":\"string\"},"
    "\"startBeat\":{\"type\":\"number\"},"
    "\"beats\":{\"type\":\"number\"}},"
    "\"required\":[\"symbol\",\"startBeat\",\"beats\"]}}},"
    "\"propertyOrdering\":[\"key\",\"mode\",\"bpm\",\"timeSignature\",\"analysis\","
    "\"description\",\"chords\"],"
    "\"required\":[\"chords\"]";

std::string requestBody(const juce::String& model, const juce::String& system,
                        const juce::String& user, int outputLimit, bool schema)
{
    const bool deeper = model.contains("3.7-flash") || model.contains("3.8-flash");
    std::string body = "{\"systemInstruction\":{\"parts\":[{\"text\":\"" +
                       jsonEscaped(outputFormatSystemPrompt(system)) + "\"}]},";
    body +=
        "\"contents\":[{\"role\":\"user\",\"parts\":[{\"text\":\"" + jsonEscaped(user) + "\"}]}],";
    body += "\"generationConfig\":{";
    body += "\"maxOutputTokens\":" + std::to_string(outputLimit) + ",";
    body += "\"responseMimeType\":\"application/json\",";
    body += std::string("\"thinkingConfig\":{\"thinkingLevel\":\"") + (deeper ? "low" : "minimal") +
            "\"}";
    if (schema)
        body += std::string(",\"responseSchema\":{") + responseSchema + "}";
    body += "}}";
    return body;
}

const JsonValue* firstCandidate(const JsonValue& value)
{
    const auto* candidates = value.find("candidates");
    if (candidates == nullptr || candidates->kind != JsonValue::Kind::Array ||
        candidates->items.empty())
        return nullptr;
    return &candidates->items.front();
}

const JsonValue* errorMessage(const JsonValue& value)
{
    const auto* error = value.find("error");
    return error != nullptr ? error->find("message") : nullptr;
}

// Appends the text of every part of the candidate that is not a thought; true when at least one
// such part carried a "text" member.
bool collectAnswerText(const JsonValue& candidate, std::string& collected)
{
    const auto* content = candidate.find("content");
    const auto* parts = content ? content->find("parts") : nullptr;
    if (parts == nullptr || parts->kind != JsonValue::Kind::Array)
        return false;
    bool found = false;
    for (const auto& part : parts->items)
    {
        const auto* thought = part.find("thought");
        if (thought != nullptr && thought->asBool(false))
            continue;
        if (const auto* text = part.find("text"))
        {
            collected += text->asString("");
            found = true;
        }
    }
    return found;
}

bool isOverloaded(const ProviderResponse& response)
{
    return !response.ok && response.errorKind == badResponse &&
           (response.error.contains("HTTP 503") || response.error.contains("high demand"));
}

} // namespace

juce::String GeminiProvider::defaultApiRoot()
{
    return "https://generativelanguage.googleapis.com";
}

GeminiProvider::GeminiProvider(juce::String apiRoot) : apiRoot_(std::move(apiRoot)) {}

juce::String GeminiProvider::id() const
{
    return "gemini";
}

juce::String GeminiProvider::displayName() const
{
    return "Google Gemini";
}

bool GeminiProvider::requiresNetwork() const
{
    return true;
}

juce::StringArray GeminiProvider::availableModels() const
{
    return knownModels();
}

juce::String GeminiProvider::defaultModel() const
{
    return fallbackModel;
}

juce::String GeminiProvider::resolveModel(const juce::String& model) const
{
    return knownModelOrDefault(model);
}

ProviderResponse GeminiProvider::fetch(const ProviderRequest& request, std::atomic<bool>& cancel)
{
    const auto first =
        resolveModel(request.model.isEmpty() ? juce::String(fallbackModel) : request.model);
    juce::StringArray chain{first};
    for (const auto& model : availableModels())
        chain.addIfNotAlreadyThere(model);

    ProviderResponse response;
    for (const auto& model : chain)
    {
        response = send(request.apiKey, model, request.systemPrompt, request.userPrompt,
                        request.timeoutMs, 8192, true, cancel, request.onText, apiRoot_);
        if (!isOverloaded(response) || cancel.load())
            return response;
    }
    return response;
}

ProviderResponse GeminiProvider::testConnection(const juce::String& apiKey,
                                                const juce::String& model, int timeoutMs,
                                                std::atomic<bool>& cancel)
{
    const auto chosen = model.isEmpty() ? juce::String(fallbackModel) : model;
    return send(apiKey, chosen, {}, connectionTestPrompt, timeoutMs, 1024, false, cancel, {},
                apiRoot_);
}

ProviderResponse GeminiProvider::send(const juce::String& apiKey, const juce::String& model,
                                      const juce::String& systemText, const juce::String& userText,
                                      int timeoutMs, int outputLimit, bool schemaWanted,
                                      std::atomic<bool>& cancel, const TextReader& onText,
                                      const juce::String& apiRoot)
{
    ProviderResponse response;
    response.model = model;
    if (apiKey.isEmpty())
    {
        response.errorKind = static_cast<int>(ProviderErrorKind::NoKey);
        response.error = "No Gemini key. Add one in Settings.";
        return response;
    }

    const auto chosen = knownModelOrDefault(model);
    response.model = chosen;
    const bool streaming = static_cast<bool>(onText);

    juce::StringPairArray headers; // keys compared ignoring case
    headers.set("Content-Type", "application/json");
    headers.set("x-goog-api-key", apiKey);

    const auto address = apiRoot + "/v1beta/models/" + juce::URL::addEscapeChars(chosen, false) +
                         (streaming ? ":streamGenerateContent?alt=sse" : ":generateContent");

    ServerSentEventLines lines;
    std::string collected;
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
                             if (const auto* message = errorMessage(*event))
                             {
                                 streamError = message->asString("");
                                 return;
                             }
                             const auto* candidate = firstCandidate(*event);
                             if (candidate != nullptr && collectAnswerText(*candidate, collected))
                                 onText(collected);
                         });
        };
    }

    const auto body = requestBody(chosen, systemText, userText, outputLimit, schemaWanted);
    const auto posted =
        HttpPoster::post(address, fromUtf8(body), headers, timeoutMs, cancel, reader);
    if (!posted.ok)
    {
        response.errorKind = posted.errorKind;
        response.error = posted.error;
        return response;
    }

    if (streaming)
    {
        if (streamError)
        {
            response.errorKind = badResponse;
            response.error = "Gemini: " + fromUtf8(*streamError);
        }
        else if (collected.empty())
        {
            response.errorKind = badResponse;
            response.error = "Gemini returned an empty answer.";
        }
        else
        {
            response.ok = true;
            response.text = fromUtf8(collected);
        }
        return response;
    }

    const auto parsed = JsonValue::parse(posted.body.toStdString());
    if (!parsed)
    {
        response.errorKind = badResponse;
        response.error = "Gemini returned a body that was not JSON.";
        return response;
    }
    if (const auto* message = errorMessage(*parsed))
    {
        response.errorKind = badResponse;
        response.error = "Gemini: " + fromUtf8(message->asString(""));
        return response;
    }
    if (const auto* candidate = firstCandidate(*parsed))
    {
        std::string reply;
        collectAnswerText(*candidate, reply);
        if (!reply.empty())
        {
            response.ok = true;
            response.text = fromUtf8(reply);
            return response;
        }
        const auto* finish = candidate->find("finishReason");
        const auto reason = finish ? finish->asString("") : std::string("unknown");
        response.errorKind = badResponse;
        response.error =
            "Gemini returned an empty answer (finish reason: " + fromUtf8(reason) + ").";
        return response;
    }
    const auto* feedback = parsed->find("promptFeedback");
    if (const auto* blocked = feedback ? feedback->find("blockReason") : nullptr)
    {
        response.errorKind = badResponse;
        response.error = "Gemini declined the prompt (" + fromUtf8(blocked->asString("")) + ").";
        return response;
    }
    response.errorKind = badResponse;
    response.error = "Gemini returned no candidates.";
    return response;
}

} // namespace lumvey

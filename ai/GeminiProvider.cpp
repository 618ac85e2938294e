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

// An error object of the service: {"error": {"code": ..., "message": ..., "status": ...}}.
struct ServiceError
{
    std::string message;
    bool overloaded = false; // code 503 or status UNAVAILABLE: another model may answer
    bool keyInvalid = false; // the reason API_KEY_INVALID among its details
};

std::optional<ServiceError> serviceErrorIn(const JsonValue& value)
{
    const auto* error = value.find("error");
    if (error == nullptr || error->kind != JsonValue::Kind::Object)
        return std::nullopt;
    ServiceError read;
    if (const auto* message = error->find("message"))
        read.message = message->asString("");
    const auto* code = error->find("code");
    const auto* status = error->find("status");
    read.overloaded = (code != nullptr && code->asInt(0) == 503) ||
                      (status != nullptr && status->asString("") == "UNAVAILABLE");
    if (const auto* details = error->find("details"); details != nullptr)
        for (const auto& detail : details->items)
            if (const auto* reason = detail.find("reason");
                reason != nullptr && reason->asString("") == "API_KEY_INVALID")
                read.keyInvalid = true;
    return read;
}

// Finish reasons that mean the service withheld the answer.
bool withheld(const std::string& finishReason)
{
    return finishReason == "SAFETY" || finishReason == "RECITATION";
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
        bool overloaded = false;
        response =
            exchange(request.apiKey, model, request.systemPrompt, request.userPrompt,
                     request.timeoutMs, 8192, true, cancel, request.onText, apiRoot_, overloaded);
        if (!(overloaded || isOverloaded(response)) || cancel.load())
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
    bool overloaded = false;
    return exchange(apiKey, model, systemText, userText, timeoutMs, outputLimit, schemaWanted,
                    cancel, onText, apiRoot, overloaded);
}

ProviderResponse GeminiProvider::exchange(const juce::String& apiKey, const juce::String& model,
                                          const juce::String& systemText,
                                          const juce::String& userText, int timeoutMs,
                                          int outputLimit, bool schemaWanted,
                                          std::atomic<bool>& cancel, const TextReader& onText,
                                          const juce::String& apiRoot, bool& overloaded)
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
    std::string finishReason;
    std::string blockReason;
    // An error in the middle of a stream comes as a bare, pretty-printed JSON object over
    // several lines, not as a "data:" event; its lines are gathered from its opening brace on.
    std::string bareObject;
    std::optional<std::string> streamError;
    HttpPoster::ChunkReader reader;
    if (streaming)
    {
        reader = [&](const char* bytes, int count)
        {
            lines.append(
                bytes, count,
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
                    const auto* feedback = event->find("promptFeedback");
                    if (const auto* blocked = feedback ? feedback->find("blockReason") : nullptr)
                        blockReason = blocked->asString("");
                    const auto* candidate = firstCandidate(*event);
                    if (candidate == nullptr)
                        return;
                    if (const auto* finish = candidate->find("finishReason"))
                        finishReason = finish->asString("");
                    if (collectAnswerText(*candidate, collected))
                        onText(collected);
                },
                [&](std::string_view line)
                {
                    const auto first = line.find_first_not_of(" \t");
                    if (bareObject.empty() &&
                        (first == std::string_view::npos || line[first] != '{'))
                        return;
                    bareObject.append(line);
                    bareObject += '\n';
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
        // An invalid key comes as HTTP 400 with its reason among the error's details.
        if (posted.status == 400)
            if (const auto parsed = JsonValue::parse(posted.body.toStdString()))
                if (const auto error = serviceErrorIn(*parsed); error && error->keyInvalid)
                {
                    response.errorKind = static_cast<int>(ProviderErrorKind::KeyRejected);
                    response.error =
                        "That key was rejected (HTTP 400)" +
                        (error->message.empty() ? juce::String(". Check the key in Settings.")
                                                : ": " + fromUtf8(error->message));
                }
        return response;
    }

    if (streaming)
    {
        if (!bareObject.empty())
        {
            bareObject.append(lines.unfinishedLine());
            const auto object = JsonValue::extractObject(bareObject);
            const auto parsed = object ? JsonValue::parse(*object) : std::nullopt;
            if (const auto error = parsed ? serviceErrorIn(*parsed) : std::nullopt)
            {
                streamError = error->message;
                overloaded = error->overloaded;
            }
        }
        if (streamError)
        {
            response.errorKind = badResponse;
            response.error = "Gemini: " + fromUtf8(*streamError);
        }
        else if (!blockReason.empty())
        {
            response.errorKind = badResponse;
            response.error = "Gemini declined the prompt (" + fromUtf8(blockReason) + ").";
        }
        else if (withheld(finishReason))
        {
            response.errorKind = badResponse;
            response.error =
                "Gemini stopped the answer (finish reason: " + fromUtf8(finishReason) + ").";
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
            response.cutOff = finishReason == "MAX_TOKENS";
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
        const auto* finish = candidate->find("finishReason");
        const auto reason = finish ? finish->asString("") : std::string("unknown");
        if (withheld(reason))
        {
            response.errorKind = badResponse;
            response.error = "Gemini stopped the answer (finish reason: " + fromUtf8(reason) + ").";
            return response;
        }
        std::string reply;
        collectAnswerText(*candidate, reply);
        if (!reply.empty())
        {
            response.ok = true;
            response.text = fromUtf8(reply);
            response.cutOff = reason == "MAX_TOKENS";
            return response;
        }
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

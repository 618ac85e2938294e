#include "ai/OpenAiCompatibleProvider.h"

#include "ai/HttpDebugLog.h"
#include "ai/HttpTransfer.h"
#include "ai/LumveySettings.h"
#include "ai/OutputFormatPrompt.h"
#include "ai/ProviderText.h"
#include "ai/SettingsFolder.h"
#include "ai/StreamedJsonRequest.h"

#include <cstdlib>
#include <optional>

namespace lumvey
{
namespace
{

constexpr int modelListTimeoutMs = 800;
constexpr const char* localOllamaRoot = "http://localhost:11434";

const OpenAiCompatibleService& openAiService()
{
    static const OpenAiCompatibleService row{
        "openai",
        "https://api.openai.com",
        "/v1",
        {"gpt-5.6-terra", "gpt-5.6-luna", "gpt-5.5", "gpt-6-astra"},
        "max_completion_tokens",
        true,
        false};
    return row;
}

const OpenAiCompatibleService& ollamaCloudService()
{
    static const OpenAiCompatibleService row{
        "ollama_cloud", "https://ollama.com",
        "/v1",          {"gpt-oss:120b", "gemma4:31b", "nemotron-3-super", "gpt-oss:20b"},
        "max_tokens",   false,
        false};
    return row;
}

const OpenAiCompatibleService& openRouterService()
{
    static const OpenAiCompatibleService row{"openrouter",
                                             "https://openrouter.ai",
                                             "/api/v1",
                                             {"openrouter/free", "google/gemma-4-31b-it:free",
                                              "nvidia/nemotron-3-super-120b-a12b:free",
                                              "nex-agi/nex-n2.5-pro:free"},
                                             "max_tokens",
                                             false,
                                             true};
    return row;
}

// The root is found at each request (OllamaProvider::baseUrl); the models are what is offered
// when the server cannot list its own.
const OpenAiCompatibleService& localOllamaService()
{
    static const OpenAiCompatibleService row{
        "ollama",     "",    "/v1", {"llama3.2", "qwen2.5", "mistral", "gemma3"},
        "max_tokens", false, false};
    return row;
}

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

// A text member of the object, or "" when absent or null.
std::string textOf(const JsonValue* object, std::string_view name)
{
    const auto* member = object != nullptr ? object->find(name) : nullptr;
    return member != nullptr ? member->asString("") : std::string();
}

// Chat-completions events and replies.
class ChatReader : public StreamedJsonReader
{
public:
    ChatReader(juce::String serviceName, bool forbiddenMeansRefusedInput)
        : serviceName_(std::move(serviceName)),
          forbiddenMeansRefusedInput_(forbiddenMeansRefusedInput)
    {
    }

    const std::string* readEvent(const JsonValue& event, ServiceAnswer& answer) override
    {
        const auto* choice = firstChoice(event);
        if (const auto reason = textOf(choice, "finish_reason"); !reason.empty())
            answer.stopReason = reason;
        const auto* delta = choice ? choice->find("delta") : nullptr;
        refusal_ += textOf(delta, "refusal");
        const auto text = textOf(delta, "content");
        if (text.empty())
            return nullptr; // role-only and finishing chunks
        answer.text += text;
        return &answer.text;
    }

    std::optional<juce::String> readWhole(const JsonValue& reply, ServiceAnswer& answer) override
    {
        const auto* choice = firstChoice(reply);
        if (choice == nullptr)
            return serviceName_ + " returned no choices.";
        const auto* message = choice->find("message");
        answer.text = textOf(message, "content"); // null content reads as ""
        refusal_ = textOf(message, "refusal");
        answer.stopReason = textOf(choice, "finish_reason");
        return std::nullopt;
    }

    void readFailure(const HttpPoster::Result& posted, ProviderResponse& response) override
    {
        if (posted.status != 403 || !forbiddenMeansRefusedInput_)
            return;
        // A moderation block: the key is fine, the service refused what was asked.
        const auto message = JsonValue::extractApiErrorMessage(posted.body.toStdString());
        response.errorKind = errorKindValue(ProviderErrorKind::BadResponse);
        response.error = message.empty()
                             ? serviceName_ + " refused the input (HTTP 403)."
                             : serviceName_ + " refused the input: " + fromUtf8(message);
    }

    std::optional<juce::String> withheldReason(const ServiceAnswer&) const override
    {
        if (refusal_.empty())
            return std::nullopt;
        return serviceName_ + " refused the request: " + fromUtf8(refusal_);
    }

private:
    juce::String serviceName_;
    bool forbiddenMeansRefusedInput_;
    std::string refusal_; // the model's explanation when it refuses, in pieces
};

} // namespace

OpenAiCompatibleProvider::OpenAiCompatibleProvider(const OpenAiCompatibleService& service,
                                                   juce::String apiRoot)
    : CataloguedProvider(service.id), service_(service),
      apiRoot_(apiRoot.isEmpty() ? juce::String(service.apiRoot) : std::move(apiRoot))
{
}

juce::StringArray OpenAiCompatibleProvider::availableModels() const
{
    return service_.models;
}

juce::String OpenAiCompatibleProvider::defaultModel() const
{
    return service_.models[0];
}

juce::String OpenAiCompatibleProvider::baseUrl() const
{
    return withoutTrailingSlashes(apiRoot_) + service_.apiPath;
}

bool OpenAiCompatibleProvider::supportsReasoningEffort() const
{
    return service_.reasoningEffort;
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
                                                const ProviderRequest::TextReader& onText) const
{
    const auto name = displayName();
    StreamedJsonRequest request;
    request.serviceName = name;
    request.keyOwner = name;
    request.keyRequired = requiresKey();
    request.apiKey = apiKey;
    request.model = model;
    request.url = baseUrl() + "/chat/completions";
    if (apiKey.isNotEmpty())
        request.headers.set("Authorization", "Bearer " + apiKey);
    request.body = requestBody(model, systemText, userText, service_.outputLimitField, outputLimit,
                               service_.reasoningEffort, static_cast<bool>(onText));
    request.timeoutMs = timeoutMs;
    request.cutOffReason = "length";

    ChatReader reader(name, service_.forbiddenMeansRefusedInput);
    return sendStreamedJson(request, reader, cancel, onText);
}

OpenAiProvider::OpenAiProvider(juce::String apiRoot)
    : OpenAiCompatibleProvider(openAiService(), std::move(apiRoot))
{
}

OllamaCloudProvider::OllamaCloudProvider(juce::String apiRoot)
    : OpenAiCompatibleProvider(ollamaCloudService(), std::move(apiRoot))
{
}

OpenRouterProvider::OpenRouterProvider(juce::String apiRoot)
    : OpenAiCompatibleProvider(openRouterService(), std::move(apiRoot))
{
}

// --- local Ollama -------------------------------------------------------------------------

OllamaProvider::OllamaProvider(juce::String apiRoot)
    : OpenAiCompatibleProvider(localOllamaService(), std::move(apiRoot))
{
}

juce::String OllamaProvider::baseUrl() const
{
    auto root = apiRoot();
    if (root.isEmpty())
    {
        const char* variable = std::getenv("LUMVEY_OLLAMA_URL");
        root = juce::String::fromUTF8(variable != nullptr ? variable : "").trim();
    }
    if (root.isEmpty())
        root = localOllamaRoot;
    return withoutTrailingSlashes(root) + service().apiPath;
}

juce::StringArray OllamaProvider::availableModels() const
{
    return listModels(nullptr);
}

juce::String OllamaProvider::defaultModel() const
{
    return availableModels()[0];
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
        debugLogRequest(settingsFolder(), "GET", address,
                        "-> " + juce::String(outcome.status) + ", " +
                            juce::String(static_cast<juce::int64>(body.getNumBytesAsUTF8())) +
                            " bytes");

        const bool complete = outcome.end == HttpTransferEnd::Complete;
        if (complete && outcome.status >= 200 && outcome.status <= 299)
        {
            const auto parsed = JsonValue::parse(body.toStdString());
            const auto* data = parsed ? parsed->find("data") : nullptr;
            if (data != nullptr && data->kind == JsonValue::Kind::Array)
                for (const auto& entry : data->items)
                    if (const auto* id = entry.find("id"))
                        // The server is outside input: a name the settings could not store
                        // is never offered.
                        if (const auto name = fromUtf8(id->asString(""));
                            LumveySettings::isAcceptableModelName(name))
                            models.addIfNotAlreadyThere(name);
            models.sort(true);
        }
    }
    else
    {
        debugLogRequest(settingsFolder(), "GET", address,
                        "-> no stream (status " + juce::String(outcome.status) + ")");
    }

    if (models.isEmpty())
        return service().models;
    return models;
}

} // namespace lumvey

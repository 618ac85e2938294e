#pragma once

#include "ai/CataloguedProvider.h"

namespace lumvey
{

// What sets one chat-completions service apart from the others: data only.
struct OpenAiCompatibleService
{
    const char* id;           // its catalogue id
    const char* apiRoot;      // the service's own root
    const char* apiPath;      // added to the root: the base address "/chat/completions" follows
    juce::StringArray models; // the first is the default
    // The request member that caps the answer's length: "max_tokens", which Ollama and
    // OpenRouter read; OpenAI's reasoning models require "max_completion_tokens" instead.
    const char* outputLimitField;
    bool reasoningEffort;            // a low reasoning effort may be asked for
    bool forbiddenMeansRefusedInput; // HTTP 403 means moderation refused the input, not the key
};

// The chat-completions protocol shared by OpenAI, Ollama Cloud, OpenRouter and a local Ollama
// server, over the row of data of one of them. Each takes its API root from the caller; an empty
// root means the service's own.
class OpenAiCompatibleProvider : public CataloguedProvider
{
public:
    OpenAiCompatibleProvider(const OpenAiCompatibleService& service, juce::String apiRoot);

    juce::StringArray availableModels() const override;
    juce::String defaultModel() const override;
    ProviderResponse fetch(const ProviderRequest& request, std::atomic<bool>& cancel) override;
    ProviderResponse testConnection(const juce::String& apiKey, const juce::String& model,
                                    int timeoutMs, std::atomic<bool>& cancel) override;

    // The service's base address, without a trailing slash ("/chat/completions" follows).
    virtual juce::String baseUrl() const;
    bool supportsReasoningEffort() const;

protected:
    const OpenAiCompatibleService& service() const { return service_; }
    const juce::String& apiRoot() const { return apiRoot_; }

    // The model to ask: the given one, or the default when it is empty. A provider whose default
    // takes a request to find overrides this to let the cancel flag stop that request.
    virtual juce::String modelOrDefault(const juce::String& model, std::atomic<bool>& cancel) const;

private:
    // One request. The system text is wrapped with the output-format sentence here.
    ProviderResponse send(const juce::String& apiKey, const juce::String& model,
                          const juce::String& systemText, const juce::String& userText,
                          int timeoutMs, int outputLimit, std::atomic<bool>& cancel,
                          const ProviderRequest::TextReader& onText) const;

    const OpenAiCompatibleService& service_;
    juce::String apiRoot_;
};

// The hosted services by name.
class OpenAiProvider : public OpenAiCompatibleProvider
{
public:
    explicit OpenAiProvider(juce::String apiRoot = {});
};

class OllamaCloudProvider : public OpenAiCompatibleProvider
{
public:
    explicit OllamaCloudProvider(juce::String apiRoot = {});
};

class OpenRouterProvider : public OpenAiCompatibleProvider
{
public:
    explicit OpenRouterProvider(juce::String apiRoot = {});
};

// An Ollama server on the user's machine: no key needed, models listed by the server itself.
class OllamaProvider : public OpenAiCompatibleProvider
{
public:
    // An empty root means: LUMVEY_OLLAMA_URL when set, else this machine on port 11434.
    explicit OllamaProvider(juce::String apiRoot = {});

    // Asks the server (a request of at most 800 ms however slowly it answers, no key sent); a
    // fixed list of common models when it cannot answer in time.
    juce::StringArray availableModels() const override;
    juce::String defaultModel() const override;
    juce::String baseUrl() const override;

protected:
    juce::String modelOrDefault(const juce::String& model,
                                std::atomic<bool>& cancel) const override;

private:
    // availableModels, stopped early (giving the fixed list) when the flag is set.
    juce::StringArray listModels(const std::atomic<bool>* cancel) const;
};

} // namespace lumvey

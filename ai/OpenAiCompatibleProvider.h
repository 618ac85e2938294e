#pragma once

#include "ai/ProgressionProvider.h"

namespace lumvey
{

// The chat-completions protocol shared by OpenAI, Ollama Cloud, OpenRouter and a local Ollama
// server. Subclasses give identity, models, base address and whether a low reasoning effort may
// be asked for. Each takes its API root from the caller; the default is the service's own.
class OpenAiCompatibleProvider : public ProgressionProvider
{
public:
    using TextReader = std::function<void(const std::string&)>;

    bool requiresNetwork() const override;
    ProviderResponse fetch(const ProviderRequest& request, std::atomic<bool>& cancel) override;
    ProviderResponse testConnection(const juce::String& apiKey, const juce::String& model,
                                    int timeoutMs, std::atomic<bool>& cancel) override;

    // The service's base address, without a trailing slash ("/chat/completions" follows).
    virtual juce::String baseUrl() const = 0;
    virtual bool supportsReasoningEffort() const = 0;

    // One request. The system text is wrapped with the output-format sentence here.
    ProviderResponse send(const juce::String& apiKey, const juce::String& model,
                          const juce::String& systemText, const juce::String& userText,
                          int timeoutMs, int outputLimit, std::atomic<bool>& cancel,
                          const TextReader& onText) const;

protected:
    // The request member that caps the answer's length: "max_tokens", which Ollama and
    // OpenRouter read; OpenAI's reasoning models require "max_completion_tokens" instead.
    virtual std::string outputLimitField() const;
    // HTTP 403 from the service means the input was refused (moderation), not a bad key.
    virtual bool forbiddenMeansRefusedInput() const;

    // The model to ask: the given one, or the default when it is empty. A provider whose default
    // takes a request to find overrides this to let the cancel flag stop that request.
    virtual juce::String modelOrDefault(const juce::String& model, std::atomic<bool>& cancel) const;
};

class OpenAiProvider : public OpenAiCompatibleProvider
{
public:
    static juce::String defaultApiRoot(); // "/v1" is added
    explicit OpenAiProvider(juce::String apiRoot = defaultApiRoot());

    juce::String id() const override;
    juce::String displayName() const override;
    juce::StringArray availableModels() const override;
    juce::String defaultModel() const override;
    juce::String baseUrl() const override;
    bool supportsReasoningEffort() const override;

protected:
    std::string outputLimitField() const override;

private:
    juce::String apiRoot_;
};

class OllamaCloudProvider : public OpenAiCompatibleProvider
{
public:
    static juce::String defaultApiRoot(); // "/v1" is added
    explicit OllamaCloudProvider(juce::String apiRoot = defaultApiRoot());

    juce::String id() const override;
    juce::String displayName() const override;
    juce::StringArray availableModels() const override;
    juce::String defaultModel() const override;
    juce::String baseUrl() const override;
    bool supportsReasoningEffort() const override;

private:
    juce::String apiRoot_;
};

class OpenRouterProvider : public OpenAiCompatibleProvider
{
public:
    static juce::String defaultApiRoot(); // "/api/v1" is added
    explicit OpenRouterProvider(juce::String apiRoot = defaultApiRoot());

    juce::String id() const override;
    juce::String displayName() const override;
    juce::StringArray availableModels() const override;
    juce::String defaultModel() const override;
    juce::String baseUrl() const override;
    bool supportsReasoningEffort() const override;

protected:
    bool forbiddenMeansRefusedInput() const override;

private:
    juce::String apiRoot_;
};

// An Ollama server on the user's machine: no key needed, models listed by the server itself.
class OllamaProvider : public OpenAiCompatibleProvider
{
public:
    // An empty root means: LUMVEY_OLLAMA_URL when set, else this machine on port 11434.
    explicit OllamaProvider(juce::String apiRoot = {});

    juce::String id() const override;
    juce::String displayName() const override;
    bool requiresKey() const override;
    // Asks the server (a request of at most 800 ms however slowly it answers, no key sent); a
    // fixed list of common models when it cannot answer in time.
    juce::StringArray availableModels() const override;
    juce::String defaultModel() const override;
    juce::String baseUrl() const override;
    bool supportsReasoningEffort() const override;

protected:
    juce::String modelOrDefault(const juce::String& model,
                                std::atomic<bool>& cancel) const override;

private:
    // availableModels, stopped early (giving the fixed list) when the flag is set.
    juce::StringArray listModels(const std::atomic<bool>* cancel) const;

    juce::String apiRoot_;
};

} // namespace lumvey

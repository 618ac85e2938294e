#pragma once

#include "ai/CataloguedProvider.h"

namespace lumvey
{

// Anthropic's Messages API, optionally streamed as server-sent events. For models that accept
// it, the reply is started with "{" by an assistant message (the prefill) and the brace is put
// back in front of what comes back; newer model families think adaptively at low effort.
class AnthropicProvider : public CataloguedProvider
{
public:
    // The service's documented API root; "/v1/messages" is added to it.
    static juce::String defaultApiRoot();

    // apiRoot lets a caller (a test, a proxy) point the provider elsewhere.
    explicit AnthropicProvider(juce::String apiRoot = defaultApiRoot());

    juce::StringArray availableModels() const override;
    juce::String defaultModel() const override;

    ProviderResponse fetch(const ProviderRequest& request, std::atomic<bool>& cancel) override;
    ProviderResponse testConnection(const juce::String& apiKey, const juce::String& model,
                                    int timeoutMs, std::atomic<bool>& cancel) override;

private:
    // One request. The system text is wrapped with the output-format sentence here.
    ProviderResponse send(const juce::String& apiKey, const juce::String& model,
                          const juce::String& systemText, const juce::String& userText,
                          int timeoutMs, int outputLimit, bool prefillWanted,
                          std::atomic<bool>& cancel, const ProviderRequest::TextReader& onText);

    juce::String apiRoot_;
};

} // namespace lumvey

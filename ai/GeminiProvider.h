#pragma once

#include "ai/CataloguedProvider.h"

namespace lumvey
{

// Google's Gemini generate-content API, optionally streamed as server-sent events. Only the four
// known models are ever asked (any other name becomes the default); generations carry a response
// schema of the answer shape, skip "thought" parts of the reply and, when the service is
// overloaded, are retried with the next known model.
class GeminiProvider : public CataloguedProvider
{
public:
    // The service's documented API root; "/v1beta/models/" and the model follow it.
    static juce::String defaultApiRoot();

    explicit GeminiProvider(juce::String apiRoot = defaultApiRoot());

    juce::StringArray availableModels() const override;
    juce::String defaultModel() const override;

    ProviderResponse fetch(const ProviderRequest& request, std::atomic<bool>& cancel) override;
    ProviderResponse testConnection(const juce::String& apiKey, const juce::String& model,
                                    int timeoutMs, std::atomic<bool>& cancel) override;

    // The model when it is exactly one of the known four, else the default.
    juce::String resolveModel(const juce::String& model) const;

private:
    // One request to one model (after resolving it), also telling whether the service reported
    // itself overloaded in the middle of a stream, so that fetch moves on to the next model as
    // it does for an overload status. The system text is wrapped with the output-format
    // sentence here.
    ProviderResponse send(const juce::String& apiKey, const juce::String& model,
                          const juce::String& systemText, const juce::String& userText,
                          int timeoutMs, int outputLimit, bool schemaWanted,
                          std::atomic<bool>& cancel, const ProviderRequest::TextReader& onText,
                          bool& overloaded);

    juce::String apiRoot_;
};

} // namespace lumvey

#pragma once

#include "ai/CataloguedProvider.h"

namespace lumvey
{

// The built-in rules engine behind the provider interface: it answers offline, at once and
// always successfully, writing its own progression in the answer format a model is asked for,
// so the worker validates, caches and labels it like any other reply.
class LocalProvider : public CataloguedProvider
{
public:
    LocalProvider();

    juce::StringArray availableModels() const override;
    juce::String defaultModel() const override;

    // Composes from the request's spec alone: prompts, model, key, time-out, the cancel flag and
    // the streaming callback are not used.
    ProviderResponse fetch(const ProviderRequest& request, std::atomic<bool>& cancel) override;
    ProviderResponse testConnection(const juce::String& apiKey, const juce::String& model,
                                    int timeoutMs, std::atomic<bool>& cancel) override;
};

} // namespace lumvey

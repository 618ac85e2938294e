#pragma once

#include "ai/ProgressionProvider.h"
#include "ai/ProviderRegistry.h"

namespace lumvey
{

// A provider whose identity is its row of the provider catalogue: id, display name and whether
// it needs the network and a key are read from there, so they are written down once.
class CataloguedProvider : public ProgressionProvider
{
public:
    juce::String id() const final;
    juce::String displayName() const final;
    bool requiresNetwork() const final;
    bool requiresKey() const final;

protected:
    explicit CataloguedProvider(const juce::String& catalogueId);

private:
    ProviderRegistry::Entry entry_;
};

} // namespace lumvey

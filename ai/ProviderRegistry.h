#pragma once

#include "ai/ProgressionProvider.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace lumvey
{

// The fixed catalogue of the seven providers: what the settings page lists, what the settings
// store checks loaded ids against and which keys it hides in messages. Ids compare exactly.
// Only constants and pure functions: safe from any thread.
namespace ProviderRegistry
{

struct Entry
{
    juce::String id;
    juce::String displayName;
    bool requiresNetwork = false;
    bool requiresKey = false;
    juce::String keyUrl;           // where the user gets a key (or the local server)
    juce::StringArray keyPrefixes; // fixed beginnings of a valid key; empty = not checked
    juce::String note;             // one sentence on cost and privacy; may be empty
};

// The seven rows in catalogue order, a fresh copy on every call.
std::vector<Entry> entries();
// The row with that id; for an unknown id a row named after the id with both flags false.
Entry entryFor(const juce::String& id);
juce::String displayNameFor(const juce::String& id);
bool requiresNetwork(const juce::String& id);
bool requiresKey(const juce::String& id);
bool isKnown(const juce::String& id);

// A new provider for the id, owned by the caller; the built-in one for "local" and for any id
// not in the catalogue, so there is always a provider and nothing touches the network here.
std::unique_ptr<ProgressionProvider> create(const juce::String& id);
} // namespace ProviderRegistry

} // namespace lumvey

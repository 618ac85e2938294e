/*
 * Looks up the catalogue row once, at construction, and answers the id, display name, network and
 * key questions from that stored entry.
 */
#include "ai/CataloguedProvider.h"

namespace lumvey
{

CataloguedProvider::CataloguedProvider(const juce::String& catalogueId)
    : entry_(ProviderRegistry::entryFor(catalogueId))
{
}

juce::String CataloguedProvider::id() const
{
    return entry_.id;
}

juce::String CataloguedProvider::displayName() const
{
    return entry_.displayName;
}

bool CataloguedProvider::requiresNetwork() const
{
    return entry_.requiresNetwork;
}

bool CataloguedProvider::requiresKey() const
{
    return entry_.requiresKey;
}

} // namespace lumvey

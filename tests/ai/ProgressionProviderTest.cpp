#include "ai/ProgressionProvider.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumvey
{
namespace
{

// A provider that only says whether it needs the network, to check the key default.
class NetworkOnlyProvider : public ProgressionProvider
{
public:
    explicit NetworkOnlyProvider(bool network) : network(network) {}
    juce::String id() const override { return "test"; }
    juce::String displayName() const override { return "Test"; }
    bool requiresNetwork() const override { return network; }
    juce::StringArray availableModels() const override { return {}; }
    juce::String defaultModel() const override { return {}; }
    ProviderResponse fetch(const ProviderRequest&, std::atomic<bool>&) override { return {}; }
    ProviderResponse testConnection(const juce::String&, const juce::String&, int,
                                    std::atomic<bool>&) override
    {
        return {};
    }

private:
    bool network;
};

TEST(ProgressionProviderTest, KeyIsRequiredExactlyWhenTheNetworkIs)
{
    std::unique_ptr<ProgressionProvider> online = std::make_unique<NetworkOnlyProvider>(true);
    std::unique_ptr<ProgressionProvider> offline = std::make_unique<NetworkOnlyProvider>(false);
    EXPECT_TRUE(online->requiresKey());
    EXPECT_FALSE(offline->requiresKey());
}

} // namespace
} // namespace lumvey

#include "ai/ProviderRegistry.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

TEST(ProviderFactoryTest, EachCatalogueIdGivesItsOwnProvider)
{
    for (const auto& row : ProviderRegistry::entries())
    {
        SCOPED_TRACE(row.id);
        const auto provider = ProviderRegistry::create(row.id);
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(provider->id(), row.id);
        EXPECT_EQ(provider->displayName(), row.displayName);
        EXPECT_EQ(provider->requiresNetwork(), row.requiresNetwork);
        EXPECT_EQ(provider->requiresKey(), row.requiresKey);
    }
}

TEST(ProviderFactoryTest, AnyOtherIdGivesTheBuiltInProvider)
{
    for (const char* id :
         {"local", "", "Gemini", " gemini", "gemini ", "OPENAI", "ollama-cloud", "unknown"})
    {
        SCOPED_TRACE(id);
        const auto provider = ProviderRegistry::create(id);
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(provider->id(), "local");
        EXPECT_FALSE(provider->requiresNetwork());
    }
}

} // namespace
} // namespace lumvey

#include "ai/ProviderRegistry.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

struct CatalogueRow
{
    const char* id;
    const char* displayName;
    bool network;
    bool key;
    std::vector<const char*> prefixes;
    bool hasNote;
};

const std::vector<CatalogueRow>& expectedCatalogue()
{
    static const std::vector<CatalogueRow> rows = {
        {"gemini", "Google Gemini", true, true, {"AIza", "AQ."}, true},
        {"ollama_cloud", "Ollama Cloud", true, true, {}, true},
        {"openrouter", "OpenRouter", true, true, {"sk-or-"}, true},
        {"anthropic", "Anthropic Claude", true, true, {"sk-ant-"}, true},
        {"openai", "OpenAI", true, true, {"sk-"}, true},
        {"ollama", "Ollama (local)", true, false, {}, true},
        {"local", "Built-in (offline)", false, false, {}, false},
    };
    return rows;
}

TEST(ProviderRegistryTest, CatalogueHasTheSevenRowsInOrder)
{
    const auto entries = ProviderRegistry::entries();
    const auto& expected = expectedCatalogue();
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        const auto& row = entries[i];
        EXPECT_EQ(row.id, expected[i].id);
        EXPECT_EQ(row.displayName, expected[i].displayName);
        EXPECT_EQ(row.requiresNetwork, expected[i].network);
        EXPECT_EQ(row.requiresKey, expected[i].key);
        ASSERT_EQ(row.keyPrefixes.size(), static_cast<int>(expected[i].prefixes.size()));
        for (int p = 0; p < row.keyPrefixes.size(); ++p)
            EXPECT_EQ(row.keyPrefixes[p], expected[i].prefixes[static_cast<size_t>(p)]);
        EXPECT_EQ(row.note.isNotEmpty(), expected[i].hasNote);
        EXPECT_EQ(row.keyUrl.startsWith("https://"), row.id != "local");
        EXPECT_EQ(row.keyUrl.isEmpty(), row.id == "local");

        // Every lookup agrees with the row.
        EXPECT_TRUE(ProviderRegistry::isKnown(row.id));
        EXPECT_EQ(ProviderRegistry::displayNameFor(row.id), row.displayName);
        EXPECT_EQ(ProviderRegistry::requiresNetwork(row.id), row.requiresNetwork);
        EXPECT_EQ(ProviderRegistry::requiresKey(row.id), row.requiresKey);
        EXPECT_EQ(ProviderRegistry::entryFor(row.id).keyUrl, row.keyUrl);
    }
}

TEST(ProviderRegistryTest, NotesAreWordForWord)
{
    const std::vector<std::pair<const char*, const char*>> notes = {
        {"gemini", "Free tier available, no card needed. Outside the EU, UK and Switzerland, "
                   "Google may use free-tier prompts to improve its models."},
        {"ollama_cloud", "Free plan available, no card needed: a monthly allowance, one request "
                         "at a time. Ollama does not train on your prompts."},
        {"openrouter", "Free models available, no card needed (50 requests a day). In "
                       "OpenRouter's privacy settings, allow free endpoints, or free models will "
                       "not answer."},
        {"anthropic", "Pay as you go: add credit in the Anthropic Console before testing."},
        {"openai", "Pay as you go: add credit on the OpenAI platform before testing."},
        {"ollama", "Runs on this machine, no key and nothing leaves it. Install Ollama and pull a "
                   "model, e.g. \"ollama pull llama3.2\"."},
        {"local", ""},
    };
    for (const auto& [id, note] : notes)
        EXPECT_EQ(ProviderRegistry::entryFor(id).note, note) << id;
}

TEST(ProviderRegistryTest, UnknownIdsFallBackToANamedDefaultRow)
{
    for (const juce::String id : {"Gemini", " gemini", "gemini ", "", "LOCAL", "mystery"})
    {
        SCOPED_TRACE(id);
        const auto row = ProviderRegistry::entryFor(id);
        EXPECT_EQ(row.id, id);
        EXPECT_EQ(row.displayName, id);
        EXPECT_FALSE(row.requiresNetwork);
        EXPECT_FALSE(row.requiresKey);
        EXPECT_TRUE(row.keyUrl.isEmpty());
        EXPECT_TRUE(row.keyPrefixes.isEmpty());
        EXPECT_TRUE(row.note.isEmpty());
        EXPECT_FALSE(ProviderRegistry::isKnown(id));
        EXPECT_EQ(ProviderRegistry::displayNameFor(id), id);
        EXPECT_FALSE(ProviderRegistry::requiresNetwork(id));
        EXPECT_FALSE(ProviderRegistry::requiresKey(id));
    }
}

TEST(ProviderRegistryTest, EntriesReturnsIndependentCopies)
{
    auto first = ProviderRegistry::entries();
    first[0].displayName = "changed";
    first.pop_back();
    const auto second = ProviderRegistry::entries();
    ASSERT_EQ(second.size(), 7u);
    EXPECT_EQ(second[0].displayName, "Google Gemini");
    EXPECT_EQ(ProviderRegistry::displayNameFor("gemini"), "Google Gemini");
}

} // namespace
} // namespace lumvey

#include "ai/LumveySettings.h"
#include "ai/SettingsStoreProcess.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Both apps, and every plug-in instance in a host, keep a store of the one settings file. Every
// change of one store merges into the file as it is: whatever order the stores are made and
// changed in, no change of one is lost by another's.

namespace lumvey
{
namespace
{

// What each of the two stores does, in its own order: it is made (and loads the file), then
// stores its own key, then changes its own choice.
const std::array<std::array<std::string, 3>, 2> storeCommands = {{
    {"open", "key anthropic sk-ant-from-the-first", "theme light"},
    {"open", "key openai sk-openai-from-the-second", "compose internal"},
}};

// Every interleaving of the two stores' commands: the store (0 or 1) of each step in turn.
std::vector<std::vector<int>> everyOrder()
{
    std::vector<int> order = {0, 0, 0, 1, 1, 1};
    std::vector<std::vector<int>> orders;
    do
        orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    return orders;
}

std::string describe(const std::vector<int>& order)
{
    std::string text;
    for (const int store : order)
        text += store == 0 ? "A" : "B";
    return text;
}

void expectEveryChangeIn(const LumveySettings& settings)
{
    EXPECT_EQ(settings.apiKey("anthropic"), "sk-ant-from-the-first");
    EXPECT_EQ(settings.apiKey("openai"), "sk-openai-from-the-second");
    EXPECT_EQ(settings.theme, "light");
    EXPECT_EQ(settings.composeMode, "internal");
}

// The client's commands, applied to a store in this process.
SettingsSaveResult apply(std::optional<LumveySettings>& store, const std::string& command)
{
    std::istringstream words(command);
    std::string verb, first, second;
    words >> verb >> first >> second;
    if (verb == "open")
    {
        store.emplace();
        return {};
    }
    if (verb == "key")
        return store->setApiKey(first, second);
    if (verb == "theme")
        return store->setTheme(first);
    return store->setComposeMode(first);
}

class SettingsSharingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* id : {"anthropic", "openai"})
            ::unsetenv(LumveySettings::environmentVariableFor(id).toRawUTF8());
    }
};

TEST_F(SettingsSharingTest, TwoStoresInOneProcessKeepEachOthersChangesInEveryOrder)
{
    for (const auto& order : everyOrder())
    {
        SCOPED_TRACE(describe(order));
        test::TemporaryHome home;
        std::array<std::optional<LumveySettings>, 2> stores;
        std::array<size_t, 2> next = {0, 0};
        for (const int store : order)
            EXPECT_FALSE(apply(stores[store], storeCommands[store][next[store]++]).failed());

        expectEveryChangeIn(LumveySettings());
        // The store that changed last holds what the file holds: the other's changes too.
        expectEveryChangeIn(*stores[order.back()]);
    }
}

TEST_F(SettingsSharingTest, TwoStoresInTwoProcessesKeepEachOthersChangesInEveryOrder)
{
    for (const auto& order : everyOrder())
    {
        SCOPED_TRACE(describe(order));
        test::TemporaryHome home;
        {
            std::array<std::optional<test::SettingsStoreProcess>, 2> stores;
            stores[0].emplace(home.folder);
            stores[1].emplace(home.folder);
            std::array<size_t, 2> next = {0, 0};
            for (const int store : order)
                EXPECT_EQ(stores[store]->send(storeCommands[store][next[store]++]), "ok");
        }
        expectEveryChangeIn(LumveySettings());
    }
}

// Each store stores many keys of its own while the other does the same.
void expectAllKeys(const LumveySettings& settings, int perStore)
{
    EXPECT_EQ(settings.apiKeys.size(), 2 * perStore);
    for (const std::string prefix : {"a", "b"})
        for (int i = 0; i < perStore; ++i)
        {
            const auto id = prefix + std::to_string(i);
            EXPECT_EQ(settings.apiKeys.getValue(id, {}), juce::String("key-" + id)) << id;
        }
}

TEST_F(SettingsSharingTest, TwoProcessesChangingAtOnceLoseNothing)
{
    test::TemporaryHome home;
    const int perStore = 100;
    {
        test::SettingsStoreProcess first(home.folder);
        test::SettingsStoreProcess second(home.folder);
        ASSERT_EQ(first.send("open"), "ok");
        ASSERT_EQ(second.send("open"), "ok");
        first.post("keys a " + std::to_string(perStore));
        second.post("keys b " + std::to_string(perStore));
        EXPECT_EQ(first.answer(), "ok");
        EXPECT_EQ(second.answer(), "ok");
    }
    expectAllKeys(LumveySettings(), perStore);
}

TEST_F(SettingsSharingTest, TwoStoresInOneProcessChangingAtOnceLoseNothing)
{
    test::TemporaryHome home;
    const int perStore = 100;
    LumveySettings first;
    LumveySettings second;
    const auto hammer = [perStore](LumveySettings& store, std::string prefix)
    {
        for (int i = 0; i < perStore; ++i)
        {
            const auto id = prefix + std::to_string(i);
            EXPECT_FALSE(store.setApiKey(id, "key-" + id).failed());
        }
    };
    std::thread other(hammer, std::ref(second), "b");
    hammer(first, "a");
    other.join();
    expectAllKeys(LumveySettings(), perStore);
}

} // namespace
} // namespace lumvey

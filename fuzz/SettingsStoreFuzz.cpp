// The settings file is the user's own, yet anything may have left its bytes there: a crash, a
// full disk, a hand edit, another program. Whatever they are, the store must load them, save a
// file of valid UTF-8 that the core reader takes, load from that exactly what it loaded first,
// and keep a file it could not read in full byte for byte beside the fresh one. Two stores that
// then change different settings both find their change in the file, beside everything else it
// held, unless a change would take the file past its bounds, which is refused whole.
#include "ai/LumveySettings.h"
#include "ai/SettingsFileText.h"
#include "core/JsonValue.h"
#include "core/Utf8Text.h"
#include "fuzz/RunFolder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The whole run works in one private home folder.
void useTemporaryHome()
{
    static const RunFolder home("lumvey-settings-fuzz");
    static const bool set = ::setenv("HOME", home.path().c_str(), 1) == 0;
    check(set);
}

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock data;
    check(file.loadFileAsData(data));
    return data.getSize() == 0
               ? std::string()
               : std::string(static_cast<const char*>(data.getData()), data.getSize());
}

bool sameTable(const juce::StringPairArray& a, const juce::StringPairArray& b)
{
    return a.getAllKeys() == b.getAllKeys() && a.getAllValues() == b.getAllValues();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lumvey;
    useTemporaryHome();
    const auto folder = LumveySettings::configFile().getParentDirectory();
    folder.deleteRecursively();
    check(folder.createDirectory());
    writeFileBytes(LumveySettings::configFile(), data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);

    LumveySettings first;
    check(!first.save().failed());
    const auto saved = bytesOf(LumveySettings::configFile());
    check(isValidUtf8(saved));
    check(JsonValue::parse(saved).has_value());

    const LumveySettings second;
    check(second.providerId == first.providerId);
    check(second.composeMode == first.composeMode);
    check(second.timeoutMs == first.timeoutMs);
    check(second.cacheEnabled == first.cacheEnabled);
    check(second.theme == first.theme);
    check(sameTable(second.models, first.models));
    check(sameTable(second.apiKeys, first.apiKeys));
    check(first.models.size() <= static_cast<int>(mostSettingsMembers));
    check(first.apiKeys.size() <= static_cast<int>(mostSettingsMembers));

    // Both stores read the same file; each change merges into what the other wrote.
    LumveySettings keyStore;
    LumveySettings themeStore;
    const juce::String key = "fuzz-key";
    const auto keyed = keyStore.setApiKey("fuzz", key);
    const juce::String toggled = first.theme == "light" ? "dark" : "light";
    const auto themed = themeStore.setTheme(toggled);
    for (const auto& result : {keyed, themed})
        check(!result.failed() || result.problem == SettingsSaveProblem::TooLarge);

    const LumveySettings merged;
    check(merged.theme == (themed.failed() ? first.theme : toggled));
    check(merged.providerId == first.providerId);
    check(merged.composeMode == first.composeMode);
    check(merged.timeoutMs == first.timeoutMs);
    check(merged.cacheEnabled == first.cacheEnabled);
    check(sameTable(merged.models, first.models));
    auto keys = first.apiKeys;
    if (!keyed.failed())
        keys.set("fuzz", key);
    check(sameTable(merged.apiKeys, keys));
    // After its change, a store holds what the file holds.
    if (!themed.failed())
    {
        check(sameTable(themeStore.apiKeys, merged.apiKeys));
        check(themeStore.theme == merged.theme);
    }

    // Only the input can be kept, and it must be when it could not be read in full.
    const auto copy = LumveySettings::unreadableCopyFile();
    if (copy.exists())
        check(bytesOf(copy) == input);
    if (!readSettingsText(input).readInFull)
        check(copy.existsAsFile());
    return 0;
}

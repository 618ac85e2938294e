// The settings file is the user's own, yet anything may have left its bytes there: a crash, a
// full disk, a hand edit, another program. Whatever they are, the store must load them, save a
// file of valid UTF-8 that the core reader takes, load from that exactly what it loaded first,
// and keep a file it could not read in full byte for byte beside the fresh one.
#include "ai/LumveySettings.h"
#include "ai/SettingsFileText.h"
#include "core/JsonValue.h"
#include "core/Utf8Text.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The whole run works in one private home folder, made on the first input and removed when the
// run ends.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        char pattern[] = "/tmp/lumvey-settings-fuzz-XXXXXX";
        check(::mkdtemp(pattern) != nullptr);
        check(::setenv("HOME", pattern, 1) == 0);
        path = pattern;
    }
    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

private:
    std::filesystem::path path;
};

void useTemporaryHome()
{
    static const TemporaryHome home;
}

void writeBytes(const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0);
    check(size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
    ::close(fd);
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
    writeBytes(LumveySettings::configFile(), data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);

    const LumveySettings first;
    first.save();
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

    // Only the input can be kept, and it must be when it could not be read in full.
    const auto copy = LumveySettings::unreadableCopyFile();
    if (copy.exists())
        check(bytesOf(copy) == input);
    if (!readSettingsText(input).readInFull)
        check(copy.existsAsFile());
    return 0;
}

// The standalone window's settings file lies in the user's folder, where anything may have left
// its bytes. Whatever they are, the check at start-up either refuses them, or the framework reads
// them as the window does and finishes, within bounded time and memory: the file itself in any of
// its forms, then each value as XML (the audio set-up when the device opens, every value whenever
// the file is written again).
#include "plugin/WindowSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// One private folder for the whole run, in memory where the system has such a folder, removed
// when the run ends.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char inMemory[] = "/dev/shm/lumvey-window-settings-fuzz-XXXXXX";
        char onDisk[] = "/tmp/lumvey-window-settings-fuzz-XXXXXX";
        const char* made = ::mkdtemp(inMemory);
        if (made == nullptr)
            made = ::mkdtemp(onDisk);
        check(made != nullptr);
        path = made;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    juce::File settingsFile() const
    {
        return juce::File(path.string()).getChildFile("Lumvey.settings");
    }

private:
    std::filesystem::path path;
};

void writeBytes(const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0);
    check(size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TemporaryFolder folder;
    const auto file = folder.settingsFile();
    writeBytes(file, data, size);
    if (lumvey::windowSettingsProblem(file))
        return 0;

    // As the app opens it: the framework's default storage, which reads every form.
    juce::PropertiesFile::Options options;
    options.applicationName = "Lumvey";
    options.filenameSuffix = ".settings";
    juce::PropertiesFile settings(file, options);
    const auto& values = settings.getAllProperties();
    for (const auto& name : values.getAllKeys())
        juce::parseXML(values[name]);
    return 0;
}

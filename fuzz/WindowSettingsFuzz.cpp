// The standalone window's settings file lies in the user's folder, where anything may have left
// its bytes. Whatever they are, the check at start-up either refuses them, or the framework reads
// them as the window does and finishes, within bounded time and memory: the file itself in any of
// its forms, then each value as XML (the audio set-up when the device opens, every value whenever
// the file is written again).
#include "apps/WindowSettingsFile.h"
#include "fuzz/RunFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const RunFolder folder("lumvey-window-settings-fuzz");
    const auto file = juce::File(folder.path().string()).getChildFile("Lumvey.settings");
    writeFileBytes(file, data, size);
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

/*
 * Names a folder called Lumvey in the user's application-data directory.
 */
#include "ai/SettingsFolder.h"

namespace lumvey
{

juce::File settingsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Lumvey");
}

} // namespace lumvey

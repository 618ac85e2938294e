#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// The per-user folder that holds Lumvey's own files: the settings file and the debug log. It
// follows HOME, and is never created here.
juce::File settingsFolder();

} // namespace lumvey

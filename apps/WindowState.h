#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lumvey
{

// Saves the processor's state into the standalone window's settings as the framework's wrapper
// does at quit ("filterState"), but removes it instead when it is larger than any state the
// reader accepts: it could never be restored, and it would take the file past its bound.
void saveWindowState(juce::PropertySet& settings, juce::AudioProcessor& processor);

} // namespace lumvey

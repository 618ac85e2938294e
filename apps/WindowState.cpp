#include "apps/WindowState.h"

#include "apps/StateFile.h"

namespace lumvey
{

void saveWindowState(juce::PropertySet& settings, juce::AudioProcessor& processor)
{
    // The framework's name for it, which its wrapper reads back when the window opens.
    const char* const stateValue = "filterState";
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    if (state.getSize() <= state::largestFile)
        settings.setValue(stateValue, state.toBase64Encoding());
    else
        settings.removeValue(stateValue);
}

} // namespace lumvey

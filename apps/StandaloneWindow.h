#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace lumvey
{

// The framework's standalone window, with its options menu as it is ("Audio/MIDI Settings...",
// "Save current state...", "Load a saved state...", "Reset to default state"), but for two
// actions: "Load a saved state..." reads the chosen file within the state's bound, without
// waiting on a pipe or device, and says in the status line when it refuses one; and at quit the
// plug-in state goes into the window's settings file only when it could be restored from there.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

    void closeButtonPressed() override;
    // Keeps the plug-in state in the window's settings for the next start, as the framework's
    // wrapper does at quit.
    void saveState();

private:
    // The options button: the framework's menu, with "Load a saved state..." answered here.
    void buttonClicked(juce::Button*) override;
    static void menuItemChosen(int result, StandaloneWindow* window);
    void askUserToLoadState();
};

} // namespace lumvey

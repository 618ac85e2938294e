/*
 * Handles the standalone window's close button and options menu. Closing saves the state before
 * quitting. The options button opens a menu whose choice returns asynchronously through
 * menuItemChosen: loading a saved state is handled here through the app's own restore path, and
 * every other item goes to the framework window's handling.
 */
#include "apps/StandaloneWindow.h"

#include "apps/StateFile.h"
#include "apps/WindowState.h"
#include "plugin/PluginProcessor.h"

namespace lumvey
{
namespace
{

// The options menu's item ids, as the framework's window numbers them.
enum MenuItem
{
    // The ids must match the framework's numbering, because every choice except loading is passed
    // to its handleMenuResult.
    audioSettingsItem = 1,
    saveStateItem = 2,
    loadStateItem = 3,
    resetItem = 4,
};

} // namespace

void StandaloneWindow::closeButtonPressed()
{
    // The state is saved before quit, while the holder and processor still exist.
    saveState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::saveState()
{
    // When either is absent, nothing is saved.
    auto* settings = pluginHolder->settings.get();
    auto* processor = pluginHolder->processor.get();
    if (settings != nullptr && processor != nullptr)
        saveWindowState(*settings, *processor);
}

void StandaloneWindow::buttonClicked(juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem(audioSettingsItem, TRANS("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem(saveStateItem, TRANS("Save current state..."));
    menu.addItem(loadStateItem, TRANS("Load a saved state..."));
    menu.addSeparator();
    menu.addItem(resetItem, TRANS("Reset to default state"));
    menu.showMenuAsync(juce::PopupMenu::Options(),
                       juce::ModalCallbackFunction::forComponent(menuItemChosen, this));
}

void StandaloneWindow::menuItemChosen(int result, StandaloneWindow* window)
{
    // Zero means the menu was dismissed; a null window means it was destroyed before the choice
    // arrived.
    if (window == nullptr || result == 0)
        return;
    if (result == loadStateItem)
        window->askUserToLoadState();
    else
        window->handleMenuResult(result);
}

void StandaloneWindow::askUserToLoadState()
{
    auto& holder = *pluginHolder;
    // The chooser is kept in the holder so it lives on while the asynchronous dialog is open.
    holder.stateFileChooser =
        std::make_unique<juce::FileChooser>(TRANS("Load a saved state"), holder.getLastFile());
    const auto flags =
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    holder.stateFileChooser->launchAsync(
        flags,
        [this](const juce::FileChooser& chooser)
        {
            // An empty file means the dialog was cancelled.
            if (chooser.getResult() == juce::File{})
                return;
            pluginHolder->setLastFile(chooser);
            // Only a LumveyProcessor can restore the file; with any other processor the choice
            // only updates the last file.
            if (auto* processor = dynamic_cast<LumveyProcessor*>(pluginHolder->processor.get()))
                restoreStateFile(*processor, chooser.getResult());
        });
}

} // namespace lumvey

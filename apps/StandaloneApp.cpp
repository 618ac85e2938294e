#include "apps/StandaloneWindow.h"

#include "apps/WindowSettingsFile.h"

namespace lumvey
{

// The app around the standalone window, as the framework's own standalone application is, but
// for the window's settings file, which the framework reads at every start with no bound: one
// the check refuses is moved aside first, so that the app starts with the default audio set-up.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override
    {
        return juce::CharPointer_UTF8(JucePlugin_Name);
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        // A refused file that could not be moved aside is left alone, neither read nor written:
        // the window keeps its settings in memory until it closes.
        const auto file = appProperties.getStorageParameters().getDefaultFile();
        const bool readable = setAsideRefusedWindowSettings(file);
        juce::PropertySet* settings =
            readable ? appProperties.getUserSettings() : new juce::PropertySet();
        mainWindow = std::make_unique<StandaloneWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                juce::ResizableWindow::backgroundColourId),
            settings, !readable);
        mainWindow->setVisible(true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->saveState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
};

} // namespace lumvey

// The plug-in client's standalone entry point makes the app through this.
START_JUCE_APPLICATION(lumvey::StandaloneApp)

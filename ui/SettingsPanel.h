#pragma once

#include "ai/SettingsSaveResult.h"
#include "ui/KeyField.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lumvey
{

class LumveyProcessor;

// The editor's second page: the model provider and its model, the API key with its check and a
// connection test, the theme, the MIDI output channel and the about block.
//
// The page keeps no settings of its own: every refresh reads the settings store, and every
// choice goes straight back into it (the store writes the file); a choice or key that does not
// reach the file says so in the warning line, in the error colour. A stored key is never shown:
// the key field holds its fingerprint, so even Show reveals only the last four characters.
// Connection tests run on the generation worker; the editor shows their result here through
// showConnectionResult. Message thread only.
class SettingsPanel : public juce::Component
{
public:
    explicit SettingsPanel(LumveyProcessor& processor);
    ~SettingsPanel() override;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Reloads every control from the settings store and the provider registry, then lays out.
    void refreshFromSettings();
    // Stores the key typed in the key field and starts a test with it; true when the field held a
    // new key, stored (for this session only when the save failed) or refused for its length.
    // A refusal shows until the field's text changes or the page is refreshed.
    bool commitKey();
    // Shows the missing-key message, or queues a connection test on the generation worker.
    void startConnectionTest();
    // A test result from the generation worker: enables Test again, shows the message in the
    // accent colour on success, the error colour on failure.
    void showConnectionResult(bool ok, const juce::String& message);

    // The version block's text: version, build date and time, then the build stamp.
    static juce::String versionText();

    std::function<void()> onThemeChanged;

    juce::Rectangle<int> mainCard;
    juce::Rectangle<int> aboutCard;

    LumveyProcessor& processor;

    juce::ImageComponent logo;
    juce::Label titleLabel;
    juce::HyperlinkButton makerLink;
    juce::Label providerLabel, modelLabel, keyLabel, channelLabel, themeLabel;
    juce::ComboBox providerBox;
    juce::ComboBox modelBox;
    KeyField keyEditor;
    juce::TextButton showKeyButton;
    juce::HyperlinkButton keyLink;
    juce::Label noteLine;
    juce::String keyWarning;
    // Why the key in the field was not taken, and the field's text it speaks of.
    juce::String keyRefusal;
    juce::String refusedKey;
    // Why the last choice or key from this page was not saved; empty once one was.
    juce::String saveProblem;
    juce::TextButton testButton;
    juce::Label statusLine;
    juce::ComboBox themeBox;
    juce::ComboBox channelBox;
    juce::Label storageLine;
    juce::Label warningLine;
    juce::Label versionLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> channelAttachment;
    bool keyShown = false;

private:
    juce::String currentProviderId() const;
    // The model of the selected model item (the stored one for the "(saved)" item); may be empty.
    juce::String chosenModel() const;
    juce::String prefixWarning(const juce::String& key) const;
    // Shows whether the choice was saved; the consequence follows the reason when it was not.
    void noteSave(const SettingsSaveResult& result, const juce::String& consequence = {});
    void refreshWarningLine();
    // Drops the key field's refusal and shows the lines again without it.
    void clearKeyRefusal();
    void refreshStorageLine();
    void styleControls();

    juce::StringArray listedModels; // the models behind the model items 1..n

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsPanel)
};

} // namespace lumvey

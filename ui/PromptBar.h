#pragma once

#include "core/Sequence.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lumvey
{

// The strip at the top of the compose page where the user says what to generate: a prompt for
// the model in AI mode, a built-in preset in Internal mode, the Bars and Chords choosers and the
// Generate button. A length or chord count stated in the prompt overrides the two choosers on
// screen while the parameters keep the user's own values. The bar owns no generation logic: it
// reports gestures through its callbacks and changes "bars" and "chords" through attachments.
class PromptBar : public juce::Component, private juce::Timer, private juce::TextEditor::Listener
{
public:
    enum class ComposeMode
    {
        AI = 0,
        Internal = 1
    };

    explicit PromptBar(juce::AudioProcessorValueTreeState& parameters);
    ~PromptBar() override;

    std::function<void(const juce::String& prompt)> onGenerate;
    std::function<void()> onOpenSettings;
    std::function<void()> onGenerateInternal;
    std::function<void()> onCancel;
    std::function<void(ComposeMode)> onComposeModeChanged;

    void setComposeMode(ComposeMode mode, juce::NotificationType notification);
    void setGenerating(bool shouldBeGenerating);
    void setKeyPrompt(bool show, const juce::String& providerDisplayName);
    void syncPromptOverrides();
    void syncFieldChrome();
    void seedPresetFromSequence(const Sequence& sequence);
    void triggerGenerate();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // The bar counts the Bars chooser always offers, ascending.
    static const std::array<int, 12>& barChoices();

    // One step of the busy glow (every 33 ms while generating).
    void timerCallback() override;
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;

private:
    void showBars(int bars);
    void updatePresetTooltip();
    void applyModeVisibility();
    void applySideLabelColours();
    void applyColours();

public:
    juce::TextButton aiLabel;
    juce::ToggleButton modeSwitch;
    juce::TextButton internalLabel;
    juce::TextEditor promptEditor;
    juce::TextButton clearButton;
    juce::Label promptLabel;
    juce::Label presetLabel;
    juce::ComboBox presetBox;
    juce::Label barsLabel;
    juce::ComboBox barsBox;
    std::unique_ptr<juce::ParameterAttachment> barsAttachment;
    juce::Label chordsLabel;
    juce::ComboBox chordsBox;
    std::unique_ptr<juce::ComboBoxParameterAttachment> chordsAttachment;
    juce::RangedAudioParameter* chordsParameter = nullptr;
    int paramBars = 4;
    std::optional<int> promptBars;
    std::optional<int> promptChords;
    juce::TextButton generateButton;
    juce::TextButton keyButton;
    juce::Rectangle<int> fieldBounds;
    ComposeMode composeMode = ComposeMode::AI;
    bool generating = false;
    bool keyPromptVisible = false;
    float glowPhase = 0.0f;
    std::uint64_t presetTake = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PromptBar)
};

} // namespace lumvey

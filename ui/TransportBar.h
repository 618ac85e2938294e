#pragma once

#include "ui/LabelledKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumvey
{

// The strip along the bottom of the editor: Play, Stop, Loop and Follow host, the tempo, the time
// signature, the preview instrument and output level, Export MIDI and Drag MIDI. The controls
// bound to parameters need nobody; the buttons and the drag report through the callbacks.
class TransportBar : public juce::Component
{
public:
    struct Section
    {
        juce::Rectangle<int> bounds;
    };

    // A button that drags a file out of the window once the pointer has moved 8 px, and reports
    // a plain click otherwise. The ordinary click callbacks of the button never fire.
    class DragButton : public juce::TextButton
    {
    public:
        using TextButton::TextButton;

        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;

        std::function<juce::File()> getDragFile;
        std::function<void()> onDragClicked;
        bool dragStarted = false;

        // Starts the external drag of one file; true when the system took it. Replaceable so
        // that the gesture can be tested where no drag can start (no display, no drop target).
        std::function<bool(const juce::File&)> startExternalDrag = dragFileOutOfWindow;
        static bool dragFileOutOfWindow(const juce::File& file);
    };

    // previewControls false is the MIDI-only build: the preview instrument and output level are
    // made and attached but stay hidden and get no room.
    explicit TransportBar(juce::AudioProcessorValueTreeState& state, bool previewControls = true);
    ~TransportBar() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void lookAndFeelChanged() override;

    std::function<void()> onPlay, onStop, onExport;
    std::function<juce::File()> getDragFile;
    std::function<void()> onDragClicked;

    juce::AudioProcessorValueTreeState& state;
    juce::TextButton playButton{"Play"}, stopButton{"Stop"}, exportButton{"Export MIDI"};
    DragButton dragButton{"Drag MIDI"};
    juce::ToggleButton loopToggle{"Loop"}, followHostToggle{"Follow host"};
    juce::Slider tempoSlider;
    juce::Label tempoLabel, timeSigLabel;
    juce::ComboBox numeratorBox, denominatorBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> numeratorAttachment,
        denominatorAttachment;
    juce::ComboBox instrumentBox;
    juce::Label instrumentLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> instrumentAttachment;
    std::unique_ptr<LabelledKnob> outputKnob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> tempoAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> loopAttachment,
        followHostAttachment;
    std::vector<Section> sections;
    bool hostTempoShown = false;
    const bool previewControls;

private:
    void applyColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TransportBar)
};

} // namespace lumvey

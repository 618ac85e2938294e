#pragma once

#include "core/Key.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace lumvey
{

// The four-octave keyboard under the timeline: shows the key's scale tones and tonic, lights the
// notes that are sounding, and reports a click on a key. It draws every key itself and keeps no
// layout: the keys are laid out afresh from the current size on each paint and click.
class KeyboardPanel : public juce::Component
{
public:
    struct KeyShape
    {
        juce::Rectangle<float> bounds;
        int note = 0;
        bool black = false;
    };

    static constexpr int lowestNote = 36;  // C2
    static constexpr int highestNote = 83; // B5

    KeyboardPanel();
    ~KeyboardPanel() override;

    // The 28 white keys left to right, then the 20 black keys left to right.
    std::vector<KeyShape> layoutKeys() const;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    std::function<void(int note)> onKeyClicked;
    std::vector<int> soundingNotes;
    Key key;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeyboardPanel)
};

} // namespace lumvey

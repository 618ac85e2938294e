#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace lumvey
{

// Where everything of the editor window goes at one size: the header (home button, the two page
// tabs, the status line), the MIDI-only build's routing hint, and the page area below. Rectangles
// are in editor pixels; a side never gives more than it has, so at any size every width and
// height is 0 or more. Both pages are computed: the editor applies the one it shows.
struct EditorLayout
{
    int headerHeight = 0;
    juce::Rectangle<int> homeButton;
    std::array<juce::Rectangle<int>, 2> tabs;
    juce::Rectangle<int> statusLine;
    juce::Rectangle<int> routingHint; // empty in the full build
    juce::Rectangle<int> body;
    juce::Rectangle<int> transportBar;
    juce::Rectangle<int> pageArea; // the body above the transport bar and its gap

    // The settings page takes the whole page area.
    juce::Rectangle<int> settingsPanel;

    // The compose page.
    juce::Rectangle<int> chordEditor;
    juce::Rectangle<int> promptBar;
    juce::Rectangle<int> generationOverlay;
    juce::Rectangle<int> scaleFeelBar;
    juce::Rectangle<int> creativeBar;
    juce::Rectangle<int> editBar;
    juce::Rectangle<int> keyboard;
    juce::Rectangle<int> timeline;
};

EditorLayout layOutEditor(int width, int height, bool midiOnly);

} // namespace lumvey

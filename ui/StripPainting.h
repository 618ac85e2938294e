#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <initializer_list>

namespace lumvey::strip
{

// How the two-section strips look, in the live palette: called when they are built and again on
// every look change, and from their paint().

// A section's caption beside it reads in the secondary text colour; a column's caption above its
// control is muted.
void colourCaptions(std::initializer_list<juce::Label*> sectionCaptions,
                    std::initializer_list<juce::Label*> columnCaptions);

// The strip's background: the panel, rounded, with each section as a rounded card on it.
void paintBackground(juce::Graphics& g, juce::Rectangle<int> bounds,
                     const std::array<juce::Rectangle<int>, 2>& sections);

} // namespace lumvey::strip

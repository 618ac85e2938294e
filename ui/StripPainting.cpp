/*
 * Paints the two-section strips from the live palette: both functions read theme::palette() on
 * every call, so calls made after a mode change pick up the new colours without keeping any state
 * here.
 */
#include "ui/StripPainting.h"

#include "ui/Theme.h"

namespace lumvey::strip
{

void colourCaptions(std::initializer_list<juce::Label*> sectionCaptions,
                    std::initializer_list<juce::Label*> columnCaptions)
{
    const auto& palette = theme::palette();
    for (auto* label : sectionCaptions)
        label->setColour(juce::Label::textColourId, palette.textSecondary);
    for (auto* label : columnCaptions)
        label->setColour(juce::Label::textColourId, palette.textMuted);
}

void paintBackground(juce::Graphics& g, juce::Rectangle<int> bounds,
                     const std::array<juce::Rectangle<int>, 2>& sections)
{
    const auto& palette = theme::palette();
    g.setColour(palette.panel);
    // The whole strip is filled first so the section cards, with the same 8 px corner, sit on top.
    g.fillRoundedRectangle(bounds.toFloat(), 8.0f);
    g.setColour(palette.surface);
    for (const auto& section : sections)
        g.fillRoundedRectangle(section.toFloat(), 8.0f);
}

} // namespace lumvey::strip

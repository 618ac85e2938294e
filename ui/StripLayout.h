#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>

namespace lumvey::strip
{

// The strips lay their controls out by taking fixed widths from what is left of a row. Every
// take is capped to the space that remains (juce::Rectangle's removeFrom* do that), so a narrow
// strip squeezes its last controls down to nothing instead of giving them negative widths.

// A caption above a control in a column: the caption is the top 12 px, then a 2 px gap, then the
// control up to 28 px high.
inline void placeCaptioned(juce::Rectangle<int> column, juce::Component& caption,
                           juce::Component& control)
{
    caption.setBounds(column.removeFromTop(12));
    column.removeFromTop(2);
    control.setBounds(column.removeFromTop(28));
}

// The two sections of a two-part strip: inside an 8 px side and 4 px top and bottom margin, the
// first section is firstWidth wide, then a 6 px gap, then the second takes the rest.
inline std::array<juce::Rectangle<int>, 2> twoSections(juce::Rectangle<int> bounds, int firstWidth)
{
    auto content = juce::Rectangle<int>(8, 4, std::max(0, bounds.getWidth() - 16),
                                        std::max(0, bounds.getHeight() - 8));
    const auto first = content.removeFromLeft(firstWidth);
    content.removeFromLeft(6);
    return {first, content};
}

// Takes a slot of slotWidth from the left of row and centres a 28 px high toggle in it. The
// toggle is as wide as the slot, which only a row narrower than slotWidth squeezes: its caption
// needs all of that width.
inline juce::Rectangle<int> takeToggleSlot(juce::Rectangle<int>& row, int slotWidth)
{
    const auto slot = row.removeFromLeft(slotWidth);
    const int height = std::min(28, row.getHeight());
    return slot.withSizeKeepingCentre(slot.getWidth(), height);
}

} // namespace lumvey::strip

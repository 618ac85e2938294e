/*
 * Splits the editor's size into rectangles in one top-to-bottom pass. The header comes first, then
 * the optional routing strip, then a padded body. The transport bar is cut from the bottom of the
 * body and the compose page is stacked in what remains. Each inset is capped at half the side it
 * trims, so small sizes give empty rectangles instead of negative ones.
 */
#include "ui/EditorLayout.h"

#include <algorithm>

namespace lumvey
{

EditorLayout layOutEditor(int width, int height, bool midiOnly)
{
    EditorLayout layout;
    const int W = std::max(width, 0);
    const int H = std::max(height, 0);

    // removeFrom... never takes more than the rectangle has.
    juce::Rectangle<int> all(0, 0, W, H);
    const int h = std::min(44, H);
    layout.headerHeight = h;
    auto header = all.removeFromTop(h);

    // The MIDI-only build gets a wider home button.
    const int homeWidth = midiOnly ? 270 : 190;
    layout.homeButton = {0, 0, homeWidth, h};
    header.removeFromLeft(homeWidth);
    for (auto& tab : layout.tabs)
    {
        const auto slot = header.removeFromLeft(std::min(94, header.getWidth()));
        // Each tab slot is 94 pixels wide, or whatever header width is left, and is inset 2 by 8
        // pixels.
        tab = slot.reduced(std::min(2, slot.getWidth() / 2), std::min(8, slot.getHeight() / 2));
    }
    layout.statusLine = header.reduced(std::min(16, header.getWidth() / 2), 0);

    if (midiOnly)
    {
        const auto strip = all.removeFromTop(std::min(32, all.getHeight()));
        layout.routingHint =
            strip.reduced(std::min(16, strip.getWidth() / 2), std::min(4, strip.getHeight() / 2));
        // A 2-pixel gap separates the routing strip from the body.
        all.removeFromTop(2);
    }

    layout.body = all.reduced(std::min(8, all.getWidth() / 2), std::min(8, all.getHeight() / 2));
    auto page = layout.body;
    layout.transportBar = page.removeFromBottom(84);
    page.removeFromBottom(8);
    layout.pageArea = page;

    // The settings panel and the chord editor both take the whole page area; the generation
    // overlay covers all of it below the prompt bar.
    layout.settingsPanel = page;

    layout.chordEditor = page;
    layout.promptBar = page.removeFromTop(66);
    page.removeFromTop(8);
    layout.generationOverlay = page;
    layout.scaleFeelBar = page.removeFromTop(72);
    page.removeFromTop(8);
    layout.creativeBar = page.removeFromTop(72);
    page.removeFromTop(8);
    layout.editBar = page.removeFromTop(40);
    page.removeFromTop(8);

    const int r = page.getHeight();
    // Below 270 pixels the keyboard gets 112 pixels, capped at what is there. Otherwise it gets
    // min(r, 348) minus 158: 142 at r = 300 and 190 from r = 348 up.
    const int keyboardHeight = std::min(r < 270 ? 112 : std::min(r, 348) - 158, r);
    layout.keyboard = page.removeFromBottom(keyboardHeight);
    page.removeFromBottom(8);
    layout.timeline = page;
    return layout;
}

} // namespace lumvey

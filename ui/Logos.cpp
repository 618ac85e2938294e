/*
 * Draws the app logo and a larger logo with a spark, using one shared chord-bar motif. Each image
 * is drawn once into memory and then kept in the framework's image cache under a fixed hash. Later
 * calls return the cached image, and a logo is redrawn only when the cache no longer holds it.
 */
#include "ui/Logos.h"

namespace lumvey::logos
{
namespace
{

const juce::Colour teal(0xFF3DE0D2);
const juce::Colour blue(0xFF6B9BFF);
const juce::Colour ink(0xFF14171C);
const juce::Colour cream(0xFFF4F1E6);

// Three rounded bars stepping up to the right, like the notes of a chord on a piano roll.
void drawChordBars(juce::Graphics& g, juce::Rectangle<float> area)
{
    // Three bars of 20% height leave 40% for two gaps of 20% each, so the bars are evenly spaced
    // from bottom to top.
    const float barH = area.getHeight() * 0.2f;
    const float gap = (area.getHeight() - 3.0f * barH) / 2.0f;
    for (int i = 0; i < 3; ++i)
    {
        // The insets are 32%, 16% and 0% of the width from the bottom bar up, so every bar ends at
        // the right edge.
        const float inset = area.getWidth() * 0.16f * (float)(2 - i);
        const juce::Rectangle<float> bar(area.getX() + inset,
                                         area.getBottom() - barH - (float)i * (barH + gap),
                                         area.getWidth() - inset, barH);
        g.setGradientFill(juce::ColourGradient(teal, bar.getX(), bar.getY(), blue, bar.getRight(),
                                               bar.getBottom(), false));
        // A radius of half the bar height gives fully round ends.
        g.fillRoundedRectangle(bar, barH / 2.0f);
    }
}

// A four-pointed star centred on a point.
juce::Path spark(juce::Point<float> centre, float radius)
{
    juce::Path p;
    // Each curve is pulled toward a control point close to the centre, which gives the star its
    // concave sides.
    const float waist = radius * 0.22f;
    p.startNewSubPath(centre.x, centre.y - radius);
    p.quadraticTo(centre.x + waist, centre.y - waist, centre.x + radius, centre.y);
    p.quadraticTo(centre.x + waist, centre.y + waist, centre.x, centre.y + radius);
    p.quadraticTo(centre.x - waist, centre.y + waist, centre.x - radius, centre.y);
    p.quadraticTo(centre.x - waist, centre.y - waist, centre.x, centre.y - radius);
    p.closeSubPath();
    return p;
}

juce::Image drawAppLogo()
{
    // The image starts cleared to transparent, so the corners outside the rounded tile stay clear.
    juce::Image image(juce::Image::ARGB, 512, 512, true);
    juce::Graphics g(image);
    const juce::Rectangle<float> tile(16.0f, 16.0f, 480.0f, 480.0f);
    g.setColour(ink);
    g.fillRoundedRectangle(tile, 112.0f);
    g.setColour(teal.withAlpha(0.35f));
    g.drawRoundedRectangle(tile.reduced(6.0f), 106.0f, 6.0f);
    // The bars fill a 272 x 224 area in the middle of the tile.
    drawChordBars(g, tile.reduced(104.0f, 128.0f));
    return image;
}

juce::Image drawMagicLogo()
{
    constexpr int w = 640;
    constexpr int h = 555;
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);

    // The card, tilted a little, its top left corner under the spark.
    const juce::Rectangle<float> card(150.0f, 120.0f, 400.0f, 380.0f);
    // Rotates the card by -0.08 radians about its own centre.
    const auto tilt = juce::AffineTransform::rotation(-0.08f, card.getCentreX(), card.getCentreY());
    juce::Path cardPath;
    cardPath.addRoundedRectangle(card, 64.0f);
    g.setColour(ink);
    g.fillPath(cardPath, tilt);
    g.setColour(teal.withAlpha(0.45f));
    g.strokePath(cardPath, juce::PathStrokeType(8.0f), tilt);
    {
        // Saving the state limits the tilt to the bars, so the sparks that follow are drawn
        // upright.
        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(tilt);
        drawChordBars(g, card.reduced(72.0f, 96.0f));
    }

    // With a 640 x 555 image, the tip lies at about (156.8, 71.0).
    const juce::Point<float> tip(0.245f * (float)w, 0.128f * (float)h);
    g.setColour(cream);
    g.fillPath(spark(tip, 62.0f));
    g.setColour(teal);
    g.fillPath(spark(tip + juce::Point<float>(92.0f, -18.0f), 22.0f));
    g.setColour(blue);
    g.fillPath(spark(tip + juce::Point<float>(-28.0f, 96.0f), 16.0f));
    return image;
}

juce::Image cached(juce::int64 hash, juce::Image (*draw)())
{
    // A null image means the cache has no entry for this hash, so the logo is drawn and stored.
    auto image = juce::ImageCache::getFromHashCode(hash);
    if (image.isNull())
    {
        image = draw();
        juce::ImageCache::addImageToCache(image, hash);
    }
    return image;
}

} // namespace

juce::Image appLogo()
{
    // Each logo has its own fixed hash, so the two never share a cache entry.
    return cached(0x4c756d76'65794c31, drawAppLogo);
}

juce::Image magicLogo()
{
    return cached(0x4c756d76'65794d31, drawMagicLogo);
}

} // namespace lumvey::logos

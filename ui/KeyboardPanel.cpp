/*
 * Lays out and draws a 48-key keyboard from C2 to B5, and maps a click to the key under it.
 * layoutKeys turns the current size into key rectangles, whites first and then blacks. Both paint
 * and mouseDown call it, so the two always agree on where each key lies. Painting colours each key
 * by whether it is sounding, in the key's scale, or the tonic, and labels only the sounding keys.
 */
#include "ui/KeyboardPanel.h"

#include "ui/Theme.h"

#include <algorithm>
#include <array>

namespace lumvey
{
namespace
{
constexpr int margin = 16;
constexpr int headerTop = 8;
// 83 - 36 + 1 = 48 keys, of which 28 are white and 20 black.
constexpr int keyCount = KeyboardPanel::highestNote - KeyboardPanel::lowestNote + 1;
// Four octaves of seven white keys.
constexpr int whiteKeyCount = 28;

// True for the sharps C#, D#, F#, G# and A#.
bool isBlackPitchClass(int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 ||
           pitchClass == 10;
}

// Position of a white pitch class among the seven white keys of an octave; a black pitch class
// maps to the white key a semitone below it, the one whose right edge it straddles.
int whiteIndex(int pitchClass)
{
    // For example, pitch class 6 (F#) maps to 3 (F), the fourth white key of the octave.
    static constexpr std::array<int, 12> index{0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    return index[static_cast<size_t>(pitchClass)];
}

void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    g.drawText(text, area.toNearestInt(), juce::Justification::centred, false);
}

void drawNoteLabel(juce::Graphics& g, const KeyboardPanel::KeyShape& shape, bool preferFlats)
{
    const auto name = juce::String(midiNoteName(shape.note, preferFlats));
    const auto& b = shape.bounds;
    if (!shape.black)
    {
        drawLabel(g, name, {b.getX(), b.getBottom() - 30.0f, b.getWidth(), 16.0f});
        return;
    }
    // A black key is too narrow for "Db4" on one line: the pitch goes above the octave.
    const float labelWidth = std::max(0.0f, b.getWidth() - 4.0f);
    const juce::Rectangle<float> upper{b.getX() + 2.0f, b.getBottom() - 28.0f, labelWidth, 12.0f};
    // A name such as "Db4" splits at 2, giving "Db" on the upper line and "4" below it. With no
    // sign or digit, or one at the very start, the whole name stays on one line.
    const int split = name.indexOfAnyOf("-0123456789");
    if (split <= 0)
    {
        drawLabel(g, name, upper);
        return;
    }
    drawLabel(g, name.substring(0, split), upper);
    drawLabel(g, name.substring(split), upper.translated(0.0f, 12.0f));
}
} // namespace

KeyboardPanel::KeyboardPanel() = default;

KeyboardPanel::~KeyboardPanel() = default;

std::vector<KeyboardPanel::KeyShape> KeyboardPanel::layoutKeys() const
{
    // With a 480 x 140 panel: usable width 448, step 16, usable height 124, header 16, key height
    // 108, top 24.
    const int usableWidth = std::max(0, getWidth() - 2 * margin);
    const int usableHeight = std::max(0, getHeight() - 2 * headerTop);
    const float headerHeight = static_cast<float>(std::min(usableHeight, 16));
    const float keyHeight = static_cast<float>(usableHeight) - headerHeight;
    const float top = static_cast<float>(headerTop) + headerHeight;
    const float step = static_cast<float>(usableWidth) / whiteKeyCount;

    std::vector<KeyShape> shapes;
    shapes.reserve(keyCount);
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        // lowestNote is a multiple of 12, so note % 12 is the pitch class and octave 0 starts at
        // C2.
        const int pitchClass = note % 12;
        if (isBlackPitchClass(pitchClass))
            continue;
        const int octave = (note - lowestNote) / 12;
        // For G2 (43): white index 4, octave 0, so x = 16 + 4 * 16 = 80.
        const float x = margin + static_cast<float>(whiteIndex(pitchClass) + 7 * octave) * step;
        // 1.5 px less than the step leaves a gap between white keys (none on a tiny panel).
        shapes.push_back({{x, top, std::max(0.0f, step - 1.5f), keyHeight}, note, false});
    }
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        const int pitchClass = note % 12;
        if (!isBlackPitchClass(pitchClass))
            continue;
        const int octave = (note - lowestNote) / 12;
        // The key is centred on the boundary after its white key. For C#2 with step 16, x = 16 +
        // 16 - 4.8 = 27.2 and the width is 9.6.
        const float x = margin +
                        static_cast<float>(whiteIndex(pitchClass) + 1 + 7 * octave) * step -
                        0.3f * step;
        shapes.push_back({{x, top, 0.6f * step, 0.62f * keyHeight}, note, true});
    }
    return shapes;
}

void KeyboardPanel::mouseDown(const juce::MouseEvent& event)
{
    // With no listener there is nothing to report, so the layout is not built.
    if (!onKeyClicked)
        return;
    // Black keys lie over the white ones, so they are tested first.
    const auto shapes = layoutKeys();
    const auto hit = [&](const KeyShape& shape)
    {
        return shape.bounds.contains(event.position);
    };
    // A black key overlaps its neighbouring whites, and the whites come first in the vector. A
    // single search would therefore return the white key under a black one.
    auto found = std::find_if(shapes.begin(), shapes.end(),
                              [&](const KeyShape& shape) { return shape.black && hit(shape); });
    if (found == shapes.end())
        found = std::find_if(shapes.begin(), shapes.end(), hit);
    if (found != shapes.end())
        onKeyClicked(found->note);
}

void KeyboardPanel::paint(juce::Graphics& g)
{
    const auto& palette = theme::palette();
    g.setColour(palette.panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);

    const int usableWidth = std::max(0, getWidth() - 2 * margin);
    // This header height is the same one layoutKeys computes, so the caption sits above the keys.
    const int headerHeight = std::min(std::max(0, getHeight() - 2 * headerTop), 16);
    // "KEYBOARD" takes up to 72 px, and the key's name fills the rest of the row.
    const int captionWidth = std::min(usableWidth, 72);
    g.setFont(theme::fonts::sansSerif(9.5f, false, 0.16f));
    g.setColour(palette.textMuted);
    g.drawText("KEYBOARD", margin, headerTop, captionWidth, headerHeight,
               juce::Justification::centredLeft, false);
    g.setColour(palette.textSecondary);
    g.drawText(juce::String(keyName(key)).toUpperCase(), margin + captionWidth, headerTop,
               usableWidth - captionWidth, headerHeight, juce::Justification::centredLeft, false);

    const auto scaleTones = scaleTonePitchClasses(key);
    const bool preferFlats = keyPrefersFlats(key);
    const int tonic = normalisePitchClass(key.tonic);
    const auto noteFont = theme::fonts::sansSerif(9.0f, true, 0.02f);

    for (const auto& shape : layoutKeys())
    {
        const int pitchClass = shape.note % 12;
        const bool sounding = std::find(soundingNotes.begin(), soundingNotes.end(), shape.note) !=
                              soundingNotes.end();
        const bool inScale =
            std::find(scaleTones.begin(), scaleTones.end(), pitchClass) != scaleTones.end();
        const auto& b = shape.bounds;

        // Sounding takes precedence over the in-scale shading.
        if (sounding)
            g.setColour(palette.accent);
        else if (shape.black)
            g.setColour(inScale ? palette.blackKeyInScale : palette.blackKey);
        else
            g.setColour(inScale ? palette.whiteKeyInScale : palette.whiteKey);
        g.fillRoundedRectangle(b, 2.5f);

        g.setColour(palette.keyOutline);
        // Inset by half a pixel so that the 1 px outline falls on whole pixels inside the fill.
        g.drawRoundedRectangle(b.getX() + 0.5f, b.getY() + 0.5f,
                               std::max(0.0f, b.getWidth() - 1.0f),
                               std::max(0.0f, b.getHeight() - 1.0f), 2.5f, 1.0f);

        // Only white keys carry the tonic bar, so a black tonic gets no marker.
        if (!shape.black && pitchClass == tonic)
        {
            // On a lit key the bar uses the text-on-accent colour, so it stays visible against the
            // accent fill.
            g.setColour(sounding ? palette.textOnAccent
                                 : palette.accent.withAlpha(juce::uint8(0xB2)));
            g.fillRoundedRectangle(b.getX() + 0.32f * b.getWidth(), b.getBottom() - 8.0f,
                                   0.36f * b.getWidth(), 3.0f, 1.5f);
        }

        // Only sounding keys are labelled.
        if (sounding)
        {
            g.setColour(palette.textOnAccent);
            g.setFont(noteFont);
            drawNoteLabel(g, shape, preferFlats);
        }
    }
}

} // namespace lumvey

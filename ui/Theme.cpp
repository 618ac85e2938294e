/*
 * Holds the two fixed colour sets, the live palette the interface reads, and shared drawing and
 * label helpers. Each fixed set is built once by makePalette, which writes the i-th ARGB value
 * into the member paletteRoles() lists i-th. setMode copies a fixed set over the live palette;
 * palette() returns a reference to that same object, so holders of the reference see the new
 * colours.
 */
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace lumvey
{
namespace theme
{
namespace
{

// The role table and the value array must have the same order; nothing checks that a value lands
// in the intended role.
Palette makePalette(const std::array<juce::uint32, Palette::numRoles>& argb)
{
    Palette p;
    const auto& roles = paletteRoles();
    for (size_t i = 0; i < roles.size(); ++i)
        p.*(roles[i].colour) = juce::Colour(argb[i]);
    return p;
}

Palette& livePalette()
{
    // A function-local static is built on first use, so it does not depend on the order of static
    // initialisation across files; copying the dark set makes Dark the starting mode.
    static Palette live = darkPalette();
    return live;
}

// A point at a distance from the centre along an angle measured clockwise from twelve o'clock.
juce::Point<float> pointOnCircle(juce::Point<float> centre, float distance, float angle)
{
    // Screen y grows downward, so subtracting the cosine puts angle 0 straight up: distance 10 at
    // angle pi/2 from (0,0) gives (10,0).
    return {centre.x + distance * std::sin(angle), centre.y - distance * std::cos(angle)};
}

} // namespace

const std::array<PaletteRole, Palette::numRoles>& paletteRoles()
{
    // The dark and light value lists follow this order, so moving an entry here reassigns their
    // colours.
    static const std::array<PaletteRole, Palette::numRoles> roles{{
        {"background", &Palette::background},
        {"panel", &Palette::panel},
        {"surface", &Palette::surface},
        {"control", &Palette::control},
        {"controlHover", &Palette::controlHover},
        {"outline", &Palette::outline},
        {"divider", &Palette::divider},
        {"text", &Palette::text},
        {"textSecondary", &Palette::textSecondary},
        {"textMuted", &Palette::textMuted},
        {"accent", &Palette::accent},
        {"textOnAccent", &Palette::textOnAccent},
        {"accentBlue", &Palette::accentBlue},
        {"accentAmber", &Palette::accentAmber},
        {"restBlock", &Palette::restBlock},
        {"overlayGlow", &Palette::overlayGlow},
        {"warning", &Palette::warning},
        {"error", &Palette::error},
        {"whiteKey", &Palette::whiteKey},
        {"whiteKeyInScale", &Palette::whiteKeyInScale},
        {"blackKey", &Palette::blackKey},
        {"blackKeyInScale", &Palette::blackKeyInScale},
        {"keyOutline", &Palette::keyOutline},
    }};
    return roles;
}

const Palette& darkPalette()
{
    static const Palette dark = makePalette({
        0xFF0B0D10, 0xFF14171C, 0xFF1B1F26, 0xFF23282F, 0xFF2C323B, 0xFF2A2F37,
        0xFF20242B, 0xFFE6EAF0, 0xFF98A2B0, 0xFF5E6874, 0xFF3DE0D2, 0xFF0B0D10,
        0xFF6B9BFF, 0xFFE8A44C, 0xFF4A5361, 0xFFF4F1E6, 0xFFE8A44C, 0xFFE5646E,
        0xFF23282F, 0xFF3A414B, 0xFF111418, 0xFF2A3038, 0xFF545D6A,
    });
    return dark;
}

const Palette& lightPalette()
{
    static const Palette light = makePalette({
        0xFFF2F4F7, 0xFFFFFFFF, 0xFFF7F8FA, 0xFFE8EBF0, 0xFFDCE1E8, 0xFFD3D9E1,
        0xFFE4E8ED, 0xFF15181D, 0xFF4B5563, 0xFF6F7A8A, 0xFF0E9C8F, 0xFFFFFFFF,
        0xFF3B6FE0, 0xFFC4761A, 0xFFA6AFBC, 0xFF2A3548, 0xFFC4761A, 0xFFD1404B,
        0xFFDFE3E9, 0xFFFFFFFF, 0xFF343A44, 0xFF58606C, 0xFFC9D0D9,
    });
    return light;
}

const Palette& palette()
{
    return livePalette();
}

void setMode(Mode mode)
{
    // Assigns into the live object, leaving both fixed sets unchanged.
    livePalette() = mode == Mode::Dark ? darkPalette() : lightPalette();
}

namespace fonts
{

juce::Font sansSerif(float height, bool bold, float kerning)
{
    juce::Font font(height, bold ? juce::Font::bold : juce::Font::plain);
    // A kerning of 0 leaves the font's default spacing as it is.
    if (kerning != 0.0f)
        font.setExtraKerningFactor(kerning);
    return font;
}

} // namespace fonts

void drawPill(juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text,
              juce::Colour textColour, juce::Colour fill)
{
    g.setColour(fill);
    g.fillRoundedRectangle(bounds, 9.0f);
    g.setColour(textColour);
    g.setFont(fonts::sansSerif(9.5f, true, 0.13f));
    g.drawText(text, bounds.toNearestInt(), juce::Justification::centred, false);
}

void drawValueArc(juce::Graphics& g, juce::Rectangle<float> bounds, float proportion, bool bipolar,
                  bool highlighted)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // Arc angles run clockwise from twelve o'clock: 225 to 495 degrees is 270 degrees, leaving a
    // 90-degree gap centred at the bottom.
    constexpr float trackStart = 1.25f * pi;
    constexpr float trackEnd = 2.75f * pi;

    const float side = std::min(bounds.getWidth(), bounds.getHeight());
    const float stroke = std::max(2.0f, 0.075f * side);
    // Insetting the radius by half the stroke keeps the stroke inside the square: side 40 gives
    // stroke 3 and radius 18.5.
    const float radius = side / 2.0f - stroke / 2.0f;
    const auto centre = bounds.getCentre();
    const float p = juce::jlimit(0.0f, 1.0f, proportion);
    // p = 0.5 gives 1.25pi + 0.75pi = 2pi, the top, where a bipolar arc starts.
    const float valueAngle = trackStart + 1.5f * pi * p;
    const juce::PathStrokeType strokeType(stroke, juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded);
    const auto& colours = palette();

    juce::Path track;
    track.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, trackStart, trackEnd, true);
    g.setColour(colours.outline);
    g.strokePath(track, strokeType);

    const float startAngle = bipolar ? 2.0f * pi : trackStart;
    // Skips a value arc of no length, such as a bipolar knob at 0.5 or a unipolar one at 0.
    if (std::abs(valueAngle - startAngle) > 0.001f)
    {
        juce::Path value;
        // Ordering the angles lets a bipolar value below the centre draw from the value up to the
        // top.
        value.addCentredArc(centre.x, centre.y, radius, radius, 0.0f,
                            std::min(startAngle, valueAngle), std::max(startAngle, valueAngle),
                            true);
        g.setColour(highlighted ? colours.accent : colours.accent.withAlpha(juce::uint8(0xB8)));
        g.strokePath(value, strokeType);
    }

    g.setColour(colours.text);
    g.drawLine(juce::Line<float>(pointOnCircle(centre, radius - 1.9f * stroke, valueAngle),
                                 pointOnCircle(centre, radius, valueAngle)),
               std::max(1.5f, 0.42f * stroke));
}

void centreEditorText(juce::TextEditor& editor, int leftIndent)
{
    editor.setBorder(juce::BorderSize<int>(0));
    editor.setScrollToShowCursor(false);
    editor.setJustification(juce::Justification::topLeft);
    // A 28 px editor with a 14 px font gets (28 - 14) / 2 = 7; a font taller than the editor
    // clamps to 0.
    const int topIndent =
        std::max(0, (int)std::lround((editor.getHeight() - editor.getFont().getHeight()) / 2.0f));
    // setIndents re-lays out and repaints only when an indent changes.
    editor.setIndents(leftIndent, topIndent);
}

} // namespace theme

void setUpLabel(juce::Label& label, const juce::String& text, juce::Justification justification)
{
    const auto font = theme::fonts::sansSerif(9.5f, false, 0.16f);
    // Skips setFont when the font already matches, so repeated styling calls do not set it again.
    if (label.getFont() != font)
        label.setFont(font);
    label.setText(text.toUpperCase(), juce::dontSendNotification);
    label.setJustificationType(justification);
}

void styleFieldLabel(juce::Label& label, const juce::String& text)
{
    const auto font = theme::fonts::sansSerif(9.5f, false, 0.16f);
    if (label.getFont() != font)
        label.setFont(font);
    // The colour is read from the live palette now, so the label needs styling again after a mode
    // change.
    label.setColour(juce::Label::textColourId, theme::palette().textMuted);
    label.setText(text.toUpperCase(), juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centredLeft);
}

} // namespace lumvey

/*
 * Checks the theme against its design: that both colour sets reach the live palette role by role,
 * and that a mode switch swaps the whole set and recolours painted controls. It also checks the
 * shared drawing helpers (fonts, pill, value arc, editor indent and label styling) by painting
 * into images and sampling pixels. Most tests create a ComponentHarness first, because they change
 * the global theme mode and the harness restores Dark afterwards. Swatch and arc tests read
 * theme::palette() at paint time, so they follow whichever mode is current.
 */
#include "ComponentHarness.h"

#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvey;
using namespace lumvey::test;

namespace
{

// The two colour sets as the design gives them, role by role in palette order.
struct RoleColours
{
    const char* role;
    juce::uint32 dark;
    juce::uint32 light;
};

// Entries must stay in the same order as theme::paletteRoles(), because the first test pairs them
// by index and checks the names match. Some roles share a value inside one set (warning and
// accentAmber in both sets), so only the order and name tell them apart.
constexpr RoleColours designColours[] = {
    {"background", 0xFF0B0D10, 0xFFF2F4F7},    {"panel", 0xFF14171C, 0xFFFFFFFF},
    {"surface", 0xFF1B1F26, 0xFFF7F8FA},       {"control", 0xFF23282F, 0xFFE8EBF0},
    {"controlHover", 0xFF2C323B, 0xFFDCE1E8},  {"outline", 0xFF2A2F37, 0xFFD3D9E1},
    {"divider", 0xFF20242B, 0xFFE4E8ED},       {"text", 0xFFE6EAF0, 0xFF15181D},
    {"textSecondary", 0xFF98A2B0, 0xFF4B5563}, {"textMuted", 0xFF5E6874, 0xFF6F7A8A},
    {"accent", 0xFF3DE0D2, 0xFF0E9C8F},        {"textOnAccent", 0xFF0B0D10, 0xFFFFFFFF},
    {"accentBlue", 0xFF6B9BFF, 0xFF3B6FE0},    {"accentAmber", 0xFFE8A44C, 0xFFC4761A},
    {"restBlock", 0xFF4A5361, 0xFFA6AFBC},     {"overlayGlow", 0xFFF4F1E6, 0xFF2A3548},
    {"warning", 0xFFE8A44C, 0xFFC4761A},       {"error", 0xFFE5646E, 0xFFD1404B},
    {"whiteKey", 0xFF23282F, 0xFFDFE3E9},      {"whiteKeyInScale", 0xFF3A414B, 0xFFFFFFFF},
    {"blackKey", 0xFF111418, 0xFF343A44},      {"blackKeyInScale", 0xFF2A3038, 0xFF58606C},
    {"keyOutline", 0xFF545D6A, 0xFFC9D0D9},
};

// Side in pixels of each square swatch; wide enough that sampling its centre avoids any edge
// blending.
constexpr int swatch = 8;

// Paints every role of the live palette as a swatch in a row, the way components read them.
juce::Image paintSwatches()
{
    // The image is one swatch high and one swatch per role wide, so role i fills columns i*8 to
    // i*8+7.
    const auto& roles = theme::paletteRoles();
    // Magenta is the background, so any role left unpainted would show up as a mismatch rather
    // than pass by accident.
    return paintImage((int)roles.size() * swatch, swatch, juce::Colours::magenta,
                      [&](juce::Graphics& g)
                      {
                          for (size_t i = 0; i < roles.size(); ++i)
                          {
                              // Each role holds a pointer to a Palette member, so this reads the
                              // live palette exactly as a component would.
                              g.setColour(theme::palette().*(roles[i].colour));
                              g.fillRect((int)i * swatch, 0, swatch, swatch);
                          }
                      });
}

// The pixel at a distance from a centre along an angle measured clockwise from twelve o'clock.
juce::Colour pixelOnCircle(const juce::Image& image, juce::Point<float> centre, float distance,
                           float angle)
{
    // Clockwise from twelve o'clock means x grows with sin and y shrinks with cos. Example: at
    // angle 1.5π (nine o'clock) with distance 18.5 from (24, 20), sin is -1 and cos is 0, which
    // gives pixel (5, 20).
    return pixelAt(image, (int)std::floor(centre.x + distance * std::sin(angle)),
                   (int)std::floor(centre.y - distance * std::cos(angle)));
}

constexpr float pi = juce::MathConstants<float>::pi;

} // namespace

// Runs through both modes and samples each swatch at its centre (i*8+4, 4). A wrong role order or
// a wrong value in either set fails with that role's name in the trace.
TEST(Theme, PaintedSwatchesShowEveryRoleOfBothPalettesInOrder)
{
    ComponentHarness harness; // restores Dark afterwards
    // Guards the indexed loop below: if the role list and the table differed in length, the loop
    // would read past one of them.
    ASSERT_EQ(theme::paletteRoles().size(), std::size(designColours));

    for (const auto mode : {theme::Mode::Dark, theme::Mode::Light})
    {
        theme::setMode(mode);
        const auto image = paintSwatches();
        for (size_t i = 0; i < std::size(designColours); ++i)
        {
            const auto& expected = designColours[i];
            SCOPED_TRACE(expected.role);
            EXPECT_STREQ(theme::paletteRoles()[i].name, expected.role);
            const auto want =
                juce::Colour(mode == theme::Mode::Dark ? expected.dark : expected.light);
            EXPECT_EQ(pixelAt(image, (int)i * swatch + swatch / 2, swatch / 2), want);
        }
    }
}

TEST(Theme, LivePaletteStartsDarkAndSwitchesWholeSets)
{
    const auto& roles = theme::paletteRoles();
    // Compares two palettes through the role list, so any role added to paletteRoles() is covered
    // without changing this test.
    const auto equalSets = [&](const Palette& a, const Palette& b)
    {
        for (const auto& role : roles)
            if (a.*(role.colour) != b.*(role.colour))
                return false;
        return true;
    };

    ComponentHarness harness;
    // The harness leaves the mode at Dark, so the live palette must equal the whole Dark set.
    EXPECT_TRUE(equalSets(theme::palette(), theme::darkPalette()));

    // Any value other than Dark selects the Light set.
    theme::setMode(static_cast<theme::Mode>(7));
    // 7 is not a declared Mode value, so this shows that only Dark itself selects the Dark set.
    EXPECT_TRUE(equalSets(theme::palette(), theme::lightPalette()));

    theme::setMode(theme::Mode::Light);
    // Switching Light then Dark must land back on Dark exactly, so no role keeps a Light value.
    theme::setMode(theme::Mode::Dark);
    EXPECT_TRUE(equalSets(theme::palette(), theme::darkPalette()));

    // Equal values are separate roles: switching keeps each role's own value.
    theme::setMode(theme::Mode::Light);
    // In the Dark table textOnAccent equals background and whiteKey equals control, while in Light
    // they differ. A switch that copied values between roles instead of per role would make these
    // pairs equal here.
    EXPECT_NE(theme::palette().textOnAccent, theme::palette().background);
    EXPECT_NE(theme::palette().whiteKey, theme::palette().control);
}

// Checks that a standard button reads the palette when it paints, so the next snapshot after a
// theme switch shows the new control colour without rebuilding the button.
TEST(Theme, ThemeSwitchRecoloursAPaintedControl)
{
    ComponentHarness harness;
    juce::TextButton button("Go");
    harness.mount(button, 80, 24);

    // (6, 12) is at mid-height near the left edge of the 80x24 button, inside its fill and clear
    // of the centred "Go" text.
    EXPECT_EQ(pixelAt(harness.snapshot(), 6, 12), theme::darkPalette().control);

    harness.switchTheme(theme::Mode::Light);
    EXPECT_EQ(pixelAt(harness.snapshot(), 6, 12), theme::lightPalette().control);

    harness.switchTheme(theme::Mode::Dark);
    EXPECT_EQ(pixelAt(harness.snapshot(), 6, 12), theme::darkPalette().control);
}

// Each case is a height, bold flag and extra kerning as passed to fonts::sansSerif; the font must
// keep all three exactly and use the platform's default sans-serif face.
TEST(Theme, FontsAreTheDefaultSansSerifAtPixelHeights)
{
    struct Case
    {
        float height;
        bool bold;
        float kerning;
    };
    for (const auto& c : {Case{9.5f, false, 0.16f}, Case{9.5f, true, 0.13f},
                          Case{13.0f, false, 0.0f}, Case{17.0f, true, 0.22f}})
    {
        const auto font = theme::fonts::sansSerif(c.height, c.bold, c.kerning);
        EXPECT_FLOAT_EQ(font.getHeight(), c.height);
        EXPECT_EQ(font.isBold(), c.bold);
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), c.kerning);
        EXPECT_EQ(font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }
}

// The pill spans x 10 to 69 and y 6 to 23; the probes below cover its fill, its rounded corner and
// the pixel just outside it.
TEST(Theme, PillFillsRoundedBoundsAndCentresItsText)
{
    ComponentHarness harness;
    const auto& p = theme::palette();
    const auto back = p.panel;
    const auto image = paintImage(
        80, 30, back,
        [&](juce::Graphics& g) {
            theme::drawPill(g, {10.0f, 6.0f, 60.0f, 18.0f}, "EDIT", p.textOnAccent, p.accent);
        });

    // (12, 15) is two columns into the pill at its vertical middle (6 + 9), where only the fill
    // can be.
    EXPECT_EQ(pixelAt(image, 12, 15), p.accent); // left end, clear of the text
    EXPECT_EQ(pixelAt(image, 10, 6), back);      // the rounded corner leaves the corner pixel
    EXPECT_EQ(pixelAt(image, 9, 15), back);      // nothing outside the bounds
    // The text, centred: equal margins between the rounded ends.
    const auto text = inkColumns(image, {19, 6, 42, 18}, p.accent, 40);
    ASSERT_GE(text.getStart(), 19);
    // The left margin is measured from the pill's left edge (10) and the right margin to its last
    // column (69); centred text keeps the two within 2 px.
    EXPECT_NEAR(text.getStart() - 10, 69 - text.getEnd(), 2);
    // The ink found is compared against textOnAccent with a tolerance, since anti-aliased glyph
    // edges blend with the fill.
    EXPECT_TRUE(sameColour(inkColour(image, {19, 6, 42, 18}, p.accent), p.textOnAccent, 60));
}

// An empty string must paint the fill alone, so every pixel of the inner band is the surface
// colour with no tolerance.
TEST(Theme, PillWithEmptyTextDrawsOnlyTheFill)
{
    ComponentHarness harness;
    const auto& p = theme::palette();
    const auto image =
        paintImage(60, 18, p.panel,
                   [&](juce::Graphics& g) {
                       theme::drawPill(g, {0.0f, 0.0f, 60.0f, 18.0f}, {}, p.text, p.surface);
                   });
    // The band runs from x 9 to 50 over all 18 rows. It stays clear of the rounded ends, where
    // edge blending would not match exactly.
    EXPECT_EQ(countPixels(image, {9, 0, 42, 18}, p.surface, 0), 42 * 18);
}

// The arc is drawn in a square of the smaller side (40) centred in the 48x40 area, so its centre
// is (24, 20). With a 3 px stroke the centre line sits at radius 20 - 1.5 = 18.5.
TEST(Theme, ValueArcGeometryForA48By40Area)
{
    ComponentHarness harness;
    const auto& p = theme::palette();
    // Half way, not bipolar: the pointer points straight up. Side 40, stroke 3, radius 18.5.
    const auto image =
        paintImage(48, 40, p.panel,
                   [](juce::Graphics& g) {
                       theme::drawValueArc(g, {0.0f, 0.0f, 48.0f, 40.0f}, 0.5f, false, true);
                   });
    const juce::Point<float> centre{24.0f, 20.0f};

    // The arc's centre line and its 3 px stroke.
    EXPECT_EQ(pixelOnCircle(image, centre, 18.5f, 1.5f * pi), p.accent);
    // The stroke covers radii 17 to 20, so 17.5 is inside it. 21.5 and 14.5 fall outside the
    // stroke and must show the panel.
    EXPECT_EQ(pixelOnCircle(image, centre, 17.5f, 1.5f * pi), p.accent);
    EXPECT_EQ(pixelOnCircle(image, centre, 21.5f, 1.5f * pi), p.panel);
    EXPECT_EQ(pixelOnCircle(image, centre, 14.5f, 1.5f * pi), p.panel);

    // The pointer runs from 12.8 to 18.5 px off the centre, 1.5 px thick: the column x 23..24.
    EXPECT_TRUE(sameColour(pixelAt(image, 23, 20 - 15), p.text, 80));
    // Eleven pixels above the centre is short of the pointer's inner end at 12.8, so the panel
    // shows there; column 20 is clear of the 23..24 column the pointer occupies.
    EXPECT_EQ(pixelAt(image, 23, 20 - 11), p.panel);
    EXPECT_EQ(pixelAt(image, 20, 20 - 15), p.panel);
}

// Paints a 60x60 arc for each case and counts accent pixels, to tell whether any value arc is
// drawn beyond the track.
TEST(Theme, ValueArcAtEdgeValues)
{
    ComponentHarness harness;
    const auto& p = theme::palette();
    const juce::Point<float> centre{30.0f, 30.0f};
    const auto draw = [&](float proportion, bool bipolar)
    {
        return paintImage(
            60, 60, p.panel,
            [&](juce::Graphics& g) {
                theme::drawValueArc(g, {0.0f, 0.0f, 60.0f, 60.0f}, proportion, bipolar, true);
            });
    };
    // A tolerance of 60 lets anti-aliased edges of the value arc count as accent.
    const auto countAccent = [&](const juce::Image& image)
    {
        return countPixels(image, image.getBounds(), p.accent, 60);
    };
    // Radius of the stroke's centre line: side 60, stroke 4.5.
    const float r = 30.0f - 4.5f / 2.0f;

    struct Case
    {
        const char* name;
        float proportion;
        bool bipolar;
        // Zero, negative and a bipolar value at its centre must all draw no value arc; any
        // positive extent must draw some.
        bool anyValueArc;
    };
    for (const auto& c :
         {Case{"zero", 0.0f, false, false}, Case{"bipolar centre", 0.5f, true, false},
          Case{"negative", -0.3f, false, false}, Case{"quarter", 0.25f, false, true},
          Case{"bipolar quarter", 0.25f, true, true}, Case{"full", 1.0f, false, true}})
    {
        SCOPED_TRACE(c.name);
        const auto image = draw(c.proportion, c.bipolar);
        EXPECT_EQ(countAccent(image) > 0, c.anyValueArc);
        // The track is always drawn (at the far end, where no value arc reaches it but 1).
        EXPECT_TRUE(sameColour(pixelOnCircle(image, centre, r, 2.7f * pi),
                               c.proportion >= 1.0f ? p.accent : p.outline, 1));
    }

    // A bipolar quarter runs from 1.625 pi up to the top, not beyond either end.
    const auto bipolarQuarter = draw(0.25f, true);
    // 1.8π lies between the quarter's start at 1.625π and the top at 2π. 1.45π lies before that
    // start and 2.2π past the top, so both show only the track.
    EXPECT_EQ(pixelOnCircle(bipolarQuarter, centre, r, 1.8f * pi), p.accent);
    EXPECT_EQ(pixelOnCircle(bipolarQuarter, centre, r, 1.45f * pi), p.outline);
    EXPECT_EQ(pixelOnCircle(bipolarQuarter, centre, r, 2.2f * pi), p.outline);

    // Out-of-range proportions draw as their limits.
    const auto over = draw(1.7f, false);
    const auto full = draw(1.0f, false);
    const auto under = draw(-2.0f, false);
    const auto zero = draw(0.0f, false);
    // Every pixel must match, so clamping happens before any geometry is computed.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
        {
            ASSERT_EQ(over.getPixelAt(x, y), full.getPixelAt(x, y)) << x << "," << y;
            ASSERT_EQ(under.getPixelAt(x, y), zero.getPixelAt(x, y)) << x << "," << y;
        }
    // The gap at the bottom stays empty.
    EXPECT_EQ(pixelOnCircle(over, centre, r, 3.0f * pi), p.panel);
}

// A full arc without highlight shows the accent at alpha 0xB8 blended over the track, at the same
// radius of 27.75 used for a 60 px area.
TEST(Theme, ValueArcIsTranslucentUnlessHighlighted)
{
    ComponentHarness harness;
    const auto& p = theme::palette();
    const auto image =
        paintImage(60, 60, p.panel,
                   [](juce::Graphics& g) {
                       theme::drawValueArc(g, {0.0f, 0.0f, 60.0f, 60.0f}, 1.0f, false, false);
                   });
    // Over the track.
    const auto expected = blended(p.outline, p.accent.withAlpha(juce::uint8(0xB8)));
    EXPECT_TRUE(sameColour(pixelOnCircle(image, {30.0f, 30.0f}, 27.75f, 1.5f * pi), expected));
}

// With a 16 px font the expected indents are half the spare height. A spare of 13 (height 29)
// gives 7, and a negative spare (height 10) gives 0 rather than a negative indent.
TEST(Theme, CentreEditorTextSetsTopIndentFromTheFont)
{
    struct Case
    {
        int height;
        int expectedTop;
    };
    for (const auto& c : {Case{28, 6}, Case{29, 7}, Case{16, 0}, Case{10, 0}})
    {
        SCOPED_TRACE(c.height);
        juce::TextEditor editor;
        editor.setFont(theme::fonts::sansSerif(16.0f, false, 0.0f));
        editor.setSize(200, c.height);
        // Besides the top indent, the call sets the given left indent, removes the border and
        // justifies top-left, so the indent alone places the text.
        theme::centreEditorText(editor, 12);
        EXPECT_EQ(editor.getTopIndent(), c.expectedTop);
        EXPECT_EQ(editor.getLeftIndent(), 12);
        EXPECT_EQ(editor.getBorder(), juce::BorderSize<int>(0));
        EXPECT_EQ(editor.getJustificationType(), juce::Justification::topLeft);
    }
}

// The indent is fixed at the moment of the call, so after a resize it must be called again: height
// 40 then gives (40 - 16) / 2 = 12.
TEST(Theme, CentreEditorTextFollowsAResize)
{
    juce::TextEditor editor;
    editor.setFont(theme::fonts::sansSerif(16.0f, false, 0.0f));
    editor.setSize(200, 28);
    theme::centreEditorText(editor, 8);
    editor.setSize(200, 40);
    theme::centreEditorText(editor, 8);
    EXPECT_EQ(editor.getTopIndent(), 12);
}

// The listener counts text-change notifications; it must stay at zero through both helpers, so
// they set text without notifying.
TEST(Theme, LabelStylesSetCaptionFontUpperCaseTextAndNoNotification)
{
    struct Listener : juce::Label::Listener
    {
        int changes = 0;
        void labelTextChanged(juce::Label*) override { ++changes; }
    } listener;

    ComponentHarness harness;
    juce::Label caption;
    caption.addListener(&listener);
    // Set before styling to show that setUpLabel leaves the caption's text colour untouched.
    caption.setColour(juce::Label::textColourId, juce::Colours::red);
    setUpLabel(caption, "Gate");
    EXPECT_EQ(caption.getText(), "GATE");
    EXPECT_EQ(caption.getFont(), theme::fonts::sansSerif(9.5f, false, 0.16f));
    EXPECT_EQ(caption.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ(caption.findColour(juce::Label::textColourId), juce::Colours::red); // left to caller

    // The optional third argument overrides the default centred-left justification.
    setUpLabel(caption, "Rate", juce::Justification::centred);
    EXPECT_EQ(caption.getJustificationType(), juce::Justification::centred);

    juce::Label field;
    field.addListener(&listener);
    // Switching to Light before styling shows that styleFieldLabel takes its colour from the
    // current palette at call time.
    theme::setMode(theme::Mode::Light);
    // Only the letters are upper-cased; the non-ASCII character passes through unchanged.
    styleFieldLabel(field, juce::String::fromUTF8("Model \xc2\xb7 key"));
    EXPECT_EQ(field.getText(), juce::String::fromUTF8("MODEL \xc2\xb7 KEY"));
    EXPECT_EQ(field.getFont(), theme::fonts::sansSerif(9.5f, false, 0.16f));
    EXPECT_EQ(field.findColour(juce::Label::textColourId), theme::lightPalette().textMuted);
    EXPECT_EQ(field.getJustificationType(), juce::Justification::centredLeft);

    EXPECT_EQ(listener.changes, 0);
}

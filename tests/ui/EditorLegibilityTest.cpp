#include "core/ChordVoicing.h"
#include "core/TestProgressions.h"
#include "plugin/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "ui/ComponentHarness.h"
#include "ui/EditorFixture.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// What a user reads at the smallest window and at the default one, in both themes, measured from
// the editor's painted pixels: every switch caption whole, and disabled accent buttons that look
// disabled with legible text.

namespace lumvey
{
namespace
{

using test::boundsWithin;
using test::ComponentHarness;
using test::EditorFixture;

// The relative luminance of an opaque colour and the contrast ratio of two, as WCAG 2 defines
// them.
double relativeLuminance(juce::Colour colour)
{
    const auto linear = [](juce::uint8 channel)
    {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.getRed()) + 0.7152 * linear(colour.getGreen()) +
           0.0722 * linear(colour.getBlue());
}

double contrastRatio(juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Window
{
    int width;
    theme::Mode mode;
    const char* name;
};

const Window windows[] = {
    {880, theme::Mode::Dark, "880-dark"},
    {880, theme::Mode::Light, "880-light"},
    {1000, theme::Mode::Dark, "1000-dark"},
    {1000, theme::Mode::Light, "1000-light"},
};

// The editor of a processor in a fresh home, mounted at a window width and shown in a theme.
struct EditorInWindow
{
    explicit EditorInWindow(const Window& window)
    {
        harness.mount(editor(), window.width, 720);
        harness.switchTheme(window.mode);
    }

    LumveyEditor& editor() { return *fixture.editor; }

    EditorFixture fixture;
    ComponentHarness harness;
};

// The editor is painted at twice its size, so that the strokes of the 10.5 px captions have
// fully covered pixels whose colour is the text's own.
constexpr int scale = 2;

juce::Rectangle<int> scaled(juce::Rectangle<int> r)
{
    return r * scale;
}

TEST(EditorLegibility, EverySwitchCaptionIsPaintedWhole)
{
    for (const auto& window : windows)
    {
        SCOPED_TRACE(window.name);
        EditorInWindow shown(window);
        auto& editor = shown.editor();
        const auto image = shown.harness.snapshot(static_cast<float>(scale));
        test::writeScreenshot(image, juce::String("editor-") + window.name);

        struct Switch
        {
            juce::ToggleButton& toggle;
            juce::Rectangle<int> bounds; // in its bar, the same at both widths
        };
        const Switch switches[] = {
            {editor.creativeBar.legatoToggle, {576, 22, 96, 28}},
            {editor.creativeBar.bassOnlyToggle, {676, 22, 110, 28}},
            {editor.scaleFeelBar.bassOctaveToggle, {698, 22, 110, 28}},
        };
        const auto font = theme::fonts::sansSerif(10.5f, true, 0.11f);
        for (const auto& s : switches)
        {
            SCOPED_TRACE(s.toggle.getButtonText());
            EXPECT_EQ(s.toggle.getBounds(), s.bounds);

            // The caption starts 8 px right of the 26 px track. Cut short, it would end in an
            // ellipsis well before the width of the whole text.
            const auto text = s.toggle.getButtonText().toUpperCase();
            const auto textWidth = font.getStringWidthFloat(text) * scale;
            const auto caption = scaled(boundsWithin(s.toggle, editor).withTrimmedLeft(34));
            ASSERT_LE(textWidth, static_cast<float>(caption.getWidth()));
            const auto ink = test::inkColumns(image, caption, theme::palette().surface);
            ASSERT_GE(ink.getStart(), 0);
            EXPECT_NEAR(static_cast<float>(ink.getLength() + 1), textWidth, 3.0f * scale);
        }
    }
}

// The fill and the text of a button as painted, and how they stand out from the strip around.
struct PaintedButton
{
    juce::Colour fill, text, strip;

    double textContrast() const { return contrastRatio(text, fill); }
    double fillContrast() const { return contrastRatio(fill, strip); }
};

PaintedButton measure(const juce::Image& image, const juce::Component& button,
                      const juce::Component& editor, juce::Colour strip)
{
    const auto bounds = scaled(boundsWithin(button, editor));
    PaintedButton painted;
    painted.strip = strip;
    // Beside the centred text, clear of the rounded corners.
    painted.fill = test::pixelAt(image, bounds.getX() + 4 * scale, bounds.getCentreY());
    // The text's colour, away from the edges where the fill blends into the strip.
    painted.text = test::inkColour(image, bounds.reduced(6 * scale), painted.fill);
    return painted;
}

// A disabled accent button (Generate with an empty prompt, "Replace chord" with no proposal
// chosen) keeps only a tint of the accent: it stands out from its strip far less than the
// enabled button, and its text keeps a contrast of at least 3:1 on that tint.
TEST(EditorLegibility, DisabledAccentButtonsLookDisabledAndStayLegible)
{
    for (const auto& window : windows)
    {
        SCOPED_TRACE(window.name);
        EditorInWindow shown(window);
        auto& editor = shown.editor();
        auto& generate = editor.promptBar.generateButton;
        auto& replace = editor.chordEditor.explorer.replaceButton;
        const auto& palette = theme::palette();

        // Generate over the prompt bar's panel.
        ASSERT_FALSE(generate.isEnabled()) << "an empty prompt leaves nothing to generate";
        const auto disabledGenerate = measure(shown.harness.snapshot(static_cast<float>(scale)),
                                              generate, editor, palette.panel);
        editor.promptBar.promptEditor.setText("warm pop", true);
        ASSERT_TRUE(test::pumpUntil([&] { return generate.isEnabled(); }));
        const auto enabledGenerate = measure(shown.harness.snapshot(static_cast<float>(scale)),
                                             generate, editor, palette.panel);

        // "Replace chord" over the chord editor's surface, on the explorer of a chord step.
        auto progression =
            test::sequenceOf({test::chordStep(test::chord(0)), test::chordStep(test::chord(5)),
                              test::chordStep(test::chord(7))});
        revoiceSequence(progression, VoicingOptions{});
        shown.fixture.processor->setSequence(progression, false);
        editor.openChordEditor(1, ChordEditorOverlay::Tab::Explore);
        ASSERT_TRUE(editor.chordEditor.isVisible());
        ASSERT_FALSE(replace.isEnabled()) << "the current chord is no replacement";
        const auto explorerShot = shown.harness.snapshot(static_cast<float>(scale));
        test::writeScreenshot(explorerShot, juce::String("chord-explorer-") + window.name);
        const auto disabledReplace = measure(explorerShot, replace, editor, palette.surface);
        auto& explorer = editor.chordEditor.explorer;
        shown.harness.click(boundsWithin(*explorer.cards, editor).getPosition() +
                            explorer.cardGrid().card(1).getCentre().toInt());
        ASSERT_TRUE(replace.isEnabled());
        const auto enabledReplace = measure(shown.harness.snapshot(static_cast<float>(scale)),
                                            replace, editor, palette.surface);

        struct Case
        {
            const char* name;
            PaintedButton disabled, enabled;
        };
        for (const auto& c : {Case{"Generate", disabledGenerate, enabledGenerate},
                              Case{"Replace chord", disabledReplace, enabledReplace}})
        {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(test::sameColour(
                c.disabled.fill,
                test::blended(c.disabled.strip, palette.accent.withAlpha(juce::uint8(0x40)))))
                << c.disabled.fill.toDisplayString(false);
            EXPECT_LT(c.disabled.fillContrast(), 2.0);
            EXPECT_GT(c.enabled.fillContrast(), 2.0 * c.disabled.fillContrast());
            EXPECT_GE(c.disabled.textContrast(), 3.0)
                << c.disabled.text.toDisplayString(false) << " on "
                << c.disabled.fill.toDisplayString(false);
            // The figures, for the record: text on the disabled fill, and how far the disabled
            // and the enabled fill stand out from the strip.
            ::testing::Test::RecordProperty(
                juce::String(c.name).replace(" ", "-").toStdString() + "-" + window.name,
                (juce::String(c.disabled.textContrast(), 2) + " " +
                 juce::String(c.disabled.fillContrast(), 2) + " " +
                 juce::String(c.enabled.fillContrast(), 2))
                    .toStdString());
        }
    }
}

} // namespace
} // namespace lumvey

#include "plugin/PluginProcessor.h"
#include "ui/ComponentHarness.h"
#include "ui/EditorFixture.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>

// What a user reads at the smallest window and at the default one, in both themes, measured from
// the editor's painted pixels.

namespace lumvey
{
namespace
{

using test::boundsWithin;
using test::ComponentHarness;
using test::EditorFixture;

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

} // namespace
} // namespace lumvey

/*
 * Checks the drawing and layout overrides of LumveyLookAndFeel for text buttons, toggle switches,
 * combo boxes, linear and rotary sliders, popup menus, tooltips, scrollbars and text editors. The
 * parameterised fixture runs each test once in the dark theme and once in the light theme. SetUp
 * switches the harness theme first, and every expectation reads its colours from theme::palette()
 * while the test runs. Most tests either paint a single look method offscreen over a known
 * background, or mount a real component in the harness and take a snapshot. They then compare
 * sampled pixels, ink colour or ink extent with the palette's colours.
 */
#include "ComponentHarness.h"

#include "ui/LumveyLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvey;
using namespace lumvey::test;

namespace
{

// This constant is used to express rotary arc angles in radians.
constexpr float pi = juce::MathConstants<float>::pi;

juce::Colour withAlpha(juce::Colour c, int alpha)
{
    // Only the alpha is replaced, so callers pass values from 0 to 255.
    return c.withAlpha(juce::uint8(alpha));
}

// The pressed shade: red, green and blue times 0.8, truncated.
juce::Colour pressedShade(juce::Colour c)
{
    // std::floor truncates each channel: a red of 201 becomes 160.8, which is stored as 160.
    return juce::Colour(juce::uint8(std::floor(c.getRed() * 0.8)),
                        juce::uint8(std::floor(c.getGreen() * 0.8)),
                        juce::uint8(std::floor(c.getBlue() * 0.8)));
}

// Every drawing test runs in both themes: the look reads the live palette, never constants.
class LookAndFeelTest : public ::testing::TestWithParam<theme::Mode>
{
protected:
    // SetUp runs before each test body, so the look and p() already see that test's mode.
    void SetUp() override { harness.switchTheme(GetParam()); }

    // The palette is read on every call, so after theme::setMode this returns the new palette.
    const Palette& p() const { return theme::palette(); }

    ComponentHarness harness;
    // This binds to the harness's look and feel, so it must be declared after harness, because
    // members are initialised in declaration order.
    LumveyLookAndFeel& look = harness.lookAndFeel();
};

// Gives the two instances readable names in the test output.
std::string modeName(const ::testing::TestParamInfo<theme::Mode>& info)
{
    return info.param == theme::Mode::Dark ? "Dark" : "Light";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(BothThemes, LookAndFeelTest,
                         ::testing::Values(theme::Mode::Dark, theme::Mode::Light), modeName);

// The colour passed to drawButtonBackground selects the style. Accent gives an accent fill whose
// alpha follows hover and press. Background gives a quiet style that is unfilled at rest. Control
// gives a solid control fill that turns into an accent tint when on. Transparent draws nothing.
// Any other colour, such as accentBlue, falls back to the control fill.
TEST_P(LookAndFeelTest, ButtonBackgroundChoosesItsStyleFromTheButtonColour)
{
    enum class Role
    {
        Accent,
        Background,
        Control,
        AccentBlue,
        Transparent
    };
    struct Case
    {
        const char* name;
        Role role;
        bool on, hovered, pressed;
        // An empty function means the centre pixel must stay the panel colour.
        std::function<juce::Colour(const Palette&)> fill; // empty: nothing drawn
        bool outline;
        bool enabled = true;
    };
    using P = const Palette&;
    const Case cases[] = {
        {"accent at rest", Role::Accent, false, false, false,
         [](P c) { return withAlpha(c.accent, 0xEB); }, false},
        {"accent hovered", Role::Accent, false, true, false, [](P c) { return c.accent; }, false},
        {"accent pressed", Role::Accent, false, true, true,
         [](P c) { return withAlpha(c.accent, 0xCC); }, false},
        {"accent on", Role::Accent, true, false, false,
         [](P c) { return withAlpha(c.accent, 0xEB); }, false},
        // Only a tint: a disabled accent button must not look pressable.
        {"accent disabled", Role::Accent, false, false, false,
         [](P c) { return withAlpha(c.accent, 0x40); }, false, false},
        {"accent disabled, hover and press ignored", Role::Accent, false, true, true,
         [](P c) { return withAlpha(c.accent, 0x40); }, false, false},
        {"quiet at rest", Role::Background, false, false, false, {}, false},
        {"quiet on at rest", Role::Background, true, false, false, {}, false},
        {"quiet hovered", Role::Background, false, true, false, [](P c) { return c.controlHover; },
         false},
        {"quiet pressed", Role::Background, false, false, true,
         [](P c) { return pressedShade(c.control); }, false},
        {"quiet on hovered", Role::Background, true, true, false,
         [](P c) { return c.controlHover; }, true},
        {"transparent hovered", Role::Transparent, true, true, true, {}, false},
        {"normal at rest", Role::Control, false, false, false, [](P c) { return c.control; },
         false},
        {"normal hovered", Role::Control, false, true, false, [](P c) { return c.controlHover; },
         false},
        {"normal pressed", Role::Control, false, true, true,
         [](P c) { return pressedShade(c.control); }, false},
        {"normal on", Role::Control, true, false, false,
         [](P c) { return withAlpha(c.accent, 0x2E); }, true},
        {"normal on pressed", Role::Control, true, true, true,
         [](P c) { return withAlpha(c.accent, 0x2E); }, true},
        {"other colour", Role::AccentBlue, false, false, false, [](P c) { return c.control; },
         false},
    };

    const auto back = p().panel;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::Colour colour = c.role == Role::Accent       ? p().accent
                                    : c.role == Role::Background ? p().background
                                    : c.role == Role::Control    ? p().control
                                    : c.role == Role::AccentBlue ? p().accentBlue
                                                                 : juce::Colours::transparentBlack;
        // The button is never mounted; only its toggle state and enabled state reach the look.
        juce::TextButton button;
        button.setSize(80, 24);
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        const auto image =
            paintImage(80, 24, back,
                       [&](juce::Graphics& g)
                       { look.drawButtonBackground(g, button, colour, c.hovered, c.pressed); });

        // The expected fill is the case's colour blended over the panel.
        const auto fill = c.fill ? blended(back, c.fill(p())) : back;
        EXPECT_TRUE(sameColour(pixelAt(image, 40, 12), fill))
            << pixelAt(image, 40, 12).toDisplayString(true);
        // When a case has an outline, the top row shows accent at alpha 0x8C over the fill.
        const auto edge = c.outline ? blended(fill, withAlpha(p().accent, 0x8C)) : fill;
        EXPECT_TRUE(sameColour(pixelAt(image, 40, 0), edge))
            << pixelAt(image, 40, 0).toDisplayString(true);
        // Row 2 already shows the plain fill, so any outline lies in the rows above it.
        EXPECT_TRUE(sameColour(pixelAt(image, 40, 2), fill));
    }
}

TEST_P(LookAndFeelTest, ButtonTextColourFollowsStyleStateAndEnablement)
{
    enum class Role
    {
        Accent,
        Background,
        Control,
        Transparent
    };
    // The cases cover enabled on both the button and its parent, because a disabled parent makes
    // the button count as disabled too.
    struct Case
    {
        const char* name;
        Role role;
        bool on, hovered, enabled, parentEnabled;
        std::function<juce::Colour(const Palette&)> colour;
    };
    using P = const Palette&;
    // Every button gets this as its own on colour, but only the transparent on case expects it, so
    // accent and control buttons that are on use palette colours instead.
    const auto ownOnColour = juce::Colour(0xFF7F3FBF);
    const Case cases[] = {
        {"transparent at rest", Role::Transparent, false, false, true, true,
         [](P c)
         {
             return c.textSecondary;
         }},
        {"transparent hovered", Role::Transparent, false, true, true, true,
         [](P c)
         {
             return c.text;
         }},
        {"transparent on uses its own on colour", Role::Transparent, true, false, true, true,
         [&](P)
         {
             return ownOnColour;
         }},
        {"accent", Role::Accent, false, false, true, true,
         [](P c)
         {
             return c.textOnAccent;
         }},
        {"accent on", Role::Accent, true, true, true, true,
         [](P c)
         {
             return c.textOnAccent;
         }},
        {"normal on", Role::Control, true, false, true, true,
         [](P c)
         {
             return c.accent;
         }},
        {"quiet at rest", Role::Background, false, false, true, true,
         [](P c)
         {
             return c.textMuted;
         }},
        {"quiet hovered", Role::Background, false, true, true, true,
         [](P c)
         {
             return c.textSecondary;
         }},
        {"normal at rest", Role::Control, false, false, true, true,
         [](P c)
         {
             return c.textSecondary;
         }},
        {"normal hovered", Role::Control, false, true, true, true,
         [](P c)
         {
             return c.text;
         }},
        // On the accent's tint that a disabled accent button keeps, muted text would be too faint.
        {"disabled accent", Role::Accent, false, true, false, true,
         [](P c)
         {
             return c.textSecondary;
         }},
        {"accent inside a disabled parent", Role::Accent, false, false, true, false,
         [](P c)
         {
             return c.textSecondary;
         }},
        {"disabled normal", Role::Control, false, true, false, true,
         [](P c)
         {
             return c.textMuted;
         }},
        {"inside a disabled parent", Role::Control, true, false, true, false,
         [](P c)
         {
             return c.textMuted;
         }},
    };

    const auto back = juce::Colour(0xFF808080);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // In JUCE a component counts as disabled when its parent is disabled, which is what the
        // parentEnabled cases rely on.
        juce::Component parent;
        juce::TextButton button("Hi");
        parent.addAndMakeVisible(button);
        parent.setEnabled(c.parentEnabled);
        button.setEnabled(c.enabled);
        button.setLookAndFeel(&look);
        button.setSize(60, 24);
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setColour(juce::TextButton::buttonColourId,
                         c.role == Role::Accent       ? p().accent
                         : c.role == Role::Background ? p().background
                         : c.role == Role::Control    ? p().control
                                                      : juce::Colours::transparentBlack);
        button.setColour(juce::TextButton::textColourOnId, ownOnColour);
        const auto image = paintImage(
            60, 24, back,
            [&](juce::Graphics& g) { look.drawButtonText(g, button, c.hovered, false); }, 4);
        // The ink colour is taken over the whole image, where the text is the only thing drawn.
        const auto ink = inkColour(image, image.getBounds(), back);
        EXPECT_TRUE(sameColour(ink, c.colour(p()), 3)) << ink.toDisplayString(true);
        button.setLookAndFeel(nullptr);
    }
}

TEST_P(LookAndFeelTest, ButtonTextIsUpperCaseAndCentred)
{
    const auto paintText = [&](const juce::String& text)
    {
        juce::TextButton button(text);
        button.setSize(100, 24);
        return paintImage(100, 24, p().panel,
                          [&](juce::Graphics& g) { look.drawButtonText(g, button, false, false); });
    };
    const auto lower = paintText("play");
    const auto upper = paintText("PLAY");
    // ASSERT_EQ stops at the first differing pixel, so a mismatch does not report thousands of
    // failures.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(lower.getPixelAt(x, y), upper.getPixelAt(x, y));

    const auto columns = inkColumns(upper, upper.getBounds(), p().panel);
    // Column 99 is the last column, so equal margins on both sides mean the text is centred.
    EXPECT_NEAR(columns.getStart(), 99 - columns.getEnd(), 2);
    juce::TextButton button;
    EXPECT_EQ(look.getTextButtonFont(button, 24), theme::fonts::sansSerif(10.5f, true, 0.11f));
}

// Without text the track is centred in the 120 px width: the small track runs from 47 to 72, which
// is 26 px since (120 - 26) / 2 = 47, and the large track runs from 40 to 79, which is 40 px. With
// text the track sits at x 0, and the text starts 9 px past the track's last column, at 34 or 48.
TEST_P(LookAndFeelTest, SwitchTrackSitsCentredWithoutTextAndAtTheLeftWithIt)
{
    struct Case
    {
        const char* name;
        bool large;
        bool withText;
        // Both values are inclusive column indices.
        int trackLeft, trackRight; // first and last column of the track
        int textFrom;              // no text ink left of this column
    };
    const Case cases[] = {
        {"small, no text", false, false, 47, 72, 0},
        {"large, no text", true, false, 40, 79, 0},
        {"small with text", false, true, 0, 25, 34},
        {"large with text", true, true, 0, 39, 48},
    };
    const auto back = p().panel;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ToggleButton toggle(c.withText ? "Loop" : "");
        toggle.getProperties().set(LumveyLookAndFeel::largeSwitchProperty, c.large);
        toggle.setSize(120, 30);
        const auto image =
            paintImage(120, 30, back,
                       [&](juce::Graphics& g) { look.drawToggleButton(g, toggle, false, false); });
        // The track's middle row runs from its left to its right end.
        const auto track =
            inkColumns(image, {0, 15, c.withText ? c.trackRight + 4 : 120, 1}, back, 8);
        EXPECT_EQ(track.getStart(), c.trackLeft);
        EXPECT_EQ(track.getEnd(), c.trackRight);
        // 4 px right of the track's centre, an off switch shows the bare outline track.
        EXPECT_EQ(pixelAt(image, (c.trackLeft + c.trackRight) / 2 + 4, 15), p().outline);

        if (c.withText)
        {
            // Text ink is searched only to the right of the track.
            const auto text =
                inkColumns(image, {c.trackRight + 1, 0, 120 - c.trackRight - 1, 30}, back);
            EXPECT_GE(text.getStart(), c.textFrom);
            EXPECT_LE(text.getStart(), c.textFrom + 2);
        }
    }
}

// A plain switch changes both its track and its text with on and hover. A selector keeps an
// outline track in both positions, turning to controlHover when hovered, and always draws an
// accent knob, so both sides read as choices.
TEST_P(LookAndFeelTest, SwitchColoursForStateHoverAndSelector)
{
    struct Case
    {
        const char* name;
        bool on, hovered, selector;
        std::function<juce::Colour(const Palette&)> track, knob, text;
    };
    using P = const Palette&;
    const Case cases[] = {
        {"off", false, false, false, [](P c) { return c.outline; },
         [](P c) { return withAlpha(c.text, 0xE6); },
         [](P c)
         {
             return c.textMuted;
         }},
        {"off hovered", false, true, false, [](P c) { return c.controlHover; },
         [](P c) { return withAlpha(c.text, 0xE6); },
         [](P c)
         {
             return c.textSecondary;
         }},
        {"on", true, false, false, [](P c) { return withAlpha(c.accent, 0xD9); },
         [](P c) { return c.textOnAccent; },
         [](P c)
         {
             return c.text;
         }},
        {"on hovered", true, true, false, [](P c) { return withAlpha(c.accent, 0xF2); },
         [](P c) { return c.textOnAccent; },
         [](P c)
         {
             return c.text;
         }},
        {"selector left", false, false, true, [](P c) { return c.outline; },
         [](P c) { return c.accent; },
         [](P c)
         {
             return c.textMuted;
         }},
        {"selector right", true, false, true, [](P c) { return c.outline; },
         [](P c) { return c.accent; },
         [](P c)
         {
             return c.text;
         }},
        {"selector right hovered", true, true, true, [](P c) { return c.controlHover; },
         [](P c) { return c.accent; },
         [](P c)
         {
             return c.text;
         }},
    };
    const auto back = p().panel;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ToggleButton toggle("Bass only");
        toggle.getProperties().set(LumveyLookAndFeel::largeSwitchProperty, true);
        toggle.getProperties().set(LumveyLookAndFeel::selectorProperty, c.selector);
        toggle.setToggleState(c.on, juce::dontSendNotification);
        toggle.setSize(160, 30);
        const auto image = paintImage(
            160, 30, back,
            [&](juce::Graphics& g) { look.drawToggleButton(g, toggle, c.hovered, false); }, 2);
        // Large track (0, 4, 40, 22), knob 16 with margin 3: left knob centre x 11, right 29.
        const int trackPointX = c.on ? 8 : 32;
        const int knobX = c.on ? 29 : 11;
        EXPECT_TRUE(
            sameColour(pixelAt(image, trackPointX * 2, 15 * 2), blended(back, c.track(p()))));
        // The knob's colour is composited over the blended track, not straight over the panel.
        EXPECT_TRUE(sameColour(pixelAt(image, knobX * 2, 15 * 2),
                               blended(blended(back, c.track(p())), c.knob(p()))));
        // The text is searched from x 48, past the 40 px large track, at the image's scale of 2.
        const auto ink = inkColour(image, {48 * 2, 0, 112 * 2, 60}, back);
        EXPECT_TRUE(sameColour(ink, c.text(p()), 3)) << ink.toDisplayString(true);
    }
}

TEST_P(LookAndFeelTest, ComboBoxFillArrowTextAndLabelPlace)
{
    juce::ComboBox box;
    box.addItemList({"Close", "Open", "Drop 2"}, 1);
    box.setSelectedId(1, juce::dontSendNotification);
    harness.mount(box, 160, 28);

    auto image = harness.snapshot(3.0f);
    // The point (4, 14) is inside the box, away from the text and the chevron, so it shows the
    // plain control fill.
    EXPECT_EQ(pixelAt(image, 4 * 3, 14 * 3), p().control);
    // The chevron around (146, 14).
    EXPECT_TRUE(sameColour(inkColour(image, {140 * 3, 10 * 3, 12 * 3, 8 * 3}, p().control),
                           p().textMuted, 3));
    // The text in the label, 10 px in.
    EXPECT_TRUE(
        sameColour(inkColour(image, {10 * 3, 0, 120 * 3, 28 * 3}, p().control), p().text, 3));
    // The box's first child is expected to be the label that shows the selected item.
    auto* label = dynamic_cast<juce::Label*>(box.getChildComponent(0));
    ASSERT_NE(label, nullptr);
    // The label spans from 10 to 140, leaving the right 20 px for the chevron.
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(10, 0, 130, 28));
    EXPECT_EQ(label->getFont(), theme::fonts::sansSerif(13.0f, false, 0.0f));

    // When the box is disabled, the chevron turns from textMuted to the outline colour.
    box.setEnabled(false);
    image = harness.snapshot(3.0f);
    EXPECT_TRUE(sameColour(inkColour(image, {140 * 3, 10 * 3, 12 * 3, 8 * 3}, p().control),
                           p().outline, 3));
}

// At value 0.5 on a 200 px width the accent fill reaches x 100, so x 50 is filled and x 150 shows
// the outline track. Row 11 lies inside the 4 px track, and row 8 lies outside it.
TEST_P(LookAndFeelTest, HorizontalSliderFillsUpToThePositionAndGreysWhenDisabled)
{
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.5, juce::dontSendNotification);
    harness.mount(slider, 200, 24);

    auto image = harness.snapshot();
    EXPECT_EQ(pixelAt(image, 50, 11), p().accent);
    EXPECT_EQ(pixelAt(image, 150, 11), p().outline);
    EXPECT_EQ(pixelAt(image, 150, 8), juce::Colours::transparentBlack); // 4 px track only
    // The thumb: 3 px wide, 3 px short of top and bottom, at the position.
    EXPECT_TRUE(
        containsColour(harness.snapshot(4.0f), {99 * 4, 4 * 4, 2 * 4, 16 * 4}, p().text, 2));

    // When the slider is disabled, the filled part becomes textMuted instead of accent.
    slider.setEnabled(false);
    image = harness.snapshot();
    EXPECT_EQ(pixelAt(image, 50, 11), p().textMuted);
}

TEST_P(LookAndFeelTest, VerticalSliderFillsFromTheBottom)
{
    juce::Slider slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.5, juce::dontSendNotification);
    harness.mount(slider, 24, 200);
    const auto image = harness.snapshot();
    // The fill grows upwards from the bottom, so at value 0.5 row 150 is filled and row 50 shows
    // the outline track.
    EXPECT_EQ(pixelAt(image, 11, 150), p().accent);
    EXPECT_EQ(pixelAt(image, 11, 50), p().outline);
}

// The rotary arc uses JUCE's default angles from 1.2π to 2.8π. A range strictly spanning zero
// draws from the angle of zero to the value: -1 to 1 at 0.5 fills from 2.0π to 2.4π, which covers
// 2.2π only. Other ranges draw from the start: 0 to 1 at 0.75 reaches 2.4π and covers both
// samples. -1 to 0 at -0.5 reaches 2.0π, so only 1.8π is filled.
TEST_P(LookAndFeelTest, RotarySliderIsBipolarWhenItsRangeSpansZero)
{
    struct Case
    {
        const char* name;
        double min, max, value;
        bool accentLeftOfTop, accentRightOfTop;
    };
    const Case cases[] = {
        {"unipolar at minimum", 0.0, 1.0, 0.0, false, false},
        {"unipolar at three quarters", 0.0, 1.0, 0.75, true, true},
        {"bipolar at zero", -1.0, 1.0, 0.0, false, false},
        {"bipolar above zero", -1.0, 1.0, 0.5, false, true},
        {"bipolar below zero", -1.0, 1.0, -0.5, true, false},
        {"range ending at zero", -1.0, 0.0, -0.5, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::Slider slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange(c.min, c.max);
        slider.setValue(c.value, juce::dontSendNotification);
        harness.mount(slider, 60, 60);
        const auto image = harness.snapshot();
        // Bounds (2, 2, 56, 56): stroke 4.2, the arc's centre line at radius 25.9.
        const auto at = [&](float angle)
        {
            // The angle is measured clockwise from the top: x adds sin and y subtracts cos, so
            // 1.8π lies 36 degrees left of the top and 2.2π lies 36 degrees right of it.
            return pixelAt(image, (int)std::floor(30.0f + 25.9f * std::sin(angle)),
                           (int)std::floor(30.0f - 25.9f * std::cos(angle)));
        };
        const auto accent =
            blended(p().outline, withAlpha(p().accent, 0xB8)); // not highlighted, over the track
        EXPECT_EQ(sameColour(at(1.8f * pi), accent, 3), c.accentLeftOfTop);
        EXPECT_EQ(sameColour(at(2.2f * pi), accent, 3), c.accentRightOfTop);
        // The harness is unmounted before this iteration's slider is destroyed.
        harness.unmount();
    }
}

TEST_P(LookAndFeelTest, SliderTextBoxUsesBodyFontCentred)
{
    juce::Slider slider(juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    harness.mount(slider, 60, 80);
    juce::Label* box = nullptr;
    // The loop keeps the last Label child it finds, which here is the slider's text box.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            box = label;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getFont(), theme::fonts::sansSerif(13.0f, false, 0.0f));
    EXPECT_EQ(box->getJustificationType(), juce::Justification::centred);
}

TEST_P(LookAndFeelTest, PopupMenuBackgroundAndSeparator)
{
    const auto back = juce::Colour(0xFF808080);
    auto image = paintImage(100, 60, back,
                            [&](juce::Graphics& g) { look.drawPopupMenuBackground(g, 100, 60); });
    // The fill is the surface colour, and the outline border shows on both the top row and the
    // left column.
    EXPECT_EQ(pixelAt(image, 50, 30), p().surface);
    EXPECT_EQ(pixelAt(image, 50, 0), p().outline);
    EXPECT_EQ(pixelAt(image, 0, 30), p().outline);

    image = paintImage(200, 10, p().surface,
                       [&](juce::Graphics& g)
                       {
                           // The second argument marks the item as a separator.
                           look.drawPopupMenuItem(g, {0, 0, 200, 10}, true, true, true, true, false,
                                                  "x", "y", nullptr, nullptr);
                       });
    // Exactly 184 pixels differ from the surface, and the next check puts all of them on row 5
    // from x 8 to 191, an inset of 8 px on each side, since 200 - 16 = 184.
    EXPECT_EQ(countPixels(image, image.getBounds(), p().surface, 0), 200 * 10 - 184);
    EXPECT_EQ(countPixels(image, {8, 5, 184, 1}, p().outline, 0), 184);
}

TEST_P(LookAndFeelTest, PopupMenuItemsTickHighlightAndShortcut)
{
    const auto back = p().surface;
    const auto draw = [&](bool active, bool highlighted, bool ticked, const juce::String& shortcut)
    {
        return paintImage(
            200, 24, back,
            [&](juce::Graphics& g)
            {
                look.drawPopupMenuItem(g, {0, 0, 200, 24}, false, active, highlighted, ticked,
                                       false, "Open", shortcut, nullptr, nullptr);
            },
            2);
    };

    const auto plain = draw(true, false, false, {});
    const auto ticked = draw(true, false, true, {});
    // A ticked item's text starts 4 px further right, and an accent dot sits before it.
    const auto plainText = inkColumns(plain, {0, 0, 400, 48}, back);
    // The scan starts at x 12 so that the tick's dot, sampled at x 7, is not counted as text.
    const auto tickedText = inkColumns(ticked, {12 * 2, 0, 376, 48}, back);
    EXPECT_EQ(tickedText.getStart() - plainText.getStart(), 4 * 2);
    EXPECT_EQ(pixelAt(ticked, 7 * 2 + 1, 12 * 2), p().accent);
    EXPECT_TRUE(sameColour(inkColour(ticked, {12 * 2, 0, 376, 48}, back), p().text, 3));
    EXPECT_TRUE(sameColour(inkColour(plain, plain.getBounds(), back), p().textSecondary, 3));

    const auto highlighted = draw(true, true, false, {});
    // The highlight fills (10, 3) but leaves (1, 12) as the background, so it is inset from the
    // item's left edge.
    EXPECT_EQ(pixelAt(highlighted, 10 * 2, 3 * 2), p().control);
    EXPECT_EQ(pixelAt(highlighted, 1 * 2, 12 * 2), back);

    const auto inactive = draw(false, true, false, {});
    // An inactive item draws no highlight, even when the highlighted flag is set.
    EXPECT_EQ(pixelAt(inactive, 10 * 2, 3 * 2), back); // no highlight for an inactive item
    EXPECT_TRUE(sameColour(inkColour(inactive, inactive.getBounds(), back), p().textMuted, 3));

    const auto withShortcut = draw(true, false, false, "Ctrl+Z");
    const auto shortcut = inkColumns(withShortcut, {100 * 2, 0, 200, 48}, back);
    // The shortcut text must end between 12 and 16 px from the item's right edge.
    EXPECT_LE(shortcut.getEnd(), (200 - 12) * 2);
    EXPECT_GE(shortcut.getEnd(), (200 - 16) * 2);
    EXPECT_TRUE(sameColour(inkColour(withShortcut, {100 * 2, 0, 200, 48}, back), p().textMuted, 3));
}

TEST_P(LookAndFeelTest, TooltipOpensAwayFromTheNearerCornerAndStaysInside)
{
    const juce::Rectangle<int> parent(0, 0, 800, 600);
    // Near the bottom-right of an 800 by 600 parent, the box opens up and to the left: its right
    // edge is 12 px and its bottom edge 6 px short of the point.
    const auto nearBottomRight = look.getTooltipBounds("Loop", {700, 500}, parent);
    EXPECT_EQ(nearBottomRight.getRight(), 700 - 12);
    EXPECT_EQ(nearBottomRight.getBottom(), 500 - 6);

    const auto nearTopLeft = look.getTooltipBounds("Loop", {100, 100}, parent);
    // Near the top-left, the box opens down and to the right: it starts 24 px right of the point
    // and 6 px below it, and it keeps the same size.
    EXPECT_EQ(nearTopLeft.getPosition(), juce::Point<int>(124, 106));
    EXPECT_EQ(nearTopLeft.withZeroOrigin(), nearBottomRight.withZeroOrigin());

    const juce::String longText(
        "Play, audition and export only each chord's bass note, for dragging "
        "the progression onto a bass track.");
    // A 200 px parent is narrower than the text wants, so the box takes the parent's full width at
    // x 0.
    const auto narrow = look.getTooltipBounds(longText, {100, 100}, {0, 0, 200, 400});
    EXPECT_EQ(narrow.getWidth(), 200);
    EXPECT_EQ(narrow.getX(), 0);
    // Balanced lines within 340 px.
    const auto wide = look.getTooltipBounds(longText, {100, 100}, parent);
    // In the wide parent, the text wraps to at most 340 px, with 20 px allowed on top, and the box
    // becomes taller than 26 px.
    EXPECT_LE(wide.getWidth(), 340 + 20);
    EXPECT_GT(wide.getHeight(), 2 * 13);

    const auto image = paintImage(
        120, 30, juce::Colour(0xFF808080),
        [&](juce::Graphics& g) { look.drawTooltip(g, "Loop", 120, 30); }, 2);
    // At scale 2 these two pixels are (5, 15), inside the tooltip, and (60, 0), on the top edge.
    EXPECT_EQ(pixelAt(image, 10, 30), p().surface);
    EXPECT_EQ(pixelAt(image, 120, 0), p().outline);
    EXPECT_TRUE(sameColour(inkColour(image, {20, 12, 200, 36}, p().surface), p().textSecondary, 3));
}

TEST_P(LookAndFeelTest, ScrollbarDrawsOnlyAThinThumb)
{
    juce::ScrollBar bar(true);
    const auto back = juce::Colour(0xFF808080);
    const auto draw = [&](bool vertical, bool over)
    {
        return paintImage(vertical ? 12 : 100, vertical ? 100 : 12, back,
                          [&](juce::Graphics& g)
                          {
                              look.drawScrollbar(g, bar, 0, 0, vertical ? 12 : 100,
                                                 vertical ? 100 : 12, vertical, 20, 40, over,
                                                 false);
                          });
    };
    auto image = draw(true, false);
    // Only columns 4 to 7 of the 12 px width get ink, as the thumb.
    EXPECT_EQ(inkColumns(image, image.getBounds(), back), juce::Range<int>(4, 7));
    // The thumb starts at 20 and is 40 long, so it covers y 20 to 59: y 40 lies on it, and y 10
    // shows no track.
    EXPECT_EQ(pixelAt(image, 5, 40), p().outline);
    EXPECT_EQ(pixelAt(image, 5, 10), back); // no track
    image = draw(true, true);
    // When the pointer is over the bar, the thumb turns from the outline colour to textMuted.
    EXPECT_EQ(pixelAt(image, 5, 40), p().textMuted);
    image = draw(false, false);
    EXPECT_EQ(pixelAt(image, 40, 5), p().outline);
    EXPECT_EQ(pixelAt(image, 40, 2), back);
}

TEST_P(LookAndFeelTest, TextEditorHasARoundedFillAndNoOutlineWithoutFocus)
{
    juce::TextEditor editor;
    harness.mount(editor, 160, 28);
    const auto image = harness.snapshot();
    // Rows 0 and 1 in the middle both show the fill, so without focus no outline is drawn at the
    // edge.
    EXPECT_EQ(pixelAt(image, 80, 1), p().control);
    EXPECT_EQ(pixelAt(image, 80, 0), p().control);
    EXPECT_NE(pixelAt(image, 0, 0), p().control); // rounded corner
}

TEST_P(LookAndFeelTest, ApplyPaletteFollowsTheLivePalette)
{
    const auto other = GetParam() == theme::Mode::Dark ? theme::Mode::Light : theme::Mode::Dark;
    // The mode changes without calling applyPalette, so the look still holds the previous
    // palette's colours.
    theme::setMode(other);
    EXPECT_NE(look.findColour(juce::ResizableWindow::backgroundColourId),
              theme::palette().background);
    // applyPalette copies the live palette into the look's colour ids, so it has to be called
    // after each theme::setMode.
    look.applyPalette();
    EXPECT_EQ(look.findColour(juce::ResizableWindow::backgroundColourId),
              theme::palette().background);
    EXPECT_EQ(look.findColour(juce::TextEditor::highlightColourId),
              withAlpha(theme::palette().accent, 0x47));
    // Colours the palette does not cover keep the base's dark scheme.
    EXPECT_EQ(look.findColour(juce::Slider::thumbColourId),
              juce::LookAndFeel_V4().findColour(juce::Slider::thumbColourId));
}

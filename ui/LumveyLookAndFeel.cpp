/*
 * Draws the editor's controls from the live theme palette. The constructor and applyPalette copy
 * palette colours into the framework's colour ids, which the framework's own drawing reads. The
 * draw overrides below read theme::palette() each time they paint, so a theme change shows in them
 * on the next repaint. Buttons get a style from the colour they are given: it is compared with the
 * accent, the background and transparency to pick an accent, ghost, invisible or plain control
 * look. Tooltip sizing and tooltip drawing build the same text layout, so the measured box fits
 * the drawn text.
 */
#include "ui/LumveyLookAndFeel.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace lumvey
{
namespace
{

// The pressed shade of a control: each of red, green and blue times 0.8, truncated.
juce::Colour darkened(juce::Colour c)
{
    // Integer arithmetic on the promoted channel values, so 200 becomes 160 and 255 becomes 204;
    // alpha is kept as it is.
    return juce::Colour::fromRGBA(juce::uint8(c.getRed() * 4 / 5),
                                  juce::uint8(c.getGreen() * 4 / 5),
                                  juce::uint8(c.getBlue() * 4 / 5), c.getAlpha());
}

// A 1 px outline drawn on the pixel centres just inside a w x h area.
void drawOutline(juce::Graphics& g, float w, float h, float corner)
{
    // The half-pixel offset puts the 1 px stroke on pixel centres instead of smearing it across
    // two pixels, and the max keeps areas under 1 px from getting a negative size.
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f), corner,
                           1.0f);
}

// One layout for both getTooltipBounds, which only measures it, and drawTooltip, which draws it.
// Text is centred at 13 px and wrapped at 340 px with balanced lines, so both callers break the
// lines in the same places.
juce::TextLayout tooltipLayout(const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centred);
    s.append(text, theme::fonts::sansSerif(13.0f, false, 0.0f), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, 340.0f);
    return layout;
}

// The accent's alpha on a disabled accent button: a tint that its text stays legible on.
constexpr juce::uint8 disabledAccentAlpha = 0x40;

// A missing property reads as a void var, which converts to false, so unset switches draw small
// and as plain on/off switches.
bool propertyIsSet(const juce::Component& c, const char* name)
{
    return static_cast<bool>(c.getProperties()[juce::Identifier(name)]);
}

} // namespace

LumveyLookAndFeel::LumveyLookAndFeel()
{
    // Run once here so the colour ids hold palette colours before anything is first painted.
    applyPalette();
}

LumveyLookAndFeel::~LumveyLookAndFeel() = default;

// Outline and background ids that get transparentBlack hide the framework's default borders and
// fills. Both text-button colour ids get the control colour, so a toggled-on button reaches
// drawButtonBackground with the plain control colour and is tinted there by its toggle state.
void LumveyLookAndFeel::applyPalette()
{
    const auto& p = theme::palette();
    const auto none = juce::Colours::transparentBlack;

    setColour(juce::ResizableWindow::backgroundColourId, p.background);
    setColour(juce::DocumentWindow::textColourId, p.text);
    setColour(juce::Label::textColourId, p.text);
    setColour(juce::Label::backgroundColourId, none);
    setColour(juce::TextButton::buttonColourId, p.control);
    setColour(juce::TextButton::buttonOnColourId, p.control);
    setColour(juce::TextButton::textColourOffId, p.textSecondary);
    setColour(juce::TextButton::textColourOnId, p.textOnAccent);
    setColour(juce::ToggleButton::textColourId, p.textSecondary);
    setColour(juce::ToggleButton::tickColourId, p.accent);
    setColour(juce::ComboBox::backgroundColourId, p.control);
    setColour(juce::ComboBox::textColourId, p.text);
    setColour(juce::ComboBox::outlineColourId, none);
    setColour(juce::ComboBox::arrowColourId, p.textMuted);
    setColour(juce::PopupMenu::backgroundColourId, p.surface);
    setColour(juce::PopupMenu::textColourId, p.textSecondary);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, p.control);
    setColour(juce::PopupMenu::highlightedTextColourId, p.text);
    // Section headings (the framework draws them, bold, in this colour) read above their items.
    setColour(juce::PopupMenu::headerTextColourId, p.text);
    setColour(juce::TextEditor::backgroundColourId, p.control);
    setColour(juce::TextEditor::textColourId, p.text);
    // 0x47 of 0xFF is about 28 % opacity, so the selected text stays readable over the accent
    // tint.
    setColour(juce::TextEditor::highlightColourId, p.accent.withAlpha(juce::uint8(0x47)));
    setColour(juce::TextEditor::highlightedTextColourId, p.text);
    setColour(juce::TextEditor::outlineColourId, none);
    setColour(juce::TextEditor::focusedOutlineColourId, none);
    setColour(juce::CaretComponent::caretColourId, p.accent);
    setColour(juce::Slider::textBoxTextColourId, p.text);
    setColour(juce::Slider::textBoxBackgroundColourId, none);
    setColour(juce::Slider::textBoxOutlineColourId, none);
    setColour(juce::Slider::trackColourId, p.accent);
    setColour(juce::Slider::backgroundColourId, p.outline);
    setColour(juce::ScrollBar::thumbColourId, p.outline);
    setColour(juce::TooltipWindow::backgroundColourId, p.surface);
    setColour(juce::TooltipWindow::textColourId, p.textSecondary);
    setColour(juce::TooltipWindow::outlineColourId, none);
}

// The thumb is the middle third across the bar: a 12 px wide vertical bar gets a 4 px thumb at x +
// 4. It turns to the muted text colour while hovered or pressed.
void LumveyLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width,
                                      int height, bool isScrollbarVertical, int thumbStartPosition,
                                      int thumbSize, bool isMouseOver, bool isMouseDown)
{
    const auto thumb =
        isScrollbarVertical
            ? juce::Rectangle<int>(x + width / 3, thumbStartPosition, width / 3, thumbSize)
            : juce::Rectangle<int>(thumbStartPosition, y + height / 3, thumbSize, height / 3);
    const auto& p = theme::palette();
    g.setColour(isMouseOver || isMouseDown ? p.textMuted : p.outline);
    g.fillRoundedRectangle(thumb.toFloat(), 2.0f);
}

// Styles are chosen by exact equality with palette colours. The accent gives a solid accent at
// several alphas. The background gives a ghost button that is drawn only while hovered or pressed.
// Any fully transparent colour draws nothing. Every other colour gets the control fill, with a
// faint accent tint and an accent outline when toggled on. A colour that differs from a palette
// entry in any channel falls to the control branch.
void LumveyLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour, bool hovered,
                                             bool pressed)
{
    const auto& p = theme::palette();
    const bool isAccent = backgroundColour == p.accent;
    const bool on = button.getToggleState();

    juce::Colour fill;
    // A disabled accent button keeps only a tint of the accent, so it no longer looks pressable.
    if (isAccent)
        fill = !button.isEnabled() ? p.accent.withAlpha(disabledAccentAlpha)
               : pressed           ? p.accent.withAlpha(juce::uint8(0xCC))
               : hovered           ? p.accent
                                   : p.accent.withAlpha(juce::uint8(0xEB));
    else if (backgroundColour == p.background)
    {
        // Ghost buttons have no fill at rest, so only their text shows.
        if (!pressed && !hovered)
            return;
        fill = pressed ? darkened(p.control) : p.controlHover;
    }
    else if (backgroundColour.getAlpha() == 0)
        return;
    else if (on)
        fill = p.accent.withAlpha(juce::uint8(0x2E));
    else if (pressed)
        fill = darkened(p.control);
    else if (hovered)
        fill = p.controlHover;
    else
        fill = p.control;

    // The fill covers the whole button with 5 px corners, the same radius as the toggled-on
    // outline below.
    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour(fill);
    g.fillRoundedRectangle(bounds, 5.0f);

    // Accent buttons are already solid accent, so only the other styles get the outline that marks
    // them as on.
    if (on && !isAccent)
    {
        g.setColour(p.accent.withAlpha(juce::uint8(0x8C)));
        drawOutline(g, bounds.getWidth(), bounds.getHeight(), 5.0f);
    }
}

juce::Font LumveyLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    // Kept equal to the font drawButtonText sets, so anything that measures a button with this
    // font gets the font actually drawn.
    return theme::fonts::sansSerif(10.5f, true, 0.11f);
}

// The text colour follows the same colour classes as drawButtonBackground. Transparent buttons
// take their text colour ids, so a caller can set those per button. Accent buttons use the text
// colour for the accent, toggled-on buttons use the accent, ghost buttons use the muted text, and
// plain buttons use the secondary text. Being disabled overrides all of these at the end.
void LumveyLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool hovered,
                                       bool)
{
    const auto& p = theme::palette();
    // Reads the off colour id. Because applyPalette sets the on and off ids to the same colour, a
    // toggled-on button lands in the same class here as in drawButtonBackground.
    const auto buttonColour = button.findColour(juce::TextButton::buttonColourId);
    const bool on = button.getToggleState();

    juce::Colour colour;
    if (buttonColour.isTransparent())
        colour = hovered ? p.text
                         : button.findColour(on ? juce::TextButton::textColourOnId
                                                : juce::TextButton::textColourOffId);
    else if (buttonColour == p.accent)
        colour = p.textOnAccent;
    else if (on)
        colour = p.accent;
    else if (buttonColour == p.background)
        colour = hovered ? p.textSecondary : p.textMuted;
    else
        colour = hovered ? p.text : p.textSecondary;

    // isEnabled() is false when the button or any of its parents is disabled. On the tint of a
    // disabled accent button the muted text would fade into the dark theme's tint.
    if (!button.isEnabled())
        colour = buttonColour == p.accent ? p.textSecondary : p.textMuted;

    g.setColour(colour);
    g.setFont(theme::fonts::sansSerif(10.5f, true, 0.11f));
    // The text is upper-cased and centred, and with ellipses turned off a too-long label is cut
    // instead of shortened with dots.
    g.drawText(button.getButtonText().toUpperCase(), button.getLocalBounds(),
               juce::Justification::centred, false);
}

// Draws a pill-shaped track with a round knob, and no tick box. Without text the track is centred
// in the button; with text the track sits at the left edge and the label starts 8 px after it. A
// selector never fills its track with the accent but always paints its knob in the accent, so
// neither position looks like off.
void LumveyLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                         bool hovered, bool)
{
    const auto& p = theme::palette();
    const bool large = propertyIsSet(button, largeSwitchProperty);
    const bool selector = propertyIsSet(button, selectorProperty);
    const bool on = button.getToggleState();
    const bool hasText = button.getButtonText().isNotEmpty();

    const float trackW = large ? 40.0f : 26.0f;
    const float trackH = large ? 22.0f : 14.0f;
    const float knob = large ? 16.0f : 10.0f;
    const float margin = large ? 3.0f : 2.0f;
    const float w = (float)button.getWidth();
    const float h = (float)button.getHeight();

    const juce::Rectangle<float> track(hasText ? 0.0f : (w - trackW) / 2.0f, (h - trackH) / 2.0f,
                                       trackW, trackH);

    // Only a plain switch that is on gets the accent track. Selectors keep the neutral track in
    // both positions.
    if (!selector && on)
        g.setColour(p.accent.withAlpha(juce::uint8(hovered ? 0xF2 : 0xD9)));
    else
        g.setColour(hovered ? p.controlHover : p.outline);
    g.fillRoundedRectangle(track, trackH / 2.0f);

    // Small switch: off puts the knob 2 px from the track's left, on puts it 26 - 10 - 2 = 14 px
    // in. Large switch: 3 px off and 40 - 16 - 3 = 21 px on.
    const float knobX = on ? track.getRight() - knob - margin : track.getX() + margin;
    const juce::Rectangle<float> knobArea(knobX, track.getCentreY() - knob / 2.0f, knob, knob);
    if (selector)
        g.setColour(p.accent);
    else
        g.setColour(on ? p.textOnAccent : p.text.withAlpha(juce::uint8(0xE6)));
    g.fillEllipse(knobArea);

    if (!hasText)
        return;

    // Text is full strength when on, secondary when hovered, and muted otherwise.
    g.setColour(on ? p.text : hovered ? p.textSecondary : p.textMuted);
    g.setFont(theme::fonts::sansSerif(10.5f, true, 0.11f));
    // Works because the track starts at x 0 whenever there is text: the label starts at 34 px for
    // the small switch and 48 px for the large one.
    const int textX = juce::roundToInt(trackW + 8.0f);
    const int textW = juce::roundToInt(std::max(0.0f, w - trackW - 8.0f));
    g.drawText(button.getButtonText().toUpperCase(),
               juce::Rectangle<int>(textX, 0, textW, button.getHeight()),
               juce::Justification::centredLeft, true);
}

void LumveyLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                                 juce::TextEditor& editor)
{
    // Uses the editor's own colour id, so an override set on one editor still applies inside the
    // rounded shape.
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 5.0f);
}

void LumveyLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height,
                                              juce::TextEditor& editor)
{
    // hasKeyboardFocus(true) also counts focus held by the editor's children. An unfocused editor
    // gets no outline at all.
    if (!editor.hasKeyboardFocus(true))
        return;
    g.setColour(theme::palette().accent.withAlpha(juce::uint8(0xA6)));
    drawOutline(g, (float)width, (float)height, 5.0f);
}

void LumveyLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const auto& p = theme::palette();
    // Surface fill with a 1 px outline, using the same 5 px radius as the other controls.
    g.setColour(p.surface);
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 5.0f);
    g.setColour(p.outline);
    drawOutline(g, (float)width, (float)height, 5.0f);
}

// A separator is a 1 px line at mid-height, inset 8 px from each side. A highlighted item that is
// active gets a control-coloured pill inset 3 px sideways and 1 px vertically. A ticked item gets
// a 5 px accent dot and brighter text indented 16 px instead of 12. Inactive items use the muted
// text. Shortcut text is right-aligned inside the same text area.
void LumveyLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                          bool isSeparator, bool isActive, bool isHighlighted,
                                          bool isTicked, bool, const juce::String& text,
                                          const juce::String& shortcutKeyText,
                                          const juce::Drawable*, const juce::Colour*)
{
    const auto& p = theme::palette();
    const int x = area.getX();
    const int y = area.getY();
    const int w = area.getWidth();
    const int h = area.getHeight();

    if (isSeparator)
    {
        g.setColour(p.outline);
        // The max keeps a menu narrower than 16 px from giving a negative width.
        g.fillRect(x + 8, y + h / 2, std::max(0, w - 16), 1);
        return;
    }

    if (isHighlighted && isActive)
    {
        g.setColour(p.control);
        g.fillRoundedRectangle(
            juce::Rectangle<int>(x + 3, y + 1, std::max(0, w - 6), std::max(0, h - 2)).toFloat(),
            4.0f);
    }

    juce::Rectangle<int> textArea;
    juce::Colour textColour;
    if (isTicked)
    {
        g.setColour(p.accent);
        g.fillEllipse((float)x + 5.0f, (float)y + (float)h / 2.0f - 2.5f, 5.0f, 5.0f);
        // 16 px of left inset plus 12 px of right margin; unticked items use 12 + 12.
        textArea = {x + 16, y, std::max(0, w - 28), h};
        textColour = p.text;
    }
    else
    {
        textArea = {x + 12, y, std::max(0, w - 24), h};
        textColour = p.textSecondary;
    }
    if (!isActive)
        textColour = p.textMuted;

    g.setColour(textColour);
    g.setFont(theme::fonts::sansSerif(13.0f, false, 0.0f));
    g.drawText(text, textArea, juce::Justification::centredLeft, true);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour(p.textMuted);
        g.setFont(theme::fonts::sansSerif(9.5f, true, 0.13f));
        g.drawText(shortcutKeyText, textArea, juce::Justification::centredRight, false);
    }
}

juce::Font LumveyLookAndFeel::getPopupMenuFont()
{
    // Matches the font drawPopupMenuItem draws with, so item sizes the framework works out from
    // this font fit the drawn text.
    return theme::fonts::sansSerif(13.0f, false, 0.0f);
}

// The whole box is one control-coloured pill that lightens while hovered. The chevron is a V 8 px
// wide and 4.5 px tall, centred 14 px from the right edge, and drawn in the outline colour when
// the box is disabled.
void LumveyLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int,
                                     int, juce::ComboBox& box)
{
    const auto& p = theme::palette();
    g.setColour(box.isMouseOver(false) ? p.controlHover : p.control);
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 5.0f);

    const float cx = (float)width - 14.0f;
    const float cy = (float)height / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath(cx - 4.0f, cy - 2.0f);
    arrow.lineTo(cx, cy + 2.5f);
    arrow.lineTo(cx + 4.0f, cy - 2.0f);
    g.setColour(box.isEnabled() ? p.textMuted : p.outline);
    g.strokePath(arrow, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
}

juce::Font LumveyLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return theme::fonts::sansSerif(13.0f, false, 0.0f);
}

void LumveyLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label runs from 10 px to width - 20. The chevron spans width - 18 to width - 10, so the
    // text never runs under it.
    label.setBounds(10, 0, box.getWidth() - 30, box.getHeight());
    label.setFont(theme::fonts::sansSerif(13.0f, false, 0.0f));
}

juce::Font LumveyLookAndFeel::getLabelFont(juce::Label& label)
{
    // Hands back the label's own font, so each label keeps whatever font it was given instead of a
    // look-wide default.
    return label.getFont();
}

// Horizontal and bar styles get a 4 px track centred vertically, filled from its left end up to
// sliderPos, with a 3 px thumb bar that leaves 3 px above and below. Every other style is drawn as
// a 4 px vertical track centred horizontally, filled from sliderPos down to the bottom.
void LumveyLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float, float,
                                         juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto& p = theme::palette();
    const float fx = (float)x;
    const float fy = (float)y;
    const float fw = (float)width;
    const float fh = (float)height;

    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar)
    {
        const float trackY = fy + (fh - 4.0f) / 2.0f;
        g.setColour(p.outline);
        g.fillRoundedRectangle(fx, trackY, fw, 4.0f, 2.0f);
        g.setColour(slider.isEnabled() ? p.accent : p.textMuted);
        // With fx 10 and sliderPos 60 the fill starts at 10 and is 50 px wide. A sliderPos left of
        // fx gives a zero-width fill instead of a negative one.
        g.fillRoundedRectangle(std::min(sliderPos, fx), trackY, std::max(0.0f, sliderPos - fx),
                               4.0f, 2.0f);
        g.setColour(p.text);
        g.fillRoundedRectangle(sliderPos - 1.5f, fy + 3.0f, 3.0f, fh - 6.0f, 1.5f);
        return;
    }

    const float trackX = fx + (fw - 4.0f) / 2.0f;
    g.setColour(p.outline);
    g.fillRoundedRectangle(trackX, fy, 4.0f, fh, 2.0f);
    g.setColour(p.accent);
    // sliderPos is measured from the top, so with fy 0, fh 100 and sliderPos 30 the fill is the
    // bottom 70 px.
    g.fillRoundedRectangle(trackX, sliderPos, 4.0f, std::max(0.0f, fy + fh - sliderPos), 2.0f);
}

void LumveyLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float, float,
                                         juce::Slider& slider)
{
    const juce::Rectangle<float> bounds((float)x + 2.0f, (float)y + 2.0f,
                                        (float)std::max(0, width - 4),
                                        (float)std::max(0, height - 4));
    // A range that spans zero, such as -12 to 12, is passed as bipolar; a range like 0 to 1 is
    // not.
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const bool highlighted = slider.isMouseOverOrDragging() || slider.isMouseButtonDown();
    // Drawing is left to the shared theme routine, inside the area inset by 2 px on each side.
    theme::drawValueArc(g, bounds, sliderPosProportional, bipolar, highlighted);
}

juce::Label* LumveyLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    // The base class builds and configures the label; only its font and justification are
    // replaced.
    auto* label = LookAndFeel_V4::createSliderTextBox(slider);
    label->setFont(theme::fonts::sansSerif(13.0f, false, 0.0f));
    label->setJustificationType(juce::Justification::centred);
    return label;
}

// The box is the text layout plus 10 px of padding each side horizontally and 6 px vertically,
// matching drawTooltip's insets. A 100.2 x 15.6 layout gives 121 x 28. The box goes on the side of
// the pointer away from the parent's centre: 12 px to the left in the right half, 24 px to the
// right otherwise, and 6 px above or below. It is then moved to lie within the parent area.
juce::Rectangle<int> LumveyLookAndFeel::getTooltipBounds(const juce::String& tipText,
                                                         juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the size; only the layout's width and height are used.
    const auto layout = tooltipLayout(tipText, juce::Colours::black);
    const int w = (int)std::ceil(layout.getWidth()) + 20;
    const int h = (int)std::ceil(layout.getHeight()) + 12;
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void LumveyLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width,
                                    int height)
{
    const auto& p = theme::palette();
    g.setColour(p.surface);
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 4.0f);
    g.setColour(p.outline);
    drawOutline(g, (float)width, (float)height, 4.0f);
    // The text is laid out again at the same 340 px wrap, so it breaks as it did when measured and
    // fits the 10 px by 6 px inset area.
    tooltipLayout(text, p.textSecondary)
        .draw(g, juce::Rectangle<int>(10, 6, std::max(0, width - 20), std::max(0, height - 12))
                     .toFloat());
}

} // namespace lumvey

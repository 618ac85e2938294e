/*
 * Builds one panel holding every kind of control the look draws, each in the states worth seeing,
 * and renders it in both themes. MenuSample paints popup-menu items straight through the look
 * instead of opening a real menu, and PillsSample draws theme pills and a tooltip. ControlsPanel
 * gives a few children explicit colours from the current palette and sets them again whenever the
 * look changes. The test mounts the panel, snapshots it in dark and then light, checks sample
 * pixels, and writes the two images side by side as a screenshot file.
 */
#include "ComponentHarness.h"
#include "support/TestProcessor.h"

#include "plugin/Parameters.h"
#include "ui/LabelledKnob.h"
#include "ui/LumveyLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using namespace lumvey;
using namespace lumvey::test;

namespace
{

// A popup menu as the look draws it, laid out like an open menu.
class MenuSample : public juce::Component
{
public:
    // Fills the whole component with the menu background, then stacks the items from the top.
    void paint(juce::Graphics& g) override
    {
        auto& look = getLookAndFeel();
        look.drawPopupMenuBackground(g, getWidth(), getHeight());
        struct Item
        {
            const char* text;
            bool separator, active, highlighted, ticked;
            const char* shortcut;
        };
        // Between them the items cover a shortcut, a highlighted item, a separator, a ticked item
        // and an inactive item.
        const Item items[] = {
            {"Duplicate", false, true, false, false, "Ctrl+D"},
            {"Insert rest", false, true, true, false, ""},
            {"Separator", true, true, false, false, ""},
            {"Close voicing", false, true, false, true, ""},
            {"Delete", false, false, false, false, "Del"},
        };
        // Items are 24 px tall and the separator 9 px: 4 + 24 + 24 + 9 + 24 + 24 = 109, which fits
        // the menu's 116 px height.
        int y = 4;
        for (const auto& item : items)
        {
            const int h = item.separator ? 9 : 24;
            // The false argument means no submenu. The two nulls give no icon and leave the text
            // colour to the look.
            look.drawPopupMenuItem(g, {0, y, getWidth(), h}, item.separator, item.active,
                                   item.highlighted, item.ticked, false, item.text, item.shortcut,
                                   nullptr, nullptr);
            y += h;
        }
    }
};

class PillsSample : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        const auto& p = theme::palette();
        // Three 60 px pills, 8 px apart, across a 196 px row that the tooltip below matches in
        // width.
        theme::drawPill(g, {0.0f, 0.0f, 60.0f, 18.0f}, "EDITED", p.textOnAccent, p.accentAmber);
        theme::drawPill(g, {68.0f, 0.0f, 60.0f, 18.0f}, "NOTES", p.textOnAccent, p.accent);
        theme::drawPill(g, {136.0f, 0.0f, 60.0f, 18.0f}, "REST", p.text, p.restBlock);
        // The saved state undoes the origin shift once paint returns.
        juce::Graphics::ScopedSaveState state(g);
        // Moves the tooltip 26 px down, so it starts 8 px below the 18 px pills.
        g.setOrigin(0, 26);
        getLookAndFeel().drawTooltip(g, "Hold each chord into the gap.", 196, 28);
    }
};

// One of each control the look draws, in the states that matter.
class ControlsPanel : public juce::Component
{
public:
    explicit ControlsPanel(juce::AudioProcessorValueTreeState& parameters)
        : gate(parameters, "arpGate", "Gate", knobFormat::percent),
          distance(parameters, "arpDistance", "Distance", knobFormat::semitones),
          strum(parameters, "strum", "Strum", knobFormat::percent),
          octave(parameters, "octaveShift", "Octave", knobFormat::signedInt),
          output(parameters, "outputLevel", "Output", {}, false)
    {
        // Sets up the caption and the field label with the shared helpers so they look like the
        // real editor's captions.
        setUpLabel(caption, "Playing style");
        styleFieldLabel(field, "Model");
        for (auto* c : std::initializer_list<juce::Component*>{
                 &caption,  &field, &normal,   &accent, &quiet,       &toggled, &disabled, &legato,
                 &bassOnly, &large, &selector, &box,    &disabledBox, &linear,  &unipolar, &bipolar,
                 &editor,   &menu,  &pills,    &gate,   &distance,    &strum,   &octave,   &output})
            addAndMakeVisible(c);

        // With clicking toggling its state, this button is drawn in its toggled-on look.
        toggled.setClickingTogglesState(true);
        toggled.setToggleState(true, juce::dontSendNotification);
        disabled.setEnabled(false);
        legato.setToggleState(true, juce::dontSendNotification);
        // Stores the look's property keys on the components. Selector gets both keys, so it
        // differs from large only by the selector flag.
        large.getProperties().set(LumveyLookAndFeel::largeSwitchProperty, true);
        large.setToggleState(true, juce::dontSendNotification);
        selector.getProperties().set(LumveyLookAndFeel::selectorProperty, true);
        selector.getProperties().set(LumveyLookAndFeel::largeSwitchProperty, true);
        // Item ids start at 1, so selecting id 1 shows "Close".
        box.addItemList({"Close", "Open", "Drop 2"}, 1);
        box.setSelectedId(1, juce::dontSendNotification);
        disabledBox.addItemList({"1/16"}, 1);
        disabledBox.setSelectedId(1, juce::dontSendNotification);
        disabledBox.setEnabled(false);
        linear.setRange(0.0, 1.0);
        linear.setValue(0.6, juce::dontSendNotification);
        unipolar.setRange(0.0, 1.0);
        unipolar.setValue(0.7, juce::dontSendNotification);
        // A range of -1..1 with a negative value shows the knob below its midpoint.
        bipolar.setRange(-1.0, 1.0);
        bipolar.setValue(-0.4, juce::dontSendNotification);
        editor.setText("dreamy lo-fi in D minor, 8 bars", false);
        // Colours the children from the current palette now, before any change of look arrives.
        recolour();
    }

    // A theme switch changes the look, and this handler applies the new palette. The accent check
    // in the test depends on it.
    void lookAndFeelChanged() override { recolour(); }

    // No child covers (2, 2), so the test reads this fill there.
    void paint(juce::Graphics& g) override { g.fillAll(theme::palette().panel); }

    void resized() override
    {
        caption.setBounds(12, 8, 200, 12);
        field.setBounds(220, 8, 200, 12);
        int x = 12;
        // Buttons 84 px wide on a 92 px step sit at x 12, 104, 196, 288 and 380; the accent button
        // is the one at 104.
        for (auto* b : {&normal, &accent, &quiet, &toggled, &disabled})
        {
            b->setBounds(x, 26, 84, 28);
            x += 92;
        }
        legato.setBounds(12, 64, 110, 24);
        bassOnly.setBounds(130, 64, 120, 24);
        large.setBounds(260, 62, 60, 28);
        selector.setBounds(330, 62, 60, 28);
        box.setBounds(12, 100, 150, 28);
        disabledBox.setBounds(170, 100, 100, 28);
        linear.setBounds(280, 100, 160, 28);
        unipolar.setBounds(12, 140, 56, 56);
        bipolar.setBounds(76, 140, 56, 56);
        editor.setBounds(140, 150, 300, 32);
        theme::centreEditorText(editor, 10);
        pills.setBounds(12, 210, 200, 60);
        menu.setBounds(470, 26, 180, 116);
        int knobX = 230;
        // Five knobs 60 px wide on a 66 px step run from x 230 to 554, and each ends at y 272,
        // inside the 280 px height.
        for (auto* knob : {&gate, &distance, &strum, &octave, &output})
        {
            knob->setBounds(knobX, 196, 60, 76);
            knobX += 66;
        }
    }

private:
    // Only children given explicit colours need this; the rest take their colours from the look.
    void recolour()
    {
        const auto& p = theme::palette();
        caption.setColour(juce::Label::textColourId, p.textMuted);
        field.setColour(juce::Label::textColourId, p.textMuted);
        accent.setColour(juce::TextButton::buttonColourId, p.accent);
        quiet.setColour(juce::TextButton::buttonColourId, p.background);
        // A text editor keeps the colour its text was typed in: its owner re-colours it.
        editor.applyColourToAllText(p.text);
        // Repaints so the panel fill picks up the new palette as well.
        repaint();
    }

    juce::Label caption, field;
    juce::TextButton normal{"Undo"}, accent{"Generate"}, quiet{"Settings"}, toggled{"Loop"},
        disabled{"Export"};
    juce::ToggleButton legato{"Legato"}, bassOnly{"Bass only"}, large, selector;
    juce::ComboBox box, disabledBox;
    juce::Slider linear{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
    juce::Slider unipolar{juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox};
    juce::Slider bipolar{juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox};
    juce::TextEditor editor;
    MenuSample menu;
    PillsSample pills;
    LabelledKnob gate, distance, strum, octave, output;
};

} // namespace

TEST(ControlsScreenshot, PanelOfControlsInBothThemes)
{
    TestProcessor processor(createParameterLayout());
    // A negative strum and a positive octave put knobs on either side of their ranges.
    processor.setPlain("strum", -0.3f);
    processor.setPlain("octaveShift", 1.0f);
    ComponentHarness harness;
    ControlsPanel panel(processor.parameters);
    // 660 by 280 holds the menu, which ends at x 650, and the knob row, which ends at y 272.
    harness.mount(panel, 660, 280);

    const auto dark = harness.snapshot();
    EXPECT_EQ(pixelAt(dark, 2, 2), theme::darkPalette().panel);
    harness.switchTheme(theme::Mode::Light);
    const auto light = harness.snapshot();
    EXPECT_EQ(pixelAt(light, 2, 2), theme::lightPalette().panel);
    // The accent button took the new accent through the panel's look-changed handler.
    EXPECT_TRUE(sameColour(pixelAt(light, 104 + 4, 40),
                           blended(theme::lightPalette().panel,
                                   theme::lightPalette().accent.withAlpha(juce::uint8(0xEB)))));

    const auto file =
        writeScreenshot(sideBySide({dark, light}, juce::Colours::black, 8), "controls-dark-light");
    EXPECT_TRUE(file.existsAsFile());
    // The file must exist and hold more than 1000 bytes, so a failed or empty write fails the
    // test.
    EXPECT_GT(file.getSize(), 1000);
}

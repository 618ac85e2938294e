#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace lumvey
{

// The 23 colours every painted surface of the interface is made of. Components name a role and
// read it from the live palette when they paint; they never hold colour values of their own.
// A translucent variant keeps a role's red, green and blue and replaces its alpha byte.
struct Palette
{
    juce::Colour background;      // window and editor background; quiet buttons sit on it
    juce::Colour panel;           // fill of strips and panels
    juce::Colour surface;         // sections and cards inside strips; popup menus and tooltips
    juce::Colour control;         // buttons, combo boxes, text editors; highlighted popup item
    juce::Colour controlHover;    // a control (or switch track) under the mouse
    juce::Colour outline;         // outlines and tracks
    juce::Colour divider;         // divider lines and grids
    juce::Colour text;            // primary text, the arc's pointer, slider thumbs
    juce::Colour textSecondary;   // button text at rest, popup item text, values
    juce::Colour textMuted;       // captions, field labels, arrows, disabled text
    juce::Colour accent;          // switch on, value arcs, selection, caret, Generate
    juce::Colour textOnAccent;    // text and switch knob on an accent fill
    juce::Colour accentBlue;      // the selected timeline block and other highlights
    juce::Colour accentAmber;     // out-of-key chords, hand-edited voicing marks
    juce::Colour restBlock;       // rest blocks on the timeline
    juce::Colour overlayGlow;     // second colour of the generation animation
    juce::Colour warning;         // warning texts
    juce::Colour error;           // error texts
    juce::Colour whiteKey;        // white key outside the scale
    juce::Colour whiteKeyInScale; // white key of a scale tone
    juce::Colour blackKey;        // black key outside the scale
    juce::Colour blackKeyInScale; // black key of a scale tone
    juce::Colour keyOutline;      // outline of every key

    static constexpr int numRoles = 23;
};

namespace theme
{

enum class Mode
{
    Dark = 0,
    Light = 1,
};

// One palette role: its name and where it lives in a Palette, in the palette's order.
struct PaletteRole
{
    const char* name;
    juce::Colour Palette::*colour;
};

// The 23 roles in order (for code that walks every role, such as tests and debug views).
const std::array<PaletteRole, Palette::numRoles>& paletteRoles();

// The two fixed colour sets.
const Palette& darkPalette();
const Palette& lightPalette();

// The live palette: the Dark set until setMode is called. Message thread only.
const Palette& palette();

// Copies the chosen set into the live palette (Dark for Mode::Dark, Light for any other value).
// Repaints nothing and tells nobody: the caller re-applies the look and feel's colours and sends
// a look-and-feel change to the components that show them.
void setMode(Mode mode);

namespace fonts
{
// The only font function of the interface: the platform's default sans-serif at a pixel height,
// optionally bold, with extra kerning as a fraction of the height.
juce::Font sansSerif(float height, bool bold, float kerning);
} // namespace fonts

// A small rounded label: rounded fill (corner 9), then the text centred in 9.5 px bold.
void drawPill(juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text,
              juce::Colour textColour, juce::Colour fill);

// The knob face: a 270-degree track open at the bottom, the value arc (from the bottom left, or
// from the top when bipolar) and a pointer. The proportion is limited to 0..1.
void drawValueArc(juce::Graphics& g, juce::Rectangle<float> bounds, float proportion, bool bipolar,
                  bool highlighted);

// Makes a one-line editor show its text vertically centred with the given left indent. Call it
// from the owner's resized(), so it follows every size change.
void centreEditorText(juce::TextEditor& editor, int leftIndent);

} // namespace theme

// Caption style: 9.5 px plain with kerning 0.16, the text in upper case, no notification.
// The caller colours the label.
void setUpLabel(juce::Label& label, const juce::String& text,
                juce::Justification justification = juce::Justification::centredLeft);

// Field-label style: the caption style in the muted text colour, centred-left.
void styleFieldLabel(juce::Label& label, const juce::String& text);

} // namespace lumvey

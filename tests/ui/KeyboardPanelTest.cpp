#include "ComponentHarness.h"

#include "ui/KeyboardPanel.h"

#include <gtest/gtest.h>

#include <set>

namespace lumvey
{
namespace
{
using namespace test;

bool isBlack(int note)
{
    const int pc = note % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

const KeyboardPanel::KeyShape& shapeOf(const std::vector<KeyboardPanel::KeyShape>& shapes, int note)
{
    for (const auto& shape : shapes)
        if (shape.note == note)
            return shape;
    throw std::runtime_error("no such key");
}

// A point well inside a key's own face: for a white key between the black keys and the
// note label, for a black key its middle.
juce::Point<int> facePoint(const KeyboardPanel::KeyShape& shape)
{
    const auto& b = shape.bounds;
    if (shape.black)
        return b.getCentre().toInt();
    return {static_cast<int>(b.getCentreX()), static_cast<int>(b.getY() + 0.66f * b.getHeight())};
}

TEST(KeyboardPanelLayout, FourOctavesOfWhiteThenBlackKeys)
{
    KeyboardPanel panel;
    panel.setSize(984, 128);
    const auto shapes = panel.layoutKeys();
    ASSERT_EQ(shapes.size(), 48u);

    std::set<int> notes;
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        notes.insert(shapes[i].note);
        EXPECT_EQ(shapes[i].black, i >= 28) << "key " << i;
        EXPECT_EQ(shapes[i].black, isBlack(shapes[i].note)) << "note " << shapes[i].note;
        if (i > 0 && i != 28)
        {
            EXPECT_LT(shapes[i - 1].bounds.getX(), shapes[i].bounds.getX());
        }
    }
    EXPECT_EQ(*notes.begin(), 36);
    EXPECT_EQ(*notes.rbegin(), 83);
    EXPECT_EQ(notes.size(), 48u);
}

TEST(KeyboardPanelLayout, KeySizesAtTheDefaultWindowHeights)
{
    struct Case
    {
        int height;
        float keyHeight;
        float blackHeight;
    };
    for (const auto& c : {Case{128, 96.0f, 59.52f}, Case{112, 80.0f, 49.6f}})
    {
        SCOPED_TRACE(c.height);
        KeyboardPanel panel;
        panel.setSize(984, c.height);
        const auto shapes = panel.layoutKeys();
        const auto first = shapeOf(shapes, 36).bounds;
        EXPECT_FLOAT_EQ(first.getX(), 16.0f);
        EXPECT_FLOAT_EQ(first.getY(), 24.0f);
        EXPECT_FLOAT_EQ(first.getWidth(), 32.5f);
        EXPECT_FLOAT_EQ(first.getHeight(), c.keyHeight);
        EXPECT_FLOAT_EQ(shapeOf(shapes, 83).bounds.getX(), 934.0f);
        const auto firstBlack = shapeOf(shapes, 37).bounds;
        EXPECT_NEAR(firstBlack.getX(), 39.8f, 1e-4);
        EXPECT_NEAR(firstBlack.getWidth(), 20.4f, 1e-4);
        EXPECT_NEAR(firstBlack.getHeight(), c.blackHeight, 1e-4);
        EXPECT_FLOAT_EQ(firstBlack.getY(), 24.0f);
    }
}

TEST(KeyboardPanelLayout, TinyPanelsGiveNoNegativeSizes)
{
    for (const auto& size : {juce::Point<int>{0, 0}, {20, 10}, {60, 20}, {880, 30}})
    {
        KeyboardPanel panel;
        panel.setSize(size.x, size.y);
        for (const auto& shape : panel.layoutKeys())
        {
            EXPECT_GE(shape.bounds.getWidth(), 0.0f) << size.toString() << " " << shape.note;
            EXPECT_GE(shape.bounds.getHeight(), 0.0f) << size.toString() << " " << shape.note;
        }
        // Painting a degenerate panel must not fail either.
        ComponentHarness harness;
        harness.mount(panel, std::max(1, size.x), std::max(1, size.y));
        harness.snapshot();
    }
}

// Clicks at the edges of keys: black keys lie over the white ones and win there; the 1.5 px gap
// between white keys and the margins belong to no key. At 984 x 128 a white step is 34 px.
TEST(KeyboardPanelClick, KeyEdgesReportTheKeyUnderThePointer)
{
    struct Case
    {
        juce::Point<int> at;
        int note; // -1: no key
    };
    const Case cases[] = {
        {{16, 24}, 36},   // top-left corner of C2 is inside
        {{15, 60}, -1},   // left margin
        {{39, 30}, 36},   // just left of C#2 (it starts at 39.8)
        {{40, 30}, 37},   // C#2's left edge
        {{60, 30}, 37},   // C#2's right part (it ends at 60.2)
        {{61, 30}, 38},   // D2 beside it
        {{40, 83}, 37},   // C#2's bottom row (it ends at 83.52)
        {{40, 84}, 36},   // below C#2: the white key under it
        {{48, 100}, 36},  // C2's right edge (it ends at 48.5)
        {{49, 100}, -1},  // the gap between C2 and D2
        {{50, 100}, 38},  // D2's left edge
        {{924, 30}, 82},  // A#5 (from 923.8)
        {{966, 100}, 83}, // B5's right edge (it ends at 966.5)
        {{967, 100}, -1}, // right of the last key
        {{100, 119}, 40}, // bottom row of E2
        {{100, 120}, -1}, // below the keys
        {{100, 23}, -1},  // the header
    };
    KeyboardPanel panel;
    ComponentHarness harness;
    harness.mount(panel, 984, 128);
    std::vector<int> reported;
    panel.onKeyClicked = [&](int note)
    {
        reported.push_back(note);
    };
    for (const auto& c : cases)
    {
        reported.clear();
        harness.click(c.at);
        if (c.note < 0)
        {
            EXPECT_TRUE(reported.empty()) << c.at.toString();
        }
        else
        {
            EXPECT_EQ(reported, std::vector<int>{c.note}) << c.at.toString();
        }
    }
}

TEST(KeyboardPanelClick, NoCallbackNoAction)
{
    KeyboardPanel panel;
    ComponentHarness harness;
    harness.mount(panel, 984, 128);
    harness.click({40, 30}); // must simply do nothing
    int calls = 0;
    panel.onKeyClicked = [&](int)
    {
        ++calls;
    };
    // What the owner sets never reports a click.
    panel.key = {9, Mode::Minor};
    panel.soundingNotes = {57, 60, 64};
    panel.repaint();
    harness.snapshot();
    EXPECT_EQ(calls, 0);
}

// The pitch classes each mode lights, over a D tonic (so that a fault in transposition shows).
TEST(KeyboardPanelPaint, ScaleTonesOfEveryMode)
{
    struct Case
    {
        Mode mode;
        std::set<int> semitones;
    };
    const Case cases[] = {
        {Mode::Major, {0, 2, 4, 5, 7, 9, 11}},
        {Mode::Dorian, {0, 2, 3, 5, 7, 9, 10}},
        {Mode::Phrygian, {0, 1, 3, 5, 7, 8, 10}},
        {Mode::Lydian, {0, 2, 4, 6, 7, 9, 11}},
        {Mode::Mixolydian, {0, 2, 4, 5, 7, 9, 10}},
        {Mode::Minor, {0, 2, 3, 5, 7, 8, 10}},
        {Mode::Locrian, {0, 1, 3, 5, 6, 8, 10}},
        {Mode::HarmonicMinor, {0, 2, 3, 5, 7, 8, 11}},
        {Mode::MelodicMinor, {0, 2, 3, 5, 7, 9, 11}},
        {Mode::PhrygianDominant, {0, 1, 4, 5, 7, 8, 10}},
        {Mode::MajorPentatonic, {0, 2, 4, 7, 9}},
        {Mode::MinorPentatonic, {0, 3, 5, 7, 10}},
        {Mode::Blues, {0, 3, 5, 6, 7, 10}},
        {Mode::WholeTone, {0, 2, 4, 6, 8, 10}},
    };
    constexpr int tonic = 2;
    KeyboardPanel panel;
    ComponentHarness harness;
    harness.mount(panel, 984, 128);
    const auto& palette = theme::palette();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(modeName(c.mode)));
        panel.key = {tonic, c.mode};
        const auto image = harness.snapshot();
        for (const auto& shape : panel.layoutKeys())
        {
            const bool inScale = c.semitones.count((shape.note - tonic + 12) % 12) > 0;
            const auto expected = shape.black
                                      ? (inScale ? palette.blackKeyInScale : palette.blackKey)
                                      : (inScale ? palette.whiteKeyInScale : palette.whiteKey);
            const auto at = facePoint(shape);
            EXPECT_TRUE(sameColour(pixelAt(image, at.x, at.y), expected)) << "note " << shape.note;
        }
    }
}

TEST(KeyboardPanelPaint, SoundingNotesAreLitByExactNote)
{
    KeyboardPanel panel;
    ComponentHarness harness;
    harness.mount(panel, 984, 128);
    panel.key = {3, Mode::Major}; // Eb major
    panel.soundingNotes = {60, 61, 79};
    const auto image = harness.snapshot();
    const auto shapes = panel.layoutKeys();
    const auto& palette = theme::palette();
    for (const auto& shape : shapes)
    {
        const bool sounding = shape.note == 60 || shape.note == 61 || shape.note == 79;
        const auto at = facePoint(shape);
        EXPECT_EQ(sameColour(pixelAt(image, at.x, at.y), palette.accent), sounding)
            << "note " << shape.note;
    }
    // Labels in the text-on-accent colour: on a white key one line (C4) above the bottom; on a
    // black key two lines, Db above 4.
    const auto white = shapeOf(shapes, 60).bounds;
    const juce::Rectangle<int> whiteLabel{static_cast<int>(white.getX()),
                                          static_cast<int>(white.getBottom() - 30),
                                          static_cast<int>(white.getWidth()), 16};
    EXPECT_GT(countPixels(image, whiteLabel, palette.textOnAccent, 20), 5);
    const auto black = shapeOf(shapes, 61).bounds;
    const auto blackUpper =
        juce::Rectangle<float>(black.getX() + 2, black.getBottom() - 28, black.getWidth() - 4, 12)
            .toNearestInt();
    EXPECT_GT(countPixels(image, blackUpper, palette.textOnAccent, 40), 5);
    EXPECT_GT(countPixels(image, blackUpper.translated(0, 12), palette.textOnAccent, 40), 3);
    // A silent key carries no label.
    const auto silent = shapeOf(shapes, 62).bounds;
    const juce::Rectangle<int> silentLabel{static_cast<int>(silent.getX()),
                                           static_cast<int>(silent.getBottom() - 30),
                                           static_cast<int>(silent.getWidth()), 16};
    EXPECT_EQ(countPixels(image, silentLabel, palette.textOnAccent, 20), 0);
}

TEST(KeyboardPanelPaint, TonicMarkerOnWhiteTonicsOnly)
{
    KeyboardPanel panel;
    ComponentHarness harness;
    harness.mount(panel, 984, 128);
    const auto& palette = theme::palette();
    const auto markerColour =
        palette.whiteKeyInScale.overlaidWith(palette.accent.withAlpha(juce::uint8(0xB2)));
    const auto markerCentre = [](const KeyboardPanel::KeyShape& shape)
    {
        const auto& b = shape.bounds;
        return juce::Point<int>(static_cast<int>(b.getCentreX()),
                                static_cast<int>(b.getBottom() - 7.0f));
    };

    panel.key = {9, Mode::Minor}; // A minor: every A is marked
    auto image = harness.snapshot();
    for (const auto& shape : panel.layoutKeys())
    {
        if (shape.black)
            continue;
        const auto at = markerCentre(shape);
        EXPECT_EQ(sameColour(pixelAt(image, at.x, at.y), markerColour, 4), shape.note % 12 == 9)
            << "note " << shape.note;
    }

    panel.key = {3, Mode::Major}; // Eb major: the tonic is black, so no marker anywhere
    image = harness.snapshot();
    for (const auto& shape : panel.layoutKeys())
    {
        const auto at = markerCentre(shape);
        EXPECT_FALSE(sameColour(pixelAt(image, at.x, at.y), markerColour, 4))
            << "note " << shape.note;
    }

    // A sounding tonic keeps its marker, in the text-on-accent colour.
    panel.key = {0, Mode::Major};
    panel.soundingNotes = {48};
    image = harness.snapshot();
    const auto at = markerCentre(shapeOf(panel.layoutKeys(), 48));
    EXPECT_TRUE(sameColour(pixelAt(image, at.x, at.y), palette.textOnAccent, 4));
}

TEST(KeyboardPanelPaint, ScreenshotsInBothThemes)
{
    KeyboardPanel panel;
    ComponentHarness harness;
    harness.mount(panel, 984, 128);
    panel.key = {3, Mode::Major};
    panel.soundingNotes = {51, 55, 58, 61, 63};
    const auto dark = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(dark, 4, 60), theme::palette().panel));
    writeScreenshot(dark, "keyboard-dark");
    harness.switchTheme(theme::Mode::Light);
    const auto light = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(light, 4, 60), theme::palette().panel));
    writeScreenshot(light, "keyboard-light");
}

} // namespace
} // namespace lumvey

/*
 * Tests a parameter-bound knob with an optional caption: the knobFormat text formatters on their
 * own, and then the mounted control's value box, layout, caption painting, double-click reset and
 * theme recolouring. KnobFixture gives each test a TestProcessor built from createParameterLayout
 * and a ComponentHarness. Most tests mount the knob at 64 by 84 before reading the slider's child
 * label through valueBox. Some tests read the value box of a knob they never mount, so they expect
 * that label to exist and follow the parameter from construction on.
 */
#include "ComponentHarness.h"
#include "support/TestProcessor.h"

#include "plugin/Parameters.h"
#include "ui/LabelledKnob.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using namespace lumvey;
using namespace lumvey::test;

namespace
{

// Google Test builds a new fixture for each test, so a parameter value set in one test never
// carries into the next.
struct KnobFixture : ::testing::Test
{
    TestProcessor processor{createParameterLayout()};
    ComponentHarness harness;

    juce::String valueText(LabelledKnob& knob)
    {
        return knob.slider().getTextFromValue(knob.slider().getValue());
    }

    juce::Label* valueBox(LabelledKnob& knob)
    {
        // The first juce::Label child of the slider is taken to be its text box.
        for (auto* child : knob.slider().getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return label;
        // Returns null when the slider has no label child, which is why the first test asserts
        // non-null before it dereferences.
        return nullptr;
    }
};

} // namespace

TEST(KnobFormat, ValueTexts)
{
    struct Case
    {
        const char* formatter;
        // This is a plain function pointer, so each knobFormat entry must be a free function
        // taking a double and returning juce::String.
        juce::String (*format)(double);
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {"percent", knobFormat::percent, 0.5, "50%"},
        {"percent", knobFormat::percent, -0.25, "-25%"},
        {"percent", knobFormat::percent, 0.004, "0"},
        {"percent", knobFormat::percent, -0.004, "0"},
        {"percent", knobFormat::percent, 0.125, "12%"}, // 12.5 rounds to even
        {"percent", knobFormat::percent, 0.135, "14%"},
        {"percent", knobFormat::percent, 1.0, "100%"},
        {"percent", knobFormat::percent, 0.005, "0%"}, // half a percent is not zero, rounds to 0
        {"semitones", knobFormat::semitones, 12.0, "+12 st"},
        {"semitones", knobFormat::semitones, 0.0, "0 st"},
        {"semitones", knobFormat::semitones, 0.4, "0 st"},
        {"semitones", knobFormat::semitones, -0.4, "0 st"},
        {"semitones", knobFormat::semitones, -7.0, "-7 st"},
        {"semitones", knobFormat::semitones, 2.5, "+2 st"},
        {"signedInt", knobFormat::signedInt, 1.0, "+1"},
        {"signedInt", knobFormat::signedInt, 0.0, "0"},
        {"signedInt", knobFormat::signedInt, -2.0, "-2"},
        {"signedInt", knobFormat::signedInt, 1.5, "+2"},
        {"signedInt", knobFormat::signedInt, -0.5, "0"},
    };
    // Text streamed after EXPECT_EQ is printed only when the check fails, and here it names the
    // formatter and its input.
    for (const auto& c : cases)
        EXPECT_EQ(c.format(c.value), juce::String(c.expected))
            << c.formatter << "(" << c.value << ")";
}

TEST_F(KnobFixture, ValueBoxShowsTheFormattedParameterValueAndFollowsIt)
{
    LabelledKnob knob(processor.parameters, "arpGate", "Gate", knobFormat::percent);
    harness.mount(knob, 64, 84);
    ASSERT_NE(valueBox(knob), nullptr);
    // The expected "50%" means the default plain value of arpGate is 0.5.
    EXPECT_EQ(valueBox(knob)->getText(), "50%");

    // The parameter is changed from the processor side, and the label is expected to show the new
    // text with no harness step in between.
    processor.setPlain("arpGate", 0.25f);
    EXPECT_EQ(valueBox(knob)->getText(), "25%");

    // A gesture on the knob reaches the parameter.
    knob.slider().setValue(0.8, juce::sendNotificationSync);
    // sendNotificationSync runs the slider's listeners before setValue returns, so the parameter
    // can be checked at once.
    EXPECT_FLOAT_EQ(processor.plain("arpGate"), 0.8f);
    EXPECT_EQ(valueBox(knob)->getText(), "80%");
}

TEST_F(KnobFixture, WithoutAFormatterTheParameterTextShows)
{
    // An empty formatter makes the box show the parameter's own text, and passing false as the
    // fifth argument leaves the box editable.
    LabelledKnob knob(processor.parameters, "outputLevel", "Output", {}, false);
    harness.mount(knob, 64, 84);
    EXPECT_EQ(valueBox(knob)->getText(),
              processor.parameters.getParameter("outputLevel")->getCurrentValueAsText());
    EXPECT_TRUE(valueBox(knob)->isEditable());

    // With the fifth argument left at its default, the box is read-only, even though this knob is
    // never mounted.
    LabelledKnob readOnly(processor.parameters, "octaveShift", "Octave", knobFormat::signedInt);
    EXPECT_FALSE(valueBox(readOnly)->isEditable());
}

// Each knob is built without mounting, and the parameter is set only afterwards, so the text must
// come through the attachment's update and not through the initial value.
TEST_F(KnobFixture, FormattersShowThroughTheAttachment)
{
    struct Case
    {
        const char* id;
        // The knobFormat functions convert to the Formatter type.
        LabelledKnob::Formatter format;
        float plain;
        const char* expected;
    };
    const Case cases[] = {
        {"arpDistance", knobFormat::semitones, 12.0f, "+12 st"},
        {"arpDistance", knobFormat::semitones, -7.0f, "-7 st"},
        {"strum", knobFormat::percent, -0.25f, "-25%"},
        {"strum", knobFormat::percent, 0.0f, "0"},
        {"octaveShift", knobFormat::signedInt, 1.0f, "+1"},
        {"octaveShift", knobFormat::signedInt, -2.0f, "-2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Each knob is destroyed at the end of its iteration, so only one knob is attached to a
        // parameter at any time.
        LabelledKnob knob(processor.parameters, c.id, "Caption", c.format);
        processor.setPlain(c.id, c.plain);
        EXPECT_EQ(valueBox(knob)->getText(), c.expected);
    }
}

TEST_F(KnobFixture, DoubleClickReturnsToTheParameterDefault)
{
    LabelledKnob knob(processor.parameters, "arpDistance", "Distance", knobFormat::semitones);
    // The default of arpDistance is expected to be 12 semitones. The value is moved to -3 first so
    // that the reset can be seen.
    harness.mount(knob, 64, 84);
    processor.setPlain("arpDistance", -3.0f);
    // The point (32, 40) lies in the slider's area, which starts at y 12 below the caption strip.
    harness.doubleClick({32, 40});
    EXPECT_FLOAT_EQ(processor.plain("arpDistance"), 12.0f);
}

// A caption takes a strip of min(12, height) pixels at the top, and the slider gets the rest. At a
// height of 10 the slider ends up at y 10 with zero height. An empty caption gives the slider the
// whole area.
TEST_F(KnobFixture, CaptionStripAndSliderArea)
{
    struct Case
    {
        const char* caption;
        int height;
        juce::Rectangle<int> slider;
    };
    const Case cases[] = {
        {"Gate", 84, {0, 12, 64, 72}},
        {"Gate", 10, {0, 10, 64, 0}},
        {"", 84, {0, 0, 64, 84}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.height);
        LabelledKnob knob(processor.parameters, "arpGate", c.caption, knobFormat::percent);
        harness.mount(knob, 64, c.height);
        EXPECT_EQ(knob.slider().getBounds(), c.slider);
        // The harness is unmounted before the knob goes out of scope at the end of the iteration.
        harness.unmount();
    }
}

TEST_F(KnobFixture, PaintsOnlyTheUpperCaseCaptionInMutedText)
{
    const auto back = theme::palette().panel;
    LabelledKnob knob(processor.parameters, "arpGate", "Gate", knobFormat::percent);
    harness.mount(knob, 64, 84);
    // paint() is called on the knob alone, so child components such as the slider are not drawn.
    // The coordinates below are multiplied by the same factor of 4 that is passed here.
    const auto captionOnly = paintImage(
        64, 84, back, [&](juce::Graphics& g) { knob.paint(g); }, 4);
    EXPECT_TRUE(sameColour(inkColour(captionOnly, captionOnly.getBounds(), back),
                           theme::palette().textMuted, 3));
    // Centred in the top 12 px, nothing below.
    EXPECT_EQ(inkColumns(captionOnly, {0, 12 * 4, 64 * 4, 72 * 4}, back), juce::Range<int>(-1, -1));
    // The caption is centred when its first ink column is as far from the left edge as its last
    // ink column is from the right edge, which is column 64 * 4 - 1.
    const auto columns = inkColumns(captionOnly, captionOnly.getBounds(), back);
    // (the extra kerning after the last letter counts in the text's width, so allow 2 px)
    EXPECT_NEAR(columns.getStart(), 64 * 4 - 1 - columns.getEnd(), 2 * 4);

    // Upper case: the same pixels as a knob captioned in capitals.
    LabelledKnob upper(processor.parameters, "arpGate", "GATE", knobFormat::percent);
    // This knob is never mounted, so it copies the mounted knob's bounds to get the same caption
    // strip.
    upper.setBounds(knob.getBounds());
    const auto upperImage = paintImage(
        64, 84, back, [&](juce::Graphics& g) { upper.paint(g); }, 4);
    // Equal counts of background pixels mean the same amount of ink, which shows that the
    // lower-case caption is drawn in capitals.
    EXPECT_EQ(countPixels(upperImage, upperImage.getBounds(), back, 0),
              countPixels(captionOnly, captionOnly.getBounds(), back, 0));

    LabelledKnob bare(processor.parameters, "arpGate", "", knobFormat::percent);
    bare.setSize(64, 84);
    const auto nothing = paintImage(64, 84, back, [&](juce::Graphics& g) { bare.paint(g); });
    // With no caption, every one of the 64 * 84 pixels stays the background colour, drawn at the
    // default scale.
    EXPECT_EQ(countPixels(nothing, nothing.getBounds(), back, 0), 64 * 84);
}

TEST_F(KnobFixture, ThemeSwitchRecoloursTheValueBox)
{
    LabelledKnob knob(processor.parameters, "arpGate", "Gate", knobFormat::percent);
    harness.mount(knob, 64, 84);
    // The harness starts in the dark theme.
    EXPECT_EQ(valueBox(knob)->findColour(juce::Label::textColourId),
              theme::darkPalette().textSecondary);
    harness.switchTheme(theme::Mode::Light);
    EXPECT_EQ(valueBox(knob)->findColour(juce::Label::textColourId),
              theme::lightPalette().textSecondary);
    // The rows from 68 to 84 are the bottom 16 pixels of the knob, where the value box draws its
    // text.
    const auto image = harness.snapshot(4.0f);
    EXPECT_TRUE(
        sameColour(inkColour(image, {0, 68 * 4, 64 * 4, 16 * 4}, juce::Colours::transparentBlack),
                   theme::lightPalette().textSecondary, 3));
}

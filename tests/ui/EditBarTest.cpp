/*
 * Tests the edit bar on a live processor: where its controls sit at several sizes, that each
 * button calls only its own callback, that the pattern box and amount knob read and write the
 * processor, and that Apply reshapes the rhythm as one undoable edit. The fixture mounts the bar
 * at 984 by 40 in a harness. Every bar callback appends its name to `fired`, and each status
 * change bumps `statusCalls`, so a test can see exactly what a click caused. The bar reads the
 * processor's pattern and amount when it is built, so a test that changes those fields must call
 * makeBar again.
 */
#include "BarTestSupport.h"
#include "ComponentHarness.h"
#include "core/ChordVoicing.h"
#include "core/RhythmPatterns.h"
#include "core/TestProgressions.h"
#include "support/TemporaryHome.h"

#include "plugin/PluginProcessor.h"
#include "ui/EditBar.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumvey
{
namespace
{
using namespace test;
using R = juce::Rectangle<int>;

// Eight one-bar chords, voiced: enough steps that two reshapes from different seeds differ.
Sequence eightChords()
{
    // Roots 0, 5, 7, 9, 2, 4, 5, 7 give eight chord steps, so a random reshape has enough lengths
    // to vary.
    std::vector<Step> steps;
    for (const int root : {0, 5, 7, 9, 2, 4, 5, 7})
        steps.push_back(test::chordStep(test::chord(root)));
    auto sequence = test::sequenceOf(std::move(steps));
    // A fixed seed makes each reshape repeatable: Apply mixes this seed with the processor's edit
    // counter.
    sequence.seed = 42;
    revoiceSequence(sequence, VoicingOptions{});
    return sequence;
}

// Only the lengths in ticks are compared, because a reshape keeps the chords and changes how long
// each one lasts.
std::vector<int> durations(const Sequence& sequence)
{
    std::vector<int> ticks;
    for (const auto& step : sequence.steps)
        ticks.push_back(step.duration.ticks);
    return ticks;
}

// A processor in a temporary home, and the bar with every callback recorded.
struct EditBarTest : ::testing::Test
{
    // Members are built in declaration order, so the temporary home exists before the processor is
    // created in it.
    test::TemporaryHome home;
    std::unique_ptr<LumveyProcessor> processor = std::make_unique<LumveyProcessor>();
    std::unique_ptr<EditBar> bar;
    ComponentHarness harness;
    juce::StringArray fired;
    int statusCalls = 0;

    void SetUp() override { makeBar(); }
    void TearDown() override
    {
        // The bar is taken out of the harness before it is destroyed.
        harness.unmount();
        bar.reset();
    }

    void makeBar()
    {
        // makeBar runs again in some tests, so the old bar comes out of the harness before the new
        // one replaces it.
        harness.unmount();
        bar = std::make_unique<EditBar>(*processor);
        harness.mount(*bar, 984, 40);
        bar->onVary = [this]
        {
            fired.add("vary");
        };
        bar->onShuffle = [this]
        {
            fired.add("shuffle");
        };
        bar->onInvert = [this](int direction)
        {
            fired.add("invert " + juce::String(direction));
        };
        bar->onUndo = [this]
        {
            fired.add("undo");
        };
        bar->onRedo = [this]
        {
            fired.add("redo");
        };
        processor->onStatusChanged = [this]
        {
            ++statusCalls;
        };
    }
};

// At the default width the reshape group and the rhythm group sit from x = 16 to 668, and undo and
// redo are pinned to the right: redo ends at 968, which is 984 - 16.
TEST_F(EditBarTest, LayoutAtTheDefaultWidth)
{
    const std::pair<juce::Component*, R> expected[] = {
        {&bar->reshapeLabel, {16, 6, 68, 28}},   {&bar->varyButton, {88, 6, 72, 28}},
        {&bar->shuffleButton, {164, 6, 84, 28}}, {&bar->invertButton, {252, 6, 76, 28}},
        {&bar->rhythmLabel, {348, 6, 56, 28}},   {&bar->patternBox, {408, 6, 120, 28}},
        {&bar->amountSlider, {532, 6, 72, 28}},  {&bar->applyButton, {608, 6, 60, 28}},
        {&bar->undoButton, {836, 6, 64, 28}},    {&bar->redoButton, {904, 6, 64, 28}},
    };
    // The component's text names the failing control in the message.
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ(component->getBounds(), bounds) << textOf(*component);
    expectTidyLayout(*bar);
}

// A width of at least narrowStripWidth keeps redo 16 pixels from the right edge and the rhythm
// group in place. Smaller widths, even zero, must still give a tidy layout.
TEST_F(EditBarTest, LayoutAtOtherSizes)
{
    for (const auto& size : {juce::Point<int>{narrowStripWidth, 40},
                             {wideStripWidth, 40},
                             {narrowStripWidth, 41},
                             {400, 40},
                             {0, 0}})
    {
        SCOPED_TRACE(size.toString());
        bar->setSize(size.x, size.y);
        expectTidyLayout(*bar);
        if (size.x >= narrowStripWidth)
        {
            EXPECT_EQ(bar->redoButton.getRight(), size.x - 16);
            // The height is set to 28 before comparing, because at height 41 the row is one pixel
            // taller.
            EXPECT_EQ(bar->applyButton.getBounds().withHeight(28), R(608, 6, 60, 28));
        }
    }
    // An odd height gives the controls the spare row: vary is 29 high instead of 28.
    bar->setSize(narrowStripWidth, 41); // an odd height: one more row below
    EXPECT_EQ(bar->varyButton.getBounds(), R(88, 6, 72, 29));
}

TEST_F(EditBarTest, EachButtonFiresItsOwnCallbackOnce)
{
    struct Case
    {
        juce::Component* button;
        juce::ModifierKeys mods;
        const char* callback;
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    // An alt-click on Invert passes -1 instead of 1.
    const Case cases[] = {
        {&bar->varyButton, left, "vary"},
        {&bar->shuffleButton, left, "shuffle"},
        {&bar->invertButton, left, "invert 1"},
        {&bar->invertButton, left | juce::ModifierKeys::altModifier, "invert -1"},
        {&bar->undoButton, left, "undo"},
        {&bar->redoButton, left, "redo"},
    };
    for (const auto& c : cases)
    {
        fired.clear();
        harness.click(c.button->getBounds().getCentre(), c.mods);
        EXPECT_EQ(fired, juce::StringArray(c.callback));
    }
    // Unset callbacks are skipped.
    bar->onInvert = nullptr;
    // With no callback set, a click on that button must not fail and must record nothing.
    bar->onVary = nullptr;
    fired.clear();
    harness.click(bar->invertButton.getBounds().getCentre());
    harness.click(bar->varyButton.getBounds().getCentre());
    EXPECT_TRUE(fired.isEmpty());
}

TEST_F(EditBarTest, ShowsAndStoresTheProcessorsPatternAndAmount)
{
    processor->rhythmPattern = 3;
    processor->rhythmAmount = 0.25;
    // The new bar reads pattern 3 and amount 0.25 from the processor. Pattern 3 is the fourth
    // entry, "Short-long", because box ids are the pattern number plus one.
    makeBar();
    EXPECT_EQ(bar->patternBox.getText(), "Short-long");
    EXPECT_EQ(bar->amountSlider.getValue(), 0.25);
    EXPECT_TRUE(allTexts(*bar).contains("25%"));

    // The user's choices go straight to the processor.
    bar->patternBox.setSelectedId(5, juce::sendNotificationSync);
    // Id 5 is pattern 4, which the synchronous notification stores at once.
    EXPECT_EQ(processor->rhythmPattern.load(), 4);
    const auto knob = bar->amountSlider.getBounds();
    // Dragging this point 60 pixels up must raise the amount and store the same value the knob
    // shows.
    const juce::Point<int> face{knob.getX() + 14, knob.getCentreY()};
    harness.mouseDrag(face, face.translated(0, -60));
    EXPECT_GT(processor->rhythmAmount.load(), 0.25);
    EXPECT_EQ(processor->rhythmAmount.load(), bar->amountSlider.getValue());

    // A double-click returns to the amount the bar was made with.
    harness.doubleClick(face);
    // The double-click value is the amount the bar was built with, 0.25, and not the 0.5 default.
    EXPECT_EQ(bar->amountSlider.getValue(), 0.25);
    EXPECT_EQ(processor->rhythmAmount.load(), 0.25);

    // The owner's updates change the controls, not the processor.
    bar->patternBox.setSelectedId(7, juce::dontSendNotification);
    bar->amountSlider.setValue(0.9, juce::dontSendNotification);
    EXPECT_EQ(processor->rhythmPattern.load(), 4);
    EXPECT_EQ(processor->rhythmAmount.load(), 0.25);
    EXPECT_TRUE(fired.isEmpty());
}

// Apply with no steps, then with one step, must leave everything unchanged: the sequence, the undo
// history, the status text, the edit counter and the status callback.
TEST_F(EditBarTest, ApplyNeedsTwoSteps)
{
    for (const bool oneStep : {false, true})
    {
        SCOPED_TRACE(oneStep ? "one step" : "no steps");
        if (oneStep)
            processor->setSequence(test::sequenceOf({test::chordStep(test::chord(0))}), false);
        const auto before = processor->currentSequence();
        const auto status = processor->statusText;
        const auto seed = processor->editSeed.load();
        harness.click(bar->applyButton.getBounds().getCentre());
        EXPECT_EQ(processor->currentSequence(), before);
        EXPECT_EQ(processor->undoCount(), 0);
        EXPECT_EQ(processor->statusText, status);
        EXPECT_EQ(processor->editSeed.load(), seed);
        EXPECT_EQ(statusCalls, 0);
    }
}

// Random at full amount gives each apply new lengths. Two applies give two undo entries and move
// the counter from 1 to 3: each apply uses the counter's value and then adds one.
TEST_F(EditBarTest, ApplyReshapesAsOneUndoableEditWithAFreshSeedEachTime)
{
    const auto original = eightChords();
    processor->setSequence(original, false);
    processor->rhythmPattern = static_cast<int>(RhythmPattern::Random);
    processor->rhythmAmount = 1.0;

    harness.click(bar->applyButton.getBounds().getCentre());
    const auto first = processor->currentSequence();
    harness.click(bar->applyButton.getBounds().getCentre());
    const auto second = processor->currentSequence();

    EXPECT_EQ(processor->undoCount(), 2);
    EXPECT_EQ(processor->editSeed.load(), 3u);
    EXPECT_NE(durations(*first), durations(original));
    EXPECT_NE(durations(*second), durations(*first));
    // A reshape keeps the step count, each step's root and the total length, and marks the
    // progression as edited.
    for (const auto* reshaped : {first.get(), second.get()})
    {
        EXPECT_EQ(reshaped->source, static_cast<int>(SequenceSource::Edited));
        EXPECT_DOUBLE_EQ(reshaped->totalBeats(), original.totalBeats());
        ASSERT_EQ(reshaped->steps.size(), original.steps.size());
        for (size_t i = 0; i < original.steps.size(); ++i)
            EXPECT_EQ(reshaped->steps[i].chord->root, original.steps[i].chord->root);
    }
    EXPECT_EQ(processor->statusText, "Rhythm: Random");
    EXPECT_EQ(statusCalls, 2);

    // The same reshape again from the same counter value gives the same lengths: the seed is the
    // progression's seed mixed with the counter, nothing else.
    processor->undo();
    processor->editSeed = 2;
    harness.click(bar->applyButton.getBounds().getCentre());
    EXPECT_EQ(durations(*processor->currentSequence()), durations(*second));
}

TEST_F(EditBarTest, ApplyReportsThePatternInTheStatusLine)
{
    processor->setSequence(eightChords(), false);
    // Box ids are the pattern number plus one.
    bar->patternBox.setSelectedId(static_cast<int>(RhythmPattern::SlowBuild) + 1,
                                  juce::sendNotificationSync);
    harness.click(bar->applyButton.getBounds().getCentre());
    EXPECT_EQ(processor->statusText, "Rhythm: Slow build");
    EXPECT_EQ(statusCalls, 1);
    EXPECT_EQ(processor->undoCount(), 1);
    EXPECT_TRUE(fired.isEmpty());
}

TEST_F(EditBarTest, TextsThemesAndScreenshots)
{
    EXPECT_EQ(bar->reshapeLabel.getText(), "RESHAPE");
    EXPECT_EQ(bar->rhythmLabel.getText(), "RHYTHM");
    juce::StringArray patterns;
    for (int i = 0; i < bar->patternBox.getNumItems(); ++i)
        patterns.add(bar->patternBox.getItemText(i));
    EXPECT_EQ(patterns.joinIntoString(","),
              "Even,Breathe,Long-short,Short-long,Slow build,Push to cadence,Random");
    // The tooltip must contain this particular punctuation character.
    EXPECT_TRUE(bar->varyButton.getTooltip().contains(juce::String::fromUTF8("\xe2\x80\x94")));

    // Pixel (4, 20) lies in the left margin, before the label that starts at x = 16, so it shows
    // the panel colour in either theme.
    const auto dark = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(dark, 4, 20), theme::palette().panel));
    writeScreenshot(dark, "edit-bar-dark");
    // After the switch, the secondary texts must follow the light palette's colour.
    harness.switchTheme(theme::Mode::Light);
    EXPECT_EQ(bar->reshapeLabel.findColour(juce::Label::textColourId),
              theme::palette().textSecondary);
    EXPECT_EQ(bar->amountSlider.findColour(juce::Slider::textBoxTextColourId),
              theme::palette().textSecondary);
    const auto light = harness.snapshot();
    EXPECT_TRUE(sameColour(pixelAt(light, 4, 20), theme::palette().panel));
    writeScreenshot(light, "edit-bar-light");
}

} // namespace
} // namespace lumvey

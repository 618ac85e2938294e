/*
 * Tests how LumveyProcessor::applyOutcome turns a generation outcome into the shown progression:
 * the tempo, metre and bar parameters it writes, how one Generate press becomes at most one undo
 * step, the status line it shows, and that outcomes posted through the controller reach the
 * handlers in order. The fixture counts sequence and status callbacks. take() builds a one-chord
 * Model outcome whose length in beats drives the bar count.
 */
#include "core/SequenceBounds.h"
#include "core/TestProgressions.h"
#include "plugin/PluginProcessor.h"
#include "support/ParameterValues.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumvey
{
namespace
{

using test::chord;
using test::chordStep;
using test::sequenceOf;

class ProcessorOutcomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Handlers are installed after the processor is built, so calls made during construction
        // are not counted.
        processor.onSequenceChanged = [this]
        {
            ++published;
        };
        processor.onStatusChanged = [this]
        {
            ++statusCalls;
        };
    }

    // Values are read and written in plain units through the shared test helpers.
    float plain(const char* id) const { return test::plainValue(processor.parameters, id); }

    void setPlain(const char* id, float value)
    {
        test::setPlainValue(processor.parameters, id, value);
    }

    // A take of `beats` beats in the given metre.
    static GenerationController::Outcome take(int beats, TimeSignature metre, int bpm = 96)
    {
        GenerationController::Outcome outcome;
        // One chord step spanning beats × ticksPerBeat ticks, so the take lasts exactly `beats`
        // beats.
        outcome.sequence = sequenceOf({chordStep(chord(0), beats * ticksPerBeat)});
        outcome.sequence.timeSignature = metre;
        outcome.sequence.bpm = bpm;
        outcome.sequence.source = static_cast<int>(SequenceSource::Model);
        outcome.sequence.sourceLabel = "Model";
        // The label is what the status line shows; later tests check this.
        outcome.label = "Built-in";
        return outcome;
    }

    // Declared before the processor so that the home exists when the processor reads its settings.
    test::TemporaryHome home;
    LumveyProcessor processor;
    int published = 0;
    int statusCalls = 0;
};

TEST_F(ProcessorOutcomeTest, AResultSetsTempoMetreAndBars)
{
    struct Case
    {
        const char* name;
        int beats;
        TimeSignature metre;
        int bpm;
        bool partial;
        float expectedBpm;
        float expectedNumerator;
        float expectedDenominatorIndex;
        // The denominator parameter holds an index: 4 is index 1, 8 is 2 and 16 is 3.
        float expectedBars;
    };
    // Before each case: tempo 110, 4/4 (index 1), 5 bars.
    const Case cases[] = {
        {"6/8, twelve beats", 12, {6, 8}, 90, false, 90, 6, 2, 4},
        {"4/4, sixteen beats", 16, {4, 4}, 120, false, 120, 4, 1, 4},
        {"2.5 bars round to 2", 10, {4, 4}, 120, false, 120, 4, 1, 2},
        {"3.5 bars round to 4", 14, {4, 4}, 120, false, 120, 4, 1, 4},
        {"a denominator of 3 is left alone", 12, {3, 3}, 100, false, 100, 3, 1, 3},
        {"partial takes leave the bars", 32, {4, 4}, 100, true, 100, 4, 1, 5},
        {"tempo and length are clamped", 400, {4, 16}, 300, false, 220, 4, 3, 64},
        {"at least one bar", 1, {4, 4}, 30, false, 40, 4, 1, 1},
    };
    // The table expects bars = beats × denominator / 4 / numerator. For example, 12 beats in 6/8
    // give 12 × 8 / 4 / 6 = 4 bars. Halves go to the even count (2.5 becomes 2, 3.5 becomes 4).
    // Tempo is held between 40 and 220, bars between 1 and 64. A denominator of 3 has no index and
    // keeps 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases share one processor, so the starting state is reset before each one.
        setPlain("bpm", 110);
        setPlain("timeSigNumerator", 4);
        setPlain("timeSigDenominator", 1);
        setPlain("bars", 5);

        auto outcome = take(c.beats, c.metre, c.bpm);
        outcome.partial = c.partial;
        processor.applyOutcome(outcome);

        EXPECT_FLOAT_EQ(plain("bpm"), c.expectedBpm);
        EXPECT_FLOAT_EQ(plain("timeSigNumerator"), c.expectedNumerator);
        EXPECT_FLOAT_EQ(plain("timeSigDenominator"), c.expectedDenominatorIndex);
        EXPECT_FLOAT_EQ(plain("bars"), c.expectedBars);
    }
}

TEST_F(ProcessorOutcomeTest, AResultBecomesTheProgressionWithItsSourceAndNoUndoStep)
{
    const auto outcome = take(16, {4, 4});
    // No press came first, so the result is applied without recording an undo step.
    processor.applyOutcome(outcome);

    EXPECT_EQ(*processor.currentSequence(), outcome.sequence);
    EXPECT_EQ(processor.player.pendingSequence->sequence, processor.currentSequence());
    EXPECT_EQ(processor.undoCount(), 0);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(statusCalls, 1);
}

// A Generate press records the progression before it as one undo step, and clears the redo
// side, only when a take of it is published: takes the gate refuses leave the history as it was,
// and the preview, streamed partial takes and the final take of one press make one step.
TEST_F(ProcessorOutcomeTest, APressRecordsOneUndoStepWithItsFirstPublishedTake)
{
    enum class Event
    {
        Press,
        Take,    // a final take
        Preview, // the built-in take shown while a model is asked
        Partial, // a streamed take, still growing
        Refused, // a take past a bound: a chord longer than a saved state holds
    };
    using enum Event;
    struct Case
    {
        const char* what;
        std::vector<Event> events;
        int steps; // undo steps the events record
    };
    const Case cases[] = {
        {"a refused take", {Press, Refused}, 0},
        {"a press without a take (cancelled before any arrived)", {Press}, 0},
        {"a refused partial take, then a refused final take", {Press, Refused, Refused}, 0},
        {"an accepted take", {Press, Take}, 1},
        {"a preview, streamed partial takes and the final take",
         {Press, Preview, Partial, Partial, Take},
         1},
        {"a refused partial take, then the final take", {Press, Refused, Take}, 1},
        {"a preview, then a refused final take", {Press, Preview, Refused}, 1},
        {"two presses with a take each", {Press, Take, Press, Preview, Take}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh processor per case keeps one case's history out of the next.
        LumveyProcessor p;
        // Before the press: C G, with one step to undo (C) and one to redo (G C F).
        const auto first = sequenceOf({chordStep(chord(0))});
        const auto beforePress = sequenceOf({chordStep(chord(0)), chordStep(chord(7))});
        const auto undone =
            sequenceOf({chordStep(chord(7)), chordStep(chord(0)), chordStep(chord(5))});
        // The counts show how the history is built: setSequence records nothing, the two edits
        // record two steps, and the undo leaves one step to undo and one to redo.
        ASSERT_TRUE(p.setSequence(first, false));
        ASSERT_TRUE(p.publishEdit(beforePress));
        ASSERT_TRUE(p.publishEdit(undone));
        p.undo();
        ASSERT_EQ(p.undoCount(), 1);
        ASSERT_EQ(p.redoCount(), 1);
        // Kept in order to check that a press with no accepted take leaves the very same shown
        // progression.
        const auto shown = p.currentSequence();

        for (const auto event : c.events)
        {
            if (event == Press)
            {
                // Marks a press: the next accepted take records the progression it replaces.
                p.captureUndoWithNextResult();
                continue;
            }
            auto outcome = take(8, {4, 4});
            outcome.preview = event == Preview;
            outcome.partial = event == Partial;
            if (event == Refused)
                outcome.sequence = sequenceOf(
                    {chordStep(chord(2), static_cast<int>(bounds::longestStepTicks) + 1)});
            p.applyOutcome(outcome);
        }

        EXPECT_EQ(p.undoCount(), 1 + c.steps);
        // Recording a step clears the redo side.
        EXPECT_EQ(p.redoCount(), c.steps == 0 ? 1 : 0);
        if (c.steps == 0)
        {
            EXPECT_EQ(p.currentSequence(), shown);
            p.redo();
            EXPECT_EQ(p.currentSequence()->steps, undone.steps)
                << "what was undone can still be redone";
            // Undone again so that the shared tail below starts from the same place in every case.
            p.undo();
        }
        else
        {
            // The step of the first press holds the progression before it.
            for (int i = 0; i < c.steps; ++i)
                p.undo();
            EXPECT_EQ(p.currentSequence()->steps, beforePress.steps);
        }
        // The last undo reaches the step from the first edit, emptying the history.
        p.undo();
        EXPECT_EQ(p.currentSequence()->steps, first.steps);
        EXPECT_EQ(p.undoCount(), 0);
    }
}

TEST_F(ProcessorOutcomeTest, TheStatusShowsTheLabelAndTheNoteUnlessItIsAPreview)
{
    const auto dash = juce::String::fromUTF8(" \xe2\x80\x94 ");
    struct Case
    {
        const char* note;
        bool preview;
        juce::String status;
    };
    // The note follows the label, after the separator, only when the take is not a preview and the
    // note is not empty.
    const Case cases[] = {
        {"Gemini failed: timed out", false, "Built-in" + dash + "Gemini failed: timed out"},
        {"Gemini failed: timed out", true, "Built-in"},
        {"", false, "Built-in"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        auto outcome = take(16, {4, 4});
        outcome.note = c.note;
        outcome.preview = c.preview;
        processor.applyOutcome(outcome);
        EXPECT_EQ(processor.statusText, c.status);
    }
}

TEST_F(ProcessorOutcomeTest, TheControllersStatusReplacesTheLineAfterABatch)
{
    processor.generation.setStatus(GenerationController::Succeeded, "Done");
    // Copies the controller's status into the line and fires the status handler once.
    processor.copyControllerStatus();
    EXPECT_EQ(processor.statusText, "Done");
    EXPECT_EQ(statusCalls, 1);
}

TEST_F(ProcessorOutcomeTest, TheControllersHandBackCallsTheHandlersInOrder)
{
    std::vector<juce::String> seen;
    // Replaces the fixture's counter so that the order of the status texts is recorded.
    processor.onStatusChanged = [&]
    {
        seen.push_back(processor.statusText);
    };

    auto first = take(8, {4, 4});
    first.label = "first";
    auto second = take(8, {4, 4});
    second.label = "second";
    processor.generation.postOutcome(first);
    processor.generation.postOutcome(second);
    processor.generation.setStatus(GenerationController::Succeeded, "finished");

    // Posted outcomes and status arrive through the message loop, so it is pumped until all three
    // texts are seen, for at most about five seconds.
    for (int i = 0; i < 500 && seen.size() < 3; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

    EXPECT_EQ(seen, (std::vector<juce::String>{"first", "second", "finished"}));
}

} // namespace
} // namespace lumvey

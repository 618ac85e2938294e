/*
 * Drives the plugin processor through its parameter tree and checks what it derives from it:
 * voicing options, play feel, generation conditions, and re-voicing of the current progression.
 * Each test moves parameters with the fixture's set helper, then reads the processor's current
 * snapshots. A voicing change alters the progression only once handleUpdateNowIfNeeded runs, so
 * tests that expect a re-voice call it themselves. Google Test builds a fresh fixture, and so a
 * fresh processor, for every test.
 */
#include "core/ChordVoicing.h"
#include "core/TestProgressions.h"
#include "plugin/AllocationCounter.h"
#include "plugin/PluginProcessor.h"
#include "support/ParameterValues.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

using test::chord;
using test::chordStep;
using test::sequenceOf;

class ProcessorVoicingTest : public ::testing::Test
{
protected:
    // Takes the value in the parameter's own units, not normalised, so cases can be written as
    // MIDI notes, indices and beats.
    void set(const char* id, float plainValue)
    {
        test::setPlainValue(processor.parameters, id, plainValue);
    }

    // Four chords, the middle two with notes drawn by hand on the given steps.
    static Sequence progressionWithHandEdits(std::initializer_list<int> editedSteps)
    {
        // Roots 0, 9 minor, 5 and 7. Default options voice every step before any hand edits are
        // laid on top.
        auto sequence = sequenceOf({chordStep(chord(0)), chordStep(chord(9, ChordQuality::Minor)),
                                    chordStep(chord(5)), chordStep(chord(7))});
        revoiceSequence(sequence, VoicingOptions{});
        // Each index must lie in 0..3. Every listed step gets the same three hand-drawn notes.
        for (const auto index : editedSteps)
            sequence.steps[static_cast<size_t>(index)].editedNotes =
                std::vector<EditedNote>{{60, 0, 384}, {64, 0, 384}, {67, 0, 384}};
        return sequence;
    }

    // Declared before processor, so it is constructed first and destroyed last, outliving the
    // processor on both ends.
    test::TemporaryHome home;
    LumveyProcessor processor;
};

TEST_F(ProcessorVoicingTest, TheVoicingRangeSpansAtLeastAnOctave)
{
    struct Case
    {
        float low, high;
        int expectedLow, expectedHigh;
    };
    // An inverted range 72..60 comes back as 48..84 and a narrow 60..65 as 53..72. Ranges already
    // an octave or wider, 36..72 and 24..108, pass through unchanged.
    for (const auto& c :
         {Case{72, 60, 48, 84}, Case{36, 72, 36, 72}, Case{60, 65, 53, 72}, Case{24, 108, 24, 108}})
    {
        SCOPED_TRACE(::testing::Message() << c.low << ".." << c.high);
        set("rangeLow", c.low);
        set("rangeHigh", c.high);
        const auto options = processor.currentVoicingOptions();
        EXPECT_EQ(options.rangeLow, c.expectedLow);
        EXPECT_EQ(options.rangeHigh, c.expectedHigh);
    }

    set("voicingStyle", 4);
    set("octaveShift", -2);
    set("addBassNote", 1);
    // Style index 4 reads as Rootless. The octave shift and the bass flag pass through as set.
    const auto options = processor.currentVoicingOptions();
    EXPECT_EQ(options.style, VoicingStyle::Rootless);
    EXPECT_EQ(options.octaveShift, -2);
    EXPECT_TRUE(options.addBassNote);
}

TEST_F(ProcessorVoicingTest, ThePlayFeelReadsTheStyleParameters)
{
    EXPECT_EQ(processor.currentPlayFeel(), PlayFeel{});

    struct Case
    {
        float legato, spanMode;
        SpanMode expected;
    };
    // With legato on, the span mode is Legato whatever spanMode says. With legato off, span mode 1
    // gives Legato and 2 or 3 give Off.
    for (const auto& c :
         {Case{0, 1, SpanMode::Legato}, Case{0, 2, SpanMode::Off}, Case{0, 3, SpanMode::Off},
          Case{1, 0, SpanMode::Legato}, Case{1, 3, SpanMode::Legato}})
    {
        set("legato", c.legato);
        set("spanMode", c.spanMode);
        EXPECT_EQ(processor.currentPlayFeel().spanMode, c.expected)
            << "legato " << c.legato << ", span mode " << c.spanMode;
    }

    set("strum", -0.5f);
    set("humanise", 0.25f);
    set("arpGate", 0.8f);
    set("arpMode", 7);
    set("arpRate", 5);
    set("arpDistance", -7);
    set("arpSteps", 3);
    set("bassOnly", 1);
    set("spanOffset", 0.5f); // legacy: read by nothing
    const auto feel = processor.currentPlayFeel();
    EXPECT_FLOAT_EQ(feel.strum, -0.5f);
    EXPECT_FLOAT_EQ(feel.humanise, 0.25f);
    EXPECT_FLOAT_EQ(feel.arpGate, 0.8f);
    // Mode index 7 reads as Chord and rate index 5 as ThirtySecond.
    EXPECT_EQ(feel.arpMode, ArpMode::Chord);
    EXPECT_EQ(feel.arpRate, ArpRate::ThirtySecond);
    EXPECT_EQ(feel.arpDistance, -7);
    EXPECT_EQ(feel.arpSteps, 3);
    EXPECT_TRUE(feel.bassOnly);
    // Stays at the default even though its parameter was moved to 0.5.
    EXPECT_FLOAT_EQ(feel.spanOffset, 0.0f);
}

TEST_F(ProcessorVoicingTest, ReadingThePlayFeelNeitherAllocatesNorFrees)
{
    set("arpMode", 3);
    PlayFeel feel;
    // The assignment sits inside the counted lambda, so copying the PlayFeel out must not touch
    // the heap either.
    const auto traffic = test::heapTrafficDuring([&] { feel = processor.currentPlayFeel(); });
    EXPECT_EQ(traffic.allocations, 0u);
    EXPECT_EQ(traffic.frees, 0u);
    // Proves the counted call really read the parameters: mode index 3 is UpDown.
    EXPECT_EQ(feel.arpMode, ArpMode::UpDown);
}

TEST_F(ProcessorVoicingTest, TheConditionsCarryTheLockedKeyOnlyWithTheLock)
{
    // The values a fresh processor reports before any parameter is moved.
    auto conditions = processor.currentConditions();
    EXPECT_EQ(conditions.bars, 4);
    EXPECT_EQ(conditions.chordCount, 0);
    EXPECT_EQ(conditions.bpm, 110);
    EXPECT_EQ(conditions.timeSigNumerator, 4);
    EXPECT_EQ(conditions.timeSigDenominator, 4);

    // The parameter is an index: i gives a denominator of 2^(i+1), so 0 gives 2 and 3 gives 16.
    for (const auto& [index, denominator] : {std::pair{0, 2}, {1, 4}, {2, 8}, {3, 16}})
    {
        set("timeSigDenominator", static_cast<float>(index));
        EXPECT_EQ(processor.currentConditions().timeSigDenominator, denominator);
    }
    set("bars", 12);
    set("chords", 7);
    set("bpm", 93);
    set("timeSigNumerator", 7);
    conditions = processor.currentConditions();
    EXPECT_EQ(conditions.bars, 12);
    EXPECT_EQ(conditions.chordCount, 7);
    EXPECT_EQ(conditions.bpm, 93);
    EXPECT_EQ(conditions.timeSigNumerator, 7);

    auto inD = sequenceOf({chordStep(chord(2))}, Key{2, Mode::Dorian});
    processor.setSequence(inD, false);
    // Without scaleLocked, the sequence's D Dorian key is withheld. Setting the lock passes the
    // same key on.
    EXPECT_FALSE(processor.currentConditions().lockedKey.has_value());
    processor.scaleLocked = true;
    EXPECT_EQ(processor.currentConditions().lockedKey, (Key{2, Mode::Dorian}));
}

TEST_F(ProcessorVoicingTest, AVoicingChangeVoicesTheProgressionAgainAsAnEdit)
{
    processor.setSequence(progressionWithHandEdits({}), false);
    const auto before = processor.currentSequence();

    set("rangeLow", 48);
    set("rangeHigh", 84);
    EXPECT_EQ(processor.currentSequence(), before); // not until the message thread gets to it
    processor.handleUpdateNowIfNeeded();

    const auto after = processor.currentSequence();
    ASSERT_NE(after, before);
    // The expectation is the old snapshot re-voiced with the new options, so the check holds
    // whatever notes the voicer picks.
    auto expected = *before;
    revoiceSequence(expected, processor.currentVoicingOptions());
    EXPECT_EQ(after->steps, expected.steps);
    EXPECT_EQ(after->source, static_cast<int>(SequenceSource::Edited));
    // The re-voice lands as one undoable edit.
    EXPECT_EQ(processor.undoCount(), 1);
    EXPECT_EQ(processor.statusText, "Ready");
}

TEST_F(ProcessorVoicingTest, NoReVoicingWhileRestoringOrWhenTheVoicingCameBack)
{
    processor.setSequence(progressionWithHandEdits({}), false);
    const auto before = processor.currentSequence();

    // While this flag is set, the update pass must leave the progression alone even though
    // rangeLow changed.
    processor.restoringState = true;
    set("rangeLow", 40);
    processor.handleUpdateNowIfNeeded();
    processor.restoringState = false;
    EXPECT_EQ(processor.currentSequence(), before);

    set("voicingStyle", 2);
    set("voicingStyle", 0);
    set("rangeLow", 36);
    // The style goes away and back, and rangeLow is set to 36. The test relies on these matching
    // the options the progression was voiced with, so the update finds no real change and records
    // no undo.
    processor.handleUpdateNowIfNeeded();
    EXPECT_EQ(processor.currentSequence(), before);
    EXPECT_EQ(processor.undoCount(), 0);
}

TEST_F(ProcessorVoicingTest, ReVoicingCountsTheHandEditedChordsItKept)
{
    struct Case
    {
        std::initializer_list<int> edited;
        const char* status;
    };
    for (const auto& c : {Case{{1, 2}, "Kept 2 hand-edited chords"},
                          Case{{2}, "Kept 1 hand-edited chord"}, Case{{}, "unchanged"}})
    {
        SCOPED_TRACE(c.status);
        processor.setSequence(progressionWithHandEdits(c.edited), false);
        // A sentinel, so the case with no kept chords can show the status was never written.
        processor.statusText = "unchanged";
        int statusCalls = 0;
        processor.onStatusChanged = [&]
        {
            ++statusCalls;
        };

        processor.revoiceCurrentSequence();

        EXPECT_EQ(processor.statusText, c.status);
        // Exactly one notification when at least one hand-edited chord is kept, none otherwise.
        // The edited notes on the listed steps must survive the re-voice.
        EXPECT_EQ(statusCalls, c.edited.size() > 0 ? 1 : 0);
        for (const auto index : c.edited)
            EXPECT_TRUE(processor.currentSequence()->steps[static_cast<size_t>(index)].editedNotes);
    }
}

} // namespace
} // namespace lumvey

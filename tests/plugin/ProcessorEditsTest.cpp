/*
 * Exercises the processor's step edits (duplicate, delete, move, insert a rest, set a chord, draw
 * and reset notes), its undo and redo history, and how each new progression is handed to the
 * player. Every test starts from restart(), which builds a fresh processor on the starting
 * progression and counts its onSequenceChanged and onStatusChanged callbacks in published and
 * statusCalls. The table-driven tests run each case from a fresh restart and check the return
 * value, status text, step count and audition flag. For edits that change the progression, they
 * also check that exactly one undo step brings back the earlier snapshot. Other tests fill the
 * history to its cap of 40 to show that edits that fail or change nothing keep every entry and the
 * redo side, and that the oldest snapshot is released once it is pushed out.
 */
#include "core/ChordVoicing.h"
#include "core/TestProgressions.h"
#include "plugin/PluginProcessor.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace lumvey
{
namespace
{

using test::chord;
using test::chordStep;
using test::restStep;
using test::sequenceOf;

// C, F, a rest and G in C major, one bar each, voiced, as a generation would leave them.
Sequence startingProgression()
{
    // Index 2 is the rest, so the tables use 0, 1 and 3 for chords, 2 for the rest, and 4 or -1
    // for out of range.
    auto sequence =
        sequenceOf({chordStep(chord(0)), chordStep(chord(5)), restStep(), chordStep(chord(7))});
    // Voicing fills each chord step's notes, which the audition and reset tests compare against.
    revoiceSequence(sequence, VoicingOptions{});
    // A non-Edited source and label let the undo tests check that undo restores them, not just the
    // steps.
    sequence.source = static_cast<int>(SequenceSource::BuiltIn);
    sequence.sourceLabel = "Built-in";
    return sequence;
}

class ProcessorEditsTest : public ::testing::Test
{
protected:
    void SetUp() override { restart(); }

    // A fresh processor holding the starting progression, with nothing counted yet.
    void restart()
    {
        processor.reset();
        published = 0;
        statusCalls = 0;
        processor = std::make_unique<LumveyProcessor>();
        // The progression is set before the callbacks are attached, so it is not counted in
        // published, and the cases expect no undo step from it.
        processor->setSequence(startingProgression(), false);
        processor->onSequenceChanged = [this]
        {
            ++published;
        };
        processor->onStatusChanged = [this]
        {
            ++statusCalls;
        };
    }

    // The snapshot is kept in held so the returned reference stays valid after the call; the next
    // call to current() replaces it, so a reference is good only until then.
    const Sequence& current() const
    {
        held = processor->currentSequence();
        return *held;
    }

    bool auditionRequested() const { return processor->player.auditionRequested.load(); }

    // Declared before processor, so it is destroyed after the processor, since members are
    // destroyed in reverse order.
    test::TemporaryHome home;
    std::unique_ptr<LumveyProcessor> processor;
    int published = 0;
    int statusCalls = 0;
    // Mutable only because current() is const.
    mutable std::shared_ptr<const Sequence> held;
};

TEST_F(ProcessorEditsTest, EveryEntryPointsResultStatusAndHistory)
{
    struct Case
    {
        const char* name;
        // Void edits are wrapped with the comma operator to return 0, and bool results are cast to
        // int, so every case compares one int.
        std::function<int(LumveyProcessor&)> edit;
        int result;
        bool changes;       // a new progression, marked Edited, with one undo step
        const char* status; // nullptr: the status line keeps "Ready"
        int steps;          // step count afterwards
        bool auditions;
    };
    const std::optional<Chord> aMinor = chord(9, ChordQuality::Minor);
    // Worked examples: duplicating step 1 puts the copy at 2 and gives 5 steps;
    // insertRestAfter(-1) appends at index 4; setStepChord returns 1 for any in-range step even
    // when nothing changes, as setting step 1's own F only auditions.
    const Case cases[] = {
        {"duplicate", [](auto& p) { return p.duplicateStepAt(1); }, 2, true, nullptr, 5, false},
        {"duplicate past the end", [](auto& p) { return p.duplicateStepAt(4); }, -1, false, nullptr,
         4, false},
        {"duplicate before the start", [](auto& p) { return p.duplicateStepAt(-1); }, -1, false,
         nullptr, 4, false},
        {"delete", [](auto& p) { return (p.deleteStepAt(0), 0); }, 0, true, nullptr, 3, false},
        {"delete out of range", [](auto& p) { return (p.deleteStepAt(4), 0); }, 0, false, nullptr,
         4, false},
        {"move right", [](auto& p) { return (p.moveStep(0, 1), 0); }, 0, true, nullptr, 4, false},
        {"move the first left", [](auto& p) { return (p.moveStep(0, -1), 0); }, 0, false, nullptr,
         4, false},
        {"move the last right", [](auto& p) { return (p.moveStep(3, 1), 0); }, 0, false, nullptr, 4,
         false},
        {"rest after a step", [](auto& p) { return p.insertRestAfter(0); }, 1, true,
         "Rest inserted", 5, false},
        {"rest at the end", [](auto& p) { return p.insertRestAfter(-1); }, 4, true, "Rest inserted",
         5, false},
        {"new chord", [&](auto& p) { return int(p.setStepChord(1, aMinor)); }, 1, true, "Am", 4,
         true},
        {"chord to rest", [](auto& p) { return int(p.setStepChord(1, std::nullopt)); }, 1, true,
         "Rest", 4, false},
        {"rest to chord", [&](auto& p) { return int(p.setStepChord(2, aMinor)); }, 1, true, "Am", 4,
         true},
        {"the same chord only auditions", [](auto& p) { return int(p.setStepChord(1, chord(5))); },
         1, false, nullptr, 4, true},
        {"a rest stays a rest", [](auto& p) { return int(p.setStepChord(2, std::nullopt)); }, 1,
         false, nullptr, 4, false},
        {"chord out of range", [&](auto& p) { return int(p.setStepChord(4, aMinor)); }, 0, false,
         nullptr, 4, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh processor, because the previous case left counters, history and
        // the audition flag changed.
        restart();
        // before is the shared pointer itself, so the EXPECT_EQ and EXPECT_NE below compare
        // snapshot identity: an edit that changes nothing must keep the very same snapshot, not an
        // equal copy.
        const auto before = processor->currentSequence();

        EXPECT_EQ(c.edit(*processor), c.result);

        EXPECT_EQ(current().steps.size(), static_cast<size_t>(c.steps));
        EXPECT_EQ(processor->statusText, c.status != nullptr ? c.status : "Ready");
        EXPECT_EQ(statusCalls, c.status != nullptr ? 1 : 0);
        EXPECT_EQ(auditionRequested(), c.auditions);
        if (c.changes)
        {
            EXPECT_NE(processor->currentSequence(), before);
            EXPECT_EQ(current().source, static_cast<int>(SequenceSource::Edited));
            EXPECT_EQ(published, 1);
            // ASSERT stops this case before undo() if the history is not exactly one step deep.
            ASSERT_EQ(processor->undoCount(), 1);
            processor->undo();
            // Here the values are compared, since undo must restore the earlier contents.
            EXPECT_EQ(current(), *before);
        }
        else
        {
            EXPECT_EQ(processor->currentSequence(), before);
            EXPECT_EQ(published, 0);
            EXPECT_EQ(processor->undoCount(), 0);
        }
    }
}

TEST_F(ProcessorEditsTest, DrawnNotesAreStoredWithTheChordTheyNameOrAsACustomVoicing)
{
    // The starting progression is voiced C = G3 C4 E4, F = A3 C4 F4, G = G3 B3 D4.
    const auto drawn = [](std::vector<int> pitches)
    {
        std::vector<EditedNote> notes;
        for (const int pitch : pitches)
            notes.push_back({pitch, 0, 384});
        return notes;
    };
    struct Case
    {
        const char* name;
        int index;
        std::vector<EditedNote> notes;
        const char* status; // nullptr: nothing stored
        const char* chord;  // the step's chord afterwards
    };
    // The C voicing drawn by hand ({55, 60, 64}) comes back as C/G rather than C. The F step's
    // {57, 60, 61} names nothing, so its chord stays F and the status says custom. The chord
    // column of the cases that store nothing is not checked, because the loop continues before
    // that check.
    const Case cases[] = {
        {"notes that name another chord", 0, drawn({55, 60, 62}), "Edited notes \xc2\xb7 Gsus4",
         "Gsus4"},
        {"the voiced notes drawn by hand name the chord over its bass", 0, drawn({55, 60, 64}),
         "Edited notes \xc2\xb7 C/G", "C/G"},
        {"notes that name no chord keep the chord", 1, drawn({57, 60, 61}),
         "Edited notes \xc2\xb7 custom", "F"},
        {"no notes", 0, {}, nullptr, "C"},
        {"a rest", 2, drawn({60, 64}), nullptr, ""},
        {"past the end", 4, drawn({60, 64}), nullptr, ""},
        {"before the start", -1, drawn({60, 64}), nullptr, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        restart();
        const auto before = processor->currentSequence();

        EXPECT_EQ(processor->setStepNotesAt(c.index, c.notes), c.status != nullptr);

        // The expected statuses contain UTF-8 encoded bytes, so they are built with fromUTF8
        // before the comparison.
        EXPECT_EQ(processor->statusText, juce::String::fromUTF8(c.status ? c.status : "Ready"));
        EXPECT_EQ(statusCalls, c.status != nullptr ? 1 : 0);
        // Drawing notes never requests an audition, whatever the case.
        EXPECT_FALSE(auditionRequested());
        if (c.status == nullptr)
        {
            EXPECT_EQ(processor->currentSequence(), before);
            EXPECT_EQ(published, 0);
            EXPECT_EQ(processor->undoCount(), 0);
            continue;
        }
        const auto& step = current().steps[static_cast<size_t>(c.index)];
        ASSERT_TRUE(step.editedNotes.has_value());
        EXPECT_EQ(*step.editedNotes, c.notes);
        EXPECT_EQ(step.chord->symbol(false), c.chord);
        EXPECT_EQ(current().source, static_cast<int>(SequenceSource::Edited));
        EXPECT_EQ(published, 1);
        ASSERT_EQ(processor->undoCount(), 1);
        processor->undo();
        EXPECT_EQ(current(), *before);
    }
}

TEST_F(ProcessorEditsTest, ResettingDrawnNotesVoicesAndPlaysTheChordAgain)
{
    // The voicing of F is captured before drawing, so the reset can be checked against it exactly.
    const auto voiced = current().steps[1].notes.notes;
    ASSERT_TRUE(processor->setStepNotesAt(1, {{57, 0, 384}, {60, 96, 288}, {61, 0, 384}}));
    const auto drawn = processor->currentSequence();
    // Counters are cleared so the checks below see only the reset calls.
    published = 0;
    statusCalls = 0;

    EXPECT_FALSE(processor->resetStepNotesAt(0)); // nothing drawn there
    EXPECT_FALSE(processor->resetStepNotesAt(2)); // a rest
    EXPECT_FALSE(processor->resetStepNotesAt(4));
    EXPECT_EQ(processor->currentSequence(), drawn);
    EXPECT_EQ(processor->undoCount(), 1);
    EXPECT_EQ(statusCalls, 0);
    EXPECT_FALSE(auditionRequested());

    // A successful reset drops the drawn notes, restores the captured voicing, auditions it and
    // adds a second undo step on top of the drawing.
    ASSERT_TRUE(processor->resetStepNotesAt(1));
    const auto& step = current().steps[1];
    EXPECT_FALSE(step.editedNotes.has_value());
    EXPECT_EQ(step.notes.notes, voiced);
    EXPECT_EQ(processor->statusText, "Reset to chord");
    EXPECT_EQ(statusCalls, 1);
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(auditionRequested());
    EXPECT_EQ(processor->player.auditionNotes, voiced);
    EXPECT_EQ(processor->undoCount(), 2);
    processor->undo();
    EXPECT_EQ(current(), *drawn);
}

TEST_F(ProcessorEditsTest, DrawingTheStoredNotesAgainLeavesAFullHistoryAndTheRedoSide)
{
    // captureUndo before setSequence(..., true) is the pattern that gives one undo step per
    // change.
    const auto setBpm = [this](int bpm)
    {
        auto next = current();
        next.bpm = bpm;
        processor->captureUndo();
        processor->setSequence(next, true);
    };
    // Trace: start S0, bpm 60..99 as S1..S40, the drawing S41, bpm 100 S42. The cap drops S0 and
    // then S1, so after the undo the history holds S2..S40 (39) and redo holds S42.
    for (int bpm = 60; bpm < 100; ++bpm)
        setBpm(bpm);
    const std::vector<EditedNote> notes{{55, 0, 384}, {60, 96, 288}, {62, 0, 384}};
    ASSERT_TRUE(processor->setStepNotesAt(0, notes));
    setBpm(100);
    processor->undo(); // back on the drawn notes, with something to redo
    ASSERT_EQ(processor->undoCount(), 39);
    ASSERT_EQ(processor->redoCount(), 1);

    // The same notes in another order, or with a note lying inside another of its pitch, are
    // stored as they already are.
    const std::vector<EditedNote> reordered{{62, 0, 384}, {60, 96, 288}, {55, 0, 384}};
    const std::vector<EditedNote> overlapping{
        {55, 0, 384}, {60, 96, 288}, {60, 120, 100}, {62, 0, 384}};
    const auto before = processor->currentSequence();
    statusCalls = 0;
    // Both calls return false because they match what is stored, so no entry is pushed and the
    // redo entry survives.
    EXPECT_FALSE(processor->setStepNotesAt(0, reordered));
    EXPECT_FALSE(processor->setStepNotesAt(0, overlapping));
    EXPECT_EQ(processor->currentSequence(), before);
    EXPECT_EQ(statusCalls, 0);
    EXPECT_EQ(processor->undoCount(), 39);
    EXPECT_EQ(processor->redoCount(), 1);

    // Redo pushes S41 back, giving S2..S41, a full history of 40.
    processor->redo();
    ASSERT_EQ(processor->undoCount(), 40);
    // With the history full, a no-op still pushes nothing, so S2 is not dropped.
    EXPECT_FALSE(processor->setStepNotesAt(0, reordered));
    ASSERT_EQ(processor->undoCount(), 40);
    // Every entry is still there, the oldest included.
    for (int i = 0; i < 40; ++i)
        processor->undo();
    // Forty undos from S42 land on S2, the bpm 61 snapshot.
    EXPECT_EQ(current().bpm, 61);
}

TEST_F(ProcessorEditsTest, ARestIsAsLongAsTheStepBeforeItOrOneBarOfTheMetre)
{
    auto waltz = sequenceOf({chordStep(chord(0), 192), chordStep(chord(7), 288)});
    waltz.timeSignature = {3, 4};
    processor->setSequence(waltz, false);

    // Appended after the 288-tick step, the rest copies that step's length.
    ASSERT_EQ(processor->insertRestAfter(-1), 2);
    EXPECT_EQ(current().steps[2].duration.ticks, 288);
    EXPECT_FALSE(current().steps[2].chord.has_value());

    // Inserted after step 0, the rest takes that step's 192 ticks and shifts the 288-tick step to
    // index 2.
    ASSERT_EQ(processor->insertRestAfter(0), 1);
    EXPECT_EQ(current().steps[1].duration.ticks, 192);
}

TEST_F(ProcessorEditsTest, ChordSymbolsFollowTheKeysSpelling)
{
    auto inF = startingProgression();
    // Key 5 major is F, whose spelling is expected to name pitch class 10 as Bb.
    inF.key = Key{5, Mode::Major};
    processor->setSequence(inF, false);

    ASSERT_TRUE(processor->setStepChord(0, chord(10)));
    EXPECT_EQ(processor->statusText, "Bb");
}

TEST_F(ProcessorEditsTest, AnAuditionCarriesTheStepsNotesAndVelocityOrItsBassNote)
{
    auto sequence = startingProgression();
    // A non-default velocity shows the audition takes it from the step.
    sequence.steps[0].velocity = 70;
    processor->setSequence(sequence, false);

    processor->auditionStep(0);
    EXPECT_EQ(processor->player.auditionNotes, sequence.steps[0].notes.notes);
    EXPECT_EQ(processor->player.auditionVelocity, 70);

    // With bassOnly on, a step audition sends only the single note from bassOnlyNote.
    processor->parameters.getParameter("bassOnly")->setValueNotifyingHost(1.0f);
    processor->auditionStep(1);
    EXPECT_EQ(processor->player.auditionNotes, std::vector<int>{bassOnlyNote(sequence.steps[1])});

    // Loose notes are auditioned in ascending order at velocity 96, not at a step's velocity.
    processor->auditionNotes({67, 60, 64});
    EXPECT_EQ(processor->player.auditionNotes, (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(processor->player.auditionVelocity, 96);

    // The flag is cleared by hand so the three calls below can be shown not to set it: no notes, a
    // rest, and an index past the end.
    processor->player.auditionRequested = false;
    processor->auditionNotes({});
    processor->auditionStep(2); // a rest
    processor->auditionStep(9);
    EXPECT_FALSE(auditionRequested());
}

TEST_F(ProcessorEditsTest, FortyOneEditsKeepTheFortyLatestEarlierProgressions)
{
    // history[0] is the start, and history[k] is the progression after the k-th duplicate, 42
    // entries in all.
    std::vector<Sequence> history{current()};
    for (int i = 0; i < 41; ++i)
    {
        ASSERT_GE(processor->duplicateStepAt(0), 0);
        history.push_back(current());
    }
    EXPECT_EQ(processor->undoCount(), 40);

    for (int i = 0; i < 40; ++i)
    {
        processor->undo();
        // i = 0 expects history[40], and i = 39 expects history[1], so history[0] is never
        // reached.
        EXPECT_EQ(current(), history[history.size() - 2 - static_cast<size_t>(i)]);
    }
    EXPECT_EQ(processor->undoCount(), 0);
    EXPECT_EQ(processor->redoCount(), 40);

    // The 41st undo finds nothing: the very first progression was dropped.
    statusCalls = 0;
    // The status is set directly, so that any change made by the empty undo would show.
    processor->statusText = "unchanged";
    processor->undo();
    EXPECT_EQ(current(), history[1]);
    EXPECT_EQ(processor->statusText, "unchanged");
    EXPECT_EQ(statusCalls, 0);

    processor->redo();
    EXPECT_EQ(current(), history[2]);
    EXPECT_EQ(processor->statusText, "Redo");
}

// Each step of the history is the snapshot that was published, not a copy: undo and redo publish
// it again as it was, and the one that drops out of a full history is let go.
TEST_F(ProcessorEditsTest, TheHistoryHoldsThePublishedSnapshotsThemselves)
{
    // Weak pointers watch the snapshots without keeping them alive, so expired() shows whether
    // anything else still holds them.
    const std::weak_ptr<const Sequence> first = processor->currentSequence();
    ASSERT_GE(processor->duplicateStepAt(0), 0);
    const std::weak_ptr<const Sequence> second = processor->currentSequence();

    processor->undo();
    EXPECT_EQ(processor->currentSequence(), first.lock());
    // The player is handed the same snapshot, not a rebuilt one.
    EXPECT_EQ(processor->player.pendingSequence->sequence, first.lock());
    processor->redo();
    EXPECT_EQ(processor->currentSequence(), second.lock());

    // The first is the oldest step back; the 40th edit from here pushes it out.
    for (int i = 0; i < LumveyProcessor::maxUndoSteps - 1; ++i)
        ASSERT_GE(processor->duplicateStepAt(0), 0);
    // After the redo, first was the only entry; 39 more duplicates make 40 with first the oldest,
    // still held.
    EXPECT_FALSE(first.expired());
    ASSERT_GE(processor->duplicateStepAt(0), 0);
    EXPECT_EQ(processor->undoCount(), LumveyProcessor::maxUndoSteps);
    EXPECT_TRUE(first.expired());
}

TEST_F(ProcessorEditsTest, AFailedEditLeavesAFullHistoryExactlyAsItWas)
{
    // The bpm edits below start from this one-step progression as sequenceOf builds it, which the
    // end of the test expects at bpm 110 with source None.
    processor->setSequence(sequenceOf({chordStep(chord(0))}), false);
    for (int i = 0; i < 40; ++i)
    {
        auto next = current();
        next.bpm = 60 + i;
        processor->captureUndo();
        processor->setSequence(next, true);
    }
    // The initial snapshot plus the bpm 60..98 snapshots fill exactly 40 entries, none dropped.
    ASSERT_EQ(processor->undoCount(), 40);

    const auto before = processor->currentSequence();
    processor->deleteStepAt(0);                         // the last step stays
    EXPECT_EQ(processor->duplicateStepAt(3), -1);       // out of range
    EXPECT_FALSE(processor->setStepChord(1, chord(2))); // out of range
    processor->moveStep(0, 1);                          // nowhere to go

    EXPECT_EQ(processor->currentSequence(), before);
    ASSERT_EQ(processor->undoCount(), 40);
    // Every entry is still there, the oldest included.
    for (int i = 0; i < 40; ++i)
        processor->undo();
    // Forty undos reach the initial snapshot, proving the failed edits pushed nothing that would
    // have dropped it.
    EXPECT_EQ(current().bpm, 110);
    EXPECT_EQ(current().source, static_cast<int>(SequenceSource::None));
}

TEST_F(ProcessorEditsTest, AFailedEditKeepsWhatCanBeRedone)
{
    // The duplicate makes 5 steps, and undoing it leaves one redo entry.
    ASSERT_GE(processor->duplicateStepAt(0), 0);
    processor->undo();
    const auto undone = processor->redoCount();
    processor->deleteStepAt(17);
    EXPECT_EQ(processor->redoCount(), undone);
    processor->redo();
    EXPECT_EQ(current().steps.size(), 5u);
}

TEST_F(ProcessorEditsTest, UndoAndRedoRestoreTheSourceAndReportThemselves)
{
    // With an empty history, undo sets no status and publishes nothing.
    processor->undo(); // nothing to undo
    EXPECT_EQ(processor->statusText, "Ready");
    EXPECT_EQ(statusCalls, 0);
    EXPECT_EQ(published, 0);

    ASSERT_GE(processor->duplicateStepAt(0), 0);
    processor->undo();
    EXPECT_EQ(current().source, static_cast<int>(SequenceSource::BuiltIn));
    EXPECT_EQ(current().sourceLabel, "Built-in");
    EXPECT_EQ(processor->statusText, "Undo");
    EXPECT_EQ(processor->redoCount(), 1);

    processor->redo();
    EXPECT_EQ(current().source, static_cast<int>(SequenceSource::Edited));
    EXPECT_EQ(processor->statusText, "Redo");
    // Counts so far: the duplicate published once with no status; the undo and redo each published
    // and set a status, giving 3 and 2.
    EXPECT_EQ(statusCalls, 2);
    EXPECT_EQ(published, 3);

    // Undo, then any edit: nothing is left to redo.
    processor->undo();
    ASSERT_GE(processor->duplicateStepAt(1), 0);
    EXPECT_EQ(processor->redoCount(), 0);
    const auto afterEdit = processor->currentSequence();
    // The edit after the undo cleared the redo side, so redo leaves the very same snapshot in
    // place.
    processor->redo();
    EXPECT_EQ(processor->currentSequence(), afterEdit);
}

TEST_F(ProcessorEditsTest, EachPublishedProgressionGoesToThePlayer)
{
    processor->moveStep(0, 1);
    // An edit through an entry point also hands its snapshot to the player as the pending
    // sequence.
    EXPECT_EQ(processor->player.pendingSequence->sequence, processor->currentSequence());
    auto edited = current();
    edited.sourceLabel = "Rhythm";
    processor->captureUndo();
    processor->setSequence(edited, true);
    EXPECT_EQ(processor->player.pendingSequence->sequence, processor->currentSequence());
    // The edit still becomes Edited, even though the caller chose the label.
    EXPECT_EQ(current().sourceLabel, "Rhythm"); // the caller's label stays
    EXPECT_EQ(current().source, static_cast<int>(SequenceSource::Edited));
}

TEST_F(ProcessorEditsTest, AReplacedProgressionIsFreedOnTheMessageThreadOnly)
{
    // The player is prepared first so playBlock can take the pending sequence.
    processor->player.prepare(48000.0);
    juce::MidiBuffer midi;
    TransportState transport;
    // followHost off lets playBlock run without a host transport.
    transport.followHost = false;

    // Each published without an undo step, which would share the snapshot it replaces, so that
    // nothing but the player holds the first once it is replaced.
    const auto republish = [this]
    {
        processor->setSequence(*processor->currentSequence(), false);
    };
    // A weak pointer, so the test itself does not keep the first snapshot alive.
    std::weak_ptr<const Sequence> first = processor->currentSequence();
    processor->player.playBlock(midi, transport, 512); // the audio thread adopts the first
    republish();
    processor->player.playBlock(midi, transport, 512); // ... and lets it go for the second

    // Still alive: the audio thread did not free it.
    EXPECT_FALSE(first.expired());
    republish(); // the next hand-over frees it here
    EXPECT_TRUE(first.expired());
}

} // namespace
} // namespace lumvey

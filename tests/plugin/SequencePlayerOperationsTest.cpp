// The player's building blocks, called directly: MIDI bytes, the held and pending lists, and
// how one beat window becomes note-ons and scheduled note-offs.
#include "plugin/PlayerRig.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace lumvey::test
{
namespace
{

// Passed as the cut-off beat where a window should cut nothing.
constexpr double noLimit = std::numeric_limits<double>::max();
constexpr double beatsPerSample = 1.0 / samplesPerBeat;

class PlayerOperations : public ::testing::Test
{
protected:
    // Flattens the MIDI buffer into (sample, status, note, velocity) rows in buffer order, so
    // tests can index events.
    std::vector<SentEvent> sent()
    {
        std::vector<SentEvent> events;
        for (const auto metadata : midi)
            events.push_back(
                {metadata.samplePosition, metadata.data[0], metadata.data[1], metadata.data[2]});
        return events;
    }

    // Pushes straight into the player's pending list at an absolute sample time. Callers add
    // player.samplePosition to get a block offset.
    void schedule(std::int64_t sample, int note, bool noteOn, int velocity = 0)
    {
        player.pendingEvents.push_back({sample, note, velocity, noteOn});
    }

    SequencePlayer player;
    TransportState state;
    juce::MidiBuffer midi;

    void SetUp() override
    {
        // Prepares at 48000 Hz. The ALimit test's 48000-sample note-off at beat 2 implies
        // samplesPerBeat is 24000.
        player.prepare(48000.0);
        // Reserves buffer space up front so many events can be added without growing it mid-test.
        midi.ensureSize(1 << 16);
    }
};

TEST_F(PlayerOperations, NoteBytesAreClampedAndANoteOffReleasesTheNoteItsNoteOnSounded)
{
    struct Case
    {
        int channel, note, velocity;
        int onStatus, offStatus, sentNote, sentVelocity;
    };
    // Channels clamp to 1..16, so status is 0x90 or 0x80 plus channel minus one; 10 gives 0x99.
    // Notes clamp to 0..127. A note-on velocity clamps to 1..127, so 0 becomes 1.
    const Case cases[] = {
        {1, 60, 100, 0x90, 0x80, 60, 100},
        {10, 60, 100, 0x99, 0x89, 60, 100},
        {0, 60, 100, 0x90, 0x80, 60, 100},
        {-4, 60, 100, 0x90, 0x80, 60, 100},
        {16, 60, 100, 0x9F, 0x8F, 60, 100},
        {17, 60, 100, 0x9F, 0x8F, 60, 100},
        {1, 200, 0, 0x90, 0x80, 127, 1},
        {1, -3, 300, 0x90, 0x80, 0, 127},
        // Masking 130 with 0x7F would release note 2 and leave 127 sounding.
        {1, 130, 64, 0x90, 0x80, 127, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " note " << c.note);
        midi.clear();
        player.heldNotes.clear();
        state.midiChannel = c.channel;
        player.addNoteOn(midi, 5, c.note, c.velocity, state);
        // Scheduled with the raw note, so the note-off must clamp it the same way the note-on did
        // to find and release the held entry.
        schedule(player.samplePosition + 7, c.note, false);
        // A limit of 64 within a 64-sample block sends everything due this block.
        player.drainPending(midi, 64, 64, state);

        const auto events = sent();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].sample, 5);
        EXPECT_EQ(events[0].status, c.onStatus);
        EXPECT_EQ(events[0].note, c.sentNote);
        EXPECT_EQ(events[0].velocity, c.sentVelocity);
        EXPECT_EQ(events[1].sample, 7);
        EXPECT_EQ(events[1].status, c.offStatus);
        EXPECT_EQ(events[1].note, c.sentNote);
        // Note-offs are sent with velocity 0.
        EXPECT_EQ(events[1].velocity, 0);
        EXPECT_TRUE(player.heldNotes.empty()) << "the note-off must release the held note";
    }
}

TEST_F(PlayerOperations, HeldNotesBeyondTheRoomAreSentButNotRecorded)
{
    // 256 strikes over pitches 40..79. This fills the held list, as the unchanged capacity below
    // shows.
    for (int i = 0; i < 256; ++i)
        player.addNoteOn(midi, 0, 40 + i % 40, 90, state);
    const auto capacity = player.heldNotes.capacity();
    player.addNoteOn(midi, 1, 100, 90, state);
    EXPECT_EQ(player.heldNotes.size(), 256u);
    // The held list never grows: an unrecorded strike must not reallocate.
    EXPECT_EQ(player.heldNotes.capacity(), capacity);
    EXPECT_EQ(sent().back().note, 100);

    // Its note-off is still sent, and it releases the first held entry of that pitch.
    schedule(player.samplePosition + 2, 40, false);
    player.drainPending(midi, 3, 64, state);
    EXPECT_EQ(sent().back().status, 0x80);
    EXPECT_EQ(player.heldNotes.size(), 255u);
    // Of the held entries, the first 40 goes and the next, 41, moves to the front.
    EXPECT_EQ(player.heldNotes.front(), 41);
}

TEST_F(PlayerOperations, EachNoteOffReleasesOneHeldEntryEarliestFirst)
{
    for (const int note : {60, 64, 60, 67})
        player.addNoteOn(midi, 0, note, 90, state);
    schedule(player.samplePosition + 1, 60, false);
    player.drainPending(midi, 64, 64, state);
    // Only the earliest of the two held 60s is removed.
    EXPECT_EQ(player.heldNotes, (std::vector<int>{64, 60, 67}));
    schedule(player.samplePosition + 2, 60, false);
    schedule(player.samplePosition + 3, 72, false); // never held: nothing to release
    player.drainPending(midi, 64, 64, state);
    EXPECT_EQ(player.heldNotes, (std::vector<int>{64, 67}));
}

TEST_F(PlayerOperations, DrainSendsWhatIsDueBeforeItsLimitAndOverdueEventsAtTheBlockStart)
{
    player.samplePosition = 1000;
    // Times are absolute; the block starts at sample 1000 and spans offsets 0..63.
    schedule(990, 60, false);  // overdue
    schedule(1010, 62, false); // due
    schedule(1063, 64, false); // due at the last sample
    schedule(1064, 65, false); // next block
    schedule(1020, 67, true, 80);

    // A limit of 10 is exclusive: the event due at offset 10 waits. The overdue one goes out at
    // offset 0.
    player.drainPending(midi, 10, 64, state);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].sample, 0);
    EXPECT_EQ(sent()[0].note, 60);

    // A limit beyond the block means the whole block, never later.
    player.drainPending(midi, 5000, 64, state);
    const auto events = sent();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].sample, 10);
    EXPECT_EQ(events[2].sample, 20);
    EXPECT_EQ(events[2].status, 0x90);
    // Due events go out in time order at their offsets, 1010, 1020 and 1063 landing at 10, 20 and
    // 63. Sample 1064 belongs to the next block and stays pending.
    EXPECT_EQ(events[3].sample, 63);
    ASSERT_EQ(player.pendingEvents.size(), 1u);
    EXPECT_EQ(player.pendingEvents[0].note, 65);
}

TEST_F(PlayerOperations, AShortScheduledNoteIsStruckBeforeItIsReleased)
{
    // Both ends of a short preview note fall into one block, its note-off listed first.
    schedule(player.samplePosition + 12, 60, false);
    schedule(player.samplePosition + 10, 60, true, 90);
    schedule(player.samplePosition + 10, 64, false);
    schedule(player.samplePosition + 10, 64, true, 90);
    // Events are sent by sample, with a note-off before a note-on at the same sample, whatever
    // order they were scheduled in.
    player.drainPending(midi, 64, 64, state);
    const auto events = sent();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[0].isNoteOff())
        << "a release due with a strike of the same sample goes first";
    EXPECT_EQ(events[0].note, 64);
    EXPECT_TRUE(events[1].isNoteOn());
    EXPECT_EQ(events[1].note, 60);
    EXPECT_TRUE(events[3].isNoteOff());
    EXPECT_EQ(events[3].sample, 12);
    // The note-off for 64 found nothing held, so the strike after it is the only 64 left.
    EXPECT_EQ(player.heldNotes, (std::vector<int>{64})) << "60 has ended";
}

TEST_F(PlayerOperations, AWindowSendsNoteOnsAtTheirSamplesAndSchedulesTheirNoteOffs)
{
    const Sequence sequence = progressionOf({{60, 64}});
    // Beats 0..0.01 from offset 0 over 512 samples hold only the step's start.
    player.playWindow(midi, timed(sequence), state, 0.0, 0.01, 0, 512, beatsPerSample, noLimit,
                      std::nullopt);
    const auto events = sent();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].isNoteOn());
    EXPECT_EQ(events[0].sample, 0);
    ASSERT_EQ(player.pendingEvents.size(), 2u);
    for (const auto& pending : player.pendingEvents)
    {
        EXPECT_FALSE(pending.noteOn);
        // A step of this progression lasts four beats, so each note-off is scheduled four beats
        // ahead, within a sample.
        EXPECT_NEAR(static_cast<double>(pending.sampleTime), 4.0 * samplesPerBeat, 1.0);
    }
    EXPECT_EQ(player.heldNotes, (std::vector<int>{60, 64}));
}

TEST_F(PlayerOperations, ALimitCutsNotesAndSkipsThoseStartingAtOrAfterIt)
{
    const Sequence sequence = progressionOf({{60}, {62}});
    // The window holds both starts; the limit at beat 2 cuts the first note and drops the second.
    player.playWindow(midi, timed(sequence), state, 0.0, 4.5, 0, 200000, beatsPerSample, 2.0,
                      std::nullopt);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].note, 60);
    ASSERT_EQ(player.pendingEvents.size(), 1u);
    // The cut note ends at beat 2, which is 2 × 24000 samples.
    EXPECT_EQ(player.pendingEvents[0].sampleTime, 48000);

    midi.clear();
    player.pendingEvents.clear();
    player.playWindow(midi, timed(sequence), state, 0.0, 4.5, 0, 200000, beatsPerSample, 4.0,
                      std::nullopt);
    // With the limit at beat 4, the first note ends at it and the second, starting exactly there,
    // is dropped.
    EXPECT_EQ(sent().size(), 1u) << "a note starting exactly at the limit is skipped";
}

TEST_F(PlayerOperations, ANoteShorterThanASampleEndsOneSampleLater)
{
    const Sequence sequence = progressionOf({{60}});
    // Half a beat is then half a sample.
    const double hugeBeatsPerSample = 1.0; // one beat per sample: every note is sub-sample
    player.playWindow(midi, timed(sequence), state, 0.0, 1.0, 3, 8, hugeBeatsPerSample, 0.5,
                      std::nullopt);
    ASSERT_EQ(player.pendingEvents.size(), 1u);
    // The note starts at offset 3 and ends at least one sample later, never on the sample that
    // struck it.
    EXPECT_EQ(player.pendingEvents[0].sampleTime, player.samplePosition + 3 + 1);
}

TEST_F(PlayerOperations, NoNoteOnIsSentWithoutRoomForItsNoteOff)
{
    // 1024 distant note-offs fill the pending list, as its unchanged size shows.
    for (std::int64_t i = 0; i < 1024; ++i)
        schedule(1000000 + i, 50, false);
    const Sequence sequence = progressionOf({{60, 64, 67}});
    player.playWindow(midi, timed(sequence), state, 0.0, 1.0, 0, 512, beatsPerSample, noLimit, 0.0);
    // No room for three note-offs, so none of the chord's strikes are sent.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(player.pendingEvents.size(), 1024u);
}

TEST_F(PlayerOperations, CatchUpRestoresOnlyNotesStillSoundingAtTheWindowStart)
{
    // One step of eight beats whose 60 stops half-way while 64 rings on.
    Sequence sequence = progressionOf({{60, 64}}, 768);
    // Of the step's 768, 60 lasts 384 (half) and 64 lasts all 768.
    sequence.steps[0].editedNotes = std::vector<EditedNote>{{60, 0, 384}, {64, 0, 768}};
    std::vector<NoteEvent> rendered;
    // Renders the step as it would sound over beats 0..8, giving the notes' real end beats.
    renderEvents(sequence, state.playFeel, 0.0, 8.0, rendered, 16);
    ASSERT_EQ(rendered.size(), 2u);
    ASSERT_EQ(rendered[0].note, 60);
    // The window starts exactly where 60 ends.
    const double from = rendered[0].endBeat;

    player.samplePosition = 5000;
    player.playWindow(midi, timed(sequence), state, from, from + 0.01, 7, 512, beatsPerSample,
                      noLimit, 0.0);
    const auto events = sent();
    // 60 ends exactly at the window start and is not restored. 64 is still sounding and is struck
    // again at the window's first sample.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].note, 64);
    EXPECT_EQ(events[0].sample, 7);
    ASSERT_EQ(player.pendingEvents.size(), 1u);
    // Its remaining length, counted from where it was restored.
    EXPECT_NEAR(static_cast<double>(player.pendingEvents[0].sampleTime),
                5000 + 7 + (rendered[1].endBeat - from) * samplesPerBeat, 1.0);
}

TEST_F(PlayerOperations, ANoteOffDueWhereTheSamePitchStartsAgainGoesOutFirst)
{
    // The pitch is released exactly where it is struck again: sent the other way round, an
    // instrument would silence the new note.
    const Sequence sequence = progressionOf({{60}});
    schedule(player.samplePosition + 100, 60, false);
    // Held and then cleared from the buffer, so only the release and the new strike are checked.
    player.addNoteOn(midi, 0, 60, 90, state);
    midi.clear();
    player.playWindow(midi, timed(sequence), state, 0.0, 0.01, 100, 512, beatsPerSample, noLimit,
                      std::nullopt);
    // playWindow has scheduled the old release; the drain then emits it ahead of the new strike at
    // offset 100.
    player.drainPending(midi, 512, 512, state);
    const auto events = sent();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].sample, 100);
    EXPECT_TRUE(events[0].isNoteOff());
    EXPECT_EQ(events[1].sample, 100);
    EXPECT_TRUE(events[1].isNoteOn());
    // The old entry is released and the new strike recorded, leaving one 60.
    EXPECT_EQ(player.heldNotes, (std::vector<int>{60}));
}

TEST_F(PlayerOperations, FlushReleasesEveryHeldNoteAndForgetsWhatWasPending)
{
    for (const int note : {48, 52, 55})
        player.addNoteOn(midi, 0, note, 90, state);
    schedule(player.samplePosition + 10, 48, false);
    midi.clear();
    // Releases at offset 9 on channel 3, giving status 0x82, in the order the notes were held.
    player.flushHeldNotes(midi, 9, 3);
    const auto events = sent();
    ASSERT_EQ(events.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(events[i].status, 0x82);
        EXPECT_EQ(events[i].sample, 9);
        EXPECT_EQ(events[i].note, (std::array{48, 52, 55})[i]);
    }
    EXPECT_TRUE(player.heldNotes.empty());
    // The pending note-off for 48 is dropped too, so no stray release follows the flush.
    EXPECT_TRUE(player.pendingEvents.empty());
}

} // namespace
} // namespace lumvey::test

// The request channels: what the message thread asks for and when the audio side serves it.
#include "plugin/PlayerRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace lumvey::test
{
namespace
{

// Each test gets a rig holding two chords, {48, 52, 55} and then {50, 53, 57}, with the transport
// stopped until a test sets it playing.
class PlayerRequests : public ::testing::Test
{
protected:
    // Tests that start playing hear 48, 52 and 55 first. Those are the three releases and the
    // published notes that later tests expect.
    void SetUp() override { rig.load(progressionOf({{48, 52, 55}, {50, 53, 57}})); }

    PlayerRig rig;
};

// The cases show that the sign of the strum sets the direction and its size sets the spacing,
// |strum| × 2400 samples. For 0.5 that gives 60, 64 and 67 at 0, 1200 and 2400. The first note
// gets 8 × |strum| extra velocity, so 104 at 0.5, 108 at ±1, and none at 0.
TEST_F(PlayerRequests, AnAuditionStrumsItsNotesForOnePointFourSecondsEach)
{
    struct Case
    {
        float strum;
        std::vector<int> notes;
        // Sounding order: note, delay in samples, velocity.
        std::vector<std::array<int, 3>> expected;
    };
    const Case cases[] = {
        {0.5f, {64, 60, 67}, {{60, 0, 104}, {64, 1200, 100}, {67, 2400, 100}}},
        {-1.0f, {60, 64, 67}, {{67, 0, 108}, {64, 2400, 100}, {60, 4800, 100}}},
        {0.0f, {60, 64, 67}, {{60, 0, 100}, {64, 0, 100}, {67, 0, 100}}},
        {1.0f, {72}, {{72, 0, 108}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "strum " << c.strum);
        // Each case gets its own rig so events never mix between cases. A progression is loaded
        // because requests wait until one exists.
        PlayerRig local;
        local.load(progressionOf({{48}}));
        local.block(256);
        local.state.playFeel.strum = c.strum;
        local.player.requestAudition(c.notes, 100);
        // Delays are measured from this sample, so the first note of each case is expected at
        // delay 0.
        const std::int64_t start = local.player.samplePosition;
        local.run(80000, 512);

        auto ons = noteOnsOf(local.all);
        // A stable sort keeps the sent order among notes at the same sample, which the unstrummed
        // case relies on for 60, 64, 67.
        std::stable_sort(ons.begin(), ons.end(),
                         [](const SentEvent& a, const SentEvent& b)
                         { return a.sample < b.sample; });
        ASSERT_EQ(ons.size(), c.expected.size());
        for (std::size_t i = 0; i < ons.size(); ++i)
        {
            EXPECT_EQ(ons[i].note, c.expected[i][0]);
            EXPECT_EQ(ons[i].sample - start, c.expected[i][1]);
            EXPECT_EQ(ons[i].velocity, c.expected[i][2]);
        }
        const auto offs = noteOffsOf(local.all);
        ASSERT_EQ(offs.size(), ons.size());
        for (const SentEvent& off : offs)
        {
            // Pitches within a case are distinct, so matching on the note finds each release's own
            // note-on.
            const auto on = std::find_if(ons.begin(), ons.end(),
                                         [&](const SentEvent& e) { return e.note == off.note; });
            // 67,200 samples is 1.4 seconds at 48,000 samples per second. It is measured from each
            // note's own start, whatever its strum delay.
            EXPECT_EQ(off.sample - on->sample, 67200);
        }
    }
}

TEST_F(PlayerRequests, AuditionsWaitForTheStopAndAStopMadeWhilePlayingIsDropped)
{
    rig.state.playing = true;
    rig.block(512);
    rig.player.requestAudition({60, 64}, 90);
    rig.player.requestStop();
    // Notes 60 and 64 belong only to the audition, so as long as 64 never appears, the audition is
    // still being held back.
    for (int i = 0; i < 10; ++i)
        for (const SentEvent& event : rig.block(512))
            EXPECT_NE(event.note, 64) << "served while playing";

    // The first stopped block releases the chord and serves the audition at its first sample:
    // three note-offs, then two note-ons.
    rig.state.playing = false;
    const std::int64_t stopAt = rig.player.samplePosition;
    const auto stopped = rig.block(512);
    // The progression's chord is released, then the audition sounds.
    ASSERT_EQ(stopped.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(stopped[i].isNoteOff());
    EXPECT_EQ(notesOf(noteOnsOf(stopped)), (std::vector<int>{60, 64}));
    for (const SentEvent& event : stopped)
        EXPECT_EQ(event.sample, stopAt);

    // The dropped stop does not cut it short.
    rig.all.clear();
    // 70,000 samples is longer than the 67,200-sample audition, so its two releases fall inside
    // this run at their normal time.
    rig.run(70000, 512);
    const auto offs = noteOffsOf(rig.all);
    ASSERT_EQ(offs.size(), 2u);
    EXPECT_EQ(offs[0].sample, stopAt + 67200);
}

// When stopped, a stop is served at once. It releases the audition's notes at the block start and
// drops their scheduled releases too.
TEST_F(PlayerRequests, AStopWhileStoppedSilencesTheAuditionForGood)
{
    rig.block(512);
    rig.player.requestAudition({60, 64, 67}, 90);
    rig.block(512);
    rig.player.requestStop();
    const std::int64_t at = rig.player.samplePosition;
    const auto silenced = rig.block(512);
    ASSERT_EQ(silenced.size(), 3u);
    for (const SentEvent& event : silenced)
    {
        EXPECT_TRUE(event.isNoteOff());
        EXPECT_EQ(event.sample, at);
    }
    rig.all.clear();
    rig.run(100000, 512);
    // 100,000 samples is more than the 67,200-sample audition length, so no late release is sent a
    // second time.
    EXPECT_TRUE(rig.all.empty());
}

// If the audition lock is busy, the audio side does not wait. It clears the request, and that
// audition never sounds.
TEST_F(PlayerRequests, AnAuditionMeetingABusyLockIsDropped)
{
    rig.player.requestAudition({60}, 90);
    {
        // Holding the lock on the test thread makes it busy for the audio side's block.
        const juce::SpinLock::ScopedLockType held(rig.player.auditionLock);
        EXPECT_TRUE(rig.block(512).empty());
    }
    EXPECT_FALSE(rig.player.auditionRequested.load());
    rig.run(10000, 512);
    EXPECT_TRUE(rig.all.empty());
}

// Unlike an audition, a preview that meets a busy lock stays requested and is served in a later
// block.
TEST_F(PlayerRequests, APreviewPlaysAtItsOwnTempoOnceTheLockIsFree)
{
    // At 60 bpm a beat is 48000 samples. A note without length still lasts one sample.
    const std::vector<NoteEvent> phrase = {{0.0, 1.0, 60, 90}, {0.5, 0.5, 64, 200}};
    // The second note starts at 0.5 beat, 24,000 samples, and also ends there, so its release
    // comes at 24,001. Its velocity of 200 is expected to arrive as 127.
    rig.player.requestPreview(phrase, 60.0);
    {
        const juce::SpinLock::ScopedLockType held(rig.player.previewLock);
        EXPECT_TRUE(rig.block(512).empty());
    }
    EXPECT_TRUE(rig.player.previewRequested.load()) << "a busy lock leaves the preview waiting";

    const std::int64_t start = rig.player.samplePosition;
    rig.run(60000, 512);
    ASSERT_EQ(rig.all.size(), 4u);
    const auto ons = noteOnsOf(rig.all);
    const auto offs = noteOffsOf(rig.all);
    EXPECT_EQ(ons[0].note, 60);
    EXPECT_EQ(ons[0].sample, start);
    EXPECT_EQ(ons[1].note, 64);
    EXPECT_EQ(ons[1].velocity, 127);
    EXPECT_EQ(ons[1].sample, start + 24000);
    EXPECT_EQ(offs[0].note, 64);
    EXPECT_EQ(offs[0].sample, start + 24001);
    // Note 60 ends at beat 1, which is 48,000 samples.
    EXPECT_EQ(offs[1].sample, start + 48000);
}

TEST_F(PlayerRequests, APreviewKeepsAtMostFourHundredEvents)
{
    std::vector<NoteEvent> phrase(450, NoteEvent{0.0, 0.1, 60, 90});
    rig.player.requestPreview(phrase, 120.0);
    // The cut to 400 events is made when the request is taken, before any block runs.
    EXPECT_EQ(rig.player.previewEvents.size(), 400u);
}

TEST_F(PlayerRequests, APreviewWaitsWhileTheTransportPlays)
{
    rig.state.playing = true;
    rig.block(512);
    rig.player.requestPreview({{0.0, 1.0, 72, 90}}, 120.0);
    // While the transport plays, the preview stays requested. The first stopped block serves it
    // and clears the flag.
    rig.run(5000, 512);
    EXPECT_TRUE(rig.player.previewRequested.load());
    rig.state.playing = false;
    rig.block(512);
    EXPECT_FALSE(rig.player.previewRequested.load());
    EXPECT_EQ(noteOnsOf(rig.all).back().note, 72);
}

TEST_F(PlayerRequests, ARewindWhileStoppedMovesThePlayheadToTheLoopStart)
{
    Sequence looped = progressionOf({{48}, {50}, {52}});
    looped.loopStart = 1;
    rig.load(looped);
    rig.state.playing = true;
    rig.state.loopEnabled = true;
    // At 24,000 samples per beat, 60,000 samples is 2.5 beats, so the playhead moves from beat 4
    // past beat 6.
    rig.run(60000, 500); // the rewind pending since prepare starts at the loop start, beat 4
    EXPECT_GT(rig.player.playheadBeat.load(), 6.0);
    rig.state.playing = false;
    rig.block(500);
    rig.player.requestRewind();
    rig.block(500);
    // A rewind while stopped puts the playhead exactly on the loop start's beat and clears the
    // current step.
    EXPECT_EQ(rig.player.playheadBeat.load(), 4.0);
    EXPECT_EQ(rig.player.currentStep.load(), -1);

    rig.all.clear();
    rig.state.playing = true;
    const auto resumed = rig.block(500);
    // Only note 50, the loop-start step's chord, proves that playing resumed at beat 4 and not
    // where it stopped.
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].note, 50);
}

TEST_F(PlayerRequests, ABusySequenceLockKeepsTheCurrentProgressionForOneBlock)
{
    rig.state.playing = true;
    rig.block(512);
    rig.load(progressionOf({{60}}));
    {
        const juce::SpinLock::ScopedLockType held(rig.player.sequenceLock);
        // While the lock is held, the new progression is not adopted and nothing is sent, so the
        // old chord is neither released nor replaced.
        EXPECT_TRUE(rig.block(512).empty());
    }
    const auto adopted = rig.block(512);
    // On the next block the new progression is adopted, and its single note is struck.
    EXPECT_EQ(notesOf(noteOnsOf(adopted)), (std::vector<int>{60}));
}

TEST_F(PlayerRequests, WithoutAProgressionRequestsWaitForOne)
{
    // With no progression loaded, the audition request is kept, not dropped, and it is served in
    // the first block after one arrives.
    PlayerRig empty;
    empty.player.requestAudition({60}, 90);
    empty.run(5000, 512);
    EXPECT_TRUE(empty.all.empty());
    EXPECT_TRUE(empty.player.auditionRequested.load());
    empty.load(progressionOf({{48}}));
    empty.block(512);
    EXPECT_EQ(notesOf(noteOnsOf(empty.all)), (std::vector<int>{60}));
}

TEST_F(PlayerRequests, TheSoundingNotesArePublishedUnlessTheDisplayHoldsTheLock)
{
    rig.state.playing = true;
    rig.block(512);
    std::vector<int> shown;
    ASSERT_TRUE(rig.player.copySoundingNotes(shown));
    EXPECT_EQ(shown, (std::vector<int>{48, 52, 55}));

    rig.state.playing = false;
    {
        const juce::SpinLock::ScopedLockType held(rig.player.uiLock);
        // This block stops the transport and releases the chord. Because the display lock is held,
        // the update to the shown notes is skipped.
        rig.block(512);
    }
    ASSERT_TRUE(rig.player.copySoundingNotes(shown));
    EXPECT_EQ(shown.size(), 3u) << "the copy made while the lock was busy is skipped";
    // With the lock free again, the empty list of sounding notes is published.
    rig.block(512);
    ASSERT_TRUE(rig.player.copySoundingNotes(shown));
    EXPECT_TRUE(shown.empty());

    // While the test thread holds the lock, copySoundingNotes returns false at once and leaves the
    // caller's vector unchanged.
    const juce::SpinLock::ScopedLockType held(rig.player.uiLock);
    std::vector<int> untouched{1, 2};
    EXPECT_FALSE(rig.player.copySoundingNotes(untouched));
    EXPECT_EQ(untouched, (std::vector<int>{1, 2}));
}

} // namespace
} // namespace lumvey::test

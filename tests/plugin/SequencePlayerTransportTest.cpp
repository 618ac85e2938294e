// The player driven block by block as the audio callback drives it: where each block lies on the
// beat timeline, loop seams, jumps with their catch-up, the end of the progression.
#include "plugin/PlayerRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace lumvey::test
{
namespace
{

std::int64_t beatsToSamples(double beats)
{
    return static_cast<std::int64_t>(beats * samplesPerBeat);
}

// A chord for every bar, with common tones between neighbours.
Sequence fourChords()
{
    return progressionOf({{48, 52, 55, 60}, {45, 48, 52, 57}, {41, 45, 48, 53}, {43, 47, 50, 55}});
}

TEST(PlayerTransport, PlaysEachChordFromItsStartUntilJustBeforeTheNext)
{
    PlayerRig rig;
    rig.load(progressionOf({{60, 64, 67}, {57, 60, 64}}));
    rig.state.playing = true;
    rig.run(beatsToSamples(9.0), 512);

    const auto ons = noteOnsOf(rig.all);
    const auto offs = noteOffsOf(rig.all);
    ASSERT_EQ(ons.size(), 6u);
    ASSERT_EQ(offs.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ons[i].sample, 0);
        EXPECT_EQ(ons[i].velocity, 96);
        EXPECT_EQ(ons[3 + i].sample, beatsToSamples(4.0));
    }
    // The renderer ends a chord 1/960 beat before the next one starts; the last one rings to the
    // end of its step.
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(offs[i].sample, beatsToSamples(4.0 - 1.0 / 960.0), 1);
        EXPECT_NEAR(offs[3 + i].sample, beatsToSamples(8.0), 1);
    }
    // The 60 of the second chord is a new note, not a continuation of the first chord's 60.
    EXPECT_LT(offs[0].sample, ons[3].sample);
}

TEST(PlayerTransport, PastTheEndIsSilentWithTheStepClearedUntilPlayStartsAgain)
{
    PlayerRig rig;
    rig.load(progressionOf({{60}, {62}}));
    rig.state.playing = true;
    rig.run(beatsToSamples(7.9), 512);
    EXPECT_EQ(rig.player.currentStep.load(), 1);
    rig.run(beatsToSamples(2.0), 512);
    const double frozen = rig.player.playheadBeat.load();
    EXPECT_LT(frozen, 8.0);
    EXPECT_EQ(rig.player.currentStep.load(), -1);
    const auto before = rig.all.size();
    rig.run(beatsToSamples(2.0), 512);
    EXPECT_EQ(rig.all.size(), before);
    EXPECT_EQ(rig.player.playheadBeat.load(), frozen);

    // Stopped and started again: from the start.
    rig.state.playing = false;
    rig.block(512);
    rig.state.playing = true;
    const auto restarted = rig.block(512);
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_EQ(restarted[0].note, 60);
    EXPECT_EQ(restarted[0].sample, rig.player.samplePosition - 512);
}

TEST(PlayerTransport, StoppingReleasesEverythingAtTheBlockStart)
{
    PlayerRig rig;
    rig.load(progressionOf({{60, 64, 67}}));
    rig.state.playing = true;
    rig.run(beatsToSamples(1.0), 512);
    EXPECT_EQ(rig.player.currentStep.load(), 0);
    rig.state.playing = false;
    const std::int64_t stopAt = rig.player.samplePosition;
    const auto stopped = rig.block(512);
    ASSERT_EQ(stopped.size(), 3u);
    for (const SentEvent& event : stopped)
    {
        EXPECT_TRUE(event.isNoteOff());
        EXPECT_EQ(event.sample, stopAt);
    }
    EXPECT_EQ(rig.player.currentStep.load(), -1);
    rig.run(beatsToSamples(8.0), 512);
    EXPECT_EQ(rig.all.size(), 6u) << "no note-off is sent twice";
}

TEST(PlayerTransport, ChangingTheChannelMovesTheSoundingNotesToTheNewOne)
{
    PlayerRig rig;
    rig.load(progressionOf({{60, 64}}, 768));
    rig.state.playing = true;
    rig.state.midiChannel = 3;
    rig.block(512);
    rig.state.midiChannel = 5;
    const auto changed = rig.block(512);
    // Released on the channel they were struck on, struck again on the new one.
    ASSERT_EQ(changed.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(changed[i].status, i < 2 ? 0x82 : 0x94);
        EXPECT_EQ(changed[i].sample, 512);
    }
    rig.run(beatsToSamples(9.0), 512);
    const auto offs = noteOffsOf(rig.all);
    ASSERT_EQ(offs.size(), 4u);
    EXPECT_EQ(offs[2].status, 0x84);
    EXPECT_EQ(offs[3].status, 0x84);
}

TEST(PlayerTransport, ResumingMidChordSoundsTheChordAtOnceUntilItsEnd)
{
    PlayerRig rig;
    rig.load(progressionOf({{60, 64, 67}, {}}));
    rig.state.playing = true;
    rig.run(beatsToSamples(2.0), 500);
    // Paused: the position stays where it was.
    rig.state.playing = false;
    rig.block(500);
    rig.all.clear();
    rig.state.playing = true;
    const std::int64_t resumedAt = rig.player.samplePosition;
    const double resumedBeat = rig.player.positionBeat;
    rig.run(beatsToSamples(3.0), 500);

    const auto ons = noteOnsOf(rig.all);
    ASSERT_EQ(ons.size(), 3u);
    EXPECT_EQ(notesOf(ons), (std::vector<int>{60, 64, 67}));
    for (const SentEvent& on : ons)
        EXPECT_EQ(on.sample, resumedAt);
    const auto offs = noteOffsOf(rig.all);
    ASSERT_EQ(offs.size(), 3u);
    for (const SentEvent& off : offs)
        EXPECT_NEAR(off.sample, resumedAt + beatsToSamples(4.0 - 1.0 / 960.0 - resumedBeat), 1);
}

// Every event of `actual` matches one of `expected` with the same bytes, one sample apart at most.
void expectSameEvents(const std::vector<SentEvent>& expected, const std::vector<SentEvent>& actual)
{
    using Key = std::tuple<int, int, int>;
    std::map<Key, std::vector<std::int64_t>> want, got;
    for (const SentEvent& e : expected)
        want[{e.status, e.note, e.velocity}].push_back(e.sample);
    for (const SentEvent& e : actual)
        got[{e.status, e.note, e.velocity}].push_back(e.sample);
    ASSERT_EQ(want.size(), got.size());
    for (auto& [key, samples] : want)
    {
        auto& other = got[key];
        std::sort(samples.begin(), samples.end());
        std::sort(other.begin(), other.end());
        ASSERT_EQ(samples.size(), other.size())
            << "status " << std::get<0>(key) << " note " << std::get<1>(key);
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(samples[i], other[i], 1) << "note " << std::get<1>(key) << " #" << i;
    }
}

TEST(PlayerTransport, TheBlockSizeDoesNotMoveAnyEvent)
{
    PlayFeel plain;
    PlayFeel arpeggio;
    arpeggio.arpMode = ArpMode::UpDown;
    arpeggio.arpRate = ArpRate::Sixteenth;
    arpeggio.arpSteps = 1;
    PlayFeel strummed;
    strummed.strum = -0.6f;
    strummed.spanMode = SpanMode::Legato;
    strummed.humanise = 0.4f;

    Sequence sequence = fourChords();
    sequence.seed = 77;
    sequence.loopStart = 1;
    sequence.loopEnd = 3; // beats 4..12, entered by the rewind at start
    // 27.6 beats: three loop passes and a bit, ending away from any event.
    const std::int64_t span = beatsToSamples(27.6);

    for (const PlayFeel& feel : {plain, arpeggio, strummed})
    {
        std::vector<SentEvent> reference;
        for (const int blockSize : {64, 1, 17, 512, 4096})
        {
            SCOPED_TRACE(::testing::Message() << "block size " << blockSize << " arp "
                                              << static_cast<int>(feel.arpMode));
            PlayerRig rig;
            rig.load(sequence);
            rig.state.playing = true;
            rig.state.loopEnabled = true;
            rig.state.playFeel = feel;
            rig.run(span, blockSize);
            std::vector<SentEvent> events;
            for (const SentEvent& event : rig.all)
                if (event.sample < span)
                    events.push_back(event);
            if (reference.empty())
            {
                reference = events;
                ASSERT_GT(reference.size(), 50u);
            }
            else
            {
                expectSameEvents(reference, events);
            }
        }
    }
}

class LoopOfOneChord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The loop is the last step, beats 4..8, so its chord rings right up to the seam.
        Sequence sequence = progressionOf({{48, 52, 55}, {50, 53, 57}});
        sequence.loopStart = 1;
        rig.load(sequence);
        rig.state.followHost = true;
        rig.state.hostPlaying = true;
        rig.state.loopEnabled = true;
    }

    PlayerRig rig;
};

TEST_F(LoopOfOneChord, TheSeamReleasesEverythingAndStartsTheLoopInTheSameBlock)
{
    constexpr int quarterBeat = 6000;
    rig.state.hostBeat = 7.9;
    const auto first = rig.block(quarterBeat);
    const auto seam = static_cast<std::int64_t>((8.0 - 7.9) * samplesPerBeat);

    // Restored at once (the playhead sits inside the chord), released at the seam, struck again
    // at the seam, the release first.
    ASSERT_EQ(first.size(), 9u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(first[i].isNoteOn());
        EXPECT_EQ(first[i].sample, 0);
    }
    for (std::size_t i = 3; i < 6; ++i)
    {
        EXPECT_TRUE(first[i].isNoteOff());
        EXPECT_EQ(first[i].sample, seam);
    }
    for (std::size_t i = 6; i < 9; ++i)
    {
        EXPECT_TRUE(first[i].isNoteOn());
        EXPECT_EQ(first[i].sample, seam);
    }
    EXPECT_EQ(notesOf({first.begin() + 6, first.end()}), (std::vector<int>{50, 53, 57}));

    // The host moves on to 8.15, which the loop folds to 4.15: no jump, nothing resent.
    rig.state.hostBeat = 8.15;
    EXPECT_TRUE(rig.block(quarterBeat).empty());
    EXPECT_NEAR(rig.player.playheadBeat.load(), 4.15, 1e-9);
    EXPECT_EQ(rig.player.currentStep.load(), 1);
}

TEST_F(LoopOfOneChord, AHostPositionPastTheLoopIsFoldedIntoIt)
{
    rig.state.hostBeat = 10.0;
    const auto events = rig.block(512);
    EXPECT_DOUBLE_EQ(rig.player.playheadBeat.load(), 6.0);
    EXPECT_EQ(rig.player.currentStep.load(), 1);
    EXPECT_EQ(notesOf(noteOnsOf(events)), (std::vector<int>{50, 53, 57}));
}

TEST(PlayerTransport, AHostRelocationBeyondHalfABlockIsAJump)
{
    struct Case
    {
        int blockSize;
        double shift; // beats beyond where the next block was expected
        bool jump;
    };
    const Case cases[] = {
        {12000, 0.01, false},
        {12000, -0.2, false},
        {12000, 0.3, true},
        {12000, -0.3, true},
        // Half of a 512-sample block is under 0.02 beats, the smallest threshold.
        {512, 0.019, false},
        {512, 0.021, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.blockSize << " samples, shift " << c.shift);
        PlayerRig rig;
        rig.load(progressionOf({{60, 64, 67}}, 768));
        rig.state.followHost = true;
        rig.state.hostPlaying = true;
        rig.state.hostBeat = 1.0;
        rig.block(c.blockSize);
        rig.state.hostBeat = 1.0 + c.blockSize / samplesPerBeat + c.shift;
        const auto second = rig.block(c.blockSize);
        if (!c.jump)
        {
            EXPECT_TRUE(second.empty());
            continue;
        }
        // Released and restored at the block start.
        ASSERT_EQ(second.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ(second[i].isNoteOff(), i < 3);
            EXPECT_EQ(second[i].sample, c.blockSize);
        }
    }
}

TEST(PlayerTransport, CatchUpAfterAJumpRestoresWhatStillSounds)
{
    PlayFeel arpeggio;
    arpeggio.arpMode = ArpMode::Up;
    arpeggio.arpRate = ArpRate::Eighth;
    arpeggio.arpGate = 1.0f;
    struct Case
    {
        PlayFeel feel;
        std::size_t restored;
    };
    const Case cases[] = {
        // The whole chord, from the step's start six beats back.
        {PlayFeel{}, 3},
        // Of the arpeggio only the note struck at beat 6.0 still sounds at 6.1.
        {arpeggio, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "arp " << static_cast<int>(c.feel.arpMode));
        Sequence sequence = progressionOf({{60, 64, 67}}, 768);
        PlayerRig rig;
        rig.load(sequence);
        rig.state.playFeel = c.feel;
        rig.state.followHost = true;
        rig.state.hostPlaying = true;
        rig.state.hostBeat = 6.1;
        const auto ons = noteOnsOf(rig.block(64));

        // What the renderer says sounds at 6.1, having started in the last 1.25 beats.
        std::vector<NoteEvent> sounding;
        renderEvents(sequence, c.feel, 0.0, 6.1, sounding, 1000);
        std::vector<int> expected;
        for (const NoteEvent& event : sounding)
            if (event.endBeat > 6.1)
            {
                if (c.feel.arpMode != ArpMode::Off)
                {
                    EXPECT_GE(event.startBeat, 6.1 - 1.25);
                }
                expected.push_back(event.note);
            }
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(expected.size(), c.restored);

        EXPECT_EQ(notesOf(ons), expected);
        for (const SentEvent& on : ons)
            EXPECT_EQ(on.sample, 0);
        ASSERT_EQ(rig.player.pendingEvents.size(), expected.size());
    }
}

TEST(PlayerTransport, ANewProgressionWhilePlayingReplacesTheSoundingChordAtOnce)
{
    PlayerRig rig;
    rig.load(progressionOf({{60, 64, 67}}, 768));
    rig.state.playing = true;
    rig.run(beatsToSamples(2.0), 480);
    rig.load(progressionOf({{62, 65, 69}}, 768));
    const std::int64_t at = rig.player.samplePosition;
    const auto events = rig.block(480);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(notesOf({events.begin(), events.begin() + 3}), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(notesOf({events.begin() + 3, events.end()}), (std::vector<int>{62, 65, 69}));
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(events[i].isNoteOff(), i < 3);
        EXPECT_EQ(events[i].sample, at);
    }
}

TEST(PlayerTransport, AJumpIntoAVeryLongProgressionLandsOnItsStep)
{
    // A restored progression of 200,000 one-beat chords, every step with its own start, played
    // from the middle: the first block finds the chord under the playhead and sounds it at once.
    constexpr int count = 200000;
    Sequence sequence;
    sequence.steps.resize(count);
    for (int i = 0; i < count; ++i)
    {
        auto& step = sequence.steps[static_cast<std::size_t>(i)];
        step = voicedStep({48 + i % 12}, ticksPerBeat);
        step.start = Beats{i * ticksPerBeat};
    }
    PlayerRig rig;
    rig.load(std::move(sequence));
    rig.state.followHost = true;
    rig.state.hostPlaying = true;
    rig.state.hostBeat = 123456.5;

    const auto ons = noteOnsOf(rig.block(512));

    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].note, 48 + 123456 % 12);
    EXPECT_EQ(ons[0].sample, 0);
    EXPECT_EQ(rig.player.currentStep.load(), 123456);
    // How long that first block takes (a search that walks the steps before each step took over
    // a minute here) is measured by bench/plugin/SequencePlayerBench.cpp's firstBlockAfterPlay.
}

} // namespace
} // namespace lumvey::test

// Over random progressions, playing styles, transport moves and block splits, the player never
// leaves a note hanging, never releases a note it did not start, and never grows its lists.
#include "plugin/PlayerScenario.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace lumvey::test
{
namespace
{

TEST(PlayerPairing, EveryNoteOnHasExactlyOneLaterNoteOff)
{
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        PlayerScenario scenario(seed);
        PlayerRig rig;
        rig.load(scenario.progression());
        rig.state.playFeel = scenario.feel();
        rig.state.loopEnabled = scenario.chance(0.5);
        const auto pendingCapacity = rig.player.pendingEvents.capacity();
        const auto heldCapacity = rig.player.heldNotes.capacity();
        const auto renderCapacity = rig.player.renderScratch.capacity();
        const auto uiCapacity = rig.player.uiHeldNotes.capacity();

        for (int block = 0; block < 1500; ++block)
        {
            scenario.move(rig, [](auto&& request) { request(); });
            rig.block(scenario.blockSize());
        }
        // Stop, let every audition and preview run out, then silence whatever is left.
        rig.state.playing = false;
        rig.state.hostPlaying = false;
        rig.run(48000 * 12, 4096);
        rig.player.requestStop();
        rig.block(64);
        EXPECT_TRUE(rig.player.heldNotes.empty());
        EXPECT_TRUE(rig.player.pendingEvents.empty());

        // Pair each note-off with the earliest note-on of its pitch still open.
        std::map<std::pair<int, int>, std::deque<std::int64_t>> open; // (channel, note) -> ons
        std::size_t ons = 0;
        for (const SentEvent& event : rig.all)
        {
            const std::pair<int, int> key{event.status & 0x0F, event.note};
            if (event.isNoteOn())
            {
                ++ons;
                EXPECT_GE(event.velocity, 1);
                open[key].push_back(event.sample);
                continue;
            }
            ASSERT_TRUE(event.isNoteOff());
            ASSERT_FALSE(open[key].empty())
                << "note-off of " << event.note << " without a note-on, at " << event.sample;
            EXPECT_GE(event.sample, open[key].front());
            open[key].pop_front();
        }
        for (const auto& [key, starts] : open)
            EXPECT_TRUE(starts.empty()) << "note " << key.second << " never released";
        EXPECT_GT(ons, 0u);

        EXPECT_EQ(rig.player.pendingEvents.capacity(), pendingCapacity);
        EXPECT_EQ(rig.player.heldNotes.capacity(), heldCapacity);
        EXPECT_EQ(rig.player.renderScratch.capacity(), renderCapacity);
        EXPECT_EQ(rig.player.uiHeldNotes.capacity(), uiCapacity);
    }
}

} // namespace
} // namespace lumvey::test

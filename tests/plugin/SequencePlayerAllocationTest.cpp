// The audio side of the player never touches the heap once prepared: proven over many blocks of
// playback, auditions, previews, stops, rewinds, host jumps and adopted progressions, counting
// only what playBlock does on the audio thread (the message thread's side is excluded).
#include "plugin/AllocationCounter.h"
#include "plugin/PlayerScenario.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumvey::test
{
namespace
{

TEST(PlayerAllocation, PlayingAndServingRequestsNeverAllocatesOrFrees)
{
    for (unsigned seed = 100; seed < 110; ++seed)
    {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        PlayerScenario scenario(seed);
        PlayerRig rig;
        rig.load(scenario.progression());
        rig.state.playing = true;
        rig.state.playFeel = scenario.feel();
        std::vector<std::function<void()>> requests;
        HeapTraffic total;
        for (int block = 0; block < 3000; ++block)
        {
            requests.clear();
            scenario.move(rig, [&](auto&& request) { requests.emplace_back(request); });
            // Every block adopts a new progression now and then, serving a request too.
            if (block % 97 == 0)
            {
                rig.load(scenario.progression());
                rig.player.requestAudition(scenario.chordNotes(), 100);
            }
            for (const auto& request : requests)
                request();
            const int numSamples = scenario.blockSize();
            rig.midi.clear();
            const HeapTraffic traffic =
                heapTrafficDuring([&] { rig.player.playBlock(rig.midi, rig.state, numSamples); });
            total.allocations += traffic.allocations;
            total.frees += traffic.frees;
        }
        EXPECT_EQ(total.allocations, 0u);
        EXPECT_EQ(total.frees, 0u);
    }
}

TEST(PlayerAllocation, AReplacedProgressionIsFreedByTheNextHandOverNotByTheAudioThread)
{
    PlayerRig rig;
    rig.state.playing = true;
    std::weak_ptr<const Sequence> watched;
    {
        auto first = std::make_shared<const Sequence>(progressionOf({{60, 64}}));
        watched = first;
        rig.player.setPendingSequence(std::move(first));
    }
    rig.block(512);
    rig.load(progressionOf({{62}}));
    const HeapTraffic adoption =
        heapTrafficDuring([&] { rig.player.playBlock(rig.midi, rig.state, 512); });
    EXPECT_EQ(adoption.frees, 0u);
    EXPECT_FALSE(watched.expired());
    rig.load(progressionOf({{64}}));
    EXPECT_TRUE(watched.expired());

    // After a reset (the device restarted) the pending snapshot is adopted again; what was
    // parked before is released by the reset, not by that adoption.
    rig.block(512);
    rig.player.reset();
    const HeapTraffic readoption =
        heapTrafficDuring([&] { rig.player.playBlock(rig.midi, rig.state, 512); });
    EXPECT_EQ(readoption.frees, 0u);
}

} // namespace
} // namespace lumvey::test

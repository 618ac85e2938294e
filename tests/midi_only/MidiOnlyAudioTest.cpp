/*
 * Checks that a MIDI-only build outputs silent audio while sending the same events as the player,
 * with none left stuck, and that a busy session's block processing makes no allocations or frees.
 */
#include "plugin/BuildVariant.h"
#include "plugin/ProcessorRig.h"

#include <gtest/gtest.h>

namespace lumvey::test
{
namespace
{

TEST(MidiOnlyAudio, StaysSilentAndSendsExactlyThePlayersMidi)
{
    ASSERT_TRUE(isMidiOnlyBuild());
    ProcessorRig rig;
    rig.set("outputLevel", 6.0f); // loud enough to sound in the full build
    bool silent = true;
    // The flag stays true only if every call of the callback finds the last block silent; one loud
    // block clears it for good.
    const auto events = playTypicalSession(rig, [&] { silent = silent && rig.lastBlockSilent(); });
    EXPECT_TRUE(silent);
    // More than 50 events, so the comparison below cannot pass on two near-empty sessions.
    EXPECT_GT(events.size(), 50u);
    EXPECT_EQ(events, playTypicalSessionOnPlayer(rig));
    EXPECT_TRUE(stuckNotes(events).empty());
}

TEST(MidiOnlyAudio, ProcessBlockNeverTouchesTheHeapInSteadyState)
{
    ProcessorRig rig;
    const HeapTraffic traffic = heapTrafficOfBusySession(rig);
    EXPECT_EQ(traffic.allocations, 0u);
    EXPECT_EQ(traffic.frees, 0u);
}

} // namespace
} // namespace lumvey::test

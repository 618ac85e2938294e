#include "ui/PerSnapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

using namespace lumvey;

namespace
{

// Each value is the count of values made when it was made, so a test sees which one it got.
TEST(PerSnapshot, MakesAValueForEachSnapshotShownAndKeepsItWhileShown)
{
    PerSnapshot<int> cache;
    int made = 0;
    const auto get = [&](const std::shared_ptr<const Sequence>& snapshot)
    {
        return cache.get(snapshot, [&] { return ++made; });
    };

    auto first = std::make_shared<const Sequence>();
    EXPECT_EQ(get(first), 1);
    EXPECT_EQ(get(first), 1); // the same snapshot again
    auto second = std::make_shared<const Sequence>();
    EXPECT_EQ(get(second), 2);
    EXPECT_EQ(get(nullptr), 3); // none shown
    EXPECT_EQ(get(nullptr), 3);
    EXPECT_EQ(get(second), 4);

    // The snapshot let go of: no snapshot shown afterwards is not mistaken for it.
    second.reset();
    EXPECT_EQ(get(nullptr), 5);
    cache.forget();
    EXPECT_EQ(get(nullptr), 6);
    EXPECT_EQ(cache.made(), 6u);
}

// A snapshot let go of and another made in its place, at the same address: a view that told
// snapshots apart by their addresses would go on showing what it worked out from the first.
TEST(PerSnapshot, TellsASnapshotFromOneFreedAtTheSameAddress)
{
    PerSnapshot<int> cache;
    int made = 0;
    const auto get = [&](const std::shared_ptr<const Sequence>& snapshot)
    {
        return cache.get(snapshot, [&] { return ++made; });
    };
    // Both snapshots live in one place, each freed as a snapshot is when its last holder lets go.
    alignas(Sequence) unsigned char place[sizeof(Sequence)];
    const auto makeInPlace = [&place]
    {
        return std::shared_ptr<const Sequence>(new (place) Sequence{}, [](const Sequence* sequence)
                                               { sequence->~Sequence(); });
    };

    auto first = makeInPlace();
    EXPECT_EQ(get(first), 1);
    first.reset();
    const auto second = makeInPlace();
    ASSERT_EQ(static_cast<const void*>(second.get()), static_cast<const void*>(place));
    EXPECT_EQ(get(second), 2);
    EXPECT_EQ(get(second), 2);
}

} // namespace

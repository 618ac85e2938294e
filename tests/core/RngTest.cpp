/*
 * Tests the Rng wrapper against a twin generator with the same seed whose raw outputs are
 * replayed, so each test can tell exactly how many outputs a call consumed and how it turned them
 * into its result.
 */
#include "core/Rng.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

TEST(Rng, IsTheStandardSixtyFourBitTwister)
{
    // The 10000th output of a default-seeded MT19937-64 is fixed by the C++ standard.
    Rng rng(5489u);
    for (int i = 0; i < 9999; ++i)
        rng.next();
    EXPECT_EQ(rng.next(), 9981545732273789042ULL);
}

// A seed of 0 must give the same stream as the constant seed and a different one from seed 1.
TEST(Rng, SeedZeroIsReplaced)
{
    Rng zero(0), constant(0x9e3779b97f4a7c15ULL), other(1);
    for (int i = 0; i < 4; ++i)
    {
        const auto value = zero.next();
        EXPECT_EQ(value, constant.next());
        EXPECT_NE(value, other.next());
    }
}

TEST(Rng, UniformIndexMasksAndRejects)
{
    // Replays the raw outputs to check which draws are taken and which rejected.
    for (const int n : {2, 3, 5, 8, 13})
    {
        Rng rng(42), raw(42);
        for (int trial = 0; trial < 50; ++trial)
        {
            // For n = 5 the width is 3, so draws are masked to 0 to 7 and any 5, 6 or 7 is drawn
            // again.
            const int width = std::bit_width(static_cast<unsigned>(n - 1));
            std::uint64_t expected;
            do
                expected = raw.next() & ((1u << width) - 1);
            while (expected >= static_cast<std::uint64_t>(n));
            EXPECT_EQ(rng.uniformIndex(n), static_cast<int>(expected)) << n;
        }
    }
}

// Single-value ranges return their value without drawing, so the next output still matches the
// twin's first.
TEST(Rng, DegenerateRangesDoNotDraw)
{
    Rng rng(7), raw(7);
    EXPECT_EQ(rng.uniformIndex(1), 0);
    EXPECT_EQ(rng.uniformInt(4, 4), 4);
    const std::vector<int> one{9};
    EXPECT_EQ(rng.pick(one), 9);
    EXPECT_EQ(rng.next(), raw.next());
}

TEST(Rng, UnitAndChance)
{
    Rng rng(3), raw(3);
    const double u = rng.unit();
    EXPECT_EQ(u, static_cast<double>(raw.next()) / 18446744073709551616.0);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
    EXPECT_FALSE(rng.chance(0.0));
    EXPECT_TRUE(rng.chance(1.0));
    // chance consumes one output even at 0 and 1; uniformInt over two values then takes the low
    // bit of the next one.
    raw.next(); // the two chance draws
    raw.next();
    EXPECT_EQ(rng.uniformInt(10, 11), 10 + static_cast<int>(raw.next() & 1));
}

} // namespace
} // namespace lumvey

/*
 * Checks the phase-based sine, cosine and tanh helpers against the standard library. Sine and
 * cosine are compared over a fine grid of one turn plus the fold edges, where they must stay
 * within 6e-8 and give exact zeros. Tanh is compared over [-40, 40] and must saturate to exactly
 * ±1 far beyond it.
 */
#include "plugin/OscillatorMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumvey
{
namespace
{

constexpr double twoPi = 6.283185307179586;

TEST(OscillatorMaths, SineAndCosineOfAPhaseMatchTheLibrary)
{
    // Every 1/2^20 of a turn, and the edges of the folds.
    double worst = 0.0;
    for (int i = 0; i < (1 << 20); ++i)
    {
        // Phase is measured in turns, so i / 2^20 covers [0, 1), and twoPi * phase turns it into
        // radians for the library call.
        const double phase = i / double(1 << 20);
        worst = std::max(worst, std::abs(sineOfPhase(phase) - std::sin(twoPi * phase)));
        worst = std::max(worst, std::abs(cosineOfPhase(phase) - std::cos(twoPi * phase)));
    }
    // std::nextafter gives the double just below 0.25, just above 0.75 and just below 1, probing
    // each side of the quarter and three-quarter turn boundaries.
    for (const double phase : {0.0, 0.25, 0.5, 0.75, std::nextafter(0.25, 0.0),
                               std::nextafter(0.75, 1.0), std::nextafter(1.0, 0.0)})
    {
        worst = std::max(worst, std::abs(sineOfPhase(phase) - std::sin(twoPi * phase)));
        worst = std::max(worst, std::abs(cosineOfPhase(phase) - std::cos(twoPi * phase)));
    }
    EXPECT_LT(worst, 6e-8);
    // The library value at half a turn is not exactly zero because twoPi is rounded, so these
    // exact checks go beyond the tolerance above.
    EXPECT_EQ(sineOfPhase(0.0), 0.0);
    EXPECT_EQ(sineOfPhase(0.5), 0.0);
}

TEST(OscillatorMaths, TanhMatchesTheLibraryAndSaturates)
{
    for (double x = -40.0; x <= 40.0; x += 0.001)
        ASSERT_NEAR(tanhOf(x), std::tanh(x), 1e-15) << x;
    // Equality is exact here, so for 1e3, 1e300 and infinity the result must be exactly ±1.
    for (const double x : {1e3, 1e300, std::numeric_limits<double>::infinity()})
    {
        EXPECT_EQ(tanhOf(x), 1.0);
        EXPECT_EQ(tanhOf(-x), -1.0);
    }
    EXPECT_EQ(tanhOf(0.0), 0.0);
}

} // namespace
} // namespace lumvey

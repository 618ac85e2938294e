#include "plugin/SoftLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace lumvey
{
namespace
{

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

TEST(SoftLimiter, PassesEverySampleUpToTheKneeBitForBit)
{
    const float knee = softLimit::knee;
    EXPECT_NEAR(20.0 * std::log10(knee), -6.0, 1e-6);
    for (const float sample : {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1e-20f, 0.25f,
                               -0.3f, 0.5f, -0.5f, std::nextafter(knee, 0.0f), knee, -knee})
        EXPECT_TRUE(sameBits(softLimit::apply(sample), sample)) << sample;
}

TEST(SoftLimiter, BendsLouderSamplesSmoothlyBelowFullScale)
{
    const float knee = softLimit::knee;
    float previous = knee;
    for (float magnitude = std::nextafter(knee, 2.0f); magnitude < 1e6f;
         magnitude = std::max(std::nextafter(magnitude, 2e6f), magnitude * 1.001f))
    {
        const float bent = softLimit::apply(magnitude);
        ASSERT_GE(bent, previous) << magnitude << " rises with the input";
        ASSERT_LE(bent, magnitude) << magnitude;
        ASSERT_LT(bent, 1.0f) << magnitude;
        ASSERT_EQ(softLimit::apply(-magnitude), -bent) << magnitude << " is symmetric";
        previous = bent;
    }
    EXPECT_EQ(softLimit::apply(std::numeric_limits<float>::infinity()), softLimit::ceiling);
    EXPECT_EQ(softLimit::apply(-std::numeric_limits<float>::infinity()), -softLimit::ceiling);
    EXPECT_EQ(softLimit::ceiling, std::nextafter(1.0f, 0.0f));

    // It leaves the knee with slope 1 and barely touches what lies just above it: a sample a
    // tenth of a decibel over the knee loses less than a thousandth of a decibel.
    const float justOver = knee * std::pow(10.0f, 0.1f / 20.0f);
    EXPECT_GT(20.0f * std::log10(softLimit::apply(justOver) / justOver), -0.001f);
    // Full scale itself comes out about a decibel lower, twice full scale a little below it.
    EXPECT_NEAR(softLimit::apply(1.0f), 0.881f, 0.001f);
    EXPECT_NEAR(softLimit::apply(2.0f), 0.9976f, 0.0002f);
}

TEST(SoftLimiter, ProcessesEveryChannelOfABuffer)
{
    juce::AudioBuffer<float> buffer(2, 4);
    const float left[] = {0.1f, 1.5f, -0.2f, -3.0f};
    const float right[] = {-0.5f, 0.6f, 8.0f, 0.0f};
    buffer.copyFrom(0, 0, left, 4);
    buffer.copyFrom(1, 0, right, 4);
    softLimit::apply(buffer, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(buffer.getSample(0, i), softLimit::apply(left[i]));
        EXPECT_EQ(buffer.getSample(1, i), softLimit::apply(right[i]));
    }
}

} // namespace
} // namespace lumvey

#pragma once

#include <cmath>

namespace lumvey
{

// The preview instrument's oscillator shapes, computed per sample.

// sin (2 pi phase) for a phase in [0, 1) without a library call, within 6e-8 of the exact sine
// (below what a float sample resolves near full scale).
inline double sineOfPhase(double phase)
{
    // sin (2 pi p) = sin (2 pi (1/2 - p)); a sine mirrors about its quarter turns, so the angle
    // folds into [-pi/2, pi/2], where the Taylor series to the 11th power is that close.
    double x = 0.5 - phase;
    if (x > 0.25)
        x = 0.5 - x;
    else if (x < -0.25)
        x = -0.5 - x;
    const double t = 6.283185307179586 * x;
    const double t2 = t * t;
    // t - t^3/3! + t^5/5! - t^7/7! + t^9/9! - t^11/11!, by Horner's rule.
    double sum = -1.0 / 39916800.0;
    sum = sum * t2 + 1.0 / 362880.0;
    sum = sum * t2 - 1.0 / 5040.0;
    sum = sum * t2 + 1.0 / 120.0;
    sum = sum * t2 - 1.0 / 6.0;
    sum = sum * t2 + 1.0;
    return t * sum;
}

// cos (2 pi phase) for a phase in [0, 1): the sine a quarter turn later.
inline double cosineOfPhase(double phase)
{
    const double later = phase + 0.25;
    return sineOfPhase(later >= 1.0 ? later - 1.0 : later);
}

// A saw from -1 to 1 over a phase in [0, 1), with the polynomial band-limiting correction
// (polyBLEP) of its step in the samples either side of the wrap; increment is the phase's
// advance per sample.
inline double sawOfPhase(double phase, double increment)
{
    double correction = 0.0;
    if (phase < increment)
    {
        const double t = phase / increment;
        correction = 2.0 * t - t * t - 1.0;
    }
    else if (phase > 1.0 - increment)
    {
        const double t = (phase - 1.0) / increment;
        correction = t * t + 2.0 * t + 1.0;
    }
    return 2.0 * phase - 1.0 - correction;
}

// tanh through one exponential, which the library computes faster than tanh itself: within
// 1e-15 of it everywhere, and exactly +-1 where the exponential overflows or vanishes.
inline double tanhOf(double x)
{
    return 1.0 - 2.0 / (1.0 + std::exp(2.0 * x));
}

} // namespace lumvey

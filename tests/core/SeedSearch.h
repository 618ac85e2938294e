#pragma once

#include "core/Rng.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace lumvey::test
{

// A condition on one raw 64-bit output of the generator.
using Draw = std::function<bool(std::uint64_t)>;

inline double unitOf(std::uint64_t raw)
{
    return static_cast<double>(raw) * 0x1.0p-64;
}

// A chance test with probability p that holds / fails.
inline Draw holds(double p)
{
    return [p](std::uint64_t raw)
    {
        return unitOf(raw) < p;
    };
}
inline Draw fails(double p)
{
    return [p](std::uint64_t raw)
    {
        return unitOf(raw) >= p;
    };
}
// A uniform index over 2 that comes out as `bit`.
inline Draw lowBit(int bit)
{
    return [bit](std::uint64_t raw)
    {
        return static_cast<int>(raw & 1u) == bit;
    };
}

// The first seed whose first outputs meet the conditions in order, so a test can state which
// way each draw of an operation goes.
inline std::uint64_t seedFor(const std::vector<Draw>& draws)
{
    for (std::uint64_t seed = 1; seed < 100000; ++seed)
    {
        Rng rng(seed);
        bool all = true;
        for (const Draw& draw : draws)
            all = all && draw(rng.next());
        if (all)
            return seed;
    }
    throw std::logic_error("no seed meets the draws");
}

// How many outputs `used` has taken since it was made from `seed` (up to 64).
inline int drawsTaken(const Rng& used, std::uint64_t seed)
{
    Rng probe(seed);
    for (int k = 0; k <= 64; ++k)
    {
        if (probe.engine == used.engine)
            return k;
        probe.next();
    }
    return -1;
}

} // namespace lumvey::test

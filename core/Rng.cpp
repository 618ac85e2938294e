/*
 * Draws from a seeded 64-bit Mersenne Twister; a zero seed is replaced by a fixed constant, and
 * integer draws use masked rejection.
 */
#include "core/Rng.h"

#include <bit>

namespace lumvey
{

Rng::Rng(std::uint64_t seed) : engine(seed == 0 ? 0x9e3779b97f4a7c15ULL : seed) {}

double Rng::unit()
{
    return static_cast<double>(engine()) * 0x1.0p-64;
}

int Rng::uniformIndex(int n)
{
    if (n < 2)
        return 0;
    const auto limit = static_cast<std::uint64_t>(n);
    const int width = std::bit_width(limit - 1);
    // For n = 5: width 3, mask 7, so outputs 5 to 7 are redrawn.
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    std::uint64_t value = engine() & mask;
    while (value >= limit)
        value = engine() & mask;
    return static_cast<int>(value);
}

int Rng::uniformInt(int a, int b)
{
    if (a >= b)
        return a;
    return a + uniformIndex(b - a + 1);
}

} // namespace lumvey

#pragma once

#include <cstdint>

namespace lumvey
{

// One step of the splitmix64 mixer. Rendering and rhythm shaping hash positions with it instead of
// keeping a generator, so a value depends only on its inputs, never on what was computed before.
constexpr std::uint64_t splitmix64Step(std::uint64_t value)
{
    std::uint64_t z = value + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The top 53 bits of a hash as a double in [0, 1).
constexpr double unitFromHash(std::uint64_t hash)
{
    return static_cast<double>(hash >> 11) * 0x1.0p-53;
}

} // namespace lumvey

#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace lumvey
{

// The seeded random source of the composition engine. Every draw is spelled out here rather
// than left to a library distribution, so a seed gives the same progression on every standard
// library; callers rely on the order of draws, not just on their values.
class Rng
{
public:
    explicit Rng(std::uint64_t seed);

    // The next raw 64-bit output of the generator.
    std::uint64_t next() { return engine(); }
    // The next output scaled to [0, 1): output × 2^-64.
    double unit();
    bool chance(double probability) { return unit() < probability; }
    // Uniform in 0..n-1 by bit-mask rejection: the low w bits of each output, w the bit width
    // of n-1, redrawn while n or more. n < 2 gives 0 without drawing.
    int uniformIndex(int n);
    // Uniform in a..b; a without drawing when a >= b.
    int uniformInt(int a, int b);

    // One element: the first, without drawing, when there are fewer than two.
    template <typename T>
    const T& pick(const std::vector<T>& items)
    {
        return items[static_cast<size_t>(uniformIndex(static_cast<int>(items.size())))];
    }

    std::mt19937_64 engine;
};

} // namespace lumvey

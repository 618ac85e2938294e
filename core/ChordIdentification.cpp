#include "core/ChordIdentification.h"

#include "core/RomanNumerals.h"

#include <array>
#include <cstdint>

namespace lumvey
{
namespace
{

using PitchSet = std::uint16_t; // bit k: pitch class (or interval class) k present

constexpr int fifthClass = 7;

// The number of pitch classes in a twelve-bit set. A table rather than std::popcount: without a
// population-count instruction in the target flags that becomes a library call, which took most
// of the time of naming a chord.
int countOf(PitchSet set)
{
    static constexpr auto counts = []
    {
        std::array<std::uint8_t, 1u << 12> table{};
        for (unsigned i = 1; i < table.size(); ++i)
            table[i] = static_cast<std::uint8_t>(table[i >> 1] + (i & 1u));
        return table;
    }();
    return counts[set & 0xFFFu];
}

struct QualityShape
{
    ChordQuality quality;
    PitchSet intervalClasses;
    int size;
};

const std::vector<QualityShape>& qualityShapes()
{
    static const std::vector<QualityShape> shapes = []
    {
        std::vector<QualityShape> result;
        for (const ChordQuality quality : allChordQualities())
        {
            PitchSet set = 0;
            for (const int interval : chordIntervals(quality))
                set |= static_cast<PitchSet>(1u << normalisePitchClass(interval));
            result.push_back({quality, set, countOf(set)});
        }
        return result;
    }();
    return shapes;
}

// Rotates a twelve-bit set down by r, so pitch class r lands on bit 0.
PitchSet relativeTo(PitchSet set, int r)
{
    const unsigned wide = static_cast<unsigned>(set) | (static_cast<unsigned>(set) << 12);
    return static_cast<PitchSet>((wide >> r) & 0xFFFu);
}

} // namespace

std::optional<Chord> identifyChord(const std::vector<int>& notes, const Key& key)
{
    if (notes.empty())
        return std::nullopt;

    PitchSet present = 0;
    int lowest = notes.front();
    for (const int note : notes)
    {
        present |= static_cast<PitchSet>(1u << normalisePitchClass(note));
        if (note < lowest)
            lowest = note;
    }
    if (countOf(present) < 2)
        return std::nullopt;
    const int bass = normalisePitchClass(lowest);

    bool found = false;
    int bestScore = 0;
    int bestRoot = 0;
    ChordQuality bestQuality = ChordQuality::Major;
    for (int r = 0; r < 12; ++r)
    {
        if ((present & (1u << r)) == 0)
            continue;
        const PitchSet relative = relativeTo(present, r);
        const int rootBonus = (r == bass ? 8 : 0) + (isInScale(key, r) ? 2 : 0);
        for (const auto& shape : qualityShapes())
        {
            const PitchSet missingSet = shape.intervalClasses & static_cast<PitchSet>(~relative);
            const int missing = countOf(missingSet);
            const int extra = countOf(static_cast<PitchSet>(relative & ~shape.intervalClasses));
            if (missing + extra > 1)
                continue;
            // Only the fifth may be left out, and only from a chord of three or more tones.
            if (missing == 1 && (missingSet != (1u << fifthClass) || shape.size < 3))
                continue;

            int score = 100 - 10 * missing - 15 * extra - shape.size;
            if (missing == 0 && extra == 0)
                score += 20;
            score += rootBonus;
            if (!found || score > bestScore)
            {
                found = true;
                bestScore = score;
                bestRoot = r;
                bestQuality = shape.quality;
            }
        }
    }
    if (!found)
        return std::nullopt;

    Chord chord;
    chord.root = bestRoot;
    chord.quality = bestQuality;
    if (bass != bestRoot)
        chord.slashBass = bass;
    chord.roman = romanNumeralFor(chord, key);
    return chord;
}

} // namespace lumvey

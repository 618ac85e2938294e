#include "core/ChordQuality.h"

#include <array>

namespace lumvey
{
namespace
{

constexpr int qualityCount = 34;

struct QualityRow
{
    std::string_view suffix;
    std::vector<int> intervals;
};

const QualityRow& rowOf(ChordQuality quality)
{
    static const std::array<QualityRow, qualityCount> rows{{
        {"", {0, 4, 7}},
        {"m", {0, 3, 7}},
        {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},
        {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},
        {"6", {0, 4, 7, 9}},
        {"m6", {0, 3, 7, 9}},
        {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},
        {"7", {0, 4, 7, 10}},
        {"m7b5", {0, 3, 6, 10}},
        {"dim7", {0, 3, 6, 9}},
        {"mMaj7", {0, 3, 7, 11}},
        {"add9", {0, 4, 7, 14}},
        {"maj9", {0, 4, 7, 11, 14}},
        {"m9", {0, 3, 7, 10, 14}},
        {"9", {0, 4, 7, 10, 14}},
        {"7sus4", {0, 5, 7, 10}},
        {"7b9", {0, 4, 7, 10, 13}},
        {"7#5", {0, 4, 8, 10}},
        {"6/9", {0, 4, 7, 9, 14}},
        {"madd9", {0, 3, 7, 14}},
        {"maj7#11", {0, 4, 7, 11, 18}},
        {"maj7#5", {0, 4, 8, 11}},
        {"maj13", {0, 4, 7, 11, 14, 21}},
        {"m11", {0, 3, 7, 10, 14, 17}},
        {"m13", {0, 3, 7, 10, 14, 21}},
        {"11", {0, 7, 10, 14, 17}},
        {"13", {0, 4, 7, 10, 14, 21}},
        {"7#9", {0, 4, 7, 10, 15}},
        {"7b13", {0, 4, 7, 10, 20}},
        {"7alt", {0, 4, 10, 13, 20}},
        {"5", {0, 7, 12}},
    }};
    const auto index = static_cast<int>(quality);
    return rows[static_cast<size_t>(index >= 0 && index < qualityCount ? index : 0)];
}

} // namespace

std::vector<ChordQuality> allChordQualities()
{
    std::vector<ChordQuality> qualities;
    qualities.reserve(qualityCount);
    for (int i = 0; i < qualityCount; ++i)
        qualities.push_back(static_cast<ChordQuality>(i));
    return qualities;
}

std::vector<int> chordIntervals(ChordQuality quality)
{
    return rowOf(quality).intervals;
}

std::string_view qualitySymbolSuffix(ChordQuality quality)
{
    return rowOf(quality).suffix;
}

bool qualityHasMinorThird(ChordQuality quality)
{
    for (const int interval : rowOf(quality).intervals)
        if (interval == 3)
            return true;
    return false;
}

bool qualityHasSeventh(ChordQuality quality)
{
    for (const int interval : rowOf(quality).intervals)
        if (interval >= 9 && interval <= 11)
            return true;
    return false;
}

} // namespace lumvey

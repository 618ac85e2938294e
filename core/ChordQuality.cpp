/*
 * Describes each chord quality with one row in a fixed table: its written suffix, its intervals
 * above the root, its alias suffixes, its roman-numeral suffix and its minor-third counterpart.
 * Every public query answers by looking up that row. rowOf is the single lookup, and it sends
 * values outside 0..qualityCount-1 to row 0, the major triad, so no caller can index past the
 * table. allChordQualities lists the enum values in the order the rows are stored, so each row's
 * position must match its enum value.
 */
#include "core/ChordQuality.h"

#include <array>

namespace lumvey
{
namespace
{

// Must equal both the number of enum values and the number of rows, because allChordQualities and
// the range check both rely on it.
constexpr int qualityCount = 34;

// Guards the table lookup and withMinorThird, so a cast value outside the table, such as 34 or -1,
// counts as unknown.
bool isKnown(ChordQuality quality)
{
    const auto index = static_cast<int>(quality);
    return index >= 0 && index < qualityCount;
}

// Everything the system knows of one quality, so that adding one is a single row.
struct QualityRow
{
    std::string_view suffix;               // as chord symbols are written
    std::vector<int> intervals;            // semitones above the root
    std::vector<std::string_view> aliases; // other suffixes that read exactly as this quality
    std::string_view romanSuffix;          // after a roman numeral, whose case shows the third
    // For example, Major gives Minor and DominantSeventh gives MinorSeventh, while a quality with
    // no such counterpart names itself (Sus2 gives Sus2).
    ChordQuality minorForm;                // the counterpart with a minor third, or itself
};

// Each row sits at the index of its enum value, so adding a quality means inserting its row at the
// same position as its enumerator.
const QualityRow& rowOf(ChordQuality quality)
{
    using Q = ChordQuality;
    // clang-format off
    static const std::array<QualityRow, qualityCount> rows{{
        {"", {0, 4, 7}, {"M", "maj", "major"}, "", Q::Minor},
        {"m", {0, 3, 7}, {"-", "min", "minor"}, "", Q::Minor},
        {"dim", {0, 3, 6}, {"o"}, "\u00B0", Q::Diminished},
        {"aug", {0, 4, 8}, {"+"}, "+", Q::Minor},
        {"sus2", {0, 2, 7}, {}, "sus2", Q::Sus2},
        {"sus4", {0, 5, 7}, {"sus"}, "sus4", Q::Sus4},
        {"6", {0, 4, 7, 9}, {"maj6", "M6"}, "6", Q::MinorSixth},
        {"m6", {0, 3, 7, 9}, {"min6", "-6"}, "6", Q::MinorSixth},
        {"maj7", {0, 4, 7, 11}, {"M7", "ma7", "major7"}, "maj7", Q::MinorMajorSeventh},
        {"m7", {0, 3, 7, 10}, {"min7", "-7", "minor7"}, "7", Q::MinorSeventh},
        {"7", {0, 4, 7, 10}, {"dom7"}, "7", Q::MinorSeventh},
        {"m7b5", {0, 3, 6, 10}, {"min7b5", "-7b5", "m7-5", "halfdim"}, "\u00F87", Q::HalfDiminished},
        {"dim7", {0, 3, 6, 9}, {"o7"}, "\u00B07", Q::DiminishedSeventh},
        {"mMaj7", {0, 3, 7, 11}, {"mM7", "minmaj7", "-maj7"}, "maj7", Q::MinorMajorSeventh},
        {"add9", {0, 4, 7, 14}, {}, "add9", Q::MinorAddNine},
        {"maj9", {0, 4, 7, 11, 14}, {"M9", "major9"}, "maj9", Q::MinorNinth},
        {"m9", {0, 3, 7, 10, 14}, {"min9", "-9"}, "9", Q::MinorNinth},
        {"9", {0, 4, 7, 10, 14}, {"dom9"}, "9", Q::MinorNinth},
        {"7sus4", {0, 5, 7, 10}, {"7sus"}, "7sus4", Q::SeventhSus4},
        {"7b9", {0, 4, 7, 10, 13}, {}, "7b9", Q::MinorSeventh},
        {"7#5", {0, 4, 8, 10}, {"7+5", "aug7"}, "7+", Q::MinorSeventh},
        {"6/9", {0, 4, 7, 9, 14}, {"69", "maj69", "M69"}, "6/9", Q::MinorSixth},
        {"madd9", {0, 3, 7, 14}, {"minadd9", "-add9", "madd2"}, "add9", Q::MinorAddNine},
        {"maj7#11", {0, 4, 7, 11, 18}, {"M7#11", "maj7+11"}, "maj7#11", Q::MinorMajorSeventh},
        {"maj7#5", {0, 4, 8, 11}, {"M7#5", "maj7+5", "+maj7", "augmaj7"}, "maj7#5", Q::MinorMajorSeventh},
        {"maj13", {0, 4, 7, 11, 14, 21}, {"M13"}, "maj13", Q::MinorThirteenth},
        {"m11", {0, 3, 7, 10, 14, 17}, {"min11", "-11"}, "11", Q::MinorEleventh},
        {"m13", {0, 3, 7, 10, 14, 21}, {"min13", "-13"}, "13", Q::MinorThirteenth},
        {"11", {0, 7, 10, 14, 17}, {"9sus4", "9sus"}, "11", Q::Eleventh},
        {"13", {0, 4, 7, 10, 14, 21}, {"dom13"}, "13", Q::MinorThirteenth},
        {"7#9", {0, 4, 7, 10, 15}, {"7+9"}, "7#9", Q::MinorSeventh},
        {"7b13", {0, 4, 7, 10, 20}, {}, "7b13", Q::MinorSeventh},
        {"7alt", {0, 4, 10, 13, 20}, {"alt"}, "7alt", Q::MinorSeventh},
        {"5", {0, 7, 12}, {"no3"}, "5", Q::Power},
    }};
    // clang-format on
    return rows[static_cast<size_t>(isKnown(quality) ? static_cast<int>(quality) : 0)];
}

} // namespace

// Yields 0..33 in enum order, which is also the order the table rows are stored in.
std::vector<ChordQuality> allChordQualities()
{
    std::vector<ChordQuality> qualities;
    qualities.reserve(qualityCount);
    for (int i = 0; i < qualityCount; ++i)
        qualities.push_back(static_cast<ChordQuality>(i));
    return qualities;
}

// Returns a copy of the row's intervals, so the caller may change it freely; compound intervals
// such as 14 for a ninth stay unreduced.
std::vector<int> chordIntervals(ChordQuality quality)
{
    return rowOf(quality).intervals;
}

std::string_view qualitySymbolSuffix(ChordQuality quality)
{
    return rowOf(quality).suffix;
}

const std::vector<std::string_view>& qualitySuffixAliases(ChordQuality quality)
{
    return rowOf(quality).aliases;
}

std::string_view qualityRomanSuffix(ChordQuality quality)
{
    return rowOf(quality).romanSuffix;
}

ChordQuality withMinorThird(ChordQuality quality)
{
    // Checks for an unknown value here as well, because rowOf would turn it into Major's row and
    // so answer Minor instead of returning the value itself.
    return isKnown(quality) ? rowOf(quality).minorForm : quality;
}

// Looks only for exactly 3 semitones, so the 15 in SeventhSharpNine does not count, and that
// quality answers false.
bool qualityHasMinorThird(ChordQuality quality)
{
    for (const int interval : rowOf(quality).intervals)
        if (interval == 3)
            return true;
    return false;
}

// The range 9..11 also catches sixths, so Sixth {0,4,7,9} and DiminishedSeventh {0,3,6,9} both
// answer true.
bool qualityHasSeventh(ChordQuality quality)
{
    for (const int interval : rowOf(quality).intervals)
        if (interval >= 9 && interval <= 11)
            return true;
    return false;
}

} // namespace lumvey

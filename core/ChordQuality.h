#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace lumvey
{

// The 34 chord qualities the system knows. Values outside 0..33 read as a plain major triad.
enum class ChordQuality : int
{
    Major = 0,
    Minor,
    Diminished,
    Augmented,
    Sus2,
    Sus4,
    Sixth,
    MinorSixth,
    MajorSeventh,
    MinorSeventh,
    DominantSeventh,
    HalfDiminished,
    DiminishedSeventh,
    MinorMajorSeventh,
    AddNine,
    MajorNinth,
    MinorNinth,
    DominantNinth,
    SeventhSus4,
    SeventhFlatNine,
    SeventhSharpFive,
    SixNine,
    MinorAddNine,
    MajorSeventhSharpEleven,
    MajorSeventhSharpFive,
    MajorThirteenth,
    MinorEleventh,
    MinorThirteenth,
    Eleventh,
    Thirteenth,
    SeventhSharpNine,
    SeventhFlatThirteen,
    Altered,
    Power,
};

std::vector<ChordQuality> allChordQualities();
// Semitones above the root, in table order (compound intervals above 11 kept).
std::vector<int> chordIntervals(ChordQuality quality);
// The suffix chord symbols are written with ("" for a major triad, "6/9", "m7b5"...).
std::string_view qualitySymbolSuffix(ChordQuality quality);
// The other suffixes that read exactly as the quality ("maj" and "M" for a major triad).
const std::vector<std::string_view>& qualitySuffixAliases(ChordQuality quality);
// The suffix after a roman numeral, whose case already tells a minor third ("" for Minor too,
// "\u00F87" for HalfDiminished).
std::string_view qualityRomanSuffix(ChordQuality quality);
// The counterpart of a quality with a minor third (Major -> Minor, DominantSeventh ->
// MinorSeventh...); qualities without one, and values outside the table, map to themselves.
ChordQuality withMinorThird(ChordQuality quality);
bool qualityHasMinorThird(ChordQuality quality);
// Any interval of 9, 10 or 11 semitones counts as a seventh.
bool qualityHasSeventh(ChordQuality quality);

} // namespace lumvey

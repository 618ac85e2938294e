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
std::string_view qualitySymbolSuffix(ChordQuality quality);
bool qualityHasMinorThird(ChordQuality quality);
// Any interval of 9, 10 or 11 semitones counts as a seventh.
bool qualityHasSeventh(ChordQuality quality);

} // namespace lumvey

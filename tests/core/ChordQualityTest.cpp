/*
 * Checks the chord-quality table and the Chord type built on it. It covers the table's length and
 * its two ends, the suffix and interval lookups, and how values outside the enum fall back to a
 * major triad with no suffix. It also covers the minor-third and seventh flags, and how a Chord
 * turns its root and quality into pitch classes, a note count and a symbol spelled with sharps or
 * flats.
 */
#include "core/ChordQuality.h"
#include "core/Chord.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

TEST(ChordQuality, TableShape)
{
    const auto qualities = allChordQualities();
    // Other tests cast integers below 34 straight to ChordQuality, so this count and the two ends
    // pin down the enum's layout.
    ASSERT_EQ(qualities.size(), 34u);
    EXPECT_EQ(qualities.front(), ChordQuality::Major);
    EXPECT_EQ(qualities.back(), ChordQuality::Power);
    EXPECT_EQ(qualitySymbolSuffix(ChordQuality::SixNine), "6/9");
    // Intervals above 12 stay as written and are not folded into one octave.
    EXPECT_EQ(chordIntervals(ChordQuality::Altered), (std::vector<int>{0, 4, 10, 13, 20}));
    EXPECT_EQ(chordIntervals(ChordQuality::Eleventh), (std::vector<int>{0, 7, 10, 14, 17}));
}

TEST(ChordQuality, OutOfRangeIsAMajorTriad)
{
    // Both 40 and -1 lie outside the table, and both get an empty suffix and the intervals 0 4 7.
    EXPECT_EQ(qualitySymbolSuffix(static_cast<ChordQuality>(40)), "");
    EXPECT_EQ(chordIntervals(static_cast<ChordQuality>(40)), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(chordIntervals(static_cast<ChordQuality>(-1)), (std::vector<int>{0, 4, 7}));
}

TEST(ChordQuality, SeventhAndMinorThirdFlags)
{
    const struct
    {
        ChordQuality quality;
        bool minorThird, seventh;
    } cases[] = {
        {ChordQuality::Sixth, false, true},
        {ChordQuality::AddNine, false, false},
        {ChordQuality::MinorAddNine, true, false},
        {ChordQuality::SeventhSharpNine, false, true},
        {ChordQuality::DiminishedSeventh, true, true},
        {ChordQuality::SixNine, false, true},
        {ChordQuality::Power, false, false},
        {ChordQuality::HalfDiminished, true, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(qualityHasMinorThird(c.quality), c.minorThird) << static_cast<int>(c.quality);
        EXPECT_EQ(qualityHasSeventh(c.quality), c.seventh) << static_cast<int>(c.quality);
    }
}

TEST(Chord, PitchClassesCountAndSymbol)
{
    Chord b9{11, ChordQuality::DominantNinth};
    // Intervals are added to root 11 and wrapped into 0..11: 11+4=15 gives 3, 11+7=18 gives 6,
    // 11+10=21 gives 9 and 11+14=25 gives 1.
    EXPECT_EQ(b9.pitchClasses(), (std::vector<int>{11, 3, 6, 9, 1}));
    EXPECT_EQ(b9.noteCount(), 5);

    Chord power{0, ChordQuality::Power};
    // The root appears twice, so noteCount counts entries rather than distinct pitch classes.
    EXPECT_EQ(power.pitchClasses(), (std::vector<int>{0, 7, 0}));
    EXPECT_EQ(power.noteCount(), 3);

    Chord slash{10, ChordQuality::DominantSeventh};
    slash.slashBass = 8;
    // With true, 10 and 8 are spelled as flats (Bb, Ab); with false, the same numbers are spelled
    // as sharps (A#, G#).
    EXPECT_EQ(slash.symbol(true), "Bb7/Ab");
    EXPECT_EQ(slash.symbol(false), "A#7/G#");
    EXPECT_EQ((Chord{0, ChordQuality::MinorSeventh}.symbol(false)), "Cm7");
    EXPECT_EQ((Chord{1, ChordQuality::SixNine}.symbol(false)), "C#6/9");
}

} // namespace
} // namespace lumvey

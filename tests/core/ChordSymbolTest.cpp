/*
 * Tests reading chord symbols back into Chords. The reader yields a root, an optional slash bass,
 * and a quality taken from an exact suffix, an alias or, failing those, an approximation that is
 * reported through an out-parameter. Further checks require every printed suffix and alias to read
 * back as its own quality, and exercise the normalisation and substring helpers.
 */
#include "core/ChordSymbol.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

// One row holds the input text and the expected root, quality, slash bass and whether the quality
// was only approximated.
struct Expected
{
    const char* text;
    int root;
    ChordQuality quality;
    std::optional<int> bass;
    bool approximated;
};

TEST(ChordSymbol, ReadsSymbols)
{
    using Q = ChordQuality;
    // Rows worth noting: a lowercase root still reads ("bbm"), an unreadable bass after the slash
    // is dropped without approximating ("C/X"), a trailing space is ignored, and an unknown suffix
    // falls back to Major with the flag set ("Cxyz").
    const Expected cases[] = {
        {"Bb7/Ab", 10, Q::DominantSeventh, 8, false},
        {"bbm", 10, Q::Minor, std::nullopt, false},
        {"F#m7b5", 6, Q::HalfDiminished, std::nullopt, false},
        {"C/E", 0, Q::Major, 4, false},
        {"C6/9", 0, Q::SixNine, std::nullopt, false},
        {"C 6/9", 0, Q::SixNine, std::nullopt, false},
        {"C/X", 0, Q::Major, std::nullopt, false},
        {"Gsus", 7, Q::Sus4, std::nullopt, false},
        {"Cmaj7 ", 0, Q::MajorSeventh, std::nullopt, false},
        {"CMaj7", 0, Q::MajorSeventh, std::nullopt, true},
        {"C\u266Fm7", 1, Q::MinorSeventh, std::nullopt, false},
        {"B\u266D\u0394", 10, Q::MajorSeventh, std::nullopt, false},
        {"C\u00B0", 0, Q::Diminished, std::nullopt, false},
        {"C\u00B07", 0, Q::DiminishedSeventh, std::nullopt, false},
        {"C \u2212 7", 0, Q::MinorSeventh, std::nullopt, false},
        {"Cm7/Bb", 0, Q::MinorSeventh, 10, false},
        {"C/C", 0, Q::Major, 0, false},
        {"CMa7", 0, Q::MinorSeventh, std::nullopt, true},
        {"C\u00F87", 0, Q::HalfDiminished, std::nullopt, true},
        {"C\u00F8", 0, Q::HalfDiminished, std::nullopt, false},
        {"CM", 0, Q::Major, std::nullopt, false},
        {"C-7", 0, Q::MinorSeventh, std::nullopt, false},
        {"Co", 0, Q::Diminished, std::nullopt, false},
        {"C+", 0, Q::Augmented, std::nullopt, false},
        {"C(add9)", 0, Q::AddNine, std::nullopt, false},
        {"Cxyz", 0, Q::Major, std::nullopt, true},
    };
    for (const auto& c : cases)
    {
        // The flag starts at the opposite of the expected value, so a row passes only if
        // parseChordSymbol writes it.
        bool approximated = !c.approximated;
        const auto chord = parseChordSymbol(c.text, &approximated);
        ASSERT_TRUE(chord) << c.text;
        EXPECT_EQ(chord->root, c.root) << c.text;
        EXPECT_EQ(chord->quality, c.quality) << c.text;
        EXPECT_EQ(chord->slashBass, c.bass) << c.text;
        EXPECT_EQ(approximated, c.approximated) << c.text;
        // A parsed chord is always in root position with empty roman text, whatever the symbol
        // says.
        EXPECT_EQ(chord->inversion, 0);
        EXPECT_TRUE(chord->roman.empty());
    }
}

TEST(ChordSymbol, UnreadableRootsGiveNothing)
{
    // A root the reader does not know, a missing root, empty or blank text and a bare slash all
    // give no chord.
    for (const char* text : {"H7", "7", "", " ", "/C"})
        EXPECT_FALSE(parseChordSymbol(text)) << text;
}

TEST(ChordSymbol, EverySuffixReadsBackExactly)
{
    for (const ChordQuality quality : allChordQualities())
    {
        // Each quality is printed on root 2 with sharp spelling, then read back.
        const Chord chord{2, quality};
        bool approximated = true;
        // The flag starts true, so an exact read has to clear it.
        const auto read = parseChordSymbol(chord.symbol(false), &approximated);
        ASSERT_TRUE(read) << chord.symbol(false);
        EXPECT_EQ(read->quality, quality) << chord.symbol(false);
        EXPECT_FALSE(approximated) << chord.symbol(false);
    }
}

TEST(ChordSymbol, ApproximatesUnknownSuffixes)
{
    using Q = ChordQuality;
    // Unknown suffixes are mapped to the closest quality. For example, "9#11" becomes
    // DominantNinth, while "dim9" becomes Diminished but "dim11" becomes DiminishedSeventh.
    const std::pair<const char*, ChordQuality> cases[] = {
        {"Maj7", Q::MajorSeventh},
        {"mi7", Q::MinorSeventh},
        {"7b5", Q::HalfDiminished},
        {"9#11", Q::DominantNinth},
        {"13b9", Q::SeventhFlatNine},
        {"6add9", Q::AddNine},
        {"m(maj7)", Q::MinorMajorSeventh},
        {"+7", Q::SeventhSharpFive},
        {"add11", Q::Eleventh},
        {"sus24", Q::Sus2},
        {"xyz", Q::Major},
        {"dim9", Q::Diminished},
        {"dim11", Q::DiminishedSeventh},
        {"power", Q::Power},
        {"mi", Q::Minor},
        {"mi6", Q::MinorSixth},
        {"mi11", Q::MinorEleventh},
        {"maj7aug", Q::MajorSeventhSharpFive},
        {"Maj9", Q::MajorNinth},
        {"sus9", Q::Sus4},
        {"7sus9", Q::Eleventh},
        {"6-9", Q::SixNine},
        {"b9", Q::SeventhFlatNine},
        {"Maj", Q::Major},
    };
    for (const auto& [suffix, quality] : cases)
        EXPECT_EQ(approximateQuality(suffix), quality) << suffix;
}

// Two qualities claiming one spelling would make the exact reading depend on table order.
TEST(ChordSymbol, EverySuffixAndAliasReadsAsItsOwnQuality)
{
    for (const ChordQuality quality : allChordQualities())
    {
        // This is the exact lookup, without approximation, so each printed suffix and each alias
        // must resolve on its own.
        EXPECT_EQ(qualityFromSymbolSuffix(qualitySymbolSuffix(quality)), quality)
            << qualitySymbolSuffix(quality);
        for (const std::string_view alias : qualitySuffixAliases(quality))
            EXPECT_EQ(qualityFromSymbolSuffix(alias), quality) << alias;
    }
}

TEST(ChordSymbol, NormaliseRewritesEveryOccurrence)
{
    // Spaces and the slash in 6/9 are removed, and a special sign is rewritten as letters,
    // wherever each occurs.
    EXPECT_EQ(normaliseSymbolText("C 6/9"), "C69");
    EXPECT_EQ(normaliseSymbolText("C\u00B07"), "Cdim7");
    EXPECT_EQ(normaliseSymbolText(" a b  c "), "abc");
    // An empty needle is always found, and a needle longer than the text is never found.
    EXPECT_TRUE(contains("abc", ""));
    EXPECT_FALSE(contains("abc", "abcd"));
}

} // namespace
} // namespace lumvey

/*
 * Tests the Roman numeral code in both directions: romanNumeralFor and diatonicChord turn chords
 * or scale degrees into labels, while parseRomanNumeral and parseUserChord read typed text back
 * into a root, a quality and a label relative to a key. A key pairs a tonic pitch class with a
 * mode, and roots are pitch classes from 0 to 11. Each table lists inputs with the exact chord
 * expected, and the text streamed on failure names the row.
 */
#include "core/RomanNumerals.h"

#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

#include <climits>

namespace lumvey
{
namespace
{

using Q = ChordQuality;

constexpr Key cMajor{0, Mode::Major};
constexpr Key cMinor{0, Mode::Minor};
constexpr Key aMinor{9, Mode::Minor};

Chord chordOf(int root, ChordQuality quality)
{
    return test::chord(root, quality);
}

// Roots are measured against the major scale of the key's tonic whatever the mode: in A minor, C
// is "bIII" and C sharp is "III"; in D Dorian, C is "bVII". A quality outside the enum gets no
// suffix.
TEST(RomanNumerals, LabelsMeasureOnTheMajorScaleOfTheTonic)
{
    const struct
    {
        Key key;
        int root;
        ChordQuality quality;
        const char* label;
    } cases[] = {
        {cMajor, 2, Q::MinorSeventh, "ii7"},
        {cMajor, 7, Q::DominantSeventh, "V7"},
        {cMajor, 11, Q::HalfDiminished, "vii\u00F87"},
        {cMajor, 10, Q::Major, "bVII"},
        {cMajor, 8, Q::MajorSeventh, "bVImaj7"},
        {cMajor, 6, Q::Diminished, "bv\u00B0"},
        {cMajor, 1, Q::Major, "bII"},
        {cMajor, 3, Q::Minor, "biii"},
        {cMajor, 11, Q::DiminishedSeventh, "vii\u00B07"},
        {cMajor, 0, Q::SixNine, "I6/9"},
        {cMajor, 0, Q::MinorMajorSeventh, "imaj7"},
        {cMajor, 7, Q::SeventhSharpFive, "V7+"},
        {cMajor, 7, Q::Altered, "V7alt"},
        {cMajor, 7, Q::Power, "V5"},
        {cMajor, 2, Q::MinorEleventh, "ii11"},
        {cMajor, 5, Q::MajorSeventhSharpEleven, "IVmaj7#11"},
        {cMajor, 0, static_cast<ChordQuality>(99), "I"},
        {aMinor, 9, Q::Minor, "i"},
        {aMinor, 0, Q::Major, "bIII"},
        {aMinor, 4, Q::DominantSeventh, "V7"},
        {aMinor, 1, Q::Major, "III"},
        {cMinor, 3, Q::Major, "bIII"},
        {cMinor, 0, Q::Major, "I"},
        {Key{2, Mode::Dorian}, 0, Q::Major, "bVII"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(romanNumeralFor(chordOf(c.root, c.quality), c.key), c.label) << c.label;
}

// Only root and quality decide the label: a slash bass and an inversion still give "I".
TEST(RomanNumerals, LabelIgnoresSlashBassAndInversion)
{
    Chord chord = chordOf(0, Q::Major);
    chord.slashBass = 4;
    chord.inversion = 2;
    EXPECT_EQ(romanNumeralFor(chord, cMajor), "I");
}

// Degrees count from 0 in the key's own mode and wrap both ways, so 7 gives the tonic again and -1
// and -8 both give the seventh degree. The third degree of harmonic minor is augmented with or
// without the seventh.
TEST(RomanNumerals, DiatonicChordsStackOnTheKeysOwnMode)
{
    const struct
    {
        Key key;
        int degree;
        bool seventh;
        int root;
        ChordQuality quality;
        const char* roman;
    } cases[] = {
        {cMajor, 0, false, 0, Q::Major, "I"},
        {cMajor, 1, false, 2, Q::Minor, "ii"},
        {cMajor, 6, false, 11, Q::Diminished, "vii\u00B0"},
        {cMajor, 0, true, 0, Q::MajorSeventh, "Imaj7"},
        {cMajor, 1, true, 2, Q::MinorSeventh, "ii7"},
        {cMajor, 3, true, 5, Q::MajorSeventh, "IVmaj7"},
        {cMajor, 4, true, 7, Q::DominantSeventh, "V7"},
        {cMajor, 6, true, 11, Q::HalfDiminished, "vii\u00F87"},
        {cMajor, 7, true, 0, Q::MajorSeventh, "Imaj7"},
        {cMajor, -1, false, 11, Q::Diminished, "vii\u00B0"},
        {cMajor, -8, true, 11, Q::HalfDiminished, "vii\u00F87"},
        {cMajor, 15, false, 2, Q::Minor, "ii"},
        {aMinor, 2, false, 0, Q::Major, "bIII"},
        {aMinor, 0, false, 9, Q::Minor, "i"},
        {aMinor, 4, false, 4, Q::Minor, "v"},
        {Key{0, Mode::HarmonicMinor}, 2, true, 3, Q::Augmented, "bIII+"},
        {Key{0, Mode::HarmonicMinor}, 2, false, 3, Q::Augmented, "bIII+"},
        {Key{0, Mode::HarmonicMinor}, 0, true, 0, Q::MinorMajorSeventh, "imaj7"},
        {Key{0, Mode::HarmonicMinor}, 4, true, 7, Q::DominantSeventh, "V7"},
        {Key{0, Mode::HarmonicMinor}, 6, true, 11, Q::DiminishedSeventh, "vii\u00B07"},
        {Key{7, Mode::Mixolydian}, 6, false, 5, Q::Major, "bVII"},
    };
    for (const auto& c : cases)
    {
        const Chord chord = diatonicChord(c.key, c.degree, c.seventh);
        EXPECT_EQ(chord.root, c.root) << c.roman << " degree " << c.degree;
        EXPECT_EQ(chord.quality, c.quality) << c.roman << " degree " << c.degree;
        EXPECT_EQ(chord.roman, c.roman) << "degree " << c.degree;
        // Diatonic chords come out in root position, with no pinned inversion and no slash bass.
        EXPECT_EQ(chord.inversion, 0);
        EXPECT_FALSE(chord.inversionPinned);
        EXPECT_FALSE(chord.slashBass);
    }
}

// For every mode on tonic 5, degree + 7 and degree - 14 must give the same chord as degree itself.
TEST(RomanNumerals, DegreesWrapByOctaves)
{
    for (const Mode mode : allModes())
        for (int degree = 0; degree < 7; ++degree)
            for (const bool seventh : {false, true})
            {
                const Key key{5, mode};
                EXPECT_EQ(diatonicChord(key, degree + 7, seventh),
                          diatonicChord(key, degree, seventh))
                    << modeName(mode) << " " << degree;
                EXPECT_EQ(diatonicChord(key, degree - 14, seventh),
                          diatonicChord(key, degree, seventh))
                    << modeName(mode) << " " << degree;
            }
}

TEST(RomanNumerals, DegreesAtTheEndsOfTheIntRangeWrapToo)
{
    // Every int is a degree; the ones near the limits must not overflow on the way to the
    // third, fifth and seventh above them.
    const struct
    {
        int degree;
        int sameAs; // the degree modulo 7
    } cases[] = {
        {INT_MAX, 1},
        {INT_MAX - 3, 5},
        {INT_MIN, 5},
        {INT_MIN + 2, 0},
    };
    // INT_MAX is 7 × 306783378 + 1, so it matches degree 1; negative degrees wrap up into 0 to 6,
    // so INT_MIN matches 5 and INT_MIN + 2 matches 0.
    for (const Mode mode : {Mode::Major, Mode::HarmonicMinor})
        for (const bool seventh : {false, true})
            for (const auto& c : cases)
                EXPECT_EQ(diatonicChord(Key{3, mode}, c.degree, seventh),
                          diatonicChord(Key{3, mode}, c.sameAs, seventh))
                    << c.degree << " " << modeName(mode) << (seventh ? " seventh" : "");
}

// One parse row: text read in key, with the root, quality and stored label expected; the label can
// differ from the text, as "vii°7" is kept as "viidim7".
struct Reading
{
    const char* text;
    Key key;
    int root;
    ChordQuality quality;
    const char* roman;
};

// The case of the numeral decides major or minor whatever follows ("iii+" stays Minor), repeated
// strokes add up (IIII is the fourth degree), spaces are dropped ("I V" reads as IV), and some
// marks are rewritten in the label ("ii6/9" becomes "ii69"). In A minor roots still come from the
// A major scale, so "vi" is F sharp, 6.
TEST(RomanNumerals, ReadsNumerals)
{
    const Reading cases[] = {
        {"bVII", cMajor, 10, Q::Major, "bVII"},
        {"iim7b5", cMajor, 2, Q::HalfDiminished, "iim7b5"},
        {"imaj7", cMajor, 0, Q::MinorMajorSeventh, "imaj7"},
        {"iii+", cMajor, 4, Q::Minor, "iii+"},
        {"IIII", cMajor, 5, Q::Major, "IIII"},
        {"bbVII", cMajor, 9, Q::Major, "bbVII"},
        {"#IV", cMajor, 6, Q::Major, "#IV"},
        {"vii\u00B07", cMajor, 11, Q::DiminishedSeventh, "viidim7"},
        {"vii\u00F87", cMajor, 11, Q::HalfDiminished, "viim7b57"},
        {"vi7", cMajor, 9, Q::MinorSeventh, "vi7"},
        {"V7", cMajor, 7, Q::DominantSeventh, "V7"},
        {"ii9", cMajor, 2, Q::MinorNinth, "ii9"},
        {"V9", cMajor, 7, Q::DominantNinth, "V9"},
        {"iv6", cMajor, 5, Q::MinorSixth, "iv6"},
        {"IV6", cMajor, 5, Q::Sixth, "IV6"},
        {"ii11", cMajor, 2, Q::MinorEleventh, "ii11"},
        {"V11", cMajor, 7, Q::Eleventh, "V11"},
        {"vi13", cMajor, 9, Q::MinorThirteenth, "vi13"},
        {"V13", cMajor, 7, Q::Thirteenth, "V13"},
        {"iadd9", cMajor, 0, Q::MinorAddNine, "iadd9"},
        {"Iadd2", cMajor, 0, Q::AddNine, "Iadd2"},
        {"IVmaj7", cMajor, 5, Q::MajorSeventh, "IVmaj7"},
        {"ii6/9", cMajor, 2, Q::MinorSixth, "ii69"},
        {"V7sus4", cMajor, 7, Q::SeventhSus4, "V7sus4"},
        {"iisus2", cMajor, 2, Q::Sus2, "iisus2"},
        {"Vii", cMajor, 11, Q::Major, "Vii"},
        {"I V", cMajor, 5, Q::Major, "IV"},
        {"iv", aMinor, 2, Q::Minor, "iv"},
        {"III", aMinor, 1, Q::Major, "III"},
        {"bIII", aMinor, 0, Q::Major, "bIII"},
        {"vi", aMinor, 6, Q::Minor, "vi"},
    };
    for (const auto& c : cases)
    {
        const auto chord = parseRomanNumeral(c.text, c.key);
        ASSERT_TRUE(chord) << c.text;
        EXPECT_EQ(chord->root, c.root) << c.text;
        EXPECT_EQ(chord->quality, c.quality) << c.text;
        EXPECT_EQ(chord->roman, c.roman) << c.text;
        EXPECT_EQ(chord->inversion, 0) << c.text;
        EXPECT_FALSE(chord->inversionPinned) << c.text;
        EXPECT_FALSE(chord->slashBass) << c.text;
    }
}

// The target after the slash is read first and the part before it is built on the target's root:
// V/V/V in C is V of D, so root 9 as a dominant seventh.
TEST(RomanNumerals, ReadsAppliedChordsOnTheirTarget)
{
    const Reading cases[] = {
        {"V/vi", cMajor, 4, Q::DominantSeventh, "V/vi"},
        {"V7/V", cMajor, 2, Q::DominantSeventh, "V7/V"},
        // The form before the slash is read without the case rule.
        {"ii/V", cMajor, 9, Q::DominantSeventh, "ii/V"},
        {"viio7/V", cMajor, 6, Q::DiminishedSeventh, "viio7/V"},
        {"iim7/V", cMajor, 9, Q::MinorSeventh, "iim7/V"},
        {"V/bVII", cMajor, 5, Q::DominantSeventh, "V/bVII"},
        {"bVII/IV", cMajor, 3, Q::DominantSeventh, "bVII/IV"},
        {"V/V/V", cMajor, 9, Q::DominantSeventh, "V/V/V"},
        // The middle target does not read, so V/x is a plain G and the whole is D7.
        {"V/V/x/V", cMajor, 2, Q::DominantSeventh, "V/V/x/V"},
        {"V/iv", aMinor, 9, Q::DominantSeventh, "V/iv"},
        // A target that does not read leaves the plain numeral with the text before the slash.
        {"V/x", cMajor, 7, Q::Major, "V/x"},
        {"V7/", cMajor, 7, Q::DominantSeventh, "V7/"},
        {"ii7/foo", cMajor, 2, Q::MinorSeventh, "ii7/foo"},
    };
    for (const auto& c : cases)
    {
        const auto chord = parseRomanNumeral(c.text, c.key);
        ASSERT_TRUE(chord) << c.text;
        EXPECT_EQ(chord->root, c.root) << c.text;
        EXPECT_EQ(chord->quality, c.quality) << c.text;
        EXPECT_EQ(chord->roman, c.roman) << c.text;
        EXPECT_FALSE(chord->slashBass) << c.text;
    }
}

// Each "V/" moves the root up seven semitones, so 200000 links give 1400000 mod 12 = 8.
TEST(RomanNumerals, ReadsLongChainsOfTargets)
{
    // Model answers are outside text; a very long chain must read, not exhaust the stack.
    const int links = 200000;
    std::string text;
    for (int i = 0; i < links; ++i)
        text += "V/";
    text += "I";
    const auto chord = parseRomanNumeral(text, cMajor);
    ASSERT_TRUE(chord);
    EXPECT_EQ(chord->root, (7 * links) % 12);
    EXPECT_EQ(chord->quality, Q::DominantSeventh);
}

// Empty and blank text, lone accidentals, IX and VIII are refused even though IIII reads, as are
// chord symbols such as Am7 and C and a text that starts with a slash.
TEST(RomanNumerals, RejectsWhatIsNoNumeral)
{
    for (const char* text :
         {"", " ", "b", "#b", "ix", "IX", "VIII", "x", "Am7", "hello", "C", "/V"})
        EXPECT_FALSE(parseRomanNumeral(text, cMajor)) << '"' << text << '"';
}

// Symbols are tried first: an exact symbol keeps its reading and gets a label worked out in the
// key ("G7/B" keeps bass 11 and reads V7), a symbol whose suffix is only guessed gives way to a
// numeral ("bVII" is the numeral), and a guessed symbol that is no numeral either ("Bxyz") stays B
// major.
TEST(RomanNumerals, UserChordsReadSymbolsThenNumerals)
{
    const struct
    {
        const char* text;
        Key key;
        int root;
        ChordQuality quality;
        std::optional<int> bass;
        const char* roman;
    } cases[] = {
        {"Am7", cMajor, 9, Q::MinorSeventh, std::nullopt, "vi7"},
        {"vi7", cMajor, 9, Q::MinorSeventh, std::nullopt, "vi7"},
        // A guessed symbol suffix gives way to a numeral reading.
        {"bVII", cMajor, 10, Q::Major, std::nullopt, "bVII"},
        {"bii", cMajor, 1, Q::Minor, std::nullopt, "bii"},
        {"bVII", aMinor, 7, Q::Major, std::nullopt, "bVII"},
        // Exact symbols keep their symbol reading.
        {"B7", cMajor, 11, Q::DominantSeventh, std::nullopt, "VII7"},
        {"Bb", cMajor, 10, Q::Major, std::nullopt, "bVII"},
        {"bb", cMajor, 10, Q::Major, std::nullopt, "bVII"},
        {"Bbmaj7", aMinor, 10, Q::MajorSeventh, std::nullopt, "bIImaj7"},
        {"C/E", cMajor, 0, Q::Major, 4, "I"},
        {"G7/B", cMajor, 7, Q::DominantSeventh, 11, "V7"},
        // An approximated symbol that is no numeral either stays a symbol.
        {"Bxyz", cMajor, 11, Q::Major, std::nullopt, "VII"},
        {"#IV", cMajor, 6, Q::Major, std::nullopt, "#IV"},
        {"iv", cMajor, 5, Q::Minor, std::nullopt, "iv"},
        {"V/vi", cMajor, 4, Q::DominantSeventh, std::nullopt, "V/vi"},
    };
    for (const auto& c : cases)
    {
        const auto chord = parseUserChord(c.text, c.key);
        ASSERT_TRUE(chord) << c.text;
        EXPECT_EQ(chord->root, c.root) << c.text;
        EXPECT_EQ(chord->quality, c.quality) << c.text;
        EXPECT_EQ(chord->slashBass, c.bass) << c.text;
        EXPECT_EQ(chord->roman, c.roman) << c.text;
    }
    // Text that reads neither as a symbol nor as a numeral gives no chord.
    for (const char* text : {"", "zz", "ix", "#"})
        EXPECT_FALSE(parseUserChord(text, cMajor)) << '"' << text << '"';
}

// Each quality with a major third maps to one minor form, and added tones go with it: every
// dominant kind becomes MinorSeventh and every major-seventh kind MinorMajorSeventh. Sus4,
// Diminished, HalfDiminished, Eleventh and Power come back unchanged.
TEST(RomanNumerals, MinorThirdCounterparts)
{
    const std::pair<ChordQuality, ChordQuality> cases[] = {
        {Q::Major, Q::Minor},
        {Q::Augmented, Q::Minor},
        {Q::Sixth, Q::MinorSixth},
        {Q::SixNine, Q::MinorSixth},
        {Q::MajorSeventh, Q::MinorMajorSeventh},
        {Q::MajorSeventhSharpEleven, Q::MinorMajorSeventh},
        {Q::MajorSeventhSharpFive, Q::MinorMajorSeventh},
        {Q::DominantSeventh, Q::MinorSeventh},
        {Q::SeventhFlatNine, Q::MinorSeventh},
        {Q::SeventhSharpFive, Q::MinorSeventh},
        {Q::SeventhSharpNine, Q::MinorSeventh},
        {Q::SeventhFlatThirteen, Q::MinorSeventh},
        {Q::Altered, Q::MinorSeventh},
        {Q::AddNine, Q::MinorAddNine},
        {Q::MajorNinth, Q::MinorNinth},
        {Q::DominantNinth, Q::MinorNinth},
        {Q::MajorThirteenth, Q::MinorThirteenth},
        {Q::Thirteenth, Q::MinorThirteenth},
        {Q::Sus4, Q::Sus4},
        {Q::Diminished, Q::Diminished},
        {Q::HalfDiminished, Q::HalfDiminished},
        {Q::Eleventh, Q::Eleventh},
        {Q::Power, Q::Power},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(withMinorThird(from), to) << static_cast<int>(from);
}

} // namespace
} // namespace lumvey

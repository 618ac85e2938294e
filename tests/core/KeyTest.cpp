/*
 * Checks the pitch-class and key helpers: wrapping pitch classes into 0–11, spelling key and note
 * names, parsing mode and note names, classing modes as minor-ish, finding the relative major, and
 * listing scale tones and degree offsets. Each test drives the functions from a small table of
 * inputs and expected results, so negative, out-of-range and unknown enum values are pinned down
 * next to ordinary cases.
 */
#include "core/Key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace lumvey
{
namespace
{

TEST(Key, NormalisePitchClassWrapsBothWays)
{
    // Worked: -13 gives 11 and 25 gives 1, so the result is the remainder modulo 12 kept
    // non-negative for negative input too.
    const std::pair<int, int> cases[] = {{-1, 11}, {-12, 0}, {-13, 11}, {12, 0}, {25, 1}, {7, 7}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalisePitchClass(in), out) << in;
}

TEST(Key, KeyNamesSpellByRelativeMajor)
{
    const struct
    {
        int tonic;
        Mode mode;
        const char* name;
    } cases[] = {
        {6, Mode::Major, "Gb major"},
        {6, Mode::Minor, "F# minor"},
        {1, Mode::Major, "Db major"},
        {3, Mode::Minor, "Eb minor"},
        {10, Mode::Dorian, "Bb dorian"},
        {8, Mode::Minor, "G# minor"},
        {2, Mode::HarmonicMinor, "D harmonic minor"},
        {0, Mode::WholeTone, "C whole tone"},
        {5, Mode::Major, "F major"},
        {9, Mode::Mixolydian, "A mixolydian"},
        {0, static_cast<Mode>(40), "C major"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyName(Key{c.tonic, c.mode}), c.name);
    // C dorian and D minor have relative majors Bb and F, flat keys; A mixolydian's is D, a sharp
    // key.
    EXPECT_TRUE(keyPrefersFlats(Key{0, Mode::Dorian}));
    EXPECT_TRUE(keyPrefersFlats(Key{2, Mode::Minor}));
    EXPECT_FALSE(keyPrefersFlats(Key{9, Mode::Mixolydian}));
}

TEST(Key, ModeNamesReadBackAndAliases)
{
    for (const Mode mode : allModes())
        EXPECT_EQ(modeFromName(modeName(mode)), mode) << modeName(mode);

    EXPECT_EQ(modeFromName("Dorian"), Mode::Dorian);
    EXPECT_EQ(modeFromName("DORIAN"), Mode::Dorian);
    // Names match regardless of letter case, but surrounding spaces are not stripped.
    EXPECT_EQ(modeFromName(" dorian"), std::nullopt);
    EXPECT_EQ(modeFromName("pentatonic"), Mode::MajorPentatonic);
    EXPECT_EQ(modeFromName("natural minor"), Mode::Minor);
    EXPECT_EQ(modeFromName("whole-tone"), Mode::WholeTone);
    EXPECT_EQ(modeFromName("mixo"), Mode::Mixolydian);
    EXPECT_EQ(modeFromName(""), std::nullopt);
    // An out-of-range mode is named "major", as in keyName.
    EXPECT_EQ(modeName(static_cast<Mode>(-3)), "major");
    EXPECT_EQ(allModes().size(), 14u);
}

TEST(Key, MinorishFollowsTheParentThird)
{
    for (const Mode mode : allModes())
    {
        const int m = static_cast<int>(mode);
        // The expected set is given by the Mode enum's numeric values, so reordering the enum
        // changes which modes this test expects to be minor-ish.
        const bool expected = m == 1 || m == 2 || m == 5 || m == 6 || m == 7 || m == 8 || m == 11;
        EXPECT_EQ(modeIsMinorish(mode), expected) << m;
    }
}

TEST(Key, RelativeMajorSharesTheKeysAccidentals)
{
    // Each mode on the tonic whose relative major is C. The three scales that are no mode of the
    // major scale (harmonic and melodic minor, phrygian dominant) name the major key of the church
    // mode they alter.
    const struct
    {
        Mode mode;
        int tonic;
        bool sameNotes;
    } cases[] = {
        {Mode::Major, 0, true},           {Mode::Dorian, 2, true},
        {Mode::Phrygian, 4, true},        {Mode::Lydian, 5, true},
        {Mode::Mixolydian, 7, true},      {Mode::Minor, 9, true},
        {Mode::Locrian, 11, true},        {Mode::HarmonicMinor, 9, false},
        {Mode::MelodicMinor, 9, false},   {Mode::PhrygianDominant, 4, false},
        {Mode::MajorPentatonic, 0, true}, {Mode::MinorPentatonic, 9, true},
        {Mode::Blues, 7, true},           {Mode::WholeTone, 5, true},
    };
    for (const auto& c : cases)
        for (const int shift : {0, 1, 6, 11})
        {
            // Shifting the listed tonic by 0, 1, 6 and 11 semitones moves the relative major by
            // the same amount, e.g. dorian on 3 has relative major 1.
            const Key key{normalisePitchClass(c.tonic + shift), c.mode};
            SCOPED_TRACE(keyName(key));
            EXPECT_EQ(relativeMajorTonic(key), shift);
            std::vector<int> own = scalePitchClasses(key);
            std::vector<int> major = scalePitchClasses(Key{shift, Mode::Major});
            std::sort(own.begin(), own.end());
            std::sort(major.begin(), major.end());
            EXPECT_EQ(own == major, c.sameNotes);
        }
    // Bb dorian gives Ab (8); tonic -3 normalises to 9, A minor, whose relative major is C.
    EXPECT_EQ(relativeMajorTonic(Key{10, Mode::Dorian}), 8);
    EXPECT_EQ(relativeMajorTonic(Key{-3, Mode::Minor}), 0);
    EXPECT_EQ(relativeMajorTonic(Key{4, static_cast<Mode>(40)}), 4);
}

TEST(Key, ScalesUseParentTablesButRealTonesDiffer)
{
    EXPECT_EQ(scaleToneSemitones(Mode::Blues), (std::vector<int>{0, 3, 5, 6, 7, 10}));
    EXPECT_EQ(modeDegreeSemitones(Mode::Blues), modeDegreeSemitones(Mode::Mixolydian));
    EXPECT_EQ(scaleToneSemitones(Mode::Dorian), (std::vector<int>{0, 2, 3, 5, 7, 9, 10}));
    // C blues sounds 3, yet this is false and 5 is in C major pentatonic: isInScale tests the
    // parent table (mixolydian, major), not the sounding tones.
    EXPECT_FALSE(isInScale(Key{0, Mode::Blues}, 3));
    EXPECT_TRUE(isInScale(Key{0, Mode::MajorPentatonic}, 5));
    EXPECT_TRUE(isInScale(Key{2, Mode::Major}, -11)); // C# after normalising
    // Pitch classes come in degree order from the tonic and wrap past 11 rather than being sorted.
    EXPECT_EQ(scalePitchClasses(Key{9, Mode::Minor}), (std::vector<int>{9, 11, 0, 2, 4, 5, 7}));
    EXPECT_EQ(scaleTonePitchClasses(Key{9, Mode::MinorPentatonic}),
              (std::vector<int>{9, 0, 2, 4, 7}));
}

TEST(Key, DegreeSemitonesReachOtherOctaves)
{
    // Degrees past the seventh add octaves: degree 9 is degree 2 (4) plus 12, giving 16; degree -8
    // is degree 6 (11) minus 24, giving -13.
    const std::pair<int, int> major[] = {{0, 0},   {6, 11},   {7, 12},  {9, 16},
                                         {-1, -1}, {-7, -12}, {-8, -13}};
    for (const auto& [degree, semitones] : major)
        EXPECT_EQ(degreeSemitones(Mode::Major, degree), semitones) << degree;
    EXPECT_EQ(degreeSemitones(Mode::Minor, 2), 3);
    EXPECT_EQ(degreeSemitones(Mode::Phrygian, 7), 12);
}

TEST(Key, NoteNames)
{
    EXPECT_EQ(noteName(10, true), "Bb");
    EXPECT_EQ(noteName(10, false), "A#");
    EXPECT_EQ(noteName(-2, true), "Bb");
    const struct
    {
        int note;
        bool flats;
        const char* name;
    } midi[] = {{60, false, "C4"},  {61, false, "C#4"}, {61, true, "Db4"}, {0, false, "C-1"},
                {127, false, "G9"}, {21, false, "A0"},  {-1, false, "B-1"}};
    for (const auto& c : midi)
        EXPECT_EQ(midiNoteName(c.note, c.flats), c.name) << c.note;
}

TEST(Key, PitchClassFromName)
{
    // Accidentals stack (Cbbb is 0 minus 3, wrapping to 9); s and f count as sharp and flat; the
    // letter may be lower case, but an upper-case B accidental, trailing space or H is rejected.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"Bb", 10},
        {"bb", 10},
        {"Cb", 11},
        {"E#", 5},
        {"Fs", 6},
        {"Ebb", 2},
        {"B#", 0},
        {"Cbbb", 9},
        {"Gf", 6},
        {"H", std::nullopt},
        {"C ", std::nullopt},
        {"CB", std::nullopt},
        {"", std::nullopt},
        {"1", std::nullopt},
    };
    for (const auto& [text, pc] : cases)
        EXPECT_EQ(pitchClassFromName(text), pc) << text;
}

} // namespace
} // namespace lumvey

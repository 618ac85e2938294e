#include "core/ChordIdentification.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

using Q = ChordQuality;

constexpr Key cMajor{0, Mode::Major};

TEST(ChordIdentification, NamesNotesByBestScore)
{
    const struct
    {
        std::vector<int> notes;
        Key key;
        int root;
        ChordQuality quality;
        std::optional<int> bass;
        const char* roman;
    } cases[] = {
        {{60, 64, 67}, cMajor, 0, Q::Major, std::nullopt, "I"},
        {{67, 60, 64}, cMajor, 0, Q::Major, std::nullopt, "I"},
        // C6 over its root (126) beats A minor seventh over C (118).
        {{48, 57, 64, 67}, cMajor, 0, Q::Sixth, std::nullopt, "I6"},
        {{57, 60, 64, 67}, cMajor, 9, Q::MinorSeventh, std::nullopt, "vi7"},
        // The fifth may be left out.
        {{60, 64, 70}, cMajor, 0, Q::DominantSeventh, std::nullopt, "I7"},
        {{60, 62}, cMajor, 0, Q::Sus2, std::nullopt, "Isus2"},
        {{60, 67}, cMajor, 0, Q::Power, std::nullopt, "I5"},
        {{64, 67, 72}, cMajor, 0, Q::Major, 4, "I"},
        {{47, 55, 59, 62}, cMajor, 7, Q::Major, 11, "V"},
        {{59, 67, 74}, cMajor, 7, Q::Major, 11, "V"},
        // Symmetric chords take the bass as their root.
        {{64, 68, 72}, cMajor, 4, Q::Augmented, std::nullopt, "III+"},
        {{68, 72, 76}, cMajor, 8, Q::Augmented, std::nullopt, "bVI+"},
        // An exact fit (A minor ninth) beats a root on the bass with a tone too many.
        {{60, 64, 67, 69, 71}, cMajor, 9, Q::MinorNinth, 0, "vi9"},
        // One tone outside the chord is tolerated.
        {{60, 64, 67, 70, 66}, cMajor, 0, Q::DominantSeventh, std::nullopt, "I7"},
        {{62, 65, 69, 72, 76}, cMajor, 2, Q::MinorNinth, std::nullopt, "ii9"},
        {{-12, 4, 7}, cMajor, 0, Q::Major, std::nullopt, "I"},
        {{45, 60, 64}, Key{9, Mode::Minor}, 9, Q::Minor, std::nullopt, "i"},
    };
    for (const auto& c : cases)
    {
        const auto chord = identifyChord(c.notes, c.key);
        ASSERT_TRUE(chord) << c.roman;
        EXPECT_EQ(chord->root, c.root) << c.roman;
        EXPECT_EQ(chord->quality, c.quality) << c.roman;
        EXPECT_EQ(chord->slashBass, c.bass) << c.roman;
        EXPECT_EQ(chord->roman, c.roman);
        EXPECT_EQ(chord->inversion, 0);
        EXPECT_FALSE(chord->inversionPinned);
    }
}

TEST(ChordIdentification, KeyThenEarlierRootBreaksTies)
{
    // E G A C over E: C6 and A minor seventh fit equally well and neither root is the bass.
    const std::vector<int> notes{64, 67, 69, 72};
    const struct
    {
        Key key;
        int root;
        ChordQuality quality;
    } cases[] = {
        {cMajor, 0, Q::Sixth},                     // both roots in the scale: the lower one
        {Key{9, Mode::Major}, 9, Q::MinorSeventh}, // C is outside A major
        {Key{0, Mode::Minor}, 0, Q::Sixth},        // A is outside C minor
    };
    for (const auto& c : cases)
    {
        const auto chord = identifyChord(notes, c.key);
        ASSERT_TRUE(chord);
        EXPECT_EQ(chord->root, c.root);
        EXPECT_EQ(chord->quality, c.quality);
        EXPECT_EQ(chord->slashBass, 4);
    }
}

TEST(ChordIdentification, RefusesWhatNamesNoChord)
{
    const std::vector<int> cases[] = {
        {}, {60}, {60, 60, 72}, {60, 61, 62, 63}, {60, 61},
    };
    for (const auto& notes : cases)
        EXPECT_FALSE(identifyChord(notes, cMajor)) << notes.size();
}

} // namespace
} // namespace lumvey

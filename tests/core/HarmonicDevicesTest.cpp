/*
 * Tests applyDevice, which rewrites one chord of a progression to apply a harmonic device and
 * reports whether it did. Each table case derives a seed from the random draws it expects and runs
 * the device once on a copy of its chords. It then checks the number of draws taken, which slot
 * changed and into what root and quality, and that every other slot is untouched. A second test
 * checks which of a chord's inversion, inversion pin and slash bass survive each kind of change.
 */
#include "core/HarmonicDevices.h"

#include "tests/core/SeedSearch.h"
#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

using test::chord;
using test::Draw;
using test::drawsTaken;
using test::fails;
using test::holds;
using test::lowBit;
using test::seedFor;
using Q = ChordQuality;
using D = HarmonicDevice;

// Pitch classes in semitones from C. D is already the HarmonicDevice alias, so D natural is
// written Dn.
constexpr int C = 0, Db = 1, Dn = 2, Eb = 3, E = 4, F = 5, Fs = 6, G = 7, Ab = 8, A = 9, Bb = 10,
              B = 11;
const Key cMajor{C, Mode::Major};
const Key aMinor{A, Mode::Minor};

// Builds a progression in the given order from root and quality pairs through test::chord.
std::vector<Chord> chords(std::initializer_list<std::pair<int, ChordQuality>> list)
{
    std::vector<Chord> result;
    for (const auto& [root, quality] : list)
        result.push_back(chord(root, quality));
    return result;
}

// Shared fixtures: C Am F G and C F G C in C major, and the cadence Am Dm Em Am in A minor.
const auto cAmFG = chords({{C, Q::Major}, {A, Q::Minor}, {F, Q::Major}, {G, Q::Major}});
const auto cFGC = chords({{C, Q::Major}, {F, Q::Major}, {G, Q::Major}, {C, Q::Major}});
const auto minorCadence = chords({{A, Q::Minor}, {Dn, Q::Minor}, {E, Q::Minor}, {A, Q::Minor}});

// One device application: which way the draws go, which slot changes into what.
struct DeviceCase
{
    const char* name;
    std::vector<Chord> chords;
    D device;
    Key key;
    std::vector<Draw> draws;
    int slot; // -1: refused, nothing changes
    int root;
    ChordQuality quality;
    // How many draws the device must take from the generator: 0 where it has only one choice or
    // none.
    int drawsUsed;
};

TEST(HarmonicDevices, ApplyDevice)
{
    // Copies with a seventh at the slot a device will change, so the tests can check that the
    // seventh carries into the new chord.
    auto withSeventhAtTwo = cFGC;
    withSeventhAtTwo[2].quality = Q::DominantSeventh;
    auto minorSevenEnd = minorCadence;
    minorSevenEnd[3].quality = Q::MinorSeventh;

    // In C F G C the Neapolitan replaces G, the chord before the last, with Db, and a dominant
    // seventh there becomes a Db major seventh. In C Am F G a secondary dominant fits at slot 1
    // (C7 before F) or slot 2 (D7 before G), so one draw picks between them; with a single
    // candidate no draw is taken. A tritone substitute puts Db7 for G7 and F7 for B diminished.
    // Borrowed bVI first draws a 0.6 chance for the last middle slot, and only when that fails
    // does a second draw pick the slot.
    const DeviceCase cases[] = {
        // Neapolitan: always just before the last chord.
        {"Neapolitan", cFGC, D::Neapolitan, cMajor, {}, 2, Db, Q::Major, 0},
        {"Neapolitan seventh",
         withSeventhAtTwo,
         D::Neapolitan,
         cMajor,
         {},
         2,
         Db,
         Q::MajorSeventh,
         0},
        {"Neapolitan needs a middle",
         chords({{C, Q::Major}, {G, Q::Major}}),
         D::Neapolitan,
         cMajor,
         {},
         -1,
         0,
         Q::Major,
         0},
        // Picardy third: only a minor key ending on its tonic.
        {"Picardy", minorCadence, D::PicardyThird, aMinor, {}, 3, A, Q::Major, 0},
        {"Picardy seventh", minorSevenEnd, D::PicardyThird, aMinor, {}, 3, A, Q::MajorSeventh, 0},
        {"Picardy in a major key", minorCadence, D::PicardyThird, cMajor, {}, -1, 0, Q::Major, 0},
        {"Picardy off the tonic",
         chords({{A, Q::Minor}, {E, Q::Minor}}),
         D::PicardyThird,
         aMinor,
         {},
         -1,
         0,
         Q::Major,
         0},
        // Secondary dominant: before a diatonic chord that is not the tonic.
        {"V7/IV", cAmFG, D::SecondaryDominant, cMajor, {lowBit(0)}, 1, C, Q::DominantSeventh, 1},
        {"V7/V", cAmFG, D::SecondaryDominant, cMajor, {lowBit(1)}, 2, Dn, Q::DominantSeventh, 1},
        {"single candidate draws nothing",
         chords({{C, Q::Major}, {A, Q::Minor}, {F, Q::Major}, {C, Q::Major}}),
         D::SecondaryDominant,
         cMajor,
         {},
         1,
         C,
         Q::DominantSeventh,
         0},
        {"already applied and before the tonic",
         chords({{C, Q::Major}, {Dn, Q::DominantSeventh}, {G, Q::Major}, {C, Q::Major}}),
         D::SecondaryDominant,
         cMajor,
         {},
         -1,
         0,
         Q::Major,
         0},
        {"not before a dominant seventh",
         chords(
             {{C, Q::Major}, {F, Q::Major}, {G, Q::DominantSeventh}, {A, Q::Minor}, {C, Q::Major}}),
         D::SecondaryDominant,
         cMajor,
         {},
         2,
         E,
         Q::DominantSeventh,
         0},
        {"not before a chord outside the key",
         chords({{C, Q::Major}, {A, Q::Minor}, {Eb, Q::Major}, {F, Q::Major}, {C, Q::Major}}),
         D::SecondaryDominant,
         cMajor,
         {},
         2,
         C,
         Q::DominantSeventh,
         0},
        // Tritone substitution: dominant sevenths and dominant-function chords.
        {"tritone of V7",
         chords({{C, Q::Major}, {G, Q::DominantSeventh}, {C, Q::Major}}),
         D::TritoneSubstitution,
         cMajor,
         {},
         1,
         Db,
         Q::DominantSeventh,
         0},
        {"tritone of vii",
         chords({{C, Q::Major}, {B, Q::Diminished}, {C, Q::Major}}),
         D::TritoneSubstitution,
         cMajor,
         {},
         1,
         F,
         Q::DominantSeventh,
         0},
        {"tritone chooses among dominants",
         chords({{C, Q::Major}, {G, Q::DominantSeventh}, {B, Q::Diminished}, {C, Q::Major}}),
         D::TritoneSubstitution,
         cMajor,
         {lowBit(1)},
         2,
         F,
         Q::DominantSeventh,
         1},
        {"tritone finds no dominant",
         chords({{C, Q::Major}, {Dn, Q::Minor}, {F, Q::Major}, {C, Q::Major}}),
         D::TritoneSubstitution,
         cMajor,
         {},
         -1,
         0,
         Q::Major,
         0},
        // Passing diminished: a half step below a diatonic chord.
        {"passing into V",
         cFGC,
         D::PassingDiminished,
         cMajor,
         {lowBit(0)},
         1,
         Fs,
         Q::DiminishedSeventh,
         1},
        {"passing into I",
         cFGC,
         D::PassingDiminished,
         cMajor,
         {lowBit(1)},
         2,
         B,
         Q::DiminishedSeventh,
         1},
        {"passing skips a non-diatonic target",
         chords({{C, Q::Major}, {A, Q::Minor}, {Eb, Q::Major}, {C, Q::Major}}),
         D::PassingDiminished,
         cMajor,
         {},
         2,
         B,
         Q::DiminishedSeventh,
         0},
        {"passing not into a diminished seventh",
         chords({{C, Q::Major}, {A, Q::Minor}, {B, Q::DiminishedSeventh}, {C, Q::Major}}),
         D::PassingDiminished,
         cMajor,
         {},
         2,
         B,
         Q::DiminishedSeventh,
         0},
        // Borrowed iv: prefers IV, then ii, then any middle chord.
        {"borrowed iv on IV", cAmFG, D::BorrowedFour, cMajor, {}, 2, F, Q::Minor, 0},
        {"borrowed iv on ii",
         chords({{C, Q::Major}, {Dn, Q::MinorSeventh}, {G, Q::Major}, {C, Q::Major}}),
         D::BorrowedFour,
         cMajor,
         {},
         1,
         F,
         Q::MinorSeventh,
         0},
        {"borrowed iv anywhere",
         chords({{C, Q::Major}, {E, Q::Minor}, {A, Q::Minor}, {C, Q::Major}}),
         D::BorrowedFour,
         cMajor,
         {lowBit(1)},
         2,
         F,
         Q::Minor,
         1},
        {"borrowed iv needs a middle",
         chords({{C, Q::Major}, {F, Q::Major}}),
         D::BorrowedFour,
         cMajor,
         {},
         -1,
         0,
         Q::Major,
         0},
        // Borrowed bVI: mostly the last middle slot.
        {"bVI late", cAmFG, D::BorrowedFlatSix, cMajor, {holds(0.6)}, 2, Ab, Q::Major, 1},
        {"bVI picked",
         cAmFG,
         D::BorrowedFlatSix,
         cMajor,
         {fails(0.6), lowBit(0)},
         1,
         Ab,
         Q::Major,
         2},
        {"borrowed iv in a minor key is bVI",
         minorCadence,
         D::BorrowedFour,
         aMinor,
         {holds(0.6)},
         2,
         F,
         Q::Major,
         1},
        {"bVI needs a middle",
         chords({{C, Q::Major}, {F, Q::Major}}),
         D::BorrowedFlatSix,
         cMajor,
         {},
         -1,
         0,
         Q::Major,
         0},
        // Refusals common to every device.
        {"unknown device", cFGC, static_cast<D>(7), cMajor, {}, -1, 0, Q::Major, 0},
        {"one chord", chords({{A, Q::Minor}}), D::PicardyThird, aMinor, {}, -1, 0, Q::Major, 0},
    };
    for (const DeviceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto seed = seedFor(c.draws);
        // A fresh generator per case, so the draws counted belong to this case alone.
        Rng rng(seed);
        auto list = c.chords;
        // The device works on a copy, so the case's own chords stay available for comparison.
        const bool changed = applyDevice(list, c.device, c.key, rng);
        EXPECT_EQ(drawsTaken(rng, seed), c.drawsUsed);
        EXPECT_EQ(changed, c.slot >= 0);
        for (size_t i = 0; i < list.size(); ++i)
        {
            // Every slot except the changed one must equal the input; with slot -1 that means
            // every slot.
            if (static_cast<int>(i) != c.slot)
            {
                EXPECT_EQ(list[i], c.chords[i]) << "slot " << i;
                continue;
            }
            EXPECT_EQ(list[i].root, c.root);
            EXPECT_EQ(list[i].quality, c.quality);
            // The changed chord must carry a Roman numeral name rather than an empty one.
            EXPECT_FALSE(list[i].roman.empty());
        }
    }
}

// A chord with every extra a device might drop: second inversion, a pinned inversion and a slash
// bass on G.
Chord dressed(int root, ChordQuality quality)
{
    Chord c = chord(root, quality);
    c.inversion = 2;
    c.inversionPinned = true;
    c.slashBass = G;
    return c;
}

TEST(HarmonicDevices, WhatChangedChordsKeep)
{
    // Borrowed chords move to root position and lose a slash bass; the user's pin stays.
    auto borrowed =
        std::vector<Chord>{chord(C, Q::Major), dressed(F, Q::Major), chord(C, Q::Major)};
    // One generator serves all three calls; the checks look only at the attributes of the changed
    // chord.
    Rng rng(1);
    ASSERT_TRUE(applyDevice(borrowed, D::BorrowedFour, cMajor, rng));
    EXPECT_EQ(borrowed[1].inversion, 0);
    EXPECT_TRUE(borrowed[1].inversionPinned);
    EXPECT_FALSE(borrowed[1].slashBass);
    EXPECT_EQ(borrowed[1].roman, "iv");

    // Inserted chords are new: nothing of the replaced chord survives.
    auto neapolitan =
        std::vector<Chord>{chord(C, Q::Major), dressed(G, Q::Major), chord(C, Q::Major)};
    ASSERT_TRUE(applyDevice(neapolitan, D::Neapolitan, cMajor, rng));
    EXPECT_EQ(neapolitan[1].inversion, 0);
    EXPECT_FALSE(neapolitan[1].inversionPinned);
    EXPECT_FALSE(neapolitan[1].slashBass);
    EXPECT_EQ(neapolitan[1].roman, "bII");

    // The Picardy third only changes the third: pin and slash bass stay.
    auto picardy = std::vector<Chord>{chord(E, Q::Major), dressed(A, Q::Minor)};
    ASSERT_TRUE(applyDevice(picardy, D::PicardyThird, aMinor, rng));
    // Even here the inversion is reset to 0.
    EXPECT_EQ(picardy[1].quality, Q::Major);
    EXPECT_EQ(picardy[1].inversion, 0);
    EXPECT_TRUE(picardy[1].inversionPinned);
    EXPECT_EQ(picardy[1].slashBass, G);
    EXPECT_EQ(picardy[1].roman, "I");
}

} // namespace
} // namespace lumvey

/*
 * Pins down the built-in preset list returned by progressionPresets(): its order, ids, names,
 * numerals, modes, genres, families and chord patterns, plus description text, labels and
 * findPreset lookup. The presetRows table holds the expected state with one row per menu index.
 * patternText flattens a preset's chords into the same compact form, so a whole pattern compares
 * as one string. Further tests check formatting rules that every preset must meet, and that lookup
 * matches ids byte for byte.
 */
#include "core/Presets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace lumvey
{
namespace
{

// A preset's pattern in the compact form of the reference table: "I 1, V 1 +11, vi 0.5".
std::string patternText(const ProgressionPreset& preset)
{
    std::string text;
    for (const PresetChord& chord : preset.chords)
    {
        // A separator goes before every chord but the first.
        if (!text.empty())
            text += ", ";
        char bars[16];
        // %g prints weights in their shortest form, so 1.0 reads "1", 0.5 reads "0.5" and 2.0
        // reads "2", as the table writes them.
        std::snprintf(bars, sizeof bars, "%g", chord.bars);
        text += chord.roman + " " + bars;
        // An offset of -1 means no slash bass and is left out; 0 to 11 is written as "+n", as in
        // descending-bass's "V 1 +11".
        if (chord.bassOffset >= 0)
            text += " +" + std::to_string(chord.bassOffset);
    }
    return text;
}

// numerals is the display text used in labels and may contain ♭, ø and parentheses, while pattern
// uses the ASCII numerals the presets store, such as bVI and iim7b5.
struct PresetRow
{
    int position;
    const char* id;
    const char* name;
    const char* numerals;
    Mode mode;
    Genre genre;
    const char* pattern;
};

// Every row as the menu, saved sequences and exported file names know it.
const PresetRow presetRows[] = {
    {0, "axis", "Axis", "I–V–vi–IV", Mode::Major, Genre::Pop, "I 1, V 1, vi 1, IV 1"},
    {1, "axis-vi", "Sensitive female", "vi–IV–I–V", Mode::Major, Genre::Pop,
     "vi 1, IV 1, I 1, V 1"},
    {2, "minor-anthem", "Axis, minor rotation", "i–♭VI–♭III–♭VII", Mode::Minor, Genre::Trance,
     "i 1, bVI 1, bIII 1, bVII 1"},
    {3, "fifties", "'50s progression", "I–vi–IV–V", Mode::Major, Genre::Pop,
     "I 1, vi 1, IV 1, V 1"},
    {4, "i-vi-ii-v", "I–vi–ii–V", "I–vi–ii–V", Mode::Major, Genre::Pop, "I 1, vi 1, ii 1, V 1"},
    {5, "three-chord", "Three-chord trick", "I–IV–V", Mode::Major, Genre::Rock, "I 1, IV 1, V 2"},
    {6, "royal-road", "Royal Road", "IVmaj7–V7–iii7–vi", Mode::Major, Genre::Rnb,
     "IVmaj7 1, V7 1, iii7 1, vi 1"},
    {7, "aeolian-vamp", "Aeolian vamp", "i–♭VII–♭VI–♭VII", Mode::Minor, Genre::Rock,
     "i 1, bVII 1, bVI 1, bVII 1"},
    {8, "dorian-vamp", "Dorian vamp", "i7–IV7", Mode::Dorian, Genre::Lofi, "i7 1, IV7 1"},
    {9, "minor-ninth-pendulum", "Minor-ninth pendulum", "i9–iv9", Mode::Minor, Genre::MelodicHouse,
     "i9 2, iv9 2"},
    {10, "one-chord-stab", "One-chord stab", "i7", Mode::Minor, Genre::MelodicHouse, "i7 1"},
    {11, "parallel-stabs", "Parallel minor stabs", "i–v–iv–v–♭vi–♭vii", Mode::Minor,
     Genre::MelodicHouse, "i 1, v 0.5, iv 0.5, v 1, bvi 0.5, bvii 0.5"},
    {12, "can-you-feel-it", "Can You Feel It", "♭VImaj7–♭VII–i–i7", Mode::Minor,
     Genre::MelodicHouse, "bVImaj7 1, bVII 1, i 1, i7 1"},
    {13, "minor-eleventh-drift", "Minor-eleventh drift", "i11–♭VImaj7", Mode::Minor,
     Genre::MelodicHouse, "i11 2, bVImaj7 2"},
    {14, "two-five-one", "Two-five-one", "ii7–V7–Imaj7", Mode::Major, Genre::Jazz,
     "ii7 1, V7 1, Imaj7 2"},
    {15, "minor-two-five-one", "Minor two-five-one", "iiø7–V7–i7", Mode::Minor, Genre::Jazz,
     "iim7b5 1, V7 1, i7 2"},
    {16, "tritone-cadence", "Tritone substitute", "ii7–♭II7–Imaj7", Mode::Major, Genre::Jazz,
     "ii7 1, bII7 1, Imaj7 2"},
    {17, "backdoor", "Backdoor", "iv7–♭VII7–Imaj7", Mode::Major, Genre::Jazz,
     "iv7 1, bVII7 1, Imaj7 2"},
    {18, "rhythm-changes", "Rhythm changes A", "I6–vi7–ii7–V7–iii7–VI7–ii7–V7", Mode::Major,
     Genre::Jazz, "I6 0.5, vi7 0.5, ii7 0.5, V7 0.5, iii7 0.5, VI7 0.5, ii7 0.5, V7 0.5"},
    {19, "mixolydian-rock", "Double plagal", "I–♭VII–IV–I", Mode::Mixolydian, Genre::Rock,
     "I 1, bVII 1, IV 1, I 1"},
    {20, "flat-six-seven", "Mario cadence", "♭VI–♭VII–I", Mode::Major, Genre::Rock,
     "bVI 1, bVII 1, I 2"},
    {21, "minor-plagal", "Minor plagal", "I–IV–iv–I", Mode::Major, Genre::Pop,
     "I 1, IV 1, iv 1, I 1"},
    {22, "five-four-one", "V–IV–I turnaround", "V–IV–I", Mode::Mixolydian, Genre::Blues,
     "V 1, IV 1, I 2"},
    {23, "circle", "Circle of fifths", "vi7–ii7–V7–Imaj7", Mode::Major, Genre::Jazz,
     "vi7 1, ii7 1, V7 1, Imaj7 1"},
    {24, "ragtime", "Ragtime progression", "III7–VI7–II7–V7–I", Mode::Major, Genre::Jazz,
     "III7 1, VI7 1, II7 0.5, V7 0.5, I 1"},
    {25, "brellis", "Brellis bridge", "I7–IV7–ii7–V7", Mode::Major, Genre::Jazz,
     "I7 2, IV7 2, ii7 2, V7 2"},
    {26, "hey-joe", "Fifths up to the tonic", "♭VI–♭III–♭VII–IV–I", Mode::Mixolydian, Genre::Rock,
     "bVI 0.5, bIII 0.5, bVII 0.5, IV 0.5, I 2"},
    {27, "varnel", "Varnel changes", "Imaj7–♭III7–♭VImaj7–VII7–IIImaj7–V7", Mode::Major,
     Genre::Jazz, "Imaj7 0.5, bIII7 0.5, bVImaj7 0.5, VII7 0.5, IIImaj7 0.5, V7 0.5, Imaj7 1"},
    {28, "andalusian", "Andalusian cadence", "i–♭VII–♭VI–V", Mode::Minor, Genre::Cinematic,
     "i 1, bVII 1, bVI 1, V 1"},
    {29, "hotel-california", "Hotel California", "i–V–♭VII–IV–♭VI–♭III–iv–V", Mode::Minor,
     Genre::Rock, "i 1, V 1, bVII 1, IV 1, bVI 1, bIII 1, iv 1, V 1"},
    {30, "ostley", "Ostley's Canon", "I–V–vi–iii–IV–I–IV–V", Mode::Major, Genre::Pop,
     "I 1, V 1, vi 1, iii 1, IV 1, I 1, IV 1, V 1"},
    {31, "descending-bass", "Descending bass", "I–V/7–vi–vi/5–IV–I/3–ii–V", Mode::Major,
     Genre::Cinematic, "I 1, V 1 +11, vi 1, vi 1 +7, IV 1, I 1 +4, ii 1, V 1"},
    {32, "minor-line-cliche", "Minor line cliché", "i–i(maj7)–i7–i6", Mode::Minor, Genre::Jazz,
     "i 1, imMaj7 1, i7 1, i6 1"},
    {33, "creep", "Major III to minor iv", "I–III–IV–iv", Mode::Major, Genre::Rock,
     "I 1, III 1, IV 1, iv 1"},
    {34, "neapolitan", "Neapolitan drift", "Imaj7–♭IImaj7", Mode::Major, Genre::Ambient,
     "Imaj7 2, bIImaj7 2"},
    {35, "just-the-two", "Just the Two of Us", "IVmaj7–III7–vi7–v7–I7", Mode::Major, Genre::Rnb,
     "IVmaj7 1, III7 1, vi7 1, v7 0.5, I7 0.5"},
    {36, "twelve-bar", "Twelve-bar form", "I7–IV7–I7–V7", Mode::Mixolydian, Genre::Blues,
     "I7 1, I7 1, I7 1, I7 1, IV7 1, IV7 1, I7 1, I7 1, V7 1, IV7 1, I7 1, V7 1"},
    {37, "eight-bar", "Eight-bar form", "I7–V7–IV7–I7–V7", Mode::Mixolydian, Genre::Blues,
     "I7 1, V7 1, IV7 1, IV7 1, I7 1, V7 1, I7 1, V7 1"},
    {38, "tamsel-changes", "Tamsel changes", "Imaj7–viiø7–III7–vi7–II7…", Mode::Major, Genre::Jazz,
     "Imaj7 1, viim7b5 0.5, III7 0.5, vi7 0.5, II7 0.5, v7 0.5, I7 0.5, IV7 1, iv7 0.5, bVII7 0.5, "
     "iii7 0.5, VI7 0.5, biii7 0.5, bVI7 0.5, ii7 1, V7 1, Imaj7 0.5, VI7 0.5, ii7 0.5, V7 0.5"},
    {39, "folia", "La Folia", "i–V–i–♭VII–♭III–♭VII–i–V", Mode::Minor, Genre::Cinematic,
     "i 1, V 1, i 1, bVII 1, bIII 1, bVII 1, i 1, V 1, i 1, V 1, i 1, bVII 1, bIII 1, bVII 1, i "
     "0.5, V 0.5, i 1"},
    {40, "romanesca", "Romanesca", "♭III–♭VII–i–V", Mode::Minor, Genre::Cinematic,
     "bIII 1, bVII 1, i 1, V 1, bIII 1, bVII 1, i 0.5, V 0.5, i 1"},
    {41, "passamezzo-antico", "Passamezzo antico", "i–♭VII–i–V–♭III–♭VII–i–V", Mode::Minor,
     Genre::Cinematic, "i 1, bVII 1, i 1, V 1, bIII 1, bVII 1, i 0.5, V 0.5, i 1"},
    {42, "passamezzo-moderno", "Passamezzo moderno", "I–IV–I–V–I–IV–I–V", Mode::Major, Genre::Folk,
     "I 1, IV 1, I 1, V 1, I 1, IV 1, I 0.5, V 0.5, I 1"},
};

TEST(Presets, ListHoldsEveryRowInMenuOrder)
{
    const auto& presets = progressionPresets();
    // The row count must equal the list size, so a preset without a row, or a row without a
    // preset, fails here.
    ASSERT_EQ(presets.size(), std::size(presetRows));
    for (const PresetRow& row : presetRows)
    {
        // row.position, not the order of the table, selects the preset, so each row states the
        // menu index it must hold.
        const ProgressionPreset& preset = presets[static_cast<size_t>(row.position)];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(preset.id, row.id);
        EXPECT_EQ(preset.name, row.name);
        EXPECT_EQ(preset.numerals, row.numerals);
        EXPECT_EQ(preset.mode, row.mode);
        EXPECT_EQ(preset.genre, row.genre);
        // One string comparison checks every chord's numeral, weight and bass offset; three-chord,
        // for instance, must read "I 1, IV 1, V 2".
        EXPECT_EQ(patternText(preset), row.pattern);
    }
    // A second call must return the very same object, compared by address.
    EXPECT_EQ(&progressionPresets(), &presets) << "the list must be built once and shared";
}

TEST(Presets, FamiliesAreContiguousRuns)
{
    const struct
    {
        const char* family;
        int first;
        int last;
    } runs[] = {
        {"Loops and vamps", 0, 8},
        {"Club loops", 9, 13},
        {"Cadences and turnarounds", 14, 22},
        {"Root-motion cycles", 23, 27},
        {"Descending lines", 28, 32},
        {"Borrowed and chromatic", 33, 35},
        {"Forms and grounds", 36, 42},
    };
    const auto& presets = progressionPresets();
    // The seven runs cover indices 0 through 42 with no gaps, so every preset belongs to exactly
    // one of these families.
    for (const auto& run : runs)
        for (int i = run.first; i <= run.last; ++i)
            EXPECT_EQ(presets[static_cast<size_t>(i)].family, run.family) << i;
}

TEST(Presets, IdsAreUniqueLowerCaseAndPatternsWellFormed)
{
    std::set<std::string> ids;
    for (const ProgressionPreset& preset : progressionPresets())
    {
        SCOPED_TRACE(preset.id);
        // std::set::insert reports false in .second for an id already seen.
        EXPECT_TRUE(ids.insert(preset.id).second) << "duplicate id";
        // Ids may contain only a to z and hyphens; capitals, digits and spaces all fail.
        for (const char c : preset.id)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '-') << c;
        EXPECT_FALSE(preset.description.empty());
        // Descriptions serve as tooltips: non-empty and without a final full stop, though a full
        // stop may appear inside, as in one-chord-stab's.
        EXPECT_NE(preset.description.back(), '.') << "tooltips carry no closing full stop";
        ASSERT_FALSE(preset.chords.empty());
        // A pattern holds one to 20 chords; tamsel-changes sits at the limit of 20.
        EXPECT_LE(preset.chords.size(), 20u);
        for (const PresetChord& chord : preset.chords)
        {
            // Every weight must be positive, and every bass offset is either -1 for none or 0 to
            // 11.
            EXPECT_GT(chord.bars, 0.0);
            EXPECT_GE(chord.bassOffset, -1);
            EXPECT_LE(chord.bassOffset, 11);
            // Each byte is read as unsigned, so any UTF-8 byte of 0x80 or above fails and numerals
            // stay plain ASCII.
            for (const unsigned char c : chord.roman)
                EXPECT_LT(c, 0x80) << "romans are plain ASCII: " << chord.roman;
        }
    }
}

TEST(Presets, QuotedDescriptionsAreExact)
{
    // Descriptions containing non-ASCII letters, escaped quotes and an inner sentence break must
    // match exactly.
    const std::pair<const char*, const char*> cases[] = {
        {"minor-anthem", "The same four chords heard from the minor tonic"},
        {"royal-road", "Ōdō shinkō, the most-used progression in Japanese pop"},
        {"minor-ninth-pendulum",
         "Two minor-ninth pads swinging back and forth, the backbone of deep house"},
        {"one-chord-stab", "A single minor-seventh stab that never moves: dub and Detroit techno. "
                           "Pair it with Arp or Legato"},
        {"parallel-stabs",
         "One minor chord shape moved around the keys, as on early chord-memory synths"},
        {"minor-eleventh-drift", "A wide minor-eleventh pad easing onto the major sixth and back"},
        {"tritone-cadence",
         "The two-five-one with its dominant a tritone away, sliding down by half steps"},
        {"backdoor", "The \"back door\" home, from the minor four instead of the five"},
        {"five-four-one", "The backwards cadence that closes a twelve-bar chorus"},
        {"brellis", "A standard bridge: tonic turned dominant, then back round"},
        {"twelve-bar", "The twelve-bar chorus behind countless songs since the 1910s"},
        {"romanesca", "A Renaissance ground bass for singing and improvising over"},
        {"passamezzo-moderno", "The major Renaissance ground, ancestor of much dance music"},
    };
    for (const auto& [id, description] : cases)
    {
        const ProgressionPreset* preset = findPreset(id);
        // A missing id ends the test at the ASSERT before the pointer is dereferenced.
        ASSERT_NE(preset, nullptr) << id;
        EXPECT_EQ(preset->description, description) << id;
    }
}

TEST(Presets, LabelIsNameThenNumeralsInParentheses)
{
    const std::pair<const char*, const char*> cases[] = {
        {"axis", "Axis (I–V–vi–IV)"},
        {"tamsel-changes", "Tamsel changes (Imaj7–viiø7–III7–vi7–II7…)"},
        {"i-vi-ii-v", "I–vi–ii–V (I–vi–ii–V)"},
        {"fifties", "'50s progression (I–vi–IV–V)"},
        {"minor-line-cliche", "Minor line cliché (i–i(maj7)–i7–i6)"},
    };
    for (const auto& [id, label] : cases)
    {
        const ProgressionPreset* preset = findPreset(id);
        ASSERT_NE(preset, nullptr) << id;
        // label() is the name, a space, then the numerals in parentheses, kept as they are even
        // when they hold their own parentheses or an ellipsis.
        EXPECT_EQ(preset->label(), label);
    }
}

TEST(Presets, FindPresetMatchesBytesExactly)
{
    const auto& presets = progressionPresets();
    EXPECT_EQ(findPreset("axis"), &presets[0]);
    // passamezzo-moderno is the last preset, at index 42.
    EXPECT_EQ(findPreset("passamezzo-moderno"), &presets[42]);
    EXPECT_EQ(findPreset("axis-vi"), &presets[1]) << "a longer id sharing a prefix";
    // Case changes, surrounding spaces or a newline, a bare prefix and the empty string must all
    // miss.
    for (const char* miss : {"Axis", "axis ", " axis", "", "axi", "axis\n", "nonexistent"})
        EXPECT_EQ(findPreset(miss), nullptr) << '"' << miss << '"';
    // An embedded NUL must not end the comparison early.
    EXPECT_EQ(findPreset(std::string_view("axis\0x", 6)), nullptr);
}

} // namespace
} // namespace lumvey

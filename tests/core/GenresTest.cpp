/*
 * Checks the per-genre table that genreSpec returns and the helpers that read it. It covers each
 * row's name, template count, default mode, tempo range, voicing, register, bars per chord,
 * chances and rhythm, and that all 87 templates are well formed and parse as Roman numerals. It
 * also checks which templates are written from a minor tonic and how templateKey reads a template
 * of the other colour from the key's relative. A further test confirms that such readings stay on
 * the key's scale, and the last covers how genreFromKeyword maps a word to a genre. Several tests
 * loop over the genres as the integers 0 through 10, so those eleven values must remain the whole
 * enumeration.
 */
#include "core/Genres.h"

#include "core/RomanNumerals.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <tuple>

namespace lumvey
{
namespace
{

// Expected values of one row. barsPerChord is how many bars one automatic chord lasts, so
// Ambient's 4.0 gives 2 chords over 8 bars.
struct RowCase
{
    Genre genre;
    std::string_view name;
    size_t templates;
    Mode defaultMode;
    int bpmMin, bpmMax;
    VoicingStyle voicing;
    int registerLow, registerHigh;
    double barsPerChord;
};

TEST(Genres, RowsMatchTheirGenre)
{
    const RowCase cases[] = {
        {Genre::Pop, "Pop", 9, Mode::Major, 100, 126, VoicingStyle::Close, 40, 72, 1.0},
        {Genre::Rock, "Rock", 8, Mode::Major, 108, 150, VoicingStyle::Close, 36, 67, 1.0},
        {Genre::MelodicHouse, "Melodic House", 9, Mode::Minor, 118, 126, VoicingStyle::Spread, 33,
         76, 2.0},
        {Genre::Lofi, "Lo-fi / Neo-Soul", 9, Mode::Major, 68, 92, VoicingStyle::Drop2, 36, 74, 1.0},
        {Genre::Jazz, "Jazz", 11, Mode::Major, 100, 168, VoicingStyle::Rootless, 38, 74, 0.5},
        {Genre::Cinematic, "Cinematic", 9, Mode::Minor, 60, 96, VoicingStyle::Spread, 28, 76, 2.0},
        {Genre::Trance, "Trance / EDM", 6, Mode::Minor, 128, 142, VoicingStyle::Open, 36, 76, 2.0},
        {Genre::Ambient, "Ambient", 7, Mode::Lydian, 56, 84, VoicingStyle::Spread, 28, 78, 4.0},
        {Genre::Rnb, "R&B", 7, Mode::Major, 70, 100, VoicingStyle::Drop2, 36, 74, 1.0},
        {Genre::Blues, "Blues", 5, Mode::Mixolydian, 76, 120, VoicingStyle::Shell, 36, 68, 1.0},
        {Genre::Folk, "Folk", 7, Mode::Major, 84, 120, VoicingStyle::Close, 38, 70, 1.0},
    };
    // The template counts of all rows must sum to 87, the figure the relative-reading test
    // multiplies by.
    size_t total = 0;
    for (const auto& c : cases)
    {
        const GenreSpec& spec = genreSpec(c.genre);
        EXPECT_EQ(spec.id, c.genre) << c.name;
        EXPECT_EQ(spec.name, c.name);
        EXPECT_EQ(genreName(c.genre), c.name);
        EXPECT_EQ(spec.templates.size(), c.templates) << c.name;
        EXPECT_EQ(spec.defaultMode, c.defaultMode) << c.name;
        EXPECT_EQ(spec.bpmMin, c.bpmMin) << c.name;
        EXPECT_EQ(spec.bpmMax, c.bpmMax) << c.name;
        EXPECT_EQ(spec.voicingStyle, c.voicing) << c.name;
        EXPECT_EQ(spec.registerLow, c.registerLow) << c.name;
        EXPECT_EQ(spec.registerHigh, c.registerHigh) << c.name;
        EXPECT_EQ(spec.barsPerChord, c.barsPerChord) << c.name;
        total += spec.templates.size();
    }
    EXPECT_EQ(total, 87u);
}

TEST(Genres, ValuesOutsideTheEnumerationGiveThePopRow)
{
    // Out-of-range values, here -1, 11 and 1000, fall back to the Pop row itself, which is checked
    // by address rather than by comparing contents.
    for (const int value : {-1, 11, 1000})
    {
        EXPECT_EQ(&genreSpec(static_cast<Genre>(value)), &genreSpec(Genre::Pop)) << value;
        EXPECT_EQ(genreName(static_cast<Genre>(value)), "Pop") << value;
    }
}

TEST(Genres, TemplatesAreWellFormed)
{
    // Weights lie in 0.5..1.4, and each template has a name and at least two numerals, each a
    // non-empty token without spaces.
    for (int g = 0; g <= 10; ++g)
    {
        const GenreSpec& spec = genreSpec(static_cast<Genre>(g));
        for (const auto& entry : spec.templates)
        {
            EXPECT_GE(entry.weight, 0.5) << spec.name << " " << entry.name;
            EXPECT_LE(entry.weight, 1.4) << spec.name << " " << entry.name;
            EXPECT_FALSE(entry.name.empty()) << spec.name;
            EXPECT_GE(entry.romans.size(), 2u) << spec.name << " " << entry.name;
            for (const auto& numeral : entry.romans)
                EXPECT_TRUE(!numeral.empty() && numeral.find(' ') == std::string::npos)
                    << spec.name << " " << entry.name;
        }
    }
}

TEST(Genres, EveryTemplateNumeralReads)
{
    // Each numeral must parse in a major key, a minor key and a mode, so no numeral depends on one
    // scale.
    const Key keys[] = {{0, Mode::Major}, {9, Mode::Minor}, {3, Mode::Dorian}};
    for (int g = 0; g <= 10; ++g)
    {
        const GenreSpec& spec = genreSpec(static_cast<Genre>(g));
        for (const auto& entry : spec.templates)
            for (const auto& numeral : entry.romans)
                for (const Key& key : keys)
                    EXPECT_TRUE(parseRomanNumeral(numeral, key).has_value())
                        << spec.name << " " << entry.name << " " << numeral;
    }
}

TEST(Genres, TemplatesKeepTheirOrderNumeralsAndRepeatedNames)
{
    // These checks name templates by position, so reordering a row's templates breaks them even
    // when the content is unchanged.
    const auto& pop = genreSpec(Genre::Pop).templates;
    EXPECT_EQ(pop.front().name, "Axis");
    EXPECT_EQ(pop.front().romans, (std::vector<std::string>{"I", "V", "vi", "IV"}));
    EXPECT_EQ(pop.front().weight, 1.4);
    EXPECT_EQ(pop[4].romans.size(), 8u); // "Canon"
    EXPECT_EQ(pop[6].romans[1], "V/vi");

    const auto& lofi = genreSpec(Genre::Lofi).templates;
    EXPECT_EQ(lofi[2].name, "Backdoor");
    EXPECT_EQ(lofi[7].name, "Backdoor");
    EXPECT_EQ(lofi[2].romans, (std::vector<std::string>{"iv7", "bVII7", "bIIImaj7", "bVImaj7"}));

    const auto& rnb = genreSpec(Genre::Rnb).templates;
    EXPECT_EQ(rnb[1].name, "Slide");
    EXPECT_EQ(rnb[6].name, "Slide");
    EXPECT_EQ(rnb[6].romans, (std::vector<std::string>{"Imaj7", "bIIImaj7", "ii7", "bIImaj7"}));

    const auto& jazz = genreSpec(Genre::Jazz).templates;
    EXPECT_EQ(jazz.back().name, "Minor tritone");
    EXPECT_EQ(jazz[5].romans[1], "V/i");

    // Only these two genres repeat a name.
    for (int g = 0; g <= 10; ++g)
    {
        // Collecting the names into a set loses one entry per repeat, so Lo-fi and R&B must each
        // have exactly one extra entry and every other row must have distinct names.
        const GenreSpec& spec = genreSpec(static_cast<Genre>(g));
        std::set<std::string_view> names;
        for (const auto& entry : spec.templates)
            names.insert(entry.name);
        const size_t repeats = spec.id == Genre::Lofi || spec.id == Genre::Rnb ? 1 : 0;
        EXPECT_EQ(names.size() + repeats, spec.templates.size()) << spec.name;
    }
}

TEST(Genres, TemplatesKnowTheTonicTheyAreWrittenFrom)
{
    // The templates of each genre written from a minor tonic, by position; the rest are written
    // from a major one, whatever the case of their first numeral ("vi IV I V" is major, "iv7 bVII7
    // bIIImaj7 bVImaj7" minor though it never names its tonic).
    const std::pair<Genre, std::set<size_t>> cases[] = {
        {Genre::Pop, {}},
        {Genre::Rock, {1, 3, 7}},
        {Genre::MelodicHouse, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {Genre::Lofi, {2, 4, 8}},
        {Genre::Jazz, {4, 5, 10}},
        {Genre::Cinematic, {0, 1, 2, 3, 4, 5, 6, 7}},
        {Genre::Trance, {0, 1, 2, 3, 4, 5}},
        {Genre::Ambient, {2, 5}},
        {Genre::Rnb, {3}},
        {Genre::Blues, {2}},
        {Genre::Folk, {}},
    };
    // A template must count as minor-tonic exactly when its index is in the set, so a row listing
    // every index, such as Melodic House, is written entirely from a minor tonic.
    for (const auto& [genre, minor] : cases)
    {
        const auto& templates = genreSpec(genre).templates;
        for (size_t i = 0; i < templates.size(); ++i)
            EXPECT_EQ(templateHasMinorTonic(templates[i]), minor.count(i) == 1)
                << genreName(genre) << " " << templates[i].name;
    }
    // A dominant applied to another degree is not the home chord, even when it stands on the tonic.
    EXPECT_TRUE(templateHasMinorTonic(ProgressionTemplate{{"V/IV", "IV", "V", "i"}, 1.0, ""}));
}

// A template of the key's own colour is read from the key itself; a major-tonic one in a minor-ish
// key from the relative major, a minor-tonic one in a major-like key from the relative minor, both
// sharing the key's accidentals.
TEST(Genres, TemplatesOfTheOtherColourAreReadFromTheRelativeKey)
{
    const Key cMajor{0, Mode::Major};
    const Key aMinor{9, Mode::Minor};
    // Each key with the tonic each colour is read from: the key's own colour returns the key
    // unchanged, and the other colour returns its relative. Eb Dorian (3) reads major templates
    // from Db (1), F# harmonic minor (6) from A major (9), and C Mixolydian reads minor templates
    // from D minor (2).
    const struct
    {
        Key key;
        Key fromMajor; // where "vi IV I V" is read from
        Key fromMinor; // where "i bVI bIII bVII" is read from
    } cases[] = {
        {cMajor, cMajor, aMinor},
        {aMinor, cMajor, aMinor},
        {{2, Mode::Dorian}, cMajor, {2, Mode::Dorian}},
        {{3, Mode::Dorian}, {1, Mode::Major}, {3, Mode::Dorian}},
        {{4, Mode::Phrygian}, cMajor, {4, Mode::Phrygian}},
        {{5, Mode::Lydian}, {5, Mode::Lydian}, aMinor},
        {{0, Mode::Mixolydian}, {0, Mode::Mixolydian}, {2, Mode::Minor}},
        {{11, Mode::Locrian}, cMajor, {11, Mode::Locrian}},
        {{6, Mode::HarmonicMinor}, {9, Mode::Major}, {6, Mode::HarmonicMinor}},
        {{10, Mode::MelodicMinor}, {1, Mode::Major}, {10, Mode::MelodicMinor}},
        {{4, Mode::PhrygianDominant}, {4, Mode::PhrygianDominant}, aMinor},
        {{2, Mode::MajorPentatonic}, {2, Mode::MajorPentatonic}, {11, Mode::Minor}},
        {{1, Mode::MinorPentatonic}, {4, Mode::Major}, {1, Mode::MinorPentatonic}},
        {{0, Mode::Blues}, {0, Mode::Blues}, {2, Mode::Minor}},
        {{0, Mode::WholeTone}, {0, Mode::WholeTone}, {4, Mode::Minor}},
    };
    const ProgressionTemplate fromMajor{{"vi", "IV", "I", "V"}, 1.0, "Sensitive"};
    const ProgressionTemplate fromMinor{{"i", "bVI", "bIII", "bVII"}, 1.0, "Dreamy loop"};
    for (const auto& c : cases)
    {
        EXPECT_EQ(templateKey(fromMajor, c.key), c.fromMajor) << keyName(c.key);
        EXPECT_EQ(templateKey(fromMinor, c.key), c.fromMinor) << keyName(c.key);
    }
}

// Read against the key's relative, a template of the other colour keeps to the key's scale: the
// root of every numeral it names without an accidental against its own tonic lies on the scale.
// Harmonic and melodic minor raise degrees that no major-scale template knows, so there its
// numerals keep the natural sixth and seventh.
TEST(Genres, RelativeReadingsKeepToTheKeysScale)
{
    // Intervals are semitones above the tonic: 10 is the natural seventh that harmonic minor
    // raises, and 8 and 10 are the sixth and seventh that melodic minor raises. An empty set
    // allows nothing off the scale.
    const std::pair<Mode, std::set<int>> modes[] = {
        {Mode::Major, {}},
        {Mode::Dorian, {}},
        {Mode::Phrygian, {}},
        {Mode::Lydian, {}},
        {Mode::Mixolydian, {}},
        {Mode::Minor, {}},
        {Mode::Locrian, {}},
        {Mode::HarmonicMinor, {10}},
        {Mode::MelodicMinor, {8, 10}},
        {Mode::PhrygianDominant, {}},
        {Mode::MajorPentatonic, {}},
        {Mode::MinorPentatonic, {}},
        {Mode::Blues, {}},
        {Mode::WholeTone, {}},
    };
    int relativeReadings = 0;
    for (int g = 0; g <= 10; ++g)
        for (const ProgressionTemplate& entry : genreSpec(static_cast<Genre>(g)).templates)
            for (const auto& [mode, offScale] : modes)
                for (int tonic = 0; tonic < 12; ++tonic)
                {
                    const Key key{tonic, mode};
                    const Key written = templateKey(entry, key);
                    // A template is read from the key itself only when its colour matches the
                    // mode's, which is checked here before the scale test is skipped.
                    if (written == key)
                    {
                        EXPECT_EQ(templateHasMinorTonic(entry), modeIsMinorish(mode));
                        continue;
                    }
                    ++relativeReadings;
                    for (const std::string& numeral : entry.romans)
                    {
                        // Numerals with a flat or sharp are exempt from the scale test. Reading
                        // numeral[0] relies on the earlier check that no numeral is empty.
                        if (numeral[0] == 'b' || numeral[0] == '#')
                            continue;
                        const std::optional<Chord> chord = parseRomanNumeral(numeral, written);
                        ASSERT_TRUE(chord.has_value());
                        // A root off the scale passes only when its interval above the tonic,
                        // wrapped into 0..11, is one of the mode's allowed exceptions.
                        EXPECT_TRUE(isInScale(key, chord->root) ||
                                    offScale.count(normalisePitchClass(chord->root - tonic)))
                            << genreName(static_cast<Genre>(g)) << " " << entry.name << " "
                            << numeral << " in " << keyName(key);
                    }
                }
    // Each of the 87 templates in the seven modes of the other colour, on twelve tonics.
    EXPECT_EQ(relativeReadings, 87 * 7 * 12);
}

TEST(Genres, ChancesOfARow)
{
    // These Jazz values repeat a row of ChancesOfEveryRow, and the rhythm amounts repeat
    // RhythmOfEachRow, so a change to the table must be made in both places.
    const GenreSpec& jazz = genreSpec(Genre::Jazz);
    EXPECT_EQ(jazz.seventhChance, 0.98);
    EXPECT_EQ(jazz.ninthChance, 0.62);
    EXPECT_EQ(jazz.susChance, 0.10);
    EXPECT_EQ(jazz.sixthChance, 0.20);
    EXPECT_EQ(jazz.inversionChance, 0.60);
    EXPECT_EQ(jazz.passingChance, 0.30);
    EXPECT_EQ(jazz.borrowedChance, 0.35);
    EXPECT_EQ(jazz.secondaryDominantChance, 0.50);
    EXPECT_EQ(jazz.interestTarget, 0.60);
    EXPECT_EQ(jazz.rhythmAmount, 1.0);
    EXPECT_EQ(genreSpec(Genre::Trance).rhythmAmount, 0.0);
    EXPECT_EQ(genreSpec(Genre::Blues).rhythmAmount, 0.0);
    EXPECT_EQ(genreSpec(Genre::Cinematic).rhythmAmount, 0.6);
}

// One row's chances in the column order used below, so column 0 in a failure message is seventh
// and column 8 is interestTarget.
struct ChanceCase
{
    Genre genre;
    double seventh, ninth, sus, sixth, inversion, passing, borrowed, secondaryDominant,
        interestTarget;
};

TEST(Genres, ChancesOfEveryRow)
{
    const ChanceCase cases[] = {
        {Genre::Pop, 0.22, 0.08, 0.10, 0.06, 0.30, 0.05, 0.15, 0.15, 0.20},
        {Genre::Rock, 0.12, 0.04, 0.14, 0.04, 0.18, 0.02, 0.25, 0.05, 0.30},
        {Genre::MelodicHouse, 0.55, 0.35, 0.22, 0.10, 0.40, 0.04, 0.10, 0.05, 0.30},
        {Genre::Lofi, 0.92, 0.55, 0.18, 0.22, 0.55, 0.14, 0.30, 0.30, 0.45},
        {Genre::Jazz, 0.98, 0.62, 0.10, 0.20, 0.60, 0.30, 0.35, 0.50, 0.60},
        {Genre::Cinematic, 0.30, 0.20, 0.28, 0.06, 0.45, 0.10, 0.40, 0.05, 0.40},
        {Genre::Trance, 0.35, 0.20, 0.30, 0.05, 0.35, 0.02, 0.10, 0.05, 0.25},
        {Genre::Ambient, 0.85, 0.60, 0.40, 0.20, 0.50, 0.02, 0.15, 0.05, 0.25},
        {Genre::Rnb, 0.95, 0.58, 0.20, 0.25, 0.58, 0.16, 0.25, 0.30, 0.45},
        {Genre::Blues, 0.95, 0.18, 0.10, 0.22, 0.25, 0.06, 0.05, 0.20, 0.20},
        {Genre::Folk, 0.10, 0.04, 0.20, 0.10, 0.28, 0.03, 0.10, 0.05, 0.20},
    };
    for (const auto& c : cases)
    {
        const GenreSpec& spec = genreSpec(c.genre);
        // got and want list the same nine fields in the same order, and std::size(want) bounds the
        // loop for both.
        const double got[] = {spec.seventhChance,   spec.ninthChance,
                              spec.susChance,       spec.sixthChance,
                              spec.inversionChance, spec.passingChance,
                              spec.borrowedChance,  spec.secondaryDominantChance,
                              spec.interestTarget};
        const double want[] = {c.seventh,       c.ninth,   c.sus,      c.sixth,
                               c.inversion,     c.passing, c.borrowed, c.secondaryDominant,
                               c.interestTarget};
        for (size_t i = 0; i < std::size(want); ++i)
            EXPECT_EQ(got[i], want[i]) << spec.name << " column " << i;
    }
}

TEST(Genres, RhythmOfEachRow)
{
    // In these rows every Even pattern has an amount of 0 and every PushToCadence pattern an
    // amount of 1.0.
    const std::tuple<Genre, RhythmPattern, double> cases[] = {
        {Genre::Pop, RhythmPattern::PushToCadence, 1.0},
        {Genre::Rock, RhythmPattern::PushToCadence, 1.0},
        {Genre::MelodicHouse, RhythmPattern::LongShort, 0.5},
        {Genre::Lofi, RhythmPattern::LongShort, 0.5},
        {Genre::Jazz, RhythmPattern::PushToCadence, 1.0},
        {Genre::Cinematic, RhythmPattern::Breathe, 0.6},
        {Genre::Trance, RhythmPattern::Even, 0.0},
        {Genre::Ambient, RhythmPattern::Breathe, 0.8},
        {Genre::Rnb, RhythmPattern::LongShort, 0.5},
        {Genre::Blues, RhythmPattern::Even, 0.0},
        {Genre::Folk, RhythmPattern::PushToCadence, 1.0},
    };
    for (const auto& [genre, rhythm, amount] : cases)
    {
        EXPECT_EQ(genreSpec(genre).rhythm, rhythm) << genreName(genre);
        EXPECT_EQ(genreSpec(genre).rhythmAmount, amount) << genreName(genre);
    }
}

struct KeywordCase
{
    std::string_view word;
    // Empty when the word is not recognised; otherwise the genre and whether the word names it
    // outright (true) or only hints at it (false).
    std::optional<std::pair<Genre, bool>> expected;
};

TEST(Genres, GenreFromKeywordTellsNamesFromHints)
{
    using P = std::pair<Genre, bool>;
    // Matching ignores letter case but not surrounding spaces, and takes whole words only. jazzy
    // is a hint, while jazzyy, jaz, padded jazz and the empty string match nothing. Several words
    // lead to one genre, such as neo-soul to Lo-fi and metal to Rock.
    const KeywordCase cases[] = {
        {"jazz", P{Genre::Jazz, true}},
        {"Jazz", P{Genre::Jazz, true}},
        {"JAZZ", P{Genre::Jazz, true}},
        {"jazzy", P{Genre::Jazz, false}},
        {"r&b", P{Genre::Rnb, true}},
        {"R&B", P{Genre::Rnb, true}},
        {"slow", P{Genre::Rnb, false}},
        {"Lo-Fi", P{Genre::Lofi, true}},
        {"neo-soul", P{Genre::Lofi, true}},
        {"metal", P{Genre::Rock, true}},
        {"country", P{Genre::Folk, true}},
        {"drone", P{Genre::Ambient, true}},
        {"cinematicpad", P{Genre::Ambient, false}},
        {"afro", P{Genre::MelodicHouse, false}},
        {"radio", P{Genre::Pop, false}},
        {"shuffle", P{Genre::Blues, false}},
        {"hip", std::nullopt},
        {" jazz", std::nullopt},
        {"jazz ", std::nullopt},
        {"jazzyy", std::nullopt},
        {"jaz", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(genreFromKeyword(c.word), c.expected) << "'" << c.word << "'";
}

} // namespace
} // namespace lumvey

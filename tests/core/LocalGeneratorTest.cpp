#include "core/LocalGenerator.h"
#include "core/ChordQuality.h"
#include "core/GenerationSpec.h"
#include "core/Genres.h"
#include "core/HarmonicDevices.h"
#include "core/HarmonicFunctions.h"
#include "core/Key.h"
#include "core/Presets.h"
#include "core/RhythmPatterns.h"
#include "core/Rng.h"
#include "core/RomanNumerals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace lumvey
{
namespace
{

GenerationSpec request(Genre genre, Key key, int chordCount, std::uint64_t seed, int bars = 0)
{
    GenerationSpec spec;
    spec.genre = genre;
    spec.key = key;
    spec.chordCount = chordCount;
    spec.bars = bars;
    spec.seed = seed;
    return spec;
}

const Genre allGenres[] = {Genre::Pop,  Genre::Rock,      Genre::MelodicHouse, Genre::Lofi,
                           Genre::Jazz, Genre::Cinematic, Genre::Trance,       Genre::Ambient,
                           Genre::Rnb,  Genre::Blues,     Genre::Folk};

TEST(LocalGenerator, EqualRequestsGiveEqualProgressions)
{
    const struct
    {
        Genre genre;
        Key key;
        int chords;
        bool colours;
    } cases[] = {
        {Genre::Pop, {0, Mode::Major}, 4, false},
        {Genre::Jazz, {3, Mode::Minor}, 6, true},
        {Genre::Lofi, {10, Mode::Dorian}, 8, true},
        {Genre::Blues, {7, Mode::Mixolydian}, 12, false},
        {Genre::Cinematic, {2, Mode::Minor}, 32, true},
        {Genre::Ambient, {0, Mode::WholeTone}, 5, true},
    };
    for (const auto& c : cases)
    {
        GenerationSpec spec = request(c.genre, c.key, c.chords, 0xabcdef12345ULL);
        spec.sevenths = spec.ninths = spec.sus = spec.diminished = spec.borrowed = spec.inversions =
            c.colours;
        spec.devices = {HarmonicDevice::Neapolitan, HarmonicDevice::PicardyThird};
        const Sequence first = generateLocalProgression(spec, voicingOptionsForSpec(spec));
        EXPECT_EQ(first, generateLocalProgression(spec, voicingOptionsForSpec(spec)));
        EXPECT_EQ(first.steps.size(), static_cast<size_t>(c.chords));

        // Another seed generally gives another progression.
        bool differs = false;
        for (std::uint64_t seed = 1; seed <= 8 && !differs; ++seed)
        {
            GenerationSpec other = spec;
            other.seed = seed;
            differs = generateLocalProgression(other, voicingOptionsForSpec(other)) != first;
        }
        EXPECT_TRUE(differs) << genreName(c.genre);
    }
}

TEST(LocalGenerator, EveryStepIsAPlayableChord)
{
    for (const Genre genre : allGenres)
        for (const int count : {1, 2, 3, 7, 32, 40, 0, -5})
        {
            const GenerationSpec spec = request(genre, Key{4, Mode::Minor}, count, 99);
            const Sequence sequence = generateLocalProgression(spec, voicingOptionsForSpec(spec));
            SCOPED_TRACE(testing::Message() << genreName(genre) << " count " << count);
            EXPECT_EQ(sequence.steps.size(), static_cast<size_t>(std::clamp(count, 1, 32)));
            int start = 0;
            for (const Step& step : sequence.steps)
            {
                ASSERT_TRUE(step.chord.has_value());
                EXPECT_FALSE(step.chord->roman.empty());
                EXPECT_FALSE(step.notes.notes.empty());
                EXPECT_EQ(step.velocity, 96);
                ASSERT_TRUE(step.start.has_value());
                EXPECT_EQ(step.start->ticks, start);
                EXPECT_GT(step.duration.ticks, 0);
                start += step.duration.ticks;
            }
            EXPECT_EQ(sequence.source, static_cast<int>(SequenceSource::BuiltIn));
            EXPECT_EQ(sequence.sourceLabel, "Built-in");
            EXPECT_TRUE(sequence.presetId.empty());
        }
}

// The first and last chords keep the template's roots (devices only touch middle chords unless a
// Picardy third is asked for), so they show which templates the composer chose from.
TEST(LocalGenerator, TemplatesComeFromThePoolForTheKeyAndCount)
{
    const struct
    {
        Genre genre;
        Key key;
        int chords;
        std::set<int> firstRoots; // offsets from the tonic
        std::set<int> lastRoots;
    } cases[] = {
        // Major key, four chords: the six upper-case four-numeral Pop templates.
        {Genre::Pop, {0, Mode::Major}, 4, {0, 5}, {5, 7, 9}},
        // Eight chords: only the Canon fits exactly.
        {Genre::Pop, {2, Mode::Major}, 8, {0}, {7}},
        // Minor-ish key: "Sensitive" and "Chorus turn", both vi ... V, read from the relative
        // major, so they open on the key's own tonic (Am) and close on G.
        {Genre::Pop, {9, Mode::Minor}, 4, {0}, {10}},
        // Folk in E minor: "Wistful" alone, Em C G D.
        {Genre::Folk, {4, Mode::Minor}, 4, {0}, {10}},
        // R&B in A minor: "Slide" from C (Dm7 G7 Em7 Am7) and "Late night" from A (Dm7 C7 Fmaj7
        // Em7).
        {Genre::Rnb, {9, Mode::Minor}, 4, {5}, {0, 7}},
        // Jazz, six chords in major: "Standard" (Imaj7 ... V7).
        {Genre::Jazz, {0, Mode::Major}, 6, {0}, {7}},
        // Jazz, six chords in F dorian: nothing fits, so the whole minor pool; the major-tonic
        // "II-V-I" and "Long turnaround" open on Fm7 and Gm7 of E flat, "Minor II-V" on Gm7, the
        // others on Fm7 (the last chord is a varied repeat, so any root).
        {Genre::Jazz, {5, Mode::Dorian}, 6, {0, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        // Melodic House in a major key: no template opens on upper case, so all of them, read
        // from the relative minor: i on A, iv on D.
        {Genre::MelodicHouse, {0, Mode::Major}, 4, {9, 2}, {2, 4, 5, 7}},
        // Trance in G mixolydian reads from A minor, whose notes the key shares.
        {Genre::Trance, {7, Mode::Mixolydian}, 4, {2, 7}, {0, 5, 9, 10}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << genreName(c.genre) << " " << keyName(c.key) << " " << c.chords);
        std::set<int> firstSeen;
        for (std::uint64_t seed = 1; seed <= 60; ++seed)
        {
            const std::vector<Chord> chords =
                generateChords(request(c.genre, c.key, c.chords, seed * 7919));
            ASSERT_EQ(chords.size(), static_cast<size_t>(c.chords));
            const int first = normalisePitchClass(chords.front().root - c.key.tonic);
            const int last = normalisePitchClass(chords.back().root - c.key.tonic);
            EXPECT_TRUE(c.firstRoots.count(first)) << "first " << first << " seed " << seed;
            EXPECT_TRUE(c.lastRoots.count(last)) << "last " << last << " seed " << seed;
            firstSeen.insert(first);
        }
        EXPECT_EQ(firstSeen, c.firstRoots);
    }
}

bool hasMajorThird(ChordQuality quality)
{
    const std::vector<int> intervals = chordIntervals(quality);
    return std::find(intervals.begin(), intervals.end(), 4) != intervals.end();
}

// A minor triad, plain or coloured with a sixth, seventh or ninth.
bool isMinorChord(ChordQuality quality)
{
    return quality == ChordQuality::Minor || quality == ChordQuality::MinorSixth ||
           quality == ChordQuality::MinorSeventh || quality == ChordQuality::MinorNinth;
}

// Whatever genre, template and draws, a progression keeps the colour of the key's tonic: no major
// third on it in a minor-ish key, no minor third in a major-like one. Only the composer's own moves
// colour the tonic otherwise: the last chord may close on a major tonic as a Picardy third does; a
// dominant seventh or ninth on a minor-ish tonic is the secondary dominant of iv; a diminished
// seventh is a passing chord, on the tonic before a chord a semitone up. Phrygian dominant is the
// fifth mode of harmonic minor: its minor templates are read from that relative minor, whose
// natural v (Em for E) the templates name on the key's tonic: a minor chord, never a darker
// one. Devices the request asks for add nothing else.
TEST(LocalGenerator, ProgressionsKeepTheColourOfTheKeysTonic)
{
    const std::vector<HarmonicDevice> everyDevice = {
        HarmonicDevice::BorrowedFour,        HarmonicDevice::BorrowedFlatSix,
        HarmonicDevice::Neapolitan,          HarmonicDevice::SecondaryDominant,
        HarmonicDevice::TritoneSubstitution, HarmonicDevice::PassingDiminished,
        HarmonicDevice::PicardyThird};
    for (const Genre genre : allGenres)
        for (const Mode mode : allModes())
            for (const int tonic : {0, 9, 6})
                for (const int count : {4, 8})
                    for (std::uint64_t seed = 1; seed <= 16; ++seed)
                    {
                        const Key key{tonic, mode};
                        GenerationSpec spec =
                            request(genre, key, count, seed * 0x9e3779b97f4a7c15ULL);
                        if (seed % 3 == 0)
                            spec.devices = everyDevice;
                        const std::vector<Chord> chords = generateChords(spec);
                        for (size_t i = 0; i < chords.size(); ++i)
                        {
                            const Chord& chord = chords[i];
                            if (chord.root != tonic)
                                continue;
                            SCOPED_TRACE(testing::Message()
                                         << genreName(genre) << " in " << keyName(key) << ", "
                                         << count << " chords, seed " << seed << ", chord " << i
                                         << " " << chord.roman);
                            if (modeIsMinorish(mode))
                                EXPECT_TRUE(!hasMajorThird(chord.quality) ||
                                            i + 1 == chords.size() ||
                                            chord.quality == ChordQuality::DominantSeventh ||
                                            chord.quality == ChordQuality::DominantNinth);
                            else
                                EXPECT_TRUE(!qualityHasMinorThird(chord.quality) ||
                                            chord.quality == ChordQuality::DiminishedSeventh ||
                                            (mode == Mode::PhrygianDominant &&
                                             isMinorChord(chord.quality)));
                        }
                    }
}

TEST(LocalGenerator, ProgressionsEndOnMajorSeventhsExceptInTheBlues)
{
    bool bluesEndsOnDominant = false;
    for (const Genre genre : allGenres)
        for (std::uint64_t seed = 1; seed <= 40; ++seed)
        {
            GenerationSpec spec = request(genre, Key{0, Mode::Major}, 4, seed);
            spec.sevenths = true;
            const ChordQuality last = generateChords(spec).back().quality;
            if (genre == Genre::Blues)
            {
                bluesEndsOnDominant = bluesEndsOnDominant || last == ChordQuality::DominantSeventh;
            }
            else
            {
                EXPECT_NE(last, ChordQuality::DominantSeventh) << genreName(genre) << seed;
            }
        }
    EXPECT_TRUE(bluesEndsOnDominant);
}

TEST(LocalGenerator, ShortProgressionsAddNothingAndNeverInvertTheirLastChord)
{
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        GenerationSpec spec = request(Genre::Jazz, Key{0, Mode::Major}, 1, seed);
        spec.inversions = true;
        const std::vector<Chord> one = generateChords(spec);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].inversion, 0);
        EXPECT_EQ(one[0].root, 0) << "every upper-case Jazz template opens on the tonic";

        // Two chords are two template numerals: no borrowed, applied or passing chord.
        spec.chordCount = 2;
        spec.borrowed = spec.diminished = true;
        for (const Chord& chord : generateChords(spec))
            EXPECT_NE(chord.quality, ChordQuality::DiminishedSeventh);
    }
}

TEST(LocalGenerator, WholeToneKeysAugmentTheirMajorChords)
{
    const Key key{0, Mode::WholeTone};
    const std::vector<int> scale = scaleTonePitchClasses(key);
    for (const Genre genre : {Genre::Pop, Genre::Folk, Genre::Jazz})
        for (std::uint64_t seed = 1; seed <= 30; ++seed)
            for (const Chord& chord : generateChords(request(genre, key, 8, seed)))
            {
                if (std::find(scale.begin(), scale.end(), chord.root) == scale.end())
                    continue;
                EXPECT_NE(chord.quality, ChordQuality::Major) << chord.roman;
                EXPECT_NE(chord.quality, ChordQuality::MajorSeventh) << chord.roman;
                EXPECT_NE(chord.quality, ChordQuality::DominantSeventh) << chord.roman;
            }
}

// A single Blues chord in a major key is hand-traceable: one unit draw picks a template (all four
// major ones open on I7), the seventh chord takes no colour draw, the next unit draw decides the
// ninth, and nothing else is drawn; the score passes the target on the first attempt.
TEST(LocalGenerator, FollowsTheDocumentedOrderOfDraws)
{
    for (std::uint64_t seed = 0; seed < 64; ++seed)
    {
        const std::uint64_t mixed = seed * 0x9e3779b97f4a7c15ULL;
        Rng replay(mixed);
        replay.unit();
        const bool ninth = replay.chance(genreSpec(Genre::Blues).ninthChance);
        const std::vector<Chord> chords =
            generateChords(request(Genre::Blues, Key{0, Mode::Major}, 1, mixed));
        ASSERT_EQ(chords.size(), 1u);
        EXPECT_EQ(chords[0].root, 0);
        EXPECT_EQ(chords[0].quality,
                  ninth ? ChordQuality::DominantNinth : ChordQuality::DominantSeventh)
            << seed;
        EXPECT_EQ(chords[0].roman, ninth ? "I9" : "I7");
    }
}

// One Jazz chord in C minor never reaches the Jazz target, so all six attempts run and the most
// interesting one is kept. Each attempt is traceable: a weighted draw over the five minor-pool
// templates (opening ii7 and iii7 of the relative E flat major, then ii7, i7, i7 of C), then the
// ninth chance. Attempt a is seeded with a × 0x9e3779b97f4a7c15 (wrapping at 64 bits) XOR the
// request's seed.
TEST(LocalGenerator, KeepsTheBestOfSixSeededAttempts)
{
    const Key key{0, Mode::Minor};
    const struct
    {
        double weight;
        int root;
    } pool[] = {{1.4, 5}, {1.0, 7}, {0.8, 2}, {0.7, 0}, {0.7, 0}};
    const double ninthChance = genreSpec(Genre::Jazz).ninthChance;
    const double target = genreSpec(Genre::Jazz).interestTarget;

    std::set<int> keptAttempts;
    for (std::uint64_t seed = 0; seed < 200; ++seed)
    {
        const std::uint64_t requestSeed = seed * 0x2545f4914f6cdd1dULL;
        double bestScore = -1.0;
        Chord best;
        int bestAttempt = -1;
        for (std::uint64_t attempt = 0; attempt < 6; ++attempt)
        {
            Rng rng((attempt * 0x9e3779b97f4a7c15ULL) ^ requestSeed);
            double remainder = 4.6 * rng.unit();
            int root = pool[4].root;
            for (const auto& entry : pool)
            {
                remainder -= entry.weight;
                if (remainder <= 0.0)
                {
                    root = entry.root;
                    break;
                }
            }
            Chord chord;
            chord.root = root;
            chord.quality =
                rng.chance(ninthChance) ? ChordQuality::MinorNinth : ChordQuality::MinorSeventh;
            const double score = harmonicInterest({chord}, key);
            ASSERT_LT(score, target);
            if (score > bestScore)
            {
                bestScore = score;
                best = chord;
                bestAttempt = static_cast<int>(attempt);
            }
        }
        const std::vector<Chord> chords = generateChords(request(Genre::Jazz, key, 1, requestSeed));
        ASSERT_EQ(chords.size(), 1u);
        EXPECT_EQ(chords[0].root, best.root) << seed;
        EXPECT_EQ(chords[0].quality, best.quality) << seed;
        keptAttempts.insert(bestAttempt);
    }
    EXPECT_GE(keptAttempts.size(), 4u) << "the replay should reach beyond the first attempts";
}

// Five Blues chords in C major: no major-key Blues template has five numerals or a count that
// divides five, so a four-numeral template comes round again at the last chord, which is varied
// by chance. Every chord is a seventh chord (no colour draws) and the first attempt always reaches
// the Blues target, so the whole progression can be replayed from the two generators.
TEST(LocalGenerator, VariesRepeatsOfTheTemplateInTheDocumentedOrder)
{
    const Key key{0, Mode::Major};
    const GenreSpec& blues = genreSpec(Genre::Blues);
    const std::vector<std::vector<const char*>> pool = {
        {"I7", "IV7", "I7", "V7"},
        {"I7", "I7", "IV7", "I7", "V7", "IV7", "I7", "V7"},
        {"I7", "IV7", "I7", "V/ii", "ii7", "V7", "I7", "V7"},
        {"I7", "bVII7", "IV7", "I7"},
    };
    const double weights[] = {1.3, 1.1, 0.8, 0.7};

    std::set<int> variations;
    for (std::uint64_t seed = 1; seed <= 300; ++seed)
    {
        Rng rng(seed);
        double remainder = 3.9 * rng.unit();
        size_t chosen = 0;
        while (chosen + 1 < pool.size() && (remainder -= weights[chosen]) > 0.0)
            ++chosen;
        const std::vector<const char*>& romans = pool[chosen];

        std::vector<Chord> expected;
        for (size_t i = 0; i < 5; ++i)
        {
            Chord chord = *parseRomanNumeral(romans[i % romans.size()], key);
            if (i >= romans.size() && rng.unit() < 0.45)
            {
                const auto variation = static_cast<int>(rng.next() % 4);
                variations.insert(variation);
                if (variation == 0)
                    chord = relativeSubstitute(chord, key, rng);
                else if (variation == 1)
                    chord = secondaryDominantOf(chord, key);
                else if (variation == 2)
                    chord.inversion = 1;
            }
            ASSERT_TRUE(qualityHasSeventh(chord.quality));
            if (rng.chance(blues.ninthChance))
            {
                if (chord.quality == ChordQuality::DominantSeventh)
                    chord.quality = ChordQuality::DominantNinth;
                else if (chord.quality == ChordQuality::MinorSeventh)
                    chord.quality = ChordQuality::MinorNinth;
                else if (chord.quality == ChordQuality::MajorSeventh)
                    chord.quality = ChordQuality::MajorNinth;
            }
            if (i < 4 && rng.chance(blues.inversionChance))
                chord.inversion =
                    chord.noteCount() < 4 ? 1 : rng.uniformInt(1, chord.noteCount() - 2);
            expected.push_back(chord);
        }

        // Then the second generator: a borrowed chord, a secondary dominant, a passing chord.
        Rng devices(seed ^ 0xde71ce5ULL);
        if (devices.chance(blues.borrowedChance))
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                const auto j = static_cast<size_t>(devices.uniformInt(1, 3));
                const Chord borrowed = modalInterchange(expected[j], key, devices);
                if (borrowed.root != expected[j].root || borrowed.quality != expected[j].quality)
                {
                    expected[j] = borrowed;
                    break;
                }
            }
        if (devices.chance(blues.secondaryDominantChance))
            applyDevice(expected, HarmonicDevice::SecondaryDominant, key, devices);
        if (devices.chance(blues.passingChance))
            applyDevice(expected, HarmonicDevice::PassingDiminished, key, devices);
        ASSERT_GE(harmonicInterest(expected, key), blues.interestTarget) << "first attempt kept";

        const std::vector<Chord> chords = generateChords(request(Genre::Blues, key, 5, seed));
        ASSERT_EQ(chords.size(), 5u);
        for (size_t i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " chord " << i);
            EXPECT_EQ(chords[i].root, expected[i].root);
            EXPECT_EQ(chords[i].quality, expected[i].quality);
            EXPECT_EQ(chords[i].inversion, expected[i].inversion);
            EXPECT_EQ(chords[i].slashBass, expected[i].slashBass);
        }
    }
    EXPECT_EQ(variations, (std::set<int>{0, 1, 2, 3}));
}

// One template choice from a pool of (numerals, weight) entries: a single unit draw, even when
// only one template is eligible.
struct PoolEntry
{
    std::vector<const char*> romans;
    double weight;
};

// Replays the composer for a request whose chords all come straight from a template (no repeats,
// no mood devices): the weighted choice, every colour branch (seventh, sixth, sus with its own
// unit draw), the ninth, the inversion of all but the last chord, then from the second generator a
// borrowed chord (index drawn only from four chords on), the applied and the passing chances;
// attempts run until one reaches the target, else the strictly best is kept.
std::vector<Chord> replayComposer(const GenerationSpec& spec, const std::vector<PoolEntry>& pool,
                                  bool& laterAttemptKept)
{
    const Key key = spec.key;
    const GenreSpec& genre = genreSpec(spec.genre);
    const double seventh =
        spec.sevenths ? std::max(genre.seventhChance, 0.85) : genre.seventhChance;
    const double ninth = spec.ninths ? std::max(genre.ninthChance, 0.6) : genre.ninthChance;
    const double sus = spec.sus ? std::max(genre.susChance, 0.5) : genre.susChance;
    const double inversion =
        spec.inversions ? std::max(genre.inversionChance, 0.6) : genre.inversionChance;
    const double borrowed =
        spec.borrowed ? std::max(genre.borrowedChance, 0.9) : genre.borrowedChance;
    const double passing =
        spec.diminished ? std::max(genre.passingChance, 0.5) : genre.passingChance;
    const int count = spec.chordCount;
    double total = 0.0;
    for (const PoolEntry& entry : pool)
        total += entry.weight;

    double bestScore = -1.0;
    std::vector<Chord> best;
    for (std::uint64_t attempt = 0; attempt < 6; ++attempt)
    {
        const std::uint64_t s = (attempt * 0x9e3779b97f4a7c15ULL) ^ spec.seed;
        Rng rng(s);
        double remainder = total * rng.unit();
        size_t chosen = 0;
        while (chosen + 1 < pool.size() && (remainder -= pool[chosen].weight) > 0.0)
            ++chosen;
        const std::vector<const char*>& romans = pool[chosen].romans;

        std::vector<Chord> chords;
        for (int i = 0; i < count; ++i)
        {
            Chord chord = *parseRomanNumeral(romans[static_cast<size_t>(i)], key);
            if (rng.chance(seventh))
                chord.quality = diatonicSeventhFor(chord, key);
            else if (rng.chance(genre.sixthChance))
                chord.quality = chord.quality == ChordQuality::Minor ? ChordQuality::MinorSixth
                                                                     : ChordQuality::Sixth;
            else if (rng.chance(sus))
                chord.quality = rng.unit() < 0.5 ? ChordQuality::Sus4 : ChordQuality::Sus2;
            if (rng.chance(ninth))
            {
                if (chord.quality == ChordQuality::Major)
                    chord.quality = ChordQuality::AddNine;
                else if (chord.quality == ChordQuality::MajorSeventh)
                    chord.quality = ChordQuality::MajorNinth;
                else if (chord.quality == ChordQuality::MinorSeventh)
                    chord.quality = ChordQuality::MinorNinth;
                else if (chord.quality == ChordQuality::DominantSeventh)
                    chord.quality = ChordQuality::DominantNinth;
            }
            const bool last = i == count - 1;
            if (last && chord.quality == ChordQuality::DominantSeventh)
                chord.quality = ChordQuality::MajorSeventh;
            if (!last && rng.chance(inversion))
                chord.inversion =
                    chord.noteCount() < 4 ? 1 : rng.uniformInt(1, chord.noteCount() - 2);
            chord.roman = romanNumeralFor(chord, key);
            chords.push_back(chord);
        }

        Rng devices(s ^ 0xde71ce5ULL);
        const int n = count;
        if (n > 2)
        {
            if (devices.chance(borrowed))
                for (int tries = 0; tries < 3; ++tries)
                {
                    const auto j = static_cast<size_t>(n < 4 ? 1 : devices.uniformInt(1, n - 2));
                    const Chord changed = modalInterchange(chords[j], key, devices);
                    if (changed.root != chords[j].root || changed.quality != chords[j].quality ||
                        changed.inversion != chords[j].inversion ||
                        changed.inversionPinned != chords[j].inversionPinned ||
                        changed.slashBass != chords[j].slashBass)
                    {
                        chords[j] = changed;
                        break;
                    }
                }
            if (devices.chance(genre.secondaryDominantChance))
                applyDevice(chords, HarmonicDevice::SecondaryDominant, key, devices);
            if (chords.size() > 3 && devices.chance(passing))
                applyDevice(chords, HarmonicDevice::PassingDiminished, key, devices);
        }
        for (Chord& chord : chords)
            if (chord.roman.empty())
                chord.roman = romanNumeralFor(chord, key);

        const double score = harmonicInterest(chords, key);
        if (score >= genre.interestTarget)
        {
            laterAttemptKept = laterAttemptKept || attempt > 0;
            return chords;
        }
        if (score > bestScore)
        {
            bestScore = score;
            best = chords;
        }
    }
    laterAttemptKept = true;
    return best;
}

TEST(LocalGenerator, ColoursTriadsAndAddsDevicesInTheDocumentedOrder)
{
    // Rock in a major key: no upper-case template has two or three numerals, nor a count dividing
    // them, so the whole upper-case pool is drawn from.
    const std::vector<PoolEntry> rockMajor = {{{"I", "bVII", "IV", "I"}, 1.3},
                                              {{"I", "IV", "V", "IV"}, 1.0},
                                              {{"I", "V", "IV", "IV"}, 0.7},
                                              {{"I", "bIII", "IV", "I"}, 0.9},
                                              {{"I", "V", "bVII", "IV"}, 0.8}};
    // Pop with eight chords in a major key: the Canon alone, still chosen by a unit draw.
    const std::vector<PoolEntry> popCanon = {{{"I", "V", "vi", "iii", "IV", "I", "IV", "V"}, 0.9}};
    const struct
    {
        Genre genre;
        Key key;
        int chords;
        const std::vector<PoolEntry>& pool;
    } cases[] = {
        {Genre::Rock, {7, Mode::Major}, 2, rockMajor},
        {Genre::Rock, {7, Mode::Major}, 3, rockMajor},
        {Genre::Pop, {2, Mode::Major}, 8, popCanon},
    };

    std::set<ChordQuality> qualitiesSeen;
    bool laterAttemptKept = false;
    for (const auto& c : cases)
        for (std::uint64_t seed = 1; seed <= 150; ++seed)
        {
            GenerationSpec spec = request(c.genre, c.key, c.chords, seed * 0xd1b54a32d192ed03ULL);
            spec.sus = spec.inversions = spec.borrowed = spec.diminished = true;
            const std::vector<Chord> expected = replayComposer(spec, c.pool, laterAttemptKept);
            const std::vector<Chord> chords = generateChords(spec);
            ASSERT_EQ(chords.size(), expected.size());
            for (size_t i = 0; i < chords.size(); ++i)
            {
                SCOPED_TRACE(testing::Message() << genreName(c.genre) << " " << c.chords
                                                << " chords, seed " << seed << ", chord " << i);
                EXPECT_EQ(chords[i].root, expected[i].root);
                EXPECT_EQ(chords[i].quality, expected[i].quality);
                EXPECT_EQ(chords[i].inversion, expected[i].inversion);
                EXPECT_EQ(chords[i].slashBass, expected[i].slashBass);
                EXPECT_EQ(chords[i].roman, expected[i].roman);
                qualitiesSeen.insert(expected[i].quality);
            }
        }
    // The replay has to reach every colour branch to mean anything.
    for (const ChordQuality quality :
         {ChordQuality::Major, ChordQuality::Minor, ChordQuality::Sixth, ChordQuality::MinorSixth,
          ChordQuality::Sus4, ChordQuality::Sus2, ChordQuality::AddNine})
        EXPECT_TRUE(qualitiesSeen.count(quality)) << static_cast<int>(quality);
    EXPECT_TRUE(laterAttemptKept);
}

TEST(LocalGenerator, BuildSequenceSharesTheRequestedBars)
{
    const struct
    {
        Genre genre;
        int bars;
        int chordCount;
        TimeSignature metre;
        size_t chords;
        int total;
    } cases[] = {
        {Genre::Pop, 0, 5, {3, 4}, 5, 1440},
        {Genre::Blues, 4, 4, {4, 4}, 4, 1536},
        {Genre::Jazz, 3, 6, {6, 8}, 6, 864},
        // Counts below one lay out a single bar rather than nothing.
        {Genre::Pop, 0, 0, {4, 4}, 1, 384},
        {Genre::Pop, -2, -9, {4, 4}, 1, 384},
    };
    for (const auto& c : cases)
    {
        GenerationSpec spec = request(c.genre, Key{0, Mode::Major}, c.chordCount, 5, c.bars);
        spec.timeSignature = c.metre;
        spec.bpm = 133;
        spec.prompt = "slow rain";
        const std::vector<Chord> chords(c.chords, Chord{});
        const Sequence sequence = buildSequence(spec, chords, VoicingOptions{});
        ASSERT_EQ(sequence.steps.size(), c.chords);
        int total = 0;
        for (const Step& step : sequence.steps)
        {
            EXPECT_EQ(step.start->ticks, total);
            total += step.duration.ticks;
        }
        EXPECT_EQ(total, c.total) << c.bars << " bars, " << c.chordCount << " chords";
        EXPECT_EQ(sequence.timeSignature, c.metre);
        EXPECT_EQ(sequence.bpm, 133);
        EXPECT_EQ(sequence.prompt, "slow rain");
        EXPECT_EQ(sequence.seed, 5u);
        EXPECT_EQ(sequence.loopEnd, -1);
    }
    // The Blues shapes evenly.
    GenerationSpec blues = request(Genre::Blues, Key{0, Mode::Major}, 4, 5, 4);
    for (const Step& step : buildSequence(blues, std::vector<Chord>(4), VoicingOptions{}).steps)
        EXPECT_EQ(step.duration.ticks, 384);
    EXPECT_TRUE(buildSequence(blues, {}, VoicingOptions{}).steps.empty());
}

// The steps take the genre's rhythm: its pattern and amount over the whole length, a bar as the
// grid, and the request's seed mixed with the rhythm's own constant.
TEST(LocalGenerator, BuildSequenceShapesWithTheGenresRhythm)
{
    const struct
    {
        Genre genre;
        int bars;
        int chords;
        TimeSignature metre;
        int total;
        int grid;
    } cases[] = {
        {Genre::Pop, 0, 5, {4, 4}, 1920, 384},          {Genre::Cinematic, 8, 5, {3, 4}, 2304, 288},
        {Genre::Lofi, 4, 7, {6, 8}, 1152, 288},         {Genre::Ambient, 6, 3, {4, 4}, 2304, 384},
        {Genre::MelodicHouse, 8, 6, {4, 4}, 3072, 384}, {Genre::Rnb, 3, 4, {5, 4}, 1440, 480},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(genreName(c.genre));
        GenerationSpec spec = request(c.genre, Key{0, Mode::Major}, c.chords, 0x77, c.bars);
        spec.timeSignature = c.metre;
        const GenreSpec& genre = genreSpec(c.genre);
        const std::vector<int> expected = shapeDurations(c.chords, c.total, c.grid, genre.rhythm,
                                                         genre.rhythmAmount, 0x77 ^ 0x2b7e1516ULL);
        const Sequence sequence =
            buildSequence(spec, std::vector<Chord>(static_cast<size_t>(c.chords)), {});
        std::vector<int> lengths;
        for (const Step& step : sequence.steps)
            lengths.push_back(step.duration.ticks);
        EXPECT_EQ(lengths, expected);
    }
}

TEST(LocalGenerator, DescribesGenreProgressionsAndDefersToPresets)
{
    GenerationSpec spec = request(Genre::Lofi, Key{3, Mode::Major}, 4, 17);
    spec.presetId = "no-such-preset";
    const Sequence genreMade = generateLocalProgression(spec, VoicingOptions{});
    EXPECT_EQ(genreMade.description, "Lo-fi / Neo-Soul progression in Eb major");
    EXPECT_EQ(genreMade.sourceLabel, "Built-in");
    EXPECT_TRUE(genreMade.presetId.empty());
    EXPECT_EQ(genreMade.genre, Genre::Lofi);

    spec.presetId = "backdoor";
    spec.take = 2;
    const Sequence presetMade = generateLocalProgression(spec, VoicingOptions{});
    EXPECT_EQ(presetMade,
              generatePresetProgression(*findPreset("backdoor"), spec, VoicingOptions{}));
    EXPECT_EQ(presetMade.presetId, "backdoor");
    EXPECT_EQ(presetMade.genre, Genre::Jazz);
}

TEST(LocalGenerator, VoicingOptionsFollowTheGenreOrThePreset)
{
    const struct
    {
        Genre genre;
        const char* presetId;
        int low;
        int high;
        VoicingStyle style;
        bool bass;
    } cases[] = {
        {Genre::Jazz, "", 38, 74, VoicingStyle::Rootless, false},
        {Genre::Trance, "", 36, 76, VoicingStyle::Open, true},
        {Genre::Ambient, "", 28, 78, VoicingStyle::Spread, true},
        {Genre::Rock, "", 36, 67, VoicingStyle::Close, false},
        {Genre::Pop, "minor-anthem", 36, 76, VoicingStyle::Open, true},    // a Trance preset
        {Genre::Trance, "twelve-bar", 36, 68, VoicingStyle::Shell, false}, // a Blues preset
        {Genre::Jazz, "not-a-preset", 38, 74, VoicingStyle::Rootless, false},
        {static_cast<Genre>(42), "", 40, 72, VoicingStyle::Close, false},
    };
    for (const auto& c : cases)
    {
        GenerationSpec spec;
        spec.genre = c.genre;
        spec.presetId = c.presetId;
        const VoicingOptions options = voicingOptionsForSpec(spec);
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.genre) << " " << c.presetId);
        EXPECT_EQ(options.rangeLow, c.low);
        EXPECT_EQ(options.rangeHigh, c.high);
        EXPECT_EQ(options.style, c.style);
        EXPECT_EQ(options.addBassNote, c.bass);
        EXPECT_EQ(options.octaveShift, 0);
    }
}

} // namespace
} // namespace lumvey

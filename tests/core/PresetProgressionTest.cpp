/*
 * Tests generatePresetProgression, which lays a built-in preset's roman-numeral pattern down in a
 * requested tonic and fills the requested bars with passes of that pattern. Each test builds a
 * GenerationSpec with request() and looks a preset up by id through preset(). It then reads the
 * resulting Sequence back through small helpers that flatten it to tick durations or root pitch
 * classes. The checks cover pitch and mode, how passes and tick lengths are fitted to the bar
 * count, slash basses, how a non-zero take varies later passes from its own seeded generator, and
 * what comes out of empty, weightless or unreadable patterns.
 */
#include "core/GenerationSpec.h"
#include "core/HarmonicFunctions.h"
#include "core/Presets.h"
#include "core/Rng.h"
#include "core/RomanNumerals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lumvey
{
namespace
{

// A missing id records a failure but still returns the first preset, so the calling test keeps
// running instead of dereferencing null.
const ProgressionPreset& preset(const char* id)
{
    const ProgressionPreset* found = findPreset(id);
    EXPECT_NE(found, nullptr) << id;
    return found ? *found : progressionPresets().front();
}

// Fills every field a generated sequence should carry back; the fixed seed, prompt and bpm let
// tests check they pass through unchanged, and chordCount and metre default to four chords in 4/4.
GenerationSpec request(int tonic, Mode mode, int bars, int chordCount = 4,
                       TimeSignature metre = {4, 4})
{
    GenerationSpec spec;
    spec.key = Key{tonic, mode};
    spec.bars = bars;
    spec.chordCount = chordCount;
    spec.timeSignature = metre;
    spec.seed = 0x5eed;
    spec.prompt = "a prompt";
    spec.bpm = 97;
    return spec;
}

std::vector<int> durations(const Sequence& sequence)
{
    std::vector<int> ticks;
    for (const Step& step : sequence.steps)
        ticks.push_back(step.duration.ticks);
    return ticks;
}

std::vector<int> roots(const Sequence& sequence)
{
    std::vector<int> pitchClasses;
    // A rest step is recorded as -1 so it stays distinct from pitch class 0.
    for (const Step& step : sequence.steps)
        pitchClasses.push_back(step.chord ? step.chord->root : -1);
    return pitchClasses;
}

std::vector<int> repeated(int value, int count)
{
    return std::vector<int>(static_cast<size_t>(count), value);
}

// Concatenates runs built with repeated(), so joined({repeated(168, 11), {72}}) is eleven 168-tick
// steps followed by one of 72.
std::vector<int> joined(std::vector<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(PresetProgression, LaysThePatternDownInTheRequestedTonic)
{
    // Axis is four one-bar chords, so eight bars in D (tonic 2) take two passes of I, V, vi, IV:
    // roots 2, 9, 11, 7 twice, each 384 ticks, the length of a 4/4 bar.
    const Sequence sequence =
        generatePresetProgression(preset("axis"), request(2, Mode::Major, 8), VoicingOptions{});

    EXPECT_EQ(roots(sequence), (std::vector<int>{2, 9, 11, 7, 2, 9, 11, 7}));
    const ChordQuality major = ChordQuality::Major, minor = ChordQuality::Minor;
    const ChordQuality qualities[] = {major, major, minor, major};
    const char* romans[] = {"I", "V", "vi", "IV"};
    ASSERT_EQ(sequence.steps.size(), 8u);
    for (size_t i = 0; i < sequence.steps.size(); ++i)
    {
        const Step& step = sequence.steps[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(step.chord->quality, qualities[i % 4]);
        EXPECT_EQ(step.chord->roman, romans[i % 4]);
        EXPECT_EQ(step.duration.ticks, 384);
        ASSERT_TRUE(step.start.has_value());
        EXPECT_EQ(step.start->ticks, static_cast<int>(i) * 384);
        EXPECT_EQ(step.velocity, 96);
        EXPECT_FALSE(step.notes.notes.empty());
        // Generated steps carry computed notes only; no hand-edited notes are set.
        EXPECT_FALSE(step.editedNotes.has_value());
    }

    EXPECT_EQ(sequence.key, (Key{2, Mode::Major}));
    // The description is the preset's label: name, then numerals in parentheses.
    EXPECT_EQ(sequence.description, "Axis (I–V–vi–IV)");
    EXPECT_EQ(sequence.presetId, "axis");
    EXPECT_EQ(sequence.genre, Genre::Pop);
    EXPECT_EQ(sequence.sourceLabel, "Built-in");
    EXPECT_EQ(sequence.source, static_cast<int>(SequenceSource::BuiltIn));
    EXPECT_EQ(sequence.loopStart, 0);
    EXPECT_EQ(sequence.loopEnd, -1);
    EXPECT_EQ(sequence.bpm, 97);
    EXPECT_EQ(sequence.seed, 0x5eedu);
    EXPECT_EQ(sequence.prompt, "a prompt");
}

TEST(PresetProgression, PlaysInThePresetsOwnModeWhateverTheRequestSays)
{
    const struct
    {
        const char* id;
        int tonic;
        Mode requested;
        Mode expected;
        ChordQuality first;
    } cases[] = {
        {"axis", 9, Mode::Minor, Mode::Major, ChordQuality::Major},
        {"andalusian", 0, Mode::Major, Mode::Minor, ChordQuality::Minor},
        {"dorian-vamp", 14, Mode::Lydian, Mode::Dorian, ChordQuality::MinorSeventh},
    };
    for (const auto& c : cases)
    {
        const Sequence sequence = generatePresetProgression(
            preset(c.id), request(c.tonic, c.requested, 4), VoicingOptions{});
        EXPECT_EQ(sequence.key, (Key{c.tonic % 12, c.expected})) << c.id;
        EXPECT_EQ(sequence.steps.front().chord->root, c.tonic % 12) << c.id;
        EXPECT_EQ(sequence.steps.front().chord->quality, c.first) << c.id;
    }
}

TEST(PresetProgression, PassesAndDurationsFitTheRequestedBars)
{
    // Tamsel changes: one-bar chords at positions 0, 7, 14, 15, the rest half a bar.
    std::vector<int> tamselPass;
    // At 64 bars, three 12-bar passes share 64 × 384 = 24576 ticks, 682.67 per bar; a one-bar
    // chord rounds that to the nearest multiple of 24, 672, and a half-bar chord rounds 341.33 to
    // 336.
    for (const PresetChord& chord : preset("tamsel-changes").chords)
        tamselPass.push_back(chord.bars == 1.0 ? 672 : 336);
    std::vector<int> tamsel = joined({tamselPass, tamselPass, tamselPass});
    // Three passes sum to 24192 ticks, 384 short of 24576, so the final half-bar chord absorbs the
    // difference: 336 + 384 = 720. A 12-bar pass would fit five times into 64 bars, yet only three
    // appear.
    tamsel.back() = 720;

    // Worked cases: axis at 6 bars is 1.5 four-bar passes, taken as two, so 2304 ticks over eight
    // chords gives 288 each; at 5 bars 1.25 passes is taken as one, so 1920 ticks over four gives
    // 480. Twelve-bar at 5 bars: 1920 / 12 = 160 rounds to 168, leaving 72 for the last; at 2 bars
    // 64 rounds to 72, and the eleventh drops to 24 so the twelfth keeps the 24-tick minimum.
    const struct
    {
        const char* id;
        int bars;
        int chordCount;
        TimeSignature metre;
        std::vector<int> ticks;
    } cases[] = {
        // Without a bar count each requested chord stands for a bar.
        {"three-chord", 0, 6, {4, 4}, {288, 288, 576, 288, 288, 576}},
        // A half pass counts as a whole one.
        {"axis", 6, 4, {4, 4}, repeated(288, 8)},
        {"axis", 5, 4, {4, 4}, repeated(480, 4)},
        {"axis", 4, 4, {3, 4}, repeated(288, 4)},
        {"axis", 4, 4, {6, 8}, repeated(288, 4)},
        // The cap on passes.
        {"one-chord-stab", 64, 4, {4, 4}, repeated(384, 64)},
        {"tamsel-changes", 64, 4, {4, 4}, tamsel},
        // The last chord absorbs the rounding.
        {"twelve-bar", 5, 4, {4, 4}, joined({repeated(168, 11), {72}})},
        {"twelve-bar", 2, 4, {4, 4}, joined({repeated(72, 10), {24, 24}})},
        {"twelve-bar", 1, 4, {4, 4}, joined({repeated(24, 11), {120}})},
        // More chords than 24-tick slots: the sequence runs longer than asked.
        {"tamsel-changes", 1, 4, {4, 4}, repeated(24, 20)},
        // Counts below one target a single bar.
        {"axis", 0, 0, {4, 4}, repeated(96, 4)},
        {"axis", -3, -7, {4, 4}, repeated(96, 4)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.id << " bars " << c.bars << " chords " << c.chordCount << " in "
                     << c.metre.numerator << "/" << c.metre.denominator);
        // Three-chord without bars aims at six bars, 2304 ticks; its 1 + 1 + 2-bar pass is needed
        // 1.5 times, made two, so a bar weighs 2304 / 8 = 288. Tamsel at one bar needs 20 chords
        // of at least 24 ticks, 480 in all, which overruns the 384 asked for.
        const Sequence sequence = generatePresetProgression(
            preset(c.id), request(0, Mode::Major, c.bars, c.chordCount, c.metre), VoicingOptions{});
        EXPECT_EQ(durations(sequence), c.ticks);
        int start = 0;
        for (const Step& step : sequence.steps)
        {
            ASSERT_TRUE(step.start.has_value());
            // Each step must begin where the previous one ended, so there are no gaps or overlaps.
            EXPECT_EQ(step.start->ticks, start);
            start += step.duration.ticks;
        }
    }
}

TEST(PresetProgression, ThreeChordWithoutBarsRepeatsItsRomans)
{
    const Sequence sequence = generatePresetProgression(
        preset("three-chord"), request(0, Mode::Major, 0, 6), VoicingOptions{});
    std::vector<std::string> romans;
    for (const Step& step : sequence.steps)
        romans.push_back(step.chord->roman);
    // With six requested chords and no bar count, two whole passes of the three-chord pattern come
    // out, so its numerals repeat unchanged.
    EXPECT_EQ(romans, (std::vector<std::string>{"I", "IV", "V", "I", "IV", "V"}));
}

TEST(PresetProgression, SlashBassesSitUnderTheChordButNotInTheLabel)
{
    const Sequence sequence = generatePresetProgression(
        preset("descending-bass"), request(0, Mode::Major, 8), VoicingOptions{});
    ASSERT_EQ(sequence.steps.size(), 8u);
    // In C the pattern's bass offsets +11, +7 and +4 at positions 1, 3 and 5 become slash basses
    // B, G and E, while the numeral stays the plain V, vi or I.
    const struct
    {
        size_t index;
        int root;
        ChordQuality quality;
        int bass;
        const char* roman;
    } cases[] = {
        {1, 7, ChordQuality::Major, 11, "V"},
        {3, 9, ChordQuality::Minor, 7, "vi"},
        {5, 0, ChordQuality::Major, 4, "I"},
    };
    for (const auto& c : cases)
    {
        const Chord& chord = *sequence.steps[c.index].chord;
        SCOPED_TRACE(c.index);
        EXPECT_EQ(chord.root, c.root);
        EXPECT_EQ(chord.quality, c.quality);
        EXPECT_EQ(chord.slashBass, c.bass);
        EXPECT_EQ(chord.roman, c.roman);
        // The lowest voiced note must be the slash bass, so the bass is sounded and not only
        // stored on the chord.
        EXPECT_EQ(sequence.steps[c.index].notes.notes.front() % 12, c.bass);
    }
    // The remaining five positions have no offset in the pattern and must carry no slash bass.
    for (const size_t plain : {0u, 2u, 4u, 6u, 7u})
        EXPECT_FALSE(sequence.steps[plain].chord->slashBass.has_value()) << plain;
}

TEST(PresetProgression, EveryBuiltInRomanReads)
{
    // Every numeral a preset ships must parse in that preset's own mode, checked with tonic 0.
    for (const ProgressionPreset& each : progressionPresets())
        for (const PresetChord& chord : each.chords)
            EXPECT_TRUE(parseRomanNumeral(chord.roman, Key{0, each.mode}).has_value())
                << each.id << " " << chord.roman;
}

TEST(PresetProgression, TakesVaryOnlyTheRepeatsAndAreRepeatable)
{
    const char* ids[] = {"hotel-california", "axis", "folia", "dorian-vamp", "twelve-bar"};
    for (const char* id : ids)
    {
        const ProgressionPreset& chosen = preset(id);
        const size_t n = chosen.chords.size();
        // 32 bars give each of these patterns at least two passes, so there are later passes that
        // may vary.
        GenerationSpec spec = request(5, Mode::Major, 32);
        const std::vector<int> plain =
            roots(generatePresetProgression(chosen, spec, VoicingOptions{}));
        bool anyRootChanged = false;
        for (int take = 1; take <= 12; ++take)
        {
            spec.take = take;
            SCOPED_TRACE(testing::Message() << id << " take " << take);
            const Sequence varied = generatePresetProgression(chosen, spec, VoicingOptions{});
            // Generating twice with the same spec must give equal sequences, so a take's variation
            // depends only on its inputs.
            EXPECT_EQ(varied, generatePresetProgression(chosen, spec, VoicingOptions{}));
            const std::vector<int> variedRoots = roots(varied);
            ASSERT_EQ(variedRoots.size(), plain.size());
            for (size_t i = 0; i < plain.size(); ++i)
            {
                const size_t j = i % n;
                // A position is fixed when it lies in the first pass, when the pattern has fewer
                // than three chords, or when it is a pass's first or last chord; for axis (n = 4)
                // only positions 5, 6, 9, 10 and so on may differ.
                const bool fixed = i < n || n < 3 || j == 0 || j == n - 1;
                if (fixed)
                {
                    EXPECT_EQ(variedRoots[i], plain[i]) << "position " << i;
                }
                anyRootChanged = anyRootChanged || variedRoots[i] != plain[i];
            }
        }
        // Two-chord patterns such as dorian-vamp have every position fixed, so only patterns of
        // three or more chords must change somewhere across the twelve takes.
        if (n >= 3)
        {
            EXPECT_TRUE(anyRootChanged) << id << ": later passes should sometimes substitute";
        }
    }
}

TEST(PresetProgression, TakesAreSeededFromTheTakeAndTheRequest)
{
    GenerationSpec spec = request(0, Mode::Major, 32);
    const ProgressionPreset& chosen = preset("hotel-california");
    spec.take = 1;
    const Sequence first = generatePresetProgression(chosen, spec, VoicingOptions{});
    spec.take = 2;
    const Sequence second = generatePresetProgression(chosen, spec, VoicingOptions{});
    // Takes 1 and 2 differ, and flipping the low bit of the request seed changes take 2 again, so
    // the take's variation depends on both.
    EXPECT_NE(first, second);
    spec.seed ^= 1;
    EXPECT_NE(generatePresetProgression(chosen, spec, VoicingOptions{}), second);
    EXPECT_EQ(second.seed, 0x5eedu) << "the sequence keeps the request's seed, not the take's";
}

// Replays the documented draws: a generator seeded with take × 3222298349 (64-bit) XOR the seed,
// then per chord an optional substitution and a recolouring chance fixed by the genre.
TEST(PresetProgression, TakeDrawsFollowTheDocumentedOrder)
{
    const struct
    {
        const char* id;
        int take;
        std::uint64_t seed;
        double recolourChance; // 0.5 × the genre's seventh chance + 0.35, within 0.35..0.8
    } cases[] = {
        {"hotel-california", 3, 0x1234abcdULL, 0.41},       // Rock, 0.12
        {"ostley", 7, 0xfedcba9876543210ULL, 0.46},         // Pop, 0.22
        {"rhythm-changes", 2, 0, 0.8},                      // Jazz, 0.98: capped
        {"eight-bar", 1000003, 0x9e3779b97f4a7c15ULL, 0.8}, // Blues, 0.95: capped
        {"folia", 5, 42, 0.5},                              // Cinematic, 0.30
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const ProgressionPreset& chosen = preset(c.id);
        GenerationSpec spec = request(3, Mode::Major, 24);
        spec.seed = c.seed;
        const Sequence plain = generatePresetProgression(chosen, spec, VoicingOptions{});
        spec.take = c.take;
        const Sequence varied = generatePresetProgression(chosen, spec, VoicingOptions{});

        const Key key = plain.key;
        const size_t n = chosen.chords.size();
        // The varied sequence must match this replay built on the plain sequence's chords, so a
        // draw that is reordered, added or skipped shows up at every later position.
        Rng rng((static_cast<std::uint64_t>(c.take) * 3222298349ULL) ^ c.seed);
        ASSERT_EQ(varied.steps.size(), plain.steps.size());
        for (size_t i = 0; i < plain.steps.size(); ++i)
        {
            Chord expected = *plain.steps[i].chord;
            const size_t j = i % n;
            // The substitution chance is drawn only at positions that may vary, so fixed positions
            // consume no draw before the recolouring chance, which every position draws after any
            // substitution.
            if (i >= n && n >= 3 && j != 0 && j != n - 1 && rng.chance(0.35))
                expected = relativeSubstitute(expected, key, rng);
            if (rng.chance(c.recolourChance))
                expected = recolour(expected, key, rng);
            EXPECT_EQ(*varied.steps[i].chord, expected) << "position " << i;
        }
    }
}

TEST(PresetProgression, DegeneratePatternsStillGiveChords)
{
    ProgressionPreset empty = preset("axis");
    empty.chords.clear();
    const Sequence fromEmpty =
        generatePresetProgression(empty, request(4, Mode::Major, 2), VoicingOptions{});
    ASSERT_EQ(fromEmpty.steps.size(), 2u);
    EXPECT_EQ(fromEmpty.steps[0].chord->root, 4);
    EXPECT_EQ(durations(fromEmpty), (std::vector<int>{384, 384}));

    ProgressionPreset weightless = preset("axis");
    for (PresetChord& chord : weightless.chords)
        chord.bars = 0.0;
    const Sequence fromWeightless =
        generatePresetProgression(weightless, request(0, Mode::Major, 2), VoicingOptions{});
    ASSERT_FALSE(fromWeightless.steps.empty());
    int total = 0;
    // Zero weights still give chords of at least the 24-tick minimum, and together they fill
    // exactly the two requested bars, 2 × 384 = 768.
    for (const int ticks : durations(fromWeightless))
    {
        EXPECT_GE(ticks, 24);
        total += ticks;
    }
    EXPECT_EQ(total, 768);

    ProgressionPreset unreadable = preset("axis");
    unreadable.chords = {{"xyz", 1}, {"V", 1}};
    const Sequence fromUnreadable =
        generatePresetProgression(unreadable, request(7, Mode::Major, 2), VoicingOptions{});
    // The unreadable numeral becomes the tonic major chord labelled I, here rooted on G (7),
    // rather than being dropped.
    EXPECT_EQ(fromUnreadable.steps[0].chord->root, 7);
    EXPECT_EQ(fromUnreadable.steps[0].chord->quality, ChordQuality::Major);
    EXPECT_EQ(fromUnreadable.steps[0].chord->roman, "I");
}

} // namespace
} // namespace lumvey

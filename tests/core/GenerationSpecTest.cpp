/*
 * Checks GenerationSpec, the request a generation starts from. It covers the defaults, that copies
 * are independent, how applyConditions fills bars, tempo, metre and chord count from the host, how
 * applyScale fills the key, and the text hash. Each *Stated flag marks a field as stated.
 * applyConditions and applyScale only overwrite fields whose flag is clear, and then they set that
 * flag. After that, a second call changes nothing except an unstated chord count, which is
 * recomputed on each call.
 */
#include "core/GenerationSpec.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

TEST(GenerationSpec, DefaultRequestIsCMajorPopWithNothingStated)
{
    // A default-built spec states nothing: bars is 0 and every flag is false, so every host value
    // and the whole scale can still be taken.
    const GenerationSpec spec;
    EXPECT_EQ(spec.key, (Key{0, Mode::Major}));
    EXPECT_EQ(spec.genre, Genre::Pop);
    EXPECT_EQ(spec.chordCount, 4);
    EXPECT_EQ(spec.bars, 0);
    EXPECT_EQ(spec.bpm, 110);
    EXPECT_EQ(spec.timeSignature, (TimeSignature{4, 4}));
    EXPECT_EQ(spec.density, 1.0);
    EXPECT_EQ(spec.seed, 0u);
    EXPECT_EQ(spec.take, 0);
    EXPECT_TRUE(spec.devices.empty());
    for (const bool flag :
         {spec.sevenths, spec.ninths, spec.sus, spec.diminished, spec.borrowed, spec.inversions,
          spec.moodSevenths, spec.moodNinths, spec.moodSus, spec.tonicStated, spec.modeStated,
          spec.genreStated, spec.chordCountStated, spec.barsStated, spec.bpmStated,
          spec.timeSignatureStated})
        EXPECT_FALSE(flag);
}

TEST(GenerationSpec, CopiesAreIndependent)
{
    GenerationSpec original;
    original.prompt = "dark";
    original.devices = {HarmonicDevice::Neapolitan};
    // Growing the copy's string and vector must leave the original's size and text as they were.
    GenerationSpec copy = original;
    copy.prompt += " and moody";
    copy.devices.push_back(HarmonicDevice::PicardyThird);
    EXPECT_EQ(original.prompt, "dark");
    EXPECT_EQ(original.devices.size(), 1u);
}

// One host call: the genre and density set beforehand, then the host's bars, tempo, metre and
// chord count (0 asks for an automatic count), then the values expected afterwards.
struct ConditionsCase
{
    const char* what;
    Genre genre;
    double density;
    int bars, bpm;
    TimeSignature metre;
    int chords;
    int wantBars, wantBpm, wantChords;
    bool wantChordsStated;
};

TEST(GenerationSpec, ApplyConditionsFillsFromTheHost)
{
    // An automatic count is bars divided by the genre's bars per chord, times density, rounded
    // half up: 3 bars at 1.5 gives 4.5, so 5, and Jazz at 0.5 bars per chord turns 16 bars into
    // 32. Bars clamp to 1..64, tempo to 40..220 and counts to at most 32. A floor grows with
    // length: 64 bars of 4/4 allow no fewer than 4 chords, and 64 bars of 16/2, eight times as
    // long, no fewer than 32. The floor also lifts explicit counts.
    const ConditionsCase cases[] = {
        {"clamped high", Genre::Pop, 1.0, 100, 300, {4, 4}, 0, 64, 220, 32, false},
        {"clamped low", Genre::Pop, 1.0, 0, 10, {4, 4}, 0, 1, 40, 1, false},
        {"auto pop", Genre::Pop, 1.0, 8, 120, {4, 4}, 0, 8, 120, 8, false},
        {"auto sparse", Genre::Pop, 0.5, 8, 120, {4, 4}, 0, 8, 120, 4, false},
        {"auto busy", Genre::Pop, 1.5, 8, 120, {4, 4}, 0, 8, 120, 12, false},
        {"auto rounds half up", Genre::Pop, 1.5, 3, 120, {4, 4}, 0, 3, 120, 5, false},
        {"density clamped", Genre::Pop, 100.0, 2, 120, {4, 4}, 0, 2, 120, 8, false},
        {"jazz capped", Genre::Jazz, 1.0, 16, 120, {4, 4}, 0, 16, 120, 32, false},
        {"jazz 20 bars", Genre::Jazz, 1.0, 20, 120, {4, 4}, 0, 20, 120, 32, false},
        {"ambient long chords", Genre::Ambient, 1.0, 8, 120, {4, 4}, 0, 8, 120, 2, false},
        {"auto below minimum", Genre::Ambient, 1.0, 64, 120, {16, 2}, 0, 64, 120, 32, false},
        {"explicit raised to minimum", Genre::Pop, 1.0, 64, 120, {16, 2}, 3, 64, 120, 32, true},
        {"explicit capped", Genre::Pop, 1.0, 4, 120, {4, 4}, 40, 4, 120, 32, true},
        {"explicit below minimum", Genre::Pop, 1.0, 64, 120, {4, 4}, 2, 64, 120, 4, true},
        {"explicit kept", Genre::Pop, 1.0, 8, 120, {6, 8}, 5, 8, 120, 5, true},
    };
    for (const auto& c : cases)
    {
        GenerationSpec spec;
        spec.genre = c.genre;
        spec.density = c.density;
        spec.applyConditions(c.bars, c.bpm, c.metre, c.chords);
        EXPECT_EQ(spec.bars, c.wantBars) << c.what;
        EXPECT_EQ(spec.bpm, c.wantBpm) << c.what;
        EXPECT_EQ(spec.timeSignature, c.metre) << c.what;
        EXPECT_EQ(spec.chordCount, c.wantChords) << c.what;
        EXPECT_EQ(spec.chordCountStated, c.wantChordsStated) << c.what;
        // Every host value is marked stated after the call, even one that was clamped.
        EXPECT_TRUE(spec.barsStated && spec.bpmStated && spec.timeSignatureStated) << c.what;
    }
}

TEST(GenerationSpec, ApplyConditionsKeepsWhatThePromptStated)
{
    GenerationSpec spec;
    spec.bars = 2;
    spec.barsStated = true;
    spec.bpm = 90;
    spec.bpmStated = true;
    spec.timeSignature = {3, 4};
    spec.timeSignatureStated = true;
    spec.chordCount = 1; // below the minimum for 64 bars, and still kept
    spec.chordCountStated = true;
    // The host offers different bars, tempo, metre and count here, and every one of them is
    // ignored.
    spec.applyConditions(64, 150, {7, 8}, 12);
    EXPECT_EQ(spec.bars, 2);
    EXPECT_EQ(spec.bpm, 90);
    EXPECT_EQ(spec.timeSignature, (TimeSignature{3, 4}));
    EXPECT_EQ(spec.chordCount, 1);
}

TEST(GenerationSpec, SecondApplyConditionsOnlyRecomputesAnAutoCount)
{
    GenerationSpec spec;
    spec.applyConditions(8, 120, {4, 4}, 0);
    EXPECT_EQ(spec.chordCount, 8);
    spec.density = 0.5;
    // The first call already stated bars, tempo and metre, so only the unstated count moves: 8
    // kept bars at density 0.5 give 4.
    spec.applyConditions(16, 90, {3, 4}, 0);
    EXPECT_EQ(spec.bars, 8);
    EXPECT_EQ(spec.bpm, 120);
    EXPECT_EQ(spec.chordCount, 4);
}

TEST(GenerationSpec, UnplayableHostMetreIsNotTaken)
{
    // Zero or negative parts, a numerator of 17 and a denominator of 3 are all refused. The
    // default 4/4 stays but is marked stated, so later calls leave it alone.
    for (const TimeSignature metre :
         {TimeSignature{4, 0}, TimeSignature{0, 4}, TimeSignature{4, -4}, TimeSignature{17, 4},
          TimeSignature{4, 3}})
    {
        GenerationSpec spec;
        spec.applyConditions(8, 120, metre, 0);
        EXPECT_EQ(spec.timeSignature, (TimeSignature{4, 4}));
        EXPECT_TRUE(spec.timeSignatureStated);
        EXPECT_EQ(spec.chordCount, 8);
    }
}

TEST(GenerationSpec, BrokenStatedMetreStillGivesACount)
{
    GenerationSpec spec;
    spec.timeSignature = {4, 0};
    spec.timeSignatureStated = true;
    // A stated metre with a zero denominator is kept, but the count is measured as if it were 4/4,
    // so the floor for 64 bars lifts the host's 2 to 4.
    spec.applyConditions(64, 120, {4, 4}, 2);
    EXPECT_EQ(spec.chordCount, 4); // measured as 4/4
}

struct ScaleCase
{
    const char* what;
    bool tonicStated, modeStated;
    Key before;
    // What statedKey reports before the scale is applied: the tonic name, the mode name, both, or
    // empty when neither is stated.
    std::string statedBefore;
    Key after;
};

TEST(GenerationSpec, ApplyScaleFillsOnlyWhatWasNotStated)
{
    const Key locked{9, Mode::Minor};
    const ScaleCase cases[] = {
        {"nothing stated", false, false, {2, Mode::Major}, "", {9, Mode::Minor}},
        {"tonic stated", true, false, {2, Mode::Major}, "D", {2, Mode::Minor}},
        {"mode stated", false, true, {2, Mode::Dorian}, "dorian", {9, Mode::Dorian}},
        {"both stated", true, true, {3, Mode::Major}, "Eb major", {3, Mode::Major}},
    };
    for (const auto& c : cases)
    {
        GenerationSpec spec;
        spec.key = c.before;
        spec.tonicStated = c.tonicStated;
        spec.modeStated = c.modeStated;
        EXPECT_EQ(spec.statedKey(), c.statedBefore) << c.what;
        // Only the parts not stated come from the locked key: with just the tonic stated, D stays
        // and minor comes from the locked key.
        spec.applyScale(locked);
        EXPECT_EQ(spec.key, c.after) << c.what;
        EXPECT_TRUE(spec.tonicStated && spec.modeStated) << c.what;
    }
}

TEST(GenerationSpec, ApplyScaleNormalisesTheTonicAndStatedKeyNamesIt)
{
    GenerationSpec spec;
    spec.key = {2, Mode::Major};
    spec.tonicStated = true;
    spec.applyScale({9, Mode::Minor});
    EXPECT_EQ(spec.statedKey(), "D minor");

    GenerationSpec fresh;
    // A tonic of -9 is wrapped into 0..11 as 3, and with nothing stated the whole key is taken.
    fresh.applyScale({-9, Mode::Lydian});
    EXPECT_EQ(fresh.key.tonic, 3);
    EXPECT_EQ(fresh.statedKey(), keyName(Key{3, Mode::Lydian}));
}

TEST(HashText, IsSixtyFourBitFnv1a)
{
    // FNV-1a starts from its offset basis, so the empty string hashes to that value unchanged.
    EXPECT_EQ(hashText(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(hashText("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(hashText("abc"), 0xe71fa2190541574bULL);
    EXPECT_NE(hashText("Abc"), hashText("abc"));
    // Bytes above 0x7f must not be sign-extended into the hash.
    EXPECT_EQ(hashText("\xff"), (0xcbf29ce484222325ULL ^ 0xffULL) * 0x100000001b3ULL);
}

} // namespace
} // namespace lumvey

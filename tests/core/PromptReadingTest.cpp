/*
 * Pins down how parsePrompt turns free text into a GenerationSpec: which words state a key, mode,
 * genre, metre, tempo, bar count or chord count, and which only hint at them. An unstated tonic or
 * tempo is checked against helper draws that rebuild seeded random streams from hashText of the
 * prompt, so the same text must always give the same spec. Mood words add tempo offsets, harmonic
 * devices and mood flags, and these stay apart from the flags that explicit requests set.
 * Table-driven cases fix the clamping, first-wins and last-wins rules for repeated, conflicting or
 * malformed words.
 */
#include "core/PromptReading.h"

#include "core/Genres.h"
#include "core/Rng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace lumvey
{
namespace
{

// Pitch classes with C as 0 (a reads as 9, f# as 6). A seeded tonic must be one of these eight, so
// 1, 3, 6 and 8 never come from a draw and appear only when the prompt states them.
constexpr std::array<int, 8> friendlyTonics = {0, 2, 4, 5, 7, 9, 10, 11};

// Rebuilds the tonic draw: the prompt hash XORed with a fixed constant seeds a fresh Rng, and its
// first draw indexes friendlyTonics. The tests require parsePrompt to produce this same value, so
// the constant and the table must match the parser's.
int drawnTonic(std::string_view prompt)
{
    Rng rng(hashText(prompt) ^ 0xa5a5a5a5ULL);
    return friendlyTonics[static_cast<size_t>(rng.uniformInt(0, 7))];
}

// Rebuilds the tempo draw from a differently XORed seed, so the tonic and tempo streams stay
// independent. It draws over the genre's bpmMin..bpmMax, which the ambient range test treats as
// inclusive 56..84. Mood offsets are not part of this draw and are added separately.
int drawnTempo(std::string_view prompt, Genre genre)
{
    Rng rng(hashText(prompt) ^ 0x5eed1234ULL);
    return rng.uniformInt(genreSpec(genre).bpmMin, genreSpec(genre).bpmMax);
}

// With no text, every field falls to its default: Pop, major, four chords, zero bars, 4/4, density
// 1.0 and no stated flags. Only the tonic and tempo vary, and they come from the hash of the empty
// string.
TEST(PromptReading, EmptyPromptIsFilledFromItsSeed)
{
    const GenerationSpec spec = parsePrompt("");
    EXPECT_EQ(spec.prompt, "");
    EXPECT_EQ(spec.seed, hashText(""));
    EXPECT_EQ(spec.genre, Genre::Pop);
    EXPECT_EQ(spec.key.mode, Mode::Major);
    EXPECT_EQ(spec.key.tonic, drawnTonic(""));
    EXPECT_EQ(spec.bpm, drawnTempo("", Genre::Pop));
    EXPECT_EQ(spec.chordCount, 4);
    EXPECT_EQ(spec.bars, 0);
    EXPECT_EQ(spec.timeSignature, (TimeSignature{4, 4}));
    EXPECT_EQ(spec.density, 1.0);
    for (const bool flag :
         {spec.tonicStated, spec.modeStated, spec.genreStated, spec.chordCountStated,
          spec.barsStated, spec.bpmStated, spec.timeSignatureStated})
        EXPECT_FALSE(flag);
}

// Parsing depends only on the text. Equal input gives equal specs, and the prompt field keeps the
// text unchanged, including the empty prompt.
TEST(PromptReading, SameTextSameRequest)
{
    for (const char* prompt : {"", "dreamy lo-fi loop in f# minor, 8 bars, 70 bpm, with sevenths",
                               "dark cinematic", "a happy song", "jazz 3/4 sixteen bars"})
    {
        EXPECT_EQ(parsePrompt(prompt), parsePrompt(prompt)) << prompt;
        EXPECT_EQ(parsePrompt(prompt).prompt, prompt);
    }
}

struct DrawCase
{
    const char* prompt;
    Key key;
    int bpm;
};

// Values worked out by hand from a separate 64-bit Mersenne Twister, so a fault shared by the
// reader and the generator still shows.
TEST(PromptReading, SeededDrawsGiveKnownValues)
{
    // The jazz and chill rows are major because nothing fills another mode, while ambient gets
    // Lydian from its mode fill. The bpm for chill already includes its mood offset of minus 8.
    const DrawCase cases[] = {
        {"", {4, Mode::Major}, 123},
        {"ambient", {9, Mode::Lydian}, 68},
        {"jazz", {7, Mode::Major}, 155},
        {"chill", {11, Mode::Major}, 114},
    };
    for (const auto& c : cases)
    {
        const GenerationSpec spec = parsePrompt(c.prompt);
        EXPECT_EQ(spec.key, c.key) << "'" << c.prompt << "'";
        EXPECT_EQ(spec.bpm, c.bpm) << "'" << c.prompt << "'";
    }
}

// These words state no tonic or tempo, so both must be the seeded draws. The second value is the
// mood offset added after the draw: chill takes off 8, bright upbeat together adds 12, and the
// rest add nothing.
TEST(PromptReading, UnstatedTonicAndTempoAreTheSeededDraws)
{
    const std::pair<const char*, int> cases[] = {
        {"a song", 0},       {"something", 0}, {"chill", -8},
        {"ambient pads", 0}, {"blues", 0},     {"bright upbeat", 12},
    };
    for (const auto& [prompt, tempoDelta] : cases)
    {
        const GenerationSpec spec = parsePrompt(prompt);
        EXPECT_EQ(spec.key.tonic, drawnTonic(prompt)) << prompt;
        EXPECT_FALSE(spec.tonicStated) << prompt;
        EXPECT_EQ(spec.bpm, drawnTempo(prompt, spec.genre) + tempoDelta) << prompt;
        EXPECT_FALSE(spec.bpmStated) << prompt;
    }
}

// The tonic and mode are compared only when the matching stated flag is expected, because unstated
// values are draws or fills that differ per prompt.
struct KeyCase
{
    const char* prompt;
    bool tonicStated, modeStated;
    int tonic;
    Mode mode;
};

TEST(PromptReading, KeysAndModes)
{
    // A bare letter, or a token like am or dim that is also an ordinary word, does not count
    // alone, and not every letter after in counts: in eb and in f# state a tonic, but in a and in
    // c do not. After key of d, the later e minor still states the mode while the first tonic
    // stays.
    const KeyCase cases[] = {
        {"a minor", true, true, 9, Mode::Minor},
        {"A Minor groove", true, true, 9, Mode::Minor},
        {"a", false, false, 0, Mode::Major},
        {"in a", false, false, 0, Mode::Major},
        {"in c", false, false, 0, Mode::Major},
        {"in eb", true, false, 3, Mode::Major},
        {"in f#", true, false, 6, Mode::Major},
        {"key of d", true, false, 2, Mode::Major},
        {"key g", true, false, 7, Mode::Major},
        {"a chill f#m groove", true, true, 6, Mode::Minor},
        {"ebm", true, true, 3, Mode::Minor},
        {"bbm", true, true, 10, Mode::Minor},
        {"am", false, false, 0, Mode::Major},
        {"song am", false, false, 0, Mode::Major},
        {"in am", true, true, 9, Mode::Minor},
        {"of em", true, true, 4, Mode::Minor},
        {"key dm", true, true, 2, Mode::Minor},
        {"dim", false, false, 0, Mode::Major},
        {"c harmonic minor", true, true, 0, Mode::HarmonicMinor},
        {"a minor pentatonic", true, true, 9, Mode::MinorPentatonic},
        {"e blues", false, false, 0, Mode::Major},
        {"e blues scale", true, true, 4, Mode::Blues},
        {"blues scale", false, true, 0, Mode::Blues},
        {"g phrygian dominant", true, true, 7, Mode::PhrygianDominant},
        {"dorian", false, true, 0, Mode::Dorian},
        {"harmonic minor", false, true, 0, Mode::HarmonicMinor},
        {"minor groove in d dorian", true, true, 2, Mode::Dorian},
        {"key of d, then e minor", true, true, 2, Mode::Minor},
        {"f# minor then key of c", true, true, 6, Mode::Minor},
        // A one-token minor key neither replaces a stated tonic nor states a mode after one.
        {"key of d f#m", true, false, 2, Mode::Major},
        {"in d, f#m", true, true, 6, Mode::Minor},
        {"c,minor", true, true, 0, Mode::Minor},
        {"in gb major", true, true, 6, Mode::Major},
        // Typed accidentals read like letters.
        {"in E\u266D minor", true, true, 3, Mode::Minor},
        {"in F\u266F", true, false, 6, Mode::Major},
        {"B\u266Dm", true, true, 10, Mode::Minor},
        // Any other non-ASCII byte ends a token.
        {"in\u00A0eb", true, false, 3, Mode::Major},
    };
    for (const auto& c : cases)
    {
        const GenerationSpec spec = parsePrompt(c.prompt);
        EXPECT_EQ(spec.tonicStated, c.tonicStated) << c.prompt;
        EXPECT_EQ(spec.modeStated, c.modeStated) << c.prompt;
        if (c.tonicStated)
        {
            EXPECT_EQ(spec.key.tonic, c.tonic) << c.prompt;
        }
        if (c.modeStated)
        {
            EXPECT_EQ(spec.key.mode, c.mode) << c.prompt;
        }
    }
}

// statedKey gives only what the prompt stated, here D with no mode. After applyScale it fills the
// missing mode from the locked scale but keeps the stated tonic D, so the scale's tonic 9 is
// ignored.
TEST(PromptReading, StatedKeyOfAPromptMeetsTheLockedScale)
{
    GenerationSpec spec = parsePrompt("a tune in the key of d");
    EXPECT_EQ(spec.statedKey(), "D");
    spec.applyScale({9, Mode::Minor});
    EXPECT_EQ(spec.statedKey(), "D minor");
}

// The seed hashes the raw text, including case and the typed flat sign. A prompt that parses to
// the same key as in eb minor still gets a different seed and so different draws.
TEST(PromptReading, SeedAndPromptKeepTheTextAsTyped)
{
    const std::string typed = "In E\u266D Minor";
    const GenerationSpec spec = parsePrompt(typed);
    EXPECT_EQ(spec.prompt, typed);
    EXPECT_EQ(spec.seed, hashText(typed));
    EXPECT_NE(spec.seed, hashText("in eb minor"));
}

struct GenreCase
{
    const char* prompt;
    Genre genre;
    bool stated;
};

// A genre name states the genre, and the first name wins: jazz rock gives Jazz. A name also beats
// hint words in either order. Hint words like smooth, slow or epic choose a genre without stating
// it, and the first hint wins: slow epic gives Rnb, but epic alone gives Cinematic. jazzy hints
// Jazz, while jazzysong is one unknown token and falls back to Pop.
TEST(PromptReading, GenreNamesAndHints)
{
    const GenreCase cases[] = {
        {"", Genre::Pop, false},
        {"smooth jazz", Genre::Jazz, true},
        {"jazz smooth", Genre::Jazz, true},
        {"smooth slow", Genre::Rnb, false},
        {"slow epic", Genre::Rnb, false},
        {"radio rock", Genre::Rock, true},
        {"jazz rock", Genre::Jazz, true},
        {"epic", Genre::Cinematic, false},
        {"e blues", Genre::Blues, true},
        {"Lo-Fi beat", Genre::Lofi, true},
        {"R&B groove", Genre::Rnb, true},
        {"festival edm", Genre::Trance, true},
        {"hip hop", Genre::Pop, false},
        {"jazzy", Genre::Jazz, false},
        {"jazzysong", Genre::Pop, false},
    };
    for (const auto& c : cases)
    {
        const GenerationSpec spec = parsePrompt(c.prompt);
        EXPECT_EQ(spec.genre, c.genre) << c.prompt;
        EXPECT_EQ(spec.genreStated, c.stated) << c.prompt;
    }
}

struct ModeFillCase
{
    const char* prompt;
    Mode mode;
};

// When no mode is stated, the first mood word that carries a mode decides: sad dreamy is Minor,
// dreamy sad is Major. Failing that, the genre's default applies, such as Minor for techno or
// Mixolydian for blues. A stated mode, as in c major, overrides a dark mood.
TEST(PromptReading, UnstatedModeComesFromTheFirstMoodThenTheGenre)
{
    const ModeFillCase cases[] = {
        {"ambient", Mode::Lydian},         {"techno", Mode::Minor},
        {"blues", Mode::Mixolydian},       {"rock", Mode::Major},
        {"sad dreamy", Mode::Minor},       {"dreamy sad", Mode::Major},
        {"dark ambient", Mode::Phrygian},  {"exotic", Mode::PhrygianDominant},
        {"dramatic", Mode::HarmonicMinor}, {"tense", Mode::Locrian},
    };
    for (const auto& c : cases)
    {
        const GenerationSpec spec = parsePrompt(c.prompt);
        EXPECT_EQ(spec.key.mode, c.mode) << c.prompt;
        EXPECT_FALSE(spec.modeStated) << c.prompt;
    }
    EXPECT_EQ(parsePrompt("dark song in c major").key, (Key{0, Mode::Major}));
}

// Mood words set only the mood flags and never the requested sevenths, ninths or sus. Devices
// appear in order of first appearance, and repeats or words sharing a device collapse to one
// entry. A stated tempo replaces any mood offset.
TEST(PromptReading, MoodWordsColourDevicesAndTempo)
{
    const GenerationSpec sadDreamy = parsePrompt("sad dreamy");
    EXPECT_TRUE(sadDreamy.moodSevenths && sadDreamy.moodNinths && sadDreamy.moodSus);
    EXPECT_FALSE(sadDreamy.sevenths || sadDreamy.ninths || sadDreamy.sus);
    EXPECT_EQ(sadDreamy.bpm, drawnTempo("sad dreamy", Genre::Pop) - 12);

    const GenerationSpec warm = parsePrompt("warm");
    EXPECT_TRUE(warm.moodSevenths);
    EXPECT_FALSE(warm.moodNinths || warm.moodSus);

    EXPECT_EQ(parsePrompt("melancholy nostalgic").devices,
              std::vector<HarmonicDevice>{HarmonicDevice::BorrowedFour});
    EXPECT_EQ(
        parsePrompt("hopeful dark tense dark").devices,
        (std::vector<HarmonicDevice>{HarmonicDevice::PicardyThird, HarmonicDevice::BorrowedFlatSix,
                                     HarmonicDevice::PassingDiminished}));
    EXPECT_EQ(parsePrompt("sinister dramatic sophisticated").devices,
              (std::vector<HarmonicDevice>{HarmonicDevice::Neapolitan,
                                           HarmonicDevice::SecondaryDominant}));

    EXPECT_EQ(parsePrompt("sad 90 bpm").bpm, 90);
}

TEST(PromptReading, MoodTempoIsClampedAfterTheDraw)
{
    // Ambient draws 56..84; seven ethereal words take 56 tempo off, past the floor.
    const std::string slowest = "ambient ethereal ethereal ethereal ethereal ethereal ethereal "
                                "ethereal";
    // The floor of 40 applies once to the draw plus the summed offset, not word by word, so the
    // expected value is max(40, draw - 56).
    EXPECT_EQ(parsePrompt(slowest).bpm, std::max(40, drawnTempo(slowest, Genre::Ambient) - 56));
    const std::string fastest = "trance energetic energetic energetic energetic energetic "
                                "energetic energetic energetic energetic";
    // Nine energetic words add 90. The second check shows this prompt really reaches the 220
    // ceiling rather than landing below it.
    EXPECT_EQ(parsePrompt(fastest).bpm, std::min(220, drawnTempo(fastest, Genre::Trance) + 90));
    EXPECT_EQ(parsePrompt(fastest).bpm, 220);
}

// Two hundred distinct prompts give many different seeds. Every tempo must stay inside ambient's
// 56..84, and every tonic inside friendlyTonics.
TEST(PromptReading, UnstatedAmbientTempoStaysInItsRange)
{
    for (int i = 0; i < 200; ++i)
    {
        const std::string prompt = "ambient take " + std::to_string(i);
        const int bpm = parsePrompt(prompt).bpm;
        EXPECT_GE(bpm, 56) << prompt;
        EXPECT_LE(bpm, 84) << prompt;
        const int tonic = parsePrompt(prompt).key.tonic;
        EXPECT_NE(std::find(friendlyTonics.begin(), friendlyTonics.end(), tonic),
                  friendlyTonics.end())
            << prompt;
    }
}

struct DensityCase
{
    const char* prompt;
    double density;
};

// Density is 1.0 by default, 1.5 for busy words and 0.5 for slow ones. A slow word wins in either
// order, and a genre such as ambient can lower density on its own.
TEST(PromptReading, SlowWordsWinOverBusyWords)
{
    const DensityCase cases[] = {
        {"", 1.0},
        {"busy", 1.5},
        {"dreamy busy", 0.5},
        {"busy dreamy", 0.5},
        {"fast frantic", 1.5},
        {"bebop glacial", 0.5},
        {"slowly", 0.5},
        {"ambient", 0.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePrompt(c.prompt).density, c.density) << c.prompt;
}

struct CountCase
{
    const char* prompt;
    int chords;
    bool chordsStated;
    int bars;
    bool barsStated;
};

// A bar count also sets the chord count, capped at 32, without marking the chords as stated.
// Stated chord counts clamp to 1..32 and the last one wins. Bars cap at 64. The number must be its
// own token before the unit, so 8bars and bars 8 are ignored. Overlong digit strings saturate
// instead of failing, and blues alone gives 8 chords.
TEST(PromptReading, CountsOfChordsAndBars)
{
    const CountCase cases[] = {
        {"8 bars", 8, false, 8, true},
        {"blues", 8, false, 0, false},
        {"blues 4 chords", 4, true, 0, false},
        {"blues 4 bars", 4, false, 4, true},
        {"sixteen bars twelve chords", 12, true, 16, true},
        {"one chord", 1, true, 0, false},
        {"0 chords", 1, true, 0, false},
        {"99 chords", 32, true, 0, false},
        {"4 chords then 6 chords", 6, true, 0, false},
        {"1 bar", 1, false, 1, true},
        {"40 bars", 32, false, 40, true},
        {"100 bars", 32, false, 64, true},
        {"8bars", 4, false, 0, false},
        {"bars 8", 4, false, 0, false},
        {"99999999999999999999 chords", 32, true, 0, false},
        {"99999999999999999999 bars", 32, false, 64, true},
    };
    for (const auto& c : cases)
    {
        const GenerationSpec spec = parsePrompt(c.prompt);
        EXPECT_EQ(spec.chordCount, c.chords) << c.prompt;
        EXPECT_EQ(spec.chordCountStated, c.chordsStated) << c.prompt;
        EXPECT_EQ(spec.bars, c.bars) << c.prompt;
        EXPECT_EQ(spec.barsStated, c.barsStated) << c.prompt;
    }
}

// A stated tempo clamps to 40..220 and is read only when bpm is a separate token.
TEST(PromptReading, StatedTempoIsClamped)
{
    EXPECT_EQ(parsePrompt("90 bpm").bpm, 90);
    EXPECT_TRUE(parsePrompt("90 bpm").bpmStated);
    EXPECT_EQ(parsePrompt("300 bpm").bpm, 220);
    EXPECT_EQ(parsePrompt("5 bpm").bpm, 40);
    EXPECT_FALSE(parsePrompt("120bpm").bpmStated);
}

struct MetreCase
{
    const char* prompt;
    bool stated;
    TimeSignature metre;
};

// A metre needs exactly one slash, with digits or number words on each side. Numerator 16 passes
// but 0 and 17 fail; denominators 2, 4, 8 and 16 pass but 0, 3, 5 and 7 fail. An invalid metre is
// ignored, and a later valid one replaces an earlier one.
TEST(PromptReading, Metres)
{
    const MetreCase cases[] = {
        {"6/8", true, {6, 8}},
        {"three/four", true, {3, 4}},
        {"16/16", true, {16, 16}},
        {"7/2", true, {7, 2}},
        {"in 6/8 then 3/4", true, {3, 4}},
        {"7/7", false, {4, 4}},
        {"/4", false, {4, 4}},
        {"4/", false, {4, 4}},
        {"5/5", false, {4, 4}},
        {"4/3", false, {4, 4}},
        {"0/4", false, {4, 4}},
        {"17/4", false, {4, 4}},
        {"4/0", false, {4, 4}},
        {"4/4/4", false, {4, 4}},
        {"6/8 then 4/0", true, {6, 8}},
    };
    for (const auto& c : cases)
    {
        const GenerationSpec spec = parsePrompt(c.prompt);
        EXPECT_EQ(spec.timeSignatureStated, c.stated) << c.prompt;
        EXPECT_EQ(spec.timeSignature, c.metre) << c.prompt;
    }
}

// Each request word must set exactly its own flag and leave the other five false, and the
// surrounding filler words must set none. In this context dim sets diminished, although as a key
// it states nothing.
TEST(PromptReading, ConditionWordsEachSetTheirOwnFlag)
{
    using Field = bool GenerationSpec::*;
    const std::pair<const char*, Field> cases[] = {
        {"extended", &GenerationSpec::sevenths},     {"maj7", &GenerationSpec::sevenths},
        {"7ths", &GenerationSpec::sevenths},         {"9th", &GenerationSpec::ninths},
        {"ninths", &GenerationSpec::ninths},         {"dim", &GenerationSpec::diminished},
        {"passing", &GenerationSpec::diminished},    {"sus2", &GenerationSpec::sus},
        {"suspended", &GenerationSpec::sus},         {"modal", &GenerationSpec::borrowed},
        {"chromatic", &GenerationSpec::borrowed},    {"inverted", &GenerationSpec::inversions},
        {"inversions", &GenerationSpec::inversions},
    };
    // Every requestable flag, so that each case can check that no other flag was set.
    const Field all[] = {&GenerationSpec::sevenths, &GenerationSpec::ninths,
                         &GenerationSpec::sus,      &GenerationSpec::diminished,
                         &GenerationSpec::borrowed, &GenerationSpec::inversions};
    for (const auto& [word, field] : cases)
    {
        const GenerationSpec spec = parsePrompt(std::string("with ") + word + " please");
        for (const Field other : all)
            EXPECT_EQ(spec.*other, other == field) << word;
    }
}

// The stated 8 bars become the chord count as well. dreamy and lo-fi set the mood flags and a
// density of 0.5. The stated 70 bpm ignores any mood tempo.
TEST(PromptReading, TheExamplePrompt)
{
    const GenerationSpec spec =
        parsePrompt("a dreamy lo-fi loop in f# minor, 8 bars, 70 bpm, with sevenths");
    EXPECT_EQ(spec.key, (Key{6, Mode::Minor}));
    EXPECT_TRUE(spec.tonicStated && spec.modeStated);
    EXPECT_EQ(spec.genre, Genre::Lofi);
    EXPECT_TRUE(spec.genreStated);
    EXPECT_EQ(spec.bars, 8);
    EXPECT_EQ(spec.chordCount, 8);
    EXPECT_EQ(spec.bpm, 70);
    EXPECT_TRUE(spec.sevenths);
    EXPECT_TRUE(spec.moodSevenths && spec.moodNinths && spec.moodSus);
    EXPECT_EQ(spec.density, 0.5);
}

struct NumberCase
{
    const char* word;
    std::optional<int> value;
};

// Accepts digit strings, including leading zeros, and number words up to sixteen. thirteen, signs,
// trailing letters and empty text give nullopt. Values too large for int saturate at 2147483647.
TEST(PromptReading, WordToNumber)
{
    const NumberCase cases[] = {
        {"one", 1},
        {"twelve", 12},
        {"sixteen", 16},
        {"thirteen", std::nullopt},
        {"0", 0},
        {"007", 7},
        {"128", 128},
        {"", std::nullopt},
        {"-4", std::nullopt},
        {"4x", std::nullopt},
        {"99999999999", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordToNumber(c.word), c.value) << c.word;
}

} // namespace
} // namespace lumvey

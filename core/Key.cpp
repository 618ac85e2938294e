/*
 * Maps modes, keys and note names to pitch classes and semitone offsets, all from constant tables
 * indexed by the Mode value. Every table lookup goes through modeIndex, so an out-of-range Mode
 * reads as Major. Each mode has a seven-degree parent table, which degree-based code uses
 * (scalePitchClasses, isInScale, degreeSemitones, modeIsMinorish). scaleToneSemitones gives the
 * real five-, six- or seven-tone scale instead. Note spelling follows keyPrefersFlats, which looks
 * at the relative major tonic derived from relativeMajorOffset.
 */
#include "core/Key.h"

#include "core/AsciiText.h"

namespace lumvey
{
namespace
{

using StepTable = std::array<int, 7>;

// Semitone offsets above the tonic for the seven degrees of each parent scale, ascending within
// one octave.
constexpr StepTable ionianSteps{0, 2, 4, 5, 7, 9, 11};
constexpr StepTable dorianSteps{0, 2, 3, 5, 7, 9, 10};
constexpr StepTable phrygianSteps{0, 1, 3, 5, 7, 8, 10};
constexpr StepTable lydianSteps{0, 2, 4, 6, 7, 9, 11};
constexpr StepTable mixolydianSteps{0, 2, 4, 5, 7, 9, 10};
constexpr StepTable aeolianSteps{0, 2, 3, 5, 7, 8, 10};
constexpr StepTable locrianSteps{0, 1, 3, 5, 6, 8, 10};
constexpr StepTable harmonicMinorSteps{0, 2, 3, 5, 7, 8, 11};
constexpr StepTable melodicMinorSteps{0, 2, 3, 5, 7, 9, 11};
constexpr StepTable phrygianDominantSteps{0, 1, 4, 5, 7, 8, 10};

// Must equal the number of Mode values; every table below is indexed by the Mode's integer value
// in enum order.
constexpr int modeCount = 14;

int modeIndex(Mode mode)
{
    const auto value = static_cast<int>(mode);
    // Out-of-range values fall back to 0 (Major), e.g. static_cast<Mode>(20) reads as Major, which
    // keeps every table lookup below in bounds.
    return value >= 0 && value < modeCount ? value : 0;
}

// The last four entries are parents for the scales that are not seven-tone: major pentatonic reads
// as ionian, minor pentatonic as aeolian, blues as mixolydian and whole tone as lydian.
constexpr std::array<const StepTable*, modeCount> parentTables{
    &ionianSteps,  &dorianSteps,  &phrygianSteps,      &lydianSteps,       &mixolydianSteps,
    &aeolianSteps, &locrianSteps, &harmonicMinorSteps, &melodicMinorSteps, &phrygianDominantSteps,
    &ionianSteps,  &aeolianSteps, &mixolydianSteps,    &lydianSteps,
};

constexpr std::array<std::string_view, modeCount> modeNames{
    "major",
    "dorian",
    "phrygian",
    "lydian",
    "mixolydian",
    "minor",
    "locrian",
    "harmonic minor",
    "melodic minor",
    "phrygian dominant",
    "major pentatonic",
    "minor pentatonic",
    "blues",
    "whole tone",
};

// Tonic + offset names the major key whose accidentals the mode shares.
constexpr std::array<int, modeCount> relativeMajorOffset{0, 10, 8, 7, 5, 3, 1, 3, 3, 8, 0, 3, 5, 7};

// Spellings indexed by pitch class 0..11; the two arrays differ only on the five black keys.
constexpr std::array<std::string_view, 12> flatNames{"C",  "Db", "D",  "Eb", "E",  "F",
                                                     "Gb", "G",  "Ab", "A",  "Bb", "B"};
constexpr std::array<std::string_view, 12> sharpNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                      "F#", "G",  "G#", "A",  "A#", "B"};
// Indexed by letter A..G.
constexpr std::array<int, 7> letterPitchClasses{9, 11, 0, 2, 4, 5, 7};
} // namespace

std::string_view modeName(Mode mode)
{
    return modeNames[static_cast<size_t>(modeIndex(mode))];
}

std::optional<Mode> modeFromName(std::string_view name)
{
    struct Alias
    {
        std::string_view text;
        Mode mode;
    };
    static constexpr Alias aliases[] = {
        {"major", Mode::Major},
        {"ionian", Mode::Major},
        {"maj", Mode::Major},
        {"minor", Mode::Minor},
        {"aeolian", Mode::Minor},
        {"min", Mode::Minor},
        {"natural minor", Mode::Minor},
        {"dorian", Mode::Dorian},
        {"phrygian", Mode::Phrygian},
        {"lydian", Mode::Lydian},
        {"mixolydian", Mode::Mixolydian},
        {"mixo", Mode::Mixolydian},
        {"locrian", Mode::Locrian},
        {"harmonic minor", Mode::HarmonicMinor},
        {"harmonicminor", Mode::HarmonicMinor},
        {"melodic minor", Mode::MelodicMinor},
        {"melodicminor", Mode::MelodicMinor},
        {"phrygian dominant", Mode::PhrygianDominant},
        {"phrygiandominant", Mode::PhrygianDominant},
        {"major pentatonic", Mode::MajorPentatonic},
        {"pentatonic major", Mode::MajorPentatonic},
        {"pentatonic", Mode::MajorPentatonic},
        {"minor pentatonic", Mode::MinorPentatonic},
        {"pentatonic minor", Mode::MinorPentatonic},
        {"blues", Mode::Blues},
        {"blues scale", Mode::Blues},
        {"whole tone", Mode::WholeTone},
        {"whole-tone", Mode::WholeTone},
        {"wholetone", Mode::WholeTone},
        {"whole tone scale", Mode::WholeTone},
    };

    // Matching is exact after lower-casing, with no trimming: "Harmonic Minor" matches, but "
    // minor" or "minor " does not.
    const std::string lower = lowerAscii(name);
    for (const auto& alias : aliases)
        if (alias.text == lower)
            return alias.mode;
    return std::nullopt;
}

std::vector<Mode> allModes()
{
    std::vector<Mode> modes;
    modes.reserve(modeCount);
    // Enum order, from value 0 through 13.
    for (int i = 0; i < modeCount; ++i)
        modes.push_back(static_cast<Mode>(i));
    return modes;
}

std::vector<int> scaleToneSemitones(Mode mode)
{
    // modeIndex is applied first, so an out-of-range mode takes the default branch and gets
    // Major's table.
    switch (static_cast<Mode>(modeIndex(mode)))
    {
    case Mode::MajorPentatonic:
        return {0, 2, 4, 7, 9};
    case Mode::MinorPentatonic:
        return {0, 3, 5, 7, 10};
    case Mode::Blues:
        return {0, 3, 5, 6, 7, 10};
    case Mode::WholeTone:
        return {0, 2, 4, 6, 8, 10};
    default:
    {
        // Seven-tone modes copy their parent table, giving the same seven offsets that
        // modeDegreeSemitones returns.
        const auto& parent = modeDegreeSemitones(mode);
        return {parent.begin(), parent.end()};
    }
    }
}

const std::array<int, 7>& modeDegreeSemitones(Mode mode)
{
    return *parentTables[static_cast<size_t>(modeIndex(mode))];
}

bool modeIsMinorish(Mode mode)
{
    // Reads the third degree from the parent table, so minor pentatonic (aeolian parent) is
    // minorish while blues (mixolydian parent, offset 4) is not.
    return modeDegreeSemitones(mode)[2] == 3;
}

int normalisePitchClass(int pitchClass)
{
    // C++ % keeps the sign of the dividend, so -1 % 12 is -1 and the correction gives 11; 25 gives
    // 1.
    const int r = pitchClass % 12;
    return r < 0 ? r + 12 : r;
}

int relativeMajorTonic(const Key& key)
{
    // For example, D dorian gives 2 + 10 = 12, normalised to 0 (C); A minor gives 9 + 3 = 12, also
    // C.
    return normalisePitchClass(key.tonic +
                               relativeMajorOffset[static_cast<size_t>(modeIndex(key.mode))]);
}

bool keyPrefersFlats(const Key& key)
{
    // Relative major tonics 1, 3, 5, 6, 8 and 10 are spelled with flats, so D minor (2 + 3 = 5)
    // uses flats and E major (4) uses sharps.
    switch (relativeMajorTonic(key))
    {
    case 1:
    case 3:
    case 5:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

std::string keyName(const Key& key)
{
    // Key{10, Minor}: the relative major is 10 + 3 = 13, normalised to 1, which prefers flats,
    // giving "Bb minor".
    return noteName(key.tonic, keyPrefersFlats(key)) + " " + std::string(modeName(key.mode));
}

std::string noteName(int pitchClass, bool preferFlats)
{
    const auto pc = static_cast<size_t>(normalisePitchClass(pitchClass));
    return std::string(preferFlats ? flatNames[pc] : sharpNames[pc]);
}

std::string midiNoteName(int midiNote, bool preferFlats)
{
    // The octave number is midiNote / 12 - 1, so 60 gives "C4" and 69 gives "A4".
    return noteName(midiNote, preferFlats) + std::to_string(midiNote / 12 - 1);
}

std::optional<int> pitchClassFromName(std::string_view name)
{
    if (name.empty())
        return std::nullopt;

    // Only the letter is case-folded; the accidentals after it must be lower-case or '#'.
    const char letter = lowerAscii(name.front());
    if (letter < 'a' || letter > 'g')
        return std::nullopt;

    int pitchClass = letterPitchClasses[static_cast<size_t>(letter - 'a')];
    for (const char c : name.substr(1))
    {
        // Each '#' or 's' raises by one and each 'b' or 'f' lowers by one, any number of times.
        // "Bb" is 11 - 1 = 10, "Cb" is -1 and normalises to 11, and "E#" is 5. Any other
        // character, a space included, rejects the name.
        if (c == '#' || c == 's')
            ++pitchClass;
        else if (c == 'b' || c == 'f')
            --pitchClass;
        else
            return std::nullopt;
    }
    return normalisePitchClass(pitchClass);
}

std::vector<int> scalePitchClasses(const Key& key)
{
    std::vector<int> pitchClasses;
    pitchClasses.reserve(7);
    // Always seven entries from the parent table, even for pentatonic, blues and whole-tone keys.
    for (const int semitones : modeDegreeSemitones(key.mode))
        pitchClasses.push_back(normalisePitchClass(key.tonic + semitones));
    return pitchClasses;
}

std::vector<int> scaleTonePitchClasses(const Key& key)
{
    // Only the real scale tones, 5, 6 or 7 of them, each moved up to the key's tonic.
    auto pitchClasses = scaleToneSemitones(key.mode);
    for (auto& pc : pitchClasses)
        pc = normalisePitchClass(key.tonic + pc);
    return pitchClasses;
}

bool isInScale(const Key& key, int pitchClass)
{
    const int pc = normalisePitchClass(pitchClass);
    // Tests against the seven-degree parent, not the real scale tones: in C blues, Gb (6) is not
    // among mixolydian's offsets, so it reads as out of scale.
    for (const int semitones : modeDegreeSemitones(key.mode))
        if (normalisePitchClass(key.tonic + semitones) == pc)
            return true;
    return false;
}

int degreeSemitones(Mode mode, int degree)
{
    // Floor division, so negative degrees reach the octaves below.
    const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    // Example: degree -1 gives octave -((1 + 6) / 7) = -1 and index 6, so in major the result is
    // -12 + 11 = -1. Degree 9 gives octave 1 and index 2, so the result is 12 + 4 = 16.
    const int index = degree - 7 * octave;
    return 12 * octave + modeDegreeSemitones(mode)[static_cast<size_t>(index)];
}

} // namespace lumvey

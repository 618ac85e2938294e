/*
 * Holds a fixed table of eleven genre profiles and the words that name them. makeRow builds each
 * profile from two positional tuples and a list of roman-numeral templates, all made once when
 * allSpecs is first called. genreSpec looks a genre up in that table, and genreFromKeyword maps a
 * prompt word to a genre through two lower-case word tables. templateHasMinorTonic reads a
 * template's numerals against a plain major key to decide whether it is minor-rooted. templateKey
 * moves a requested key to its relative when the template's tonality disagrees with it.
 */
#include "core/Genres.h"

#include "core/AsciiText.h"
#include "core/ChordQuality.h"
#include "core/RomanNumerals.h"

#include <array>
#include <initializer_list>
#include <map>

namespace lumvey
{
namespace
{

// One template as written in a row, with all its numerals in one string for makeTemplates to
// split.
struct TemplateLine
{
    std::string_view romans; // numerals separated by single spaces
    double weight;
    std::string_view name;
};

// Splits each romans string on single spaces into one numeral per entry, so "ii7 V7 Imaj7" gives
// three entries. Two spaces in a row would give an empty numeral between them.
std::vector<ProgressionTemplate> makeTemplates(std::initializer_list<TemplateLine> lines)
{
    std::vector<ProgressionTemplate> templates;
    templates.reserve(lines.size());
    for (const auto& line : lines)
    {
        ProgressionTemplate entry;
        std::string_view rest = line.romans;
        while (!rest.empty())
        {
            const auto space = rest.find(' ');
            entry.romans.emplace_back(rest.substr(0, space));
            // With no space left, the last numeral has been taken and the empty rest ends the
            // loop.
            rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        }
        entry.weight = line.weight;
        entry.name = line.name;
        templates.push_back(std::move(entry));
    }
    return templates;
}

// The first tuple of each row, read in this field order: Pop's row gives seventh 0.22, ninth 0.08,
// sus 0.10 and so on, through interestTarget 0.20.
struct Chances
{
    double seventh, ninth, sus, sixth, inversion, passing, borrowed, secondaryDominant,
        interestTarget;
};

// The second tuple of each row, read in field order. Pop's gives Major mode, 100 to 126 bpm, Close
// voicing, register 40 to 72, one bar per chord, PushToCadence with rhythmAmount 1.0.
struct Shape
{
    Mode defaultMode;
    int bpmMin, bpmMax;
    VoicingStyle voicingStyle;
    int registerLow, registerHigh;
    double barsPerChord;
    RhythmPattern rhythm;
    double rhythmAmount;
};

// Nothing checks the values. Both brace lists are positional, so two swapped numbers still compile
// and change the genre.
GenreSpec makeRow(Genre id, std::string_view name, const Chances& c, const Shape& s,
                  std::initializer_list<TemplateLine> templates)
{
    GenreSpec spec;
    spec.id = id;
    spec.name = name;
    spec.seventhChance = c.seventh;
    spec.ninthChance = c.ninth;
    spec.susChance = c.sus;
    spec.sixthChance = c.sixth;
    spec.inversionChance = c.inversion;
    spec.passingChance = c.passing;
    spec.defaultMode = s.defaultMode;
    spec.bpmMin = s.bpmMin;
    spec.bpmMax = s.bpmMax;
    spec.voicingStyle = s.voicingStyle;
    spec.registerLow = s.registerLow;
    spec.registerHigh = s.registerHigh;
    spec.barsPerChord = s.barsPerChord;
    spec.rhythm = s.rhythm;
    spec.rhythmAmount = s.rhythmAmount;
    spec.borrowedChance = c.borrowed;
    spec.secondaryDominantChance = c.secondaryDominant;
    spec.interestTarget = c.interestTarget;
    spec.templates = makeTemplates(templates);
    return spec;
}

GenreSpec makePop()
{
    // The numerals are read later against a key; "V/vi" names a chord applied to another degree,
    // as templateHasMinorTonic treats it.
    return makeRow(Genre::Pop, "Pop", {0.22, 0.08, 0.10, 0.06, 0.30, 0.05, 0.15, 0.15, 0.20},
                   {Mode::Major, 100, 126, VoicingStyle::Close, 40, 72, 1.0,
                    RhythmPattern::PushToCadence, 1.0},
                   {
                       {"I V vi IV", 1.4, "Axis"},
                       {"vi IV I V", 1.1, "Sensitive"},
                       {"I vi IV V", 1.0, "Fifties"},
                       {"IV I V vi", 0.8, "Lift"},
                       {"I V vi iii IV I IV V", 0.9, "Canon"},
                       {"vi V IV V", 0.7, "Chorus turn"},
                       {"I V/vi vi IV", 0.8, "Applied lift"},
                       {"I iii IV iv", 0.7, "Borrowed fall"},
                       {"I V vi iv", 0.6, "Minor four"},
                   });
}

GenreSpec makeRock()
{
    // Minor-rooted templates such as "i bVI bIII bVII" sit beside major ones under a Major default
    // mode; templateKey moves the key to its relative when they are picked.
    return makeRow(Genre::Rock, "Rock", {0.12, 0.04, 0.14, 0.04, 0.18, 0.02, 0.25, 0.05, 0.30},
                   {Mode::Major, 108, 150, VoicingStyle::Close, 36, 67, 1.0,
                    RhythmPattern::PushToCadence, 1.0},
                   {
                       {"I bVII IV I", 1.3, "Mixolydian drive"},
                       {"i bVI bIII bVII", 1.2, "Minor anthem"},
                       {"I IV V IV", 1.0, "Three chord"},
                       {"i bVII bVI V", 0.9, "Andalusian"},
                       {"I V IV IV", 0.7, "Stadium"},
                       {"I bIII IV I", 0.9, "Blues rock"},
                       {"I V bVII IV", 0.8, "Descend"},
                       {"i bVI bVII i", 0.8, "Minor drive"},
                   });
}

GenreSpec makeMelodicHouse()
{
    // barsPerChord 2.0 means that with an automatic count at density 1, 8 bars give 4 chords.
    return makeRow(
        Genre::MelodicHouse, "Melodic House",
        {0.55, 0.35, 0.22, 0.10, 0.40, 0.04, 0.10, 0.05, 0.30},
        {Mode::Minor, 118, 126, VoicingStyle::Spread, 33, 76, 2.0, RhythmPattern::LongShort, 0.5},
        {
            {"i bVI bIII bVII", 1.4, "Dreamy loop"},
            {"i iv bVI v", 1.1, "Deep"},
            {"iv i bVI bVII", 1.0, "Rolling"},
            {"i bIII bVII iv", 0.9, "Hypnotic"},
            {"i bVII bVI bVII", 0.8, "Two bar"},
            {"i bVI bVII v i bVI iv bVII", 0.7, "Long form"},
            {"i v bVI iv", 0.8, "Falling"},
            {"i bIII bVI v", 0.8, "Lift"},
            {"i iv bVII bVI", 0.7, "Undertow"},
        });
}

GenreSpec makeLofi()
{
    // "iv7 bVII7 bIIImaj7 bVImaj7" has no tonic chord, so templateHasMinorTonic counts it as minor
    // because its roots leave the major scale.
    return makeRow(
        Genre::Lofi, "Lo-fi / Neo-Soul", {0.92, 0.55, 0.18, 0.22, 0.55, 0.14, 0.30, 0.30, 0.45},
        {Mode::Major, 68, 92, VoicingStyle::Drop2, 36, 74, 1.0, RhythmPattern::LongShort, 0.5},
        {
            {"ii7 V7 Imaj7 vi7", 1.4, "Turnaround"},
            {"Imaj7 vi7 ii7 V7", 1.2, "Loop"},
            {"iv7 bVII7 bIIImaj7 bVImaj7", 1.0, "Backdoor"},
            {"Imaj7 IVmaj7 iii7 vi7", 0.9, "Warm"},
            {"i7 iv7 bVII7 bIIImaj7", 0.8, "Dusty"},
            {"Imaj7 V/ii ii7 V7", 0.9, "Applied turn"},
            {"Imaj7 bIII7 ii7 bII7", 0.8, "Tritone turn"},
            {"Imaj7 iv7 bVII7 Imaj7", 0.8, "Backdoor"},
            {"i7 V7 iv7 i7", 0.7, "Dusty cadence"},
        });
}

GenreSpec makeJazz()
{
    // barsPerChord 0.5 gives two chords a bar when the count is automatic: 4 bars give 8 chords.
    return makeRow(Genre::Jazz, "Jazz", {0.98, 0.62, 0.10, 0.20, 0.60, 0.30, 0.35, 0.50, 0.60},
                   {Mode::Major, 100, 168, VoicingStyle::Rootless, 38, 74, 0.5,
                    RhythmPattern::PushToCadence, 1.0},
                   {
                       {"ii7 V7 Imaj7 VI7", 1.4, "II-V-I"},
                       {"Imaj7 VI7 ii7 V7", 1.2, "Rhythm changes"},
                       {"iii7 VI7 ii7 V7 Imaj7", 1.0, "Long turnaround"},
                       {"Imaj7 IV7 iii7 VI7 ii7 V7", 0.9, "Standard"},
                       {"ii7 V7 i7 bVImaj7", 0.8, "Minor II-V"},
                       {"i7 V/i iv7 bVII7", 0.7, "Applied"},
                       {"Imaj7 bIII7 ii7 bII7", 0.9, "Tritone turnaround"},
                       {"Imaj7 iv7 bVII7 Imaj7", 0.8, "Backdoor"},
                       {"Imaj7 V/ii ii7 V7", 0.8, "Applied turnaround"},
                       {"Imaj7 vi7 ii7 V7 iii7 VI7 ii7 V7", 0.8, "Rhythm A"},
                       {"i7 iv7 bII7 i7", 0.7, "Minor tritone"},
                   });
}

GenreSpec makeCinematic()
{
    return makeRow(
        Genre::Cinematic, "Cinematic", {0.30, 0.20, 0.28, 0.06, 0.45, 0.10, 0.40, 0.05, 0.40},
        {Mode::Minor, 60, 96, VoicingStyle::Spread, 28, 76, 2.0, RhythmPattern::Breathe, 0.6},
        {
            {"i bVI bIII iv", 1.3, "Rise"},
            {"i v bVI iv", 1.1, "Lament"},
            {"i bVII bVI V", 1.0, "Descent"},
            {"i iv bII V", 0.7, "Neapolitan"},
            {"i bIII iv bVI", 0.9, "Wide"},
            {"i bII i V", 0.8, "Neapolitan pulse"},
            {"i iv bVI bII", 0.7, "Descent to bII"},
            {"i bVI iv V", 0.9, "Lament cadence"},
            {"I bVI I bVII", 0.6, "Heroic"},
        });
}

GenreSpec makeTrance()
{
    return makeRow(
        Genre::Trance, "Trance / EDM", {0.35, 0.20, 0.30, 0.05, 0.35, 0.02, 0.10, 0.05, 0.25},
        {Mode::Minor, 128, 142, VoicingStyle::Open, 36, 76, 2.0, RhythmPattern::Even, 0.0},
        {
            {"i bVI bIII bVII", 1.4, "Uplifting"},
            {"iv bVI i v", 1.1, "Breakdown"},
            {"i bVII bVI V", 1.0, "Drive"},
            {"i v bVI bIII", 0.9, "Anthem"},
            {"i iv bVI bVII", 0.8, "Rise"},
            {"i bIII bVII bVI", 0.7, "Sweep"},
        });
}

GenreSpec makeAmbient()
{
    // At 4.0 bars per chord, the slowest rate in the table, 16 bars give 4 chords automatically.
    return makeRow(
        Genre::Ambient, "Ambient", {0.85, 0.60, 0.40, 0.20, 0.50, 0.02, 0.15, 0.05, 0.25},
        {Mode::Lydian, 56, 84, VoicingStyle::Spread, 28, 78, 4.0, RhythmPattern::Breathe, 0.8},
        {
            {"Imaj7 IVmaj7", 1.2, "Two chord"},
            {"Imaj7 iii7 IVmaj7 vi7", 1.1, "Drift"},
            {"i7 bVImaj7 iv7 bIIImaj7", 1.0, "Dark drift"},
            {"Imaj7 II IVmaj7 vi7", 0.8, "Lydian glow"},
            {"Imaj7 IImaj7", 0.7, "Lydian two"},
            {"i7 bVImaj7 bVIImaj7 i7", 0.7, "Slow tide"},
            {"Imaj7 vi7 IVmaj7 iv7", 0.6, "Borrowed drift"},
        });
}

GenreSpec makeRnb()
{
    return makeRow(
        Genre::Rnb, "R&B", {0.95, 0.58, 0.20, 0.25, 0.58, 0.16, 0.25, 0.30, 0.45},
        {Mode::Major, 70, 100, VoicingStyle::Drop2, 36, 74, 1.0, RhythmPattern::LongShort, 0.5},
        {
            {"Imaj7 iii7 vi7 ii7", 1.3, "Smooth"},
            {"ii7 V7 iii7 vi7", 1.1, "Slide"},
            {"Imaj7 vi7 ii7 V7", 1.0, "Classic"},
            {"iv7 bIII7 bVImaj7 v7", 0.9, "Late night"},
            {"Imaj7 V/ii ii7 V7", 0.9, "Applied"},
            {"IVmaj7 iii7 vi7 ii7", 0.8, "Lift"},
            {"Imaj7 bIIImaj7 ii7 bIImaj7", 0.7, "Slide"},
        });
}

GenreSpec makeBlues()
{
    // "Twelve bar" is eight numerals, and each one becomes an entry as in any other template.
    return makeRow(
        Genre::Blues, "Blues", {0.95, 0.18, 0.10, 0.22, 0.25, 0.06, 0.05, 0.20, 0.20},
        {Mode::Mixolydian, 76, 120, VoicingStyle::Shell, 36, 68, 1.0, RhythmPattern::Even, 0.0},
        {
            {"I7 IV7 I7 V7", 1.3, "Quick four"},
            {"I7 I7 IV7 I7 V7 IV7 I7 V7", 1.1, "Twelve bar"},
            {"i7 iv7 i7 V7", 0.9, "Minor blues"},
            {"I7 IV7 I7 V/ii ii7 V7 I7 V7", 0.8, "Jazz blues"},
            {"I7 bVII7 IV7 I7", 0.7, "Mixolydian"},
        });
}

GenreSpec makeFolk()
{
    return makeRow(
        Genre::Folk, "Folk", {0.10, 0.04, 0.20, 0.10, 0.28, 0.03, 0.10, 0.05, 0.20},
        {Mode::Major, 84, 120, VoicingStyle::Close, 38, 70, 1.0, RhythmPattern::PushToCadence, 1.0},
        {
            {"I IV I V", 1.3, "Plain"},
            {"I V IV I", 1.1, "Open"},
            {"vi IV I V", 0.9, "Wistful"},
            {"I iii IV V", 0.8, "Rising"},
            {"I IV vi V", 0.8, "Round"},
            {"I ii IV V", 0.7, "Walk up"},
            {"I V/vi vi IV", 0.5, "Applied"},
        });
}

// Built on the first call. The order follows the Genre values 0 to 10, though genreSpec finds
// specs by id, not by position.
const std::array<GenreSpec, 11>& allSpecs()
{
    static const std::array<GenreSpec, 11> specs = {
        makePop(),    makeRock(),    makeMelodicHouse(), makeLofi(),  makeJazz(), makeCinematic(),
        makeTrance(), makeAmbient(), makeRnb(),          makeBlues(), makeFolk(),
    };
    return specs;
}

using WordTable = std::map<std::string_view, Genre>;

// Keys are lower case because genreFromKeyword lower-cases the word before looking it up. A match
// here counts as naming the genre.
const WordTable& nameWords()
{
    static const WordTable names = {
        {"pop", Genre::Pop},
        {"rock", Genre::Rock},
        {"indie", Genre::Rock},
        {"punk", Genre::Rock},
        {"grunge", Genre::Rock},
        {"metal", Genre::Rock},
        {"house", Genre::MelodicHouse},
        {"techno", Genre::MelodicHouse},
        {"lofi", Genre::Lofi},
        {"lo-fi", Genre::Lofi},
        {"chillhop", Genre::Lofi},
        {"neosoul", Genre::Lofi},
        {"neo-soul", Genre::Lofi},
        {"soul", Genre::Lofi},
        {"jazz", Genre::Jazz},
        {"bebop", Genre::Jazz},
        {"swing", Genre::Jazz},
        {"cinematic", Genre::Cinematic},
        {"orchestral", Genre::Cinematic},
        {"trance", Genre::Trance},
        {"edm", Genre::Trance},
        {"ambient", Genre::Ambient},
        {"drone", Genre::Ambient},
        {"rnb", Genre::Rnb},
        {"r&b", Genre::Rnb},
        {"randb", Genre::Rnb},
        {"blues", Genre::Blues},
        {"folk", Genre::Folk},
        {"country", Genre::Folk},
    };
    return names;
}

// Words that suggest a genre without naming it; genreFromKeyword reports a match here with false.
const WordTable& hintWords()
{
    static const WordTable hints = {
        {"catchy", Genre::Pop},
        {"radio", Genre::Pop},
        {"melodic", Genre::MelodicHouse},
        {"deep", Genre::MelodicHouse},
        {"progressive", Genre::MelodicHouse},
        {"afro", Genre::MelodicHouse},
        {"study", Genre::Lofi},
        {"jazzy", Genre::Jazz},
        {"standard", Genre::Jazz},
        {"film", Genre::Cinematic},
        {"score", Genre::Cinematic},
        {"epic", Genre::Cinematic},
        {"trailer", Genre::Cinematic},
        {"uplifting", Genre::Trance},
        {"festival", Genre::Trance},
        {"dance", Genre::Trance},
        {"meditative", Genre::Ambient},
        {"cinematicpad", Genre::Ambient},
        {"smooth", Genre::Rnb},
        {"slow", Genre::Rnb},
        {"bluesy", Genre::Blues},
        {"shuffle", Genre::Blues},
        {"acoustic", Genre::Folk},
        {"singer", Genre::Folk},
    };
    return hints;
}

} // namespace

// Reads each numeral against the default Key. The first tonic chord that is not applied decides by
// its third, so "i bVI bIII bVII" is minor at once. Without such a chord, the template is minor
// when any root lies off the major scale: "iv7 bVII7 bIIImaj7 bVImaj7" is minor because of bVII.
// Numerals that do not parse are skipped, and if none parse the answer is false.
bool templateHasMinorTonic(const ProgressionTemplate& progression)
{
    const Key major{};
    bool onMajorScale = true;
    for (const std::string& numeral : progression.romans)
    {
        const std::optional<Chord> chord = parseRomanNumeral(numeral, major);
        if (!chord)
            continue;
        // An applied chord ("V/IV") on the tonic is a dominant on its way elsewhere, not the home.
        if (chord->root == major.tonic && numeral.find('/') == std::string::npos)
            return qualityHasMinorThird(chord->quality);
        onMajorScale = onMajorScale && isInScale(major, chord->root);
    }
    return !onMajorScale;
}

// A template whose tonality matches the key's minor or major side keeps the key. Otherwise the key
// moves to its relative. For a minor template the tonic is 9 semitones above relativeMajorTonic's
// result, so a relative major of 0 gives 9; for a major template it is that result itself. The
// swap yields only Major or Minor, so a modal key becomes plain major or minor.
Key templateKey(const ProgressionTemplate& progression, const Key& key)
{
    const bool minorTonic = templateHasMinorTonic(progression);
    if (minorTonic == modeIsMinorish(key.mode))
        return key;
    const int relativeMajor = relativeMajorTonic(key);
    if (minorTonic)
        return Key{normalisePitchClass(relativeMajor + 9), Mode::Minor};
    return Key{relativeMajor, Mode::Major};
}

// A linear search by id; a value that matches no spec gets the first one, Pop.
const GenreSpec& genreSpec(Genre genre)
{
    const auto& specs = allSpecs();
    for (const auto& spec : specs)
        if (spec.id == genre)
            return spec;
    return specs.front();
}

std::string_view genreName(Genre genre)
{
    return genreSpec(genre).name;
}

// Lower-cases first, so "Jazz" returns (Jazz, true) and "JAZZY" returns (Jazz, false). Name words
// are tried before hints, and only a whole entry matches: "lo-fi" is a key but "lo fi" is not.
std::optional<std::pair<Genre, bool>> genreFromKeyword(std::string_view word)
{
    const std::string lower = lowerAscii(word);

    const auto& names = nameWords();
    if (const auto found = names.find(lower); found != names.end())
        return std::pair{found->second, true};
    const auto& hints = hintWords();
    if (const auto found = hints.find(lower); found != hints.end())
        return std::pair{found->second, false};
    return std::nullopt;
}

} // namespace lumvey

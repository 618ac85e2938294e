/*
 * Holds a fixed catalogue of named chord progressions and turns any of them into a Sequence in a
 * requested key and length. buildPresets fills the catalogue once, grouped into families, and
 * progressionPresets and findPreset read that single static copy. generatePresetProgression parses
 * each roman numeral in the preset's mode and repeats the pattern enough times to fill the
 * requested bars. For a take above zero it varies the repeats with a seeded Rng. It then spreads
 * the total length over the chords on a 24-tick grid through layDurations, writes back-to-back
 * steps, and hands the result to revoiceSequence.
 */
#include "core/Presets.h"

#include "core/ChordVoicing.h"
#include "core/Genres.h"
#include "core/HarmonicFunctions.h"
#include "core/Rng.h"
#include "core/RomanNumerals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace lumvey
{
namespace
{

// Reserves exactly the 43 presets added below. The numerals field is display text; only the chord
// list is laid down.
std::vector<ProgressionPreset> buildPresets()
{
    std::vector<ProgressionPreset> list;
    list.reserve(43);

    // The lambda reads family each time it runs, so every preset takes the family assigned most
    // recently above it.
    std::string family;
    // Each chord is a roman numeral, a length in bars and, where given, a bass offset in semitones
    // above the tonic for a slash bass.
    auto add = [&](const char* id, const char* name, const char* numerals, Mode mode, Genre genre,
                   std::vector<PresetChord> chords, const char* description)
    {
        list.push_back(ProgressionPreset{id, name, numerals, family, description, mode, genre,
                                         std::move(chords)});
    };

    family = "Loops and vamps";
    add("axis", "Axis", "I–V–vi–IV", Mode::Major, Genre::Pop,
        {{"I", 1}, {"V", 1}, {"vi", 1}, {"IV", 1}},
        "The four chords, heard in \"Let It Be\", \"With or Without You\" and \"Don't Stop "
        "Believin'\"");
    add("axis-vi", "Sensitive female", "vi–IV–I–V", Mode::Major, Genre::Pop,
        {{"vi", 1}, {"IV", 1}, {"I", 1}, {"V", 1}},
        "The same four chords begun on the minor chord, as in \"Zombie\" and \"Save Tonight\"");
    add("minor-anthem", "Axis, minor rotation", "i–♭VI–♭III–♭VII", Mode::Minor, Genre::Trance,
        {{"i", 1}, {"bVI", 1}, {"bIII", 1}, {"bVII", 1}},
        "The same four chords heard from the minor tonic");
    add("fifties", "'50s progression", "I–vi–IV–V", Mode::Major, Genre::Pop,
        {{"I", 1}, {"vi", 1}, {"IV", 1}, {"V", 1}},
        "The doo-wop changes of \"Stand by Me\", \"Earth Angel\" and \"Every Breath You Take\"");
    add("i-vi-ii-v", "I–vi–ii–V", "I–vi–ii–V", Mode::Major, Genre::Pop,
        {{"I", 1}, {"vi", 1}, {"ii", 1}, {"V", 1}},
        "The turnaround of \"Blue Moon\" and of the \"Heart and Soul\" piano duet, with all its "
        "variations");
    add("three-chord", "Three-chord trick", "I–IV–V", Mode::Major, Genre::Rock,
        {{"I", 1}, {"IV", 1}, {"V", 2}},
        "The three chords of \"La Bamba\", \"Twist and Shout\" and \"Wild Thing\"");
    add("royal-road", "Royal Road", "IVmaj7–V7–iii7–vi", Mode::Major, Genre::Rnb,
        {{"IVmaj7", 1}, {"V7", 1}, {"iii7", 1}, {"vi", 1}},
        "Ōdō shinkō, the most-used progression in Japanese pop");
    add("aeolian-vamp", "Aeolian vamp", "i–♭VII–♭VI–♭VII", Mode::Minor, Genre::Rock,
        {{"i", 1}, {"bVII", 1}, {"bVI", 1}, {"bVII", 1}},
        "The rocking minor vamp of \"All Along the Watchtower\"");
    add("dorian-vamp", "Dorian vamp", "i7–IV7", Mode::Dorian, Genre::Lofi, {{"i7", 1}, {"IV7", 1}},
        "Two chords leaning on the raised sixth, the groove of \"Oye Como Va\" and many a jam");

    family = "Club loops";
    add("minor-ninth-pendulum", "Minor-ninth pendulum", "i9–iv9", Mode::Minor, Genre::MelodicHouse,
        {{"i9", 2}, {"iv9", 2}},
        "Two minor-ninth pads swinging back and forth, the backbone of deep house");
    // A one-chord pattern repeats as is; with fewer than three chords no step is ever substituted
    // in a new take.
    add("one-chord-stab", "One-chord stab", "i7", Mode::Minor, Genre::MelodicHouse, {{"i7", 1}},
        "A single minor-seventh stab that never moves: dub and Detroit techno. Pair it with Arp "
        "or Legato");
    // Bar lengths may be fractional: 0.5 of a bar becomes 2 beats in 4/4.
    add("parallel-stabs", "Parallel minor stabs", "i–v–iv–v–♭vi–♭vii", Mode::Minor,
        Genre::MelodicHouse,
        {{"i", 1}, {"v", 0.5}, {"iv", 0.5}, {"v", 1}, {"bvi", 0.5}, {"bvii", 0.5}},
        "One minor chord shape moved around the keys, as on early chord-memory synths");
    add("can-you-feel-it", "Can You Feel It", "♭VImaj7–♭VII–i–i7", Mode::Minor, Genre::MelodicHouse,
        {{"bVImaj7", 1}, {"bVII", 1}, {"i", 1}, {"i7", 1}},
        "The warm, rising chords of the 1986 Chicago house record \"Can You Feel It\"");
    add("minor-eleventh-drift", "Minor-eleventh drift", "i11–♭VImaj7", Mode::Minor,
        Genre::MelodicHouse, {{"i11", 2}, {"bVImaj7", 2}},
        "A wide minor-eleventh pad easing onto the major sixth and back");

    family = "Cadences and turnarounds";
    add("two-five-one", "Two-five-one", "ii7–V7–Imaj7", Mode::Major, Genre::Jazz,
        {{"ii7", 1}, {"V7", 1}, {"Imaj7", 2}},
        "The front-door cadence of countless standards, \"Autumn Leaves\" among them");
    // The roman field carries the spelling passed to parseRomanNumeral; a numeral that fails to
    // parse is laid down as the tonic chord.
    add("minor-two-five-one", "Minor two-five-one", "iiø7–V7–i7", Mode::Minor, Genre::Jazz,
        {{"iim7b5", 1}, {"V7", 1}, {"i7", 2}}, "The minor cadence that brings \"Blue Bossa\" home");
    add("tritone-cadence", "Tritone substitute", "ii7–♭II7–Imaj7", Mode::Major, Genre::Jazz,
        {{"ii7", 1}, {"bII7", 1}, {"Imaj7", 2}},
        "The two-five-one with its dominant a tritone away, sliding down by half steps");
    add("backdoor", "Backdoor", "iv7–♭VII7–Imaj7", Mode::Major, Genre::Jazz,
        {{"iv7", 1}, {"bVII7", 1}, {"Imaj7", 2}},
        "The \"back door\" home, from the minor four instead of the five");
    add("rhythm-changes", "Rhythm changes A", "I6–vi7–ii7–V7–iii7–VI7–ii7–V7", Mode::Major,
        Genre::Jazz,
        {{"I6", 0.5},
         {"vi7", 0.5},
         {"ii7", 0.5},
         {"V7", 0.5},
         {"iii7", 0.5},
         {"VI7", 0.5},
         {"ii7", 0.5},
         {"V7", 0.5}},
        "The A section of \"I Got Rhythm\", borrowed by bebop tunes such as \"Anthropology\" and "
        "\"Oleo\"");
    add("mixolydian-rock", "Double plagal", "I–♭VII–IV–I", Mode::Mixolydian, Genre::Rock,
        {{"I", 1}, {"bVII", 1}, {"IV", 1}, {"I", 1}},
        "Two plagal steps home, as in the coda of \"Hey Jude\" and in \"Sweet Child O' Mine\"");
    add("flat-six-seven", "Mario cadence", "♭VI–♭VII–I", Mode::Major, Genre::Rock,
        {{"bVI", 1}, {"bVII", 1}, {"I", 2}},
        "The fanfare at the end of every Super Mario level, and the last bars of \"P.S. I Love "
        "You\"");
    add("minor-plagal", "Minor plagal", "I–IV–iv–I", Mode::Major, Genre::Pop,
        {{"I", 1}, {"IV", 1}, {"iv", 1}, {"I", 1}},
        "The borrowed minor four that softens the amen, as in \"In My Life\"");
    add("five-four-one", "V–IV–I turnaround", "V–IV–I", Mode::Mixolydian, Genre::Blues,
        {{"V", 1}, {"IV", 1}, {"I", 2}}, "The backwards cadence that closes a twelve-bar chorus");

    family = "Root-motion cycles";
    add("circle", "Circle of fifths", "vi7–ii7–V7–Imaj7", Mode::Major, Genre::Jazz,
        {{"vi7", 1}, {"ii7", 1}, {"V7", 1}, {"Imaj7", 1}},
        "Falling fifths all the way home, as in \"Fly Me to the Moon\" and \"I Will Survive\"");
    add("ragtime", "Ragtime progression", "III7–VI7–II7–V7–I", Mode::Major, Genre::Jazz,
        {{"III7", 1}, {"VI7", 1}, {"II7", 0.5}, {"V7", 0.5}, {"I", 1}},
        "A chain of dominants round the circle, from \"Sweet Georgia Brown\" to countless "
        "bridges");
    add("brellis", "Brellis bridge", "I7–IV7–ii7–V7", Mode::Major, Genre::Jazz,
        {{"I7", 2}, {"IV7", 2}, {"ii7", 2}, {"V7", 2}},
        "A standard bridge: tonic turned dominant, then back round");
    add("hey-joe", "Fifths up to the tonic", "♭VI–♭III–♭VII–IV–I", Mode::Mixolydian, Genre::Rock,
        {{"bVI", 0.5}, {"bIII", 0.5}, {"bVII", 0.5}, {"IV", 0.5}, {"I", 2}},
        "Stacked fifths climbing up to the tonic, as in \"Hey Joe\"");
    add("varnel", "Varnel changes", "Imaj7–♭III7–♭VImaj7–VII7–IIImaj7–V7", Mode::Major, Genre::Jazz,
        {{"Imaj7", 0.5},
         {"bIII7", 0.5},
         {"bVImaj7", 0.5},
         {"VII7", 0.5},
         {"IIImaj7", 0.5},
         {"V7", 0.5},
         {"Imaj7", 1}},
        "Three tonics a major third apart, the engine of \"Giant Steps\" and \"Countdown\"");

    family = "Descending lines";
    add("andalusian", "Andalusian cadence", "i–♭VII–♭VI–V", Mode::Minor, Genre::Cinematic,
        {{"i", 1}, {"bVII", 1}, {"bVI", 1}, {"V", 1}},
        "The falling minor steps of flamenco, \"Hit the Road Jack\" and \"Runaway\"");
    add("hotel-california", "Hotel California", "i–V–♭VII–IV–♭VI–♭III–iv–V", Mode::Minor,
        Genre::Rock,
        {{"i", 1}, {"V", 1}, {"bVII", 1}, {"IV", 1}, {"bVI", 1}, {"bIII", 1}, {"iv", 1}, {"V", 1}},
        "The eight-bar minor cycle that runs under all of \"Hotel California\"");
    add("ostley", "Ostley's Canon", "I–V–vi–iii–IV–I–IV–V", Mode::Major, Genre::Pop,
        {{"I", 1}, {"V", 1}, {"vi", 1}, {"iii", 1}, {"IV", 1}, {"I", 1}, {"IV", 1}, {"V", 1}},
        "Pachelbel's Canon, still turning up in pop songs such as \"Go West\" and \"Basket "
        "Case\"");
    // The third field gives the slash bass. In C major, offset 11 puts B under V, 7 puts G under
    // vi, and 4 puts E under I.
    add("descending-bass", "Descending bass", "I–V/7–vi–vi/5–IV–I/3–ii–V", Mode::Major,
        Genre::Cinematic,
        {{"I", 1},
         {"V", 1, 11},
         {"vi", 1},
         {"vi", 1, 7},
         {"IV", 1},
         {"I", 1, 4},
         {"ii", 1},
         {"V", 1}},
        "A bass walking down the scale under the chords, as in \"A Whiter Shade of Pale\"");
    add("minor-line-cliche", "Minor line cliché", "i–i(maj7)–i7–i6", Mode::Minor, Genre::Jazz,
        {{"i", 1}, {"imMaj7", 1}, {"i7", 1}, {"i6", 1}},
        "One minor chord with a line falling inside it, as in \"Stairway to Heaven\" and \"My "
        "Funny Valentine\"");

    family = "Borrowed and chromatic";
    add("creep", "Major III to minor iv", "I–III–IV–iv", Mode::Major, Genre::Rock,
        {{"I", 1}, {"III", 1}, {"IV", 1}, {"iv", 1}},
        "Two borrowed chords in four bars, as in \"Creep\" and \"The Air That I Breathe\"");
    add("neapolitan", "Neapolitan drift", "Imaj7–♭IImaj7", Mode::Major, Genre::Ambient,
        {{"Imaj7", 2}, {"bIImaj7", 2}},
        "A half-step shimmer between two bright chords, as in \"Everything in Its Right Place\"");
    add("just-the-two", "Just the Two of Us", "IVmaj7–III7–vi7–v7–I7", Mode::Major, Genre::Rnb,
        {{"IVmaj7", 1}, {"III7", 1}, {"vi7", 1}, {"v7", 0.5}, {"I7", 0.5}},
        "The changes of \"Just the Two of Us\", reused by countless soul and hip-hop tracks since");

    family = "Forms and grounds";
    // Twelve one-bar chords, while the numerals text lists only the distinct changes.
    add("twelve-bar", "Twelve-bar form", "I7–IV7–I7–V7", Mode::Mixolydian, Genre::Blues,
        {{"I7", 1},
         {"I7", 1},
         {"I7", 1},
         {"I7", 1},
         {"IV7", 1},
         {"IV7", 1},
         {"I7", 1},
         {"I7", 1},
         {"V7", 1},
         {"IV7", 1},
         {"I7", 1},
         {"V7", 1}},
        "The twelve-bar chorus behind countless songs since the 1910s");
    add("eight-bar", "Eight-bar form", "I7–V7–IV7–I7–V7", Mode::Mixolydian, Genre::Blues,
        {{"I7", 1}, {"V7", 1}, {"IV7", 1}, {"IV7", 1}, {"I7", 1}, {"V7", 1}, {"I7", 1}, {"V7", 1}},
        "The shorter blues chorus of \"Key to the Highway\" and \"Heartbreak Hotel\"");
    // Twenty chords whose lengths add up to 12 bars.
    add("tamsel-changes", "Tamsel changes", "Imaj7–viiø7–III7–vi7–II7…", Mode::Major, Genre::Jazz,
        {{"Imaj7", 1},  {"viim7b5", 0.5}, {"III7", 0.5},  {"vi7", 0.5},  {"II7", 0.5},
         {"v7", 0.5},   {"I7", 0.5},      {"IV7", 1},     {"iv7", 0.5},  {"bVII7", 0.5},
         {"iii7", 0.5}, {"VI7", 0.5},     {"biii7", 0.5}, {"bVI7", 0.5}, {"ii7", 1},
         {"V7", 1},     {"Imaj7", 0.5},   {"VI7", 0.5},   {"ii7", 0.5},  {"V7", 0.5}},
        "Twelve bars of two-fives falling step by step, the bebop blues of \"Blues for Alice\"");
    // Seventeen chords adding up to 16 bars; the half-bar pair near the end fits the cadence into
    // the last two bars.
    add("folia", "La Folia", "i–V–i–♭VII–♭III–♭VII–i–V", Mode::Minor, Genre::Cinematic,
        {{"i", 1},
         {"V", 1},
         {"i", 1},
         {"bVII", 1},
         {"bIII", 1},
         {"bVII", 1},
         {"i", 1},
         {"V", 1},
         {"i", 1},
         {"V", 1},
         {"i", 1},
         {"bVII", 1},
         {"bIII", 1},
         {"bVII", 1},
         {"i", 0.5},
         {"V", 0.5},
         {"i", 1}},
        "The sixteen-bar ground that Corelli, Vivaldi and Rachmaninoff all set to variations");
    // Nine chords adding up to 8 bars.
    add("romanesca", "Romanesca", "♭III–♭VII–i–V", Mode::Minor, Genre::Cinematic,
        {{"bIII", 1},
         {"bVII", 1},
         {"i", 1},
         {"V", 1},
         {"bIII", 1},
         {"bVII", 1},
         {"i", 0.5},
         {"V", 0.5},
         {"i", 1}},
        "A Renaissance ground bass for singing and improvising over");
    add("passamezzo-antico", "Passamezzo antico", "i–♭VII–i–V–♭III–♭VII–i–V", Mode::Minor,
        Genre::Cinematic,
        {{"i", 1},
         {"bVII", 1},
         {"i", 1},
         {"V", 1},
         {"bIII", 1},
         {"bVII", 1},
         {"i", 0.5},
         {"V", 0.5},
         {"i", 1}},
        "The minor Renaissance ground, best known today under \"Greensleeves\"");
    add("passamezzo-moderno", "Passamezzo moderno", "I–IV–I–V–I–IV–I–V", Mode::Major, Genre::Folk,
        {{"I", 1},
         {"IV", 1},
         {"I", 1},
         {"V", 1},
         {"I", 1},
         {"IV", 1},
         {"I", 0.5},
         {"V", 0.5},
         {"I", 1}},
        "The major Renaissance ground, ancestor of much dance music");

    return list;
}

// One pattern chord as it is laid down: the chord in the key and its length in beats.
struct LaidChord
{
    // The chord carries its roman label and any slash bass; beats is the pattern's own length
    // before layDurations rescales it.
    Chord chord;
    double beats = 0.0;
};

// Each chord's length is its bars times beatsPerBar, so half a bar in 3/4 gives 1.5 beats.
std::vector<LaidChord> realisePattern(const ProgressionPreset& preset, const Key& key,
                                      double beatsPerBar)
{
    std::vector<LaidChord> pattern;
    pattern.reserve(preset.chords.size());
    for (const PresetChord& presetChord : preset.chords)
    {
        std::optional<Chord> parsed = parseRomanNumeral(presetChord.roman, key);
        Chord chord = parsed ? std::move(*parsed) : diatonicChord(key, 0, false);
        // The label is set before the slash bass so that it never carries one.
        chord.roman = romanNumeralFor(chord, key);
        // A negative offset means no slash bass. The offset is added to the tonic and wrapped to a
        // pitch class.
        if (presetChord.bassOffset >= 0)
            chord.slashBass = normalisePitchClass(key.tonic + presetChord.bassOffset);
        pattern.push_back(LaidChord{std::move(chord), presetChord.bars * beatsPerBar});
    }
    // No built-in preset is empty; a pattern without chords still yields one bar of the tonic,
    // so the composer keeps its promise of at least one chord step.
    if (pattern.empty())
        pattern.push_back(LaidChord{diatonicChord(key, 0, false), beatsPerBar});
    return pattern;
}

// Ticks per laid-down chord: the pattern's proportions on a 24-tick grid, every chord at least
// 24 ticks and leaving 24 for each chord after it; the last absorbs the rounding, so the total
// is exactly the requested length whenever the chords fit into it.
std::vector<std::int64_t> layDurations(const std::vector<double>& lengths, std::int64_t total)
{
    const size_t count = lengths.size();
    double sum = 0.0;
    for (const double length : lengths)
        sum += length;
    // Lengths that add up to nothing (a pattern of zero-bar chords) share the time evenly
    // instead of dividing by zero.
    const bool even = !(sum > 0.0) || !std::isfinite(sum);
    if (even)
        sum = static_cast<double>(count);

    std::vector<std::int64_t> durations;
    durations.reserve(count);
    std::int64_t used = 0;
    for (size_t i = 0; i + 1 < count; ++i)
    {
        const double length = even ? 1.0 : lengths[i];
        // Each chord gets its proportional share rounded to a multiple of 24 ticks. Lengths 4, 4
        // and 8 with a total of 1920 give 480 ticks for the first chord.
        const auto t = 24 * static_cast<std::int64_t>(
                                std::round(length * static_cast<double>(total) / sum / 24));
        // room keeps 24 ticks free for each chord still to come.
        const std::int64_t room = total - used - 24 * static_cast<std::int64_t>(count - 1 - i);
        const std::int64_t duration =
            std::clamp<std::int64_t>(t, 24, std::max<std::int64_t>(24, room));
        durations.push_back(duration);
        used += duration;
    }
    // The last chord takes what is left, at least 24. If the chords cannot fit, the sum exceeds
    // total: three chords in 48 ticks come out as 24 + 24 + 24 = 72.
    durations.push_back(std::max<std::int64_t>(24, total - used));
    return durations;
}

} // namespace

std::string ProgressionPreset::label() const
{
    // Formatted as the name followed by the numerals in parentheses, for example "Axis
    // (I–V–vi–IV)".
    return name + " (" + numerals + ")";
}

const std::vector<ProgressionPreset>& progressionPresets()
{
    // Built on the first call; the function-local static makes that initialisation thread-safe and
    // keeps the vector alive for the rest of the program.
    static const std::vector<ProgressionPreset> presets = buildPresets();
    return presets;
}

const ProgressionPreset* findPreset(std::string_view id)
{
    // A linear scan in catalogue order; an id that matches no preset returns nullptr.
    for (const ProgressionPreset& preset : progressionPresets())
        if (preset.id.size() == id.size() && preset.id == id)
            return &preset;
    return nullptr;
}

Sequence generatePresetProgression(const ProgressionPreset& preset, const GenerationSpec& request,
                                   const VoicingOptions& options)
{
    // A preset always sounds in its own mode; only the tonic comes from the request.
    const Key key{normalisePitchClass(request.key.tonic), preset.mode};
    const double beatsPerBar = request.timeSignature.barLengthInBeats();
    const std::vector<LaidChord> pattern = realisePattern(preset, key, beatsPerBar);
    // realisePattern never returns an empty pattern, so n is at least 1 and the divisions below
    // are safe.
    const int n = static_cast<int>(pattern.size());

    double patternBars = 0.0;
    for (const PresetChord& chord : preset.chords)
        patternBars += chord.bars;
    // An empty preset counts as one bar, matching realisePattern's fallback; the 0.25 floor guards
    // the division below against zero or negative totals.
    if (preset.chords.empty())
        patternBars = 1.0;
    patternBars = std::max(patternBars, 0.25);

    // Without a bar count each requested chord stands for one bar.
    const int targetBars = std::max(request.bars > 0 ? request.bars : request.chordCount, 1);

    // Half a pass counts as a whole one; the cap keeps a sequence at 64 chords or fewer unless a
    // single pass has more.
    const double rounded = std::round(targetBars / patternBars);
    // The twelve-bar form (n = 12) is capped at 5 passes and the 20-chord Tamsel changes at 3. A
    // pattern of more than 64 chords still gets one pass.
    const int cap = std::max(64 / n, 1);
    const int passes = rounded <= 0.0 ? 1 : static_cast<int>(std::min<double>(rounded, cap));

    std::vector<Chord> chords;
    std::vector<double> lengths;
    chords.reserve(static_cast<size_t>(passes * n));
    lengths.reserve(static_cast<size_t>(passes * n));
    for (int pass = 0; pass < passes; ++pass)
        for (const LaidChord& laid : pattern)
        {
            chords.push_back(laid.chord);
            lengths.push_back(laid.beats);
        }

    // A new take varies the repeats: substitutions only inside later passes (so the first pass
    // and the ends of every pass keep their roots), recolouring anywhere.
    if (request.take > 0)
    {
        const std::uint64_t takeSeed =
            (static_cast<std::uint64_t>(request.take) * 3222298349ULL) ^ request.seed;
        Rng rng(takeSeed);
        // Genres that favour sevenths recolour more often, within 35% to 80%.
        const double recolourChance =
            std::clamp(0.5 * genreSpec(preset.genre).seventhChance + 0.35, 0.35, 0.8);
        for (size_t i = 0; i < chords.size(); ++i)
        {
            const int j = static_cast<int>(i % static_cast<size_t>(n));
            // With n = 4, only indices 5 and 6 of the second pass, and their counterparts in later
            // passes, qualify. A pass's first and last chords are never substituted.
            const bool substitutable = static_cast<int>(i) >= n && n >= 3 && j != 0 && j != n - 1;
            // The Rng is drawn here only for substitutable chords, then once per chord for
            // recolouring, so a given take always consumes the same sequence of draws.
            if (substitutable && rng.chance(0.35))
                chords[i] = relativeSubstitute(chords[i], key, rng);
            if (rng.chance(recolourChance))
                chords[i] = recolour(chords[i], key, rng);
        }
    }

    // The requested length in ticks, rounded to the nearest tick. It depends only on bars and time
    // signature, not on how many passes were laid.
    const auto total = static_cast<std::int64_t>(beatsPerBar * targetBars * ticksPerBeat + 0.5);
    // lengths only set proportions; durations hold one tick count per chord and sum to total
    // whenever the chords fit.
    const std::vector<std::int64_t> durations = layDurations(lengths, total);

    Sequence sequence;
    sequence.key = key;
    sequence.genre = preset.genre;
    sequence.timeSignature = request.timeSignature;
    sequence.bpm = request.bpm;
    sequence.seed = request.seed;
    sequence.prompt = request.prompt;
    sequence.sourceLabel = "Built-in";
    sequence.source = static_cast<int>(SequenceSource::BuiltIn);
    sequence.description = preset.label();
    sequence.presetId = preset.id;
    sequence.loopStart = 0;
    sequence.loopEnd = -1;

    sequence.steps.reserve(chords.size());
    std::int64_t start = 0;
    // Steps are placed back to back from tick 0, each with an explicit start, so none depends on
    // the timing rule's fallback.
    for (size_t i = 0; i < chords.size(); ++i)
    {
        Step step;
        step.chord = std::move(chords[i]);
        step.duration = Beats{static_cast<std::int32_t>(durations[i])};
        // Every step gets velocity 96.
        step.velocity = 96;
        step.start = Beats{static_cast<std::int32_t>(start)};
        start += durations[i];
        sequence.steps.push_back(std::move(step));
    }

    // Voicing is done in one pass over the finished sequence, after every chord and duration is in
    // place.
    revoiceSequence(sequence, options);
    return sequence;
}

} // namespace lumvey

#include "core/LocalGenerator.h"

#include "core/ChordQuality.h"
#include "core/ChordVoicing.h"
#include "core/Genres.h"
#include "core/HarmonicDevices.h"
#include "core/HarmonicFunctions.h"
#include "core/Key.h"
#include "core/Presets.h"
#include "core/RhythmPatterns.h"
#include "core/Rng.h"
#include "core/RomanNumerals.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace lumvey
{
namespace
{

constexpr int maximumAttempts = 6;
constexpr std::uint64_t attemptStride = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t devicePurpose = 0xde71ce5ULL;
constexpr std::uint64_t rhythmPurpose = 0x2b7e1516ULL;

// The chances of one request: the genre's, raised where the user (or a mood word) asked for a
// colour.
struct Chances
{
    double seventh;
    double ninth;
    double sus;
    double sixth;
    double inversion;
    double passing;
    double borrowed;
    double secondaryDominant;
    double target;
};

Chances chancesFor(const GenerationSpec& request, const GenreSpec& genre)
{
    auto raised = [](double chance, bool asked, double floor)
    {
        return asked ? std::max(chance, floor) : chance;
    };
    return Chances{
        raised(genre.seventhChance, request.sevenths || request.moodSevenths, 0.85),
        raised(genre.ninthChance, request.ninths || request.moodNinths, 0.6),
        raised(genre.susChance, request.sus || request.moodSus, 0.5),
        genre.sixthChance,
        raised(genre.inversionChance, request.inversions, 0.6),
        raised(genre.passingChance, request.diminished, 0.5),
        raised(genre.borrowedChance, request.borrowed, 0.9),
        genre.secondaryDominantChance,
        genre.interestTarget,
    };
}

// Templates opening on a lower-case numeral (accidentals skipped) serve minor-ish keys, the others
// the rest; "ii7 V7 I" therefore counts as a minor-key template, read from the relative major.
bool servesKey(const ProgressionTemplate& candidate, bool minorish)
{
    for (const std::string& numeral : candidate.romans)
        for (const char c : numeral)
            if (c != 'b' && c != '#')
                return (c >= 'a' && c <= 'z') == minorish;
    return !minorish;
}

using TemplateList = std::vector<const ProgressionTemplate*>;

// One unit draw: the first template whose weight brings the running remainder to zero or below.
const ProgressionTemplate& weightedChoice(const TemplateList& list, Rng& rng)
{
    double total = 0.0;
    for (const ProgressionTemplate* candidate : list)
        total += candidate->weight;
    double remainder = total * rng.unit();
    for (const ProgressionTemplate* candidate : list)
    {
        remainder -= candidate->weight;
        if (remainder <= 0.0)
            return *candidate;
    }
    return *list.back();
}

// The templates an attempt chooses from: those with exactly the requested number of numerals, else
// those that repeat a whole number of times into it, else the whole pool.
TemplateList choosableTemplates(const GenreSpec& genre, bool minorish, int count)
{
    TemplateList pool;
    for (const ProgressionTemplate& candidate : genre.templates)
        if (servesKey(candidate, minorish))
            pool.push_back(&candidate);
    if (pool.empty())
        for (const ProgressionTemplate& candidate : genre.templates)
            pool.push_back(&candidate);

    TemplateList exact;
    TemplateList fitting;
    for (const ProgressionTemplate* candidate : pool)
    {
        const int size = static_cast<int>(candidate->romans.size());
        if (size == count)
            exact.push_back(candidate);
        else if (size > 0 && count % size == 0)
            fitting.push_back(candidate);
    }
    if (!exact.empty())
        return exact;
    if (!fitting.empty())
        return fitting;
    return pool;
}

// A numeral measured from the tonic the template is written from; one that does not read gives
// the requested key's tonic triad.
Chord parseOrTonic(const std::string& numeral, const Key& written, const Key& key)
{
    if (std::optional<Chord> chord = parseRomanNumeral(numeral, written))
        return std::move(*chord);
    return diatonicChord(key, 0, false);
}

ChordQuality withNinth(ChordQuality quality)
{
    switch (quality)
    {
    case ChordQuality::Major:
        return ChordQuality::AddNine;
    case ChordQuality::MajorSeventh:
        return ChordQuality::MajorNinth;
    case ChordQuality::MinorSeventh:
        return ChordQuality::MinorNinth;
    case ChordQuality::DominantSeventh:
        return ChordQuality::DominantNinth;
    default:
        return quality;
    }
}

// The template realised position by position; the draws from the attempt's generator follow exactly
// this order, which is what makes one request give one progression.
std::vector<Chord> realiseTemplate(const ProgressionTemplate* chosen, int count,
                                   const GenerationSpec& request, const Chances& chances, Rng& rng)
{
    const Key& key = request.key;
    const size_t length = chosen ? chosen->romans.size() : 0;
    const Key written = chosen ? templateKey(*chosen, key) : key;
    std::vector<Chord> chords;
    chords.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const auto position = static_cast<size_t>(i);
        Chord chord = length > 0 ? parseOrTonic(chosen->romans[position % length], written, key)
                                 : diatonicChord(key, 0, false);

        // Repeats of the template vary now and then.
        if (position >= length && rng.unit() < 0.45)
        {
            switch (rng.next() % 4)
            {
            case 0:
                chord = relativeSubstitute(chord, key, rng);
                break;
            case 1:
                chord = secondaryDominantOf(chord, key);
                break;
            case 2:
                chord.inversion = 1;
                break;
            default:
                break;
            }
        }

        if (!qualityHasSeventh(chord.quality) && chord.quality != ChordQuality::Diminished &&
            chord.quality != ChordQuality::Augmented)
        {
            if (rng.chance(chances.seventh))
                chord.quality = diatonicSeventhFor(chord, key);
            else if (rng.chance(chances.sixth))
                chord.quality = qualityHasMinorThird(chord.quality) ? ChordQuality::MinorSixth
                                                                    : ChordQuality::Sixth;
            else if (rng.chance(chances.sus))
                chord.quality = rng.unit() < 0.5 ? ChordQuality::Sus4 : ChordQuality::Sus2;
        }

        if (rng.chance(chances.ninth))
            chord.quality = withNinth(chord.quality);

        const bool last = i == count - 1;
        // A progression rests on a major seventh rather than hanging on a dominant, except in the
        // blues, where the dominant is home.
        if (last && chord.quality == ChordQuality::DominantSeventh && request.genre != Genre::Blues)
            chord.quality = ChordQuality::MajorSeventh;

        if (!last && rng.chance(chances.inversion))
        {
            const int notes = chord.noteCount();
            chord.inversion = notes < 4 ? 1 : rng.uniformInt(1, notes - 2);
        }

        chord.roman = romanNumeralFor(chord, key);
        chords.push_back(std::move(chord));
    }
    return chords;
}

// Devices asked for by mood words, then a borrowed chord, a secondary dominant and a passing
// diminished chord by chance, all from the attempt's second generator.
void addDevices(std::vector<Chord>& chords, const GenerationSpec& request, const Chances& chances,
                Rng& rng)
{
    const Key& key = request.key;
    for (const HarmonicDevice device : request.devices)
        applyDevice(chords, device, key, rng);

    const int n = static_cast<int>(chords.size());
    if (n <= 2)
        return;
    if (rng.chance(chances.borrowed))
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const int j = n < 4 ? 1 : rng.uniformInt(1, n - 2);
            Chord borrowed = modalInterchange(chords[static_cast<size_t>(j)], key, rng);
            if (!soundsTheSame(borrowed, chords[static_cast<size_t>(j)]))
            {
                chords[static_cast<size_t>(j)] = std::move(borrowed);
                break;
            }
        }
    }
    if (rng.chance(chances.secondaryDominant))
        applyDevice(chords, HarmonicDevice::SecondaryDominant, key, rng);
    if (chords.size() > 3 && rng.chance(chances.passing))
        applyDevice(chords, HarmonicDevice::PassingDiminished, key, rng);
}

// In a whole-tone key the major chords on the scale take its augmented fifth.
void augmentForWholeTone(std::vector<Chord>& chords, const Key& key)
{
    if (key.mode != Mode::WholeTone)
        return;
    const std::vector<int> scale = scaleTonePitchClasses(key);
    for (Chord& chord : chords)
    {
        if (std::find(scale.begin(), scale.end(), chord.root) == scale.end())
            continue;
        const ChordQuality before = chord.quality;
        if (before == ChordQuality::Major)
            chord.quality = ChordQuality::Augmented;
        else if (before == ChordQuality::MajorSeventh)
            chord.quality = ChordQuality::MajorSeventhSharpFive;
        else if (before == ChordQuality::DominantSeventh)
            chord.quality = ChordQuality::SeventhSharpFive;
        if (chord.quality != before)
            chord.roman = romanNumeralFor(chord, key);
    }
}

} // namespace

std::vector<Chord> generateChords(const GenerationSpec& request)
{
    const GenreSpec& genre = genreSpec(request.genre);
    const Chances chances = chancesFor(request, genre);
    const int count = std::clamp(request.chordCount, 1, chordLimit);
    const TemplateList choosable =
        choosableTemplates(genre, modeIsMinorish(request.key.mode), count);

    double bestScore = -1.0;
    std::vector<Chord> best;
    for (int attempt = 0; attempt < maximumAttempts; ++attempt)
    {
        // Attempt 0 uses the seed itself; the product wraps at 64 bits on purpose.
        const std::uint64_t seed =
            (static_cast<std::uint64_t>(attempt) * attemptStride) ^ request.seed;
        Rng choices(seed);
        const ProgressionTemplate* chosen =
            choosable.empty() ? nullptr : &weightedChoice(choosable, choices);
        std::vector<Chord> chords = realiseTemplate(chosen, count, request, chances, choices);

        Rng devices(seed ^ devicePurpose);
        addDevices(chords, request, chances, devices);
        augmentForWholeTone(chords, request.key);
        for (Chord& chord : chords)
            if (chord.roman.empty())
                chord.roman = romanNumeralFor(chord, request.key);

        const double score = harmonicInterest(chords, request.key);
        if (score >= chances.target)
            return chords;
        if (score > bestScore)
        {
            bestScore = score;
            best = std::move(chords);
        }
    }
    return best;
}

Sequence buildSequence(const GenerationSpec& request, const std::vector<Chord>& chords,
                       const VoicingOptions& options)
{
    Sequence sequence;
    sequence.key = request.key;
    sequence.genre = request.genre;
    sequence.timeSignature = request.timeSignature;
    sequence.bpm = request.bpm;
    sequence.seed = request.seed;
    sequence.prompt = request.prompt;

    // One bar per chord without a bar count; a count below one still lays out one bar, so the
    // shaping always has time to share and every chord gets a length.
    const int bars = std::max(request.bars > 0 ? request.bars : request.chordCount, 1);
    const double beatsPerBar = request.timeSignature.barLengthInBeats();
    const auto total = static_cast<int>(bars * beatsPerBar * ticksPerBeat + 0.5);
    const auto grid = static_cast<int>(beatsPerBar * ticksPerBeat + 0.5);
    const GenreSpec& genre = genreSpec(request.genre);
    const std::vector<int> lengths =
        shapeDurations(static_cast<int>(chords.size()), total, grid, genre.rhythm,
                       genre.rhythmAmount, request.seed ^ rhythmPurpose);

    sequence.steps.reserve(chords.size());
    int start = 0;
    for (size_t i = 0; i < chords.size() && i < lengths.size(); ++i)
    {
        Step step;
        step.chord = chords[i];
        step.duration = Beats{lengths[i]};
        step.velocity = 96;
        step.start = Beats{start};
        start += lengths[i];
        sequence.steps.push_back(std::move(step));
    }

    revoiceSequence(sequence, options);
    return sequence;
}

Sequence generateLocalProgression(const GenerationSpec& request, const VoicingOptions& options)
{
    if (!request.presetId.empty())
        if (const ProgressionPreset* preset = findPreset(request.presetId))
            return generatePresetProgression(*preset, request, options);

    Sequence sequence = buildSequence(request, generateChords(request), options);
    sequence.source = static_cast<int>(SequenceSource::BuiltIn);
    sequence.sourceLabel = "Built-in";
    sequence.description =
        std::string(genreName(request.genre)) + " progression in " + keyName(request.key);
    return sequence;
}

VoicingOptions voicingOptionsForSpec(const GenerationSpec& request)
{
    // A preset is voiced as its own genre, whatever genre the request carries.
    Genre genre = request.genre;
    if (const ProgressionPreset* preset = findPreset(request.presetId))
        genre = preset->genre;

    const GenreSpec& spec = genreSpec(genre);
    VoicingOptions options;
    options.rangeLow = spec.registerLow;
    options.rangeHigh = spec.registerHigh;
    options.style = spec.voicingStyle;
    options.addBassNote = genre == Genre::MelodicHouse || genre == Genre::Cinematic ||
                          genre == Genre::Trance || genre == Genre::Ambient;
    options.octaveShift = 0;
    return options;
}

} // namespace lumvey

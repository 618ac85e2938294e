/*
 * Relates chords to a key and builds replacement chords, then scores how interesting a whole
 * progression is. diatonicDegree is the hub: it matches a chord's root against the seven diatonic
 * triads, and function lookup, substitution and modal interchange all branch on that degree. Every
 * builder labels its result through withRoman, directly or via freshChord or relabelIfChanged, so
 * a numeral always matches its chord. harmonicInterest combines five sub-scores into a weighted
 * sum, each in the range 0 to 1. It then scales the sum down for stock openings and exact
 * repetition.
 */
#include "core/HarmonicFunctions.h"

#include "core/RomanNumerals.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace lumvey
{
namespace
{

// Indexed by the degree from diatonicDegree: 0, 2 and 5 are tonic, 1 and 3 subdominant, 4 and 6
// dominant.
constexpr std::array<HarmonicFunction, 7> functionByDegree{
    HarmonicFunction::Tonic,       HarmonicFunction::Subdominant, HarmonicFunction::Tonic,
    HarmonicFunction::Subdominant, HarmonicFunction::Dominant,    HarmonicFunction::Tonic,
    HarmonicFunction::Dominant,
};

// Tonic-family degrees (0, 2, 5) give way to a resolution more easily than the others.
constexpr std::array<double, 7> cadenceWeightByDegree{0.6, 0.3, 0.6, 0.3, 0.3, 0.6, 0.3};

// Openings heard in countless songs; a list starting with one of these is less interesting.
constexpr std::array<std::array<int, 4>, 6> stockOpenings{{
    {0, 7, 9, 5},
    {9, 5, 0, 7},
    {0, 9, 5, 7},
    {5, 0, 7, 9},
    {0, 8, 3, 10},
    {0, 10, 8, 10},
}};

// A newly made chord: root position, not pinned, no slash bass, labelled for the key.
Chord freshChord(int root, ChordQuality quality, const Key& key)
{
    Chord chord;
    chord.root = normalisePitchClass(root);
    chord.quality = quality;
    return withRoman(chord, key);
}

bool sameHarmony(const Chord& a, const Chord& b)
{
    // Compares raw roots without normalising, so the same pitch written out of range counts as a
    // change and is relabelled.
    return a.root == b.root && a.quality == b.quality;
}

// Keeps the label when the harmony did not change, recomputes it when it did.
Chord relabelIfChanged(Chord changed, const Chord& original, const Key& key)
{
    if (sameHarmony(changed, original))
        return changed;
    return withRoman(std::move(changed), key);
}

double varietyOf(const std::vector<Chord>& chords)
{
    const int n = static_cast<int>(chords.size());
    if (n <= 1)
        return 0.0;
    std::set<std::pair<int, int>> distinct;
    for (const Chord& chord : chords)
        distinct.emplace(chord.root, static_cast<int>(chord.quality));
    // Distinct root-quality pairs beyond the first, over min(n - 1, 5). For example, 4 chords with
    // 3 distinct pairs give 2 / 3; 8 chords need 6 distinct pairs to reach 1.
    const double variety =
        (static_cast<double>(distinct.size()) - 1.0) / static_cast<double>(std::min(n - 1, 5));
    return std::min(variety, 1.0);
}

double colourOf(const std::vector<Chord>& chords, const Key& key)
{
    int coloured = 0;
    for (const Chord& chord : chords)
    {
        const auto pcs = chord.pitchClasses();
        if (std::any_of(pcs.begin(), pcs.end(), [&](int pc) { return !isInScale(key, pc); }))
            ++coloured;
    }
    // Fraction of chords holding any out-of-scale note, saturating at 35%: 1 of 4 gives 0.25 /
    // 0.35, about 0.71, and 2 of 4 gives 1. It divides by the chord count, so the list must be
    // non-empty, as harmonicInterest ensures.
    return std::min(coloured / static_cast<double>(chords.size()) / 0.35, 1.0);
}

double richnessOf(const std::vector<Chord>& chords)
{
    const auto rich = std::count_if(chords.begin(), chords.end(),
                                    [](const Chord& chord) { return chord.noteCount() > 3; });
    // Fraction of chords with more than three notes; this also needs a non-empty list.
    return static_cast<double>(rich) / static_cast<double>(chords.size());
}

double motionOf(const std::vector<Chord>& chords)
{
    std::set<int> classes;
    for (size_t i = 1; i < chords.size(); ++i)
    {
        // Each root step is folded with its inversion, so a fourth up and a fifth up count as one
        // class. C G A F gives the classes 5, 2 and 4, so 3 × 0.25 = 0.75; four distinct classes
        // reach the cap.
        const int interval = normalisePitchClass(chords[i].root - chords[i - 1].root);
        if (interval != 0)
            classes.insert(std::min(interval, 12 - interval));
    }
    return std::min(0.25 * static_cast<double>(classes.size()), 1.0);
}

double cadenceOf(const std::vector<Chord>& chords, const Key& key)
{
    double cadence = 0.0;
    // The last chord's weight from cadenceWeightByDegree, or 0 when its root is chromatic.
    if (const auto last = diatonicDegree(chords.back(), key))
        cadence = cadenceWeightByDegree[static_cast<size_t>(*last)];
    if (chords.size() < 2)
        return cadence;
    const Chord& approach = chords[chords.size() - 2];
    const auto degree = diatonicDegree(approach, key);
    if (degree && (*degree == 4 || *degree == 6))
        cadence += 0.4;
    else if (approach.quality == ChordQuality::DominantSeventh)
        cadence += 0.4;
    else if (degree && (*degree == 0 || *degree == 2 || *degree == 5))
        cadence += 0.0;
    else
        cadence += 0.25;
    return cadence;
}

bool opensWithStockProgression(const std::vector<Chord>& chords, const Key& key)
{
    if (chords.size() <= 3)
        return false;
    std::array<int, 4> offsets{};
    for (size_t i = 0; i < 4; ++i)
    {
        // Only plain three-note chords count, so a seventh anywhere in the first four avoids the
        // penalty.
        if (chords[i].noteCount() != 3)
            return false;
        offsets[i] = normalisePitchClass(chords[i].root - key.tonic);
    }
    return std::find(stockOpenings.begin(), stockOpenings.end(), offsets) != stockOpenings.end();
}

bool secondHalfRepeatsFirst(const std::vector<Chord>& chords)
{
    const size_t n = chords.size();
    // Requires an even length of at least eight. Each later chord must match its counterpart half
    // a list earlier in every field listed below; the roman label is not compared.
    if (n < 8 || n % 2 != 0)
        return false;
    const size_t half = n / 2;
    for (size_t i = half; i < n; ++i)
    {
        const Chord& a = chords[i];
        const Chord& b = chords[i - half];
        if (a.root != b.root || a.quality != b.quality || a.inversion != b.inversion ||
            a.inversionPinned != b.inversionPinned || a.slashBass != b.slashBass)
            return false;
    }
    return true;
}

} // namespace

Chord withRoman(Chord chord, const Key& key)
{
    chord.roman = romanNumeralFor(chord, key);
    return chord;
}

std::optional<int> diatonicDegree(const Chord& chord, const Key& key)
{
    const int root = normalisePitchClass(chord.root);
    // The first degree whose diatonic triad shares the chord's root wins; quality is ignored, so C
    // minor in C major still gives degree 0.
    for (int degree = 0; degree < 7; ++degree)
    {
        if (diatonicChord(key, degree, false).root == root)
            return degree;
    }
    return std::nullopt;
}

int functionOf(const Chord& chord, const Key& key)
{
    const auto degree = diatonicDegree(chord, key);
    // Chromatic roots map to None.
    if (!degree)
        return static_cast<int>(HarmonicFunction::None);
    return static_cast<int>(functionByDegree[static_cast<size_t>(*degree)]);
}

ChordQuality diatonicSeventhFor(const Chord& chord, const Key& key)
{
    const int root = normalisePitchClass(chord.root);
    const bool minorThird = qualityHasMinorThird(chord.quality);
    for (int degree = 0; degree < 7; ++degree)
    {
        const Chord seventh = diatonicChord(key, degree, true);
        // Takes the key's diatonic seventh on this root only when its third matches the chord's,
        // so the chord keeps its major or minor colour; otherwise it falls back to a plain minor
        // or major seventh.
        if (seventh.root == root && qualityHasMinorThird(seventh.quality) == minorThird)
            return seventh.quality;
    }
    return minorThird ? ChordQuality::MinorSeventh : ChordQuality::MajorSeventh;
}

Chord relativeSubstitute(const Chord& chord, const Key& key, Rng& rng)
{
    const auto degree = diatonicDegree(chord, key);
    // A chromatic chord is returned unchanged, label included.
    if (!degree)
        return chord;
    int replacement = 0;
    switch (*degree)
    {
    case 0:
    case 2:
    case 5:
    {
        // The two other tonic-family degrees in ascending order; index 0 takes the lower.
        std::array<int, 2> others{};
        size_t count = 0;
        for (const int candidate : {0, 2, 5})
        {
            if (candidate != *degree)
                others[count++] = candidate;
        }
        // Picks uniformly between the two other tonic-family degrees: degree 2 becomes 0 or 5.
        replacement = others[static_cast<size_t>(rng.uniformIndex(2))];
        break;
    }
    case 1:
        replacement = 3;
        break;
    case 3:
        replacement = 1;
        break;
    case 4:
        replacement = 6;
        break;
    default:
        replacement = 4;
        break;
    }
    // Built fresh from the key, so the inversion, slash bass and extensions of the original are
    // lost; only the presence of a seventh carries over.
    return diatonicChord(key, replacement, qualityHasSeventh(chord.quality));
}

Chord secondaryDominantOf(const Chord& target, const Key& key)
{
    return freshChord(target.root + 7, ChordQuality::DominantSeventh, key);
}

Chord tritoneSubstitute(const Chord& chord, const Key& key)
{
    return freshChord(chord.root + 6, ChordQuality::DominantSeventh, key);
}

Chord neapolitanChord(const Key& key, bool seventh)
{
    return freshChord(key.tonic + 1, seventh ? ChordQuality::MajorSeventh : ChordQuality::Major,
                      key);
}

Chord modalInterchange(const Chord& chord, const Key& key, Rng& rng)
{
    const auto degree = diatonicDegree(chord, key);
    if (!degree)
        return chord;
    const bool seventh = qualityHasSeventh(chord.quality);
    Chord result = chord;
    if (modeIsMinorish(key.mode))
    {
        // Minor keys borrow the major iv and V.
        if (*degree == 3 || *degree == 4)
            result.quality = seventh ? ChordQuality::DominantSeventh : ChordQuality::Major;
        return relabelIfChanged(std::move(result), chord, key);
    }
    switch (*degree)
    {
    case 0:
        if (rng.chance(0.5))
        {
            // Half the time the major tonic is swapped for a major chord on tonic + 10: in C, B
            // flat or B flat seventh.
            result.root = normalisePitchClass(key.tonic + 10);
            result.quality = seventh ? ChordQuality::DominantSeventh : ChordQuality::Major;
        }
        break;
    case 3:
        result.quality = seventh ? ChordQuality::MinorSeventh : ChordQuality::Minor;
        break;
    case 4:
        // Degree 4 always becomes a minor seventh, even when it was a triad.
        result.quality = ChordQuality::MinorSeventh;
        break;
    default:
        break;
    }
    return relabelIfChanged(std::move(result), chord, key);
}

Chord recolour(const Chord& chord, const Key& key, Rng& rng)
{
    const ChordQuality quality = chord.quality;
    const bool minorThird = qualityHasMinorThird(quality);
    const bool seventh = qualityHasSeventh(quality);
    Chord result = chord;

    if (!seventh && quality != ChordQuality::Diminished && quality != ChordQuality::Augmented &&
        quality != ChordQuality::Power)
    {
        // Triads without a seventh (not diminished, augmented or power) gain their diatonic
        // seventh 70% of the time.
        if (rng.chance(0.7))
        {
            result.quality = diatonicSeventhFor(chord, key);
            return relabelIfChanged(std::move(result), chord, key);
        }
    }
    else
    {
        std::optional<std::pair<double, ChordQuality>> extension;
        if (quality == ChordQuality::DominantSeventh)
            extension = {0.4, ChordQuality::DominantNinth};
        else if (quality == ChordQuality::MinorSeventh)
            extension = {0.5, ChordQuality::MinorNinth};
        else if (quality == ChordQuality::MajorSeventh)
            extension = {0.5, ChordQuality::MajorNinth};
        // Only dominant, minor and major sevenths can grow a ninth; other qualities reaching this
        // branch skip straight to the suspension step.
        if (extension && rng.chance(extension->first))
        {
            result.quality = extension->second;
            return relabelIfChanged(std::move(result), chord, key);
        }
    }

    // Reached when no earlier change was made. A chord without a minor third becomes sus4 or add9
    // with a 25% chance, split evenly between the two.
    if (!minorThird && rng.chance(0.25))
    {
        result.quality = rng.chance(0.5) ? ChordQuality::Sus4 : ChordQuality::AddNine;
        return relabelIfChanged(std::move(result), chord, key);
    }
    return chord;
}

double harmonicInterest(const std::vector<Chord>& chords, const Key& key)
{
    if (chords.empty())
        return 0.0;
    // The weights sum to 1, so with no penalty the score stays within 0 to 1.
    double score = 0.2 * cadenceOf(chords, key) + 0.15 * motionOf(chords) +
                   0.2 * richnessOf(chords) + 0.2 * varietyOf(chords) +
                   0.25 * colourOf(chords, key);
    // The penalties multiply, so a stock opening that also repeats keeps 0.6 × 0.75 = 0.45 of its
    // score.
    if (opensWithStockProgression(chords, key))
        score *= 0.6;
    if (secondHalfRepeatsFirst(chords))
        score *= 0.75;
    return std::clamp(score, 0.0, 1.0);
}

} // namespace lumvey

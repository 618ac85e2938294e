/*
 * Offers alternative chords for one chord step and builds short phrases to audition them.
 * exploreAlternatives gathers the step's key, chord and neighbouring chord steps (wrapping within
 * the loop or the whole progression), runs five proposers into a Builder that drops repeats and
 * chords matching the current step or a neighbour, and scores each by voice leading, root motion,
 * shared tones and harmonic flow. It then sorts by family and score and caps each family, and
 * exploreBestPicks draws a family-spread shortlist from that result. explorePhrase lays the step
 * and its neighbours out as a new Sequence cut to bar length. explorePhraseWithReplacement builds
 * the phrase a replacement would give, reusing the voicing from progressionVoicingOf so that only
 * the chords the replacement reaches are revoiced.
 */
#include "core/ChordExplorer.h"

#include "core/ChordSteps.h"
#include "core/ChordVoicing.h"
#include "core/HarmonicFunctions.h"
#include "core/Key.h"
#include "core/RomanNumerals.h"
#include "core/StepChordEdits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <tuple>

namespace lumvey
{
namespace
{

constexpr int familyCount = 5;
// How many candidates exploreAlternatives keeps per family, in the order exploreFamilyName names
// them: 4 in key, 3 same job, 5 colour, 4 borrowed and 5 lead in.
constexpr std::array<int, familyCount> familyLimits{4, 3, 5, 4, 5};

// Indexed by the root interval 0..11 from the previous root up to the candidate's root.
constexpr std::array<double, 12> approachByInterval{0.2,  0.75, 0.65, 0.6, 0.6,  1.0,
                                                    0.35, 0.65, 0.6,  0.6, 0.65, 0.75};
// Approach score used when the step has no previous chord step.
constexpr double approachWithoutNeighbour = 0.6;
// The motion on to the next chord weighs a quarter of the approach from the previous one.
constexpr double motionWithoutNeighbour = approachWithoutNeighbour / 4;

// The interval is normalised into the table's twelve slots and the value quartered, so -5 and 7
// both read 0.65 and give 0.1625.
double motionFor(int interval)
{
    return approachByInterval[static_cast<size_t>(normalisePitchClass(interval))] / 4;
}

// Full-weight reading of the same table; a candidate whose root lies 5 semitones above the
// previous root scores the top value, 1.0.
double approachFor(int interval)
{
    return approachByInterval[static_cast<size_t>(normalisePitchClass(interval))];
}

// How well the candidate's function leads into the next chord's: [next][candidate].
double flowFor(int nextFunction, int candidateFunction)
{
    // Rows are the next chord's function and columns the candidate's, each 0..2; for example, next
    // 0 with candidate 2 reads 1.0.
    static constexpr double table[3][3] = {
        {0.5, 0.7, 1.0},
        {0.9, 0.6, 0.4},
        {0.7, 1.0, 0.5},
    };
    const auto inRange = [](int f)
    {
        return f >= 0 && f < 3;
    };
    // A function outside 0..2 falls back to 0.6, the same value scoreOf uses for flow when there
    // is no next chord.
    if (!inRange(nextFunction) || !inRange(candidateFunction))
        return 0.6;
    return table[nextFunction][candidateFunction];
}

// Returns -1 for enum values outside the five families, and exploreFamilyName and exploreBestPicks
// check for it before indexing their arrays.
int familyIndex(ExploreFamily family)
{
    const int value = static_cast<int>(family);
    return value >= 0 && value < familyCount ? value : -1;
}

// True as soon as one chord tone lies outside the key's scale; the slash bass is not checked,
// since pitchClasses leaves it out.
bool isOutOfKey(const Chord& chord, const Key& key)
{
    for (const int pc : chord.pitchClasses())
        if (!isInScale(key, pc))
            return true;
    return false;
}

// Counts the distinct pitch classes the chords share, and counted stops a tone listed twice in b
// from counting twice; for example, C-E-G against C-E-G-B gives 3.
int sharedNotes(const Chord& a, const Chord& b)
{
    const auto pa = a.pitchClasses();
    const auto pb = b.pitchClasses();
    std::array<bool, 12> inA{}, counted{};
    for (const int pc : pa)
        inA[static_cast<size_t>(pc)] = true;
    int shared = 0;
    for (const int pc : pb)
    {
        const auto i = static_cast<size_t>(pc);
        if (inA[i] && !counted[i])
        {
            counted[i] = true;
            ++shared;
        }
    }
    return shared;
}

// Mean nearest-note distance between two voicings, taken from both sides.
double voicingDistance(const std::vector<int>& a, const std::vector<int>& b)
{
    // Both voicings must be non-empty: nearest reads others.front(), and the mean divides by their
    // sizes. For example, {60, 64} against {62} sums 2 + 2 from a and 2 from b, so 6 / 3 = 2.0.
    const auto nearest = [](int note, const std::vector<int>& others)
    {
        int best = std::abs(note - others.front());
        for (const int other : others)
            best = std::min(best, std::abs(note - other));
        return best;
    };
    double total = 0.0;
    for (const int note : a)
        total += nearest(note, b);
    for (const int note : b)
        total += nearest(note, a);
    return total / static_cast<double>(a.size() + b.size());
}

// Sets only root and quality, leaving no inversion, slash bass or roman label; Builder::add fills
// in the label later.
Chord freshChord(int root, ChordQuality quality)
{
    Chord chord;
    chord.root = normalisePitchClass(root);
    chord.quality = quality;
    return chord;
}

// Identity used to skip candidates that merely restate the current chord or a neighbour, ignoring
// inversion and slash bass.
bool sameRootAndQuality(const Chord& a, const Chord& b)
{
    return normalisePitchClass(a.root) == normalisePitchClass(b.root) && a.quality == b.quality;
}

// Everything the proposers and the scoring read about the step being explored, filled by
// exploreAlternatives from the step and the neighbours exploreNeighbours finds.
struct ExploreContext
{
    Key key;
    Chord current;
    std::optional<Chord> previous;
    std::optional<Chord> next;
    std::optional<Voicing> previousNotes;
    // The whole next step, so voiceLeadingOf can use its notes as drawn when editedNotes is set.
    std::optional<Step> nextStep;
    VoicingOptions options;
    bool preferFlats = false;
    // Passed on to diatonicChord and neapolitanChord for every proposal they build.
    bool currentHasSeventh = false;
};

// Collects candidates in proposal order; offered remembers each accepted root, quality and slash
// bass, so the first family to propose a chord keeps it.
class Builder
{
public:
    explicit Builder(ExploreContext contextIn) : context(std::move(contextIn)) {}

    void add(Chord chord, ExploreFamily family, std::string reason)
    {
        // Chords with the same root and quality as the current step or either neighbour are
        // dropped, even when their slash bass differs.
        if (sameRootAndQuality(chord, context.current) ||
            (context.previous && sameRootAndQuality(chord, *context.previous)) ||
            (context.next && sameRootAndQuality(chord, *context.next)))
            return;
        // A missing slash bass is keyed as -1, so C and C/E are separate entries.
        const auto identity = std::make_tuple(chord.root, static_cast<int>(chord.quality),
                                              chord.slashBass.value_or(-1));
        if (!offered.insert(identity).second)
            return;

        // The label and score are computed only after both checks, so rejected chords are never
        // voiced.
        chord.roman = romanNumeralFor(chord, context.key);
        const bool outOfKey = isOutOfKey(chord, context.key);
        const double score = scoreOf(chord, family, outOfKey);
        candidates.push_back({std::move(chord), family, std::move(reason), outOfKey, score});
    }

    ExploreContext context;
    // In the order add accepted them; exploreAlternatives moves them out once every proposer has
    // run.
    std::vector<ExploreCandidate> candidates;

private:
    // Voices the candidate from the previous step's notes and averages its distance to each
    // neighbour side present, then maps the average d to 1 / (d * 0.5 + 1). A distance of 0 scores
    // 1.0, and 2 semitones scores 0.5.
    double voiceLeadingOf(const Chord& chord) const
    {
        // An empty previous voicing counts as having no previous side at all.
        const Voicing* previous = context.previousNotes && !context.previousNotes->notes.empty()
                                      ? &*context.previousNotes
                                      : nullptr;
        const Voicing voiced = voiceChord(chord, previous, context.options);

        int sides = 0;
        double distance = 0.0;
        if (previous != nullptr)
        {
            ++sides;
            // A side counts in sides even when the candidate's voicing is empty, but then it adds
            // no distance.
            if (!voiced.notes.empty())
                distance += voicingDistance(previous->notes, voiced.notes);
        }
        if (context.next)
        {
            ++sides;
            // A drawn next step is measured as drawn; otherwise the next chord is voiced from the
            // candidate, as it would follow it.
            const Voicing nextNotes = context.nextStep && context.nextStep->editedNotes
                                          ? context.nextStep->notes
                                          : voiceChord(*context.next, &voiced, context.options);
            if (!voiced.notes.empty() && !nextNotes.notes.empty())
                distance += voicingDistance(voiced.notes, nextNotes.notes);
        }
        // With neither neighbour, the voice-leading part is a fixed 0.6.
        if (sides == 0)
            return 0.6;
        return 1.0 / ((distance / sides) * 0.5 + 1.0);
    }

    double scoreOf(const Chord& chord, ExploreFamily family, bool outOfKey) const
    {
        // The weights are 0.3 voice leading, 0.25 root motion (the quarter taken in motionFor),
        // 0.2 shared tones, 0.15 flow and 0.1 approach. For example, vl 0.5, motion 0.25, ratio
        // 2/3, flow 0.7 and approach 0.6 give 0.15 + 0.25 + 0.133 + 0.105 + 0.06 = 0.698.
        const double vl = voiceLeadingOf(chord);
        const double motion =
            context.next ? motionFor(context.next->root - chord.root) : motionWithoutNeighbour;
        const double approach = context.previous ? approachFor(chord.root - context.previous->root)
                                                 : approachWithoutNeighbour;
        const double flow = context.next ? flowFor(functionOf(*context.next, context.key),
                                                   functionOf(chord, context.key))
                                         : 0.6;
        // Shared tones are taken over the smaller chord's tone count, floored to 1 below 2; a
        // triad sharing 2 tones with a seventh chord gives 2 / 3.
        int m = std::min(chord.noteCount(), context.current.noteCount());
        if (m < 2)
            m = 1;
        const double ratio =
            std::min(static_cast<double>(sharedNotes(chord, context.current)) / m, 1.0);

        double raw = vl * 0.3 + motion;
        raw += ratio * 0.2;
        raw += flow * 0.15;
        raw += approach * 0.1;
        double score = std::clamp(raw, 0.0, 1.0);
        // Out-of-key colour chords lose 15 percent, so 0.8 becomes 0.68; other families, and
        // in-key colour chords, keep their score.
        if (family == ExploreFamily::Colour && outOfKey)
            score *= 0.85;
        return score;
    }

    std::set<std::tuple<int, int, int>> offered;
};

// Proposes chords leading into the next chord step, and nothing when there is none. Roots are
// offsets from the next root: +7 is a fifth above, +1 a semitone above, +10 a whole tone below and
// -1 a semitone below.
void proposeLeadIn(Builder& builder)
{
    const auto& context = builder.context;
    if (!context.next)
        return;
    const Chord& next = *context.next;
    const std::string target = next.symbol(context.preferFlats);
    using Q = ChordQuality;

    // The dominant-type lead-ins are skipped when the next chord is any of the three diminished
    // qualities; the passing diminished seventh is proposed whatever the next chord.
    if (next.quality != Q::Diminished && next.quality != Q::HalfDiminished &&
        next.quality != Q::DiminishedSeventh)
    {
        // Only the reason text changes when the next root is the key's tonic.
        const bool home = normalisePitchClass(next.root) == normalisePitchClass(context.key.tonic);
        builder.add(freshChord(next.root + 7, Q::DominantSeventh), ExploreFamily::LeadIn,
                    home ? "dominant, pulls home to " + target
                         : "dominant of " + target + ", pulls into it");
        builder.add(freshChord(next.root + 1, Q::DominantSeventh), ExploreFamily::LeadIn,
                    "tritone sub, slides down into " + target);
        // The backdoor dominant is offered only when the next chord has no minor third.
        if (!qualityHasMinorThird(next.quality))
            builder.add(freshChord(next.root + 10, Q::DominantSeventh), ExploreFamily::LeadIn,
                        "backdoor dominant into " + target);
        builder.add(freshChord(next.root + 7, Q::SeventhSus4), ExploreFamily::LeadIn,
                    "sus dominant, a gentle pull into " + target);
    }
    builder.add(freshChord(next.root - 1, Q::DiminishedSeventh), ExploreFamily::LeadIn,
                "passing diminished, rises into " + target);
}

// Picks a caption by the borrowed root's interval above the tonic, 0..11. fromMajor selects the
// table for chords taken from the parallel major, which proposeBorrowed uses when the key is
// minor-ish.
std::string borrowedReason(int interval, bool fromMajor)
{
    static constexpr std::array<std::string_view, 12> fromParallelMajor{
        "major home chord, Picardy brightness",
        "borrowed from the parallel major",
        "borrowed from major, a brighter approach",
        "borrowed from the parallel major",
        "borrowed from major",
        "Dorian lift, brighter mood",
        "borrowed from the parallel major",
        "major dominant, a stronger pull home",
        "borrowed from the parallel major",
        "raised sixth, Dorian light",
        "borrowed from the parallel major",
        "leading-tone tension",
    };
    static constexpr std::array<std::string_view, 12> fromParallelMinor{
        "minor home chord, a sudden shadow",      "borrowed from the parallel minor",
        "borrowed from minor, a darker approach", "borrowed from minor, bright but unexpected",
        "borrowed from the parallel minor",       "borrowed from minor, bittersweet",
        "borrowed from the parallel minor",       "borrowed from minor, a softer dominant",
        "borrowed from minor, a cinematic lift",  "borrowed from the parallel minor",
        "Mixolydian flavour, rock and soul",      "borrowed from the parallel minor",
    };
    const auto i = static_cast<size_t>(normalisePitchClass(interval));
    return std::string(fromMajor ? fromParallelMajor[i] : fromParallelMinor[i]);
}

// Walks the seven degrees of the parallel key, major for minor-ish modes and minor otherwise, and
// proposes each chord that has a tone outside the home key. The Neapolitan chord is proposed under
// the same out-of-key test.
void proposeBorrowed(Builder& builder)
{
    const auto& context = builder.context;
    const bool minorish = modeIsMinorish(context.key.mode);
    const Key parallel{context.key.tonic, minorish ? Mode::Major : Mode::Minor};
    for (int degree = 0; degree < 7; ++degree)
    {
        const Chord chord = diatonicChord(parallel, degree, context.currentHasSeventh);
        if (isOutOfKey(chord, context.key))
            builder.add(chord, ExploreFamily::Borrowed,
                        borrowedReason(chord.root - context.key.tonic, minorish));
    }
    const Chord neapolitan = neapolitanChord(context.key, context.currentHasSeventh);
    if (isOutOfKey(neapolitan, context.key))
        builder.add(neapolitan, ExploreFamily::Borrowed, "Neapolitan, a dramatic approach");
}

// Chooses the colour palette from the current quality. Dominant-type qualities get the dominant
// list, diminished and augmented qualities their own lists, and other qualities with a minor third
// the minor list. A remaining chord gets dominantFunction when a major triad on its root takes a
// dominant seventh in the key, and the major list otherwise.
const std::vector<ChordQuality>& colourQualitiesFor(const Chord& current, const Key& key)
{
    using Q = ChordQuality;
    static const std::vector<Q> dominant{
        Q::DominantSeventh, Q::DominantNinth,    Q::Thirteenth, Q::SeventhSus4,
        Q::SeventhFlatNine, Q::SeventhSharpNine, Q::Altered};
    static const std::vector<Q> diminished{Q::Diminished, Q::HalfDiminished, Q::DiminishedSeventh};
    static const std::vector<Q> augmented{Q::Augmented, Q::MajorSeventhSharpFive,
                                          Q::SeventhSharpFive};
    static const std::vector<Q> minor{Q::Minor,        Q::MinorSeventh,  Q::MinorNinth,
                                      Q::MinorAddNine, Q::MinorEleventh, Q::MinorSixth};
    static const std::vector<Q> dominantFunction{
        Q::Major, Q::DominantSeventh, Q::DominantNinth, Q::AddNine, Q::Sus4,
        Q::Sus2,  Q::SeventhSus4};
    static const std::vector<Q> major{
        Q::Major,      Q::MajorSeventh, Q::AddNine, Q::SixNine,
        Q::MajorNinth, Q::Sus4,         Q::Sus2,    Q::MajorSeventhSharpEleven,
        Q::Sixth};

    const auto in = [&](const std::vector<Q>& list)
    {
        return std::find(list.begin(), list.end(), current.quality) != list.end();
    };
    // This membership test is wider than the dominant palette it selects: Eleventh and
    // SeventhFlatThirteen choose that palette though they are not in it.
    if (in({Q::DominantSeventh, Q::DominantNinth, Q::SeventhSus4, Q::SeventhFlatNine, Q::Eleventh,
            Q::Thirteenth, Q::SeventhSharpNine, Q::SeventhFlatThirteen, Q::Altered}))
        return dominant;
    if (in(diminished))
        return diminished;
    if (in(augmented))
        return augmented;
    // Tested after the diminished and augmented lists, so those qualities keep their own palettes
    // whatever qualityHasMinorThird says of them.
    if (qualityHasMinorThird(current.quality))
        return minor;
    if (diatonicSeventhFor(freshChord(current.root, Q::Major), key) == Q::DominantSeventh)
        return dominantFunction;
    return major;
}

// Gives a caption for each quality the colour lists hold, and an empty caption for any other
// quality.
std::string_view colourReason(ChordQuality quality)
{
    using Q = ChordQuality;
    switch (quality)
    {
    case Q::Major:
    case Q::Minor:
        return "plain triad, simpler";
    case Q::Diminished:
        return "diminished triad, tense";
    case Q::Augmented:
        return "augmented, floating";
    case Q::Sus2:
        return "suspended, airy";
    case Q::Sus4:
        return "suspended, unresolved";
    case Q::Sixth:
        return "added sixth, vintage sweetness";
    case Q::MinorSixth:
        return "minor sixth, bittersweet";
    case Q::MajorSeventh:
        return "adds the major seventh, soft";
    case Q::MinorSeventh:
        return "adds the seventh, mellow";
    case Q::DominantSeventh:
        return "adds the flat seventh, restless";
    case Q::HalfDiminished:
        return "half-diminished, yearning";
    case Q::DiminishedSeventh:
        return "fully diminished, unstable";
    case Q::AddNine:
        return "adds a ninth, open and bright";
    case Q::MajorNinth:
        return "major ninth, lush";
    case Q::MinorNinth:
        return "minor ninth, smooth and deep";
    case Q::DominantNinth:
        return "ninth, bluesy and full";
    case Q::SeventhSus4:
        return "sus dominant, a softer pull";
    case Q::SeventhFlatNine:
        return "flat nine, dark tension";
    case Q::SeventhSharpFive:
        return "sharp five, pushes upward";
    case Q::SixNine:
        return "6/9, warm and settled";
    case Q::MinorAddNine:
        return "adds a ninth, wistful";
    case Q::MajorSeventhSharpEleven:
        return "sharp eleven, Lydian shimmer";
    case Q::MajorSeventhSharpFive:
        return "augmented major seventh, eerie";
    case Q::MinorEleventh:
        return "minor eleventh, spacious";
    case Q::Thirteenth:
        return "thirteenth, gospel shine";
    case Q::SeventhSharpNine:
        return "sharp nine, a gritty edge";
    case Q::Altered:
        return "altered, maximum tension";
    default: // not in any colour list
        return "";
    }
}

// Re-spells the current root with each palette quality except its own. A slash bass is carried
// over only when it is a tone of the new chord, so C/E keeps its bass as Cmaj7/E but drops it as
// Csus4, whose tones are C, F and G.
void proposeColour(Builder& builder)
{
    const auto& context = builder.context;
    const Chord& current = context.current;
    for (const ChordQuality quality : colourQualitiesFor(current, context.key))
    {
        if (quality == current.quality)
            continue;
        Chord chord = freshChord(current.root, quality);
        if (current.slashBass)
        {
            const auto tones = chord.pitchClasses();
            if (std::find(tones.begin(), tones.end(), normalisePitchClass(*current.slashBass)) !=
                tones.end())
                chord.slashBass = current.slashBass;
        }
        builder.add(std::move(chord), ExploreFamily::Colour, std::string(colourReason(quality)));
    }
}

// Offers the other diatonic chords that share the current chord's harmonic function; a chord that
// is not diatonic, or whose function is none of the three handled, gets none.
void proposeSameJob(Builder& builder)
{
    const auto& context = builder.context;
    const auto ownDegree = diatonicDegree(context.current, context.key);
    if (!ownDegree)
        return;

    std::vector<int> degrees;
    switch (static_cast<HarmonicFunction>(functionOf(context.current, context.key)))
    {
    case HarmonicFunction::Tonic:
        // Degrees are zero-based: tonic substitutes are 0, 2 and 5, subdominant ones 1 and 3, and
        // dominant ones 4 and 6, with the current degree skipped.
        degrees = {0, 2, 5};
        break;
    case HarmonicFunction::Subdominant:
        degrees = {1, 3};
        break;
    case HarmonicFunction::Dominant:
        degrees = {4, 6};
        break;
    default:
        return;
    }

    const std::string currentSymbol = context.current.symbol(context.preferFlats);
    for (const int degree : degrees)
    {
        if (degree == *ownDegree)
            continue;
        Chord chord = diatonicChord(context.key, degree, context.currentHasSeventh);
        // The reason reports how many tones are shared, in the singular when exactly one is.
        const int shared = sharedNotes(chord, context.current);
        builder.add(std::move(chord), ExploreFamily::SameJob,
                    "same job as " + currentSymbol + ", " + std::to_string(shared) +
                        (shared == 1 ? " note shared" : " notes shared"));
    }
}

// Proposes all seven diatonic chords, each with the first reason that applies: it falls a fifth
// into the next chord, keeps at least two tones of the current chord, or moves by at most a whole
// step into the next chord. Failing those, the reason is a caption by its harmonic function.
void proposeInKey(Builder& builder)
{
    const auto& context = builder.context;
    const std::string currentSymbol = context.current.symbol(context.preferFlats);
    const std::string target = context.next ? context.next->symbol(context.preferFlats) : "";
    for (int degree = 0; degree < 7; ++degree)
    {
        Chord chord = diatonicChord(context.key, degree, context.currentHasSeventh);
        const int shared = sharedNotes(chord, context.current);
        // Measured from the candidate up to the next root, so G to C gives (0 - 7) normalised = 5,
        // which the first test below reads as falling a fifth.
        const int interval =
            context.next ? normalisePitchClass(context.next->root - chord.root) : 0;

        std::string reason;
        if (context.next && interval == 5)
            reason = "falls a fifth into " + target;
        else if (shared >= 2)
            reason = "keeps " + std::to_string(shared) + " notes of " + currentSymbol;
        else if (context.next && std::min(interval, 12 - interval) <= 2)
            reason = "steps into " + target;
        else
        {
            // Any function other than the first two, including an unlisted value, reads as
            // building tension.
            switch (static_cast<HarmonicFunction>(functionOf(chord, context.key)))
            {
            case HarmonicFunction::Tonic:
                reason = "in key, a restful home chord";
                break;
            case HarmonicFunction::Subdominant:
                reason = "in key, moves away from home";
                break;
            default:
                reason = "in key, builds tension";
                break;
            }
        }
        builder.add(std::move(chord), ExploreFamily::InKey, std::move(reason));
    }
}

// Bounds-checked test that index names a step holding a chord rather than a rest; each entry point
// that takes a step index starts with it.
bool isChordStep(const Sequence& sequence, int index)
{
    return index >= 0 && static_cast<size_t>(index) < sequence.steps.size() &&
           sequence.steps[static_cast<size_t>(index)].chord.has_value();
}

// The steps an audition plays, in order: the chord step, and in context the chord steps before
// and after it that exploreNeighbours finds.
std::vector<int> phraseSteps(const Sequence& sequence, int index, bool inContext)
{
    // A wrapped previous neighbour is still placed first, so an index in the list can be larger
    // than the one after it.
    const auto neighbours = exploreNeighbours(sequence, index);
    std::vector<int> indices;
    if (inContext && neighbours.previous >= 0)
        indices.push_back(neighbours.previous);
    indices.push_back(index);
    if (inContext && neighbours.next >= 0)
        indices.push_back(neighbours.next);
    return indices;
}

// The steps cut to at most a bar each and laid one after another from tick 0, with the
// progression's key, genre, metre, tempo and seed.
Sequence layPhrase(const Sequence& sequence, std::vector<Step> steps)
{
    Sequence phrase;
    phrase.key = sequence.key;
    phrase.genre = sequence.genre;
    phrase.timeSignature = sequence.timeSignature;
    phrase.bpm = sequence.bpm;
    phrase.seed = sequence.seed;

    // One bar in ticks, never less than one beat; a 4-beat bar gives 4 * ticksPerBeat.
    const int bar = std::max(
        ticksPerBeat,
        static_cast<int>(std::lround(sequence.timeSignature.beatsPerBar() * ticksPerBeat)));

    int position = 0;
    for (Step& step : steps)
    {
        // A step longer than a bar plays one bar, and the next step starts right after the cut.
        const int duration = std::min(bar, step.duration.ticks);
        step.duration = Beats{duration};
        step.start = Beats{position};
        position += duration;
        // Drawn notes starting at or after the cut are dropped and the rest are trimmed to end by
        // it. A note at offset 300 of length 400 in a 480-tick step keeps 180 ticks, and a step
        // left with no notes loses its drawing altogether.
        if (step.editedNotes)
        {
            std::vector<EditedNote> kept;
            for (EditedNote note : *step.editedNotes)
            {
                if (note.offset >= duration)
                    continue;
                note.length = std::min(note.length, duration - note.offset);
                kept.push_back(note);
            }
            step.editedNotes = kept.empty() ? std::nullopt : std::optional(std::move(kept));
        }
        phrase.steps.push_back(std::move(step));
    }
    return phrase;
}

} // namespace

std::string_view exploreFamilyName(ExploreFamily family)
{
    static constexpr std::array<std::string_view, familyCount> names{"In key", "Same job", "Colour",
                                                                     "Borrowed", "Lead in"};
    const int index = familyIndex(family);
    // An out-of-range family value reads as the first name rather than indexing past the array.
    return names[static_cast<size_t>(index < 0 ? 0 : index)];
}

// Finds the chord steps on either side, wrapping within the loop when index lies inside it and
// within the whole progression otherwise. A neighbour that is a rest is reported as -1, with its
// IsRest flag set and no wrap.
ExploreNeighbours exploreNeighbours(const Sequence& sequence, int index)
{
    // A rest has nothing to explore, so it has no neighbours either.
    ExploreNeighbours result;
    if (!isChordStep(sequence, index))
        return result;
    const int count = static_cast<int>(sequence.steps.size());

    int first = 0;
    int last = count - 1;
    const int loopEnd = sequence.effectiveLoopEnd();
    // Inside the loop region the edges become loopStart and the effective end minus one; with a
    // loop of 2..30, index 2 takes step 29 as its previous step and marks it wrapped.
    if (sequence.loopStart <= index && index < loopEnd)
    {
        first = std::max(sequence.loopStart, 0);
        last = loopEnd - 1;
    }

    // A step alone in its range gets no wrapped neighbour, since the wrap would land on the step
    // itself.
    if (index > first)
        result.previous = index - 1;
    else if (last != index)
    {
        result.previous = last;
        result.previousWraps = true;
    }
    if (result.previous >= 0 && !isChordStep(sequence, result.previous))
    {
        result.previous = -1;
        result.previousIsRest = true;
        result.previousWraps = false;
    }

    // The next neighbour mirrors the previous one: index + 1 up to last, then a wrap to first.
    if (index < last)
        result.next = index + 1;
    else if (first != index)
    {
        result.next = first;
        result.nextWraps = true;
    }
    if (result.next >= 0 && !isChordStep(sequence, result.next))
    {
        result.next = -1;
        result.nextIsRest = true;
        result.nextWraps = false;
    }
    return result;
}

// Returns nothing for a rest or an out-of-range index. Otherwise it returns at most 21 candidates,
// grouped by family in enum order and best first within each family.
std::vector<ExploreCandidate> exploreAlternatives(const Sequence& sequence, int index,
                                                  const VoicingOptions& options)
{
    if (!isChordStep(sequence, index))
        return {};

    const auto neighbours = exploreNeighbours(sequence, index);
    const auto stepAt = [&](int i) -> const Step&
    {
        return sequence.steps[static_cast<size_t>(i)];
    };

    ExploreContext context;
    context.key = sequence.key;
    context.current = *stepAt(index).chord;
    // The previous step supplies its chord and voicing; the next step is kept whole so that its
    // drawn notes can be used.
    if (neighbours.previous >= 0)
    {
        context.previous = stepAt(neighbours.previous).chord;
        context.previousNotes = stepAt(neighbours.previous).notes;
    }
    if (neighbours.next >= 0)
    {
        context.next = stepAt(neighbours.next).chord;
        context.nextStep = stepAt(neighbours.next);
    }
    context.options = options;
    context.preferFlats = keyPrefersFlats(sequence.key);
    context.currentHasSeventh = qualityHasSeventh(context.current.quality);

    // The first family to propose a chord keeps it, so this order decides where duplicates land.
    Builder builder(std::move(context));
    proposeLeadIn(builder);
    proposeBorrowed(builder);
    proposeColour(builder);
    proposeSameJob(builder);
    proposeInKey(builder);

    auto candidates = std::move(builder.candidates);
    // The sort is stable, so equal scores within a family keep their proposal order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ExploreCandidate& a, const ExploreCandidate& b)
                     {
                         if (a.family != b.family)
                             return a.family < b.family;
                         return a.score > b.score;
                     });

    // Because candidates arrive grouped and best first, each counter keeps the top familyLimits
    // scores of its family.
    std::array<int, familyCount> kept{};
    std::vector<ExploreCandidate> result;
    for (auto& candidate : candidates)
    {
        const auto family = static_cast<size_t>(familyIndex(candidate.family));
        if (kept[family] < familyLimits[family])
        {
            ++kept[family];
            result.push_back(std::move(candidate));
        }
    }
    return result;
}

// Chooses up to count candidates in three passes over them, best first: at most one per family,
// then two, then any number, each pass skipping those already picked. With count 3 and scores A1
// 0.9, A2 0.8 and B1 0.5, the first pass takes A1 and B1 and the second takes A2; the result is
// A1, A2, B1.
std::vector<ExploreCandidate> exploreBestPicks(const std::vector<ExploreCandidate>& candidates,
                                               int count)
{
    if (count <= 0 || candidates.empty())
        return {};

    const int n = static_cast<int>(candidates.size());
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    const auto byScore = [&](int a, int b)
    {
        return candidates[static_cast<size_t>(a)].score > candidates[static_cast<size_t>(b)].score;
    };
    // Stable, so equal scores keep the order they came in.
    std::stable_sort(order.begin(), order.end(), byScore);

    // One extra counter holds any family value outside the five, so it never indexes past them.
    std::array<int, familyCount + 1> perFamily{};
    std::vector<bool> picked(static_cast<size_t>(n), false);
    std::vector<int> picks;
    for (const int cap : {1, 2, n})
    {
        for (const int index : order)
        {
            if (static_cast<int>(picks.size()) >= count)
                break;
            const int family = familyIndex(candidates[static_cast<size_t>(index)].family);
            auto& counter = perFamily[static_cast<size_t>(family < 0 ? familyCount : family)];
            if (counter >= cap || picked[static_cast<size_t>(index)])
                continue;
            ++counter;
            picked[static_cast<size_t>(index)] = true;
            picks.push_back(index);
        }
    }
    // The picks are sorted again by score, so the pass that picked a candidate does not show in
    // the result.
    std::stable_sort(picks.begin(), picks.end(), byScore);

    std::vector<ExploreCandidate> result;
    result.reserve(picks.size());
    for (const int index : picks)
        result.push_back(candidates[static_cast<size_t>(index)]);
    return result;
}

// Returns an edited copy made through replaceStepChord; it returns nothing when index is not a
// chord step or when replaceStepChord returns false, and the input is left as it was.
std::optional<Sequence> sequenceWithReplacement(const Sequence& sequence, int index,
                                                const Chord& chord, const VoicingOptions& options)
{
    if (!isChordStep(sequence, index))
        return std::nullopt;
    Sequence copy = sequence;
    if (!replaceStepChord(copy, index, chord, options))
        return std::nullopt;
    return copy;
}

// An index that is not a chord step still yields a phrase with the progression's settings, but no
// steps.
Sequence explorePhrase(const Sequence& sequence, int index, bool inContext)
{
    if (!isChordStep(sequence, index))
        return layPhrase(sequence, {});
    std::vector<Step> steps;
    for (const int i : phraseSteps(sequence, index, inContext))
        steps.push_back(sequence.steps[static_cast<size_t>(i)]);
    return layPhrase(sequence, std::move(steps));
}

// Builds the voicing explorePhraseWithReplacement reuses. notes has one entry per step, empty for
// rests, and chordSteps lists the chord steps in ascending order.
ProgressionVoicing progressionVoicingOf(const Sequence& sequence, const VoicingOptions& options)
{
    // As revoiceSequence voices it: each chord from the one before, rests skipped, drawn notes
    // kept.
    ProgressionVoicing voicing{options, std::vector<Voicing>(sequence.steps.size()), {}};
    ChordVoicer voicer(options);
    const Voicing* previous = nullptr;
    for (std::size_t i = 0; i < sequence.steps.size(); ++i)
    {
        const auto& step = sequence.steps[i];
        if (!step.chord)
            continue;
        voicing.notes[i] = step.editedNotes ? step.notes : voicer.voice(*step.chord, previous);
        // previous points into voicing.notes, which was sized up front and is never resized here,
        // so the pointer stays valid.
        previous = &voicing.notes[i];
        voicing.chordSteps.push_back(static_cast<int>(i));
    }
    return voicing;
}

// Builds the audition phrase for a replacement without building the replaced progression. It takes
// a voicing that progressionVoicingOf made for this same sequence and revoices only what the
// replacement reaches.
std::optional<Sequence> explorePhraseWithReplacement(const Sequence& sequence,
                                                     const ProgressionVoicing& voicing, int index,
                                                     const Chord& chord, bool inContext)
{
    if (!isChordStep(sequence, index))
        return std::nullopt;
    // A voicing of another length cannot belong to this sequence, so the full replacement is built
    // instead.
    if (voicing.notes.size() != sequence.steps.size())
    {
        // Not this progression's voicing: the whole edit, as the definition has it.
        const auto replaced = sequenceWithReplacement(sequence, index, chord, voicing.options);
        return explorePhrase(*replaced, index, inContext);
    }

    // The steps as sequenceWithReplacement leaves them: the chord replaced, labelled in the key
    // and voiced from the chord before it, which the replacement does not change; labels filled
    // in where empty; and the chords after it voiced from the replacement on, until one sounds as
    // it did, from where on every chord does.
    const auto& options = voicing.options;
    Step replaced = sequence.steps[static_cast<size_t>(index)];
    // The drawn notes are dropped, so the replacement sounds as the new chord voiced afresh.
    replaced.editedNotes.reset();
    replaced.chord = chord;
    replaced.chord->roman = romanNumeralFor(chord, sequence.key);
    // A negative result voices the replacement with no previous notes.
    const int before = chordStepBefore(voicing.chordSteps, index);
    replaced.notes = voiceChord(
        chord, before < 0 ? nullptr : &voicing.notes[static_cast<size_t>(before)], options);

    const auto played = phraseSteps(sequence, index, inContext);
    // The phrase's chords after the replacement (a wrapped previous one lies after it too), in
    // order, voiced by one walk.
    std::vector<int> after;
    // Only steps after index can change. A wrapped previous step has a larger index, so it is
    // included here, and the sort puts it in the order of the walk.
    std::copy_if(played.begin(), played.end(), std::back_inserter(after),
                 [index](int i) { return i > index; });
    std::sort(after.begin(), after.end());
    std::vector<Voicing> afterNotes;
    // later walks chordSteps from the first chord step after index, and leading always holds the
    // last voicing produced.
    auto later = std::upper_bound(voicing.chordSteps.begin(), voicing.chordSteps.end(), index);
    Voicing leading = replaced.notes;
    bool converged = false;
    for (const int wanted : after)
    {
        // Every chord step up to wanted is walked, including those outside the phrase, because
        // each one's voicing leads the next. The walk stops for good at the first chord that comes
        // out as it was stored.
        for (; !converged && later != voicing.chordSteps.end() && *later <= wanted; ++later)
        {
            const auto& step = sequence.steps[static_cast<size_t>(*later)];
            const auto& was = voicing.notes[static_cast<size_t>(*later)];
            // Drawn notes are kept as they are, and they still lead the chord after them.
            auto now = step.editedNotes ? was : voiceChord(*step.chord, &leading, options);
            converged = now == was;
            leading = std::move(now);
        }
        // Before convergence, leading is wanted's own voicing, because wanted is a chord step and
        // the walk ends on it.
        afterNotes.push_back(converged ? voicing.notes[static_cast<size_t>(wanted)] : leading);
    }

    std::vector<Step> steps;
    for (const int i : played)
    {
        if (i == index)
        {
            steps.push_back(replaced);
            continue;
        }
        Step step = sequence.steps[static_cast<size_t>(i)];
        if (step.chord->roman.empty())
            step.chord->roman = romanNumeralFor(*step.chord, sequence.key);
        // Steps before index keep their stored voicing, since the replacement cannot reach them;
        // later steps take the entry of after at their position.
        step.notes = i < index ? voicing.notes[static_cast<size_t>(i)]
                               : afterNotes[static_cast<size_t>(
                                     std::find(after.begin(), after.end(), i) - after.begin())];
        steps.push_back(std::move(step));
    }
    return layPhrase(sequence, std::move(steps));
}

} // namespace lumvey

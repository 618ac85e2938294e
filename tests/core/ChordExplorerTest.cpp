/*
 * Tests the chord explorer, which proposes other chords for one step of a progression and lets the
 * listener hear them. It covers finding a step's neighbours within the loop range, building
 * candidate alternatives grouped by family with per-family caps, and checking each candidate's
 * reason and score. Scores are checked against a fit formula written out in full. Later tests
 * cover spreading the best picks across families and replacing a chord to get a new progression.
 * They also cover building a short phrase clipped to one bar per step, and checking that the
 * shortcut phrase built from a precomputed voicing equals the phrase of the fully replaced
 * progression. The small helpers turn chord symbols into steps and filter candidates by family.
 */
#include "core/ChordExplorer.h"

#include "core/ChordSymbol.h"
#include "core/ChordVoicing.h"
#include "core/HarmonicFunctions.h"
#include "tests/core/TestProgressions.h"
#include "tests/support/LargeProgressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace lumvey
{
namespace
{

using test::restStep;
using test::sequenceOf;

Chord chordOf(const char* symbol)
{
    // Dereferences the parse result unchecked, so every symbol passed here must be one the parser
    // accepts.
    return *parseChordSymbol(symbol);
}

// 384 ticks is one bar of 4/4, as the phrase tests' 4/4 row shows, so a step built with the
// default fills exactly one bar.
Step chordStep(const char* symbol, int ticks = 384)
{
    return test::chordStep(chordOf(symbol), ticks);
}

std::vector<ExploreCandidate> familyOf(const std::vector<ExploreCandidate>& all,
                                       ExploreFamily family)
{
    std::vector<ExploreCandidate> result;
    // copy_if keeps the input order, so candidates that were sorted by score within their family
    // stay sorted after filtering.
    std::copy_if(all.begin(), all.end(), std::back_inserter(result),
                 [&](const ExploreCandidate& c) { return c.family == family; });
    return result;
}

bool hasChord(const std::vector<ExploreCandidate>& candidates, int root, ChordQuality quality)
{
    // Matches on root and quality only, so a slash chord such as C/E counts as a C major chord
    // here.
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const ExploreCandidate& c)
                       { return c.chord.root == root && c.chord.quality == quality; });
}

TEST(ExploreNeighbours, FindsNeighboursInsideTheLoopRange)
{
    auto sequence = sequenceOf({chordStep("C"), chordStep("F"), chordStep("G"), chordStep("Am")});
    // With loopStart 1 and loopEnd 3 the loop holds steps 1 and 2, since the table treats loopEnd
    // as one past the last step. Steps 0 and 3 sit outside it and take their neighbours from the
    // whole sequence.
    sequence.loopStart = 1;
    sequence.loopEnd = 3;

    const struct
    {
        int index;
        // The expected fields in order are previous, next, previousWraps, nextWraps,
        // previousIsRest and nextIsRest, matching the tie below. Indices -1 and 4 lie outside the
        // sequence and must give a default-constructed value.
        ExploreNeighbours expected;
    } cases[] = {
        {1, {2, 2, true, false, false, false}},
        {2, {1, 1, false, true, false, false}},
        {0, {3, 1, true, false, false, false}},
        {3, {2, 0, false, true, false, false}},
        {-1, {}},
        {4, {}},
    };
    for (const auto& c : cases)
    {
        const auto n = exploreNeighbours(sequence, c.index);
        // Tying all six fields compares them in one assertion, and the streamed index names the
        // failing row.
        EXPECT_EQ(std::tie(n.previous, n.next, n.previousWraps, n.nextWraps, n.previousIsRest,
                           n.nextIsRest),
                  std::tie(c.expected.previous, c.expected.next, c.expected.previousWraps,
                           c.expected.nextWraps, c.expected.previousIsRest, c.expected.nextIsRest))
            << "index " << c.index;
    }
}

TEST(ExploreNeighbours, RestsAndSingleStepRegions)
{
    const auto withRest = sequenceOf({chordStep("C"), restStep(), chordStep("G")});
    // The rest at step 1 is not a neighbour: next becomes -1 with nextIsRest set. The previous
    // neighbour of step 0 wraps round to step 2.
    const auto n = exploreNeighbours(withRest, 0);
    EXPECT_EQ(n.next, -1);
    EXPECT_TRUE(n.nextIsRest);
    EXPECT_FALSE(n.nextWraps);
    EXPECT_EQ(n.previous, 2);
    EXPECT_TRUE(n.previousWraps);

    // A rest step itself gets no neighbours and no flags at all.
    const auto ofRest = exploreNeighbours(withRest, 1);
    EXPECT_EQ(std::tie(ofRest.previous, ofRest.next), std::make_tuple(-1, -1));
    EXPECT_FALSE(ofRest.previousWraps || ofRest.nextWraps || ofRest.previousIsRest ||
                 ofRest.nextIsRest);

    // A step is never its own neighbour: a single-step sequence, and a loop holding one step, both
    // report -1 on each side.
    const auto alone = exploreNeighbours(sequenceOf({chordStep("C")}), 0);
    EXPECT_EQ(alone.previous, -1);
    EXPECT_EQ(alone.next, -1);
    EXPECT_FALSE(alone.previousWraps || alone.nextWraps || alone.previousIsRest ||
                 alone.nextIsRest);

    auto loopOfOne = sequenceOf({chordStep("C"), chordStep("F"), chordStep("G")});
    loopOfOne.loopStart = 1;
    loopOfOne.loopEnd = 2;
    const auto inLoop = exploreNeighbours(loopOfOne, 1);
    EXPECT_EQ(inLoop.previous, -1);
    EXPECT_EQ(inLoop.next, -1);
}

TEST(ExploreAlternatives, NothingForRestsAndBadIndices)
{
    const auto sequence = sequenceOf({chordStep("C"), restStep()});
    // Index -1 is before the start, 1 is a rest and 2 is past the end; each must give no
    // candidates.
    for (const int index : {-1, 1, 2})
        EXPECT_TRUE(exploreAlternatives(sequence, index, {}).empty()) << index;
}

TEST(ExploreAlternatives, ResultIsGroupedCappedAndFreeOfDuplicates)
{
    const auto sequence = sequenceOf({chordStep("Am7"), chordStep("Dm7"), chordStep("G7"),
                                      chordStep("Cmaj7"), chordStep("E/G#")});
    // The caps are indexed by each family's numeric value, which is also used to index perFamily
    // below.
    const int caps[] = {4, 3, 5, 4, 5};
    for (int index = 0; index < 5; ++index)
    {
        const auto candidates = exploreAlternatives(sequence, index, {});
        ASSERT_FALSE(candidates.empty());
        const auto neighbours = exploreNeighbours(sequence, index);
        std::set<std::tuple<int, int, int>> seen;
        int perFamily[5] = {};
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            const auto& c = candidates[i];
            const int family = static_cast<int>(c.family);
            ++perFamily[family];
            if (i > 0)
            {
                const auto& before = candidates[i - 1];
                // Families must appear in non-decreasing enum order. Within one family the scores
                // must not increase.
                ASSERT_LE(before.family, c.family);
                if (before.family == c.family)
                {
                    EXPECT_GE(before.score, c.score);
                }
            }
            // The key holds root, quality and slash bass, with -1 standing for no slash bass. A
            // plain chord and its slash form therefore count as distinct, but any exact repeat
            // fails the insert.
            EXPECT_TRUE(seen.insert({c.chord.root, static_cast<int>(c.chord.quality),
                                     c.chord.slashBass.value_or(-1)})
                            .second);
            // No candidate may restate the current chord or either neighbour by root and quality.
            // A missing neighbour is -1 and is skipped.
            for (const int other : {index, neighbours.previous, neighbours.next})
                if (other >= 0)
                {
                    const Chord& o = *sequence.steps[static_cast<size_t>(other)].chord;
                    EXPECT_FALSE(o.root == c.chord.root && o.quality == c.chord.quality)
                        << c.chord.symbol(false);
                }
            EXPECT_GE(c.score, 0.0);
            EXPECT_LE(c.score, 1.0);
            EXPECT_FALSE(c.chord.roman.empty());
            EXPECT_FALSE(c.reason.empty());
        }
        for (int f = 0; f < 5; ++f)
            EXPECT_LE(perFamily[f], caps[f]);
    }
}

TEST(ExploreAlternatives, LeadInAimsAtTheNextChord)
{
    // Current C, next G (and, wrapping, previous G too).
    const auto sequence = sequenceOf({chordStep("C"), chordStep("G")});
    // In C major C then G wraps, so G is both the next and the previous chord. Lead-in candidates
    // all aim at G.
    const auto leadIn = familyOf(exploreAlternatives(sequence, 0, {}), ExploreFamily::LeadIn);
    ASSERT_EQ(leadIn.size(), 5u);

    // Roots are pitch classes with C at 0. D7 is G's dominant, Ab7 its tritone substitute, F7 its
    // backdoor dominant and F#dim7 rises a semitone into G.
    const std::tuple<int, ChordQuality, const char*> expected[] = {
        {2, ChordQuality::DominantSeventh, "dominant of G, pulls into it"},
        {8, ChordQuality::DominantSeventh, "tritone sub, slides down into G"},
        {5, ChordQuality::DominantSeventh, "backdoor dominant into G"},
        {2, ChordQuality::SeventhSus4, "sus dominant, a gentle pull into G"},
        {6, ChordQuality::DiminishedSeventh, "passing diminished, rises into G"},
    };
    for (const auto& [root, quality, reason] : expected)
    {
        const auto found = std::find_if(
            leadIn.begin(), leadIn.end(),
            [&](const auto& c) { return c.chord.root == root && c.chord.quality == quality; });
        ASSERT_NE(found, leadIn.end()) << reason;
        EXPECT_EQ(found->reason, reason);
    }
}

TEST(ExploreAlternatives, LeadInSkipsWhatTheNextChordRulesOut)
{
    const auto toMinor =
        familyOf(exploreAlternatives(sequenceOf({chordStep("C"), chordStep("Am")}), 0, {}),
                 ExploreFamily::LeadIn);
    // A backdoor dominant is offered only into a major target. For Am, G7 (root 7) is absent while
    // E7, A's dominant, remains.
    EXPECT_FALSE(hasChord(toMinor, 7, ChordQuality::DominantSeventh)); // backdoor of A
    EXPECT_TRUE(hasChord(toMinor, 4, ChordQuality::DominantSeventh));

    const auto toDiminished =
        familyOf(exploreAlternatives(sequenceOf({chordStep("C"), chordStep("Bdim")}), 0, {}),
                 ExploreFamily::LeadIn);
    // Before a diminished target only the passing diminished seventh survives: Bb (root 10) dim7,
    // a semitone below B.
    ASSERT_EQ(toDiminished.size(), 1u);
    EXPECT_EQ(toDiminished[0].chord.quality, ChordQuality::DiminishedSeventh);
    EXPECT_EQ(toDiminished[0].chord.root, 10);
    EXPECT_EQ(toDiminished[0].reason, "passing diminished, rises into Bdim");

    const auto beforeRest =
        exploreAlternatives(sequenceOf({chordStep("C"), restStep(), chordStep("G")}), 0, {});
    // A rest after the current step leaves no next chord to aim at, so the lead-in family is
    // empty.
    EXPECT_TRUE(familyOf(beforeRest, ExploreFamily::LeadIn).empty());
}

TEST(ExploreAlternatives, FirstFamilyToProposeAChordKeepsIt)
{
    const auto sequence = sequenceOf({chordStep("Am7"), chordStep("Dm7"), chordStep("C")});
    // G7 could come from more than one family here. The test requires it to appear exactly once,
    // under LeadIn, aimed at the C that follows Dm7.
    const auto candidates = exploreAlternatives(sequence, 1, {});
    std::vector<ExploreCandidate> g7;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(g7),
                 [](const auto& c)
                 { return c.chord.root == 7 && c.chord.quality == ChordQuality::DominantSeventh; });
    ASSERT_EQ(g7.size(), 1u);
    EXPECT_EQ(g7[0].family, ExploreFamily::LeadIn);
    EXPECT_EQ(g7[0].reason, "dominant, pulls home to C");
}

TEST(ExploreAlternatives, ColourListsFollowTheCurrentChord)
{
    using Q = ChordQuality;
    // The list for a major chord on the tonic degree. Only five are returned because the colour
    // cap is 5.
    const std::set<Q> majorList{Q::MajorSeventh,
                                Q::AddNine,
                                Q::SixNine,
                                Q::MajorNinth,
                                Q::Sus4,
                                Q::Sus2,
                                Q::MajorSeventhSharpEleven,
                                Q::Sixth};
    // The list for C major's fifth degree (G), where the dominant qualities appear.
    const std::set<Q> dominantList{
        Q::DominantSeventh, Q::DominantNinth, Q::AddNine, Q::Sus4, Q::Sus2, Q::SeventhSus4};
    const struct
    {
        const char* current;
        const std::set<Q>* allowed;
    } cases[] = {{"C", &majorList}, {"G", &dominantList}};
    for (const auto& c : cases)
    {
        const auto colour = familyOf(exploreAlternatives(sequenceOf({chordStep(c.current)}), 0, {}),
                                     ExploreFamily::Colour);
        EXPECT_EQ(colour.size(), 5u) << c.current;
        for (const auto& candidate : colour)
            EXPECT_TRUE(c.allowed->count(candidate.chord.quality))
                << c.current << " " << candidate.reason;
    }
}

TEST(ExploreAlternatives, ColourKeepsASlashBassThatStaysAChordTone)
{
    const auto colour =
        familyOf(exploreAlternatives(sequenceOf({chordStep("C/E")}), 0, {}), ExploreFamily::Colour);
    ASSERT_FALSE(colour.empty());
    for (const auto& candidate : colour)
    {
        // A C/E candidate keeps E (pitch class 4) as its bass exactly when E is still one of its
        // tones; otherwise the slash bass is dropped.
        const auto tones = candidate.chord.pitchClasses();
        const bool hasE = std::find(tones.begin(), tones.end(), 4) != tones.end();
        EXPECT_EQ(candidate.chord.slashBass, hasE ? std::optional<int>(4) : std::nullopt)
            << candidate.chord.symbol(false);
    }
}

TEST(ExploreAlternatives, SameJobNeedsADegreeAndCountsSharedNotes)
{
    // F# is not a degree of C major, so no same-job chord can be found for it. In-key alternatives
    // are still offered.
    const auto outside = exploreAlternatives(sequenceOf({chordStep("F#")}), 0, {});
    EXPECT_TRUE(familyOf(outside, ExploreFamily::SameJob).empty());
    EXPECT_FALSE(familyOf(outside, ExploreFamily::InKey).empty());

    const auto tonic =
        familyOf(exploreAlternatives(sequenceOf({chordStep("C")}), 0, {}), ExploreFamily::SameJob);
    // For a lone C both same-job chords share two notes with it, which the later reasons test
    // names as Em and Am.
    ASSERT_EQ(tonic.size(), 2u);
    std::set<std::string> reasons;
    for (const auto& c : tonic)
        reasons.insert(c.reason);
    EXPECT_EQ(reasons, (std::set<std::string>{"same job as C, 2 notes shared"}));
}

TEST(ExploreAlternatives, LoneChordUsesNeutralTerms)
{
    // Without neighbours every term takes its neutral value, so the scores depend only on
    // the shared-note ratio: 0.6*0.3 + 0.15 + ratio*0.2 + 0.6*0.15 + 0.6*0.1.
    const auto candidates = exploreAlternatives(sequenceOf({chordStep("C")}), 0, {});
    ASSERT_FALSE(candidates.empty());
    for (const auto& c : candidates)
    {
        // A lone chord has no next chord to lead into, so the LeadIn family never appears.
        EXPECT_NE(c.family, ExploreFamily::LeadIn);
        const Chord current = chordOf("C");
        int shared = 0;
        for (int pc = 0; pc < 12; ++pc)
        {
            const auto a = c.chord.pitchClasses();
            const auto b = current.pitchClasses();
            shared +=
                std::count(a.begin(), a.end(), pc) > 0 && std::count(b.begin(), b.end(), pc) > 0;
        }
        // Unlike expectedScore below, this does not raise m to at least 1, so it relies on every
        // chord having notes.
        int m = std::min(c.chord.noteCount(), current.noteCount());
        // Example: Am against C shares C and E, so ratio = 2/3. The score is 0.18 + 0.15 + 0.1333
        // + 0.09 + 0.06 = 0.6133.
        const double ratio = std::min(static_cast<double>(shared) / m, 1.0);
        double expected = 0.6 * 0.3 + 0.15;
        expected += ratio * 0.2;
        expected += 0.6 * 0.15;
        expected += 0.6 * 0.1;
        // The 0.85 penalty applies only to colour candidates that leave the key, and after the
        // terms are summed.
        if (c.family == ExploreFamily::Colour && c.outOfKey)
            expected *= 0.85;
        EXPECT_DOUBLE_EQ(c.score, expected) << c.chord.symbol(false);
    }
}

TEST(ExploreAlternatives, BorrowedChordsLeaveTheKey)
{
    const auto borrowed =
        familyOf(exploreAlternatives(sequenceOf({chordStep("C"), chordStep("F")}), 0, {}),
                 ExploreFamily::Borrowed);
    ASSERT_FALSE(borrowed.empty());
    for (const auto& c : borrowed)
        EXPECT_TRUE(c.outOfKey) << c.chord.symbol(true);
    // At least one of the minor key's Ab, Bb or Fm must be among the borrowed picks; the cap does
    // not say which.
    EXPECT_TRUE(hasChord(borrowed, 8, ChordQuality::Major) ||
                hasChord(borrowed, 10, ChordQuality::Major) ||
                hasChord(borrowed, 5, ChordQuality::Minor));
}

// The fit score written out from its definition: the tables as literals, the voicings from the
// voicer, the terms added in their fixed order.
double meanNearestDistance(const std::vector<int>& a, const std::vector<int>& b)
{
    // Averages, over all notes of both voicings, each note's distance to the nearest note of the
    // other. Example: a = {60, 64} and b = {62} give (2 + 2 + 2) / 3 = 2. The divisor is zero when
    // both are empty, so callers check for empty voicings first. The 1000 start exceeds any
    // distance between MIDI notes.
    double total = 0.0;
    for (const int x : a)
    {
        int best = 1000;
        for (const int y : b)
            best = std::min(best, std::abs(x - y));
        total += best;
    }
    for (const int y : b)
    {
        int best = 1000;
        for (const int x : a)
            best = std::min(best, std::abs(x - y));
        total += best;
    }
    return total / static_cast<double>(a.size() + b.size());
}

double expectedScore(const Sequence& sequence, int index, const ExploreCandidate& candidate,
                     const VoicingOptions& options)
{
    // approachTable is indexed by the interval from the previous root up to the candidate's root,
    // mod 12. A rise of a fourth (5) scores 1.0 and a repeated root 0.2.
    static const double approachTable[12] = {0.2,  0.75, 0.65, 0.6, 0.6,  1.0,
                                             0.35, 0.65, 0.6,  0.6, 0.65, 0.75};
    // Each entry is the approach entry times 0.25, so motion arrives already weighted. Its index
    // is the interval from the candidate's root up to the next root.
    static const double motionTable[12] = {0.05,   0.1875, 0.1625, 0.15, 0.15,   0.25,
                                           0.0875, 0.1625, 0.15,   0.15, 0.1625, 0.1875};
    // [next chord's function][candidate's function]: tonic, subdominant, dominant.
    static const double flowTable[3][3] = {{0.5, 0.7, 1.0}, {0.9, 0.6, 0.4}, {0.7, 1.0, 0.5}};

    // Neighbours come from the same function the explorer uses, so wrapping and rests are handled
    // exactly as it handles them.
    const auto neighbours = exploreNeighbours(sequence, index);
    const Chord& current = *sequence.steps[static_cast<size_t>(index)].chord;
    const Step* previous = neighbours.previous >= 0
                               ? &sequence.steps[static_cast<size_t>(neighbours.previous)]
                               : nullptr;
    const Step* next =
        neighbours.next >= 0 ? &sequence.steps[static_cast<size_t>(neighbours.next)] : nullptr;
    const Chord& chord = candidate.chord;

    // The previous side counts only when the previous step has stored notes. The candidate is then
    // voiced to lead on from them; otherwise it is voiced on its own.
    const Voicing* previousNotes =
        previous != nullptr && !previous->notes.notes.empty() ? &previous->notes : nullptr;
    const Voicing voiced = voiceChord(chord, previousNotes, options);
    std::optional<double> previousDistance;
    std::optional<double> nextDistance;
    if (previousNotes != nullptr)
        previousDistance =
            voiced.notes.empty() ? 0.0 : meanNearestDistance(previousNotes->notes, voiced.notes);
    if (next != nullptr)
    {
        // A next step with drawn notes is measured as it stands. Otherwise the next chord is
        // voiced again to follow the candidate's voicing, as playback after the replacement would.
        const Voicing nextNotes =
            next->editedNotes ? next->notes : voiceChord(*next->chord, &voiced, options);
        nextDistance = voiced.notes.empty() || nextNotes.notes.empty()
                           ? 0.0
                           : meanNearestDistance(voiced.notes, nextNotes.notes);
    }
    // 0.6 is the neutral value when neither side can be measured. Example: distances 2 and 4
    // average 3, giving 1 / (1.5 + 1) = 0.4. A single side at 2 gives 1 / (1 + 1) = 0.5.
    double vl = 0.6;
    if (previousDistance && nextDistance)
        vl = 1.0 / (((*previousDistance + *nextDistance) / 2) * 0.5 + 1.0);
    else if (previousDistance || nextDistance)
        vl = 1.0 / ((previousDistance ? *previousDistance : *nextDistance) * 0.5 + 1.0);

    // 0.15 and 0.6 are the neutral values when there is no next or no previous chord. 0.15 equals
    // the motion table's weighting of 0.6.
    const double motion =
        next != nullptr ? motionTable[normalisePitchClass(next->chord->root - chord.root)] : 0.15;
    const double approach =
        previous != nullptr ? approachTable[normalisePitchClass(chord.root - previous->chord->root)]
                            : 0.6;
    double flow = 0.6;
    if (next != nullptr)
    {
        // A function of 3 or more falls outside the flow table and leaves flow at its neutral 0.6.
        // Example: a dominant candidate before a tonic gets flowTable[0][2] = 1.0.
        const int nextFunction = functionOf(*next->chord, sequence.key);
        const int ownFunction = functionOf(chord, sequence.key);
        if (nextFunction < 3 && ownFunction < 3)
            flow = flowTable[nextFunction][ownFunction];
    }
    const auto tones = chord.pitchClasses();
    const auto currentTones = current.pitchClasses();
    int shared = 0;
    for (int pc = 0; pc < 12; ++pc)
        shared += std::count(tones.begin(), tones.end(), pc) > 0 &&
                  std::count(currentTones.begin(), currentTones.end(), pc) > 0;
    int m = std::min(chord.noteCount(), current.noteCount());
    // Raising m from 0 or 1 to 1 keeps the division below defined for chords with fewer than two
    // notes.
    if (m < 2)
        m = 1;
    const double ratio = std::min(static_cast<double>(shared) / m, 1.0);

    // The weights give at most 0.3 + 0.25 + 0.2 + 0.15 + 0.1 = 1.0. The clamp keeps the sum within
    // [0, 1] before any colour penalty.
    double raw = vl * 0.3 + motion;
    raw += ratio * 0.2;
    raw += flow * 0.15;
    raw += approach * 0.1;
    double score = std::clamp(raw, 0.0, 1.0);
    if (candidate.family == ExploreFamily::Colour && candidate.outOfKey)
        score *= 0.85;
    return score;
}

TEST(ExploreAlternatives, ScoresAddTheFitTermsOfBothNeighbours)
{
    const VoicingOptions options;
    auto voiced = sequenceOf({chordStep("Am"), chordStep("C"), chordStep("F"), chordStep("G7")});
    // Revoicing stores notes on every step, so the previous side of the voice-leading term is
    // measured here.
    revoiceSequence(voiced, options);
    // Drawn notes on the next chord are measured as they stand, not re-voiced.
    auto drawnNext = voiced;
    // Setting editedNotes marks step 2 as drawn. Its stored notes must then be used as they are
    // rather than voiced again.
    drawnNext.steps[2].notes = Voicing{{41, 53, 57, 72}};
    drawnNext.steps[2].editedNotes = std::vector<EditedNote>{{41, 0, 384}};
    // Without stored notes the previous side does not count; the next side still does.
    const auto unvoiced =
        sequenceOf({chordStep("Dm7"), chordStep("Bb"), chordStep("E7")}, Key{9, Mode::Minor});

    const struct
    {
        const char* name;
        const Sequence* sequence;
        int index;
    } cases[] = {
        {"between Am and F", &voiced, 1},    {"wrapping to G7", &voiced, 0},
        {"before the wrap", &voiced, 3},     {"drawn next chord", &drawnNext, 1},
        {"unvoiced, A minor", &unvoiced, 1}, {"unvoiced, wrapping", &unvoiced, 2},
    };
    for (const auto& c : cases)
    {
        const auto candidates = exploreAlternatives(*c.sequence, c.index, options);
        ASSERT_FALSE(candidates.empty()) << c.name;
        for (const auto& candidate : candidates)
        {
            bool outOfKey = false;
            // A candidate counts as out of key as soon as any one of its pitch classes lies
            // outside the key's scale.
            for (const int pc : candidate.chord.pitchClasses())
                outOfKey = outOfKey || !isInScale(c.sequence->key, pc);
            EXPECT_EQ(candidate.outOfKey, outOfKey) << c.name << " " << candidate.reason;
            EXPECT_DOUBLE_EQ(candidate.score,
                             expectedScore(*c.sequence, c.index, candidate, options))
                << c.name << " " << candidate.chord.symbol(false) << " (" << candidate.reason
                << ")";
        }
    }
}

// Every returned candidate of the family carries the reason its chord is given, and the family
// holds exactly the expected number of candidates.
void expectReasons(const std::vector<ExploreCandidate>& all, ExploreFamily family,
                   const std::map<std::string, std::string>& reasonBySymbol, size_t count,
                   const std::string& name)
{
    // reasonBySymbol may hold more symbols than the family returns. Only the count and each
    // returned member's reason are checked.
    const auto members = familyOf(all, family);
    EXPECT_EQ(members.size(), count) << name;
    for (const auto& candidate : members)
    {
        const auto symbol = candidate.chord.symbol(false);
        const auto found = reasonBySymbol.find(symbol);
        ASSERT_NE(found, reasonBySymbol.end()) << name << ": unexpected " << symbol;
        EXPECT_EQ(candidate.reason, found->second) << name << ": " << symbol;
    }
}

TEST(ExploreAlternatives, InKeyAndSameJobReasons)
{
    // C then G in C major: Same job takes Em and Am, so In key holds Dm, F and Bdim.
    const auto toG = exploreAlternatives(sequenceOf({chordStep("C"), chordStep("G")}), 0, {});
    // Em and Am go to SameJob, so In key holds only the remaining diatonic chords Dm, F and Bdim.
    expectReasons(
        toG, ExploreFamily::InKey,
        {{"Dm", "falls a fifth into G"}, {"F", "steps into G"}, {"Bdim", "in key, builds tension"}},
        3, "C to G");
    expectReasons(
        toG, ExploreFamily::SameJob,
        {{"Em", "same job as C, 2 notes shared"}, {"Am", "same job as C, 2 notes shared"}}, 2,
        "C to G");

    // A lone Am: no next chord, so only shared notes and functions decide.
    const auto lone = exploreAlternatives(sequenceOf({chordStep("Am")}), 0, {});
    expectReasons(lone, ExploreFamily::InKey,
                  {{"Dm", "in key, moves away from home"},
                   {"F", "keeps 2 notes of Am"},
                   {"G", "in key, builds tension"},
                   {"Bdim", "in key, builds tension"}},
                  4, "lone Am");

    // A lone Dm: the tonic chords it shares at most one note with are restful.
    const auto dm = exploreAlternatives(sequenceOf({chordStep("Dm")}), 0, {});
    // Five symbols are listed but four are expected, so which four the cap keeps is left open.
    expectReasons(dm, ExploreFamily::InKey,
                  {{"C", "in key, a restful home chord"},
                   {"Em", "in key, a restful home chord"},
                   {"G", "in key, builds tension"},
                   {"Am", "in key, a restful home chord"},
                   {"Bdim", "keeps 2 notes of Dm"}},
                  4, "lone Dm");

    // One shared note is written in the singular.
    const auto em = exploreAlternatives(sequenceOf({chordStep("Em")}), 0, {});
    expectReasons(
        em, ExploreFamily::SameJob,
        {{"C", "same job as Em, 2 notes shared"}, {"Am", "same job as Em, 1 note shared"}}, 2,
        "lone Em");
}

TEST(ExploreAlternatives, BorrowedReasonsFollowTheParallelKey)
{
    const auto fromMinor = exploreAlternatives(sequenceOf({chordStep("C")}), 0, {});
    // Eight borrowed chords are possible from C major but the family is capped at four. Each
    // returned one must carry its listed reason.
    expectReasons(fromMinor, ExploreFamily::Borrowed,
                  {{"Cm", "minor home chord, a sudden shadow"},
                   {"Ddim", "borrowed from minor, a darker approach"},
                   {"D#", "borrowed from minor, bright but unexpected"},
                   {"Fm", "borrowed from minor, bittersweet"},
                   {"Gm", "borrowed from minor, a softer dominant"},
                   {"G#", "borrowed from minor, a cinematic lift"},
                   {"A#", "Mixolydian flavour, rock and soul"},
                   {"C#", "Neapolitan, a dramatic approach"}},
                  4, "C major");

    const auto fromMajor =
        exploreAlternatives(sequenceOf({chordStep("Am")}, Key{9, Mode::Minor}), 0, {});
    // The same check from the A minor side, where the chords come from A major and Dorian.
    expectReasons(fromMajor, ExploreFamily::Borrowed,
                  {{"A", "major home chord, Picardy brightness"},
                   {"Bm", "borrowed from major, a brighter approach"},
                   {"C#m", "borrowed from major"},
                   {"D", "Dorian lift, brighter mood"},
                   {"E", "major dominant, a stronger pull home"},
                   {"F#m", "raised sixth, Dorian light"},
                   {"G#dim", "leading-tone tension"},
                   {"A#", "Neapolitan, a dramatic approach"}},
                  4, "A minor");
}

TEST(ExploreAlternatives, ColourListAndReasonsByCurrentQuality)
{
    const std::map<std::string, std::string> reasons{
        {"C", "plain triad, simpler"},
        {"Cm", "plain triad, simpler"},
        {"Cdim", "diminished triad, tense"},
        {"Caug", "augmented, floating"},
        {"Csus2", "suspended, airy"},
        {"Csus4", "suspended, unresolved"},
        {"C6", "added sixth, vintage sweetness"},
        {"Cm6", "minor sixth, bittersweet"},
        {"Cmaj7", "adds the major seventh, soft"},
        {"Cm7", "adds the seventh, mellow"},
        {"C7", "adds the flat seventh, restless"},
        {"Cm7b5", "half-diminished, yearning"},
        {"Cdim7", "fully diminished, unstable"},
        {"Cadd9", "adds a ninth, open and bright"},
        {"Cmaj9", "major ninth, lush"},
        {"Cm9", "minor ninth, smooth and deep"},
        {"C9", "ninth, bluesy and full"},
        {"C7sus4", "sus dominant, a softer pull"},
        {"C7b9", "flat nine, dark tension"},
        {"C7#5", "sharp five, pushes upward"},
        {"C6/9", "6/9, warm and settled"},
        {"Cmadd9", "adds a ninth, wistful"},
        {"Cmaj7#11", "sharp eleven, Lydian shimmer"},
        {"Cmaj7#5", "augmented major seventh, eerie"},
        {"Cm11", "minor eleventh, spacious"},
        {"C13", "thirteenth, gospel shine"},
        {"C7#9", "sharp nine, a gritty edge"},
        {"C7alt", "altered, maximum tension"},
    };
    // The list each current quality draws from; Bb major makes C the dominant-seventh degree.
    const struct
    {
        // Each case pairs a current chord with a key, because the list depends on the chord's
        // quality and its degree in that key.
        const char* current;
        Key key;
        std::set<std::string> list;
    } cases[] = {
        {"C", Key{}, {"Cmaj7", "Cadd9", "C6/9", "Cmaj9", "Csus4", "Csus2", "Cmaj7#11", "C6"}},
        {"C", Key{5, Mode::Major}, {"C7", "C9", "Cadd9", "Csus4", "Csus2", "C7sus4"}},
        {"C13", Key{5, Mode::Major}, {"C7", "C9", "C7sus4", "C7b9", "C7#9", "C7alt"}},
        {"Cm7", Key{10, Mode::Major}, {"Cm", "Cm9", "Cmadd9", "Cm11", "Cm6"}},
        {"Cm7b5", Key{1, Mode::Major}, {"Cdim", "Cdim7"}},
        {"Caug", Key{}, {"Cmaj7#5", "C7#5"}},
    };
    for (const auto& c : cases)
    {
        const auto colour =
            familyOf(exploreAlternatives(sequenceOf({chordStep(c.current)}, c.key), 0, {}),
                     ExploreFamily::Colour);
        // The colour family is capped at five, so a list of two gives two and a list of eight
        // gives five.
        EXPECT_EQ(colour.size(), std::min<size_t>(c.list.size(), 5)) << c.current;
        for (const auto& candidate : colour)
        {
            const auto symbol = candidate.chord.symbol(false);
            EXPECT_TRUE(c.list.count(symbol)) << c.current << ": " << symbol;
            EXPECT_EQ(candidate.reason, reasons.at(symbol)) << symbol;
        }
    }
}

ExploreCandidate candidate(ExploreFamily family, double score)
{
    // Only family and score are set; every other field keeps its default, which best-pick
    // selection ignores.
    ExploreCandidate c;
    c.family = family;
    c.score = score;
    return c;
}

std::vector<double> scoresOf(const std::vector<ExploreCandidate>& candidates)
{
    std::vector<double> scores;
    for (const auto& c : candidates)
        scores.push_back(c.score);
    return scores;
}

TEST(ExploreBestPicks, SpreadsPicksAcrossFamilies)
{
    using F = ExploreFamily;
    const std::vector<ExploreCandidate> all{candidate(F::LeadIn, 0.95),  candidate(F::InKey, 0.9),
                                            candidate(F::SameJob, 0.85), candidate(F::InKey, 0.8),
                                            candidate(F::Colour, 0.7),   candidate(F::Colour, 0.6)};
    // The first pass takes the best of each family: 0.95, 0.9, 0.85 and 0.7. The second In key at
    // 0.8 only joins when a fifth pick is allowed. Results come out in descending score.
    EXPECT_EQ(scoresOf(exploreBestPicks(all, 4)), (std::vector<double>{0.95, 0.9, 0.85, 0.7}));
    EXPECT_EQ(scoresOf(exploreBestPicks(all, 5)), (std::vector<double>{0.95, 0.9, 0.85, 0.8, 0.7}));
    EXPECT_EQ(scoresOf(exploreBestPicks(all, 99)),
              (std::vector<double>{0.95, 0.9, 0.85, 0.8, 0.7, 0.6}));
    // A count of zero or below, or no candidates at all, gives an empty list.
    EXPECT_TRUE(exploreBestPicks(all, 0).empty());
    EXPECT_TRUE(exploreBestPicks(all, -2).empty());
    EXPECT_TRUE(exploreBestPicks({}, 3).empty());

    const std::vector<ExploreCandidate> oneFamily{
        candidate(F::Colour, 0.2), candidate(F::Colour, 0.9), candidate(F::Colour, 0.5),
        candidate(F::Colour, 0.7)};
    // Within one family picks are taken by score, whatever their input order.
    EXPECT_EQ(scoresOf(exploreBestPicks(oneFamily, 3)), (std::vector<double>{0.9, 0.7, 0.5}));

    // A family value from outside the five is still picked, never indexed past the counters.
    const std::vector<ExploreCandidate> odd{candidate(static_cast<F>(9), 0.4),
                                            candidate(F::InKey, 0.3)};
    // Family 9 lies outside the five known families, yet is still picked and counted.
    EXPECT_EQ(scoresOf(exploreBestPicks(odd, 2)), (std::vector<double>{0.4, 0.3}));
}

TEST(ExploreBestPicks, EqualScoresKeepThePassTheyWerePickedIn)
{
    using F = ExploreFamily;
    std::vector<ExploreCandidate> all{candidate(F::InKey, 0.5), candidate(F::InKey, 0.5),
                                      candidate(F::Colour, 0.5), candidate(F::LeadIn, 0.4)};
    // The reason field carries each candidate's input index, so the output order can be read back
    // as indices.
    for (size_t i = 0; i < all.size(); ++i)
        all[i].reason = std::to_string(i);
    const struct
    {
        int count;
        std::vector<std::string> order;
    } cases[] = {
        // The first pass takes one of each family; the second In key candidate waits for the
        // second pass, so it follows the Colour one although its index comes first.
        {3, {"0", "2", "3"}},
        {4, {"0", "2", "1", "3"}},
        {2, {"0", "2"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> order;
        // Order in pass one: index 0 (0.5), index 2 (0.5), then index 3 (0.4). Index 1 joins in
        // the second pass. Ties keep pass order, so for count 4 index 1 comes after index 2 but
        // before the lower-scored 3.
        for (const auto& pick : exploreBestPicks(all, c.count))
            order.push_back(pick.reason);
        EXPECT_EQ(order, c.order) << c.count;
    }
}

TEST(SequenceWithReplacement, CopiesReplacesAndRevoices)
{
    auto sequence = sequenceOf({chordStep("C"), restStep(), chordStep("G")});
    sequence.steps[0].editedNotes = std::vector<EditedNote>{{60, 0, 96}};
    const Sequence before = sequence;

    // A rest (1) and indices before or past the sequence give no result.
    EXPECT_FALSE(sequenceWithReplacement(sequence, 1, chordOf("F"), {}));
    EXPECT_FALSE(sequenceWithReplacement(sequence, -1, chordOf("F"), {}));
    EXPECT_FALSE(sequenceWithReplacement(sequence, 3, chordOf("F"), {}));

    // Replacing C with C still yields a new sequence. Its drawn notes are cleared, it is marked
    // Edited and the step is voiced again.
    const auto same = sequenceWithReplacement(sequence, 0, chordOf("C"), {});
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->steps[0].editedNotes);
    EXPECT_EQ(same->sourceLabel, "Edited");
    EXPECT_EQ(same->source, static_cast<int>(SequenceSource::Edited));
    EXPECT_FALSE(same->steps[0].notes.notes.empty());

    const auto replaced = sequenceWithReplacement(sequence, 2, chordOf("Am"), {});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->steps[2].chord->quality, ChordQuality::Minor);
    // The roman numeral is worked out for the new chord against the key: Am in C major is vi.
    EXPECT_EQ(replaced->steps[2].chord->roman, "vi");
    // The input is left untouched; the result is a modified copy.
    EXPECT_EQ(sequence, before);
}

TEST(ExplorePhrase, ClipsStepsToOneBar)
{
    const struct
    {
        // Each expected bar follows numerator × 384 / denominator (7/8 gives 7 × 48 = 336, 5/16
        // gives 5 × 24 = 120), except 1/8, which is expected to give 96.
        int numerator, denominator, bar;
    } metres[] = {{4, 4, 384}, {3, 4, 288}, {6, 8, 288}, {7, 8, 336}, {5, 16, 120}, {1, 8, 96}};
    for (const auto& m : metres)
    {
        // A two-bar step (768 ticks in 4/4) shows the clip to one bar.
        auto sequence = sequenceOf({chordStep("C", 768)});
        sequence.timeSignature = {m.numerator, m.denominator};
        const auto phrase = explorePhrase(sequence, 0, false);
        ASSERT_EQ(phrase.steps.size(), 1u);
        EXPECT_EQ(phrase.steps[0].duration.ticks, m.bar) << m.numerator << "/" << m.denominator;
        EXPECT_EQ(phrase.steps[0].start, Beats{0});
    }
}

TEST(ExplorePhrase, LaysNeighboursEndToEnd)
{
    auto sequence = sequenceOf({chordStep("C", 192), chordStep("F", 768), chordStep("G", 96)});
    sequence.bpm = 93;
    sequence.sourceLabel = "Built-in";
    sequence.source = 1;
    sequence.loopEnd = 3;
    // Index 0's previous neighbour wraps to G. G (96 ticks) starts at 0, C (192) at 96, and F at
    // 288, cut to a 384-tick bar. That totals 672 ticks, 7 beats at 96 ticks per beat.
    const auto phrase = explorePhrase(sequence, 0, true);
    ASSERT_EQ(phrase.steps.size(), 3u);
    EXPECT_EQ(phrase.steps[0].chord->root, 7); // wrapped: the last step comes first
    EXPECT_EQ(phrase.steps[1].chord->root, 0);
    EXPECT_EQ(phrase.steps[2].chord->root, 5);
    EXPECT_EQ(phrase.steps[1].start, Beats{96});
    EXPECT_EQ(phrase.steps[2].start, Beats{288});
    EXPECT_EQ(phrase.steps[2].duration, Beats{384});
    EXPECT_EQ(phrase.totalBeats(), 7.0);
    // The phrase keeps the tempo but drops source, label and loop, since it is played apart from
    // the progression.
    EXPECT_EQ(phrase.bpm, 93);
    EXPECT_EQ(phrase.source, 0);
    EXPECT_EQ(phrase.loopEnd, -1);
    EXPECT_TRUE(phrase.sourceLabel.empty());

    // With two steps F's next neighbour wraps to C, so C appears on both sides.
    const auto two = explorePhrase(sequenceOf({chordStep("C"), chordStep("F")}), 1, true);
    ASSERT_EQ(two.steps.size(), 3u);
    EXPECT_EQ(two.steps[0].chord->root, 0);
    EXPECT_EQ(two.steps[1].chord->root, 5);
    EXPECT_EQ(two.steps[2].chord->root, 0);

    const auto beforeRest =
        explorePhrase(sequenceOf({chordStep("C"), chordStep("F"), restStep()}), 1, true);
    // A rest is never laid into the phrase, so a rest after the current step leaves two steps.
    EXPECT_EQ(beforeRest.steps.size(), 2u);

    EXPECT_TRUE(explorePhrase(sequence, 5, true).steps.empty());
    EXPECT_TRUE(explorePhrase(sequenceOf({restStep()}), 0, true).steps.empty());
}

TEST(ExplorePhrase, ClipsDrawnNotes)
{
    auto sequence = sequenceOf({chordStep("C", 768)});
    // A note reaching past the 384-tick bar is cut at it. One starting at or after the bar is
    // dropped.
    sequence.steps[0].editedNotes = std::vector<EditedNote>{{60, 0, 768}, {64, 480, 96}};
    const auto phrase = explorePhrase(sequence, 0, false);
    ASSERT_TRUE(phrase.steps[0].editedNotes);
    EXPECT_EQ(*phrase.steps[0].editedNotes, (std::vector<EditedNote>{{60, 0, 384}}));

    sequence.steps[0].editedNotes = std::vector<EditedNote>{{60, 384, 96}, {62, 500, 10}};
    // When every drawn note falls outside the bar, editedNotes becomes empty rather than an empty
    // list.
    EXPECT_FALSE(explorePhrase(sequence, 0, false).steps[0].editedNotes);
}

// Hearing another chord in a step's place, worked out from the progression voiced once, plays
// exactly the phrase of the progression with the chord replaced: in a long progression, at its
// ends, beside rests, drawn notes and labels left empty, at the edges of a loop that wraps, and
// with voicing options the progression was voiced with or not (then the chords after the
// replacement are voiced again until one sounds as before).
TEST(ExplorePhraseWithReplacement, PlaysThePhraseOfTheProgressionWithTheChordReplaced)
{
    auto sequence = test::largeProgression(10'923);
    // Every 41st step from step 5 loses its roman label, so the shortcut has to cope with empty
    // labels.
    for (std::size_t i = 5; i < sequence.steps.size(); i += 41)
        if (sequence.steps[i].chord)
            sequence.steps[i].chord->roman.clear();
    const int last = static_cast<int>(sequence.steps.size()) - 1;

    VoicingOptions asVoiced;
    VoicingOptions wide;
    wide.style = VoicingStyle::Drop2;
    wide.addBassNote = true;
    VoicingOptions narrow;
    narrow.style = VoicingStyle::Spread;
    narrow.rangeLow = 55;
    narrow.rangeHigh = 62;
    narrow.octaveShift = -1;

    struct Loop
    {
        int start;
        int end;
    };
    // {0, -1} plays the whole sequence; {1000, 2001} sets a loop whose edges are among the tested
    // indices.
    const Loop loops[] = {{0, -1}, {1'000, 2'001}};
    // Chord steps: the first, the last, beside a rest (15, 31), with drawn notes (100) or beside
    // them, with an empty label (5) or beside it, the middle, a loop's first and last.
    const int indices[] = {0,   1,   3,     4,     6,     14,       16,  99,
                           100, 101, 5'461, 1'000, 2'000, last - 1, last};
    const Chord replacements[] = {chordOf("Bb7"), chordOf("F/A"), chordOf("C")};
    const VoicingOptions* optionSets[] = {&asVoiced, &wide, &narrow};

    for (const auto& loop : loops)
    {
        sequence.loopStart = loop.start;
        sequence.loopEnd = loop.end;
        for (const auto* options : optionSets)
        {
            // The voicing is worked out once per loop and option set and then reused for every
            // index and replacement. Each result must match the slow path of replacing and
            // building the phrase.
            const auto voicing = progressionVoicingOf(sequence, *options);
            for (const int index : indices)
                for (const auto& chord : replacements)
                    for (const bool inContext : {false, true})
                    {
                        SCOPED_TRACE(testing::Message()
                                     << "loop from " << loop.start << ", step " << index << ", "
                                     << chord.symbol(false) << (inContext ? ", in context" : ""));
                        const auto replaced =
                            sequenceWithReplacement(sequence, index, chord, *options);
                        ASSERT_TRUE(replaced);
                        const auto phrase = explorePhraseWithReplacement(sequence, voicing, index,
                                                                         chord, inContext);
                        ASSERT_TRUE(phrase);
                        EXPECT_EQ(*phrase, explorePhrase(*replaced, index, inContext));
                    }
        }
    }

    // A rest or no step has no phrase; a voicing of another progression is not used.
    const auto voicing = progressionVoicingOf(sequence, asVoiced);
    // Step 15 is a rest and last + 1 is past the end, so neither has a phrase.
    EXPECT_FALSE(explorePhraseWithReplacement(sequence, voicing, 15, chordOf("C"), true));
    EXPECT_FALSE(explorePhraseWithReplacement(sequence, voicing, last + 1, chordOf("C"), true));
    const auto shorter = test::largeProgression(32);
    // The voicing belongs to the 10,923-step progression. The shorter progression's phrase must
    // still equal the slow path's, so the mismatched voicing cannot have been applied.
    EXPECT_EQ(*explorePhraseWithReplacement(shorter, voicing, 8, chordOf("Dm"), true),
              explorePhrase(*sequenceWithReplacement(shorter, 8, chordOf("Dm"), {}), 8, true));
}

// The voicing worked out once is revoiceSequence's, step by step, and its chord steps are those
// that are no rest.
TEST(ExplorePhraseWithReplacement, TheProgressionsVoicingIsRevoiceSequences)
{
    auto sequence = test::largeProgression(2'731);
    VoicingOptions options;
    options.style = VoicingStyle::Open;
    // The voicing has one entry per step, compared with the notes revoiceSequence stores. Its
    // chordSteps must list exactly the indices of non-rest steps.
    const auto voicing = progressionVoicingOf(sequence, options);
    auto revoiced = sequence;
    revoiceSequence(revoiced, options);
    ASSERT_EQ(voicing.notes.size(), revoiced.steps.size());
    std::vector<int> chordSteps;
    for (std::size_t i = 0; i < revoiced.steps.size(); ++i)
    {
        EXPECT_EQ(voicing.notes[i], revoiced.steps[i].notes) << i;
        if (revoiced.steps[i].chord)
            chordSteps.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(voicing.chordSteps, chordSteps);
}

TEST(ExploreFamily, Names)
{
    EXPECT_EQ(exploreFamilyName(ExploreFamily::InKey), "In key");
    EXPECT_EQ(exploreFamilyName(ExploreFamily::SameJob), "Same job");
    EXPECT_EQ(exploreFamilyName(ExploreFamily::Colour), "Colour");
    EXPECT_EQ(exploreFamilyName(ExploreFamily::Borrowed), "Borrowed");
    EXPECT_EQ(exploreFamilyName(ExploreFamily::LeadIn), "Lead in");
    // A value outside the five families falls back to the In key name.
    EXPECT_EQ(exploreFamilyName(static_cast<ExploreFamily>(7)), "In key");
}

} // namespace
} // namespace lumvey

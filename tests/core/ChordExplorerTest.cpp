#include "core/ChordExplorer.h"

#include "core/ChordSymbol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace lumvey
{
namespace
{

Chord chordOf(const char* symbol)
{
    return *parseChordSymbol(symbol);
}

Step chordStep(const char* symbol, int ticks = 384)
{
    Step step;
    step.chord = chordOf(symbol);
    step.duration = Beats{ticks};
    return step;
}

Step restStep(int ticks = 384)
{
    Step step;
    step.duration = Beats{ticks};
    return step;
}

Sequence sequenceOf(std::vector<Step> steps, Key key = {0, Mode::Major})
{
    Sequence sequence;
    sequence.key = key;
    sequence.steps = std::move(steps);
    return sequence;
}

std::vector<ExploreCandidate> familyOf(const std::vector<ExploreCandidate>& all,
                                       ExploreFamily family)
{
    std::vector<ExploreCandidate> result;
    std::copy_if(all.begin(), all.end(), std::back_inserter(result),
                 [&](const ExploreCandidate& c) { return c.family == family; });
    return result;
}

bool hasChord(const std::vector<ExploreCandidate>& candidates, int root, ChordQuality quality)
{
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const ExploreCandidate& c)
                       { return c.chord.root == root && c.chord.quality == quality; });
}

TEST(ExploreNeighbours, FindsNeighboursInsideTheLoopRange)
{
    auto sequence = sequenceOf({chordStep("C"), chordStep("F"), chordStep("G"), chordStep("Am")});
    sequence.loopStart = 1;
    sequence.loopEnd = 3;

    const struct
    {
        int index;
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
    const auto n = exploreNeighbours(withRest, 0);
    EXPECT_EQ(n.next, -1);
    EXPECT_TRUE(n.nextIsRest);
    EXPECT_FALSE(n.nextWraps);
    EXPECT_EQ(n.previous, 2);
    EXPECT_TRUE(n.previousWraps);

    const auto ofRest = exploreNeighbours(withRest, 1);
    EXPECT_EQ(std::tie(ofRest.previous, ofRest.next), std::make_tuple(-1, -1));
    EXPECT_FALSE(ofRest.previousWraps || ofRest.nextWraps || ofRest.previousIsRest ||
                 ofRest.nextIsRest);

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
    for (const int index : {-1, 1, 2})
        EXPECT_TRUE(exploreAlternatives(sequence, index, {}).empty()) << index;
}

TEST(ExploreAlternatives, ResultIsGroupedCappedAndFreeOfDuplicates)
{
    const auto sequence = sequenceOf({chordStep("Am7"), chordStep("Dm7"), chordStep("G7"),
                                      chordStep("Cmaj7"), chordStep("E/G#")});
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
                ASSERT_LE(before.family, c.family);
                if (before.family == c.family)
                {
                    EXPECT_GE(before.score, c.score);
                }
            }
            EXPECT_TRUE(seen.insert({c.chord.root, static_cast<int>(c.chord.quality),
                                     c.chord.slashBass.value_or(-1)})
                            .second);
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
    const auto leadIn = familyOf(exploreAlternatives(sequence, 0, {}), ExploreFamily::LeadIn);
    ASSERT_EQ(leadIn.size(), 5u);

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
    EXPECT_FALSE(hasChord(toMinor, 7, ChordQuality::DominantSeventh)); // backdoor of A
    EXPECT_TRUE(hasChord(toMinor, 4, ChordQuality::DominantSeventh));

    const auto toDiminished =
        familyOf(exploreAlternatives(sequenceOf({chordStep("C"), chordStep("Bdim")}), 0, {}),
                 ExploreFamily::LeadIn);
    ASSERT_EQ(toDiminished.size(), 1u);
    EXPECT_EQ(toDiminished[0].chord.quality, ChordQuality::DiminishedSeventh);
    EXPECT_EQ(toDiminished[0].chord.root, 10);
    EXPECT_EQ(toDiminished[0].reason, "passing diminished, rises into Bdim");

    const auto beforeRest =
        exploreAlternatives(sequenceOf({chordStep("C"), restStep(), chordStep("G")}), 0, {});
    EXPECT_TRUE(familyOf(beforeRest, ExploreFamily::LeadIn).empty());
}

TEST(ExploreAlternatives, FirstFamilyToProposeAChordKeepsIt)
{
    const auto sequence = sequenceOf({chordStep("Am7"), chordStep("Dm7"), chordStep("C")});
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
    const std::set<Q> majorList{Q::MajorSeventh,
                                Q::AddNine,
                                Q::SixNine,
                                Q::MajorNinth,
                                Q::Sus4,
                                Q::Sus2,
                                Q::MajorSeventhSharpEleven,
                                Q::Sixth};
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
        const auto tones = candidate.chord.pitchClasses();
        const bool hasE = std::find(tones.begin(), tones.end(), 4) != tones.end();
        EXPECT_EQ(candidate.chord.slashBass, hasE ? std::optional<int>(4) : std::nullopt)
            << candidate.chord.symbol(false);
    }
}

TEST(ExploreAlternatives, SameJobNeedsADegreeAndCountsSharedNotes)
{
    const auto outside = exploreAlternatives(sequenceOf({chordStep("F#")}), 0, {});
    EXPECT_TRUE(familyOf(outside, ExploreFamily::SameJob).empty());
    EXPECT_FALSE(familyOf(outside, ExploreFamily::InKey).empty());

    const auto tonic =
        familyOf(exploreAlternatives(sequenceOf({chordStep("C")}), 0, {}), ExploreFamily::SameJob);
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
        int m = std::min(c.chord.noteCount(), current.noteCount());
        const double ratio = std::min(static_cast<double>(shared) / m, 1.0);
        double expected = 0.6 * 0.3 + 0.15;
        expected += ratio * 0.2;
        expected += 0.6 * 0.15;
        expected += 0.6 * 0.1;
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
    EXPECT_TRUE(hasChord(borrowed, 8, ChordQuality::Major) ||
                hasChord(borrowed, 10, ChordQuality::Major) ||
                hasChord(borrowed, 5, ChordQuality::Minor));
}

ExploreCandidate candidate(ExploreFamily family, double score)
{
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
    EXPECT_EQ(scoresOf(exploreBestPicks(all, 4)), (std::vector<double>{0.95, 0.9, 0.85, 0.7}));
    EXPECT_EQ(scoresOf(exploreBestPicks(all, 5)), (std::vector<double>{0.95, 0.9, 0.85, 0.8, 0.7}));
    EXPECT_EQ(scoresOf(exploreBestPicks(all, 99)),
              (std::vector<double>{0.95, 0.9, 0.85, 0.8, 0.7, 0.6}));
    EXPECT_TRUE(exploreBestPicks(all, 0).empty());
    EXPECT_TRUE(exploreBestPicks(all, -2).empty());
    EXPECT_TRUE(exploreBestPicks({}, 3).empty());

    const std::vector<ExploreCandidate> oneFamily{
        candidate(F::Colour, 0.2), candidate(F::Colour, 0.9), candidate(F::Colour, 0.5),
        candidate(F::Colour, 0.7)};
    EXPECT_EQ(scoresOf(exploreBestPicks(oneFamily, 3)), (std::vector<double>{0.9, 0.7, 0.5}));

    // A family value from outside the five is still picked, never indexed past the counters.
    const std::vector<ExploreCandidate> odd{candidate(static_cast<F>(9), 0.4),
                                            candidate(F::InKey, 0.3)};
    EXPECT_EQ(scoresOf(exploreBestPicks(odd, 2)), (std::vector<double>{0.4, 0.3}));
}

TEST(SequenceWithReplacement, CopiesReplacesAndRevoices)
{
    auto sequence = sequenceOf({chordStep("C"), restStep(), chordStep("G")});
    sequence.steps[0].editedNotes = std::vector<EditedNote>{{60, 0, 96}};
    const Sequence before = sequence;

    EXPECT_FALSE(sequenceWithReplacement(sequence, 1, chordOf("F"), {}));
    EXPECT_FALSE(sequenceWithReplacement(sequence, -1, chordOf("F"), {}));
    EXPECT_FALSE(sequenceWithReplacement(sequence, 3, chordOf("F"), {}));

    const auto same = sequenceWithReplacement(sequence, 0, chordOf("C"), {});
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->steps[0].editedNotes);
    EXPECT_EQ(same->sourceLabel, "Edited");
    EXPECT_EQ(same->source, static_cast<int>(SequenceSource::Edited));
    EXPECT_FALSE(same->steps[0].notes.notes.empty());

    const auto replaced = sequenceWithReplacement(sequence, 2, chordOf("Am"), {});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->steps[2].chord->quality, ChordQuality::Minor);
    EXPECT_EQ(replaced->steps[2].chord->roman, "vi");
    EXPECT_EQ(sequence, before);
}

TEST(ExplorePhrase, ClipsStepsToOneBar)
{
    const struct
    {
        int numerator, denominator, bar;
    } metres[] = {{4, 4, 384}, {3, 4, 288}, {6, 8, 288}, {7, 8, 336}, {5, 16, 120}, {1, 8, 96}};
    for (const auto& m : metres)
    {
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
    const auto phrase = explorePhrase(sequence, 0, true);
    ASSERT_EQ(phrase.steps.size(), 3u);
    EXPECT_EQ(phrase.steps[0].chord->root, 7); // wrapped: the last step comes first
    EXPECT_EQ(phrase.steps[1].chord->root, 0);
    EXPECT_EQ(phrase.steps[2].chord->root, 5);
    EXPECT_EQ(phrase.steps[1].start, Beats{96});
    EXPECT_EQ(phrase.steps[2].start, Beats{288});
    EXPECT_EQ(phrase.steps[2].duration, Beats{384});
    EXPECT_EQ(phrase.totalBeats(), 7.0);
    EXPECT_EQ(phrase.bpm, 93);
    EXPECT_EQ(phrase.source, 0);
    EXPECT_EQ(phrase.loopEnd, -1);
    EXPECT_TRUE(phrase.sourceLabel.empty());

    const auto two = explorePhrase(sequenceOf({chordStep("C"), chordStep("F")}), 1, true);
    ASSERT_EQ(two.steps.size(), 3u);
    EXPECT_EQ(two.steps[0].chord->root, 0);
    EXPECT_EQ(two.steps[1].chord->root, 5);
    EXPECT_EQ(two.steps[2].chord->root, 0);

    const auto beforeRest =
        explorePhrase(sequenceOf({chordStep("C"), chordStep("F"), restStep()}), 1, true);
    EXPECT_EQ(beforeRest.steps.size(), 2u);

    EXPECT_TRUE(explorePhrase(sequence, 5, true).steps.empty());
    EXPECT_TRUE(explorePhrase(sequenceOf({restStep()}), 0, true).steps.empty());
}

TEST(ExplorePhrase, ClipsDrawnNotes)
{
    auto sequence = sequenceOf({chordStep("C", 768)});
    sequence.steps[0].editedNotes = std::vector<EditedNote>{{60, 0, 768}, {64, 480, 96}};
    const auto phrase = explorePhrase(sequence, 0, false);
    ASSERT_TRUE(phrase.steps[0].editedNotes);
    EXPECT_EQ(*phrase.steps[0].editedNotes, (std::vector<EditedNote>{{60, 0, 384}}));

    sequence.steps[0].editedNotes = std::vector<EditedNote>{{60, 384, 96}, {62, 500, 10}};
    EXPECT_FALSE(explorePhrase(sequence, 0, false).steps[0].editedNotes);
}

TEST(ExploreFamily, Names)
{
    EXPECT_EQ(exploreFamilyName(ExploreFamily::InKey), "In key");
    EXPECT_EQ(exploreFamilyName(ExploreFamily::SameJob), "Same job");
    EXPECT_EQ(exploreFamilyName(ExploreFamily::Colour), "Colour");
    EXPECT_EQ(exploreFamilyName(ExploreFamily::Borrowed), "Borrowed");
    EXPECT_EQ(exploreFamilyName(ExploreFamily::LeadIn), "Lead in");
    EXPECT_EQ(exploreFamilyName(static_cast<ExploreFamily>(7)), "In key");
}

} // namespace
} // namespace lumvey

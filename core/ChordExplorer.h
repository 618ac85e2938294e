#pragma once

#include "core/Sequence.h"
#include "core/Voicing.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvey
{

// The groups the explorer offers alternatives in; the values order the result.
enum class ExploreFamily : int
{
    InKey = 0,
    SameJob = 1,
    Colour = 2,
    Borrowed = 3,
    LeadIn = 4,
};

struct ExploreCandidate
{
    Chord chord;
    ExploreFamily family = ExploreFamily::InKey;
    std::string reason;
    bool outOfKey = false;
    double score = 0.0;
};

// Which steps count as the chord before and after one step (wrapping inside the loop range).
struct ExploreNeighbours
{
    int previous = -1;
    int next = -1;
    bool previousWraps = false;
    bool nextWraps = false;
    bool previousIsRest = false;
    bool nextIsRest = false;
};

std::string_view exploreFamilyName(ExploreFamily family);
ExploreNeighbours exploreNeighbours(const Sequence& sequence, int index);
// Alternatives for one chord step: families ascending, each best first, capped per family.
// Empty for an index outside the steps or a rest.
std::vector<ExploreCandidate> exploreAlternatives(const Sequence& sequence, int index,
                                                  const VoicingOptions& options);

// The strongest candidates across families, so that no family crowds out the others.
std::vector<ExploreCandidate> exploreBestPicks(const std::vector<ExploreCandidate>& candidates,
                                               int count);
// A re-voiced copy with one step's chord replaced, for auditioning; empty for a rest or a bad
// index. The input is never changed.
std::optional<Sequence> sequenceWithReplacement(const Sequence& sequence, int index,
                                                const Chord& chord, const VoicingOptions& options);
// The step (and, in context, its neighbours) cut to at most a bar each and laid from tick 0.
Sequence explorePhrase(const Sequence& sequence, int index, bool inContext);

// The notes revoiceSequence gives each step of a progression with one set of voicing options
// (none for a rest), and where its chord steps lie: worked out once for a progression, so that
// hearing one chord after another in its place voices only the chords the replacement reaches.
struct ProgressionVoicing
{
    VoicingOptions options;
    std::vector<Voicing> notes;  // per step
    std::vector<int> chordSteps; // the indices of the chord steps, ascending
};
ProgressionVoicing progressionVoicingOf(const Sequence& sequence, const VoicingOptions& options);

// explorePhrase(*sequenceWithReplacement(sequence, index, chord, voicing.options), index,
// inContext) for the progression's voicing, without copying or voicing the whole progression:
// each chord is voiced from the one before, so only the replacement is voiced, and the chords
// after it until one sounds as it did. Empty where sequenceWithReplacement is.
std::optional<Sequence> explorePhraseWithReplacement(const Sequence& sequence,
                                                     const ProgressionVoicing& voicing, int index,
                                                     const Chord& chord, bool inContext);

} // namespace lumvey

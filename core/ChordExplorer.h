#pragma once

#include "core/Sequence.h"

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

} // namespace lumvey

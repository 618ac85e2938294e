#pragma once

#include "core/GenerationSpec.h"
#include "core/Sequence.h"
#include "core/Voicing.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumvey
{

// One repair made to a model's answer, in fixed wording.
struct RepairNote
{
    int step = -1; // the step it concerns; -1: the progression as a whole
    std::string text;

    friend bool operator==(const RepairNote&, const RepairNote&) = default;
};

struct ValidationResult
{
    int status = 2; // 0 accepted as it was, 1 accepted with repairs, 2 rejected
    Sequence sequence;
    std::vector<RepairNote> repairs; // in the order made; kept on rejection too
    std::string error;               // the rejection text; empty unless rejected
    int unreadableChords = 0;        // entries replaced by a substitute chord
};

// Reads a model's reply leniently into a voiced progression for the request it answered,
// repairing what it can (each repair noted) and rejecting it only when nothing usable remains.
// Pure: safe to call from any thread.
ValidationResult validateModelProgression(std::string_view text, const GenerationSpec& spec,
                                          const VoicingOptions& voicing);

} // namespace lumvey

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

// The values of ValidationResult::status.
namespace ValidationStatus
{
inline constexpr int accepted = 0; // as it was
inline constexpr int repaired = 1; // with repairs
inline constexpr int rejected = 2;
} // namespace ValidationStatus

struct ValidationResult
{
    int status = ValidationStatus::rejected;
    Sequence sequence;
    std::vector<RepairNote> repairs; // in the order made; kept on rejection too
    std::string error;               // the rejection text; empty unless rejected
    int unreadableChords = 0;        // entries replaced by a substitute chord
};

// At most this many entries of an answer's chord list are read; the rest are skipped unread (and
// noted), since at most 32 steps survive anyway. A streamed answer gains nothing from checking
// again once this many entries are complete.
inline constexpr int chordEntryReadLimit = 64;

// Reads a model's reply leniently into a voiced progression for the request it answered,
// repairing what it can (each repair noted) and rejecting it only when nothing usable remains.
// Texts of the reply quoted in notes are cut to a short length; the texts the progression keeps
// (its description, its chords' roman-numeral labels) to its bounds (core/SequenceBounds.h). Pure:
// safe to call from any thread; its cost grows with the length of the text but not with the number
// of entries beyond the read limit.
ValidationResult validateModelProgression(std::string_view text, const GenerationSpec& spec,
                                          const VoicingOptions& voicing);

} // namespace lumvey

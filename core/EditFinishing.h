#pragma once

#include "core/Sequence.h"
#include "core/Voicing.h"

#include <string_view>

namespace lumvey
{

// Records that an edit took place: source Edited with the edit's label.
void markSequenceEdited(Sequence& sequence, std::string_view label);

// The common end of an edit that changed chords or their order: label every chord step whose
// roman label is empty, re-voice the whole progression, then mark it edited.
void finishSequenceEdit(Sequence& sequence, const VoicingOptions& options, std::string_view label);

} // namespace lumvey

#pragma once

#include "core/Sequence.h"
#include "core/Voicing.h"

namespace lumvey
{

// Edits of single steps' place and length on the timeline. Each works in place on the sequence
// it is given; a refused edit (bad index, nothing to do) leaves it exactly as it was. The
// voicing options serve the re-voicing that ends the edits that change the order of chords.

// Copies step `index` right behind itself, pushing the later steps back. The copy's index, or
// -1 for a bad index.
int duplicateStep(Sequence& sequence, int index, const VoicingOptions& options);

// Removes a step; the only step of a sequence cannot be removed.
bool deleteStep(Sequence& sequence, int index, const VoicingOptions& options);

// Exchanges the contents of two steps; each position keeps its timing.
void swapSteps(Sequence& sequence, int a, int b, const VoicingOptions& options);

// Resizes a step from a drag: at least a sixteenth, at most up to the next later step and 64
// beats.
void setStepDuration(Sequence& sequence, int index, Beats length);

// Moves a step to the first free place at or after `start`, which is first clamped to 0 ..
// bounds::latestStartTicks (2^24, the latest start a step may have: a drag may point far past the
// progression's end). The free place itself may lie past that bound, when steps stand there; the
// check of the edit against the saved state's bounds then refuses it. The step's new index, or
// -1 for a bad index.
int setStepStart(Sequence& sequence, int index, Beats start);

// Moves a step's content to insertion position `to` (0..count, counted before the removal)
// while every timing slot stays. The content's new index, or -1 when refused or nothing moves.
int reorderStep(Sequence& sequence, int from, int to, const VoicingOptions& options);

// Inserts a rest of `length` (a bar of 4/4 when shorter than a tick) after step `index`, or at
// the end for an index outside the sequence, pushing later steps back. The rest's index.
int insertGhostAfter(Sequence& sequence, int index, Beats length, const VoicingOptions& options);

} // namespace lumvey

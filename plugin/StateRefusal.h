#pragma once

#include "core/SequenceBounds.h"
#include "core/XmlShape.h"

#include <juce_core/juce_core.h>

namespace lumvey::state
{

// Why a saved state is not restored: the block is damaged, it is another plug-in's, or it passes
// one of the bounds of plugin/StateLimits.h.
enum class Refusal
{
    Damaged,        // no wrapper, no valid UTF-8 or no well-formed document
    Markup,         // markup the framework's writer never writes, or unfinished markup
    AnotherPlugIns, // a document whose root is not this plug-in's
    // The document's bounds.
    Text,
    Elements,
    Depth,
    AttributesPerElement,
    Attributes,
    DistinctNames,
    NameLength,
    ValueLength,
    // A step's bounds.
    StepStart,
    StepLength,
    StepDrawnNotes,
    DrawnNotesInAll,
    StepNotes,
};

Refusal refusalOf(XmlShapeProblem problem);
Refusal refusalOf(StepBound bound);

// The status line for a state that is not restored: "Not restored: " and which bound it passes,
// or that it is damaged or another plug-in's.
juce::String notRestoredText(Refusal refusal);

// The status line for an edit that is refused because the progression's saved state would be:
// which bound stops it.
juce::String editRefusedText(Refusal refusal);

} // namespace lumvey::state

#pragma once

#include "core/Sequence.h"
#include "core/XmlShape.h"
#include "plugin/StateRefusal.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace lumvey::state
{

// What counting tells of a saved state's document written with a progression's steps: whether
// it keeps within the limits or, when it does not, the one limit it passes. Where it passes more
// than one of them nothing is decided, since a refusal names the limit that the document scan
// meets first, and only the whole document can tell which that is.
struct CountedDocument
{
    bool decided = false;
    std::optional<Refusal> refusal; // none for a document within the limits
};

// The state's document with the steps, told from its block as a save writes it without them
// (with the progression's element and none of its children) and what the steps add to it,
// counted exactly without writing them. Writing and scanning every step costs far more than the
// edit that made them. Undecided as well when the document without the steps is not within the
// limits.
CountedDocument countedDocument(const juce::MemoryBlock& withoutSteps,
                                const std::vector<Step>& steps, const XmlShapeLimits& limits);

} // namespace lumvey::state

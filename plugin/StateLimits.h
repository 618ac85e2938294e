#pragma once

#include "core/SequenceBounds.h"
#include "core/XmlShape.h"

#include <cstddef>
#include <cstdint>

// How far a saved state may grow in each of its dimensions. A state beyond any of these is not
// restored and changes nothing. Each is far above what this program writes (the figures after
// each), and the program keeps every progression it holds within them, so no state it saved is
// ever refused, yet together they keep what a hostile or damaged state costs to restore, save
// again, export and play in proportion to its size.
namespace lumvey::state::limits
{

// The document: its text, elements and their nesting (a state holds 33 elements besides one per
// step, and nests four levels deep).
constexpr std::size_t textBytes = 32 * 1024 * 1024;
constexpr int elements = 100'000;
constexpr int depth = 64;
// Attributes: at most 15 on one element, 12 on a step; about 35 different names in all.
constexpr int attributesPerElement = 64;
constexpr int attributes = 1'600'000;
constexpr int distinctNames = 1'024;
// The longest name written is 18 bytes; the longest value is a step's drawn notes, at most a few
// hundred bytes, or a prompt as typed.
constexpr std::size_t nameBytes = 256;
constexpr std::size_t valueBytes = 1024 * 1024;
constexpr XmlShapeLimits document{textBytes,  elements,      depth,     attributesPerElement,
                                  attributes, distinctNames, nameBytes, valueBytes};

// Steps: the progression's own bounds (core/SequenceBounds.h), within which the program keeps
// every progression it holds.
constexpr std::int64_t latestStartTicks = bounds::latestStartTicks;
constexpr std::int64_t longestStepTicks = bounds::longestStepTicks;
constexpr int notesPerStep = bounds::notesPerStep;
constexpr int drawnNotesPerStep = bounds::drawnNotesPerStep;
constexpr int drawnNotesInAll = bounds::drawnNotesInAll;

} // namespace lumvey::state::limits

#pragma once

#include "core/Sequence.h"
#include "plugin/StateRefusal.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

namespace lumvey::state
{

// The names of the saved progression's elements and attributes. They are stored in users'
// projects: never rename one.
namespace ids
{
inline const juce::Identifier LumveySequence{"LumveySequence"};
inline const juce::Identifier Step{"Step"};
inline const juce::Identifier version{"version"};
inline const juce::Identifier keyTonic{"keyTonic"};
inline const juce::Identifier keyMode{"keyMode"};
inline const juce::Identifier genre{"genre"};
inline const juce::Identifier bpm{"bpm"};
inline const juce::Identifier timeSigNumerator{"timeSigNumerator"};
inline const juce::Identifier timeSigDenominator{"timeSigDenominator"};
inline const juce::Identifier seed{"seed"};
inline const juce::Identifier prompt{"prompt"};
inline const juce::Identifier sourceLabel{"sourceLabel"};
inline const juce::Identifier source{"source"};
inline const juce::Identifier description{"description"};
inline const juce::Identifier presetId{"presetId"};
inline const juce::Identifier loopStart{"loopStart"};
inline const juce::Identifier loopEnd{"loopEnd"};
inline const juce::Identifier ghost{"ghost"};
inline const juce::Identifier root{"root"};
inline const juce::Identifier quality{"quality"};
inline const juce::Identifier inversion{"inversion"};
inline const juce::Identifier inversionPinned{"inversionPinned"};
inline const juce::Identifier slashBass{"slashBass"};
inline const juce::Identifier roman{"roman"};
inline const juce::Identifier startTicks{"startTicks"};
inline const juce::Identifier durationTicks{"durationTicks"};
inline const juce::Identifier velocity{"velocity"};
inline const juce::Identifier notes{"notes"};
inline const juce::Identifier editedNotes{"editedNotes"};
} // namespace ids

// The progression as a "LumveySequence" tree (format version 3) with one "Step" child per step.
// Every step is written with its start, explicit or computed.
juce::ValueTree toValueTree(const Sequence& sequence);

// The progression's element alone, as toValueTree writes it but without its steps.
juce::ValueTree headerTree(const Sequence& sequence);

// What a progression's "Step" elements add to the document its saved state is written as (on a
// single line), counted exactly without writing them: for a check of a state's size that need
// not write every step.
struct StepsShape
{
    std::size_t textBytes = 0; // every element as written
    int elements = 0;
    int attributes = 0;
    int mostAttributes = 0;       // on one element
    std::size_t longestValue = 0; // as written, character references unexpanded
    // The different element and attribute names the elements use.
    std::vector<std::string_view> names;
};
StepsShape stepsShapeOf(const std::vector<Step>& steps);

// Reads a "LumveySequence" tree, whatever it holds: missing attributes take their defaults,
// numbers are held to their ranges (core/SavedRanges.h), malformed note items are dropped one by
// one, and every step comes back with an explicit start. The refusal of the first bound of a saved
// step passed (StateLimits.h: a step's start, length, drawn notes or notes, or the drawn notes of
// all steps together), in the order each step is read. Any other tree gives the default Sequence.
std::variant<Sequence, Refusal> readSequence(const juce::ValueTree& tree);

// readSequence's progression; the default Sequence for a tree beyond the bounds.
Sequence fromValueTree(const juce::ValueTree& tree);

} // namespace lumvey::state

#include "plugin/StateRefusal.h"

#include "core/DisplayText.h"
#include "plugin/StateLimits.h"

#include <cstdint>

namespace lumvey::state
{
namespace
{

juce::String count(std::int64_t value)
{
    return juce::String(withThousandsSeparators(value));
}

juce::String mebibytes(std::size_t bytes)
{
    return juce::String(inMebibytes(bytes));
}

} // namespace

Refusal refusalOf(XmlShapeProblem problem)
{
    switch (problem)
    {
    case XmlShapeProblem::Markup:
        return Refusal::Markup;
    case XmlShapeProblem::Encoding:
        return Refusal::Damaged;
    case XmlShapeProblem::Text:
        return Refusal::Text;
    case XmlShapeProblem::Elements:
        return Refusal::Elements;
    case XmlShapeProblem::Depth:
        return Refusal::Depth;
    case XmlShapeProblem::AttributesPerElement:
        return Refusal::AttributesPerElement;
    case XmlShapeProblem::Attributes:
        return Refusal::Attributes;
    case XmlShapeProblem::DistinctNames:
        return Refusal::DistinctNames;
    case XmlShapeProblem::NameLength:
        return Refusal::NameLength;
    case XmlShapeProblem::ValueLength:
        return Refusal::ValueLength;
    case XmlShapeProblem::References: // a saved state's limits leave references unbounded
        break;
    }
    return Refusal::Damaged;
}

Refusal refusalOf(StepBound bound)
{
    switch (bound)
    {
    case StepBound::Start:
        return Refusal::StepStart;
    case StepBound::Length:
        return Refusal::StepLength;
    case StepBound::DrawnNotes:
        return Refusal::StepDrawnNotes;
    case StepBound::DrawnNotesInAll:
        return Refusal::DrawnNotesInAll;
    case StepBound::Notes:
        return Refusal::StepNotes;
    }
    return Refusal::Damaged;
}

juce::String notRestoredText(Refusal refusal)
{
    juce::String reason;
    switch (refusal)
    {
    case Refusal::Damaged:
        reason = "the saved state is damaged";
        break;
    case Refusal::Markup:
        reason = "the saved state holds markup this plug-in cannot read";
        break;
    case Refusal::AnotherPlugIns:
        reason = "the saved state belongs to another plug-in";
        break;
    case Refusal::Text:
        reason = "the saved state is larger than " + mebibytes(limits::textBytes);
        break;
    case Refusal::Elements:
        reason = "the saved state holds more than " + count(limits::elements) + " elements";
        break;
    case Refusal::Depth:
        reason = "the saved state nests more than " + count(limits::depth) + " levels deep";
        break;
    case Refusal::AttributesPerElement:
        reason = "an element of the saved state holds more than " +
                 count(limits::attributesPerElement) + " attributes";
        break;
    case Refusal::Attributes:
        reason = "the saved state holds more than " + count(limits::attributes) + " attributes";
        break;
    case Refusal::DistinctNames:
        reason =
            "the saved state uses more than " + count(limits::distinctNames) + " different names";
        break;
    case Refusal::NameLength:
        reason = "a name in the saved state is longer than " +
                 count(static_cast<std::int64_t>(limits::nameBytes)) + " bytes";
        break;
    case Refusal::ValueLength:
        reason = "a value in the saved state is longer than " + mebibytes(limits::valueBytes);
        break;
    case Refusal::StepStart:
        reason = "a chord of the saved state starts after tick " + count(limits::latestStartTicks);
        break;
    case Refusal::StepLength:
        reason = "a chord of the saved state is longer than " +
                 count(limits::longestStepTicks / ticksPerBeat) + " beats";
        break;
    case Refusal::StepDrawnNotes:
        reason = "a chord of the saved state holds more than " + count(limits::drawnNotesPerStep) +
                 " hand-drawn notes";
        break;
    case Refusal::DrawnNotesInAll:
        reason = "the saved state holds more than " + count(limits::drawnNotesInAll) +
                 " hand-drawn notes";
        break;
    case Refusal::StepNotes:
        reason =
            "a chord of the saved state holds more than " + count(limits::notesPerStep) + " notes";
        break;
    }
    return "Not restored: " + reason;
}

juce::String editRefusedText(Refusal refusal)
{
    switch (refusal)
    {
    case Refusal::StepStart:
        return "The progression is at its longest";
    case Refusal::StepLength:
        return "A chord lasts at most " + count(limits::longestStepTicks / ticksPerBeat) + " beats";
    case Refusal::StepDrawnNotes:
        return "A chord holds at most " + count(limits::drawnNotesPerStep) + " hand-drawn notes";
    case Refusal::DrawnNotesInAll:
        return "The progression holds as many hand-drawn notes as it can";
    case Refusal::StepNotes:
        return "A chord holds at most " + count(limits::notesPerStep) + " notes";
    default: // the document: its size, elements, attributes, names or values
        return "The progression is as large as a saved state can hold";
    }
}

} // namespace lumvey::state

/*
 * Checks a progression against the limits in bounds and cuts its free text to them.
 * stepBoundPassed replays the timing rule in 64-bit ticks. It reports the first limit passed,
 * taking the steps in order and, within each step, the limits in the order StepBound lists them.
 * cutFreeText trims each text field to its character count.
 */
#include "core/SequenceBounds.h"

#include "core/SavedRanges.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <string>

namespace lumvey
{
namespace
{

void cut(std::string& text, std::size_t maxCharacters)
{
    // leadingCharacters gives a prefix that ends on a character boundary, and keeping only its
    // byte length drops the rest.
    text.resize(leadingCharacters(text, maxCharacters).size());
}

} // namespace

std::optional<StepBound> stepBoundPassed(const Sequence& sequence)
{
    // One walk of the timing rule, as the saved form writes every step's start.
    std::int64_t latestEnd = 0;
    std::int64_t drawnNotes = 0;
    for (const auto& step : sequence.steps)
    {
        // 64-bit, so a start plus a duration near the int32 limit cannot overflow.
        const std::int64_t start = step.start ? step.start->ticks : latestEnd;
        latestEnd = std::max(latestEnd, start + step.duration.ticks);
        if (start > bounds::latestStartTicks)
            return StepBound::Start;
        if (step.duration.ticks > bounds::longestStepTicks)
            return StepBound::Length;
        // Drawn notes on a rest are not counted, since bringStepIntoSavedRanges drops them from a
        // rest.
        if (step.chord && step.editedNotes)
        {
            const auto drawn =
                std::count_if(step.editedNotes->begin(), step.editedNotes->end(), isKeptDrawnNote);
            if (drawn > bounds::drawnNotesPerStep)
                return StepBound::DrawnNotes;
            drawnNotes += drawn;
            // A running total over the steps so far: twenty steps of 1,000 drawn notes each pass
            // it at the seventeenth.
            if (drawnNotes > bounds::drawnNotesInAll)
                return StepBound::DrawnNotesInAll;
        }
        if (std::count_if(step.notes.notes.begin(), step.notes.notes.end(), isMidiNote) >
            bounds::notesPerStep)
            return StepBound::Notes;
    }
    return std::nullopt;
}

void cutFreeText(Sequence& sequence)
{
    cut(sequence.prompt, bounds::promptCharacters);
    cut(sequence.description, bounds::descriptionCharacters);
    cut(sequence.sourceLabel, bounds::sourceLabelCharacters);
    cut(sequence.presetId, bounds::presetIdCharacters);
    for (auto& step : sequence.steps)
        if (step.chord)
            cut(step.chord->roman, bounds::romanCharacters);
}

} // namespace lumvey

/*
 * Ends an edit by filling empty roman labels from the sequence's key, re-voicing every step, then
 * recording source Edited with the label.
 */
#include "core/EditFinishing.h"

#include "core/ChordVoicing.h"
#include "core/RomanNumerals.h"

#include <string>

namespace lumvey
{

void markSequenceEdited(Sequence& sequence, std::string_view label)
{
    sequence.source = static_cast<int>(SequenceSource::Edited);
    sequence.sourceLabel = std::string(label);
}

void finishSequenceEdit(Sequence& sequence, const VoicingOptions& options, std::string_view label)
{
    for (Step& step : sequence.steps)
    {
        // Labels already present are kept, so only chords that arrive without one get a numeral.
        if (step.chord && step.chord->roman.empty())
            step.chord->roman = romanNumeralFor(*step.chord, sequence.key);
    }
    revoiceSequence(sequence, options);
    markSequenceEdited(sequence, label);
}

} // namespace lumvey

/*
 * Edits the chord or the hand-drawn notes of one step. Replacing a chord or resetting drawn notes
 * labels every unlabelled chord and re-voices the whole progression. Setting drawn notes instead
 * writes the notes straight into the step and lets identifyChord rename its chord. Each edit that
 * changes something marks the progression as edited; hasCustomVoicing only reads.
 */
#include "core/StepChordEdits.h"

#include "core/ChordIdentification.h"
#include "core/ChordVoicing.h"
#include "core/RomanNumerals.h"

#include <algorithm>

namespace lumvey
{
namespace
{

// The shortest drawn note, in ticks, unless the step itself is shorter.
constexpr int shortestDrawnNote = 24;

bool validIndex(const Sequence& sequence, int index)
{
    return index >= 0 && static_cast<size_t>(index) < sequence.steps.size();
}

// Labels every chord step that has no label, not only the edited one, in the sequence's key.
void fillEmptyRomanLabels(Sequence& sequence)
{
    for (auto& step : sequence.steps)
        if (step.chord && step.chord->roman.empty())
            step.chord->roman = romanNumeralFor(*step.chord, sequence.key);
}

// Source and label are set together on every edit that goes through.
void markEdited(Sequence& sequence)
{
    sequence.source = static_cast<int>(SequenceSource::Edited);
    sequence.sourceLabel = "Edited";
}

} // namespace

bool replaceStepChord(Sequence& sequence, int index, const std::optional<Chord>& chord,
                      const VoicingOptions& options)
{
    if (!validIndex(sequence, index))
        return false;

    auto& step = sequence.steps[static_cast<size_t>(index)];
    // Drawn notes belong to the old chord, so any replacement drops them, whether it is a chord or
    // a rest.
    step.editedNotes.reset();
    if (chord)
    {
        step.chord = *chord;
        // The label is worked out afresh even when the given chord carries one.
        step.chord->roman = romanNumeralFor(*chord, sequence.key);
    }
    else
    {
        step.chord.reset();
        // A rest keeps no voiced notes.
        step.notes.notes.clear();
    }

    fillEmptyRomanLabels(sequence);
    revoiceSequence(sequence, options);
    markEdited(sequence);
    return true;
}

bool setStepNotes(Sequence& sequence, int index, std::vector<EditedNote> notes)
{
    if (!validIndex(sequence, index) || notes.empty())
        return false;
    auto& step = sequence.steps[static_cast<size_t>(index)];
    if (!step.chord)
        return false;

    // Guards a zero or negative duration, so the clamp ranges below are never empty.
    const int duration = std::max(step.duration.ticks, 1);
    const int shortest = std::min(duration, shortestDrawnNote);
    for (auto& note : notes)
    {
        note.pitch = std::clamp(note.pitch, 0, 127);
        // In a 384-tick step, offset 380 with length 10 becomes offset 360 with length 24, and
        // offset 100 with length 500 becomes length 284. In a 10-tick step, every note becomes
        // offset 0 with length 10.
        note.offset = std::clamp(note.offset, 0, duration - shortest);
        note.length =
            note.length < shortest ? shortest : std::min(note.length, duration - note.offset);
    }

    // Pitch first, then offset, so each pitch's notes sit together in time order for the merge.
    std::sort(notes.begin(), notes.end(),
              [](const EditedNote& a, const EditedNote& b)
              { return a.pitch != b.pitch ? a.pitch < b.pitch : a.offset < b.offset; });

    // Overlapping or touching notes of one pitch become one note.
    std::vector<EditedNote> merged;
    merged.reserve(notes.size());
    for (const auto& note : notes)
    {
        if (!merged.empty())
        {
            auto& last = merged.back();
            const int lastEnd = last.offset + last.length;
            // Touching counts as overlap: pitch 60 at [0,48) and [48,96) becomes one note at
            // [0,96).
            if (note.pitch == last.pitch && note.offset <= lastEnd)
            {
                last.length = std::max(lastEnd, note.offset + note.length) - last.offset;
                continue;
            }
        }
        merged.push_back(note);
    }
    // Back to time order, with the lower pitch first at a shared offset.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const EditedNote& a, const EditedNote& b)
                     { return a.offset != b.offset ? a.offset < b.offset : a.pitch < b.pitch; });

    std::vector<int> pitches;
    pitches.reserve(merged.size());
    for (const auto& note : merged)
        pitches.push_back(note.pitch);
    std::sort(pitches.begin(), pitches.end());
    // The voiced notes are the distinct pitches, lowest first, whatever their timing.
    pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());

    // When the pitches name no chord, the step keeps its chord and only its notes change.
    if (auto named = identifyChord(pitches, sequence.key))
        step.chord = std::move(*named);
    step.notes.notes = std::move(pitches);
    step.editedNotes = std::move(merged);
    markEdited(sequence);
    return true;
}

bool resetStepNotes(Sequence& sequence, int index, const VoicingOptions& options)
{
    if (!validIndex(sequence, index))
        return false;
    auto& step = sequence.steps[static_cast<size_t>(index)];
    // There is nothing to reset, so it returns false and changes nothing.
    if (!step.editedNotes)
        return false;

    step.editedNotes.reset();
    fillEmptyRomanLabels(sequence);
    revoiceSequence(sequence, options);
    markEdited(sequence);
    return true;
}

bool hasCustomVoicing(const Sequence& sequence, int index)
{
    if (!validIndex(sequence, index))
        return false;
    const auto& step = sequence.steps[static_cast<size_t>(index)];
    if (!step.chord || !step.editedNotes)
        return false;

    // Compares the held chord with the one the voiced notes name; notes that name no chord count
    // as custom.
    const auto named = identifyChord(step.notes.notes, sequence.key);
    if (!named)
        return true;
    const Chord& held = *step.chord;
    // The roman label is not compared, so a chord that differs only in its label does not count as
    // custom.
    return named->root != held.root || named->quality != held.quality ||
           named->inversion != held.inversion || named->inversionPinned != held.inversionPinned ||
           named->slashBass != held.slashBass;
}

} // namespace lumvey

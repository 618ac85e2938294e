/*
 * Applies one-click progression edits in place: reharmonising, shuffling, inverting, transposing
 * and changing mode. Each operation except setSequenceMode changes only chords, their voiced notes
 * and hand edits, then passes the sequence to finishSequenceEdit with a label. setSequenceMode
 * instead calls markSequenceEdited and does no re-voicing. Randomness comes from one Rng per call,
 * seeded by the caller, and the draws happen in a fixed order so a seed replays exactly. Steps
 * without a chord are skipped, or carried along unchanged by the shuffle.
 */
#include "core/ProgressionOperations.h"

#include "core/ChordVoicing.h"
#include "core/EditFinishing.h"
#include "core/HarmonicFunctions.h"
#include "core/Rng.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lumvey
{
namespace
{

// Compares root and quality only, so variedChord rejects a candidate that differs just in
// inversion, slash bass or label.
bool sameHarmony(const Chord& a, const Chord& b)
{
    return a.root == b.root && a.quality == b.quality;
}

// Everything that decides what a chord sounds like; the roman label is only a name.
bool sameSounding(const Chord& a, const Chord& b)
{
    return sameHarmony(a, b) && a.inversion == b.inversion &&
           a.inversionPinned == b.inversionPinned && a.slashBass == b.slashBass;
}

// Two rests count as equal; a rest never equals a chord.
bool sameSounding(const std::optional<Chord>& a, const std::optional<Chord>& b)
{
    if (!a || !b)
        return !a && !b;
    return sameSounding(*a, *b);
}

// Skips rests, so a secondary dominant targets the next sounding chord; null when no chord
// follows. The pointer points into steps and stays valid only while the vector is not resized.
const Chord* nextChordAfter(const std::vector<Step>& steps, size_t index)
{
    for (size_t j = index + 1; j < steps.size(); ++j)
    {
        if (steps[j].chord)
            return &*steps[j].chord;
    }
    return nullptr;
}

// Maps a draw in 0..4 to a technique. Draw 0 goes to relativeSubstitute. Draws 3 and 4 also fall
// back to it when they cannot apply: draw 3 with no following chord, draw 4 on a chord that is
// neither a dominant seventh nor dominant in function. This makes the substitute the most likely
// outcome.
Chord variationCandidate(int draw, const Chord& original, const Chord* next, const Key& key,
                         Rng& rng)
{
    switch (draw)
    {
    case 1:
        return recolour(original, key, rng);
    case 2:
        return modalInterchange(original, key, rng);
    case 3:
        if (next)
            return secondaryDominantOf(*next, key);
        break;
    case 4:
        if (original.quality == ChordQuality::DominantSeventh ||
            functionOf(original, key) == static_cast<int>(HarmonicFunction::Dominant))
            return tritoneSubstitute(original, key);
        break;
    default:
        break;
    }
    return relativeSubstitute(original, key, rng);
}

Chord variedChord(const Chord& original, const Chord* next, bool atLastIndex, const Key& key,
                  Rng& rng)
{
    // A closing tonic keeps its root: only its colour changes.
    if (atLastIndex && normalisePitchClass(original.root) == normalisePitchClass(key.tonic))
        return recolour(original, key, rng);
    // Makes up to five draws; if every candidate has the same root and quality, the chord is
    // returned unchanged.
    constexpr int tries = 5;
    for (int attempt = 0; attempt < tries; ++attempt)
    {
        // The last chord may not take a secondary dominant or tritone substitute: nothing
        // follows for it to resolve to.
        const int draw = rng.uniformInt(0, atLastIndex ? 2 : 4);
        Chord candidate = variationCandidate(draw, original, next, key, rng);
        if (!sameHarmony(candidate, original))
            return candidate;
    }
    return original;
}

int pitchClassOf(int midiNote)
{
    return normalisePitchClass(midiNote);
}

// The bass the listener hears now. With an added bass note the voicer puts the root under the
// chord, so the chord's own lowest note is the one above it.
int currentBass(const Step& step, const VoicingOptions& options)
{
    // Sorts a copy, so the step's stored note order is left alone. Returns -1 for a step without
    // notes. The caller must make sure the step has a chord, since its root is read.
    std::vector<int> notes = step.notes.notes;
    if (notes.empty())
        return -1;
    std::sort(notes.begin(), notes.end());
    // Example: notes 36, 52, 55, 60 on a C chord with the added bass on. The gap from 36 to 52 is
    // 16 semitones and 36 is a C, so the heard bass is 52, an E. The more-than-4 gap rule keeps a
    // close root position such as 48, 52, 55 from being read as an added bass.
    const bool lowestIsAddedBass = options.addBassNote && notes.size() >= 2 &&
                                   notes[1] - notes[0] > 4 &&
                                   pitchClassOf(notes[0]) == normalisePitchClass(step.chord->root);
    return pitchClassOf(lowestIsAddedBass ? notes[1] : notes[0]);
}

void invertStep(Step& step, int direction, const VoicingOptions& options,
                const VoicingOptions& bassOptions)
{
    Chord& chord = *step.chord;
    const int noteCount = chord.noteCount();
    const int shapes = std::max(1, noteCount);

    // bass[k] is the lowest pitch class the voicer gives inversion k with no added bass, or -1 if
    // it gives no notes. Each probe sets that inversion and pins it.
    std::vector<int> bass(static_cast<size_t>(shapes), -1);
    for (int k = 0; k < shapes; ++k)
    {
        Chord probe = chord;
        probe.inversion = k;
        probe.inversionPinned = true;
        const Voicing voicing = voiceChord(probe, nullptr, bassOptions);
        if (!voicing.notes.empty())
            bass[static_cast<size_t>(k)] =
                pitchClassOf(*std::min_element(voicing.notes.begin(), voicing.notes.end()));
    }

    const auto wrap = [shapes](int value)
    {
        // This modulo stays in 0..shapes-1 for negative values too: with three shapes, -1 wraps to
        // 2.
        return ((value % shapes) + shapes) % shapes;
    };
    const int heard = currentBass(step, options);
    const auto found = std::find(bass.begin(), bass.end(), heard);
    // The starting inversion comes from what is heard, so a voicing whose bass differs from the
    // stored inversion is handled. The stored inversion is used only when the heard bass matches
    // no probe.
    int inversion =
        found != bass.end() ? static_cast<int>(found - bass.begin()) : wrap(chord.inversion);

    const int from = bass[static_cast<size_t>(inversion)];
    // Always moves at least once and stops at the first inversion with a different bass. If every
    // shape shares one bass, it goes all the way round and ends where it started. Example: C major
    // probes give 0, 4, 7; a heard E selects 1, and direction -1 lands on 0.
    int moves = 0;
    do
    {
        inversion = wrap(inversion + direction);
        ++moves;
    } while (bass[static_cast<size_t>(inversion)] == from && moves < shapes);

    chord.inversion = inversion;
    chord.inversionPinned = true;
}

} // namespace

void varySequence(Sequence& sequence, std::uint64_t seed, const VoicingOptions& options)
{
    auto& steps = sequence.steps;
    if (steps.empty())
        return;
    Rng rng(seed);
    const size_t lastIndex = steps.size() - 1;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        Step& step = steps[i];
        if (!step.chord)
            continue;
        const bool atLastIndex = i == lastIndex;
        // This step's successor has not been varied yet, so a secondary dominant resolves to the
        // following chord as it was.
        const Chord* next = atLastIndex ? nullptr : nextChordAfter(steps, i);
        // The draw is made at the last index too, so the generator advances the same way.
        if (rng.chance(0.28) && !atLastIndex)
            continue;
        // A chord reaches this point unless chance(0.28) came up; the last chord always reaches
        // it, though a closing tonic then only changes colour.
        const Chord original = *step.chord;
        step.chord = variedChord(original, next, atLastIndex, sequence.key, rng);
        // Hand-edited notes are dropped only when the sound changes; a change of label alone keeps
        // them.
        if (!sameSounding(*step.chord, original))
            step.editedNotes.reset();
    }
    finishSequenceEdit(sequence, options, "Variation");
}

void shuffleSequence(Sequence& sequence, std::uint64_t seed, const VoicingOptions& options)
{
    auto& steps = sequence.steps;
    const size_t count = steps.size();
    if (count < 2)
        return;
    // Longer progressions keep their opening and closing chord in place.
    std::vector<size_t> slots;
    // With two or three steps, only the first two can trade places and a third stays put. With
    // four or more, every step but the first and last is shuffled, e.g. slots 1, 2, 3 for five
    // steps.
    if (count <= 3)
        slots = {0, 1};
    else
        for (size_t i = 1; i + 1 < count; ++i)
            slots.push_back(i);

    // These are copies, so the original steps stay readable for the unchanged check below.
    std::vector<Step> entries;
    entries.reserve(slots.size());
    for (const size_t slot : slots)
        entries.push_back(steps[slot]);

    Rng rng(seed);
    const int m = static_cast<int>(entries.size());
    // Fisher–Yates from the front: position p swaps with a random position from p to the end.
    for (int p = 0; p + 1 < m; ++p)
    {
        const int j = rng.uniformInt(0, m - 1 - p);
        if (j != 0)
            std::swap(entries[static_cast<size_t>(p)], entries[static_cast<size_t>(p + j)]);
    }

    // A shuffle that puts every chord back where it was would look like a dead button.
    bool unchanged = true;
    for (size_t k = 0; k < slots.size(); ++k)
        unchanged = unchanged && sameSounding(entries[k].chord, steps[slots[k]].chord);
    // Rotating left by one moves each entry on a slot. With two slots this turns every shuffle
    // into a swap, since a draw of j = 0 would otherwise leave both in place.
    if (unchanged)
        std::rotate(entries.begin(), entries.begin() + 1, entries.end());

    // Only chord, notes, velocity and hand edits move with an entry; every other field of the
    // target, timing included, stays.
    for (size_t k = 0; k < slots.size(); ++k)
    {
        Step& target = steps[slots[k]];
        Step& entry = entries[k];
        target.chord = std::move(entry.chord);
        target.notes = std::move(entry.notes);
        target.velocity = entry.velocity;
        target.editedNotes = std::move(entry.editedNotes);
    }
    finishSequenceEdit(sequence, options, "Shuffled");
}

void invertSequence(Sequence& sequence, int direction, const VoicingOptions& options)
{
    if (sequence.steps.empty() || direction == 0)
        return;
    // Any magnitude comes down to one inversion per call.
    const int step = direction > 0 ? 1 : -1;
    VoicingOptions bassOptions = options;
    // The probes must see the chord's own lowest note, not an added bass under it.
    bassOptions.addBassNote = false;
    for (Step& s : sequence.steps)
    {
        // Slash chords and hand-edited steps keep their bass.
        if (s.chord && !s.chord->slashBass && !s.editedNotes)
            invertStep(s, step, options, bassOptions);
    }
    finishSequenceEdit(sequence, options, "Inverted");
}

void transposeSequence(Sequence& sequence, int newTonic, const VoicingOptions& options)
{
    // diff is in 0..11 for any ints given. The key moves even when there are no steps.
    const int tonic = normalisePitchClass(newTonic);
    const int diff = normalisePitchClass(tonic - sequence.key.tonic);
    if (diff == 0)
        return;
    sequence.key.tonic = tonic;
    if (sequence.steps.empty())
        return;
    // The nearest way: from -5 to +6 semitones.
    const int shift = diff <= 6 ? diff : diff - 12;
    const auto moveNote = [shift](int note)
    {
        return std::clamp(note + shift, 0, 127);
    };
    for (Step& step : sequence.steps)
    {
        if (!step.chord)
            continue;
        // Only hand-edited steps have their notes moved here; the other steps' notes are left to
        // the final re-voicing.
        if (step.editedNotes)
        {
            for (EditedNote& note : *step.editedNotes)
                note.pitch = moveNote(note.pitch);
            auto& notes = step.notes.notes;
            for (int& note : notes)
                note = moveNote(note);
            // Clamping at the ends of the MIDI range can fold two notes onto one.
            std::sort(notes.begin(), notes.end());
            notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
        }
        Chord& chord = *step.chord;
        // Roots and slash basses move by the pitch-class difference, which names the same notes as
        // shift.
        chord.root = normalisePitchClass(chord.root + diff);
        if (chord.slashBass)
            chord.slashBass = normalisePitchClass(*chord.slashBass + diff);
    }
    finishSequenceEdit(sequence, options, "Transposed");
}

void setSequenceMode(Sequence& sequence, Mode mode)
{
    if (sequence.key.mode == mode)
        return;
    sequence.key.mode = mode;
    // The sequence is marked edited without any re-voicing, and the chords are not moved into the
    // new mode.
    if (!sequence.steps.empty())
        markSequenceEdited(sequence, "Edited");
}

} // namespace lumvey

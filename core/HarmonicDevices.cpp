/*
 * Rewrites a chord list in place with one named harmonic device, chosen through applyDevice. Each
 * device helper first finds where it may act, usually the middle slots from middleSlots filtered
 * by slotsWhere. It then picks one at random through Rng and replaces or re-roots that chord.
 * Replacement chords come from the builders in HarmonicFunctions, and every changed chord is
 * relabelled through withRoman so its numeral matches its root and quality. A helper returns false
 * without touching the list when it finds no place to act.
 */
#include "core/HarmonicDevices.h"

#include "core/HarmonicFunctions.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace lumvey
{
namespace
{

// Devices only touch the inside of a list: the first and last chord frame the phrase.
std::vector<int> middleSlots(const std::vector<Chord>& chords)
{
    // For n chords the slots run from 1 to n - 2, so a list shorter than three chords gives none.
    // Every slot has a chord on each side, which is why callers may read chords[i + 1] without a
    // bounds check.
    std::vector<int> slots;
    for (int i = 1; i + 1 < static_cast<int>(chords.size()); ++i)
        slots.push_back(i);
    return slots;
}

// Keeps the middle slots for which the predicate, given the slot index, holds, in ascending order;
// the predicate reads the chords through its own capture.
template <typename Predicate>
std::vector<int> slotsWhere(const std::vector<Chord>& chords, Predicate&& predicate)
{
    std::vector<int> slots;
    for (const int slot : middleSlots(chords))
    {
        if (predicate(slot))
            slots.push_back(slot);
    }
    return slots;
}

// False for a chord whose root lies off the key's scale, since diatonicDegree then gives no
// degree.
bool hasDegree(const Chord& chord, const Key& key, std::initializer_list<int> degrees)
{
    const auto degree = diatonicDegree(chord, key);
    return degree && std::find(degrees.begin(), degrees.end(), *degree) != degrees.end();
}

// The slot list must not be empty; each caller checks this before calling.
int pickSlot(const std::vector<int>& slots, Rng& rng)
{
    return slots[static_cast<size_t>(rng.uniformIndex(static_cast<int>(slots.size())))];
}

// Re-roots a chord in place for a borrowed colour: root position, no slash bass, pin kept.
void borrowInPlace(Chord& chord, int root, ChordQuality triad, ChordQuality seventh, const Key& key)
{
    // Any quality carrying a seventh takes the borrowed seventh form and anything else takes the
    // borrowed triad, so extensions and suspensions are dropped.
    chord.quality = qualityHasSeventh(chord.quality) ? seventh : triad;
    chord.root = normalisePitchClass(root);
    chord.inversion = 0;
    chord.slashBass.reset();
    // Relabelled last, after root and quality are final, so the numeral describes the borrowed
    // chord.
    chord = withRoman(std::move(chord), key);
}

bool applyBorrowedFlatSix(std::vector<Chord>& chords, const Key& key, Rng& rng)
{
    const int n = static_cast<int>(chords.size());
    if (n < 3)
        return false;
    // Mostly just before the last chord, where the borrowed colour leads home.
    int slot = n - 2;
    // With the other 40% the slot is any middle slot, which can again be n - 2; middleSlots is
    // non-empty here because n is at least 3.
    if (!rng.chance(0.6))
        slot = rng.pick(middleSlots(chords));
    // tonic + 8 is the lowered sixth: in C (0) the chord becomes A flat (8) major or major
    // seventh.
    borrowInPlace(chords[static_cast<size_t>(slot)], key.tonic + 8, ChordQuality::Major,
                  ChordQuality::MajorSeventh, key);
    return true;
}

bool applyBorrowedFour(std::vector<Chord>& chords, const Key& key, Rng& rng)
{
    // Minor-type keys already own a minor iv, so this device gives way to the flat six.
    if (modeIsMinorish(key.mode))
        return applyBorrowedFlatSix(chords, key, rng);
    // Prefers chords on degree 3, then degree 1 or 3, then any middle chord; with only two chords
    // all three searches come back empty.
    auto candidates = slotsWhere(chords, [&](int i) { return hasDegree(chords[i], key, {3}); });
    if (candidates.empty())
        candidates = slotsWhere(chords, [&](int i) { return hasDegree(chords[i], key, {1, 3}); });
    if (candidates.empty())
        candidates = middleSlots(chords);
    if (candidates.empty())
        return false;
    const int slot = rng.pick(candidates);
    // tonic + 5 with a minor quality: in C the chord becomes F minor or F minor seventh.
    borrowInPlace(chords[static_cast<size_t>(slot)], key.tonic + 5, ChordQuality::Minor,
                  ChordQuality::MinorSeventh, key);
    return true;
}

bool applyNeapolitan(std::vector<Chord>& chords, const Key& key)
{
    const size_t n = chords.size();
    if (n < 3)
        return false;
    // Always the chord before the last, replaced whole; all it keeps is whether it had a seventh.
    Chord& chord = chords[n - 2];
    chord = neapolitanChord(key, qualityHasSeventh(chord.quality));
    return true;
}

bool applySecondaryDominant(std::vector<Chord>& chords, const Key& key, Rng& rng)
{
    const auto candidates =
        slotsWhere(chords,
                   [&](int i)
                   {
                       const Chord& chord = chords[static_cast<size_t>(i)];
                       const Chord& next = chords[static_cast<size_t>(i) + 1];
                       // Skips a slot already holding the dominant seventh a fifth above its
                       // successor, so a second application does not land on the same spot.
                       const bool alreadyApplied =
                           chord.quality == ChordQuality::DominantSeventh &&
                           normalisePitchClass(chord.root) == normalisePitchClass(next.root + 7);
                       // The target must be diatonic, off the tonic and not itself a dominant
                       // seventh. For example, in C with Dm (2) at i + 1, slot i becomes A7 (2 + 7
                       // = 9).
                       return diatonicDegree(next, key) &&
                              normalisePitchClass(next.root) != normalisePitchClass(key.tonic) &&
                              next.quality != ChordQuality::DominantSeventh && !alreadyApplied;
                   });
    if (candidates.empty())
        return false;
    const int slot = pickSlot(candidates, rng);
    chords[static_cast<size_t>(slot)] =
        secondaryDominantOf(chords[static_cast<size_t>(slot) + 1], key);
    return true;
}

bool applyTritoneSubstitution(std::vector<Chord>& chords, const Key& key, Rng& rng)
{
    const auto candidates = slotsWhere(
        chords,
        [&](int i)
        {
            const Chord& chord = chords[static_cast<size_t>(i)];
            // Accepts any dominant seventh, or any chord on degree 4 or 6 whatever its quality.
            return chord.quality == ChordQuality::DominantSeventh || hasDegree(chord, key, {4, 6});
        });
    if (candidates.empty())
        return false;
    Chord& chord = chords[static_cast<size_t>(pickSlot(candidates, rng))];
    // The substitute sits a tritone above: G (7) gives root 13, normalised to 1, a D flat seventh.
    chord = tritoneSubstitute(chord, key);
    return true;
}

bool applyPassingDiminished(std::vector<Chord>& chords, const Key& key, Rng& rng)
{
    const auto candidates = slotsWhere(chords,
                                       [&](int i)
                                       {
                                           const Chord& next = chords[static_cast<size_t>(i) + 1];
                                           return diatonicDegree(next, key) &&
                                                  next.quality != ChordQuality::DiminishedSeventh;
                                       });
    if (candidates.empty())
        return false;
    const size_t slot = static_cast<size_t>(pickSlot(candidates, rng));
    Chord passing;
    // The passing chord replaces slot i rather than being inserted, a semitone below the next
    // root: before Dm (2) it is a diminished seventh on 1.
    passing.root = normalisePitchClass(chords[slot + 1].root - 1);
    passing.quality = ChordQuality::DiminishedSeventh;
    chords[slot] = withRoman(passing, key);
    return true;
}

bool applyPicardyThird(std::vector<Chord>& chords, const Key& key)
{
    Chord& last = chords.back();
    // Acts only in a minor-type key whose last chord has the tonic root; the quality is not
    // checked, so a tonic seventh becomes a major seventh.
    if (!modeIsMinorish(key.mode) ||
        normalisePitchClass(last.root) != normalisePitchClass(key.tonic))
        return false;
    last.quality =
        qualityHasSeventh(last.quality) ? ChordQuality::MajorSeventh : ChordQuality::Major;
    last.inversion = 0;
    last = withRoman(std::move(last), key);
    return true;
}

} // namespace

bool applyDevice(std::vector<Chord>& chords, HarmonicDevice device, const Key& key, Rng& rng)
{
    // Lists under two chords are refused before any device runs; with exactly two, only the
    // Picardy third can act, since every other device needs a middle slot or three chords.
    if (chords.size() < 2)
        return false;
    switch (device)
    {
    case HarmonicDevice::BorrowedFour:
        return applyBorrowedFour(chords, key, rng);
    case HarmonicDevice::BorrowedFlatSix:
        return applyBorrowedFlatSix(chords, key, rng);
    case HarmonicDevice::Neapolitan:
        return applyNeapolitan(chords, key);
    case HarmonicDevice::SecondaryDominant:
        return applySecondaryDominant(chords, key, rng);
    case HarmonicDevice::TritoneSubstitution:
        return applyTritoneSubstitution(chords, key, rng);
    case HarmonicDevice::PassingDiminished:
        return applyPassingDiminished(chords, key, rng);
    case HarmonicDevice::PicardyThird:
        return applyPicardyThird(chords, key);
    }
    // Reached only for a value outside the enumeration, after the switch falls through.
    return false;
}

} // namespace lumvey

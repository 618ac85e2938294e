#pragma once

#include "core/Chord.h"
#include "core/ChordQuality.h"
#include "core/Key.h"
#include "core/Rng.h"

#include <optional>
#include <vector>

namespace lumvey
{

// The role a chord plays in its key. functionOf returns it as a plain int so it can travel in
// scores and tables; the values must not change.
enum class HarmonicFunction : int
{
    Tonic = 0,
    Subdominant = 1,
    Dominant = 2,
    None = 3,
};

// The first degree 0..6 whose diatonic triad has the chord's root; only the root is compared.
std::optional<int> diatonicDegree(const Chord& chord, const Key& key);
int functionOf(const Chord& chord, const Key& key);
// The key's own seventh chord on this root with the same kind of third, else a plain major or
// minor seventh.
ChordQuality diatonicSeventhFor(const Chord& chord, const Key& key);

// Substitutions. Those taking an Rng draw from it in a fixed order; equal generator states give
// equal chords.
Chord relativeSubstitute(const Chord& chord, const Key& key, Rng& rng);
Chord secondaryDominantOf(const Chord& target, const Key& key);
Chord tritoneSubstitute(const Chord& chord, const Key& key);
Chord modalInterchange(const Chord& chord, const Key& key, Rng& rng);
Chord neapolitanChord(const Key& key, bool seventh);
Chord recolour(const Chord& chord, const Key& key, Rng& rng);

// How interesting a chord list sounds, 0..1: variety, colour outside the key, rich chords,
// root motion and cadence, marked down for stock openings and a half repeated verbatim.
double harmonicInterest(const std::vector<Chord>& chords, const Key& key);

// The chord with its roman label recomputed for the key.
Chord withRoman(Chord chord, const Key& key);

} // namespace lumvey

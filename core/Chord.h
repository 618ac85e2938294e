#pragma once

#include "core/ChordQuality.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvey
{

struct Chord
{
    int root = 0; // pitch class
    ChordQuality quality = ChordQuality::Major;
    int inversion = 0;            // n raises the n lowest tones of the shape an octave
    bool inversionPinned = false; // chosen by the user: the voicer keeps it
    std::optional<int> slashBass; // pitch class played below the chord
    std::string roman;            // label relative to the sequence's key; empty = not computed

    // root + each interval, in interval order, duplicates kept; the slash bass is not added.
    std::vector<int> pitchClasses() const;
    int noteCount() const;
    std::string symbol(bool preferFlats) const;

    friend bool operator==(const Chord&, const Chord&) = default;
};

// Chords compare as the user hears them: the roman-numeral label is only a caption.
bool soundsTheSame(const Chord& a, const Chord& b);

} // namespace lumvey

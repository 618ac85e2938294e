#pragma once

#include "core/Chord.h"
#include "core/Sequence.h"
#include "core/Voicing.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumvey
{

// Chooses the MIDI notes of a chord: the style's shape in every allowed inversion and octave,
// costed for register, smoothness from `previous` (may be null), spacing and spread; the cheapest
// wins, then a slash bass is added below when it is not already the lowest note. The notes are
// ascending, distinct and within 0..127.
Voicing voiceChord(const Chord& chord, const Voicing* previous, const VoicingOptions& options);

// Voices the chords of one progression one after another with one set of options, as voiceChord
// does. A long progression repeats itself, the same chord after the same notes again and again,
// so a chord that follows notes it followed before is given the notes it was given then, without
// the search (up to a bound on what is kept, for a progression that never repeats).
class ChordVoicer
{
public:
    explicit ChordVoicer(const VoicingOptions& options);

    // voiceChord's notes for the chord after `previous` (may be null); valid until the next call.
    const Voicing& voice(const Chord& chord, const Voicing* previous);

private:
    struct Hash
    {
        std::size_t operator()(const std::vector<int>& key) const;
    };

    VoicingOptions options;
    // Keyed on what voiceChord reads of the chord and of the notes before it.
    std::unordered_map<std::vector<int>, Voicing, Hash> voiced;
    std::vector<int> key;
    Voicing latest;
};

// Voices every chord step in order, each against the one before it. Steps with drawn notes keep
// them (and lead the next chord); rests lose their notes.
void revoiceSequence(Sequence& sequence, const VoicingOptions& options);

std::string_view voicingStyleName(VoicingStyle style);
std::vector<VoicingStyle> allVoicingStyles();

} // namespace lumvey

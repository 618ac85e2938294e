#pragma once

#include "core/Genre.h"
#include "core/HarmonicDevice.h"
#include "core/Key.h"
#include "core/Sequence.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumvey
{

// The most chords one progression holds, however it was asked for or answered.
constexpr int chordLimit = 32;

// One request for a progression: what the prompt asked for, completed with the host's
// conditions. Each main value carries a flag telling whether the user fixed it (binding) or
// the system chose it (a suggestion).
struct GenerationSpec
{
    std::string prompt;
    std::string presetId; // empty: use the genre engine
    Key key;
    Genre genre = Genre::Pop;
    int chordCount = 4;
    int bars = 0; // 0 = not set, otherwise 1..64
    int bpm = 110;
    TimeSignature timeSignature;
    bool sevenths = false;
    bool ninths = false;
    bool sus = false;
    bool diminished = false;
    bool borrowed = false;
    bool inversions = false;
    bool moodSevenths = false; // implied by a mood word, not asked for
    bool moodNinths = false;
    bool moodSus = false;
    double density = 1.0; // chords per bar relative to the genre's harmonic rhythm
    std::vector<HarmonicDevice> devices;
    std::uint64_t seed = 0;
    int take = 0;
    bool tonicStated = false;
    bool modeStated = false;
    bool genreStated = false;
    bool chordCountStated = false;
    bool barsStated = false;
    bool bpmStated = false;
    bool timeSignatureStated = false;

    // Fills what the prompt left open from the host's length, tempo and metre; chords <= 0
    // means "Auto", which derives the count from the genre's harmonic rhythm.
    void applyConditions(int hostBars, int hostBpm, TimeSignature hostTimeSignature, int chords);
    // Takes tonic and mode from a locked scale, each only where the prompt did not name it.
    void applyScale(const Key& lockedKey);
    // The key as far as the user stated it: "Eb major", "Eb", "dorian" or empty.
    std::string statedKey() const;

    friend bool operator==(const GenerationSpec&, const GenerationSpec&) = default;
};

// The metres the system plays: numerator 1..16 over 2, 4, 8 or 16.
bool isAllowedTimeSignature(const TimeSignature& timeSignature);

// 64-bit FNV-1a over the bytes of the text, with no normalisation.
std::uint64_t hashText(std::string_view text);

} // namespace lumvey

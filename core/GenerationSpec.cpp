/*
 * Completes a generation request. The host's length, tempo and metre fill what the prompt left
 * open, a locked scale fills tonic and mode, and the chord count follows from the bars and the
 * genre's harmonic rhythm. Each Stated flag is set once its value is filled, so a later call keeps
 * bars, tempo, metre and key.
 */
#include "core/GenerationSpec.h"

#include "core/Genres.h"

#include <algorithm>
#include <cmath>

namespace lumvey
{

bool isAllowedTimeSignature(const TimeSignature& timeSignature)
{
    const int d = timeSignature.denominator;
    return timeSignature.numerator >= 1 && timeSignature.numerator <= 16 &&
           (d == 2 || d == 4 || d == 8 || d == 16);
}

void GenerationSpec::applyConditions(int hostBars, int hostBpm, TimeSignature hostTimeSignature,
                                     int chords)
{
    if (!barsStated)
        bars = std::clamp(hostBars, 1, 64);
    // Marked stated even when the value came from the host, so a later call does not replace it.
    barsStated = true;

    if (!bpmStated)
        bpm = std::clamp(hostBpm, lowestTempo, highestTempo);
    bpmStated = true;

    // A metre the system cannot play would only lead to divisions by zero further on, so the
    // request keeps the one it has.
    if (!timeSignatureStated && isAllowedTimeSignature(hostTimeSignature))
        timeSignature = hostTimeSignature;
    timeSignatureStated = true;

    // Shared evenly, this many chords keep every chord at or under 64 beats.
    const double beatsPerBar =
        isAllowedTimeSignature(timeSignature) ? timeSignature.beatsPerBar() : 4.0;
    // At least ceil(beatsPerBar × bars / 64) chords: 32 bars of 4 beats make 128 beats, so at
    // least 2 chords.
    const int minimumChords = std::max(1, static_cast<int>(std::ceil(beatsPerBar * bars / 64.0)));

    if (chordCountStated)
        return;

    if (chords > 0)
    {
        // An asked-for count is raised to that minimum, and otherwise capped at chordLimit.
        chordCount = chords < minimumChords ? minimumChords : std::min(chords, chordLimit);
        chordCountStated = true;
        return;
    }

    // barsPerChord is floored at 0.25 so the division stays finite. With density 1, 8 bars and 0.5
    // bars per chord, this gives 16 chords. The automatic path leaves chordCountStated false, so a
    // later call works the count out again.
    const double barsPerChord = std::max(genreSpec(genre).barsPerChord, 0.25);
    const int automatic =
        static_cast<int>(std::round(std::clamp(density, 0.25, 4.0) * bars / barsPerChord));
    chordCount = automatic < minimumChords ? minimumChords : std::min(automatic, chordLimit);
}

void GenerationSpec::applyScale(const Key& lockedKey)
{
    if (!tonicStated)
        key.tonic = normalisePitchClass(lockedKey.tonic);
    tonicStated = true;

    if (!modeStated)
        key.mode = lockedKey.mode;
    modeStated = true;
}

std::string GenerationSpec::statedKey() const
{
    if (tonicStated && modeStated)
        return keyName(key);
    if (tonicStated)
        return noteName(key.tonic, keyPrefersFlats(key));
    if (modeStated)
        return std::string(modeName(key.mode));
    return {};
}

std::uint64_t hashText(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text)
    {
        // Each byte is taken as unsigned, so a byte above 127 hashes the same whatever the
        // signedness of char.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace lumvey

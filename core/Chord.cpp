/*
 * Derives a chord's pitch classes, tone count and printed symbol from its root and quality, and
 * compares chords by how they sound rather than by their roman caption.
 */
#include "core/Chord.h"

#include "core/Key.h"

namespace lumvey
{

std::vector<int> Chord::pitchClasses() const
{
    auto pitchClasses = chordIntervals(quality);
    for (auto& pc : pitchClasses)
        pc = normalisePitchClass(root + pc);
    return pitchClasses;
}

int Chord::noteCount() const
{
    return static_cast<int>(chordIntervals(quality).size());
}

std::string Chord::symbol(bool preferFlats) const
{
    std::string text = noteName(root, preferFlats);
    text += qualitySymbolSuffix(quality);
    if (slashBass)
    {
        text += '/';
        text += noteName(*slashBass, preferFlats);
    }
    return text;
}

bool soundsTheSame(const Chord& a, const Chord& b)
{
    // Compares every field except roman, so two chords that differ only in their caption count as
    // the same sound.
    return a.root == b.root && a.quality == b.quality && a.inversion == b.inversion &&
           a.inversionPinned == b.inversionPinned && a.slashBass == b.slashBass;
}

} // namespace lumvey

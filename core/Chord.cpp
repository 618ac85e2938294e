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

} // namespace lumvey

#pragma once

#include <vector>

namespace lumvey
{

// The concrete MIDI notes a chord plays: ascending, no duplicates.
struct Voicing
{
    std::vector<int> notes;

    friend bool operator==(const Voicing&, const Voicing&) = default;
};

enum class VoicingStyle : int
{
    Close = 0,
    Open = 1,
    Drop2 = 2,
    Shell = 3,
    Rootless = 4,
    Spread = 5,
};

struct VoicingOptions
{
    int rangeLow = 36;
    int rangeHigh = 72;
    VoicingStyle style = VoicingStyle::Close;
    bool addBassNote = false;
    int octaveShift = 0; // 12 semitones per step

    friend bool operator==(const VoicingOptions&, const VoicingOptions&) = default;
};

} // namespace lumvey

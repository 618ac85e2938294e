#pragma once

namespace lumvey
{

// The named progression devices of the composer. Stored in requests; values must not change.
enum class HarmonicDevice : int
{
    BorrowedFour = 0,
    BorrowedFlatSix = 1,
    Neapolitan = 2,
    SecondaryDominant = 3,
    TritoneSubstitution = 4,
    PassingDiminished = 5,
    PicardyThird = 6,
};

} // namespace lumvey

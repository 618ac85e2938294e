#pragma once

namespace lumvey
{

// Stored as an int in every sequence and in saved state: the values must not change.
enum class Genre : int
{
    Pop = 0,
    Rock = 1,
    MelodicHouse = 2,
    Lofi = 3,
    Jazz = 4,
    Cinematic = 5,
    Trance = 6,
    Ambient = 7,
    Rnb = 8,
    Blues = 9,
    Folk = 10,
};

} // namespace lumvey

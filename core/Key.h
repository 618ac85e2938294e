#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvey
{

// The fourteen scales a key can have. Values outside 0..13 behave as Major everywhere.
enum class Mode : int
{
    Major = 0,
    Dorian = 1,
    Phrygian = 2,
    Lydian = 3,
    Mixolydian = 4,
    Minor = 5,
    Locrian = 6,
    HarmonicMinor = 7,
    MelodicMinor = 8,
    PhrygianDominant = 9,
    MajorPentatonic = 10,
    MinorPentatonic = 11,
    Blues = 12,
    WholeTone = 13,
};

struct Key
{
    int tonic = 0; // pitch class, 0 = C
    Mode mode = Mode::Major;

    friend bool operator==(const Key&, const Key&) = default;
};

std::string_view modeName(Mode mode);
std::optional<Mode> modeFromName(std::string_view name);
std::vector<Mode> allModes();

// The real scale tones (5, 6 or 7 of them), ascending.
std::vector<int> scaleToneSemitones(Mode mode);
// The seven-degree parent table that everything thinking in degrees uses.
const std::array<int, 7>& modeDegreeSemitones(Mode mode);
bool modeIsMinorish(Mode mode);

// The tonic of the major key whose accidentals the key shares: C for D dorian, E phrygian dominant
// and A minor, F for C blues.
int relativeMajorTonic(const Key& key);

int normalisePitchClass(int pitchClass);
bool keyPrefersFlats(const Key& key);
std::string keyName(const Key& key);
std::string noteName(int pitchClass, bool preferFlats);
std::string midiNoteName(int midiNote, bool preferFlats);
std::optional<int> pitchClassFromName(std::string_view name);

std::vector<int> scalePitchClasses(const Key& key);
std::vector<int> scaleTonePitchClasses(const Key& key);
bool isInScale(const Key& key, int pitchClass);
// Semitones above the tonic of a 0-based degree; degrees beyond 0..6 reach other octaves.
int degreeSemitones(Mode mode, int degree);

} // namespace lumvey

#pragma once

#include "core/Genre.h"
#include "core/Key.h"
#include "core/RhythmPatterns.h"
#include "core/Voicing.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvey
{

// One named pass of roman numerals the composer can start from, with its weight in the
// composer's weighted choice.
struct ProgressionTemplate
{
    std::vector<std::string> romans;
    double weight = 1.0;
    std::string_view name;
};

// Whether a template is written from a minor tonic: the chord it names on its tonic has a minor
// third. A template that never names its tonic is written from a major one when all its roots lie
// on the major scale ("vi V IV V"), else from a minor one ("iv7 bVII7 bIIImaj7 bVImaj7").
bool templateHasMinorTonic(const ProgressionTemplate& progression);

// The key whose tonic a template's numerals are measured from when it is played in `key`: the key
// itself when the template's tonic has the key's colour, else the key's relative major or minor,
// so that "vi IV I V" in A minor gives Am F C G and "i bVI bIII bVII" in C major gives Am F C G.
// Relative keys share the key's accidentals: D dorian reads major templates from C, C mixolydian
// reads minor templates from D.
Key templateKey(const ProgressionTemplate& progression, const Key& key);

// The composer's settings for one genre.
struct GenreSpec
{
    Genre id = Genre::Pop;
    std::string_view name;
    double seventhChance = 0.0;
    double ninthChance = 0.0;
    double susChance = 0.0;
    double sixthChance = 0.0;
    double inversionChance = 0.0;
    double passingChance = 0.0;
    Mode defaultMode = Mode::Major;
    int bpmMin = 100;
    int bpmMax = 120;
    VoicingStyle voicingStyle = VoicingStyle::Close;
    int registerLow = 36; // MIDI notes
    int registerHigh = 72;
    double barsPerChord = 1.0;
    RhythmPattern rhythm = RhythmPattern::Even;
    double rhythmAmount = 0.0;
    double borrowedChance = 0.0;
    double secondaryDominantChance = 0.0;
    double interestTarget = 0.0; // harmonic-interest score at which an attempt is accepted
    std::vector<ProgressionTemplate> templates;
};

// The genre's row; a value outside the enumeration gives the Pop row.
const GenreSpec& genreSpec(Genre genre);
std::string_view genreName(Genre genre);

// Recognises one word (any case, no trimming) as a genre name (second = true) or a word that
// only hints at a genre (second = false).
std::optional<std::pair<Genre, bool>> genreFromKeyword(std::string_view word);

} // namespace lumvey

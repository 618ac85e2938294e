#pragma once

#include "core/GenerationSpec.h"
#include "core/Genre.h"
#include "core/Key.h"
#include "core/Sequence.h"
#include "core/Voicing.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumvey
{

// One chord of a preset's pattern.
struct PresetChord
{
    std::string roman;   // plain ASCII roman numeral read against the preset's key, e.g. "bVII"
    double bars = 1.0;   // length; only the proportions and the pattern's total matter
    int bassOffset = -1; // slash bass in semitones above the tonic (0..11), -1 for none
};

// A built-in named progression. The list order, the ids and the names are stored and shown
// elsewhere (menu item ids are list positions; saved sequences carry the id), so none of them
// may change.
struct ProgressionPreset
{
    std::string id;
    std::string name;
    std::string numerals; // display text only, never parsed
    std::string family;
    std::string description; // one sentence, shown as a tooltip
    Mode mode = Mode::Major;
    Genre genre = Genre::Pop;
    std::vector<PresetChord> chords;

    // The name followed by the numerals in parentheses, e.g. "Axis (I–V–vi–IV)".
    std::string label() const;
};

// The 43 presets in menu order; the same object on every call, built on first use.
const std::vector<ProgressionPreset>& progressionPresets();

// The preset whose id equals the text byte for byte, or null.
const ProgressionPreset* findPreset(std::string_view id);

// The preset's pattern in the request's tonic (always in the preset's own mode), repeated to
// fill the requested bars, varied at random from take 1 on, and voiced. Equal presets, requests
// and takes give equal sequences.
Sequence generatePresetProgression(const ProgressionPreset& preset, const GenerationSpec& request,
                                   const VoicingOptions& options);

} // namespace lumvey

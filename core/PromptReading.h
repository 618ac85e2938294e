#pragma once

#include "core/GenerationSpec.h"
#include "core/HarmonicDevice.h"
#include "core/Key.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvey
{

// What one mood word asks of a request.
struct MoodEffect
{
    std::optional<Mode> mode;
    bool sevenths = false;
    bool ninths = false;
    bool sus = false;
    int tempoDelta = 0; // added to a drawn tempo
    std::optional<HarmonicDevice> device;
};

std::optional<MoodEffect> moodFromWord(std::string_view word);

// A number word ("one".."twelve", "sixteen") or a word of ASCII digits; digit words too large
// for an int give the largest int.
std::optional<int> wordToNumber(std::string_view word);

// Reads a free-text prompt into a request: every value the text names is marked stated, the
// rest is filled from the genre and from draws seeded by the text. Accepts any text.
GenerationSpec parsePrompt(std::string_view text);

} // namespace lumvey

#pragma once

#include "core/GenerationSpec.h"
#include "core/Sequence.h"

#include <string>

namespace lumvey
{

// The texts sent to a language model. They are pure functions of their inputs, so equal
// requests give byte-identical texts: the answer cache keys on them.

// The fixed system prompt: the writer's role and craft.
std::string buildModelSystemPrompt();

// The chord-quality suffixes an answer may use, in quality order, joined by ", ".
std::string supportedQualityList();

// The user message: the answer's shape, the rules computed from the request, the request's
// facts, the progression being edited (when current holds steps) and the user's own words.
std::string buildModelInstruction(const GenerationSpec& spec, const Sequence* current);

} // namespace lumvey

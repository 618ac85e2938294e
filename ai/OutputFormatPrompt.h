#pragma once

#include <juce_core/juce_core.h>

namespace lumvey
{

// The system text every network provider sends: the caller's system prompt followed by a blank
// line and the sentence that asks for a bare JSON object; an empty prompt gives the sentence
// alone.
juce::String outputFormatSystemPrompt(const juce::String& systemPrompt);

} // namespace lumvey

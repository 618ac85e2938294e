#include "ai/OutputFormatPrompt.h"

namespace lumvey
{

juce::String outputFormatSystemPrompt(const juce::String& systemPrompt)
{
    const juce::String sentence =
        "You output a single JSON object and nothing else. No prose, no markdown fence.";
    if (systemPrompt.isEmpty())
        return sentence;
    return systemPrompt + "\n\n" + sentence;
}

} // namespace lumvey

#include "ai/OutputFormatPrompt.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

TEST(OutputFormatPrompt, AddsTheSentenceAfterABlankLine)
{
    const juce::String sentence =
        "You output a single JSON object and nothing else. No prose, no markdown fence.";
    struct Case
    {
        juce::String system;
        juce::String expected;
    };
    const std::vector<Case> cases{
        {"", sentence},
        {"Craft:\n", "Craft:\n\n\n" + sentence},
        {" ", " \n\n" + sentence},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outputFormatSystemPrompt(c.system), c.expected) << c.system;
}

} // namespace
} // namespace lumvey

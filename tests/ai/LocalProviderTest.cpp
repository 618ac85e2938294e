/*
 * Tests the offline provider: its fixed identity and model list, that fetch returns the same
 * successful JSON text for a given generation spec whatever model, key, prompts, streaming
 * callback or cancel flag the request carries, that this text validates back to exactly the
 * progression the local generator builds for that spec, and that testConnection reports success
 * for any key or model. symbolsOf reduces a sequence to its chord symbols so two sequences can be
 * compared step by step.
 */
#include "ai/LocalProvider.h"

#include "ai/ProviderText.h"
#include "core/LocalGenerator.h"
#include "core/ModelAnswerValidation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumvey
{
namespace
{

// Renders each step as its chord symbol, spelled with flats when the sequence's key prefers them,
// or "-" for a step without a chord, so two sequences compare by content.
std::vector<std::string> symbolsOf(const Sequence& sequence)
{
    std::vector<std::string> symbols;
    for (const auto& step : sequence.steps)
        symbols.push_back(step.chord ? step.chord->symbol(keyPrefersFlats(sequence.key)) : "-");
    return symbols;
}

TEST(LocalProviderTest, NamesItselfAsTheOfflineRulesEngine)
{
    LocalProvider provider;
    EXPECT_EQ(provider.id(), "local");
    EXPECT_EQ(provider.displayName(), "Built-in (offline)");
    EXPECT_FALSE(provider.requiresNetwork());
    EXPECT_FALSE(provider.requiresKey());
    EXPECT_EQ(provider.availableModels(), juce::StringArray{"rules-engine"});
    EXPECT_EQ(provider.defaultModel(), "rules-engine");
}

// Whatever else the request holds, the reply depends on the generation request alone, never streams
// and is never refused, not even when the cancel flag is already up.
TEST(LocalProviderTest, AnswersFromTheSpecAloneWhateverElseTheRequestHolds)
{
    GenerationSpec spec;
    spec.genre = Genre::Jazz;
    spec.seed = 2024;
    // Counts onText calls across all cases; it must stay zero because the provider never streams,
    // even when a callback is set.
    int streamed = 0;

    struct Case
    {
        const char* what;
        juce::String model;
        juce::String apiKey;
        juce::String prompt;
        bool cancelled;
        bool streaming;
    };
    const std::vector<Case> cases = {
        {"bare request", "", "", "", false, false},
        {"streaming with no model or key", "", "", "", false, true},
        {"cancel already set", "rules-engine", "", "", true, true},
        {"other model, key and prompts", "gpt-5", "sk-123456789", "ignored", false, false},
    };
    // Holds the first case's reply text so every later case is compared against it byte for byte.
    std::optional<juce::String> firstText;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProviderRequest request;
        request.spec = spec;
        request.model = c.model;
        request.apiKey = c.apiKey;
        request.userPrompt = c.prompt;
        request.systemPrompt = c.prompt;
        // A 1 ms timeout would cut short anything that waited; the offline reply must still arrive
        // whole.
        request.timeoutMs = 1;
        if (c.streaming)
            request.onText = [&](const std::string&)
            {
                ++streamed;
            };
        // Raised only in the "cancel already set" case, which must still get an ok reply.
        std::atomic<bool> cancel{c.cancelled};

        LocalProvider provider;
        const auto reply = provider.fetch(request, cancel);
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.errorKind, 0);
        EXPECT_EQ(reply.error, "");
        EXPECT_EQ(reply.model, "rules-engine");
        EXPECT_TRUE(reply.text.startsWith("{"));
        if (!firstText)
            firstText = reply.text;
        EXPECT_EQ(reply.text, *firstText) << "byte-identical for equal specs";
    }
    EXPECT_EQ(streamed, 0);
}

// The reply reads back, through the validator the worker uses, as the progression the built-in
// composer makes for the generation request, with nothing to repair (so its label shows no fixes).
TEST(LocalProviderTest, ReplyReadsBackAsTheComposersProgression)
{
    for (const auto genre : {Genre::Pop, Genre::Jazz, Genre::Trance, Genre::Blues})
        for (const std::uint64_t seed : {1ull, 99ull, 123456789ull})
        {
            SCOPED_TRACE(std::to_string(static_cast<int>(genre)) + "/" + std::to_string(seed));
            GenerationSpec spec;
            spec.genre = genre;
            spec.seed = seed;
            // Only seed 99 states bars and chord count, so each genre is checked both with and
            // without stated constraints.
            if (seed == 99)
            {
                // A stated length and count bind both the composer and the validator.
                spec.bars = 8;
                spec.barsStated = true;
                spec.chordCount = 6;
                spec.chordCountStated = true;
            }
            ProviderRequest request;
            request.spec = spec;
            std::atomic<bool> cancel{false};
            const auto reply = LocalProvider().fetch(request, cancel);

            const auto voicing = voicingOptionsForSpec(spec);
            const auto composed = generateLocalProgression(spec, voicing);
            const auto read = validateModelProgression(reply.text.toStdString(), spec, voicing);
            // A status of 2 stops this case and prints the validator's error; the next check
            // demands status 0 and otherwise shows the first repair's text.
            ASSERT_NE(read.status, 2) << read.error;
            EXPECT_EQ(read.status, 0) << (read.repairs.empty() ? "" : read.repairs[0].text);
            EXPECT_EQ(symbolsOf(read.sequence), symbolsOf(composed));
            EXPECT_DOUBLE_EQ(read.sequence.totalBeats(), composed.totalBeats());
            EXPECT_EQ(read.sequence.bpm, composed.bpm);
        }
}

TEST(LocalProviderTest, ConnectionTestAlwaysSucceeds)
{
    // One case has an empty key and model, the other an arbitrary key and a different model; both
    // must get the same fixed reply.
    for (const auto& [key, model] : std::vector<std::pair<juce::String, juce::String>>{
             {"", ""}, {"sk-anything-12345678", "gpt-5"}})
    {
        // The cancel flag starts raised and a timeout of 0 is passed, yet success is still
        // expected.
        std::atomic<bool> cancel{true};
        const auto reply = LocalProvider().testConnection(key, model, 0, cancel);
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.model, "rules-engine");
        EXPECT_EQ(reply.text, "{\"ok\":true}");
        EXPECT_EQ(reply.errorKind, 0);
        EXPECT_EQ(reply.error, "");
    }
}

} // namespace
} // namespace lumvey

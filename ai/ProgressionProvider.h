#pragma once

#include "core/GenerationSpec.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <string>

namespace lumvey
{

// What went wrong with a provider call; the values are shared with the HTTP poster and the
// worker's message table.
enum class ProviderErrorKind : int
{
    None = 0,
    NoKey = 1,       // a key is required and none was given: nothing was sent
    Unreachable = 2, // no response stream could be opened
    KeyRejected = 3, // HTTP 401 or 403
    RateLimited = 4, // HTTP 429
    BadResponse = 5, // any other failure status, unreadable body, error object, empty answer
    TimedOut = 6,    // reported by the worker only
    Cancelled = 7,   // the cancel flag was set before or during the request
};

// The kind as the int that results carry (and the worker's message table reads).
constexpr int errorKindValue(ProviderErrorKind kind)
{
    return static_cast<int>(kind);
}

// One generation request as a provider sees it.
struct ProviderRequest
{
    using TextReader = std::function<void(const std::string&)>;

    GenerationSpec spec;     // only the built-in provider reads it
    juce::String userPrompt; // the instruction sent as the user message
    juce::String systemPrompt;
    juce::String model;  // empty: the provider's default model
    juce::String apiKey; // may be empty
    int timeoutMs = 30000;
    // Set: stream the reply and call this on the generation thread with the whole reply text
    // received so far (UTF-8) each time more arrives; each text extends the one before.
    TextReader onText;
};

struct ProviderResponse
{
    bool ok = false;
    juce::String text;  // the reply when ok
    juce::String error; // the user-facing message when not ok
    int errorKind = errorKindValue(ProviderErrorKind::None);
    juce::String model; // the model the request went to, also on failure
    // With ok: the service stopped at its output limit, so text is the answer as far as it came.
    bool cutOff = false;
};

// Turns one request into a model's reply text. Providers hold no state: the worker makes one per
// job, calls it once on its own thread and destroys it. Calls block until the exchange is over and
// report every outcome, cancellation included, through their result; they never throw.
class ProgressionProvider
{
public:
    virtual ~ProgressionProvider();

    virtual juce::String id() const = 0;
    virtual juce::String displayName() const = 0;
    virtual bool requiresNetwork() const = 0;
    // Defaults to requiresNetwork: only the local Ollama server needs the network but no key.
    virtual bool requiresKey() const;
    virtual juce::StringArray availableModels() const = 0;
    virtual juce::String defaultModel() const = 0;

    // One generation; streams through request.onText when it is set.
    virtual ProviderResponse fetch(const ProviderRequest& request, std::atomic<bool>& cancel) = 0;
    // A minimal request that proves key, model and service work; never streams.
    virtual ProviderResponse testConnection(const juce::String& apiKey, const juce::String& model,
                                            int timeoutMs, std::atomic<bool>& cancel) = 0;
};

} // namespace lumvey

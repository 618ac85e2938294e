#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace lumvey
{

// The one place where a generation request leaves the machine: a blocking HTTP POST with the
// caller's headers, a connection time-out, a cancel flag honoured at every stage, optional
// piecewise reading for streamed replies, and a fixed mapping from the outcome to an error kind
// and a message for the user. Runs on the generation worker thread.
class HttpPoster
{
public:
    struct Result
    {
        bool ok = false; // a response with status 1..399 arrived and the cancel flag is clear
        int status = 0;  // 0 when no response arrived
        // Kept on failure too, so the service's own message can be shown; of a cancelled
        // exchange only the first 64 KiB are kept.
        juce::String body;
        int errorKind = 0; // a ProviderErrorKind, as errorKindValue gives it
        juce::String error;
    };

    // Called with each piece (at most 4096 bytes) of a successful response as it arrives; the
    // bytes are valid only during the call.
    using ChunkReader = std::function<void(const char* bytes, int count)>;

    // An answer body beyond this size is refused as a bad response.
    static constexpr int maxBodyBytes = 8 * 1024 * 1024;

    // A request that carries anything beyond "Content-Type" (a key, typically) follows a redirect
    // only to the same origin (scheme, host and port). The cancel flag is only read; it is seen
    // within a few tens of milliseconds at every stage, decoding a large body included.
    static Result post(const juce::String& url, const juce::String& body,
                       const juce::StringPairArray& headers, int timeoutMs,
                       std::atomic<bool>& cancel, const ChunkReader& onChunk = {});
};

} // namespace lumvey

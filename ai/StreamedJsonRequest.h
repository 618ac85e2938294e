#pragma once

#include "ai/HttpPoster.h"
#include "ai/ProgressionProvider.h"
#include "core/JsonValue.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvey
{

// One request to a model service that answers in JSON, whole or streamed as server-sent
// events: the path every hosted provider shares. The key check, the headers, the stream
// reading, the post, the failure mapping and the checks of the answer are made here; a provider
// fills in its address, body and extra headers, and reads its own events and replies through a
// StreamedJsonReader.
struct StreamedJsonRequest
{
    juce::String serviceName; // names the service in messages: "<name>: <the service's message>"
    juce::String keyOwner;    // "No <keyOwner> key. Add one in Settings."
    bool keyRequired = true;
    juce::String apiKey;
    juce::String model; // reported with the response, also on failure
    juce::String url;
    juce::StringPairArray headers; // sent after "Content-Type: application/json"
    std::string body;              // UTF-8 JSON
    int timeoutMs = 30000;
    // The stop reason with which the service says it reached the output limit (none: never).
    std::string cutOffReason;
};

// What a reply has said so far.
struct ServiceAnswer
{
    std::string text;       // the answer text as collected
    std::string stopReason; // the last reason the service gave for stopping
    // The message of an error the service reported inside a streamed reply.
    std::optional<std::string> streamError;
};

// What a service's replies differ in. One object serves one request, so it may keep state.
class StreamedJsonReader
{
public:
    virtual ~StreamedJsonReader();

    // One event of a streamed reply, read as JSON (events that are not JSON never arrive).
    // Returns the text to show when it has grown, else nullptr.
    virtual const std::string* readEvent(const JsonValue& event, ServiceAnswer& answer) = 0;
    // A line of a streamed reply that is not a "data:" line.
    virtual void readOtherLine(std::string_view line);
    // The stream ended; unfinished holds what came after its last line feed.
    virtual void endStream(std::string_view unfinished, ServiceAnswer& answer);

    // A whole reply, read as JSON and holding no error message. Returns the failure message
    // when the reply has no place for an answer.
    virtual std::optional<juce::String> readWhole(const JsonValue& reply,
                                                  ServiceAnswer& answer) = 0;

    // The exchange failed with the poster's reading in response; a service whose status means
    // something else there rewrites it.
    virtual void readFailure(const HttpPoster::Result& posted, ProviderResponse& response);

    // Why the answer read is none (a refusal, a withheld answer), before an empty one is
    // reported as such.
    virtual std::optional<juce::String> withheldReason(const ServiceAnswer& answer) const;
    // The answer's text as handed on.
    virtual std::string finalText(const ServiceAnswer& answer) const;
};

// Runs the request; streams through onText when it is set. Never throws.
ProviderResponse sendStreamedJson(const StreamedJsonRequest& request, StreamedJsonReader& reader,
                                  std::atomic<bool>& cancel,
                                  const ProviderRequest::TextReader& onText);

// The message of a service error object, {"error": {"message": ...}}, or null.
const JsonValue* serviceErrorMessage(const JsonValue& value);

} // namespace lumvey

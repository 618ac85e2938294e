/*
 * Runs one JSON request to a model service and turns the reply into a ProviderResponse.
 * sendStreamedJson checks the key and builds the headers. When onText is set, it feeds streamed
 * chunks through ServerSentEventLines to the reader's readEvent and forwards grown text to onText;
 * otherwise it parses the whole body and hands it to readWhole. The default hooks here make every
 * reader method but readEvent and readWhole optional. An error reported inside a reply, or a
 * withheld or empty answer, ends as a BadResponse failure, while a failed post keeps the poster's
 * error kind.
 */
#include "ai/StreamedJsonRequest.h"

#include "ai/ProviderText.h"
#include "ai/ServerSentEvents.h"

namespace lumvey
{

StreamedJsonReader::~StreamedJsonReader() = default;

void StreamedJsonReader::readOtherLine(std::string_view) {}

void StreamedJsonReader::endStream(std::string_view, ServiceAnswer&) {}

void StreamedJsonReader::readFailure(const HttpPoster::Result&, ProviderResponse&) {}

// Withholds nothing by default, so only an empty text fails the answer.
std::optional<juce::String> StreamedJsonReader::withheldReason(const ServiceAnswer&) const
{
    return std::nullopt;
}

std::string StreamedJsonReader::finalText(const ServiceAnswer& answer) const
{
    // Hands on the collected text unchanged by default.
    return answer.text;
}

const JsonValue* serviceErrorMessage(const JsonValue& value)
{
    const auto* error = value.find("error");
    // Both levels must be present: an "error" with no "message" counts as no error.
    return error != nullptr ? error->find("message") : nullptr;
}

ProviderResponse sendStreamedJson(const StreamedJsonRequest& request, StreamedJsonReader& reader,
                                  std::atomic<bool>& cancel,
                                  const ProviderRequest::TextReader& onText)
{
    ProviderResponse response;
    response.model = request.model;
    const auto& name = request.serviceName;
    // Each failure found after a successful post is a BadResponse, returned with the model already
    // set.
    auto fail = [&response](juce::String message)
    {
        response.errorKind = errorKindValue(ProviderErrorKind::BadResponse);
        response.error = std::move(message);
        return response;
    };

    // Checked before anything is sent, so a missing key costs no network call.
    if (request.keyRequired && request.apiKey.isEmpty())
    {
        response.errorKind = errorKindValue(ProviderErrorKind::NoKey);
        response.error = "No " + request.keyOwner + " key. Add one in Settings.";
        return response;
    }

    juce::StringPairArray headers; // keys compared ignoring case
    headers.set("Content-Type", "application/json");
    // addArray sets each entry, so a provider header named Content-Type in any case replaces the
    // default.
    headers.addArray(request.headers);

    // Stream state for this one request.
    ServerSentEventLines lines;
    ServiceAnswer answer;
    HttpPoster::ChunkReader chunkReader;
    // Without onText the chunk reader stays empty and the body is read whole once the post
    // returns.
    const bool streaming = static_cast<bool>(onText);
    if (streaming)
    {
        chunkReader = [&](const char* bytes, int count)
        {
            lines.append(
                bytes, count,
                [&](std::string_view payload)
                {
                    const auto event = JsonValue::parse(payload);
                    if (!event)
                        return;
                    // An error event is recorded, not shown; later events are still read, and the
                    // last error recorded fails the request after the post.
                    if (const auto* message = serviceErrorMessage(*event))
                    {
                        answer.streamError = message->asString("");
                        return;
                    }
                    // onText is called only when the reader reports that the shown text grew.
                    if (const auto* shown = reader.readEvent(*event, answer))
                        onText(*shown);
                },
                [&](std::string_view line) { reader.readOtherLine(line); });
        };
    }

    const auto posted = HttpPoster::post(request.url, fromUtf8(request.body), headers,
                                         request.timeoutMs, cancel, chunkReader);
    if (!posted.ok)
    {
        response.errorKind = posted.errorKind;
        response.error = posted.error;
        // Runs after the poster's reading is copied in, so the reader may rewrite the kind and the
        // message.
        reader.readFailure(posted, response);
        return response;
    }

    if (streaming)
    {
        // The bytes after the last line feed reach the reader here, so a final event with no line
        // end can still be read.
        reader.endStream(lines.unfinishedLine(), answer);
        if (answer.streamError)
            return fail(name + ": " + fromUtf8(*answer.streamError));
    }
    else
    {
        // The error check comes before readWhole, which expects a reply that holds no error
        // message.
        const auto parsed = JsonValue::parse(posted.body.toStdString());
        if (!parsed)
            return fail(name + " returned a body that was not JSON.");
        if (const auto* message = serviceErrorMessage(*parsed))
            return fail(name + ": " + fromUtf8(message->asString("")));
        if (auto noAnswer = reader.readWhole(*parsed, answer))
            return fail(std::move(*noAnswer));
    }

    // Checked before emptiness, so a refusal is reported by its reason rather than as an empty
    // answer.
    if (auto withheld = reader.withheldReason(answer))
        return fail(std::move(*withheld));
    if (answer.text.empty())
        return fail(name + " returned an empty answer.");

    response.ok = true;
    response.text = fromUtf8(reader.finalText(answer));
    // An empty cutOffReason never matches, so such a request is never reported as cut off.
    response.cutOff = !request.cutOffReason.empty() && answer.stopReason == request.cutOffReason;
    return response;
}

} // namespace lumvey

#include "ai/HttpPoster.h"

#include "ai/AddressHost.h"
#include "ai/HttpDebugLog.h"
#include "ai/HttpTransfer.h"
#include "ai/ProgressionProvider.h"
#include "ai/SettingsFolder.h"
#include "core/JsonValue.h"

#include <algorithm>
#include <cstddef>

namespace lumvey
{
namespace
{

constexpr std::size_t pieceBytes = 4096;
// Bodies are turned into text a slice at a time, so that a cancel is seen between slices.
constexpr std::size_t decodeSliceBytes = 256 * 1024;
// What is kept of the body of a cancelled exchange: nobody reads it, so only its start is
// decoded, which costs the same for any size.
constexpr std::size_t cancelledBodyBytes = 64 * 1024;

bool continuesCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The bytes as the framework's text conversion reads them (UTF-8, honouring byte-order marks),
// or an empty text when the cancel flag turns up set between two slices.
juce::String decodeBody(const std::string& bytes, const std::atomic<bool>& cancel)
{
    const auto* data = bytes.data();
    const auto size = bytes.size();
    const bool plainUtf8 = size > decodeSliceBytes &&
                           !juce::CharPointer_UTF16::isByteOrderMarkBigEndian(data) &&
                           !juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(data) &&
                           !juce::CharPointer_UTF8::isByteOrderMark(data) &&
                           juce::CharPointer_UTF8::isValidString(data, static_cast<int>(size));
    if (!plainUtf8)
        return juce::String::createStringFromData(data, static_cast<int>(size));

    juce::String text;
    text.preallocateBytes(size);
    std::size_t start = 0;
    while (start < size)
    {
        if (cancel.load())
            return {};
        std::size_t end = std::min(size, start + decodeSliceBytes);
        while (end < size && continuesCharacter(data[end]))
            ++end; // never split a character
        text +=
            juce::String(juce::CharPointer_UTF8(data + start), juce::CharPointer_UTF8(data + end));
        start = end;
    }
    return text;
}

// The start of a cancelled exchange's body, cut before a character that would be split.
juce::String cancelledBody(const std::string& bytes)
{
    std::size_t end = std::min(bytes.size(), cancelledBodyBytes);
    while (end > 0 && end < bytes.size() && continuesCharacter(bytes[end]))
        --end;
    return juce::String::createStringFromData(bytes.data(), static_cast<int>(end));
}

bool carriesCredentials(const juce::StringPairArray& headers)
{
    for (const auto& key : headers.getAllKeys())
        if (!key.equalsIgnoreCase("Content-Type"))
            return true;
    return false;
}

juce::String statusError(int status, const juce::String& body, int& kind)
{
    const auto found = JsonValue::extractApiErrorMessage(body.toStdString());
    const auto message = juce::String::fromUTF8(found.data(), static_cast<int>(found.size()));
    const juce::String code(status);

    if (status == 401 || status == 403)
    {
        kind = errorKindValue(ProviderErrorKind::KeyRejected);
        return "That key was rejected (HTTP " + code + ")" +
               (message.isNotEmpty() ? ": " + message : ". Check the key in Settings.");
    }
    if (status == 429)
    {
        kind = errorKindValue(ProviderErrorKind::RateLimited);
        return "Rate limited by the provider (HTTP 429)" +
               (message.isNotEmpty() ? ": " + message : juce::String(". Try again shortly."));
    }
    if (status >= 1 && status <= 399)
    {
        kind = errorKindValue(ProviderErrorKind::None);
        return {};
    }
    kind = errorKindValue(ProviderErrorKind::BadResponse);
    return "The service returned HTTP " + code +
           (message.isNotEmpty() ? ": " + message : juce::String("."));
}

} // namespace

HttpPoster::Result HttpPoster::post(const juce::String& url, const juce::String& body,
                                    const juce::StringPairArray& headers, int timeoutMs,
                                    std::atomic<bool>& cancel, const ChunkReader& onChunk)
{
    Result result;
    if (cancel.load())
    {
        result.errorKind = errorKindValue(ProviderErrorKind::Cancelled);
        result.error = "Cancelled.";
        return result;
    }

    HttpTransferRequest request;
    request.method = "POST";
    request.url = url.toStdString();
    request.body = body.toStdString();
    request.headerLines.push_back("User-Agent: Lumvey/0.1");
    const auto& keys = headers.getAllKeys();
    const auto& values = headers.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        request.headerLines.push_back((keys[i] + ": " + values[i]).toStdString());
    request.timeoutMs = timeoutMs;
    request.maxRedirects = 3;
    request.sameOriginRedirectsOnly = carriesCredentials(headers);
    request.cancel = &cancel;
    request.maxBodyBytes = static_cast<std::size_t>(maxBodyBytes);

    HttpBodyReader reader;
    if (onChunk)
    {
        reader = [&](const char* bytes, std::size_t count, int status)
        {
            if (status < 200 || status > 299)
                return true; // error bodies are read in full but not handed on
            while (count > 0)
            {
                if (cancel.load())
                    return false;
                const auto piece = std::min(count, pieceBytes);
                onChunk(bytes, static_cast<int>(piece));
                bytes += piece;
                count -= piece;
            }
            return true;
        };
    }

    const auto outcome = performHttpTransfer(request, reader);
    // Messages name the bare host: never a user name or password the address carries.
    const auto host = hostOfAddress(url);

    if (outcome.responded)
    {
        result.status = outcome.status;
        // The flag is looked at before the body is decoded, and between slices of it, so a
        // cancel is seen promptly however large the body.
        bool cancelled = cancel.load() || outcome.end == HttpTransferEnd::Cancelled;
        if (!cancelled)
        {
            result.body = decodeBody(outcome.body, cancel);
            cancelled = cancel.load();
        }
        if (cancelled)
            result.body = cancelledBody(outcome.body);
        debugLogRequest(settingsFolder(), "POST", url,
                        "-> " + juce::String(result.status) + ", " +
                            juce::String(static_cast<juce::int64>(outcome.body.size())) + " bytes" +
                            (cancelled ? ", cancelled" : ""));

        if (cancelled)
        {
            result.errorKind = errorKindValue(ProviderErrorKind::Cancelled);
            result.error = "Cancelled.";
            return result;
        }

        switch (outcome.end)
        {
        case HttpTransferEnd::Broken:
            result.errorKind = errorKindValue(ProviderErrorKind::BadResponse);
            result.error =
                "The connection to " + host + " broke off before the answer was complete.";
            return result;
        case HttpTransferEnd::TooLarge:
            result.errorKind = errorKindValue(ProviderErrorKind::BadResponse);
            result.error = "The answer from " + host + " was larger than 8 MiB.";
            return result;
        case HttpTransferEnd::RedirectRefused:
            result.errorKind = errorKindValue(ProviderErrorKind::BadResponse);
            result.error = host + " redirected the request to " +
                           juce::String(outcome.refusedRedirectOrigin) +
                           "; it was not followed, so the key was not sent there.";
            return result;
        default:
            break;
        }

        result.error = statusError(result.status, result.body, result.errorKind);
        result.ok = result.errorKind == errorKindValue(ProviderErrorKind::None);
        return result;
    }

    const bool cancelled = cancel.load() || outcome.end == HttpTransferEnd::Cancelled;
    debugLogRequest(settingsFolder(), "POST", url,
                    juce::String("-> no stream (status 0") + (cancelled ? ", cancelled)" : ")"));
    if (cancelled)
    {
        result.errorKind = errorKindValue(ProviderErrorKind::Cancelled);
        result.error = "Cancelled.";
    }
    else
    {
        result.errorKind = errorKindValue(ProviderErrorKind::Unreachable);
        result.error = "Could not reach " + host +
                       ". Check your connection, or whether this host blocks plugin network "
                       "access.";
    }
    return result;
}

} // namespace lumvey

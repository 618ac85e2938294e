#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace lumvey
{

// One HTTP exchange driven directly through libcurl, so that received bytes reach the caller as
// they arrive (not in fixed-size lumps) and a cancel flag is seen within a few tens of
// milliseconds at every stage: resolving, connecting, waiting for a silent server, streaming.
struct HttpTransferRequest
{
    std::string method = "POST"; // "POST" (with body) or "GET"
    std::string url;
    std::string body;
    std::vector<std::string> headerLines; // "Name: value", sent in this order

    // Connection time-out, and also the longest silence tolerated once connected; 0 or less
    // leaves both unbounded.
    int timeoutMs = 0;
    // The longest the whole exchange may last, redirects included, however steadily bytes
    // arrive; 0 or less leaves it unbounded. Running out ends the exchange as a silence does.
    int totalTimeoutMs = 0;
    int maxRedirects = 3;

    // When set, a redirect is followed only to the same origin (scheme, host and port), so
    // headers that carry a key never travel to another server or over a downgraded scheme.
    bool sameOriginRedirectsOnly = false;

    const std::atomic<bool>* cancel = nullptr; // may be null
    std::size_t maxBodyBytes = 8u * 1024u * 1024u;
};

enum class HttpTransferEnd
{
    Complete,        // the final response arrived in full
    NoResponse,      // no response head arrived (refused, unknown host, time-outs, silence)
    Cancelled,       // the cancel flag was seen set
    Broken,          // the response started but the connection failed before its end
    TooLarge,        // the body grew beyond maxBodyBytes
    RedirectRefused, // a redirect pointed to another origin and was not followed
};

struct HttpTransferOutcome
{
    HttpTransferEnd end = HttpTransferEnd::NoResponse;
    bool responded = false; // the head of a final response arrived
    int status = 0;         // its HTTP status; 0 when none arrived
    std::string body;       // the bytes of the final response's body that were received
    // The origin of a redirect that was not followed: scheme and host, then ":" and the port
    // when the address named one.
    std::string refusedRedirectOrigin;
};

// Receives each piece of the final response's body as it arrives, with the response status.
// Returning false stops the transfer (it then ends as Cancelled).
using HttpBodyReader = std::function<bool(const char* bytes, std::size_t count, int status)>;

// Blocks until the exchange has ended one way or another; never throws on network errors.
HttpTransferOutcome performHttpTransfer(const HttpTransferRequest& request,
                                        const HttpBodyReader& onBody = {});

} // namespace lumvey

/*
 * Carries out one HTTP exchange with libcurl's multi interface and follows redirects itself.
 * performHttpTransfer runs one hop per address. Each runHop sets up fresh easy and multi handles
 * and drives them in short polls, so the cancel flag, the silence limit and the overall deadline
 * are checked between waits. The header and body callbacks share a Hop record with runHop: they
 * mark where a head ends and whether it is a redirect to follow, and they collect the body within
 * maxBodyBytes. When only same-origin redirects are allowed, each redirect target's origin is
 * checked against the first address's origin.
 */
#include "ai/HttpTransfer.h"

#include "core/AsciiText.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace lumvey
{
namespace
{

using Clock = std::chrono::steady_clock;

// How long one wait for socket activity may last before the cancel flag and the silence limit
// are looked at again.
constexpr int pollIntervalMs = 20;

// The function-local static makes curl_global_init run once per process, on the first transfer,
// even when threads call this at the same moment.
void ensureCurlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
}

// These deleters let unique_ptr release each libcurl handle and list on every return path.
struct EasyDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct MultiDeleter
{
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct UrlDeleter
{
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// A null cancel pointer means the request cannot be cancelled.
bool cancelRequested(const HttpTransferRequest& request)
{
    return request.cancel != nullptr && request.cancel->load();
}

struct Origin
{
    std::string scheme;
    std::string host;
    std::string port;       // the scheme's default port when the address names none
    std::string statedPort; // as the address names it; empty when it names none

    bool operator==(const Origin& other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }

    std::string text() const
    {
        return scheme + "://" + host + (statedPort.empty() ? "" : ":" + statedPort);
    }
};

// Scheme, host and ports are lower-cased so comparisons ignore case. There is no result when the
// address does not parse or lacks a scheme, a host or a port.
std::optional<Origin> originOf(const std::string& url)
{
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (handle == nullptr || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;

    auto part = [&](CURLUPart which, unsigned int flags = 0) -> std::optional<std::string>
    {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK || text == nullptr)
            return std::nullopt;
        std::string copy = lowerAscii(text);
        curl_free(text);
        return copy;
    };

    auto scheme = part(CURLUPART_SCHEME);
    auto host = part(CURLUPART_HOST);
    // CURLU_DEFAULT_PORT fills in the scheme's default when no port is named, while the call on
    // the next line fails in that case, which leaves statedPort empty.
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port)
        return std::nullopt;
    return Origin{*scheme, *host, *port, part(CURLUPART_PORT).value_or("")};
}

// The state of one request/response pair (one hop of a redirect chain).
struct Hop
{
    const HttpTransferRequest& request;
    const HttpBodyReader& onBody;
    CURL* easy = nullptr;
    // This is false on the last hop allowed, so a redirect there is kept as the final response.
    bool mayFollow = false;

    bool headEnded = false;    // the head of a non-informational response arrived
    bool sawLocation = false;  // the current head names a redirect target
    bool intermediate = false; // that response is a redirect we intend to follow
    int status = 0;
    std::string body;
    // The time is set at construction, so the silence limit also covers connecting and waiting for
    // the first byte.
    Clock::time_point lastActivity = Clock::now();
    bool cancelled = false;
    bool tooLarge = false;
};

// curl calls this once per header line, including the blank line that ends each head. Returning 0
// instead of total makes curl abort the transfer.
size_t receiveHeader(char* data, size_t size, size_t count, void* user)
{
    auto& hop = *static_cast<Hop*>(user);
    const size_t total = size * count;
    hop.lastActivity = Clock::now();

    if (cancelRequested(hop.request))
    {
        hop.cancelled = true;
        return 0;
    }

    const std::string_view line(data, total);
    if (line == "\r\n" || line == "\n")
    {
        long code = 0;
        curl_easy_getinfo(hop.easy, CURLINFO_RESPONSE_CODE, &code);
        // An informational head (100 Continue and the like) is followed by the real one.
        if (code >= 200)
        {
            hop.status = static_cast<int>(code);
            hop.headEnded = true;
            // A 302 with a Location line on a hop that may follow is intermediate. A 304 has no
            // Location line, so it counts as the final response.
            hop.intermediate = code >= 300 && code <= 399 && hop.sawLocation && hop.mayFollow;
        }
    }
    else if (line.size() >= 5 && line.substr(0, 5) == "HTTP/")
    {
        // The flag is reset here because an informational head may come before the real one on the
        // same hop.
        hop.sawLocation = false; // a new response head begins
    }
    else if (line.size() > 9 && lowerAscii(line.substr(0, 9)) == "location:")
    {
        hop.sawLocation = true;
    }
    return total;
}

size_t receiveBody(char* data, size_t size, size_t count, void* user)
{
    auto& hop = *static_cast<Hop*>(user);
    const size_t total = size * count;
    hop.lastActivity = Clock::now();

    if (cancelRequested(hop.request))
    {
        hop.cancelled = true;
        return 0;
    }
    if (hop.intermediate)
        return total; // the body of a redirect that will be followed is of no interest

    // The size is checked before appending, so the body never passes the cap. For example, with a
    // cap of 10, 8 bytes held and a 4-byte chunk, 12 > 10 ends the hop as TooLarge and keeps the 8
    // bytes.
    if (hop.body.size() + total > hop.request.maxBodyBytes)
    {
        hop.tooLarge = true;
        return 0;
    }
    hop.body.append(data, total);

    // The reader sees each chunk only after it has been stored.
    if (hop.onBody && !hop.onBody(data, total, hop.status))
    {
        hop.cancelled = true;
        return 0;
    }
    return total;
}

struct HopResult
{
    HttpTransferOutcome outcome;
    std::string redirectTo; // set when the response is a redirect to follow
};

HopResult runHop(const HttpTransferRequest& request, const std::string& url, bool mayFollow,
                 const HttpBodyReader& onBody, std::optional<Clock::time_point> deadline)
{
    HopResult result;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (easy == nullptr || multi == nullptr)
        return result;

    Hop hop{request, onBody};
    hop.easy = easy.get();
    hop.mayFollow = mayFollow;

    curl_slist* rawHeaders = nullptr;
    for (const auto& line : request.headerLines)
        rawHeaders = curl_slist_append(rawHeaders, line.c_str());
    // Without this curl would hold back larger bodies waiting for "100 Continue".
    rawHeaders = curl_slist_append(rawHeaders, "Expect:");
    // curl keeps only a pointer to this list, so it has to live until the transfer is removed from
    // the multi handle.
    std::unique_ptr<curl_slist, ListDeleter> headers(rawHeaders);

    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // With signals off, curl's time-outs work in threads other than the main one.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are left to performHttpTransfer, so each target can be checked before any header
    // is sent to it.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Every method but GET sends the body. CUSTOMREQUEST renames the POST for methods such as PUT.
    if (request.method == "GET")
    {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    else
    {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        // POSTFIELDS does not copy the bytes: request.body must stay unchanged until this function
        // returns.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        if (request.method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // This limit covers connecting only. The silence after connecting is measured in the loop
    // below.
    if (request.timeoutMs > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &receiveHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receiveBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);

    curl_multi_add_handle(multi.get(), h);

    bool stalled = false;
    for (;;)
    {
        int running = 0;
        curl_multi_perform(multi.get(), &running);
        // When running reaches 0, curl has finished the transfer. A callback that sets cancelled
        // or tooLarge has already made curl abort it.
        if (hop.cancelled || hop.tooLarge || running == 0)
            break;
        if (cancelRequested(request))
        {
            hop.cancelled = true;
            break;
        }
        const auto now = Clock::now();
        // With timeoutMs 30000, a hop whose last byte came 31 seconds ago ends as stalled, and so
        // does any hop once the shared deadline has passed.
        if ((request.timeoutMs > 0 &&
             now - hop.lastActivity > std::chrono::milliseconds(request.timeoutMs)) ||
            (deadline && now >= *deadline))
        {
            stalled = true;
            break;
        }
        // The poll returns on socket activity or after pollIntervalMs, whichever comes first.
        curl_multi_poll(multi.get(), nullptr, 0, pollIntervalMs, nullptr);
    }

    CURLcode code = CURLE_OK;
    bool done = false;
    int queued = 0;
    // After an early break no DONE message is queued, so done stays false.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
    {
        if (message->msg == CURLMSG_DONE)
        {
            done = true;
            code = message->data.result;
        }
    }

    std::string redirectTo;
    if (done && code == CURLE_OK && hop.intermediate)
    {
        char* location = nullptr;
        // Even with following switched off, curl resolves the Location value against the current
        // address into an absolute one.
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        if (location != nullptr)
            redirectTo = location;
    }
    curl_multi_remove_handle(multi.get(), h);

    auto& out = result.outcome;
    out.responded = hop.headEnded && !hop.intermediate;
    out.status = hop.headEnded ? hop.status : 0;
    out.body = std::move(hop.body);

    // The order sets priority. A cancel or size stop shows as a curl error too, but it is reported
    // as Cancelled or TooLarge. Other errors give Broken once a final head has arrived, and
    // NoResponse otherwise.
    if (hop.cancelled)
        out.end = HttpTransferEnd::Cancelled;
    else if (hop.tooLarge)
        out.end = HttpTransferEnd::TooLarge;
    else if (stalled || !done || code != CURLE_OK)
        out.end = out.responded ? HttpTransferEnd::Broken : HttpTransferEnd::NoResponse;
    else if (!redirectTo.empty())
        result.redirectTo = std::move(redirectTo);
    else if (!out.responded)
        out.end = HttpTransferEnd::NoResponse;
    else
        out.end = HttpTransferEnd::Complete;

    if (out.end == HttpTransferEnd::NoResponse)
        out.status = 0;
    return result;
}

} // namespace

HttpTransferOutcome performHttpTransfer(const HttpTransferRequest& request,
                                        const HttpBodyReader& onBody)
{
    ensureCurlReady();

    // Every hop is compared with the first address's origin, not with the hop before it.
    const auto firstOrigin = originOf(request.url);
    std::optional<Clock::time_point> deadline;
    // The deadline is set once and handed to every hop, so redirects share one time budget.
    if (request.totalTimeoutMs > 0)
        deadline = Clock::now() + std::chrono::milliseconds(request.totalTimeoutMs);
    std::string url = request.url;
    for (int redirects = 0;; ++redirects)
    {
        if (cancelRequested(request))
        {
            HttpTransferOutcome cancelled;
            cancelled.end = HttpTransferEnd::Cancelled;
            return cancelled;
        }

        // With maxRedirects 3, hops 0 to 2 may follow a redirect, and a redirect answered on hop 3
        // is returned as the final response.
        auto hop = runHop(request, url, redirects < request.maxRedirects, onBody, deadline);
        if (hop.redirectTo.empty())
            return std::move(hop.outcome);

        if (request.sameOriginRedirectsOnly)
        {
            const auto next = originOf(hop.redirectTo);
            // A target whose origin cannot be parsed is refused as well.
            if (!firstOrigin || !next || !(*next == *firstOrigin))
            {
                HttpTransferOutcome refused;
                refused.end = HttpTransferEnd::RedirectRefused;
                refused.responded = true;
                refused.status = hop.outcome.status;
                // When the target does not parse, the raw address is reported instead.
                refused.refusedRedirectOrigin = next ? next->text() : hop.redirectTo;
                return refused;
            }
        }
        url = std::move(hop.redirectTo);
    }
}

} // namespace lumvey

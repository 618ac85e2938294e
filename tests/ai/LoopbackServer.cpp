#include "tests/ai/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace lumvey::test
{
namespace
{

// Poll interval in milliseconds; it bounds how long any socket loop takes to notice stopping_.
constexpr int stepMs = 10;

// Compares header names case-insensitively; bytes pass through unsigned char so tolower never sees
// a negative value.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](unsigned char x, unsigned char y)
                                              { return std::tolower(x) == std::tolower(y); });
}

// Strips leading spaces and tabs and trailing spaces, tabs and CR, so " json\r" becomes "json"; an
// all-blank input gives an empty string.
std::string trim(std::string_view text)
{
    auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(start, end - start + 1));
}

// Reads until the head is complete and then the body announced by Content-Length.
bool readRequest(int socket, const std::atomic<bool>& stopping, LoopbackRequest& request)
{
    std::string data;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    char buffer[4096];
    for (;;)
    {
        // Done once the blank line is found and data holds headEnd plus the 4 separator bytes plus
        // the body: headEnd 100 and Content-Length 20 need 124 bytes. Any extra bytes are dropped
        // by the final substr.
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + wanted)
            break;
        if (stopping.load())
            return false;
        pollfd p{socket, POLLIN, 0};
        // Timeouts and poll errors just loop again, so stopping_ is rechecked every stepMs.
        if (::poll(&p, 1, stepMs) <= 0)
            continue;
        const auto got = ::recv(socket, buffer, sizeof buffer, 0);
        // A peer close or error before the request is complete drops the connection without
        // recording it.
        if (got <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(got));

        // The head is parsed only once, on the first read that contains CRLFCRLF; later reads only
        // add body bytes.
        if (headEnd == std::string::npos)
        {
            headEnd = data.find("\r\n\r\n");
            if (headEnd == std::string::npos)
                continue;
            const std::string_view head(data.data(), headEnd);
            auto lineEnd = head.find("\r\n");
            const auto requestLine = head.substr(0, lineEnd);
            // The request line splits on its first two spaces: "POST /v1/x HTTP/1.1" gives method
            // POST and target /v1/x.
            const auto firstBlank = requestLine.find(' ');
            const auto secondBlank = requestLine.find(' ', firstBlank + 1);
            request.method = std::string(requestLine.substr(0, firstBlank));
            request.target =
                std::string(requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1));
            // Every line after the request line becomes a header; lines without a colon are
            // skipped and repeated names are kept in order.
            while (lineEnd != std::string_view::npos)
            {
                const auto start = lineEnd + 2;
                lineEnd = head.find("\r\n", start);
                const auto line =
                    head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                         : lineEnd - start);
                const auto colon = line.find(':');
                if (colon == std::string_view::npos)
                    continue;
                request.headers.emplace_back(std::string(line.substr(0, colon)),
                                             trim(line.substr(colon + 1)));
            }
            const auto length = request.header("Content-Length");
            // No header means no body; strtoul gives 0 for non-numeric text.
            wanted = length.empty()
                         ? 0
                         : static_cast<std::size_t>(std::strtoul(length.c_str(), nullptr, 10));
        }
    }
    request.body = data.substr(headEnd + 4, wanted);
    return true;
}

} // namespace

// Returns the first matching header's value, or an empty string when absent; use hasHeader to tell
// a missing header from an empty one.
std::string LoopbackRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return {};
}

bool LoopbackRequest::hasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& pair) { return equalsIgnoringCase(pair.first, name); });
}

LoopbackExchange::LoopbackExchange(int socket, LoopbackRequest request,
                                   const std::atomic<bool>& stopping, std::mutex& waitLock,
                                   std::condition_variable& wake)
    : socket_(socket), request_(std::move(request)), stopping_(stopping), waitLock_(waitLock),
      wake_(wake)
{
}

// Loops because one send may write only part of the bytes; MSG_NOSIGNAL makes a closed peer return
// an error instead of raising SIGPIPE. Returns false on stop or failure.
bool LoopbackExchange::send(std::string_view bytes)
{
    while (!bytes.empty())
    {
        if (stopping_.load())
            return false;
        const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Sleeps up to ms on the server's lock and condition variable and returns false early once
// stopping_ turns true, so handler pauses end at shutdown. The destructor sets stopping_ while
// holding that lock, so the wakeup cannot slip between check and wait.
bool LoopbackExchange::pause(int ms)
{
    std::unique_lock<std::mutex> hold(waitLock_);
    return !wake_.wait_for(hold, std::chrono::milliseconds(ms),
                           [this] { return stopping_.load(); });
}

// Returns true once recv reports end of stream or an error; anything the client sends meanwhile is
// read and discarded. Returns false on timeout or stop.
bool LoopbackExchange::waitForClientClose(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[256];
    while (!stopping_.load() && std::chrono::steady_clock::now() < deadline)
    {
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, stepMs) <= 0)
            continue;
        if (::recv(socket_, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return false;
}

// Always sends Content-Length and Connection: close; extra headers follow Content-Type exactly as
// given.
bool LoopbackExchange::respond(int status, std::string_view body, std::string_view contentType,
                               const std::vector<std::pair<std::string, std::string>>& extraHeaders)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                       std::string(LoopbackServer::reasonFor(status)) + "\r\n";
    if (!contentType.empty())
        head += "Content-Type: " + std::string(contentType) + "\r\n";
    for (const auto& [key, value] : extraHeaders)
        head += key + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return send(head) && send(body);
}

bool LoopbackExchange::beginChunked(int status, std::string_view contentType)
{
    return send("HTTP/1.1 " + std::to_string(status) + " " +
                std::string(LoopbackServer::reasonFor(status)) +
                "\r\nContent-Type: " + std::string(contentType) +
                "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
}

// The size line is hexadecimal: a 26-byte piece is framed as "1a\r\n", the bytes, then "\r\n".
bool LoopbackExchange::sendChunk(std::string_view bytes)
{
    if (bytes.empty())
        return true; // an empty chunk would end the body
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return send(size) && send(bytes) && send("\r\n");
}

// The zero-length chunk and blank trailer end the chunked body.
bool LoopbackExchange::endChunks()
{
    return send("0\r\n\r\n");
}

// Pauses after every piece, the last included; a failed send or a stop ends without the
// terminating chunk.
bool LoopbackExchange::streamPieces(const std::vector<std::string>& pieces, int pauseMs, int status,
                                    std::string_view contentType)
{
    if (!beginChunked(status, contentType))
        return false;
    for (const auto& piece : pieces)
        if (!sendChunk(piece) || !pause(pauseMs))
            return false;
    return endChunks();
}

// The last piece may be shorter: "abcde" with size 2 gives "ab", "cd", "e". Empty text gives no
// pieces.
std::vector<std::string> splitEvery(std::string_view text, std::size_t size)
{
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size(); at += size)
        pieces.emplace_back(text.substr(at, size));
    return pieces;
}

// Port 0 lets the OS pick a free port, read back through getsockname. The accept thread starts
// last, so port_ is set before any connection is served.
LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0)
        throw std::runtime_error("loopback server: no socket");
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
    {
        ::close(listener_);
        throw std::runtime_error("loopback server: cannot listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

// Order matters: set the flag, wake pauses and waiters, join the acceptor so no new workers
// appear, then take the workers under the lock and join them outside it, since serve needs lock_
// to record its request.
LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> hold(lock_);
        workers.swap(workers_);
    }
    for (auto& worker : workers)
        worker.join();
    ::close(listener_);
}

std::string LoopbackServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<LoopbackRequest> LoopbackServer::requests() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

// True once at least count requests are recorded, false on timeout; serve's notify wakes it.
bool LoopbackServer::waitForRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= count; });
}

// Binds a probe socket to an OS-chosen port and closes it, returning a port with no listener at
// that moment, for tests that need a refused connection.
int LoopbackServer::closedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Codes not listed get the generic phrase "Status".
std::string_view LoopbackServer::reasonFor(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

void LoopbackServer::acceptLoop()
{
    while (!stopping_.load())
    {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, stepMs) <= 0)
            continue;
        // TCP_NODELAY sends small chunks at once instead of holding them back to coalesce.
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0)
            continue;
        const int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Counts every accepted socket, including those whose request never completes.
        ++connections_;
        std::lock_guard<std::mutex> hold(lock_);
        workers_.emplace_back([this, socket] { serve(socket); });
    }
}

// The request is recorded and waiters notified before the handler runs, so a waiting test sees it
// while the reply is still being sent. The socket is shut down and closed after the handler
// returns, whether or not a request was read.
void LoopbackServer::serve(int socket)
{
    LoopbackRequest request;
    if (readRequest(socket, stopping_, request))
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(request);
        }
        changed_.notify_all();
        // The exchange shares lock_ and changed_ so its pauses wake when the destructor notifies.
        LoopbackExchange exchange(socket, std::move(request), stopping_, lock_, changed_);
        if (handler_)
            handler_(exchange);
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

} // namespace lumvey::test

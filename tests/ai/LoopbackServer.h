#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace lumvey::test
{

// One HTTP request as the loopback server received it.
struct LoopbackRequest
{
    std::string method;
    std::string target;                                       // path and query, as sent
    std::vector<std::pair<std::string, std::string>> headers; // in the order sent
    std::string body;

    // The first header of that name (ignoring case), or "" when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

// The text cut into pieces of at most size bytes (the last may be shorter), to deliver a
// stream split at awkward places.
std::vector<std::string> splitEvery(std::string_view text, std::size_t size);

// The server side of one connection, handed to the test's handler. Every call gives up at once
// (returning false) when the server is being stopped, so a handler never holds up a test's end.
class LoopbackExchange
{
public:
    LoopbackExchange(int socket, LoopbackRequest request, const std::atomic<bool>& stopping,
                     std::mutex& waitLock, std::condition_variable& wake);

    const LoopbackRequest& request() const { return request_; }

    // Raw bytes, written at once (no buffering on the server side).
    bool send(std::string_view bytes);
    // Waits ms milliseconds; false when the server stops first.
    bool pause(int ms);
    // Waits until the client closes the connection; false when the server stops first or
    // timeoutMs passes.
    bool waitForClientClose(int timeoutMs);

    // A whole response with Content-Length and "Connection: close".
    bool respond(int status, std::string_view body,
                 std::string_view contentType = "application/json",
                 const std::vector<std::pair<std::string, std::string>>& extraHeaders = {});
    // The head of a chunked response; then sendChunk for each piece and endChunks to finish.
    bool beginChunked(int status = 200, std::string_view contentType = "text/event-stream");
    bool sendChunk(std::string_view bytes);
    bool endChunks();
    // A whole chunked response: each piece as its own chunk, pauseMs apart, so that the client
    // receives the pieces separately.
    bool streamPieces(const std::vector<std::string>& pieces, int pauseMs = 3, int status = 200,
                      std::string_view contentType = "text/event-stream");

private:
    int socket_;
    LoopbackRequest request_;
    const std::atomic<bool>& stopping_;
    std::mutex& waitLock_;
    std::condition_variable& wake_;
};

// A small HTTP/1.1 server on 127.0.0.1 with a port chosen by the system. Each connection runs
// the handler on its own thread; the connection is closed when the handler returns. Every
// request is recorded before the handler sees it. For example:
//
//     LoopbackServer server([](LoopbackExchange& ex)
//     {
//         if (ex.request().target == "/v1/messages")
//             ex.streamPieces(splitEvery("data: {...}\n\n", 7)); // a stream cut at odd places
//         else
//             ex.respond(404, R"({"error":{"message":"no such path"}})");
//     });
//     provider.fetch(...) against server.url(), then inspect server.requests().
//
// Handlers can also stay silent (waitForClientClose), stall mid-answer (pause) or break the
// connection off by returning before the body is complete.
class LoopbackServer
{
public:
    using Handler = std::function<void(LoopbackExchange&)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string url(std::string_view path = "") const;

    std::vector<LoopbackRequest> requests() const;
    int connectionCount() const { return connections_.load(); }
    // Waits until at least count requests were recorded; false when timeoutMs passes first.
    bool waitForRequests(std::size_t count, int timeoutMs) const;

    // A loopback port with nothing listening on it (bound once by the system, then released).
    static int closedPort();
    // Status line reason phrases for the statuses tests use.
    static std::string_view reasonFor(int status);

private:
    void acceptLoop();
    void serve(int socket);

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<LoopbackRequest> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

} // namespace lumvey::test

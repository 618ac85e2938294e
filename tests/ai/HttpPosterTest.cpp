/*
 * Tests HttpPoster::post against a loopback server whose handler lambda scripts each reply:
 * mapping statuses to error kinds and messages, header order and body bytes, streaming through the
 * chunk reader, cancelling, time-outs, the size limit and redirects. Each test builds a
 * LoopbackServer with that handler and calls post, either directly or through postTo. It then
 * checks the Result fields and, where it matters, what the server recorded through requests() or
 * connectionCount(). State shared between the handler's thread and the test is kept in atomics or
 * behind a mutex, and the timing asserts carry wide margins.
 */
#include "ai/HttpPoster.h"

#include "ai/ProgressionProvider.h"
#include "tests/ai/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumvey
{
namespace
{

using test::LoopbackExchange;
using test::LoopbackServer;
using Clock = std::chrono::steady_clock;

// Returns a new array on each call, so a test that adds headers to its copy does not change what
// any other test sends.
juce::StringPairArray jsonHeaders()
{
    juce::StringPairArray headers;
    headers.set("Content-Type", "application/json");
    return headers;
}

// Adds the key header on top of the JSON headers. The redirect test relies on this header being
// present to decide whether a redirect may leave the origin, and it checks that the value arrives
// at the target.
juce::StringPairArray keyedHeaders()
{
    auto headers = jsonHeaders();
    headers.set("x-api-key", "secret-key-123");
    return headers;
}

// An empty ChunkReader by default means a plain read, with no streaming. The 5000 ms default
// time-out is far longer than any of these exchanges.
HttpPoster::Result postTo(const std::string& url, const juce::StringPairArray& headers,
                          const HttpPoster::ChunkReader& onChunk = {}, int timeoutMs = 5000)
{
    // This flag is never set, so only the server, the reader or the time-out can end the call. A
    // local flag is enough because post runs to completion before it returns.
    std::atomic<bool> cancel{false};
    return HttpPoster::post(juce::String(url), "{}", headers, timeoutMs, cancel, onChunk);
}

// Sets the flag from another thread after a delay and notes when it did.
class DelayedCancel
{
public:
    // The thread starts inside the member initializer and writes setAt_. This works only because
    // setAt_ is declared before thread_, so it already exists when the thread runs.
    DelayedCancel(std::atomic<bool>& flag, int delayMs)
        : thread_(
              [&flag, delayMs, this]
              {
                  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                  setAt_ = Clock::now();
                  flag = true;
              })
    {
    }
    // Joins here if msSinceSet was never called, for example after an early failed assert.
    // Destroying a joinable std::thread would call std::terminate.
    ~DelayedCancel()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // Milliseconds from setting the flag to now.
    long long msSinceSet()
    {
        // The join guarantees that the flag and setAt_ have both been written before setAt_ is
        // read. It also means the method may be called only once, because a second join throws
        // std::system_error.
        thread_.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - setAt_).count();
    }

private:
    Clock::time_point setAt_;
    std::thread thread_;
};

// The flag is already set when post is called. The test expects a Cancelled result with status 0,
// an empty body and no connection at all.
TEST(HttpPoster, CancelFlagSetBeforehandSendsNothing)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, "{}"); });
    std::atomic<bool> cancel{true};
    const auto result =
        HttpPoster::post(juce::String(server.url("/")), "{}", jsonHeaders(), 5000, cancel, {});

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.body.isEmpty());
    EXPECT_EQ(result.errorKind, errorKindValue(ProviderErrorKind::Cancelled));
    EXPECT_EQ(result.error, "Cancelled.");
    // Gives a connection that arrived late time to be counted, so a zero count is not just a race.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(HttpPoster, SendsUserAgentThenCallerHeadersInOrderAndTheBodyUnchanged)
{
    LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, "{\"ok\":true}"); });
    // Larger than curl's threshold for "Expect: 100-continue", with UTF-8 and form characters.
    std::string body = "{\"text\":\"caf\xc3\xa9 & a=b+c%20\",\"pad\":\"";
    body.append(3000, 'x');
    body += "\"}";

    auto headers = keyedHeaders();
    // Added after x-api-key, so the order check below shows that caller headers are sent in the
    // order they were set.
    headers.set("anthropic-version", "2023-06-01");
    std::atomic<bool> cancel{false};
    // The body goes through fromUTF8, so the byte-for-byte check below also proves that the é
    // survives the round trip as UTF-8.
    const auto result =
        HttpPoster::post(juce::String(server.url("/v1/messages")),
                         juce::String::fromUTF8(body.c_str()), headers, 5000, cancel, {});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "{\"ok\":true}");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/messages");
    EXPECT_EQ(request.body, body);
    EXPECT_FALSE(request.hasHeader("Expect"));

    // Only the four headers this test controls are collected. The check therefore concerns their
    // relative order, with User-Agent first, and ignores any other headers that are present.
    std::vector<std::string> ours;
    for (const auto& [name, value] : request.headers)
        if (name == "User-Agent" || name == "Content-Type" || name == "x-api-key" ||
            name == "anthropic-version")
            ours.push_back(name + ": " + value);
    const std::vector<std::string> expected{
        "User-Agent: Lumvey/0.1", "Content-Type: application/json", "x-api-key: secret-key-123",
        "anthropic-version: 2023-06-01"};
    EXPECT_EQ(ours, expected);
}

TEST(HttpPoster, MapsStatusesToKindsAndMessages)
{
    struct Case
    {
        int status;
        std::string body;
        std::string contentType;
        bool ok;
        ProviderErrorKind kind;
        std::string error;
    };
    // Statuses 2xx and 304 count as ok. 401 and 403 map to KeyRejected, 429 to RateLimited and
    // every other failure to BadResponse. When a message can be found in the body it follows a
    // colon; otherwise a fixed sentence is used. Examples: {"error":"quota exhausted"} yields ":
    // quota exhausted", the HTML for 500 yields no detail, and the 404 prose with embedded JSON
    // still yields "no such model".
    const std::vector<Case> cases{
        {200, "{\"a\":1}", "application/json", true, ProviderErrorKind::None, ""},
        {304, "", "", true, ProviderErrorKind::None, ""},
        {401, "", "", false, ProviderErrorKind::KeyRejected,
         "That key was rejected (HTTP 401). Check the key in Settings."},
        {403, "{\"error\":{\"message\":\"API key not valid\"}}", "application/json", false,
         ProviderErrorKind::KeyRejected, "That key was rejected (HTTP 403): API key not valid"},
        {429, "slow down", "text/plain", false, ProviderErrorKind::RateLimited,
         "Rate limited by the provider (HTTP 429). Try again shortly."},
        {429, "{\"error\":\"quota exhausted\"}", "application/json", false,
         ProviderErrorKind::RateLimited,
         "Rate limited by the provider (HTTP 429): quota exhausted"},
        {500, "<html>oops</html>", "text/html", false, ProviderErrorKind::BadResponse,
         "The service returned HTTP 500."},
        {503, "{\"error\":{\"message\":\"The model is overloaded\"}}", "application/json", false,
         ProviderErrorKind::BadResponse, "The service returned HTTP 503: The model is overloaded"},
        {404, "Not here {\"message\":\"no such model\"}", "text/plain", false,
         ProviderErrorKind::BadResponse, "The service returned HTTP 404: no such model"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        // A new server is created for each case. The handler captures c by reference, which stays
        // valid for that iteration.
        LoopbackServer server([&](LoopbackExchange& ex)
                              { ex.respond(c.status, c.body, c.contentType); });
        const auto result = postTo(server.url("/"), jsonHeaders());
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.errorKind, errorKindValue(c.kind));
        EXPECT_EQ(result.error.toStdString(), c.error);
        EXPECT_EQ(result.body.toStdString(), c.body); // the body is kept on failure too
    }
}

TEST(HttpPoster, BodiesAreDecodedAsTextBeforeTheirMessageIsRead)
{
    // A byte-order mark in front of an error body must not hide the service's message.
    const std::string bom = "\xef\xbb\xbf";
    // The body starts with the three UTF-8 byte-order-mark bytes.
    LoopbackServer server([&](LoopbackExchange& ex)
                          { ex.respond(503, bom + R"({"error":{"message":"try later"}})"); });
    const auto result = postTo(server.url("/"), jsonHeaders());
    EXPECT_EQ(result.error, "The service returned HTTP 503: try later");
    // The returned body no longer has the mark in front of it.
    EXPECT_EQ(result.body, R"({"error":{"message":"try later"}})");
}

TEST(HttpPoster, UnreachableHostNamesTheBareHost)
{
    // Nothing answers on this port, so every case ends as Unreachable with status 0 and an empty
    // body.
    const auto port = std::to_string(LoopbackServer::closedPort());
    struct Case
    {
        std::string authority;
        juce::String host;
    };
    // A user name or password in the address is never shown either; the loopback's IPv6 literal
    // is named whole, in its brackets.
    const Case cases[] = {
        {"127.0.0.1:" + port, "127.0.0.1"},
        {"lumvey-user:pass-w0rd@127.0.0.1:" + port, "127.0.0.1"},
        {"lumvey-user@127.0.0.1:" + port, "127.0.0.1"},
        {"pass-w0rd@127.0.0.1:" + port, "127.0.0.1"},
        {"[::1]:" + port, "[::1]"},
        {"lumvey-user:pass-w0rd@[::1]:" + port, "[::1]"},
    };
    // The message names only the host: user info and port are removed, and an IPv6 literal keeps
    // its brackets. For example, "lumvey-user:pass-w0rd@[::1]:port" is reported as "[::1]".
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.authority);
        const auto result = postTo("http://" + c.authority + "/v1", jsonHeaders());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.body.isEmpty());
        EXPECT_EQ(result.errorKind, errorKindValue(ProviderErrorKind::Unreachable));
        EXPECT_EQ(result.error, "Could not reach " + c.host +
                                    ". Check your connection, or whether this host blocks plugin "
                                    "network access.");
    }
}

// The server sends one event and waits for the client to report it before sending the next:
// a reader that only delivers bytes in large lumps would leave the server waiting.
TEST(HttpPoster, StreamedPiecesReachTheReaderAsTheyArrive)
{
    // piecesSeen is guarded by lock and written by the reader on the client side. The server's
    // handler waits on it, so the two sides move in lockstep.
    std::mutex lock;
    std::condition_variable seen;
    int piecesSeen = 0;
    // Atomic because the handler's thread writes it and the test thread reads it after post
    // returns.
    std::atomic<bool> everyEventAcknowledged{true};
    const std::vector<std::string> events{"data: {\"n\":1}\n\n", "data: {\"n\":2}\n\n",
                                          "data: {\"n\":3}\n\n"};

    LoopbackServer server(
        [&](LoopbackExchange& ex)
        {
            ex.beginChunked();
            for (std::size_t i = 0; i < events.size(); ++i)
            {
                ex.sendChunk(events[i]);
                std::unique_lock<std::mutex> hold(lock);
                // Waits until the reader has counted at least i + 1 pieces. The two-second bound
                // turns a client that buffers into a failed check instead of a hung test.
                if (!seen.wait_for(hold, std::chrono::seconds(2),
                                   [&] { return piecesSeen > static_cast<int>(i); }))
                    everyEventAcknowledged = false;
            }
            ex.endChunks();
        });

    std::string streamed;
    const auto result = postTo(server.url("/stream"), jsonHeaders(),
                               [&](const char* bytes, int count)
                               {
                                   // streamed is appended to outside the lock. Only the test
                                   // thread reads it, and only after post has returned.
                                   streamed.append(bytes, static_cast<std::size_t>(count));
                                   std::lock_guard<std::mutex> hold(lock);
                                   ++piecesSeen;
                                   seen.notify_all();
                               });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(everyEventAcknowledged);
    EXPECT_EQ(streamed, events[0] + events[1] + events[2]);
    // The streamed bytes also make up the returned body.
    EXPECT_EQ(result.body.toStdString(), streamed);
}

TEST(HttpPoster, LargePiecesAreHandedOnInPiecesOfAtMost4096Bytes)
{
    std::string big;
    // Adds lines until the text reaches 20000 bytes, so it ends slightly past that size.
    for (int i = 0; big.size() < 20000; ++i)
        big += "data: {\"i\":" + std::to_string(i) + "}\n";
    LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(200, big, "text/plain"); });

    std::string streamed;
    int largest = 0;
    const auto result = postTo(server.url("/"), jsonHeaders(),
                               [&](const char* bytes, int count)
                               {
                                   // Tracks the largest piece handed to the reader, to check the
                                   // 4096-byte bound.
                                   largest = std::max(largest, count);
                                   streamed.append(bytes, static_cast<std::size_t>(count));
                               });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(streamed, big);
    EXPECT_LE(largest, 4096);
    EXPECT_EQ(result.body.toStdString(), big);
}

TEST(HttpPoster, FailingStatusIsReadInFullButNotStreamed)
{
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            // Returns status 400 with the JSON message split across two chunks and a pause between
            // them. The expected message can only be found once both chunks are joined, and the
            // reader must never be called.
            ex.beginChunked(400, "application/json");
            ex.sendChunk("{\"error\":{\"mess");
            ex.pause(30);
            ex.sendChunk("age\":\"max_tokens too large\"}}");
            ex.endChunks();
        });
    int calls = 0;
    const auto result = postTo(server.url("/"), jsonHeaders(), [&](const char*, int) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(result.errorKind, errorKindValue(ProviderErrorKind::BadResponse));
    EXPECT_EQ(result.error, "The service returned HTTP 400: max_tokens too large");
}

// The reader sets the flag as soon as the first piece arrives. The server waits 200 ms before the
// second piece, so the flag is seen before that piece. The status remains 200 because the headers
// had already arrived, and the body holds only the first piece.
TEST(HttpPoster, CancelDuringStreamStopsBeforeTheNextPiece)
{
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            ex.beginChunked();
            ex.sendChunk("data: one\n\n");
            ex.pause(200);
            ex.sendChunk("data: two\n\n");
            ex.endChunks();
        });
    std::atomic<bool> cancel{false};
    std::vector<std::string> pieces;
    const auto result =
        HttpPoster::post(juce::String(server.url("/")), "{}", jsonHeaders(), 5000, cancel,
                         [&](const char* bytes, int count)
                         {
                             pieces.emplace_back(bytes, count);
                             cancel = true;
                         });
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], "data: one\n\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.errorKind, errorKindValue(ProviderErrorKind::Cancelled));
    EXPECT_EQ(result.error, "Cancelled.");
    EXPECT_EQ(result.body, "data: one\n\n");
}

// A cancel that arrives with the last piece of a large body is seen at once: the body is not
// turned into text first, only the start of it is kept.
TEST(HttpPoster, CancelAtTheEndOfALargeBodyIsSeenAtOnce)
{
    // Seven MiB stays below the 8 MiB limit, so only the cancel can end this call early.
    const std::string body(7 * 1024 * 1024, 'x');
    LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(200, body, "text/plain"); });
    std::atomic<bool> cancel{false};
    std::size_t received = 0;
    Clock::time_point setAt;
    const auto result =
        HttpPoster::post(juce::String(server.url("/")), "{}", jsonHeaders(), 5000, cancel,
                         [&](const char*, int count)
                         {
                             received += static_cast<std::size_t>(count);
                             // The flag is set exactly when the reader has counted the final byte.
                             if (received == body.size())
                             {
                                 setAt = Clock::now();
                                 cancel = true;
                             }
                         });
    // If the reader never reached the full size, setAt is left at the clock's epoch. The ASSERT on
    // received then fails anyway.
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - setAt).count();
    ASSERT_EQ(received, body.size());
    EXPECT_LT(took, 250); // the requirement is 100 ms; the margin absorbs a loaded machine
    EXPECT_EQ(result.errorKind, errorKindValue(ProviderErrorKind::Cancelled));
    EXPECT_EQ(result.status, 200);
    // Only the first 64 KiB is kept. Because 'x' is ASCII, the length equals 65536 bytes.
    EXPECT_EQ(result.body.length(), 64 * 1024);
}

// Cancelling from another thread ends the call promptly whatever the exchange is doing, and
// closes the connection.
TEST(HttpPoster, CancelFromAnotherThreadEndsTheCallPromptly)
{
    struct Case
    {
        const char* moment;
        bool streaming;
        std::function<void(LoopbackExchange&)> serve;
        int expectedStatus;
    };
    // expectedStatus is 0 when no status line arrived before the cancel, and 200 when the headers
    // arrived first.
    const std::vector<Case> cases{
        {"silent server, plain read", false,
         [](LoopbackExchange& ex) { ex.waitForClientClose(10000); }, 0},
        {"silent server, streamed read", true,
         [](LoopbackExchange& ex) { ex.waitForClientClose(10000); }, 0},
        {"mid-stream", true,
         [](LoopbackExchange& ex)
         {
             ex.beginChunked();
             ex.sendChunk("data: {\"partial\":true}\n\n");
             ex.waitForClientClose(10000);
         },
         200},
        {"mid-body, plain read", false,
         [](LoopbackExchange& ex)
         {
             // Declares 1000 bytes but sends one, so a plain read is left waiting in the middle of
             // the body.
             ex.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n{");
             ex.waitForClientClose(10000);
         },
         200},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.moment);
        std::atomic<bool> clientClosed{false};
        // clientClosed is set once the scripted handler returns. Each handler here ends in
        // waitForClientClose.
        LoopbackServer server(
            [&](LoopbackExchange& ex)
            {
                c.serve(ex);
                clientClosed = true;
            });
        std::atomic<bool> cancel{false};
        // The 300 ms delay is far shorter than the 30000 ms time-out, so within the asserted bound
        // only the cancel can end the call.
        DelayedCancel canceller(cancel, 300);
        const auto result =
            HttpPoster::post(juce::String(server.url("/")), "{}", jsonHeaders(), 30000, cancel,
                             c.streaming ? HttpPoster::ChunkReader([](const char*, int) {})
                                         : HttpPoster::ChunkReader());
        // The requirement is about 100 ms; the margin absorbs a loaded test machine.
        EXPECT_LT(canceller.msSinceSet(), 250);
        EXPECT_EQ(result.errorKind, errorKindValue(ProviderErrorKind::Cancelled));
        EXPECT_EQ(result.error, "Cancelled.");
        EXPECT_EQ(result.status, c.expectedStatus);
        EXPECT_FALSE(result.ok);
        ASSERT_TRUE(server.waitForRequests(1, 1000));
        // Polls for up to 100 × 10 ms, which is one second.
        for (int i = 0; i < 100 && !clientClosed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(clientClosed);
    }
}

TEST(HttpPoster, ConnectionBrokenMidAnswerIsAFailure)
{
    struct Case
    {
        const char* what;
        bool streaming;
        std::function<void(LoopbackExchange&)> serve;
    };
    // Returns without endChunks, so the chunked answer stops with no final chunk. shortOfLength
    // sends far fewer bytes than the 100 it declares.
    const auto closedMidChunks = [](LoopbackExchange& ex)
    {
        ex.beginChunked();
        ex.sendChunk("data: {\"type\":\"content_block_delta\"}\n\n");
        ex.pause(30);
    };
    const auto shortOfLength = [](LoopbackExchange& ex)
    {
        ex.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n"
                "Connection: close\r\n\r\n{\"content\":[{\"text\":\"hel");
        ex.pause(30);
    };
    const std::vector<Case> cases{{"chunked, streamed", true, closedMidChunks},
                                  {"chunked, plain", false, closedMidChunks},
                                  {"short of Content-Length, streamed", true, shortOfLength},
                                  {"short of Content-Length, plain", false, shortOfLength}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.serve);
        const auto result = postTo(server.url("/"), jsonHeaders(),
                                   c.streaming ? HttpPoster::ChunkReader([](const char*, int) {})
                                               : HttpPoster::ChunkReader());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.errorKind, errorKindValue(ProviderErrorKind::BadResponse));
        EXPECT_EQ(result.error,
                  "The connection to 127.0.0.1 broke off before the answer was complete.");
        // The part that did arrive is kept as the body.
        EXPECT_TRUE(result.body.isNotEmpty());
    }
}

TEST(HttpPoster, SilentServerIsGivenUpAfterTheTimeOut)
{
    struct Case
    {
        const char* what;
        std::function<void(LoopbackExchange&)> serve;
        int status;
        ProviderErrorKind kind;
        std::string error;
    };
    // Silence before any status gives Unreachable with status 0. Silence after headers and one
    // event gives BadResponse with status 200 and the broken-off message.
    const std::vector<Case> cases{
        {"never answers", [](LoopbackExchange& ex) { ex.waitForClientClose(10000); }, 0,
         ProviderErrorKind::Unreachable,
         "Could not reach 127.0.0.1. Check your connection, or whether this host blocks plugin "
         "network access."},
        {"stalls mid-answer",
         [](LoopbackExchange& ex)
         {
             ex.beginChunked();
             ex.sendChunk("data: {}\n\n");
             ex.waitForClientClose(10000);
         },
         200, ProviderErrorKind::BadResponse,
         "The connection to 127.0.0.1 broke off before the answer was complete."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.serve);
        const auto start = Clock::now();
        // The time-out is 600 ms, and the call is expected to end no sooner than 500 ms and no
        // later than 3000 ms.
        const auto result = postTo(
            server.url("/"), jsonHeaders(), [](const char*, int) {}, 600);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_GE(elapsed, 500);
        EXPECT_LT(elapsed, 3000);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.errorKind, errorKindValue(c.kind));
        EXPECT_EQ(result.error.toStdString(), c.error);
    }
}

TEST(HttpPoster, SlowButSteadyServerIsNotCutOff)
{
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            // Six chunks 200 ms apart take about 1200 ms in total. No single gap reaches the 600
            // ms time-out.
            ex.beginChunked();
            for (int i = 0; i < 6; ++i)
            {
                ex.pause(200);
                ex.sendChunk("data: {\"i\":" + std::to_string(i) + "}\n\n");
            }
            ex.endChunks();
        });
    // The whole answer takes twice the time-out; only silence counts against it. (The pieces are
    // compared by content: a busy machine may hand two events on in one piece.)
    std::string streamed;
    const auto result = postTo(
        server.url("/"), jsonHeaders(),
        [&](const char* bytes, int count)
        { streamed.append(bytes, static_cast<std::size_t>(count)); },
        600);
    EXPECT_TRUE(result.ok) << result.error;
    std::string expected;
    for (int i = 0; i < 6; ++i)
        expected += "data: {\"i\":" + std::to_string(i) + "}\n\n";
    EXPECT_EQ(streamed, expected);
}

TEST(HttpPoster, AnswerLargerThan8MiBIsRefused)
{
    // One byte over maxBodyBytes, which the message reports as 8 MiB.
    const std::string huge(static_cast<std::size_t>(HttpPoster::maxBodyBytes) + 1, 'a');
    LoopbackServer server([&](LoopbackExchange& ex) { ex.respond(200, huge, "text/plain"); });
    const auto result = postTo(server.url("/"), jsonHeaders());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorKind, errorKindValue(ProviderErrorKind::BadResponse));
    EXPECT_EQ(result.error, "The answer from 127.0.0.1 was larger than 8 MiB.");
}

// A key goes only where the request was sent: the same scheme, host and port. Every refused
// redirect points at a live server, which must never be contacted.
TEST(HttpPoster, RedirectsWithAKeyStayOnTheSameOrigin)
{
    struct Case
    {
        const char* what;
        bool keyed;
        std::string targetScheme;
        std::string targetHost;
        bool samePort; // the redirect points back at the first server
        bool followed;
    };
    // "localhost" and "127.0.0.1" reach the same machine but are different hosts.
    const std::vector<Case> cases{
        {"keyed, same origin", true, "http", "127.0.0.1", true, true},
        {"keyed, same host, other port", true, "http", "127.0.0.1", false, false},
        {"keyed, other host", true, "http", "localhost", false, false},
        {"keyed, other scheme", true, "https", "127.0.0.1", false, false},
        {"keyless, other host", false, "http", "localhost", false, true},
        {"keyless, other port", false, "http", "127.0.0.1", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackServer target([](LoopbackExchange& ex) { ex.respond(200, "{\"moved\":true}"); });
        // The handler reads this port only when a request arrives. That happens after the store
        // below, because the request is sent only at postTo.
        std::atomic<int> originPort{0};
        LoopbackServer origin(
            [&](LoopbackExchange& ex)
            {
                // The second request in the same-origin case is answered here directly.
                if (ex.request().target == "/new")
                {
                    ex.respond(200, "{\"moved\":true}");
                    return;
                }
                // When samePort is set, the redirect points back at this server. Otherwise it
                // points at the target's port.
                const int port = c.samePort ? originPort.load() : target.port();
                ex.respond(307, "", "",
                           {{"Location", c.targetScheme + "://" + c.targetHost + ":" +
                                             std::to_string(port) + "/new"}});
            });
        originPort = origin.port();

        const auto result = postTo(origin.url("/old"), c.keyed ? keyedHeaders() : jsonHeaders());
        // The server whose request log shows where a followed redirect landed.
        auto& reached = c.samePort ? origin : target;
        if (c.followed)
        {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.body, "{\"moved\":true}");
            const auto requests = reached.requests();
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests.back().method, "POST");
            EXPECT_EQ(requests.back().target, "/new");
            EXPECT_EQ(requests.back().body, "{}");
            EXPECT_EQ(requests.back().header("x-api-key"), c.keyed ? "secret-key-123" : "");
        }
        else
        {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.errorKind, errorKindValue(ProviderErrorKind::BadResponse));
            // Refused cases never set samePort, so the message's port is always the target's port.
            EXPECT_EQ(result.error.toStdString(),
                      "127.0.0.1 redirected the request to " + c.targetScheme + "://" +
                          c.targetHost + ":" + std::to_string(target.port()) +
                          "; it was not followed, so the key was not sent there.");
            // Gives a stray connection to the target time to be counted before checking for zero.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(target.connectionCount(), 0);
        }
    }
}

TEST(HttpPoster, FollowsAtMostThreeRedirects)
{
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            // The hop number is read from the path, and each reply redirects to the next number,
            // so the chain never ends on its own.
            const auto hop = std::stoi(ex.request().target.substr(1));
            ex.respond(307, "", "", {{"Location", "/" + std::to_string(hop + 1)}});
        });
    const auto result = postTo(server.url("/0"), keyedHeaders());
    // Four requests: the first one plus three followed redirects. The fourth 307 is not followed
    // and comes back as the result's status.
    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(result.status, 307);
}

} // namespace
} // namespace lumvey

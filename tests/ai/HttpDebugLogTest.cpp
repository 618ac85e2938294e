#include "ai/HttpDebugLog.h"
#include "ai/GenerationController.h"
#include "ai/HttpPoster.h"
#include "ai/LumveySettings.h"
#include "ai/OpenAiCompatibleProvider.h"
#include "tests/ai/LoopbackServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lumvey
{
namespace
{

using test::LoopbackExchange;
using test::LoopbackServer;

// The log's switch is read once per process, so each scenario runs in a child process: this
// test program started again with one child test selected, HOME pointing into a temporary
// folder and the switch set as the scenario needs. The child writes the log lines it expects
// (messages without time stamps) to HOME/expected.txt.
constexpr const char* scenarioVariable = "LUMVEY_TEST_DEBUG_LOG_SCENARIO";
constexpr const char* secretKey = "sk-ant-verysecret-0123456789";
// A user name and password that addresses of a local server carry.
constexpr const char* userName = "lumvey-user";
constexpr const char* password = "pass-w0rd";

std::string childScenario()
{
    const char* value = std::getenv(scenarioVariable);
    return value == nullptr ? std::string() : std::string(value);
}

juce::File homeFolder()
{
    return juce::File(juce::String(std::getenv("HOME")));
}

void appendExpected(const std::string& message)
{
    std::ofstream out(homeFolder().getChildFile("expected.txt").getFullPathName().toStdString(),
                      std::ios::app);
    out << message << "\n";
}

juce::StringPairArray keyedHeaders()
{
    juce::StringPairArray headers;
    headers.set("Content-Type", "application/json");
    headers.set("x-api-key", secretKey);
    return headers;
}

// Runs this program with only the named child test, with the given environment changes
// (an empty optional removes a variable). Returns the exit status.
int runChild(const std::string& scenario, const std::string& home,
             const std::map<std::string, std::optional<std::string>>& changes)
{
    char self[4096] = {};
    const auto length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return -1;

    std::map<std::string, std::optional<std::string>> settings = changes;
    settings["HOME"] = home;
    settings[scenarioVariable] = scenario;

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text(*entry);
        const auto name = text.substr(0, text.find('='));
        if (settings.count(name) == 0)
            environment.push_back(text);
    }
    for (const auto& [name, value] : settings)
        if (value)
            environment.push_back(name + "=" + *value);

    std::vector<char*> envp;
    for (auto& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::string filter = "--gtest_filter=HttpDebugLogChild.Run";
    std::vector<char*> argv{self, filter.data(), nullptr};
    // The child's report goes to a file, shown only when the child fails.
    const auto report = home + "/child-report.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const auto spawned = ::posix_spawn(&pid, self, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0)
        ADD_FAILURE() << juce::File(juce::String(report)).loadFileAsString();
    return code;
}

std::vector<std::string> linesOf(const juce::File& file, bool crlf)
{
    std::vector<std::string> lines;
    const auto text = file.loadFileAsString().toStdString();
    const std::string end = crlf ? "\r\n" : "\n";
    std::size_t start = 0;
    for (auto at = text.find(end); at != std::string::npos; at = text.find(end, start))
    {
        lines.push_back(text.substr(start, at - start));
        start = at + end.size();
    }
    EXPECT_EQ(start, text.size()) << "the last line has no line end";
    return lines;
}

struct TempHome
{
    juce::TemporaryFile folder;
    TempHome(bool withLumveyFolder)
    {
        folder.getFile().createDirectory();
        if (withLumveyFolder)
            lumveyFolder().createDirectory();
    }
    ~TempHome() { folder.getFile().deleteRecursively(); }
    std::string path() const { return folder.getFile().getFullPathName().toStdString(); }
    juce::File lumveyFolder() const
    {
        return folder.getFile().getChildFile(".config").getChildFile("Lumvey");
    }
    juce::File log() const { return lumveyFolder().getChildFile("http-debug.log"); }
};

// --- the child side ---------------------------------------------------------------------

void postRequestsWorthLogging()
{
    LoopbackServer server(
        [](LoopbackExchange& ex)
        {
            if (ex.request().target == "/v1/models")
            {
                ex.respond(200, R"({"data":[{"id":"phi4"}]})");
            }
            else if (ex.request().target == "/ok")
            {
                ex.respond(200, "{\"note\":\"caf\xc3\xa9\"}");
            }
            else if (ex.request().target == "/stream")
            {
                ex.beginChunked();
                ex.sendChunk("data: {\"a\":1}\n\n");
                ex.waitForClientClose(5000);
            }
            else
            {
                ex.waitForClientClose(5000);
            }
        });

    std::atomic<bool> clear{false};
    const auto okUrl = server.url("/ok");
    HttpPoster::post(juce::String(okUrl), "{\"prompt\":\"secret prompt\"}", keyedHeaders(), 5000,
                     clear, {});
    appendExpected("POST " + okUrl + " -> 200, 16 bytes");

    const auto closedUrl =
        "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/v1";
    HttpPoster::post(juce::String(closedUrl), "{}", keyedHeaders(), 5000, clear, {});
    appendExpected("POST " + closedUrl + " -> no stream (status 0)");

    std::atomic<bool> alreadyCancelled{true};
    HttpPoster::post(juce::String(server.url("/never")), "{}", keyedHeaders(), 5000,
                     alreadyCancelled, {}); // no line at all

    std::atomic<bool> streamCancel{false};
    const auto streamUrl = server.url("/stream");
    HttpPoster::post(juce::String(streamUrl), "{}", keyedHeaders(), 5000, streamCancel,
                     [&](const char*, int) { streamCancel = true; });
    appendExpected("POST " + streamUrl + " -> 200, 15 bytes, cancelled");

    std::atomic<bool> silentCancel{false};
    std::thread canceller(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            silentCancel = true;
        });
    const auto silentUrl = server.url("/silent");
    HttpPoster::post(juce::String(silentUrl), "{}", keyedHeaders(), 5000, silentCancel, {});
    canceller.join();
    appendExpected("POST " + silentUrl + " -> no stream (status 0, cancelled)");

    // The local model list logs its GET requests the same way.
    OllamaProvider(juce::String(server.url())).availableModels();
    appendExpected("GET " + server.url("/v1/models") + " -> 200, 24 bytes");
    const auto closedRoot = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort());
    OllamaProvider(juce::String(closedRoot)).availableModels();
    appendExpected("GET " + closedRoot + "/v1/models -> no stream (status 0)");

    // A server's address with a user name and password (as LUMVEY_OLLAMA_URL may give it) is
    // logged with its host, port and path only.
    const auto credentials = std::string(userName) + ":" + password + "@";
    const auto withCredentials = [&](const std::string& url)
    {
        return "http://" + credentials + url.substr(std::string("http://").size());
    };
    HttpPoster::post(juce::String(withCredentials(okUrl)), "{}", keyedHeaders(), 5000, clear, {});
    appendExpected("POST " + okUrl + " -> 200, 16 bytes");
    HttpPoster::post(juce::String(withCredentials(closedUrl)), "{}", keyedHeaders(), 5000, clear,
                     {});
    appendExpected("POST " + closedUrl + " -> no stream (status 0)");
    ::setenv("LUMVEY_OLLAMA_URL", withCredentials(server.url()).c_str(), 1);
    OllamaProvider().availableModels();
    appendExpected("GET " + server.url("/v1/models") + " -> 200, 24 bytes");
    ::setenv("LUMVEY_OLLAMA_URL", withCredentials(closedRoot).c_str(), 1);
    OllamaProvider().availableModels();
    appendExpected("GET " + closedRoot + "/v1/models -> no stream (status 0)");
}

// Two generations streaming from a local model: the first stopped by the second, which the user
// stops. Only the user's stop is timed in the log.
void stopGenerationsMidStream()
{
    const std::string firstPiece =
        "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"{\\\"key\\\"\"}}]}\n\n";
    juce::WaitableEvent streaming; // automatic reset: once per request
    LoopbackServer server(
        [&](LoopbackExchange& ex)
        {
            ex.beginChunked();
            ex.sendChunk(firstPiece);
            streaming.signal();
            ex.waitForClientClose(10000);
        });

    LumveySettings settings;
    const juce::String root(server.url());
    GenerationController controller(settings, [&](const juce::String&)
                                    { return std::make_unique<OllamaProvider>(root); });
    controller.startThread();
    GenerationController::Job job;
    job.providerId = "ollama";
    job.model = "test-model";
    job.userPrompt = "four chords";

    controller.submit(job);
    ASSERT_TRUE(streaming.wait(10000));
    controller.submit(job);
    ASSERT_TRUE(streaming.wait(10000));
    controller.requestCancel();
    // The worker ends the stopped job before it leaves.
}

// The folder the settings store uses under the child's HOME.
juce::File lumveyFolderOfHome()
{
    return homeFolder().getChildFile(".config").getChildFile("Lumvey");
}

void runChildScenario(const std::string& scenario)
{
    if (scenario == "requests")
    {
        postRequestsWorthLogging();
    }
    else if (scenario == "switched-on-late")
    {
        LoopbackServer server([](LoopbackExchange& ex) { ex.respond(200, "{}"); });
        std::atomic<bool> clear{false};
        HttpPoster::post(juce::String(server.url("/")), "{}", keyedHeaders(), 5000, clear, {});
        ::setenv("LUMVEY_HTTP_DEBUG", "1", 1);
        HttpPoster::post(juce::String(server.url("/")), "{}", keyedHeaders(), 5000, clear, {});
        debugLog(lumveyFolderOfHome(), "direct line");
    }
    else if (scenario == "stopped-generations")
    {
        stopGenerationsMidStream();
    }
    else if (scenario == "single-line")
    {
        debugLog(lumveyFolderOfHome(), "POST http://example.invalid/ -> 200, 1 bytes");
    }
}

// The child's one test exists only in a process started as a child, so that listing the tests
// (and CTest) never sees it.
class HttpDebugLogChild : public ::testing::Test
{
public:
    explicit HttpDebugLogChild(std::string scenario) : scenario_(std::move(scenario)) {}
    void TestBody() override { runChildScenario(scenario_); }

private:
    std::string scenario_;
};

const bool childRegistered = []
{
    const auto scenario = childScenario();
    if (!scenario.empty())
        ::testing::RegisterTest("HttpDebugLogChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                                [scenario]() -> ::testing::Test*
                                { return new HttpDebugLogChild(scenario); });
    return true;
}();

// --- the parent side --------------------------------------------------------------------

// A log line's message, after its time stamp; a line without a stamp fails the test.
std::string messageOf(const std::string& line)
{
    static const std::regex stamped("([1-9]|[12][0-9]|3[01]) "
                                    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                                    "([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]  (.*)");
    std::smatch match;
    if (!std::regex_match(line, match, stamped))
    {
        ADD_FAILURE() << "no time stamp: " << line;
        return {};
    }
    return match[4].str();
}

TEST(HttpDebugLog, LogsOneLinePerRequestWithTimeStampAndNoSecrets)
{
    TempHome home(true);
    // An older line stays: the log is appended to, never truncated.
    home.log().replaceWithText("earlier line\r\n");

    ASSERT_EQ(runChild("requests", home.path(), {{"LUMVEY_HTTP_DEBUG", "1"}}), 0);

    auto lines = linesOf(home.log(), true);
    const auto expected = linesOf(home.folder.getFile().getChildFile("expected.txt"), false);
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_EQ(lines[0], "earlier line");

    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(messageOf(lines[i + 1]), expected[i]);

    const auto text = home.log().loadFileAsString();
    EXPECT_FALSE(text.contains(secretKey));
    EXPECT_FALSE(text.contains("secret prompt"));
    EXPECT_FALSE(text.containsIgnoreCase("x-api-key"));
    EXPECT_FALSE(text.contains(userName));
    EXPECT_FALSE(text.contains(password));
    EXPECT_FALSE(text.contains("@"));
}

TEST(HttpDebugLog, AddressesLoseTheirUserInformationAndNothingElse)
{
    struct Case
    {
        const char* address;
        const char* logged;
    };
    const Case cases[] = {
        {"http://user:secret@127.0.0.1:11434/v1/models", "http://127.0.0.1:11434/v1/models"},
        {"http://user@host/v1", "http://host/v1"},
        {"https://user:secret@host", "https://host"},
        {"http://user:se@cret@host:1/x", "http://host:1/x"}, // up to the last "@"
        {"http://:@host:1", "http://host:1"},
        {"http://user:secret@host?q=1", "http://host?q=1"},
        {"http://user:secret@host#top", "http://host#top"},
        {"http://user:secret@[::1]:11434/", "http://[::1]:11434/"},
        {"user:secret@localhost:11434/v1", "localhost:11434/v1"}, // read as plain HTTP
        {"//user:secret@host/", "//host/"},
        // Nothing else changes: an "@" after the authority belongs to the path or the query.
        {"http://127.0.0.1:11434/v1/models", "http://127.0.0.1:11434/v1/models"},
        {"http://host/users/@me?to=a@b#c@d", "http://host/users/@me?to=a@b#c@d"},
        {"http://host?to=a@b", "http://host?to=a@b"},
        {"localhost:11434/v1@x", "localhost:11434/v1@x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutUserInformation(c.address), juce::String(c.logged)) << c.address;
}

TEST(HttpDebugLog, AStopByTheUserNotesWhenTheRequestEndedAfterIt)
{
    TempHome home(true);
    ASSERT_EQ(runChild("stopped-generations", home.path(), {{"LUMVEY_HTTP_DEBUG", "1"}}), 0);

    // The superseded request ends with no stop timed; the stopped one is followed by its time.
    // (Whether the answer's head had arrived before the stop depends on the moment.)
    const std::regex cancelledPost("POST http://127\\.0\\.0\\.1:[0-9]+/v1/chat/completions -> "
                                   ".*cancelled\\)?");
    const std::regex stopTime("Stopped: the request ended [0-9]+\\.[0-9] ms after the stop");
    const auto lines = linesOf(home.log(), true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(messageOf(lines[0]), cancelledPost)) << lines[0];
    EXPECT_TRUE(std::regex_match(messageOf(lines[1]), cancelledPost)) << lines[1];
    EXPECT_TRUE(std::regex_match(messageOf(lines[2]), stopTime)) << lines[2];
}

TEST(HttpDebugLog, OnlyTheExactValueOneSwitchesItOnAtStart)
{
    struct Case
    {
        std::optional<std::string> value;
        bool logs;
    };
    const std::vector<Case> cases{
        {"1", true},   {"true", false}, {"yes", false},
        {" 1", false}, {"1 ", false},   {std::nullopt, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        TempHome home(true);
        ASSERT_EQ(runChild("single-line", home.path(), {{"LUMVEY_HTTP_DEBUG", c.value}}), 0);
        EXPECT_EQ(home.log().existsAsFile(), c.logs);
    }
}

TEST(HttpDebugLog, SwitchingOnAfterTheFirstRequestHasNoEffect)
{
    TempHome home(true);
    ASSERT_EQ(runChild("switched-on-late", home.path(), {{"LUMVEY_HTTP_DEBUG", std::nullopt}}), 0);
    EXPECT_FALSE(home.log().exists());
}

TEST(HttpDebugLog, MissingFolderIsNotCreated)
{
    TempHome home(false);
    ASSERT_EQ(runChild("single-line", home.path(), {{"LUMVEY_HTTP_DEBUG", "1"}}), 0);
    EXPECT_FALSE(home.lumveyFolder().exists());
}

} // namespace
} // namespace lumvey

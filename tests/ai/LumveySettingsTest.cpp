#include "ai/LumveySettings.h"
#include "ai/ProviderRegistry.h"
#include "core/JsonValue.h"
#include "core/Utf8Text.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{
namespace
{

// Each test gets its own HOME (the settings path comes from it) and no key variables.
class LumveySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.emplace();
        clearKeyVariables();
    }

    void TearDown() override
    {
        clearKeyVariables();
        home.reset();
    }

    static void clearKeyVariables()
    {
        for (const auto& row : ProviderRegistry::entries())
            ::unsetenv(LumveySettings::environmentVariableFor(row.id).toRawUTF8());
    }

    static void setVariable(const char* id, const std::string& value)
    {
        ::setenv(LumveySettings::environmentVariableFor(id).toRawUTF8(), value.c_str(), 1);
    }

    juce::File folder() const
    {
        return home->folder.getChildFile(".config").getChildFile("Lumvey");
    }

    // Writes the bytes as they are, whether UTF-8 or not, none included.
    void writeConfig(const std::string& text) const
    {
        writeFile(LumveySettings::configFile(), text);
    }

    static void writeFile(const juce::File& file, const std::string& bytes)
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.deleteFile());
        ASSERT_TRUE(file.create());
        ASSERT_TRUE(file.appendData(bytes.data(), bytes.size()));
    }

    // The file's bytes as they are, never decoded.
    static std::string bytesOf(const juce::File& file)
    {
        juce::MemoryBlock data;
        if (!file.loadFileAsData(data))
            return {};
        return data.getSize() == 0
                   ? std::string()
                   : std::string(static_cast<const char*>(data.getData()), data.getSize());
    }

    static std::string configText() { return bytesOf(LumveySettings::configFile()); }

    // A settings file as the program writes it, holding keys and a model worth keeping.
    static std::string goodFileText()
    {
        LumveySettings settings;
        {
            const juce::ScopedLock scoped(settings.lock);
            settings.providerId = "anthropic";
            settings.models.set("anthropic",
                                juce::String::fromUTF8("claude-\xC3\xA9t\xC3\xA9\x01"));
            settings.apiKeys.set("anthropic", "sk-ant-kept-0001");
            settings.apiKeys.set("openai", "sk-openai-\"kept\"-0002");
        }
        settings.save();
        return configText();
    }

    static int modeOf(const juce::File& file)
    {
        struct stat info
        {
        };
        if (::lstat(file.getFullPathName().toRawUTF8(), &info) != 0)
            return -1;
        return static_cast<int>(info.st_mode & 07777);
    }

    std::optional<test::TemporaryHome> home;
};

TEST_F(LumveySettingsTest, PathFollowsHome)
{
    EXPECT_EQ(LumveySettings::configFile(), folder().getChildFile("config.json"));
    EXPECT_EQ(LumveySettings::environmentVariableFor("ollama_cloud"),
              "LUMVEY_OLLAMA_CLOUD_API_KEY");
}

TEST_F(LumveySettingsTest, MissingFileGivesDefaults)
{
    const LumveySettings settings;
    EXPECT_EQ(settings.providerId, "gemini");
    EXPECT_EQ(settings.composeMode, "ai");
    EXPECT_EQ(settings.timeoutMs, 30000);
    EXPECT_TRUE(settings.cacheEnabled);
    EXPECT_EQ(settings.theme, "dark");
    EXPECT_EQ(settings.models.size(), 0);
    EXPECT_EQ(settings.apiKeys.size(), 0);
    EXPECT_FALSE(LumveySettings::configFile().exists()) << "loading never writes";
}

struct LoadCase
{
    const char* name;
    std::string file;
    const char* provider = "gemini";
    const char* composeMode = "ai";
    int timeoutMs = 30000;
    bool cacheEnabled = true;
    const char* theme = "dark";
    const char* openAiModel = "";
    bool unreadable = false;
};

std::string nested(int depth)
{
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

TEST_F(LumveySettingsTest, LoadReadsEachMemberByItsRule)
{
    const std::vector<LoadCase> cases = {
        {"all members", R"({"provider":"openai","composeMode":"internal","timeoutMs":45000,
            "cacheEnabled":false,"theme":"light","models":{"openai":"gpt-x"}})",
         "openai", "internal", 45000, false, "light", "gpt-x"},
        {"ids are case-sensitive", R"({"provider":"Gemini"})", "local"},
        {"padded id", R"({"provider":" openai"})", "local"},
        {"number as provider", R"({"provider":42})", "local"},
        {"values are case-sensitive", R"({"composeMode":"Internal","theme":"LIGHT"})"},
        {"short time-out", R"({"timeoutMs":500})", "gemini", "ai", 2000},
        {"long time-out", R"({"timeoutMs":999999})", "gemini", "ai", 120000},
        {"lowest time-out", R"({"timeoutMs":2000})", "gemini", "ai", 2000},
        {"highest time-out", R"({"timeoutMs":120000})", "gemini", "ai", 120000},
        {"huge time-out", R"({"timeoutMs":1e12})", "gemini", "ai", 120000},
        {"negative time-out", R"({"timeoutMs":-1e12})", "gemini", "ai", 2000},
        {"fractional time-out", R"({"timeoutMs":2500.9})", "gemini", "ai", 2500},
        {"time-out as text", R"({"timeoutMs":"5000"})", "gemini", "ai", 5000},
        {"nulls convert like the framework's values",
         R"({"provider":null,"timeoutMs":null,"cacheEnabled":null,"models":null})", "local", "ai",
         2000, false},
        {"tables that are not objects", R"({"models":["gpt-x"],"apiKeys":"sk-abc"})"},
        {"model table ignores the case of ids", R"({"models":{"OpenAI":"gpt-y"}})", "gemini", "ai",
         30000, true, "dark", "gpt-y"},
        {"later member of equal id wins", R"({"models":{"openai":"a","OPENAI":"b"}})", "gemini",
         "ai", 30000, true, "dark", "b"},
        // A file that cannot be read in full gives the defaults and is kept at the next save.
        {.name = "array at the top", .file = R"([{"provider":"openai"}])", .unreadable = true},
        {.name = "broken JSON", .file = R"({"provider":"openai",)", .unreadable = true},
        {.name = "text at the top", .file = R"("openai")", .unreadable = true},
        {.name = "empty file", .file = "", .unreadable = true},
        {.name = "binary junk",
         .file = std::string("\x01\xff\xfe{\"provider\":\"openai\"}", 24),
         .unreadable = true},
        {.name = "deep nesting",
         .file = R"({"provider":"openai","x":)" + nested(100000) + "}",
         .unreadable = true},
        {.name = "deep nesting after a single-quoted string",
         .file = R"({"provider":"openai","x":['"',)" + nested(100000) + "]}",
         .unreadable = true},
        // The reader takes any run of digits as a number; the time-out is then held to its range.
        {"overlong integer", R"({"provider":"openai","timeoutMs":99999999999999999999999})",
         "openai", "ai", 120000},
        {"overlong negative integer", R"({"provider":"openai","timeoutMs":-99999999999999999999})",
         "openai", "ai", 2000},
        {.name = "nesting just past the reader's limit",
         .file = R"({"provider":"openai","x":)" + nested(65) + "}",
         .unreadable = true},
        {"a member named twice: the later one counts",
         R"({"provider":"openai","provider":"anthropic","theme":"light","theme":"dark"})",
         "anthropic"},
        {"truth and time-out spelled as text",
         R"({"cacheEnabled":"no","timeoutMs":" 4500 ms","theme":true})", "gemini", "ai", 4500,
         false},
        // Numbers spelled beyond any range are held at their limits, never overflowing.
        {"time-out text with a huge exponent", R"({"timeoutMs":"1E4674407370955"})", "gemini", "ai",
         120000},
        {"time-out text with a huge negative exponent", R"({"timeoutMs":"-1E4674407370955"})",
         "gemini", "ai", 2000},
        {"time-out text that is no number", R"({"timeoutMs":"nan"})", "gemini", "ai", 2000},
        {"truth spelled as an overlong integer", R"({"cacheEnabled":"99999999999999999999999"})"},
        {"truth spelled as zero", R"({"cacheEnabled":" 0 "})", "gemini", "ai", 30000, false},
        {"truth spelled as a word", R"({"cacheEnabled":" Yes "})"},
        {"truth spelled as another word", R"({"cacheEnabled":"on"})", "gemini", "ai", 30000, false},
        // After a minus sign the reader takes the next character as a digit, even a quote.
        {.name = "deep nesting after a quote read as a digit",
         .file = R"({"provider":"openai","x":[-"1,)" + nested(100000) + "]}",
         .unreadable = true},
        {.name = "deep nesting after a spaced single quote read as a digit",
         .file = R"({"provider":"openai","x":[- '1,)" + nested(100000) + "]}",
         .unreadable = true},
        {"text after the object is not read",
         R"({"provider":"openai"}
-- edited by hand )" +
             std::string(300, '[') + " 99999999999999999999999",
         "openai"},
        {"brackets inside strings are text",
         R"({"provider":"openai","models":{"openai":")" + std::string(300, '[') + R"("}})",
         "openai", "ai", 30000, true, "dark", nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        home->folder.getChildFile(".config").deleteRecursively();
        writeConfig(c.file);
        LumveySettings settings;
        EXPECT_EQ(settings.providerId, c.provider);
        EXPECT_EQ(settings.composeMode, c.composeMode);
        EXPECT_EQ(settings.timeoutMs, c.timeoutMs);
        EXPECT_EQ(settings.cacheEnabled.load(), c.cacheEnabled);
        EXPECT_EQ(settings.theme, c.theme);
        if (c.openAiModel != nullptr)
            EXPECT_EQ(settings.models.getValue("openai", {}), c.openAiModel);
        else
            EXPECT_EQ(settings.models.getValue("openai", {}), juce::String(std::string(300, '[')));

        // Values of another type, unknown ids, held numbers and repeated members are all read
        // by their rules: only a file that could not be read is kept.
        settings.save();
        EXPECT_EQ(LumveySettings::unreadableCopyFile().exists(), c.unreadable);
        if (c.unreadable)
        {
            EXPECT_EQ(bytesOf(LumveySettings::unreadableCopyFile()), c.file);
        }
    }
}

TEST_F(LumveySettingsTest, LoadAddsTableEntriesToTheDefaults)
{
    writeConfig(R"({"apiKeys":{"gemini":"AIzaStored1","openrouter":"sk-or-x"}})");
    const LumveySettings settings;
    EXPECT_EQ(settings.apiKeys.size(), 2);
    EXPECT_EQ(settings.apiKeys["gemini"], "AIzaStored1");
    EXPECT_EQ(settings.models.size(), 0);
}

// A JSON object of the members given as name and JSON value text.
std::string objectOf(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string text = "{";
    for (const auto& [name, value] : members)
        text += (text.size() > 1 ? ",\"" : "\"") + name + "\":" + value;
    return text + "}";
}

// A table of count entries "p0": "m0", ... as JSON text.
std::string tableOf(int count)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back("p" + std::to_string(i), "\"m" + std::to_string(i) + "\"");
    return objectOf(entries);
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// One generated file for each bound, just inside it and just past it.
struct BoundCase
{
    std::string name;
    std::string file;
    bool inside;
    int models = 0; // table entries the file holds, all read when it is inside
    int apiKeys = 0;
};

std::vector<BoundCase> boundCases()
{
    std::vector<BoundCase> cases;
    const std::string provider = R"("provider":"openai")";
    for (const bool inside : {true, false})
    {
        const std::string side = inside ? " just inside" : " just past";
        const int extra = inside ? 0 : 1;

        // Blanks between the members fill the file up to its bound exactly.
        const std::string start = "{" + provider + ",";
        const std::string end = R"("theme":"light"})";
        const auto fill = (1u << 20) - start.size() - end.size() + static_cast<unsigned>(extra);
        cases.push_back({"file bytes" + side, start + std::string(fill, ' ') + end, inside});

        const int members = 256 + extra;
        cases.push_back({"members of models" + side,
                         "{" + provider + R"(,"models":)" + tableOf(members) + "}", inside,
                         members});
        cases.push_back({"members of apiKeys" + side,
                         "{" + provider + R"(,"apiKeys":)" + tableOf(members) + "}", inside, 0,
                         members});
        std::vector<std::pair<std::string, std::string>> top = {{"provider", R"("openai")"}};
        for (int i = 1; i < members; ++i)
            top.emplace_back("x" + std::to_string(i), std::to_string(i));
        cases.push_back({"members at the top" + side, objectOf(top), inside});

        std::string items = "[0";
        for (int i = 1; i < members; ++i)
            items += "," + std::to_string(i);
        cases.push_back(
            {"items of an array" + side, "{" + provider + R"(,"x":{"y":)" + items + "]}}", inside});

        const std::string longest((64u << 10) + static_cast<unsigned>(extra), 'm');
        cases.push_back({"string bytes of a value" + side,
                         "{" + provider + R"(,"models":{"openai":)" + quoted(longest) + "}}",
                         inside, 1});
        // An escape counts as what it reads as: one byte here.
        const std::string escaped = "\\n" + std::string(longest.size() - 1, 'k');
        cases.push_back({"string bytes of a member name" + side,
                         "{" + provider + R"(,"apiKeys":{)" + quoted(escaped) + R"(:"k"}})", inside,
                         0, 1});

        // A value 64 levels below the top object is the deepest the reader goes.
        const int depth = 64 + extra;
        cases.push_back(
            {"nesting" + side, "{" + provider + R"(,"x":)" + nested(depth) + "}", inside});

        // Written back, a control character takes six bytes: what was read must fit the file
        // bound then too.
        const int controlEntries = inside ? 2 : 3;
        std::vector<std::pair<std::string, std::string>> controls;
        for (int i = 0; i < controlEntries; ++i)
            controls.emplace_back("p" + std::to_string(i), quoted(std::string(60000, '\x01')));
        cases.push_back({"file bytes once written back" + side,
                         "{" + provider + R"(,"models":)" + objectOf(controls) + "}", inside,
                         controlEntries});
    }
    return cases;
}

TEST_F(LumveySettingsTest, AFileWithinEveryBoundIsReadAndOnePastAnyIsNot)
{
    for (const auto& c : boundCases())
    {
        SCOPED_TRACE(c.name);
        home->folder.getChildFile(".config").deleteRecursively();
        writeConfig(c.file);
        LumveySettings settings;
        EXPECT_EQ(settings.providerId, c.inside ? "openai" : "gemini");
        EXPECT_EQ(settings.models.size(), c.inside ? c.models : 0);
        EXPECT_EQ(settings.apiKeys.size(), c.inside ? c.apiKeys : 0);
        EXPECT_LE(settings.models.size(), 256);
        EXPECT_LE(settings.apiKeys.size(), 256);

        settings.save();
        const auto copy = LumveySettings::unreadableCopyFile();
        EXPECT_EQ(copy.exists(), !c.inside);
        if (!c.inside)
        {
            EXPECT_TRUE(bytesOf(copy) == c.file) << "the file past a bound is kept as it was";
        }
        EXPECT_TRUE(JsonValue::parse(configText()).has_value());
    }
}

// Far past the bounds, as a table of many thousand entries grows: refused before it costs.
TEST_F(LumveySettingsTest, AHugeTableIsRefusedWhole)
{
    writeConfig(R"({"provider":"openai","models":)" + tableOf(100000) + "}");
    ASSERT_GT(LumveySettings::configFile().getSize(), 1 << 20);
    const auto file = configText();
    LumveySettings settings;
    EXPECT_EQ(settings.providerId, "gemini");
    EXPECT_EQ(settings.models.size(), 0);
    settings.save();
    EXPECT_TRUE(bytesOf(LumveySettings::unreadableCopyFile()) == file);
}

// Every string of a JSON value, member names included.
void collectStrings(const JsonValue& value, std::vector<std::string>& strings)
{
    if (value.kind == JsonValue::Kind::String)
        strings.push_back(value.string);
    for (const auto& item : value.items)
        collectStrings(item, strings);
    for (const auto& [name, member] : value.members)
    {
        strings.push_back(name);
        collectStrings(member, strings);
    }
}

struct TextCase
{
    const char* name;
    std::string inFile; // the string's body as the file holds it
    std::string readAs; // UTF-8
    bool repaired;      // it cannot be read as it is written
};

const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD

const std::vector<TextCase> textCases = {
    {"invalid byte", "gpt\xFF-x", "gpt" + replacement + "-x", true},
    {"cut sequence", "gpt\xE2\x82-x", "gpt" + replacement + "-x", true},
    {"surrogate as UTF-8 bytes", "m\xED\xA0\x80", "m" + replacement + replacement + replacement,
     true},
    {"escaped pair", R"(\ud83d\ude00)", "\xF0\x9F\x98\x80", false},
    {"lone high escape", R"(a\ud83d)", "a" + replacement, true},
    {"lone low escape", R"(\ude00b)", replacement + "b", true},
    {"reversed pair", R"(\ude00\ud83d)", replacement + replacement, true},
    {"non-ASCII name", "claud\xC3\xA9", "claud\xC3\xA9", false},
    {"escaped non-ASCII name", R"(claud\u00e9)", "claud\xC3\xA9", false},
    {"emoji", "\xF0\x9F\x8E\xB5 \xE2\x99\xAA", "\xF0\x9F\x8E\xB5 \xE2\x99\xAA", false},
};

// Whatever a string in the file holds, the store reads it as text and writes valid UTF-8 that a
// standard reader takes, and reads that back the same.
TEST_F(LumveySettingsTest, StringsAreReadAsUtf8TextAndWrittenBackAsValidUtf8)
{
    for (const auto& c : textCases)
    {
        SCOPED_TRACE(c.name);
        home->folder.getChildFile(".config").deleteRecursively();
        const auto text = quoted(c.inFile);
        const auto file = R"({"provider":"openai","models":{"openai":)" + text +
                          R"(},"apiKeys":{"openai":)" + text + "," + text + R"(:"k"}})";
        writeConfig(file);
        const auto readAs = juce::String::fromUTF8(c.readAs.data(), int(c.readAs.size()));
        {
            LumveySettings first;
            EXPECT_EQ(first.providerId, "openai");
            EXPECT_EQ(first.model("openai"), readAs);
            EXPECT_EQ(first.apiKey("openai"), readAs);
            EXPECT_EQ(first.apiKeys[readAs], "k");
            first.save();
        }

        // A string that had to be repaired leaves the file as it was beside the fresh one.
        const auto copy = LumveySettings::unreadableCopyFile();
        EXPECT_EQ(copy.exists(), c.repaired);
        if (c.repaired)
        {
            EXPECT_EQ(bytesOf(copy), file);
        }

        const auto written = configText();
        EXPECT_TRUE(isValidUtf8(written));
        const auto parsed = JsonValue::parse(written);
        ASSERT_TRUE(parsed.has_value()) << written;
        std::vector<std::string> strings;
        collectStrings(*parsed, strings);
        for (const auto& string : strings)
            EXPECT_TRUE(isValidUtf8(string)) << string;
        EXPECT_EQ(parsed->find("models")->find("openai")->string, c.readAs);

        const LumveySettings second;
        EXPECT_EQ(second.model("openai"), readAs);
        EXPECT_EQ(second.apiKey("openai"), readAs);
        EXPECT_EQ(second.apiKeys[readAs], "k");
    }
}

// One byte that is not UTF-8 spoils its own string only, never how the rest of the file reads.
TEST_F(LumveySettingsTest, AnInvalidByteSpoilsOnlyItsOwnString)
{
    writeConfig("{\"models\":{\"anthropic\":\"claud\xC3\xA9\"},"
                "\"apiKeys\":{\"anthropic\":\"sk-\xFF\"}}");
    const LumveySettings settings;
    EXPECT_EQ(settings.model("anthropic"), juce::String::fromUTF8("claud\xC3\xA9"));
    EXPECT_EQ(settings.apiKey("anthropic"), juce::String::fromUTF8("sk-\xEF\xBF\xBD"));
}

// A file cut short anywhere, as a crash or a full disk leaves it, cannot be read; the next save
// keeps it byte for byte beside a fresh file instead of writing over the keys it holds.
TEST_F(LumveySettingsTest, AFileCutShortIsKeptBesideAFreshOne)
{
    const auto good = goodFileText();
    const auto at = [&good](const std::string& part)
    {
        return good.find(part);
    };
    ASSERT_NE(at("sk-openai"), std::string::npos);
    ASSERT_NE(at("\\u0001"), std::string::npos);
    struct Case
    {
        const char* name;
        size_t length;
    };
    const std::vector<Case> cases = {
        {"inside apiKeys", at("sk-openai") + 4},
        {"before the final brace", good.rfind('}')},
        {"before the final line end", good.rfind('}') - 2},
        {"mid-string", at("claude") + 3},
        {"mid-escape", at("\\u0001") + 3},
        {"mid-escaped quote", at("\\\"kept") + 1},
        {"inside a two-byte character", at("\xC3\xA9") + 1},
        {"after the opening brace", 1},
        {"empty", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        home->folder.getChildFile(".config").deleteRecursively();
        const auto cut = good.substr(0, c.length);
        writeConfig(cut);

        LumveySettings settings;
        EXPECT_EQ(settings.apiKeys.size(), 0);
        EXPECT_FALSE(LumveySettings::unreadableCopyFile().exists()) << "loading moves nothing";
        settings.setTheme("light");

        EXPECT_TRUE(bytesOf(LumveySettings::unreadableCopyFile()) == cut);
        const auto fresh = configText();
        ASSERT_TRUE(JsonValue::parse(fresh).has_value()) << fresh;
        LumveySettings next;
        EXPECT_EQ(next.theme, "light");

        // The fresh file reads in full: later saves leave the copy alone.
        next.save();
        EXPECT_TRUE(bytesOf(LumveySettings::unreadableCopyFile()) == cut);
    }
}

TEST_F(LumveySettingsTest, ALaterUnreadableFileReplacesTheKeptCopy)
{
    const auto good = goodFileText();
    for (const size_t length : {good.size() - 1, good.size() / 2})
    {
        const auto cut = good.substr(0, length);
        writeConfig(cut);
        LumveySettings settings;
        settings.setProviderId("openai");
        EXPECT_TRUE(bytesOf(LumveySettings::unreadableCopyFile()) == cut) << length;
    }
}

// The store remembers which file it could not read: one that another writer has put in its place
// since is that writer's settings, saved over as any other save does, and never set aside.
TEST_F(LumveySettingsTest, AnUnreadableFileReplacedMeanwhileIsNotMoved)
{
    const auto good = goodFileText();
    writeConfig(good.substr(0, good.size() - 1));
    LumveySettings settings;
    ASSERT_TRUE(folder().getChildFile("other.json").replaceWithText(R"({"provider":"openai"})"));
    ASSERT_TRUE(folder().getChildFile("other.json").moveFileTo(LumveySettings::configFile()));

    settings.setTheme("light");
    EXPECT_FALSE(LumveySettings::unreadableCopyFile().exists());
    const LumveySettings next;
    EXPECT_EQ(next.theme, "light");
}

TEST_F(LumveySettingsTest, TwoStoresThatReadTheSameUnreadableFileKeepIt)
{
    const auto good = goodFileText();
    const auto cut = good.substr(0, good.size() / 2);
    writeConfig(cut);
    LumveySettings first;
    LumveySettings second;

    first.setTheme("light");
    second.setProviderId("openai");

    EXPECT_TRUE(bytesOf(LumveySettings::unreadableCopyFile()) == cut);
    const LumveySettings next;
    EXPECT_EQ(next.providerId, "openai");
    EXPECT_EQ(next.theme, "light") << "the second store's change merges into the first's file";
}

// When the unreadable file cannot be moved aside, nothing is written, so it is never lost; the
// store tries again at its next save.
TEST_F(LumveySettingsTest, AnUnreadableFileThatCannotBeMovedIsNotWrittenOver)
{
    const auto good = goodFileText();
    const auto cut = good.substr(0, good.size() - 1);
    writeConfig(cut);
    const auto copy = LumveySettings::unreadableCopyFile();
    ASSERT_TRUE(copy.createDirectory());
    ASSERT_TRUE(copy.getChildFile("keep").replaceWithText("kept"));

    LumveySettings settings;
    settings.setTheme("light");
    EXPECT_TRUE(configText() == cut);
    EXPECT_EQ(copy.getChildFile("keep").loadFileAsString(), "kept");
    EXPECT_FALSE(folder().getChildFile("config.json.tmp").exists());

    ASSERT_TRUE(copy.deleteRecursively());
    settings.setProviderId("openai");
    EXPECT_TRUE(bytesOf(copy) == cut);
    const LumveySettings next;
    EXPECT_EQ(next.theme, "light");
    EXPECT_EQ(next.providerId, "openai");
}

// Something in the file's place that cannot be read as a file is set aside too, and reading it
// never waits: a pipe with no writer would hold a blocking open for ever.
TEST_F(LumveySettingsTest, SomethingThatCannotBeReadIsSetAsideWithoutWaiting)
{
    ASSERT_TRUE(folder().createDirectory());
    const auto path = LumveySettings::configFile().getFullPathName();
    ASSERT_EQ(::mkfifo(path.toRawUTF8(), 0600), 0);
    {
        LumveySettings settings;
        EXPECT_EQ(settings.providerId, "gemini");
        settings.setProviderId("openai");
    }
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(LumveySettings::unreadableCopyFile().getFullPathName().toRawUTF8(), &info),
              0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(LumveySettings().providerId, "openai");

    // A file its owner cannot open (permissions do not hold for the superuser).
    if (::geteuid() != 0)
    {
        const auto good = goodFileText();
        ASSERT_EQ(::chmod(path.toRawUTF8(), 0), 0);
        LumveySettings settings;
        EXPECT_EQ(settings.providerId, "gemini");
        settings.setTheme("light");
        ASSERT_EQ(::chmod(LumveySettings::unreadableCopyFile().getFullPathName().toRawUTF8(), 0600),
                  0);
        EXPECT_TRUE(bytesOf(LumveySettings::unreadableCopyFile()) == good);
    }
}

TEST_F(LumveySettingsTest, FolderInPlaceOfTheFileGivesDefaults)
{
    ASSERT_TRUE(LumveySettings::configFile().createDirectory());
    LumveySettings settings;
    EXPECT_EQ(settings.providerId, "gemini");
    settings.save();
    EXPECT_FALSE(LumveySettings::unreadableCopyFile().exists()) << "a folder is no settings file";
}

TEST_F(LumveySettingsTest, SaveWritesOwnerOnlyFileInMemberOrderWithCrLf)
{
    LumveySettings settings;
    {
        const juce::ScopedLock scoped(settings.lock);
        settings.apiKeys.set("gemini", "AIzaStoredKey");
        settings.models.set("openai", "gpt-x");
        settings.theme = "light";
    }
    settings.setProviderId("openai");

    const auto file = LumveySettings::configFile();
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(folder()), 0700);

    const auto text = configText();
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    }
    EXPECT_NE(text.substr(0, 3), "\xef\xbb\xbf");

    size_t previous = 0;
    for (const char* member :
         {"\"provider\": \"openai\"", "\"composeMode\"", "\"timeoutMs\": 30000",
          "\"cacheEnabled\": true", "\"theme\": \"light\"", "\"models\"", "\"openai\": \"gpt-x\"",
          "\"apiKeys\"", "\"gemini\": \"AIzaStoredKey\""})
    {
        SCOPED_TRACE(member);
        const auto at = text.find(member);
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, previous);
        previous = at;
    }

    // Only the file and the writers' lock file are left in the folder: no temporary sibling, no
    // hidden file.
    juce::StringArray children;
    for (const auto& child :
         folder().findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        children.add(child.getFileName());
    children.sort(false);
    EXPECT_EQ(children, juce::StringArray({"config.json", "config.lock"}));
    EXPECT_EQ(modeOf(LumveySettings::lockFile()), 0600);
}

TEST_F(LumveySettingsTest, SaveAndLoadRoundTrip)
{
    LumveySettings first;
    {
        const juce::ScopedLock scoped(first.lock);
        first.composeMode = "internal";
        first.timeoutMs = 12345;
        first.cacheEnabled = false;
        first.apiKeys.set("OpenAI", juce::String::fromUTF8("sk-\xc3\xa9t\xc3\xa9 \"quoted\""));
    }
    first.setModel("ollama", "llama3.2");

    const LumveySettings second;
    EXPECT_EQ(second.providerId, "gemini");
    EXPECT_EQ(second.composeMode, "internal");
    EXPECT_EQ(second.timeoutMs, 12345);
    EXPECT_FALSE(second.cacheEnabled);
    EXPECT_EQ(second.models["ollama"], "llama3.2");
    EXPECT_EQ(second.apiKeys["openai"], juce::String::fromUTF8("sk-\xc3\xa9t\xc3\xa9 \"quoted\""));
}

// Whatever a text holds, the file keeps it: a single unreadable escape would load as no file at
// all, and the next save would write it without the keys.
TEST_F(LumveySettingsTest, EveryTextComesBackFromTheFileAsItWasStored)
{
    juce::StringArray texts;
    for (juce::juce_wchar c = 1; c < 0x20; ++c) // every control character a text can hold
        texts.add("gpt" + juce::String::charToString(c) + "x");
    for (const char* utf8 : {
             "gpt\x7fx",                              // delete
             "a\"b\\c/d",                             // quote, backslash, slash
             "\\a\\u0007\\n",                         // escapes as plain text
             "\xf0\x9f\x8e\xb5 and \xf0\x9d\x84\x9e", // beyond the Basic Multilingual Plane
             "caf\xc3\xa9 \xe2\x80\xa8 \xef\xbf\xbf", // U+00E9, U+2028, U+FFFF
             "\xc2\x85\xc2\x9f",                      // C1 controls
         })
        texts.add(juce::String::fromUTF8(utf8));

    {
        LumveySettings first;
        const juce::ScopedLock scoped(first.lock);
        first.providerId = "anthropic";
        for (int i = 0; i < texts.size(); ++i)
        {
            first.models.set("p" + juce::String(i), texts[i]);
            first.apiKeys.set("p" + juce::String(i), texts[i]);
            first.apiKeys.set(texts[i], "key under an odd id");
        }
        first.save();
    }

    // Standard JSON, which any reader takes as it is.
    ASSERT_TRUE(JsonValue::parse(configText()).has_value()) << configText();
    const LumveySettings second;
    EXPECT_EQ(second.providerId, "anthropic");
    EXPECT_EQ(second.models.size(), texts.size());
    EXPECT_EQ(second.apiKeys.size(), 2 * texts.size());
    for (int i = 0; i < texts.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(second.model("p" + juce::String(i)), texts[i]);
        EXPECT_EQ(second.apiKeys["p" + juce::String(i)], texts[i]);
        EXPECT_EQ(second.apiKeys[texts[i]], "key under an odd id");
    }
}

// A framework string can hold code points that UTF-8 cannot (a model name from a saved state
// may spell one as a character reference): each is written as one U+FFFD, so the file stays
// valid UTF-8 for every reader.
TEST_F(LumveySettingsTest, CodePointsBeyondUnicodeAreWrittenAsTheReplacementCharacter)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<std::pair<juce::juce_wchar, std::string>> cases = {
        {0xD800, replacement},    {0xDBFF, replacement},          {0xDC00, replacement},
        {0xDFFF, replacement},    {0x110000, replacement},        {0x1FFFFF, replacement},
        {0xD7FF, "\xED\x9F\xBF"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [code, written] : cases)
    {
        SCOPED_TRACE(static_cast<unsigned>(code));
        const auto text = "m" + juce::String::charToString(code) + "x";
        // A model name of such text is refused by the setter, so it is put in directly; the
        // key's change writes it too.
        LumveySettings first;
        {
            const juce::ScopedLock scoped(first.lock);
            first.models.set("openai", text);
        }
        first.setApiKey(text, text);

        const auto file = configText();
        EXPECT_TRUE(isValidUtf8(file));
        const auto parsed = JsonValue::parse(file);
        ASSERT_TRUE(parsed.has_value()) << file;
        const auto expected = "m" + written + "x";
        EXPECT_EQ(parsed->find("models")->find("openai")->string, expected);
        const auto* key = parsed->find("apiKeys")->find(expected);
        ASSERT_NE(key, nullptr) << file;
        EXPECT_EQ(key->string, expected);

        const LumveySettings second;
        EXPECT_EQ(second.model("openai").toStdString(), expected);
    }
}

// Plain values are written exactly as the framework's writer wrote them before, so existing
// files and what reads them see no difference.
TEST_F(LumveySettingsTest, PlainValuesAreWrittenInTheFrameworksLayout)
{
    LumveySettings settings;
    {
        const juce::ScopedLock scoped(settings.lock);
        settings.models.set("openai", "gpt-x");
        settings.models.set("ollama", "llama3.2:latest");
        settings.apiKeys.set("gemini", "AIza/Stored\"Key");
        settings.cacheEnabled = false;
    }
    settings.save();

    auto* root = new juce::DynamicObject();
    const juce::var file(root);
    root->setProperty("provider", "gemini");
    root->setProperty("composeMode", "ai");
    root->setProperty("timeoutMs", 30000);
    root->setProperty("cacheEnabled", false);
    root->setProperty("theme", "dark");
    auto* models = new juce::DynamicObject();
    root->setProperty("models", juce::var(models));
    models->setProperty("openai", "gpt-x");
    models->setProperty("ollama", "llama3.2:latest");
    auto* keys = new juce::DynamicObject();
    root->setProperty("apiKeys", juce::var(keys));
    keys->setProperty("gemini", "AIza/Stored\"Key");
    EXPECT_EQ(configText(), juce::JSON::toString(file, false, 15).toStdString());

    LumveySettings empty;
    {
        const juce::ScopedLock scoped(empty.lock);
        empty.models.clear();
        empty.apiKeys.clear();
        empty.cacheEnabled = true;
    }
    empty.save();
    root->setProperty("cacheEnabled", true);
    root->setProperty("models", juce::var(new juce::DynamicObject()));
    root->setProperty("apiKeys", juce::var(new juce::DynamicObject()));
    EXPECT_EQ(configText(), juce::JSON::toString(file, false, 15).toStdString());
}

// Earlier builds wrote the bell character as "\a". Such a file still holds the user's keys, and
// reading it as no file would lose them at the next save.
TEST_F(LumveySettingsTest, AFileWithTheBellEscapeOfEarlierBuildsIsRead)
{
    writeConfig(
        "{\r\n  \"provider\": \"openai\",\r\n  \"models\": {\r\n"
        "    \"openai\": \"gpt\\ax\",\r\n    \"anthropic\": \"back\\\\ash\\\\\\a\"\r\n  },\r\n"
        "  \"apiKeys\": {\r\n    \"openai\": \"sk-kept-1\",\r\n"
        "    \"anthropic\": \"sk-kept-2\"\r\n  }\r\n}");
    LumveySettings settings;
    EXPECT_EQ(settings.providerId, "openai");
    EXPECT_EQ(settings.model("openai"), "gpt\ax");
    EXPECT_EQ(settings.model("anthropic"), "back\\ash\\\a") << "an escaped backslash stays one";
    EXPECT_EQ(settings.apiKey("openai"), "sk-kept-1");
    EXPECT_EQ(settings.apiKey("anthropic"), "sk-kept-2");

    settings.save();
    const auto text = configText();
    EXPECT_TRUE(JsonValue::parse(text).has_value()) << "written as standard JSON: " << text;
    EXPECT_NE(text.find("gpt\\u0007x"), std::string::npos) << text;
}

TEST_F(LumveySettingsTest, AModelNameFromOutsideIsShortPrintableText)
{
    const juce::String bmpOutside = juce::String::fromUTF8("\xf0\x9f\x8e\xb5");
    const std::vector<std::pair<juce::String, bool>> cases = {
        {"gpt-4o-mini", true},
        {"hf.co/user/Model-GGUF:Q4_K_M", true},
        {"my model", true},
        {juce::String::fromUTF8("mod\xc3\xa8le ") + bmpOutside, true},
        {"", false},
        {"gpt\ax", false},
        {"gpt\tx", false},
        {"gpt\nx", false},
        {"gpt\x7fx", false},
        {"\x1b[31mred", false},
        {juce::String::repeatedString("m", LumveySettings::longestModelName), true},
        {juce::String::repeatedString("m", LumveySettings::longestModelName + 1), false},
        // The cap counts characters, not bytes.
        {juce::String::repeatedString(bmpOutside, LumveySettings::longestModelName), true},
        {juce::String::repeatedString(bmpOutside, LumveySettings::longestModelName + 1), false},
        {juce::String::repeatedString("m", 5 << 20), false},
        // Only Unicode scalar values, which UTF-8 can store.
        {"m" + juce::String::charToString(0xD800), false},
        {"m" + juce::String::charToString(0xDFFF) + "x", false},
        {juce::String::charToString(0xD83D) + juce::String::charToString(0xDE00), false},
        {"m" + juce::String::charToString(0x110000), false},
        {"m" + juce::String::charToString(0xD7FF), true},
        {"m" + juce::String::charToString(0xE000), true},
        {"m" + juce::String::charToString(0x10FFFF), true},
        {juce::String::repeatedString(juce::String::charToString(0x10FFFF),
                                      LumveySettings::longestModelName),
         true},
    };
    for (const auto& [model, acceptable] : cases)
    {
        SCOPED_TRACE(model.substring(0, 40));
        EXPECT_EQ(LumveySettings::isAcceptableModelName(model), acceptable);
    }
}

TEST_F(LumveySettingsTest, AnEmptyProviderIdNeverMakesTheFileUnreadable)
{
    LumveySettings first;
    first.setModel("", "orphan");
    first.setModel("openai", "gpt-x");
    first.setProviderId("anthropic");

    const LumveySettings second;
    EXPECT_EQ(second.providerId, "anthropic");
    EXPECT_EQ(second.models["openai"], "gpt-x");
}

TEST_F(LumveySettingsTest, SaveTightensAnOlderWideFile)
{
    writeConfig(R"({"provider":"anthropic"})");
    ASSERT_EQ(::chmod(LumveySettings::configFile().getFullPathName().toRawUTF8(), 0644), 0);
    LumveySettings settings;
    ASSERT_EQ(settings.providerId, "anthropic");
    settings.setProviderId("openrouter");
    EXPECT_EQ(modeOf(LumveySettings::configFile()), 0600);
    EXPECT_NE(configText().find("openrouter"), std::string::npos);
}

TEST_F(LumveySettingsTest, SaveIsOwnerOnlyWhateverTheUmask)
{
    const auto previous = ::umask(0277);
    LumveySettings settings;
    settings.save();
    ::umask(previous);
    EXPECT_EQ(modeOf(LumveySettings::configFile()), 0600);
}

TEST_F(LumveySettingsTest, SaveNeverWritesThroughALeftoverTemporaryLink)
{
    const auto victim = home->folder.getChildFile("victim.txt");
    ASSERT_TRUE(victim.replaceWithText("untouched"));
    ASSERT_TRUE(folder().createDirectory());
    const auto temporary = folder().getChildFile("config.json.tmp");
    ASSERT_EQ(
        ::symlink(victim.getFullPathName().toRawUTF8(), temporary.getFullPathName().toRawUTF8()),
        0);

    LumveySettings settings;
    settings.setProviderId("openai");

    EXPECT_EQ(victim.loadFileAsString(), "untouched");
    EXPECT_FALSE(temporary.exists());
    EXPECT_NE(configText().find("\"openai\""), std::string::npos);
}

TEST_F(LumveySettingsTest, UnchangedValuesWriteNothing)
{
    LumveySettings settings;
    settings.setModel("openai", "gpt-x");
    ASSERT_TRUE(LumveySettings::configFile().deleteFile());

    settings.setModel("OPENAI", "gpt-x"); // same entry: ids ignore case here
    settings.setProviderId("gemini");     // already the provider
    EXPECT_FALSE(LumveySettings::configFile().exists());

    settings.setModel("openai", "GPT-X"); // models compare exactly
    EXPECT_TRUE(LumveySettings::configFile().existsAsFile());
}

TEST_F(LumveySettingsTest, SaveWhenTheFolderCannotBeMadeWritesNothing)
{
    ASSERT_TRUE(
        home->folder.getChildFile(".config").replaceWithText("a file where the folder goes"));
    LumveySettings settings;
    settings.setProviderId("openai");
    EXPECT_EQ(settings.providerId, "openai");
    EXPECT_EQ(home->folder.getChildFile(".config").loadFileAsString(),
              "a file where the folder goes");
}

TEST_F(LumveySettingsTest, SaveThatCannotReplaceTheFileLeavesNoTemporaryFile)
{
    ASSERT_TRUE(LumveySettings::configFile().createDirectory());
    ASSERT_TRUE(LumveySettings::configFile().getChildFile("keep").replaceWithText("kept"));
    LumveySettings settings;
    settings.setProviderId("openai");
    EXPECT_EQ(LumveySettings::configFile().getChildFile("keep").loadFileAsString(), "kept");
    EXPECT_FALSE(folder().getChildFile("config.json.tmp").exists());
}

TEST_F(LumveySettingsTest, SettersNormaliseTheirValueAndWriteOnlyWhenItChanged)
{
    LumveySettings settings;
    enum Field
    {
        ComposeMode,
        Theme,
        ApiKey,
    };
    struct Case
    {
        Field field;
        const char* given;
        const char* stored;
        bool writes;
    };
    // Applied in order to one store; the file is removed before each step.
    const Case cases[] = {
        {ComposeMode, "internal", "internal", true},
        {ComposeMode, "internal", "internal", false},
        {ComposeMode, "Internal", "ai", true}, // case counts
        {ComposeMode, "", "ai", false},
        {Theme, "light", "light", true},
        {Theme, "light", "light", false},
        {Theme, "LIGHT", "dark", true},
        {Theme, "blue", "dark", false},
        {ApiKey, "sk-first", "sk-first", true},
        {ApiKey, "sk-first", "sk-first", true}, // a key is always written
        {ApiKey, "", "", true},
    };
    int step = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(++step);
        LumveySettings::configFile().deleteFile();
        juce::String stored;
        switch (c.field)
        {
        case ComposeMode:
            settings.setComposeMode(c.given);
            stored = settings.composeMode;
            break;
        case Theme:
            settings.setTheme(c.given);
            stored = settings.theme;
            break;
        case ApiKey:
            settings.setApiKey("OpenAI", c.given);
            stored = settings.apiKeys["openai"];
            break;
        }
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(LumveySettings::configFile().existsAsFile(), c.writes);
    }
}

// A restored state's provider and model are one change: each part is written only when it
// changes, and a model name the store refuses refuses the provider with it.
TEST_F(LumveySettingsTest, TheProviderAndItsModelAreOneChange)
{
    LumveySettings settings;
    struct Case
    {
        const char* id;
        std::optional<juce::String> model;
        SettingsSaveProblem problem;
        bool writes;
        const char* provider; // as the store holds them afterwards, and the file when written
        const char* openaiModel;
        const char* anthropicModel;
    };
    const auto none = SettingsSaveProblem::None;
    const auto refused = SettingsSaveProblem::ModelNameRefused;
    // Applied in order to one store. Before each step the file is marked with a time long past,
    // which a write replaces.
    const auto file = LumveySettings::configFile();
    const juce::Time longAgo(2000, 0, 1, 0, 0);
    const Case cases[] = {
        {"openai", "gpt-x", none, true, "openai", "gpt-x", ""},
        {"openai", "gpt-x", none, false, "openai", "gpt-x", ""},
        {"openai", std::nullopt, none, false, "openai", "gpt-x", ""},
        {"anthropic", std::nullopt, none, true, "anthropic", "gpt-x", ""},
        {"anthropic", "claude-x", none, true, "anthropic", "gpt-x", "claude-x"},
        {"openai", "gpt\nx", refused, false, "anthropic", "gpt-x", "claude-x"},
        {"openai", "", none, true, "openai", "", "claude-x"}, // the empty model chooses none
    };
    int step = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(++step);
        ASSERT_TRUE(step == 1 || file.setLastModificationTime(longAgo));
        EXPECT_EQ(settings.setProviderAndModel(c.id, c.model).problem, c.problem);
        EXPECT_EQ(settings.providerId, c.provider);
        EXPECT_EQ(settings.model("openai"), c.openaiModel);
        EXPECT_EQ(settings.model("anthropic"), c.anthropicModel);
        ASSERT_TRUE(file.existsAsFile());
        EXPECT_EQ(file.getLastModificationTime() != longAgo, c.writes);
        if (c.writes)
        {
            const LumveySettings next;
            EXPECT_EQ(next.providerId, c.provider);
            EXPECT_EQ(next.model("openai"), c.openaiModel);
            EXPECT_EQ(next.model("anthropic"), c.anthropicModel);
        }
    }
}

TEST_F(LumveySettingsTest, SetValuesSurviveInTheFile)
{
    {
        LumveySettings first;
        first.setComposeMode("internal");
        first.setTheme("light");
        first.setApiKey("anthropic", "sk-ant-kept");
        first.setModel("Anthropic", "claude-x");
    }
    const LumveySettings second;
    EXPECT_EQ(second.composeMode, "internal");
    EXPECT_EQ(second.theme, "light");
    EXPECT_EQ(second.apiKey("anthropic"), "sk-ant-kept");
    EXPECT_EQ(second.model("ANTHROPIC"), "claude-x"); // ids ignore case
    EXPECT_EQ(second.model("openai"), "");
    EXPECT_EQ(modeOf(LumveySettings::configFile()), 0600);
}

TEST_F(LumveySettingsTest, EnvironmentKeysWinAndNeverReachTheFile)
{
    setVariable("openai", "  sk-fromEnvironment1  ");
    LumveySettings settings;
    {
        const juce::ScopedLock scoped(settings.lock);
        settings.apiKeys.set("openai", "sk-stored-openai");
    }
    EXPECT_EQ(settings.apiKey("openai"), "sk-fromEnvironment1");
    settings.save();
    const auto text = configText();
    EXPECT_EQ(text.find("fromEnvironment"), std::string::npos);
    EXPECT_NE(text.find("sk-stored-openai"), std::string::npos);
}

TEST_F(LumveySettingsTest, ApiKeyChoosesTheKeyToSend)
{
    struct Case
    {
        const char* name;
        const char* variable; // nullptr: unset
        const char* storedUnder;
        const char* stored;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"stored key as stored", nullptr, "openai", " sk-stored ", " sk-stored "},
        {"stored under another case", nullptr, "OpenAI", "sk-stored", "sk-stored"},
        {"no key anywhere", nullptr, "gemini", "AIza-other", ""},
        {"variable trimmed", "\t sk-env \n", "openai", "sk-stored", "sk-env"},
        {"blank variable hides the stored key", "   ", "openai", "sk-stored", ""},
        {"stored key with a line break", nullptr, "openai", "sk-a\r\nX-Injected: 1", ""},
        {"variable with a line break inside", "sk-a\nX-Injected: 1", "openai", "sk-stored", ""},
        {"stored key with a tab", nullptr, "openai", "sk-a\tb", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        clearKeyVariables();
        if (c.variable != nullptr)
            setVariable("openai", c.variable);
        LumveySettings settings;
        settings.apiKeys.set(c.storedUnder, c.stored);
        EXPECT_EQ(settings.apiKey("openai"), c.expected);
    }
}

TEST_F(LumveySettingsTest, FingerprintMasksAllButTheLastFourCharacters)
{
    const juce::String bullet = juce::String::fromUTF8("\xe2\x80\xa2");
    const auto b4 = juce::String::repeatedString(bullet, 4);
    const auto b6 = juce::String::repeatedString(bullet, 6);
    const std::vector<std::pair<juce::String, juce::String>> cases = {
        {"", ""},
        {"a", b4},
        {"abcd", b4},
        {"abcde", b6 + "bcde"},
        {"sk-ant-0123456789", b6 + "6789"},
        {juce::String::fromUTF8("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), b4}, // four code points
        {juce::String::fromUTF8("x\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"),
         b6 + juce::String::fromUTF8("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9")},
    };
    for (const auto& [key, expected] : cases)
    {
        SCOPED_TRACE(key);
        LumveySettings settings;
        settings.apiKeys.set("anthropic", key);
        EXPECT_EQ(settings.keyFingerprint("anthropic"), expected);
    }
}

TEST_F(LumveySettingsTest, RedactSecretsHidesEveryKnownKeyOfEightOrMore)
{
    LumveySettings settings;
    settings.apiKeys.set("openai", "sk-12345");   // eight characters
    settings.apiKeys.set("anthropic", "sk-1234"); // seven: too short to hide safely
    settings.apiKeys.set("gemini", "");           // ignored
    setVariable("gemini", "  AIzaEnvironmentKey \n");
    setVariable("ollama_cloud", "short");

    const juce::String text = "a sk-12345 b sk-12345 c sk-1234; AIzaEnvironmentKey and "
                              "'  AIzaEnvironmentKey \n' short";
    EXPECT_EQ(settings.redactSecrets(text),
              "a [redacted] b [redacted] c sk-1234; [redacted] and '[redacted]' short");
}

TEST_F(LumveySettingsTest, RedactSecretsIsCaseSensitive)
{
    LumveySettings settings;
    settings.apiKeys.set("openai", "sk-AbCdEfGh");
    EXPECT_EQ(settings.redactSecrets("sk-abcdefgh sk-AbCdEfGh"), "sk-abcdefgh [redacted]");
}

} // namespace
} // namespace lumvey

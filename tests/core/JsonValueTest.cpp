/*
 * Exercises JsonValue's reader and its accessors. parse returns an optional value, writes a
 * message through an optional error pointer only when it fails, and can take a third argument that
 * caps how many items each array keeps. parseWith takes ParseOptions for reading strings as UTF-8
 * text and for hard size bounds, and returns the value, the error text and whether any text was
 * repaired. The accessors convert between kinds and fall back to the caller's value, and escape,
 * extractObject and extractApiErrorMessage handle writing strings and recovering JSON from
 * surrounding text.
 */
#include "core/JsonValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace lumvey
{
namespace
{

using Kind = JsonValue::Kind;

// Wraps inner in the given number of brackets on each side, so nested(2, "1") gives [[1]].
std::string nested(int levels, std::string_view inner)
{
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// Each malformed text must fail with exactly this message, and must also fail with a null error
// pointer. Single-quoted or bare keys and trailing commas are refused, and a cut-off literal names
// its kind.
TEST(JsonValueParse, FailuresCarryTheirMessage)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    // The rule behind the last three rows is that a value may sit inside at most 64 containers: 66
    // empty arrays, 65 arrays around a number and an object holding 65 arrays all go one past
    // that.
    const std::vector<Case> cases{
        {"", "unexpected end of input"},
        {" \t\n\v\f\r", "unexpected end of input"},
        {"{", "expected '\"'"},
        {"{\"a\":", "unexpected end of input"},
        {"{\"a\" 1}", "expected ':'"},
        {"{\"a\":1,}", "expected '\"'"},
        {"{'a':1}", "expected '\"'"},
        {"{a:1}", "expected '\"'"},
        {"{\"a\":1", "expected '}'"},
        {"{\"a\":1]", "expected '}'"},
        {"[1 2]", "expected ']'"},
        {"[1", "expected ']'"},
        {"[1,]", "expected a value"},
        {"[tru]", "bad boolean literal"},
        {"fals", "bad boolean literal"},
        {"nul", "bad null literal"},
        {"[true false]", "expected ']'"},
        {"\"\\x\"", "bad escape sequence"},
        {"\"a\\u12\"", "truncated unicode escape"},
        {"\"a\\u12", "truncated unicode escape"},
        {"\"abc", "unterminated string"},
        {"\"abc\\", "unterminated string"},
        {"-", "expected a value"},
        {".", "expected a value"},
        {"+-1", "expected a value"},
        {".e1", "expected a value"},
        {"]", "expected a value"},
        {"}", "expected a value"},
        {",", "expected a value"},
        {"x", "expected a value"},
        {nested(66, ""), "nesting too deep"},
        {nested(65, "1"), "nesting too deep"},
        {"{\"a\":" + nested(65, "") + "}", "nesting too deep"},
    };
    for (const auto& c : cases)
    {
        // Starting from a sentinel proves the message was written by the failed read.
        std::string error = "untouched";
        EXPECT_FALSE(JsonValue::parse(c.text, &error).has_value()) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
        EXPECT_FALSE(JsonValue::parse(c.text, nullptr).has_value()) << c.text;
    }
}

TEST(JsonValueParse, DepthLimitAllowsSixtyFourContainersAroundTheTopValue)
{
    // Follows the first item down to the innermost empty array, counting levels; 64 steps is the
    // deepest a value can be.
    const auto deepest = JsonValue::parse(nested(65, "")); // 64 arrays around an empty one
    ASSERT_TRUE(deepest.has_value());
    const JsonValue* v = &*deepest;
    int depth = 0;
    while (!v->items.empty())
    {
        v = &v->items.front();
        ++depth;
    }
    EXPECT_EQ(depth, 64);
    EXPECT_EQ(v->kind, Kind::Array);
    EXPECT_TRUE(JsonValue::parse(nested(64, "1")).has_value());
    EXPECT_TRUE(JsonValue::parse("{\"a\":" + nested(64, "") + "}").has_value());

    // Far past the limit, the reader still stops rather than recursing without bound.
    std::string error;
    // Even 100000 unmatched brackets stop with the depth message rather than exhausting the stack.
    EXPECT_FALSE(JsonValue::parse(std::string(100000, '['), &error).has_value());
    EXPECT_EQ(error, "nesting too deep");
    EXPECT_FALSE(JsonValue::parse(std::string(100000, '{'), &error).has_value());
}

// A successful read leaves the error string as it was and ignores anything after the first
// complete value, even letters right after a literal, so trueish reads as true.
TEST(JsonValueParse, SuccessLeavesTheErrorUntouchedAndIgnoresTrailingText)
{
    std::string error = "kept";
    const auto v = JsonValue::parse("  {\"a\":1} and more", &error);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(error, "kept");
    ASSERT_EQ(v->kind, Kind::Object);
    ASSERT_EQ(v->members.size(), 1u);
    EXPECT_EQ(v->members[0].second.number, 1.0);

    const auto truthy = JsonValue::parse("trueish");
    ASSERT_TRUE(truthy.has_value());
    EXPECT_EQ(truthy->kind, Kind::Bool);
    EXPECT_TRUE(truthy->boolean);
}

// A leading plus, a missing integer or fraction part, an exponent with no digits and leading zeros
// are all accepted. Overflow becomes a signed infinity and underflow becomes zero. Reading stops
// at the first byte that cannot continue the number, so 0x1F reads as 0.
TEST(JsonValueParse, NumbersAreReadLeniently)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[]{
        {"-0.5e-2", -0.005},
        {"+3", 3.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1.", 1.0},
        {"007", 7.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5.0},
        {"1.e3", 1000.0},
        {"0x1F", 0.0},
        {"12 bars", 12.0},
        {"2E2", 200.0},
        {"-0", -0.0},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"-1e999", -std::numeric_limits<double>::infinity()},
        {"1e-999", 0.0},
        {"0.000e999999", 0.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& c : cases)
    {
        const auto v = JsonValue::parse(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->kind, Kind::Number) << c.text;
        EXPECT_DOUBLE_EQ(v->number, c.value) << c.text;
        // EXPECT_DOUBLE_EQ treats -0 and 0 as equal, so the sign bit is checked on its own.
        EXPECT_EQ(std::signbit(v->number), std::signbit(c.value)) << c.text;
    }
    // Inside a container, the bytes a number leaves behind reach the container's own check.
    std::string error;
    EXPECT_FALSE(JsonValue::parse("[0x1F]", &error).has_value());
    EXPECT_EQ(error, "expected ']'");
}

TEST(JsonValueParse, StringsKeepBytesAndDecodeEscapes)
{
    struct Case
    {
        std::string text;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {R"("\ud83c\udfb5")", "\xED\xA0\xBC\xED\xBE\xB5"}, // surrogates kept as separate bytes
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u00E9")", "\xC3\xA9"},
        {R"("\u0041\u07ff\u0800\uFFFF")", "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {R"("\u12xy")", "\x12"}, // the hex digits that lead count
        {R"("\uxyzw")", std::string(1, '\0')},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"\"raw\ttab\nand line\"", "raw\ttab\nand line"},
        {"\"caf\xC3\xA9 \xFF\"", "caf\xC3\xA9 \xFF"},
        {R"("")", ""},
    };
    for (const auto& c : cases)
    {
        const auto v = JsonValue::parse(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->kind, Kind::String);
        EXPECT_EQ(v->string, c.bytes) << c.text;
    }
}

// Members stay in document order with duplicates kept, and find returns the first match, so a
// reads as 1, not 2.
TEST(JsonValueParse, ContainersKeepDocumentOrderAndDuplicates)
{
    const auto v =
        JsonValue::parse(R"( { "a" : 1 , "b":[true,false,null,"x",{}], "a":2, "c":{"d":[]} } )");
    ASSERT_TRUE(v.has_value());
    ASSERT_EQ(v->members.size(), 4u);
    EXPECT_EQ(v->members[0].first, "a");
    EXPECT_EQ(v->members[2].first, "a");
    EXPECT_EQ(v->members[2].second.number, 2.0);
    EXPECT_EQ(v->find("a")->number, 1.0);

    const JsonValue& list = v->members[1].second;
    ASSERT_EQ(list.kind, Kind::Array);
    ASSERT_EQ(list.items.size(), 5u);
    EXPECT_EQ(list.items[0].kind, Kind::Bool);
    EXPECT_TRUE(list.items[0].boolean);
    EXPECT_FALSE(list.items[1].boolean);
    EXPECT_EQ(list.items[2].kind, Kind::Null);
    EXPECT_EQ(list.items[3].string, "x");
    EXPECT_EQ(list.items[4].kind, Kind::Object);
    EXPECT_TRUE(list.items[4].members.empty());
    EXPECT_EQ(v->find("c")->find("d")->kind, Kind::Array);
}

// findAny tries keys in its own argument order, not the document's. Keys match exactly and
// case-sensitively, the empty key is an ordinary key, and lookups on an array return null.
TEST(JsonValueLookup, FindAndFindAny)
{
    const auto v = JsonValue::parse(R"({"tempo":90,"bpm":120,"":5})");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->findAny({"bpm", "tempo"})->number, 120.0); // the keys' order decides
    EXPECT_EQ(v->findAny({"speed", "tempo"})->number, 90.0);
    EXPECT_EQ(v->findAny({}), nullptr);
    EXPECT_EQ(v->findAny({"speed"}), nullptr);
    EXPECT_EQ(v->find("BPM"), nullptr);
    EXPECT_EQ(v->find("")->number, 5.0);

    const auto list = JsonValue::parse(R"(["bpm"])");
    EXPECT_EQ(list->find("bpm"), nullptr);
    EXPECT_EQ(list->findAny({"bpm"}), nullptr);
}

// Builds values directly, so accessors can be tested on values such as NaN that the reader never
// produces.
JsonValue number(double value)
{
    JsonValue v;
    v.kind = Kind::Number;
    v.number = value;
    return v;
}

JsonValue text(std::string value)
{
    JsonValue v;
    v.kind = Kind::String;
    v.string = std::move(value);
    return v;
}

JsonValue boolean(bool value)
{
    JsonValue v;
    v.kind = Kind::Bool;
    v.boolean = value;
    return v;
}

JsonValue container(Kind kind)
{
    JsonValue v;
    v.kind = kind;
    return v;
}

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Whole numbers print in full, even 1e20, while other numbers keep six significant digits, so
// 1234567.5 prints as 1.23457e+06. The literal 9007199254740993.0 is stored as 9007199254740992,
// which is the text expected. -0 prints as 0, and null or containers give the fallback.
TEST(JsonValueAccessors, AsString)
{
    struct Case
    {
        JsonValue value;
        std::string expected;
    };
    const std::vector<Case> cases{
        {number(3.0), "3"},
        {number(-42.0), "-42"},
        {number(-0.0), "0"},
        {number(0.1), "0.1"},
        {number(0.0000001), "1e-07"},
        {number(2.5), "2.5"},
        {number(1234567.5), "1.23457e+06"},
        {number(0.0001), "0.0001"},
        {number(9007199254740993.0), "9007199254740992"},
        {number(-9223372036854775808.0), "-9223372036854775808"},
        {number(1e20), "100000000000000000000"},
        {number(-1e19), "-10000000000000000000"},
        {number(inf), "inf"},
        {number(-inf), "-inf"},
        {number(nan), "nan"},
        {boolean(true), "true"},
        {boolean(false), "false"},
        {text("hi"), "hi"},
        {text(""), ""},
        {JsonValue{}, "fb"},
        {container(Kind::Array), "fb"},
        {container(Kind::Object), "fb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.asString("fb"), c.expected) << c.expected;
}

// asInt rounds halves away from zero, clamps to the int range and gives the fallback for NaN. Text
// is read as a number first, so 0x10 gives 16 and text with no leading number gives the fallback.
TEST(JsonValueAccessors, AsIntRoundsHalfAwayAndSaturates)
{
    struct Case
    {
        JsonValue value;
        int expected;
    };
    const std::vector<Case> cases{
        {number(2.5), 3},
        {number(-2.5), -3},
        {number(2.4999), 2},
        {number(-2.4999), -2},
        {number(0.0), 0},
        {number(2147483647.0), INT_MAX},
        {number(2147483647.4), INT_MAX},
        {number(3e9), INT_MAX},
        {number(-3e9), INT_MIN},
        {number(-2147483648.0), INT_MIN},
        {number(1e300), INT_MAX},
        {number(inf), INT_MAX},
        {number(-inf), INT_MIN},
        {number(nan), -7},
        {text("2.5"), 3},
        {text("  -2.5 beats"), -3},
        {text("12 bars"), 12},
        {text("0x10"), 16},
        {text("1e10"), INT_MAX},
        {text("nan"), -7},
        {text("-inf"), INT_MIN},
        {text("bars"), -7},
        {text(""), -7},
        {boolean(true), 1},
        {boolean(false), 0},
        {JsonValue{}, -7},
        {container(Kind::Array), -7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.asInt(-7), c.expected) << c.value.asString("?");
}

// Leading whitespace, a sign, hexadecimal with an optional p exponent, inf and Infinity are
// accepted, and trailing text is ignored. Out-of-range text such as 1e999 gives the fallback,
// unlike the reader, which keeps infinity or zero. The two non-ASCII bytes in the last case are
// not skipped as whitespace.
TEST(JsonValueAccessors, AsNumberReadsTextLikeTheCLibrary)
{
    struct Case
    {
        std::string text;
        double expected;
    };
    const std::vector<Case> cases{
        {"12 bars", 12.0},
        {" \t\v+1.5", 1.5},
        {"-.5", -0.5},
        {"1e3x", 1000.0},
        {"0x1A", 26.0},
        {"-0X1p4", -16.0},
        {"0x", 0.0},
        {"0xg", 0.0},
        {"0x-1", 0.0}, // no second sign after the prefix: only the "0" is a number
        {"0x+8", 0.0},
        {"-0x-1", -0.0},
        {"0xinf", 0.0},
        {"0xnan", 0.0},
        {"0x.8", 0.5},
        {"inf", inf},
        {"-Infinity", -inf},
        {"1e999", -1.0},
        {"1e-999", -1.0},
        {"abc", -1.0},
        {"", -1.0},
        {"+-1", -1.0},
        {"- 1", -1.0},
        {"\xC2\xA0"
         "1",
         -1.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.text).asNumber(-1.0), c.expected) << c.text;
    EXPECT_TRUE(std::isnan(text("NaN").asNumber(-1.0)));
    EXPECT_EQ(boolean(true).asNumber(-1.0), 1.0);
    EXPECT_EQ(boolean(false).asNumber(-1.0), 0.0);
    EXPECT_EQ(number(-3.25).asNumber(-1.0), -3.25);
    EXPECT_EQ(JsonValue{}.asNumber(-1.0), -1.0);
    EXPECT_EQ(container(Kind::Object).asNumber(-1.0), -1.0);
}

// Null and containers give the fallback, numbers are true unless zero (NaN counts as true), and
// text is true only for exactly true or 1; any other text is false whatever the fallback.
TEST(JsonValueAccessors, AsBool)
{
    struct Case
    {
        JsonValue value;
        bool fallback;
        bool expected;
    };
    const std::vector<Case> cases{
        {JsonValue{}, true, true},
        {container(Kind::Array), true, true},
        {container(Kind::Object), false, false},
        {boolean(true), false, true},
        {boolean(false), true, false},
        {number(0.0), true, false},
        {number(-0.0), true, false},
        {number(0.25), false, true},
        {number(nan), false, true},
        {text("true"), false, true},
        {text("1"), false, true},
        {text("yes"), true, false},
        {text("TRUE"), true, false},
        {text(""), true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.asBool(c.fallback), c.expected) << c.value.asString("(container)");
}

TEST(JsonValueEscape, EscapesQuotesBackslashesAndControlBytes)
{
    EXPECT_EQ(JsonValue::escape("a\"\\/\n\x01"), "a\\\"\\\\/\\n\\u0001");
    EXPECT_EQ(JsonValue::escape("\b\f\r\t\v\x1F"), "\\b\\f\\r\\t\\u000b\\u001f");
    EXPECT_EQ(JsonValue::escape(std::string_view("\0", 1)), "\\u0000");
    EXPECT_EQ(JsonValue::escape("\x7F caf\xC3\xA9 \xFF"), "\x7F caf\xC3\xA9 \xFF");
    EXPECT_EQ(JsonValue::escape(""), "");

    // Every byte survives a trip through escape and the reader.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const auto back = JsonValue::parse("\"" + JsonValue::escape(all) + "\"");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->string, all);
}

// Returns the first brace-balanced object, skipping braces inside quoted strings and escaped
// quotes. Quote tracking starts at the very beginning of the text, so a stray opening quote hides
// the object, and a closing brace before any opening one gives no result.
TEST(JsonValueExtract, CutsTheFirstBalancedObject)
{
    struct Case
    {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {R"(Here you go: {"a":"}"} thanks)", R"({"a":"}"})"},
        {R"(} {"a":1})", std::nullopt},
        {R"({"a":{})", std::nullopt},
        {"no braces here", std::nullopt},
        {"", std::nullopt},
        {R"(say "{" first {"b":[{"c":2}]} {"d":3})", R"({"b":[{"c":2}]})"},
        {R"(x {"a":"q\"}\\"} y)", R"({"a":"q\"}\\"})"},
        {R"(```json
{"a":1}
```)",
         R"({"a":1})"},
        {R"(unclosed "quote {"a":1})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonValue::extractObject(c.text), c.expected) << c.text;
}

// Candidates are error.message, then error when it is a string, then a top-level message; an empty
// candidate falls through to the next. A number in a message field is written as text, but a
// number in error does not count. For duplicate keys the first one wins, and prose or an array is
// searched for its first object.
TEST(JsonValueExtract, ApiErrorMessages)
{
    struct Case
    {
        std::string body;
        std::string expected;
    };
    const std::vector<Case> cases{
        {R"({"error":{"type":"x","message":"Key invalid"}})", "Key invalid"},
        {R"({"error":"Model not found"})", "Model not found"},
        {R"({"error":{"code":404},"message":"Top level"})", "Top level"},
        {R"({"error":"","message":"ignored?"})", "ignored?"},
        {R"({"error":""})", ""},
        {R"(Upstream said: {"error":"Overloaded"} sorry)", "Overloaded"},
        {R"(<html>Bad gateway</html>)", ""},
        {"", ""},
        {R"([{"error":"in an array"}])", "in an array"},
        {R"({"error":{"message":""},"message":"fallback"})", "fallback"},
        {R"({"error":{"message":429}})", "429"},
        {R"({"error":42,"message":"after number"})", "after number"},
        {R"({"message":{"nested":1}})", ""},
        {R"({"message":7})", "7"},
        {R"({"error":"first","error":"second"})", "first"},
        {R"({"error":{"message":"one"},"error":"two"})", "one"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonValue::extractApiErrorMessage(c.body), c.expected) << c.body;
}

// A read limit keeps the first items of every array and counts the rest, and accepts or refuses
// a document exactly as an unlimited read does.
TEST(JsonValueParse, ItemLimitKeepsTheFirstItemsAndCountsTheRest)
{
    // With a limit of 2, a keeps 1 and 2 and records 3 omitted. The limit applies to each array
    // separately, so b keeps both of its arrays and its first one omits 1.
    const auto value =
        JsonValue::parse(R"({"a":[1,2,3,4,5],"b":[[1,2,3],[4]],"c":[]})", nullptr, 2);
    ASSERT_TRUE(value.has_value());
    const auto* a = value->find("a");
    ASSERT_EQ(a->items.size(), 2u);
    EXPECT_EQ(a->items[1].number, 2.0);
    EXPECT_EQ(a->omittedItems, 3u);
    const auto* b = value->find("b");
    ASSERT_EQ(b->items.size(), 2u);
    EXPECT_EQ(b->items[0].items.size(), 2u);
    EXPECT_EQ(b->items[0].omittedItems, 1u);
    EXPECT_EQ(b->omittedItems, 0u);
    EXPECT_EQ(value->find("c")->omittedItems, 0u);

    // A fault past the kept items must give the same message as an unlimited read, so dropping
    // items never skips checking them.
    for (const std::string bad : {R"([1,2,3,4,x])", R"([1,2,3,[4,)", R"([1,2,3,4 5])"})
    {
        std::string limited;
        std::string unlimited;
        EXPECT_FALSE(JsonValue::parse(bad, &limited, 2).has_value()) << bad;
        EXPECT_FALSE(JsonValue::parse(bad, &unlimited).has_value());
        EXPECT_EQ(limited, unlimited) << bad;
    }
}

} // namespace
} // namespace lumvey

namespace lumvey
{
namespace
{

// The byte sequence that text reading puts in place of anything it cannot keep.
const std::string replacement = "\xEF\xBF\xBD";

// Read as text, a string is valid UTF-8 whatever the document held, and the reading says when it
// had to change one; the default reading of the same strings is the one documented above.
TEST(JsonValueParseWith, StringsReadAsTextAreValidUtf8)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string decoded;
        bool repaired;
    };
    // Escaped surrogate pairs, in either letter case, combine into one sequence, while a lone,
    // reversed or interrupted half becomes one replacement. Raw bytes that do not form a complete
    // sequence are replaced too, so the three bytes in the encoded surrogate row give three
    // replacements.
    const std::vector<Case> cases{
        {"plain text", R"("caf\u00e9 ok")", "caf\xC3\xA9 ok", false},
        {"raw UTF-8 kept", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80",
         false},
        {"escaped pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", false},
        {"escaped pair in capitals", R"("\uD83D\uDE00!")", "\xF0\x9F\x98\x80!", false},
        {"highest pair", R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF", false},
        {"lone high", R"("a\ud800b")", "a" + replacement + "b", true},
        {"lone high at the end", R"("\ud800")", replacement, true},
        {"lone low", R"("\udc00")", replacement, true},
        {"reversed pair", R"("\ude00\ud83d")", replacement + replacement, true},
        {"high, high, low", R"("\ud83d\ud83d\ude00")", replacement + "\xF0\x9F\x98\x80", true},
        {"high before another escape", R"("\ud83d\n")", replacement + "\n", true},
        {"high before a plain u", R"("\ud83dude00")", replacement + "ude00", true},
        {"invalid byte",
         "\"a\xFF"
         "b\"",
         "a" + replacement + "b", true},
        {"cut sequence before the quote", "\"a\xE2\x82\"", "a" + replacement, true},
        {"cut sequence before an escape", "\"a\xE2\x82\\n\"", "a" + replacement + "\n", true},
        {"encoded surrogate", "\"\xED\xA0\x80\"", replacement + replacement + replacement, true},
        {"escaped zero stays a byte", R"("a\u0000b")", std::string("a\0b", 3), false},
        {"raw control characters stay", "\"a\tb\x01\"", "a\tb\x01", false},
    };
    JsonValue::ParseOptions options;
    options.decodeUtf8 = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = JsonValue::parseWith(c.text, options);
        ASSERT_TRUE(result.value.has_value()) << result.error;
        EXPECT_EQ(result.value->string, c.decoded);
        // repairedText is set whenever a replacement was made, so callers can tell altered text
        // from text kept as written.
        EXPECT_EQ(result.repairedText, c.repaired);

        // Member names are read the same way.
        const auto object = JsonValue::parseWith("{" + c.text + ":1}", options);
        ASSERT_TRUE(object.value.has_value());
        EXPECT_EQ(object.value->members.at(0).first, c.decoded);
        EXPECT_EQ(object.repairedText, c.repaired);

        // With default options the result matches parse byte for byte and never reports a repair.
        const auto lenient = JsonValue::parseWith(c.text, {});
        ASSERT_TRUE(lenient.value.has_value());
        EXPECT_EQ(lenient.value->string, JsonValue::parse(c.text)->string);
        EXPECT_FALSE(lenient.repairedText);
    }
}

// Text reading changes only string contents: malformed documents, including ones with stray bytes
// outside strings, fail with the same message as parse.
TEST(JsonValueParseWith, SyntaxOutsideStringsIsReadAsBefore)
{
    JsonValue::ParseOptions options;
    options.decodeUtf8 = true;
    for (const std::string bad : {"{\"a\":1,\xC3\xA9}", "[1,\xFF]", "\xEF\xBB\xBF{}", "\"\\ud83d"})
    {
        const auto result = JsonValue::parseWith(bad, options);
        EXPECT_FALSE(result.value.has_value()) << bad;
        std::string error;
        EXPECT_FALSE(JsonValue::parse(bad, &error).has_value());
        EXPECT_EQ(result.error, error) << bad;
    }
}

// Builds an object whose members m0, m1 and so on hold their own index, so members(2) gives
// {"m0":0,"m1":1}.
std::string members(std::size_t count)
{
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i)
        text += (i > 0 ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// Builds an array of count numbers, so items(3) gives [0,1,2].
std::string items(std::size_t count)
{
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
        text += (i > 0 ? "," : "") + std::to_string(i);
    return text + "]";
}

// Each bound lets a document reach it and refuses one just past it, wherever in the document
// the container or string is.
TEST(JsonValueParseWith, BoundsAcceptUpToTheirLimitAndRefuseOneMore)
{
    // Small bounds, so every case can sit at a limit or one past it.
    JsonValue::ParseOptions options;
    options.maximumMembers = 5;
    options.maximumItems = 4;
    options.maximumStringBytes = 6;
    struct Case
    {
        std::string text;
        const char* error; // nullptr: accepted
    };
    const std::vector<Case> cases{
        {members(5), nullptr},
        {members(6), "too many members"},
        {"[" + members(6) + "]", "too many members"},
        {items(4), nullptr},
        {items(5), "too many items"},
        {"{\"a\":" + items(5) + "}", "too many items"},
        {"[[],[],[],[" + items(5) + "]]", "too many items"},
        {R"("abcdef")", nullptr},
        {R"("abcdefg")", "string too long"},
        {R"({"abcdefg":1})", "string too long"},
        {R"(["\u00e9\u00e9\u00e9"])", nullptr},            // six bytes once read
        {R"(["\u00e9\u00e9\u00e9a"])", "string too long"}, // seven
        {R"(["ab\ncd\t"])", nullptr},
        {R"({},"abcdefghijk")", nullptr}, // text after the document is not read
    };
    // Both reading modes must agree. The bounds reach nested containers and member names, and a
    // long string after the document passes because it is never read.
    for (const bool decode : {false, true})
    {
        options.decodeUtf8 = decode;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.text + (decode ? " as text" : " as bytes"));
            const auto result = JsonValue::parseWith(c.text, options);
            EXPECT_EQ(result.value.has_value(), c.error == nullptr);
            // On success the error text is empty; on failure it names the bound that was crossed.
            EXPECT_EQ(result.error, c.error == nullptr ? "" : c.error);
        }
    }

    // A document exactly at a bound keeps all of its members and items.
    const auto full = JsonValue::parseWith(members(5), options);
    ASSERT_TRUE(full.value.has_value());
    EXPECT_EQ(full.value->members.size(), 5u);
    EXPECT_EQ(JsonValue::parseWith(items(4), options).value->items.size(), 4u);
}

} // namespace
} // namespace lumvey

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvey
{

// One JSON value read from a provider body or a model answer. There is no writer: request bodies
// and answers are written as text, with escape() for the body of every string.
//
// The reader is strict about structure (brackets, braces, commas, colons, quoted keys, the three
// literals, a nesting depth of at most 64) and every valid document reads as the standard says.
// It is lenient where models and services are sloppy, and takes these as well:
//   - raw control characters, line feeds and tabs inside strings, kept as they are;
//   - a "\u" escape whose four characters are not all hexadecimal: the digits before the first
//     other character give the code (none gives U+0000), and all four characters are consumed;
//     escaped surrogates are not paired, each becomes three bytes on its own;
//   - bytes that are not valid UTF-8, kept as they are (strings are never decoded);
//   - vertical tab and form feed as whitespace between tokens;
//   - numbers with a leading "+", without digits before or after the point (".5", "1."), with
//     leading zeros or with an exponent that has no digits; values beyond the double range read
//     as infinity or zero;
//   - anything after the document's value, which is not examined.
// parseWith can read strings as UTF-8 text instead, and bound a document's size (ParseOptions).
struct JsonValue
{
    enum class Kind : int
    {
        Null = 0,
        Bool = 1,
        Number = 2,
        String = 3,
        Array = 4,
        Object = 5,
    };

    // Declared here and defaulted in the source: members holds pairs of this still incomplete
    // type, which some standard libraries cannot check for implicit construction in-class.
    JsonValue();
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    // Only the field of the value's kind is ever filled.
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string string; // bytes after escape processing; decoded only by a decodeUtf8 reading
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members; // document order, duplicates kept
    // Items of an array that a read limit left out: they were read and checked, then dropped.
    std::size_t omittedItems = 0;

    // The document's value, or none with the message of the first failure in *error (when
    // given; left untouched on success). Text after the value is not examined.
    static std::optional<JsonValue> parse(std::string_view text, std::string* error = nullptr);
    // The same, keeping at most itemLimit items of every array (the rest are counted in
    // omittedItems), so that a hostile document costs memory for what the caller can use only.
    // The document is accepted or refused exactly as without the limit.
    static std::optional<JsonValue> parse(std::string_view text, std::string* error,
                                          std::size_t itemLimit);

    // A reading stricter than the default one, for files the program keeps for itself; both
    // types are defined below.
    struct ParseOptions;
    struct ParseResult;
    static ParseResult parseWith(std::string_view text, const ParseOptions& options);

    // Conversions between kinds; none of them fails or invokes undefined behaviour.
    bool asBool(bool fallback) const;
    double asNumber(double fallback) const;
    // Rounded half away from zero; saturates at the int range; NaN gives the fallback.
    int asInt(int fallback) const;
    std::string asString(std::string_view fallback) const;

    // The first member with this key, byte for byte; null when absent or not an object.
    const JsonValue* find(std::string_view key) const;
    // The first of the keys, in the order given, that is present.
    const JsonValue* findAny(const std::vector<std::string_view>& keys) const;

    // The body of a JSON string for text, without the quotes.
    static std::string escape(std::string_view text);
    // The first balanced top-level object in text (braces inside strings do not count).
    static std::optional<std::string> extractObject(std::string_view text);
    // The human-readable message of a provider's error body, or "".
    static std::string extractApiErrorMessage(std::string_view body);
};

struct JsonValue::ParseOptions
{
    // Strings are read as UTF-8 text instead of bytes: an ill-formed sequence becomes U+FFFD,
    // one for each maximal subpart; a "\u" escape of a high surrogate followed by one of a
    // low surrogate becomes the one character they stand for, and any other escaped
    // surrogate becomes U+FFFD. Every string read is then valid UTF-8.
    bool decodeUtf8 = false;
    // A document holding an object of more members, an array of more items or a string
    // (member names included) of more bytes once read than these is refused, as soon as the
    // reader gets there.
    std::size_t maximumMembers = SIZE_MAX;
    std::size_t maximumItems = SIZE_MAX;
    std::size_t maximumStringBytes = SIZE_MAX;
};

struct JsonValue::ParseResult
{
    std::optional<JsonValue> value; // none when the document is refused
    std::string error;              // the first failure's message when refused
    // Some string had to be changed to be read as text (decodeUtf8 only).
    bool repairedText = false;
};

} // namespace lumvey

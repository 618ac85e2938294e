/*
 * Reads JSON text into JsonValue trees, then converts, searches and escapes their contents.
 * JsonParser moves one cursor through the text and picks a reader for each value from its first
 * byte. Each reader advances the cursor past what it consumed, or records one message and returns
 * false, which unwinds the whole descent. The two parse entry points use default options,
 * optionally with an item limit, while parseWith takes caller options and also reports whether
 * decodeUtf8 reading repaired any text. extractObject and extractApiErrorMessage find an object
 * inside surrounding text and pull a provider's error message out of it.
 */
#include "core/JsonValue.h"

#include "core/JsonStringTracker.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace lumvey
{
namespace
{

// Compared with the depth readValue receives: the top value is at depth 0, each array item or
// member value is one deeper, and a value at depth 65 is refused before it is read.
constexpr int maximumDepth = 64;

// Locale-independent classes: vertical tab counts as whitespace, nothing above 0x7F does.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for any byte that is not a hexadecimal digit, so callers test for a negative result.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decides which way a decimal text that does not fit a double fell out of range: its rough
// decimal exponent is far above zero for an overflow and far below it for an underflow.
bool decimalOverflows(std::string_view digits)
{
    std::size_t i = 0;
    long long leading = 0; // significant digits before the point
    while (i < digits.size() && digits[i] == '0')
        ++i;
    while (i < digits.size() && isDigit(digits[i]))
    {
        ++leading;
        ++i;
    }
    // magnitude is the power of ten of the first significant digit: "123.4" has three leading
    // digits and gives 2.
    long long magnitude = leading - 1;
    if (i < digits.size() && digits[i] == '.')
    {
        ++i;
        // With no significant digits before the point, each zero right after it lowers the
        // magnitude: "0.001" has two such zeros and gives -3.
        if (leading == 0)
        {
            long long zeros = 0;
            while (i < digits.size() && digits[i] == '0')
            {
                ++zeros;
                ++i;
            }
            magnitude = -zeros - 1;
        }
        while (i < digits.size() && isDigit(digits[i]))
            ++i;
    }
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E'))
    {
        ++i;
        bool negative = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            negative = digits[i++] == '-';
        long long exponent = 0;
        for (; i < digits.size() && isDigit(digits[i]); ++i)
            exponent = std::min(exponent * 10 + (digits[i] - '0'), 1000000LL);
        magnitude += negative ? -exponent : exponent;
    }
    // Only texts that from_chars reported out of range reach here. "1e400" gives 0 + 400, an
    // overflow; "0.001e-400" gives -3 - 400, an underflow.
    return magnitude > 0;
}

// Converts a number the parser has already delimited (sign, digits, point, exponent) as the
// C locale's string-to-double conversion would: the longest valid prefix, and out-of-range
// values as infinity or zero.
double convertNumber(std::string_view text)
{
    // from_chars takes no leading '+', so the sign is stripped here and applied to the result;
    // "-0" therefore gives negative zero.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // On out of range, from_chars leaves value unchanged, so infinity or zero is set here from the
    // direction decimalOverflows finds.
    if (result.ec == std::errc::result_out_of_range)
        value = decimalOverflows(text) ? HUGE_VAL : 0.0;
    else if (result.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

// A text read as a number the way the C library reads one: leading blanks skipped, one sign,
// hexadecimal and infinity/NaN spellings accepted, the longest numeric prefix taken.
std::optional<double> readLeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::string_view rest = text.substr(i);
    // A second sign after the first, as in "+-1", means the text holds no number.
    if (rest.empty() || rest.front() == '+' || rest.front() == '-')
        return std::nullopt;

    double value = 0.0;
    // from_chars' hex format takes no "0x" prefix, so the prefix is checked and skipped here;
    // "0x1p4" reads as 16.
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
    {
        // Digits must follow the prefix directly: from_chars would also take a second sign
        // or "inf"/"nan" here, where the C library reads only the "0".
        const std::string_view digits = rest.substr(2);
        const bool hexFollows =
            !digits.empty() &&
            (hexDigitValue(digits.front()) >= 0 ||
             (digits.front() == '.' && digits.size() > 1 && hexDigitValue(digits[1]) >= 0));
        // "0x" or "0xg" reads as zero, from the leading "0" alone.
        if (!hexFollows)
            return negative ? -0.0 : 0.0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::hex);
        // An out-of-range hexadecimal value gives none, so the caller's fallback is used.
        if (result.ec == std::errc::result_out_of_range)
            return std::nullopt;
        if (result.ec != std::errc())
            value = 0.0; // only the "0" before the x is a number
    }
    else
    {
        // The general format also takes "inf", "infinity" and "nan" in any letter case and stops
        // at the first byte that cannot continue the number, so "12px" gives 12. Non-numeric or
        // out-of-range text gives none.
        const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (result.ec != std::errc())
            return std::nullopt;
    }
    return negative ? -value : value;
}

int roundHalfAwayToInt(double value, int fallback)
{
    if (std::isnan(value))
        return fallback;
    // Adding a half in the value's direction and truncating rounds half away from zero: 2.5 gives
    // 3, -2.5 gives -3 and 2.4 gives 2.
    const double rounded = std::trunc(value >= 0.0 ? value + 0.5 : value - 0.5);
    // These checks come before the cast because converting an out-of-range double to int is
    // undefined; they also send the infinities to the limits.
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

std::string numberToText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";

    char buffer[400]; // the longest fixed form of a double has 309 digits
    std::to_chars_result result{};
    // Whole values print with no fraction or exponent: 3.0 gives "3", -0.0 gives "0", and 1e20
    // gives its 21 digits in fixed form.
    if (value == std::trunc(value))
    {
        // 2^63 is the first double past the signed 64-bit range.
        if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
            result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
        else
            result =
                std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    }
    else
    {
        // Other values get six significant digits, as with printf's %g: 0.1 gives "0.1" and
        // 1234567.25 gives "1.23457e+06".
        result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    }
    return std::string(buffer, result.ptr);
}

// The default reading's form of a "\u" escape: any code below 0x10000 in UTF-8's pattern, a
// surrogate half included.
void appendEscapedCode(std::string& out, unsigned code)
{
    // code comes from at most four hexadecimal digits, so it is below 0x10000 and needs at most
    // three bytes; 0xE9 becomes 0xC3 0xA9.
    if (code < 0x80)
    {
        out += static_cast<char>(code);
    }
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Recursive descent over one document held in memory. Every failure records one message and
// unwinds; the depth limit bounds the recursion on hostile input.
class JsonParser
{
public:
    // The parser holds only a view of the text and a reference to the options, so both must
    // outlive it. itemLimit caps the items stored for each array, not the items read.
    JsonParser(std::string_view document, std::size_t itemLimit,
               const JsonValue::ParseOptions& options)
        : text(document), length(document.size()), itemLimit(itemLimit), options(options)
    {
    }

    // Blanks after the value are skipped, but whatever follows them is left unexamined, so "1 x"
    // reads as 1.
    bool readDocument(JsonValue& out)
    {
        skipBlanks();
        if (!readValue(out, 0))
            return false;
        skipBlanks();
        return true;
    }

    const std::string& message() const { return error; }
    bool repairedText() const { return repaired; }

private:
    std::string_view text;
    std::size_t length = 0;
    std::size_t itemLimit;
    const JsonValue::ParseOptions& options;
    // The one cursor that every reader shares; each reader leaves it just past what it consumed.
    std::size_t pos = 0;
    // Each failure unwinds at once, so the message held here is always the first failure's.
    std::string error;
    // Set when decodeUtf8 reading replaced ill-formed bytes or an unpaired surrogate escape; once
    // set, it stays set.
    bool repaired = false;

    bool fail(std::string_view why)
    {
        error.assign(why);
        return false;
    }

    bool atEnd() const { return pos >= length; }

    void skipBlanks()
    {
        while (pos < length && isBlank(text[pos]))
            ++pos;
    }

    // On a mismatch, the end of input included, the message names the wanted character, as in
    // "expected ':'".
    bool expect(char c)
    {
        if (pos < length && text[pos] == c)
        {
            ++pos;
            return true;
        }
        error = "expected '";
        error += c;
        error += '\'';
        return false;
    }

    bool readValue(JsonValue& out, int depth)
    {
        if (depth > maximumDepth)
            return fail("nesting too deep");
        skipBlanks();
        if (atEnd())
            return fail("unexpected end of input");
        // The first byte picks the reader. Any byte not matched here goes to readNumber, which
        // refuses it with "expected a value" when it cannot start a number.
        switch (text[pos])
        {
        case '"':
            out.kind = JsonValue::Kind::String;
            return readString(out.string);
        case '[':
            return readArray(out, depth);
        case '{':
            return readObject(out, depth);
        case 't':
        case 'f':
            return readBoolean(out);
        case 'n':
            return readNull(out);
        default:
            return readNumber(out);
        }
    }

    bool readObject(JsonValue& out, int depth)
    {
        if (!expect('{'))
            return false;
        out.kind = JsonValue::Kind::Object;
        skipBlanks();
        if (pos < length && text[pos] == '}')
        {
            ++pos;
            return true;
        }
        for (;;)
        {
            // Checked before each member is read, so with maximumMembers 3 a fourth member is
            // refused at its key; an empty object passes even with a limit of 0.
            if (out.members.size() == options.maximumMembers)
                return fail("too many members");
            skipBlanks();
            std::string key;
            // readString expects the opening quote, so an unquoted key or a trailing comma before
            // '}' fails here.
            if (!readString(key))
                return false;
            skipBlanks();
            if (!expect(':'))
                return false;
            JsonValue value;
            if (!readValue(value, depth + 1))
                return false;
            // Members are appended in document order with no duplicate check; find returns the
            // first of equal keys.
            out.members.emplace_back(std::move(key), std::move(value));
            skipBlanks();
            if (pos < length && text[pos] == ',')
            {
                ++pos;
                continue;
            }
            return expect('}');
        }
    }

    bool readArray(JsonValue& out, int depth)
    {
        if (!expect('['))
            return false;
        out.kind = JsonValue::Kind::Array;
        skipBlanks();
        if (pos < length && text[pos] == ']')
        {
            ++pos;
            return true;
        }
        for (;;)
        {
            // Omitted items count toward maximumItems, so whether a document is refused does not
            // depend on itemLimit.
            if (out.items.size() + out.omittedItems == options.maximumItems)
                return fail("too many items");
            JsonValue value;
            if (!readValue(value, depth + 1))
                return false;
            // With itemLimit 2, an array of five values keeps two in items and counts three in
            // omittedItems. Dropped values were fully parsed, so a syntax error in one still
            // refuses the document.
            if (out.items.size() < itemLimit)
                out.items.push_back(std::move(value));
            else
                ++out.omittedItems; // read for its syntax only, then dropped
            skipBlanks();
            if (pos < length && text[pos] == ',')
            {
                ++pos;
                continue;
            }
            return expect(']');
        }
    }

    bool readString(std::string& out)
    {
        if (!expect('"'))
            return false;
        for (;;)
        {
            // Copy the run of plain bytes in one go.
            const std::size_t runStart = pos;
            // Only a quote or a backslash ends a run; raw control characters and all other bytes
            // are copied as they are.
            while (pos < length && text[pos] != '"' && text[pos] != '\\')
                ++pos;
            const auto run = text.substr(runStart, pos - runStart);
            // Both bytes that can end a run are ASCII, and no ASCII byte occurs inside a UTF-8
            // multibyte sequence, so a run never splits a well-formed character. A positive return
            // marks the text repaired.
            if (options.decodeUtf8)
                repaired = appendValidUtf8(out, run) > 0 || repaired;
            else
                out.append(run);
            // This runs after every run, so an escape's output is counted once the next run is
            // appended, before the closing quote is accepted.
            if (out.size() > options.maximumStringBytes)
                return fail("string too long");
            if (atEnd())
                return fail("unterminated string");
            // Consumes the byte that ended the run: a quote closes the string and a backslash
            // starts an escape.
            if (text[pos++] == '"')
                return true;
            if (atEnd())
                return fail("unterminated string");
            const char escaped = text[pos++];
            switch (escaped)
            {
            case '"':
            case '\\':
            case '/':
                out += escaped;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                // pos is at most length here, so the subtraction cannot wrap; the four characters
                // must exist but need not be hexadecimal.
                if (length - pos < 4)
                    return fail("truncated unicode escape");
                if (options.decodeUtf8)
                {
                    appendUtf8(out, readEscapedCharacter());
                }
                else
                {
                    out.reserve(out.size() + 3);
                    appendEscapedCode(out, leadingHexValue(text.substr(pos, 4)));
                    pos += 4;
                }
                break;
            default:
                // Any other escaped byte, such as "\x", refuses the document.
                return fail("bad escape sequence");
            }
        }
    }

    // The character of the "\u" escape whose four characters start at pos, which it passes:
    // an escaped high surrogate and the escaped low one right after it make one character; a
    // surrogate in any other place stands for no character and reads as U+FFFD.
    char32_t readEscapedCharacter()
    {
        const char32_t code = leadingHexValue(text.substr(pos, 4));
        pos += 4;
        if (isScalarValue(code))
            return code;
        if (code <= 0xDBFF && length - pos >= 6 && text[pos] == '\\' && text[pos + 1] == 'u')
        {
            const char32_t low = leadingHexValue(text.substr(pos + 2, 4));
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                pos += 6;
                return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        // When pairing fails, pos stays just after the first escape, so a following escape is read
        // again on its own by readString.
        repaired = true;
        return replacementCharacter;
    }

    // The value of the leading hexadecimal digits; anything else (a sign, a blank, an "x")
    // ends the code, and a first byte that is no digit gives 0.
    static unsigned leadingHexValue(std::string_view four)
    {
        // "12zz" gives 0x12 and "zz12" gives 0.
        unsigned code = 0;
        for (const char c : four)
        {
            const int digit = hexDigitValue(c);
            if (digit < 0)
                break;
            code = code * 16 + static_cast<unsigned>(digit);
        }
        return code;
    }

    bool readBoolean(JsonValue& out)
    {
        const std::string_view rest = text.substr(pos);
        // Only the literal's own bytes are compared; the next byte is left to the caller's comma
        // or bracket check, and "tru" is refused.
        if (rest.starts_with("true"))
        {
            pos += 4;
            out.kind = JsonValue::Kind::Bool;
            out.boolean = true;
            return true;
        }
        if (rest.starts_with("false"))
        {
            pos += 5;
            out.kind = JsonValue::Kind::Bool;
            out.boolean = false;
            return true;
        }
        return fail("bad boolean literal");
    }

    bool readNull(JsonValue& out)
    {
        if (!text.substr(pos).starts_with("null"))
            return fail("bad null literal");
        pos += 4;
        out.kind = JsonValue::Kind::Null;
        return true;
    }

    void skipDigits()
    {
        while (pos < length && isDigit(text[pos]))
            ++pos;
    }

    bool readNumber(JsonValue& out)
    {
        const std::size_t start = pos;
        if (text[pos] == '+' || text[pos] == '-')
            ++pos;
        if (atEnd())
            return fail("expected a value");
        // Digits may end in a bare point, so "1." is a number.
        if (isDigit(text[pos]))
        {
            skipDigits();
            if (pos < length && text[pos] == '.')
            {
                ++pos;
                skipDigits();
            }
        }
        else if (text[pos] == '.')
        {
            // A number may start at the point, but a digit must follow: ".5" reads and "." alone
            // does not.
            ++pos;
            if (atEnd() || !isDigit(text[pos]))
                return fail("expected a value");
            skipDigits();
        }
        else
        {
            return fail("expected a value");
        }
        // The exponent's digits are optional: "1e" is kept whole in the slice, and from_chars
        // reads only its leading "1".
        if (pos < length && (text[pos] == 'e' || text[pos] == 'E'))
        {
            ++pos;
            if (pos < length && (text[pos] == '+' || text[pos] == '-'))
                ++pos;
            skipDigits();
        }
        out.kind = JsonValue::Kind::Number;
        // The slice keeps the sign; convertNumber strips it and applies it again.
        out.number = convertNumber(text.substr(start, pos - start));
        return true;
    }
};

} // namespace

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

std::optional<JsonValue> JsonValue::parse(std::string_view text, std::string* error)
{
    return parse(text, error, SIZE_MAX);
}

std::optional<JsonValue> JsonValue::parse(std::string_view text, std::string* error,
                                          std::size_t itemLimit)
{
    // Default options read strings as bytes and set no size bounds.
    const ParseOptions lenient;
    JsonParser parser(text, itemLimit, lenient);
    JsonValue value;
    if (!parser.readDocument(value))
    {
        if (error != nullptr)
            *error = parser.message().empty() ? "unexpected end of input" : parser.message();
        return std::nullopt;
    }
    return value;
}

JsonValue::ParseResult JsonValue::parseWith(std::string_view text, const ParseOptions& options)
{
    JsonParser parser(text, SIZE_MAX, options);
    ParseResult result;
    JsonValue value;
    if (parser.readDocument(value))
        result.value = std::move(value);
    else
        result.error = parser.message().empty() ? "unexpected end of input" : parser.message();
    // Reported whether or not the document was accepted.
    result.repairedText = parser.repairedText();
    return result;
}

bool JsonValue::asBool(bool fallback) const
{
    switch (kind)
    {
    case Kind::Bool:
        return boolean;
    case Kind::Number:
        return number != 0.0; // NaN compares unequal, so it counts as true
    case Kind::String:
        // Only these two exact strings are true; any other string, "TRUE" included, gives false
        // rather than the fallback.
        return string == "true" || string == "1";
    default:
        return fallback;
    }
}

double JsonValue::asNumber(double fallback) const
{
    switch (kind)
    {
    case Kind::Bool:
        return boolean ? 1.0 : 0.0;
    case Kind::Number:
        return number;
    case Kind::String:
        // Leading blanks and trailing text are allowed, so " 12px" gives 12; "abc" or an
        // out-of-range value gives the fallback.
        return readLeadingNumber(string).value_or(fallback);
    default:
        return fallback;
    }
}

int JsonValue::asInt(int fallback) const
{
    switch (kind)
    {
    case Kind::Bool:
        return boolean ? 1 : 0;
    case Kind::Number:
        return roundHalfAwayToInt(number, fallback);
    case Kind::String:
        // "2.5" gives 3 and "1e10" saturates to INT_MAX.
        if (const auto value = readLeadingNumber(string))
            return roundHalfAwayToInt(*value, fallback);
        return fallback;
    default:
        return fallback;
    }
}

std::string JsonValue::asString(std::string_view fallback) const
{
    switch (kind)
    {
    case Kind::Bool:
        return boolean ? "true" : "false";
    case Kind::Number:
        return numberToText(number);
    case Kind::String:
        return string;
    // Null, arrays and objects are not written out; each gives the fallback.
    default:
        return std::string(fallback);
    }
}

const JsonValue* JsonValue::find(std::string_view key) const
{
    if (kind != Kind::Object)
        return nullptr;
    // A linear scan in document order, so the first of duplicate keys wins.
    for (const auto& [name, value] : members)
        if (name == key)
            return &value;
    return nullptr;
}

const JsonValue* JsonValue::findAny(const std::vector<std::string_view>& keys) const
{
    // The order of keys, not the order of the members, decides which present key is returned.
    for (const auto key : keys)
        if (const JsonValue* value = find(key))
            return value;
    return nullptr;
}

std::string JsonValue::escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text)
    {
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        // The forward slash, DEL and every byte from 0x80 up are copied unchanged, so UTF-8 text
        // passes through as it is.
        default:
            if (static_cast<unsigned char>(c) < 0x20)
            {
                constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            }
            else
            {
                out += c;
            }
        }
    }
    return out;
}

std::optional<std::string> JsonValue::extractObject(std::string_view text)
{
    int depth = 0;
    JsonStringTracker strings;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // Bytes inside strings, their quotes included, are skipped, so braces in string text never
        // change the depth.
        if (strings.read(c) != JsonStringTracker::Byte::Structure)
            continue;
        if (c == '{')
        {
            // start keeps the position of the brace that opens the outer object; nested braces
            // only change depth.
            if (depth == 0)
                start = i;
            ++depth;
        }
        else if (c == '}')
        {
            if (depth == 0)
                return std::nullopt; // a stray closing brace before any object
            // In  note {"a":"}"} end  the brace inside the string is skipped, and the text from
            // the first brace through its match is returned.
            if (--depth == 0)
                return std::string(text.substr(start, i - start + 1));
        }
    }
    return std::nullopt;
}

std::string JsonValue::extractApiErrorMessage(std::string_view body)
{
    // The whole body is tried first. The first embedded object is tried only when the body does
    // not read as an object, which covers a body wrapped in other text.
    std::optional<JsonValue> document = parse(body);
    if (!document || document->kind != Kind::Object)
    {
        // Dropped so that only the embedded object's reading can be used below.
        document.reset();
        if (const auto object = extractObject(body))
            document = parse(*object);
        if (!document || document->kind != Kind::Object)
            return "";
    }
    // Priority: a non-empty string "error", then a non-empty "error.message" of any kind converted
    // by asString, then a top-level "message"; {"error":{"message":"quota"}} gives "quota".
    if (const JsonValue* error = document->find("error"))
    {
        if (error->kind == Kind::String && !error->string.empty())
            return error->string;
        if (error->kind == Kind::Object)
            if (const JsonValue* message = error->find("message"))
                if (auto text = message->asString(""); !text.empty())
                    return text;
    }
    // A numeric message is converted, so 429 gives "429"; an array, object or null message gives
    // "".
    if (const JsonValue* message = document->find("message"))
        return message->asString("");
    return "";
}

} // namespace lumvey

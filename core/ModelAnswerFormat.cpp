#include "core/ModelAnswerFormat.h"

#include "core/JsonValue.h"

#include <charconv>
#include <cstddef>
#include <optional>

namespace lumvey
{
namespace
{

// Fixed notation with six decimals in every locale: 1.5 as 1.500000.
std::string sixDecimals(double value)
{
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string sequenceToModelJson(const Sequence& sequence)
{
    const bool flats = keyPrefersFlats(sequence.key);
    std::string out;
    out.reserve(200 + sequence.steps.size() * 96);
    out += "{\n";
    out += "  \"key\": \"" + JsonValue::escape(noteName(sequence.key.tonic, flats)) + "\",\n";
    out += "  \"mode\": \"" + JsonValue::escape(modeName(sequence.key.mode)) + "\",\n";
    out += "  \"bpm\": " + std::to_string(sequence.bpm) + ",\n";
    out += "  \"timeSignature\": \"" + sequence.timeSignature.toString() + "\",\n";
    out += "  \"description\": \"" + JsonValue::escape(sequence.description) + "\",\n";
    out += "  \"chords\": [\n";
    const int count = static_cast<int>(sequence.steps.size());
    for (int i = 0; i < count; ++i)
    {
        const Step& step = sequence.steps[static_cast<std::size_t>(i)];
        out += "    { ";
        if (step.chord)
        {
            out += "\"symbol\": \"" + JsonValue::escape(step.chord->symbol(flats)) + "\", ";
            out += "\"degree\": \"" + JsonValue::escape(step.chord->roman) + "\", ";
        }
        else
        {
            out += "\"symbol\": \"\", \"ghost\": true, ";
        }
        out += "\"startBeat\": " + sixDecimals(sequence.stepStartBeat(i)) + ", ";
        out += "\"beats\": " + sixDecimals(step.duration.beats()) + " }";
        out += i + 1 < count ? ",\n" : "\n";
    }
    out += "  ]\n}";
    return out;
}

std::string closePartialResponse(std::string_view text)
{
    const std::size_t key = text.find("\"chords\"");
    if (key == std::string_view::npos)
        return {};
    const std::size_t open = text.find('[', key);
    if (open == std::string_view::npos)
        return {};

    // Entries are complete where a bare string closes or a bracket brings the depth back to 0;
    // brackets and braces are not matched by kind, a streamed text is not trusted to be tidy.
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    std::optional<std::size_t> lastEnd;
    for (std::size_t i = open + 1; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (escaped)
            {
                escaped = false;
            }
            else if (c == '\\')
            {
                escaped = true;
            }
            else if (c == '"')
            {
                inString = false;
                if (depth == 0)
                    lastEnd = i;
            }
            continue;
        }
        if (c == '"')
        {
            inString = true;
        }
        else if (c == ']' || c == '}')
        {
            if (depth == 0)
                break; // the end of the chords array
            if (--depth == 0)
                lastEnd = i;
        }
        else if (c == '[' || c == '{')
        {
            ++depth;
        }
    }
    if (!lastEnd)
        return {};
    std::string closed(text.substr(0, *lastEnd + 1));
    closed += "]}";
    return closed;
}

} // namespace lumvey

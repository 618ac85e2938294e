/*
 * Writes a sequence as the JSON answer object the model is expected to return, and follows a
 * streamed answer to find where its chord entries are complete. PartialAnswerScanner keeps its
 * place between update calls. It seeks the "chords" key, then the bracket after it, then counts
 * entries byte by byte from string state and bracket depth, remembering the last byte of the last
 * complete entry. closed cuts the text there and appends the closing brackets.
 * closePartialResponse runs one fresh scanner over a whole text.
 */
#include "core/ModelAnswerFormat.h"

#include "core/JsonValue.h"

#include <charconv>
#include <cstddef>

namespace lumvey
{
namespace
{

// Fixed notation with six decimals in every locale: 1.5 as 1.500000.
std::string sixDecimals(double value)
{
    // Fixed notation of the largest double needs about 309 integer digits plus sign, point and six
    // decimals, so 400 bytes always suffice.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string sequenceToModelJson(const Sequence& sequence)
{
    // One spelling choice serves the key name and every chord symbol, so the two agree.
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
        // A step without a chord is a rest: it gets an empty symbol and the ghost flag, and no
        // degree.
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
    PartialAnswerScanner scanner;
    scanner.update(text);
    return scanner.closed(text);
}

bool PartialAnswerScanner::update(std::string_view text)
{
    // A text shorter than the bytes already read cannot extend it, so all state resets and the
    // scan restarts from byte 0.
    if (text.size() < scanned_)
        *this = PartialAnswerScanner();
    const int entriesBefore = entries_;
    constexpr std::string_view key = "\"chords\"";

    if (phase_ == Phase::SeekingKey)
    {
        // A key cut off at the end of the previous text is found whole now.
        const std::size_t from = scanned_ >= key.size() ? scanned_ - (key.size() - 1) : 0;
        const std::size_t found = text.find(key, from);
        if (found == std::string_view::npos)
        {
            scanned_ = text.size();
            return false;
        }
        phase_ = Phase::SeekingArray;
        scanned_ = found + key.size();
    }
    if (phase_ == Phase::SeekingArray)
    {
        // The first '[' at or after the end of the key is taken as the array's opening.
        const std::size_t open = text.find('[', scanned_);
        if (open == std::string_view::npos)
        {
            scanned_ = text.size();
            return false;
        }
        phase_ = Phase::InArray;
        scanned_ = open + 1;
    }
    if (phase_ != Phase::InArray)
    {
        scanned_ = text.size();
        return false;
    }

    // Entries are complete where a bare string closes or a bracket brings the depth back to 0;
    // brackets and braces are not matched by kind, a streamed text is not trusted to be tidy.
    std::size_t i = scanned_;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        // strings_ tells whether this byte opens, closes or lies inside a string. A string closing
        // at depth 0 is a bare-string entry, as in ["C", "F"].
        const auto byte = strings_.read(c);
        if (byte == JsonStringTracker::Byte::Closing && depth_ == 0)
        {
            lastEnd_ = i;
            ++entries_;
        }
        if (byte != JsonStringTracker::Byte::Structure)
            continue;
        if (c == ']' || c == '}')
        {
            // A closer at depth 0 belongs to no entry, so it is the array's own end.
            if (depth_ == 0)
            {
                phase_ = Phase::AfterArray; // the end of the chords array
                break;
            }
            // A closer that brings the depth back to 0 completes an object or array entry.
            if (--depth_ == 0)
            {
                lastEnd_ = i;
                ++entries_;
            }
        }
        else if (c == '[' || c == '{')
        {
            ++depth_;
        }
    }
    // Bytes after the array's end are marked as read and never looked at again.
    scanned_ = text.size();
    return entries_ > entriesBefore;
}

std::string PartialAnswerScanner::closed(std::string_view text) const
{
    // With no complete entry, or a text shorter than the one scanned, the result is the empty
    // string.
    if (entries_ == 0 || lastEnd_ >= text.size())
        return {};
    // Keeps everything up to the last complete entry, dropping a partial entry and any trailing
    // comma. For example, {"chords": [{"symbol": "C"}, {"sym becomes {"chords": [{"symbol":
    // "C"}]}.
    std::string out(text.substr(0, lastEnd_ + 1));
    out += "]}";
    return out;
}

} // namespace lumvey

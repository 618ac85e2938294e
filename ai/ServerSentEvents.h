#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lumvey
{

// Cuts a streamed reply into lines as its pieces arrive and hands on the payload of every
// "data:" line once its line feed has arrived. A line split across pieces is read once, whole.
class ServerSentEventLines
{
public:
    using PayloadReader = std::function<void(std::string_view payload)>;
    using LineReader = std::function<void(std::string_view line)>;

    // onOtherLine, when set, receives every complete line that is not a "data:" line.
    void append(const char* bytes, int count, const PayloadReader& onPayload,
                const LineReader& onOtherLine = {});
    // The bytes after the last line feed: a last line the stream did not end.
    std::string_view unfinishedLine() const { return pending_; }

private:
    std::string pending_; // bytes after the last line feed seen so far
};

} // namespace lumvey

#include "ai/ServerSentEvents.h"

namespace lumvey
{

void ServerSentEventLines::append(const char* bytes, int count, const PayloadReader& onPayload,
                                  const LineReader& onOtherLine)
{
    // What is pending holds no line feed, so only the new bytes are searched: a long line that
    // arrives in many pieces is scanned once, not once per piece.
    const std::size_t searched = pending_.size();
    if (count > 0)
        pending_.append(bytes, static_cast<std::size_t>(count));

    std::size_t start = 0;
    for (auto end = pending_.find('\n', searched); end != std::string::npos;
         end = pending_.find('\n', start))
    {
        std::string_view line(pending_.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() < 5 || line.substr(0, 5) != "data:")
        {
            if (onOtherLine)
                onOtherLine(line);
            continue;
        }
        auto payload = line.substr(5);
        if (!payload.empty() && payload.front() == ' ')
            payload.remove_prefix(1);
        onPayload(payload);
    }
    pending_.erase(0, start);
}

} // namespace lumvey

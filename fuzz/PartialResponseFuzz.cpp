// Closes arbitrary streamed text and checks that the result is the input's own prefix with the
// array and object closed, and that closing it again changes nothing.
#include "core/ModelAnswerFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string closed = lumvey::closePartialResponse(text);
    if (closed.empty())
        return 0;
    const std::string_view kept = std::string_view(closed).substr(0, closed.size() - 2);
    if (closed.size() < 3 || !closed.ends_with("]}") || !text.starts_with(kept))
        std::abort();
    if (lumvey::closePartialResponse(closed) != closed)
        std::abort();
    return 0;
}

// Cuts the first object out of arbitrary bytes and checks that the cut is a braced slice of
// the input.
#include "core/JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto object = lumvey::JsonValue::extractObject(text);
    if (!object)
        return 0;
    if (object->size() < 2 || object->front() != '{' || object->back() != '}' ||
        text.find(*object) == std::string_view::npos)
        std::abort();
    // Cutting again finds the same object.
    if (lumvey::JsonValue::extractObject(*object) != object)
        std::abort();
    return 0;
}

// Feeds arbitrary bytes to the JSON reader, then every accessor of every value it returns.
#include "core/JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

void touch(const lumvey::JsonValue& value)
{
    (void)value.asBool(false);
    (void)value.asNumber(0.0);
    (void)value.asInt(0);
    (void)value.asString("");
    (void)value.find("chords");
    (void)value.findAny({"bpm", "tempo"});
    if (value.kind == lumvey::JsonValue::Kind::String)
    {
        // Escaping a string and reading it back must give the same bytes.
        const auto again =
            lumvey::JsonValue::parse("\"" + lumvey::JsonValue::escape(value.string) + "\"");
        if (!again || again->string != value.string)
            std::abort();
    }
    for (const auto& item : value.items)
        touch(item);
    for (const auto& member : value.members)
        touch(member.second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto value = lumvey::JsonValue::parse(text, &error))
    {
        if (!error.empty())
            std::abort(); // success leaves the message alone
        touch(*value);
    }
    else if (error.empty())
    {
        std::abort(); // every failure names its reason
    }
    (void)lumvey::JsonValue::extractApiErrorMessage(text);
    return 0;
}

// Feeds arbitrary bytes to the JSON reader, then every accessor of every value it returns.
#include "core/JsonValue.h"
#include "core/Utf8Text.h"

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

// Every string read as text, member names included, is valid UTF-8.
void checkText(const lumvey::JsonValue& value)
{
    if (value.kind == lumvey::JsonValue::Kind::String && !lumvey::isValidUtf8(value.string))
        std::abort();
    for (const auto& item : value.items)
        checkText(item);
    for (const auto& [name, member] : value.members)
    {
        if (!lumvey::isValidUtf8(name))
            std::abort();
        checkText(member);
    }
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
    // Reading strings as text accepts and refuses exactly the same documents.
    lumvey::JsonValue::ParseOptions asText;
    asText.decodeUtf8 = true;
    const auto read = lumvey::JsonValue::parseWith(text, asText);
    if (read.value.has_value() != error.empty() || (!read.value && read.error != error))
        std::abort();
    if (read.value)
        checkText(*read.value);
    (void)lumvey::JsonValue::extractApiErrorMessage(text);
    return 0;
}

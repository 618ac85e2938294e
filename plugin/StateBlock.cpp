#include "plugin/StateBlock.h"

#include "core/XmlShape.h"

#include <algorithm>
#include <string_view>

namespace lumvey::state
{
namespace
{

constexpr juce::uint32 magic = 0x21324356;
constexpr std::size_t headerSize = 8;

// The block's text, or why there is none: it ends at the length field, the end of the block or
// a zero byte, whichever comes first.
std::variant<std::string_view, Refusal> textOf(const void* data, std::size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return Refusal::Damaged;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != magic)
        return Refusal::Damaged;
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length == 0)
        return Refusal::Damaged;

    const auto* text = bytes + headerSize;
    const auto available = std::min<std::size_t>(sizeInBytes - headerSize, length);
    const auto size = static_cast<std::size_t>(std::find(text, text + available, '\0') - text);
    return std::string_view(text, size);
}

} // namespace

std::optional<Refusal> blockRefusal(const void* data, std::size_t sizeInBytes,
                                    const XmlShapeLimits& documentLimits)
{
    XmlShapeCounts counts;
    return blockRefusal(data, sizeInBytes, documentLimits, counts);
}

std::optional<Refusal> blockRefusal(const void* data, std::size_t sizeInBytes,
                                    const XmlShapeLimits& documentLimits, XmlShapeCounts& counts)
{
    counts = {};
    const auto text = textOf(data, sizeInBytes);
    if (const auto* refusal = std::get_if<Refusal>(&text))
        return *refusal;
    const auto document = std::get<std::string_view>(text);
    if (document.size() > documentLimits.textBytes)
        return Refusal::Text;
    if (const auto problem = xmlShapeProblem(document, documentLimits, counts))
        return refusalOf(*problem);
    return std::nullopt;
}

std::variant<std::unique_ptr<juce::XmlElement>, Refusal> readBlock(const void* data,
                                                                   int sizeInBytes)
{
    const auto size = static_cast<std::size_t>(std::max(sizeInBytes, 0));
    if (const auto refusal = blockRefusal(data, size))
        return *refusal;
    const auto document = std::get<std::string_view>(textOf(data, size));
    auto xml =
        juce::parseXML(juce::String::fromUTF8(document.data(), static_cast<int>(document.size())));
    if (xml == nullptr)
        return Refusal::Damaged;
    return xml;
}

} // namespace lumvey::state

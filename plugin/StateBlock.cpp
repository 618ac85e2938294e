#include "plugin/StateBlock.h"

#include "core/XmlShape.h"
#include "plugin/StateLimits.h"

#include <algorithm>

namespace lumvey::state
{
namespace
{

constexpr juce::uint32 magic = 0x21324356;
constexpr int headerSize = 8;

} // namespace

std::unique_ptr<juce::XmlElement> readBlock(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != magic)
        return nullptr;
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length == 0)
        return nullptr;

    // The text ends at the length field, the end of the block or a zero byte, whichever comes
    // first. The framework's text classes trust UTF-8 lead bytes and would read past the end of
    // a broken sequence, so only valid UTF-8 goes on.
    const auto* text = bytes + headerSize;
    const auto available =
        std::min<std::size_t>(static_cast<std::size_t>(sizeInBytes - headerSize), length);
    const auto size = static_cast<std::size_t>(std::find(text, text + available, '\0') - text);
    if (size > limits::textBytes ||
        !juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return nullptr;
    if (xmlShapeProblem({text, size}, limits::document))
        return nullptr;
    return juce::parseXML(juce::String::fromUTF8(text, static_cast<int>(size)));
}

} // namespace lumvey::state

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace lumvey::test
{

// A saved-state block in the framework's XML-in-binary form around the bytes, which may hold
// what a juce::String cannot (a NUL, broken UTF-8): the magic, the length field (by default the
// bytes' length), the bytes and a zero byte.
inline juce::MemoryBlock stateBlockOf(std::string_view bytes,
                                      std::optional<juce::uint32> length = {})
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(length.value_or(static_cast<juce::uint32>(bytes.size()))));
    out.write(bytes.data(), bytes.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

} // namespace lumvey::test

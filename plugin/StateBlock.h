#pragma once

#include "plugin/StateLimits.h"
#include "plugin/StateRefusal.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>

namespace lumvey::state
{

// The checks a saved-state block passes before its document is parsed. The block is the
// framework's XML-in-binary form: the magic 0x21324356 and an unsigned text length (both
// little-endian), the UTF-8 text, a zero byte. Damaged for a block of 8 bytes or less, a wrong
// magic, a zero length or text that is not valid UTF-8; Markup for markup this program never
// writes and the framework's parser cannot read safely (processing instructions besides the
// leading XML declaration, comments, document type declarations, unfinished character
// references); and the first of the bounds in StateLimits.h the document passes (text,
// elements, nesting, attributes per element and in all, different names, name and value
// lengths), or of the given document limits. A length beyond the block reads the bytes that are
// there. None when the block passes them all.
std::optional<Refusal> blockRefusal(const void* data, std::size_t sizeInBytes,
                                    const XmlShapeLimits& documentLimits = limits::document);
// The same, also telling what the document scan counted (names point into the block).
std::optional<Refusal> blockRefusal(const void* data, std::size_t sizeInBytes,
                                    const XmlShapeLimits& documentLimits, XmlShapeCounts& counts);

// The XML document inside a saved-state block, or why it is refused: blockRefusal's refusal, or
// Damaged for text that is no well-formed document.
std::variant<std::unique_ptr<juce::XmlElement>, Refusal> readBlock(const void* data,
                                                                   int sizeInBytes);

} // namespace lumvey::state

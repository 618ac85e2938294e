#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace lumvey::state
{

// The XML document inside a saved-state block in the framework's XML-in-binary form: the magic
// 0x21324356 and an unsigned text length (both little-endian), the UTF-8 text, a zero byte.
// Null for a block of 8 bytes or less, a wrong magic, a zero length, text that is not valid
// UTF-8 or not a well-formed document; for markup this program never writes and the framework's
// parser cannot read safely (processing instructions besides the leading XML declaration,
// comments, document type declarations, unfinished character references); and for a document
// beyond any of the bounds in StateLimits.h (text, elements, nesting, attributes per element and
// in all, different names, name and value lengths), which are checked before it is parsed. A
// length beyond the block reads the bytes that are there.
std::unique_ptr<juce::XmlElement> readBlock(const void* data, int sizeInBytes);

} // namespace lumvey::state

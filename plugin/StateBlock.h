#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace lumvey::state
{

// The XML document inside a saved-state block in the framework's XML-in-binary form: the magic
// 0x21324356 and an unsigned text length (both little-endian), the UTF-8 text, a zero byte.
// Null for a block of 8 bytes or less, a wrong magic, a zero length, text that is not valid
// UTF-8 or not a well-formed document, and for documents this program never writes and the
// framework's parser cannot read safely: any markup beside the leading XML declaration and
// elements (processing instructions, comments, document type declarations), or nesting deeper
// than any saved state (the parser recurses per level). Also null for a text above 32 MiB or a
// document of more than 100,000 elements, far beyond any state this program writes, which keeps
// the memory a state costs in proportion to its size. A length beyond the block reads the bytes
// that are there.
std::unique_ptr<juce::XmlElement> readBlock(const void* data, int sizeInBytes);

} // namespace lumvey::state

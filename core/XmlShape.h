#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace lumvey
{

// How far an XML document may grow in each of the dimensions that cost the framework's parser
// more than the document's length: every element and attribute costs a few hundred bytes however
// short, each attribute of an element is searched for when the tree is written again (quadratic
// per element), every new name is inserted into a shared sorted pool (quadratic in the number of
// different names), the parser recurses once per level, and it finds the end of an attribute
// value read so far afresh for each character reference it appends (quadratic per value).
struct XmlShapeLimits
{
    std::size_t textBytes = 0;
    int elements = 0;
    int depth = 0;
    int attributesPerElement = 0;
    int attributes = 0; // in all
    int distinctNames = 0;
    std::size_t nameBytes = 0;
    std::size_t valueBytes = 0; // an attribute value as written, references unexpanded
    // Character references in attribute values, in all, and the longest value as written that
    // holds one; unbounded unless given.
    int valueReferences = std::numeric_limits<int>::max();
    std::size_t referencedValueBytes = std::numeric_limits<std::size_t>::max();
    // Whether an element may follow text (other than blanks) inside the element holding both.
    // Where the framework writes the parsed elements themselves again on a single line, none may:
    // its writer then writes a null line break for such an element (and crashes) where it has
    // children or long attributes.
    bool elementsAfterText = true;
};

// The first thing found that keeps a document from being read.
enum class XmlShapeProblem
{
    Markup,   // markup other than what is accepted (see xmlShapeProblem), or unfinished
    Encoding, // bytes that are not well-formed UTF-8
    Text,
    Elements,
    Depth,
    AttributesPerElement,
    Attributes,
    DistinctNames,
    NameLength,
    ValueLength,
    References, // character references in attribute values
};

// One pass over a document before the framework's parser sees it: none when it lies within every
// limit and holds only the markup a program writes with the framework's XML writer: a leading XML
// declaration, elements with quoted attributes, text and whole character references. Names are
// ASCII letters, digits, '_', '-', ':' and '.'. Refused besides:
// - processing instructions after the declaration, comments and document type declarations: the
//   framework's parser loops for ever on an instruction followed by text inside an element, its
//   entity expansion of a document type can recurse without end, and it reads past the end of a
//   text that ends inside a reference;
// - an element that follows text inside the element holding both, where the limits say so;
// - text that is not well-formed UTF-8. Markup is ASCII, so well-formed text can be read byte by
//   byte; but the framework's decoder reads an overlong form as the ASCII character it encodes and
//   steps over the bytes after a lead byte unchecked, so in other text its parser would meet markup
//   this scan never saw (an instruction inside an element, spelled with an overlong "<").
std::optional<XmlShapeProblem> xmlShapeProblem(std::string_view document,
                                               const XmlShapeLimits& limits);

// What the scan counted of a document in the dimensions that add up over it, as far as it read:
// for a document with no problem, all of it. The names point into the document.
struct XmlShapeCounts
{
    int elements = 0;
    int attributes = 0;
    std::unordered_set<std::string_view> names; // the different names
};

// xmlShapeProblem, also telling what it counted.
std::optional<XmlShapeProblem>
xmlShapeProblem(std::string_view document, const XmlShapeLimits& limits, XmlShapeCounts& counts);

} // namespace lumvey

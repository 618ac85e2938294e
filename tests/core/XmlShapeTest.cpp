#include "core/XmlShape.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumvey
{
namespace
{

// Small limits, so each case sits one past the limit it names.
constexpr XmlShapeLimits small{
    .textBytes = 200,
    .elements = 3,
    .depth = 2,
    .attributesPerElement = 2,
    .attributes = 4,
    .distinctNames = 4,
    .nameBytes = 5,
    .valueBytes = 6,
};

TEST(XmlShape, NamesTheFirstLimitADocumentPasses)
{
    struct Case
    {
        const char* name;
        std::string document;
        std::optional<XmlShapeProblem> problem;
    };
    const Case cases[] = {
        {"within every limit", "<?xml version=\"1.0\"?> <a x=\"123456\" y='&amp;'><b/></a>",
         std::nullopt},
        {"text", "<a>" + std::string(200, 't') + "</a>", XmlShapeProblem::Text},
        {"elements", "<a><b/><b/><b/></a>", XmlShapeProblem::Elements},
        {"depth", "<a><b><a/></b></a>", XmlShapeProblem::Depth},
        {"attributes on one element", "<a x='1' y='2' z='3'/>",
         XmlShapeProblem::AttributesPerElement},
        {"attributes in all", "<a x='1' y='2'><b x='1' y='2'/><b x='1'/></a>",
         XmlShapeProblem::Attributes},
        {"different names", "<a b='1' c='2'><d e='1'/></a>", XmlShapeProblem::DistinctNames},
        {"name length", "<abcdef/>", XmlShapeProblem::NameLength},
        {"value length", "<a x='1234567'/>", XmlShapeProblem::ValueLength},
        {"an unterminated value that is also too long", "<a x='1234567",
         XmlShapeProblem::ValueLength},
        {"comment", "<a><!-- no --></a>", XmlShapeProblem::Markup},
        {"instruction after the declaration", "<a><?pi x?></a>", XmlShapeProblem::Markup},
        {"unquoted attribute", "<a x=1/>", XmlShapeProblem::Markup},
        {"unfinished reference", "<a>&amp</a>", XmlShapeProblem::Markup},
        {"end tag with more than its name", "<a></a x>", XmlShapeProblem::Markup},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlShapeProblem(c.document, small), c.problem) << c.name;
}

// Where the framework writes the parsed elements again on a single line, an element after text
// crashes its writer.
TEST(XmlShape, RefusesAnElementAfterTextWhereTheLimitsSaySo)
{
    struct Case
    {
        const char* name;
        const char* document;
        bool refused; // where no element may follow text
    };
    const Case cases[] = {
        {"an element after text", "<a>t<b/></a>", true},
        {"an element after a reference", "<a>&#32;<b/></a>", true},
        {"blanks around elements", "<a>\n  <b/>\r\n\t<b/> </a>", false},
        {"text after an element", "<a><b/>t</a>", false},
        {"an element after one that holds text", "<a><b>t</b><b/></a>", false},
    };
    auto strict = small;
    strict.elementsAfterText = false;
    for (const auto& c : cases)
    {
        EXPECT_EQ(xmlShapeProblem(c.document, small), std::nullopt) << c.name;
        EXPECT_EQ(xmlShapeProblem(c.document, strict),
                  c.refused ? std::optional(XmlShapeProblem::Markup) : std::nullopt)
            << c.name;
    }
}

// The framework's decoder reads an overlong form as the ASCII character it encodes and steps
// over the bytes after a lead byte unchecked: only well-formed UTF-8 shows its parser the markup
// the scan saw.
TEST(XmlShape, ReadsOnlyWellFormedUtf8)
{
    struct Case
    {
        const char* name;
        std::string document;
        std::optional<XmlShapeProblem> problem;
    };
    const Case cases[] = {
        {"text and a value beyond ASCII", "<a x='\xc3\xa9'>\xe2\x99\xad \xf0\x9d\x84\x9e</a>",
         std::nullopt},
        // Its parser never returns from an instruction followed by text inside an element.
        {"an instruction spelled with an overlong '<'", "<a>\xc0\xbc?x?>y</a>",
         XmlShapeProblem::Encoding},
        {"an overlong quote ending a value early", "<a x='1\xc0\xa7 y='2'/>",
         XmlShapeProblem::Encoding},
        {"a three-byte overlong '<'", "<a>\xe0\x80\xbc/a></a>", XmlShapeProblem::Encoding},
        {"a lead byte that would hide the '<' after it", "<a>\xc3<b/></a>",
         XmlShapeProblem::Encoding},
        {"a stray continuation byte", "<a>\x80</a>", XmlShapeProblem::Encoding},
        {"a surrogate", "<a>\xed\xa0\x80</a>", XmlShapeProblem::Encoding},
        {"beyond U+10FFFF", "<a>\xf4\x90\x80\x80</a>", XmlShapeProblem::Encoding},
        {"a sequence cut off at the end", "<a/>\xe2\x99", XmlShapeProblem::Encoding},
        {"UTF-16 with its byte order mark", std::string("\xff\xfe<\0a\0/\0>\0", 10),
         XmlShapeProblem::Encoding},
        {"past the text bound as well", std::string(201, '\x80'), XmlShapeProblem::Text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlShapeProblem(c.document, small), c.problem) << c.name;
}

// Each reference in an attribute value costs the framework's parser a pass over the value read
// so far: references are bounded in all, and so is the length of a value that holds one.
TEST(XmlShape, BoundsReferencesInAttributeValues)
{
    constexpr XmlShapeLimits limits{
        .textBytes = 200,
        .elements = 3,
        .depth = 2,
        .attributesPerElement = 3,
        .attributes = 6,
        .distinctNames = 6,
        .nameBytes = 5,
        .valueBytes = 20,
        .valueReferences = 3,
        .referencedValueBytes = 10,
    };
    struct Case
    {
        const char* name;
        const char* document;
        std::optional<XmlShapeProblem> problem;
    };
    const Case cases[] = {
        {"three references, in values of at most ten bytes", "<a x='&lt;&gt;12' y='&#60;'/>",
         std::nullopt},
        {"a fourth reference", "<a x='&lt;&gt;' y='&#60;'><b z='&amp;'/></a>",
         XmlShapeProblem::References},
        {"a value of eleven bytes holding a reference", "<a x='&lt;1234567'/>",
         XmlShapeProblem::References},
        {"a long value without one", "<a x='12345678901234567890'/>", std::nullopt},
        {"references in text", "<a>&lt;&lt;&lt;&lt;&lt;</a>", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlShapeProblem(c.document, limits), c.problem) << c.name;
}

} // namespace
} // namespace lumvey

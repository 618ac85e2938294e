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

/*
 * Checks state::readBlock, which turns a raw state block into either a parsed XML element or a
 * Refusal. The helpers read and refusalOf each unpack one side of that variant. Blocks are built
 * from document text by test::stateBlockOf, which can also set an explicit length field. The tests
 * cover several things: a single-line document must round trip; a table of broken or unusual
 * blocks must each map to one Refusal; every bound on the document's shape must accept at the
 * limit and refuse one step past it, matching state::blockRefusal; and length fields beyond the
 * data, quoted markup and a missing declaration must still read.
 */
#include "plugin/StateBlock.h"

#include "plugin/StateLimits.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace lumvey
{
namespace
{

const char* const declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

using state::Refusal;

// Moves the element out of the variant, since a unique_ptr cannot be copied, and returns null when
// readBlock refused the block, whatever the reason.
std::unique_ptr<juce::XmlElement> read(const juce::MemoryBlock& block)
{
    auto read = state::readBlock(block.getData(), static_cast<int>(block.getSize()));
    auto* xml = std::get_if<std::unique_ptr<juce::XmlElement>>(&read);
    return xml != nullptr ? std::move(*xml) : nullptr;
}

// Why the block is refused; none when it is read.
std::optional<Refusal> refusalOf(const juce::MemoryBlock& block)
{
    const auto read = state::readBlock(block.getData(), static_cast<int>(block.getSize()));
    // get_if yields null when the variant holds the element, which makes this return nullopt for a
    // block that was read.
    if (const auto* refusal = std::get_if<Refusal>(&read))
        return *refusal;
    return std::nullopt;
}

TEST(StateBlock, ReadsTheFrameworksSingleLineDocument)
{
    juce::XmlElement xml("Lumvey");
    // The value mixes multibyte text, an ampersand, quotes, angle brackets and a newline, so the
    // single-line writer has to escape each of them for the round trip to hold.
    xml.setAttribute("text", juce::String::fromUTF8("B\xe2\x99\xad & <\"line\nbreak\">"));
    xml.createNewChildElement("LumveyState")->setAttribute("rhythmAmount", 0.25);
    const auto text = xml.toString(juce::XmlElement::TextFormat().singleLine()).toStdString();
    // Guards the premise: if the writer still emitted a newline, the test would no longer be
    // exercising a single-line document.
    ASSERT_EQ(text.find('\n'), std::string::npos);

    const auto restored = read(test::stateBlockOf(text));
    ASSERT_NE(restored, nullptr);
    // Passing false makes attribute order count as well, so the restored element must match the
    // original exactly.
    EXPECT_TRUE(restored->isEquivalentTo(&xml, false));
}

TEST(StateBlock, RefusesBrokenBlocksAndMarkupItNeverWrites)
{
    const std::string good = std::string(declaration) + "<Lumvey a=\"1\"/>";
    auto wrongMagic = test::stateBlockOf(good);
    // The first byte is overwritten while the length and text stay intact, so only the magic check
    // can refuse this block.
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    auto truncated = test::stateBlockOf(good);
    // Only the first eight bytes survive, the part the case below calls the header only, so no
    // document text follows it.
    truncated.setSize(8);
    // The 100000 opening tags are never closed, yet the expected refusal is Depth rather than
    // Damaged, so depth is reported for this text ahead of its being ill-formed.
    std::string deep = declaration;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        // Cases that list no refusal expect Markup, which marks text the plugin never writes as
        // opposed to text that is damaged.
        Refusal refusal = Refusal::Markup;
    };
    const Case cases[] = {
        {"empty", {}, Refusal::Damaged},
        {"header only", truncated, Refusal::Damaged},
        {"wrong magic", wrongMagic, Refusal::Damaged},
        {"zero length", test::stateBlockOf(good, 0), Refusal::Damaged},
        {"not XML", test::stateBlockOf("this is not { xml"), Refusal::Damaged},
        {"unclosed element", test::stateBlockOf(std::string(declaration) + "<Lumvey><LumveyState>"),
         Refusal::Damaged},
        {"invalid UTF-8",
         test::stateBlockOf(std::string(declaration) + "<Lumvey a=\"\xff\xff\xff\"/>"),
         Refusal::Damaged},
        {"UTF-8 cut short", test::stateBlockOf(std::string(declaration) + "<Lumvey a=\"\xe2\x99"),
         Refusal::Damaged},
        // The framework's decoder reads it as "<?", and its parser then never returns.
        {"an instruction in an element spelled with an overlong '<'",
         test::stateBlockOf(std::string(declaration) +
                            "<Lumvey><LumveyState>\xc0\xbc?x?>text</LumveyState></Lumvey>"),
         Refusal::Damaged},
        // The framework's parser never returns from this one.
        {"instruction followed by text in an element",
         test::stateBlockOf(std::string(declaration) +
                            "<Lumvey><LumveyState><?x?>text</LumveyState></Lumvey>")},
        // Nor from this one: the entity expands into itself.
        {"self-referencing entity",
         test::stateBlockOf(std::string(declaration) +
                            "<!DOCTYPE x [<!ENTITY a \"x&a;\">]><Lumvey a=\"&a;\"/>")},
        {"comment",
         test::stateBlockOf(std::string(declaration) + "<Lumvey><!-- note --></Lumvey>")},
        {"a second declaration",
         test::stateBlockOf(std::string(declaration) + declaration + "<Lumvey/>")},
        // Its parser reads past the end of a character reference that the text cuts off.
        {"a reference cut off in text",
         test::stateBlockOf(std::string(declaration) + "<Lumvey>&#x")},
        {"a reference cut off after the element",
         test::stateBlockOf(std::string(declaration) + "<Lumvey a=\"1\"/>&#x")},
        {"a reference without its semicolon",
         test::stateBlockOf(std::string(declaration) + "<Lumvey a=\"&amp\"/>")},
        {"an attribute without quotes",
         test::stateBlockOf(std::string(declaration) + "<Lumvey a=1/>")},
        {"a name beyond ASCII",
         test::stateBlockOf(std::string(declaration) + "<Lumvey \xc3\xa9t\xc3\xa9=\"1\"/>")},
        {"a character no name holds",
         test::stateBlockOf(std::string(declaration) + "<Lumvey %=\"1\"/>")},
        {"a tag cut short", test::stateBlockOf(std::string(declaration) + "<Lumvey a=\"1\"")},
        {"a value cut short", test::stateBlockOf(std::string(declaration) + "<Lumvey a=\"1/>")},
        {"an end tag with more than its name",
         test::stateBlockOf(std::string(declaration) + "<Lumvey></Lumvey a=\"1\">")},
        // Its parser recurses once per level.
        {"nested a hundred thousand levels deep", test::stateBlockOf(deep), Refusal::Depth},
    };
    // refusalOf gives nullopt for an accepted block, so a case that unexpectedly reads fails this
    // comparison.
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf(c.block), c.refusal) << c.name;
    // A null pointer with a nonzero size is refused as Damaged.
    EXPECT_EQ(std::get<Refusal>(state::readBlock(nullptr, 100)), Refusal::Damaged);
}

// Generated documents at each bound of the document's shape and one step past it. Past any
// bound the block is refused before the framework's parser sees it: the parser's time and memory
// grow with each of these beyond the text's length.
TEST(StateBlock, EachDimensionOfTheDocumentIsBounded)
{
    namespace limits = state::limits;
    // The root tag is left open so each builder can append attributes before closing it.
    const std::string start = std::string(declaration) + "<Lumvey";
    // Builds one attribute named by its index; attribute(3) gives ` a3="1"`, seven bytes.
    const auto attribute = [](int index, std::string_view value = "1")
    {
        return " a" + std::to_string(index) + "=\"" + std::string(value) + "\"";
    };

    // The root counts as one element, so count - 1 Step children make count elements in all;
    // elements(1) is the bare root.
    const auto elements = [&](int count)
    {
        std::string text = start + ">";
        for (int i = 1; i < count; ++i)
            text += "<Step/>";
        return text + "</Lumvey>";
    };
    // Every level is one element named a; there is no Lumvey root, and depth equals levels.
    const auto nested = [&](int levels)
    {
        std::string text = declaration;
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text;
    };
    const auto attributesOnTheRoot = [&](int count)
    {
        std::string text = start;
        for (int i = 0; i < count; ++i)
            text += attribute(i);
        return text + "/>";
    };
    // Children of the root holding as many attributes as one may, named a0, a1 and so on.
    const auto attributesInAll = [&](int total)
    {
        std::string text = start + ">";
        // Attribute names restart at a0 in each e and values are empty, so the distinct names stay
        // few and the total is the only bound approached; the last e may hold fewer.
        for (int done = 0; done < total;)
        {
            text += "<e";
            for (int i = 0; i < limits::attributesPerElement && done < total; ++i, ++done)
                text += attribute(i, "");
            text += "/>";
        }
        return text + "</Lumvey>";
    };
    // "Lumvey" and "e" are names too.
    const auto differentNames = [&](int count)
    {
        std::string text = start + ">";
        // name starts at 2 because Lumvey and e already count as two names, so count - 2
        // attributes with fresh indices bring the total to count.
        for (int name = 2; name < count;)
        {
            text += "<e";
            for (int i = 0; i < limits::attributesPerElement && name < count; ++i, ++name)
                text += attribute(name);
            text += "/>";
        }
        return text + "</Lumvey>";
    };
    const auto nameOfLength = [&](std::size_t length)
    {
        // A single attribute whose name is length copies of n.
        return start + " " + std::string(length, 'n') + "=\"1\"/>";
    };
    const auto valueOfLength = [&](std::size_t length)
    {
        return start + attribute(0, std::string(length, 'v')) + "/>";
    };
    // Values as long as they may be, the last one filling the text to the size given.
    const auto textOfSize = [&](std::size_t size)
    {
        std::string text = start;
        // Each pass adds one attribute of at most valueBytes, leaving two bytes for the closing
        // "/>". For example, with 20 bytes still to go and i = 0, ` a0=""` takes 6, so room is 20
        // - 6 - 2 = 12 value bytes, and "/>" then ends the text at exactly size.
        for (int i = 0; text.size() + 3 < size; ++i)
        {
            const auto room = size - text.size() - attribute(i, "").size() - 2;
            text += attribute(i, std::string(std::min(room, limits::valueBytes), 'x'));
        }
        return text + "/>";
    };

    struct Case
    {
        const char* dimension;
        std::string atTheLimit;
        std::string pastIt;
        Refusal refusal;
    };
    // Each row pairs a document at one bound with the same document one step past it, plus the
    // Refusal that names that dimension.
    const Case cases[] = {
        {"elements", elements(limits::elements), elements(limits::elements + 1), Refusal::Elements},
        {"nesting", nested(limits::depth), nested(limits::depth + 1), Refusal::Depth},
        {"attributes on one element", attributesOnTheRoot(limits::attributesPerElement),
         attributesOnTheRoot(limits::attributesPerElement + 1), Refusal::AttributesPerElement},
        {"attributes in all", attributesInAll(limits::attributes),
         attributesInAll(limits::attributes + 1), Refusal::Attributes},
        {"different names", differentNames(limits::distinctNames),
         differentNames(limits::distinctNames + 1), Refusal::DistinctNames},
        {"name length", nameOfLength(limits::nameBytes), nameOfLength(limits::nameBytes + 1),
         Refusal::NameLength},
        {"value length", valueOfLength(limits::valueBytes), valueOfLength(limits::valueBytes + 1),
         Refusal::ValueLength},
        {"text", textOfSize(limits::textBytes), textOfSize(limits::textBytes + 1), Refusal::Text},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dimension);
        const auto atTheLimit = test::stateBlockOf(c.atTheLimit);
        const auto pastIt = test::stateBlockOf(c.pastIt);
        EXPECT_NE(read(atTheLimit), nullptr);
        EXPECT_EQ(refusalOf(pastIt), c.refusal);
        // The checks made before parsing, which a progression's own state is held to, agree.
        EXPECT_EQ(state::blockRefusal(atTheLimit.getData(), atTheLimit.getSize()), std::nullopt);
        EXPECT_EQ(state::blockRefusal(pastIt.getData(), pastIt.getSize()), c.refusal);
    }
    // Confirms textOfSize lands exactly on the bound; otherwise the text row would be testing a
    // different size.
    EXPECT_EQ(textOfSize(limits::textBytes).size(), limits::textBytes);
}

TEST(StateBlock, ALengthBeyondTheBlockReadsTheBytesThatAreThere)
{
    const std::string text = std::string(declaration) + "<Lumvey a=\"1\"/>";
    // Both a length slightly past the text and the largest uint32 must read only the bytes
    // actually present and still yield the element.
    for (const juce::uint32 length : {static_cast<juce::uint32>(text.size() + 1000), 0xffffffffu})
    {
        const auto restored = read(test::stateBlockOf(text, length));
        ASSERT_NE(restored, nullptr) << length;
        EXPECT_EQ(restored->getStringAttribute("a"), "1");
    }
    // A length short of the text cuts it, and the cut document is not well-formed.
    EXPECT_EQ(read(test::stateBlockOf(text, static_cast<juce::uint32>(text.size() - 3))), nullptr);
}

TEST(StateBlock, AcceptsQuotedMarkupAndEverySavedDepth)
{
    std::string nested = declaration;
    // Each quoted value holds "/>", which must not be taken for the end of its element, so 32
    // levels stay open until the closing tags.
    for (int i = 0; i < 32; ++i)
        nested += "<a b=\"/>\">";
    for (int i = 0; i < 32; ++i)
        nested += "</a>";
    EXPECT_NE(read(test::stateBlockOf(nested)), nullptr);
    EXPECT_NE(read(test::stateBlockOf("<Lumvey/>")), nullptr) << "the declaration is not required";
}

} // namespace
} // namespace lumvey

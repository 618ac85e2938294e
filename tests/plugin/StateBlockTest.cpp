#include "plugin/StateBlock.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

const char* const declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// A block in the framework's form around the text, with the length field set as given (by
// default the text's length).
juce::MemoryBlock blockOf(const std::string& text, std::optional<juce::uint32> length = {})
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(length.value_or(static_cast<juce::uint32>(text.size()))));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

std::unique_ptr<juce::XmlElement> read(const juce::MemoryBlock& block)
{
    return state::readBlock(block.getData(), static_cast<int>(block.getSize()));
}

TEST(StateBlock, ReadsTheFrameworksSingleLineDocument)
{
    juce::XmlElement xml("Lumvey");
    xml.setAttribute("text", juce::String::fromUTF8("B\xe2\x99\xad & <\"line\nbreak\">"));
    xml.createNewChildElement("LumveyState")->setAttribute("rhythmAmount", 0.25);
    const auto text = xml.toString(juce::XmlElement::TextFormat().singleLine()).toStdString();
    ASSERT_EQ(text.find('\n'), std::string::npos);

    const auto restored = read(blockOf(text));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->isEquivalentTo(&xml, false));
}

TEST(StateBlock, RefusesBrokenBlocksAndMarkupItNeverWrites)
{
    const std::string good = std::string(declaration) + "<Lumvey a=\"1\"/>";
    auto wrongMagic = blockOf(good);
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    auto truncated = blockOf(good);
    truncated.setSize(8);
    std::string deep = declaration;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header only", truncated},
        {"wrong magic", wrongMagic},
        {"zero length", blockOf(good, 0)},
        {"not XML", blockOf("this is not { xml")},
        {"unclosed element", blockOf(std::string(declaration) + "<Lumvey><LumveyState>")},
        {"invalid UTF-8", blockOf(std::string(declaration) + "<Lumvey a=\"\xff\xff\xff\"/>")},
        {"UTF-8 cut short", blockOf(std::string(declaration) + "<Lumvey a=\"\xe2\x99")},
        // The framework's parser never returns from this one.
        {"instruction followed by text in an element",
         blockOf(std::string(declaration) +
                 "<Lumvey><LumveyState><?x?>text</LumveyState></Lumvey>")},
        // Nor from this one: the entity expands into itself.
        {"self-referencing entity",
         blockOf(std::string(declaration) +
                 "<!DOCTYPE x [<!ENTITY a \"x&a;\">]><Lumvey a=\"&a;\"/>")},
        {"comment", blockOf(std::string(declaration) + "<Lumvey><!-- note --></Lumvey>")},
        {"a second declaration", blockOf(std::string(declaration) + declaration + "<Lumvey/>")},
        // Its parser reads past the end of a character reference that the text cuts off.
        {"a reference cut off in text", blockOf(std::string(declaration) + "<Lumvey>&#x")},
        {"a reference cut off after the element",
         blockOf(std::string(declaration) + "<Lumvey a=\"1\"/>&#x")},
        {"a reference without its semicolon",
         blockOf(std::string(declaration) + "<Lumvey a=\"&amp\"/>")},
        // Its parser recurses once per level.
        {"nested a hundred thousand levels deep", blockOf(deep)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.block), nullptr) << c.name;
    EXPECT_EQ(state::readBlock(nullptr, 100), nullptr);
}

TEST(StateBlock, RefusesADocumentBeyondTheSizeLimits)
{
    // Tiny elements cost the parser as much memory as full ones: their number is limited.
    const auto elements = [](int count)
    {
        std::string text = std::string(declaration) + "<Lumvey>";
        for (int i = 1; i < count; ++i)
            text += "<Step/>";
        return text + "</Lumvey>";
    };
    EXPECT_NE(read(blockOf(elements(100000))), nullptr);
    EXPECT_EQ(read(blockOf(elements(100001))), nullptr);

    // And so is the text: 32 MiB, then one byte more, in one attribute.
    const auto ofSize = [](std::size_t size)
    {
        const std::string start = std::string(declaration) + "<Lumvey a=\"";
        const std::string end = "\"/>";
        return start + std::string(size - start.size() - end.size(), 'x') + end;
    };
    EXPECT_NE(read(blockOf(ofSize(32 * 1024 * 1024))), nullptr);
    EXPECT_EQ(read(blockOf(ofSize(32 * 1024 * 1024 + 1))), nullptr);
}

TEST(StateBlock, ALengthBeyondTheBlockReadsTheBytesThatAreThere)
{
    const std::string text = std::string(declaration) + "<Lumvey a=\"1\"/>";
    for (const juce::uint32 length : {static_cast<juce::uint32>(text.size() + 1000), 0xffffffffu})
    {
        const auto restored = read(blockOf(text, length));
        ASSERT_NE(restored, nullptr) << length;
        EXPECT_EQ(restored->getStringAttribute("a"), "1");
    }
    // A length short of the text cuts it, and the cut document is not well-formed.
    EXPECT_EQ(read(blockOf(text, static_cast<juce::uint32>(text.size() - 3))), nullptr);
}

TEST(StateBlock, AcceptsQuotedMarkupAndEverySavedDepth)
{
    std::string nested = declaration;
    for (int i = 0; i < 32; ++i)
        nested += "<a b=\"/>\">";
    for (int i = 0; i < 32; ++i)
        nested += "</a>";
    EXPECT_NE(read(blockOf(nested)), nullptr);
    EXPECT_NE(read(blockOf("<Lumvey/>")), nullptr) << "the declaration is not required";
}

} // namespace
} // namespace lumvey

#include "apps/WindowSettingsFile.h"

#include "core/Utf8Text.h"
#include "files/FileSnapshot.h"
#include "files/SetAside.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lumvey
{
namespace
{

using Kind = WindowSettingsProblem::Kind;

// The framework's names in the file.
constexpr std::string_view plainMagic = "PROP";
constexpr std::string_view compressedMagic = "CPRP";
const char* const documentTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// A value the framework keeps: stored after a search for its name among those stored before
// (quadratic in their number and in the names' length), and parsed as XML when it starts with
// markup after blanks.
std::optional<WindowSettingsProblem> valueProblem(int index, std::size_t nameBytes,
                                                  const juce::String& value)
{
    if (index >= windowSettings::values)
        return WindowSettingsProblem{Kind::Values, {}};
    if (nameBytes > windowSettings::nameBytes)
        return WindowSettingsProblem{Kind::Name, {}};
    if (!value.trimStart().startsWithChar('<'))
        return std::nullopt;
    if (const auto shape = xmlShapeProblem(value.toStdString(), windowSettings::document))
        return WindowSettingsProblem{Kind::Value, shape};
    return std::nullopt;
}

// The XML form, whose values the framework takes from the named "VALUE" children of a
// "PROPERTIES" document: a value's first child element written out as text, or else its "val"
// attribute.
std::optional<WindowSettingsProblem> documentProblem(std::string_view bytes)
{
    if (const auto shape = xmlShapeProblem(bytes, windowSettings::document))
        return WindowSettingsProblem{Kind::Document, shape};
    // Its parser reads the bytes after a UTF-8 byte order mark, up to a zero byte.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    bytes = bytes.substr(0, bytes.find('\0'));
    const auto document = juce::parseXMLIfTagMatches(
        juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())), documentTag);
    if (document == nullptr)
        return std::nullopt;
    const auto asText = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    int index = 0;
    for (const auto* element : document->getChildWithTagNameIterator(valueTag))
    {
        const auto name = element->getStringAttribute(nameAttribute);
        if (name.isEmpty())
            continue;
        const auto* child = element->getFirstChildElement();
        const auto value = child != nullptr ? child->toString(asText)
                                            : element->getStringAttribute(valueAttribute);
        if (const auto problem = valueProblem(index++, name.getNumBytesAsUTF8(), value))
            return problem;
    }
    return std::nullopt;
}

// The binary form after its magic, as the framework reads it: a count, then pairs of strings
// (a name and a value), each ended by a zero byte or the end of the data, as many as the count
// says and the data holds.
std::optional<WindowSettingsProblem> binaryProblem(std::string_view data)
{
    // A signed 32-bit count. The framework never writes one below zero, and reads no value for
    // it, but counts the least one down past the type's range: such a file is refused.
    std::int32_t count = 0;
    if (data.size() >= 4)
        count = static_cast<std::int32_t>(juce::ByteOrder::littleEndianInt(data.data()));
    data.remove_prefix(std::min<std::size_t>(data.size(), 4));
    if (count < 0)
        return WindowSettingsProblem{Kind::Values, {}};

    const auto nextString = [&data]
    {
        const auto end = std::min(data.find('\0'), data.size());
        const auto text = data.substr(0, end);
        data.remove_prefix(std::min(end + 1, data.size()));
        return text;
    };
    for (int index = 0; --count >= 0 && !data.empty(); ++index)
    {
        const auto name = nextString();
        const auto value = nextString();
        // The framework makes its strings of these bytes as they are, and its text functions
        // trust a lead byte: one that ends a string too soon has them read past its end.
        if (!isValidUtf8(name) || !isValidUtf8(value))
            return WindowSettingsProblem{Kind::Encoding, {}};
        if (const auto problem =
                valueProblem(index, name.size(),
                             juce::String::fromUTF8(value.data(), static_cast<int>(value.size()))))
            return problem;
    }
    return std::nullopt;
}

// What the compressed form inflates to, read only up to the bound: none past it. It is read as
// the framework reads it, through a buffer of 2,048 bytes: the decompressor gives nothing of a
// read in which it meets damage, so the size of the reads decides how much of a damaged file is
// read.
std::optional<std::string> inflated(std::string_view compressed)
{
    juce::MemoryInputStream source(compressed.data(), compressed.size(), false);
    juce::GZIPDecompressorInputStream decompressor(source);
    juce::BufferedInputStream inflating(decompressor, 2048);
    std::string bytes;
    char buffer[65536];
    for (int count; (count = inflating.read(buffer, sizeof buffer)) > 0;)
    {
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > windowSettings::fileBytes)
            return std::nullopt;
    }
    return bytes;
}

std::optional<WindowSettingsProblem> problemIn(const FileSnapshot& snapshot)
{
    using Outcome = FileSnapshot::Outcome;
    if (snapshot.outcome == Outcome::Absent)
        return std::nullopt;
    if (snapshot.outcome == Outcome::TooLarge)
        return WindowSettingsProblem{Kind::Size, {}};
    if (snapshot.outcome != Outcome::Read)
        return WindowSettingsProblem{Kind::Unreadable, {}};

    const std::string_view bytes = snapshot.bytes;
    if (bytes.starts_with(plainMagic))
        return binaryProblem(bytes.substr(plainMagic.size()));
    if (bytes.starts_with(compressedMagic))
    {
        const auto data = inflated(bytes.substr(compressedMagic.size()));
        if (!data)
            return WindowSettingsProblem{Kind::Inflated, {}};
        return binaryProblem(*data);
    }
    return documentProblem(bytes);
}

} // namespace

std::optional<WindowSettingsProblem> windowSettingsProblem(const juce::File& file)
{
    return problemIn(readFileSnapshot(file, windowSettings::fileBytes));
}

juce::File unreadableWindowSettingsFile(const juce::File& file)
{
    return file.getSiblingFile(file.getFileNameWithoutExtension() + ".unreadable" +
                               file.getFileExtension());
}

bool setAsideRefusedWindowSettings(const juce::File& file)
{
    const auto snapshot = readFileSnapshot(file, windowSettings::fileBytes);
    if (!problemIn(snapshot))
        return true;
    return setAside(file, snapshot.identity, unreadableWindowSettingsFile(file)).moved();
}

} // namespace lumvey

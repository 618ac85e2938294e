#include "apps/WindowSettingsFile.h"

#include "apps/StateFile.h"
#include "apps/WindowState.h"
#include "plugin/PluginProcessor.h"
#include "support/TemporaryHome.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <fcntl.h>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{
namespace
{

using Kind = WindowSettingsProblem::Kind;
constexpr auto fileBytes = windowSettings::fileBytes;

std::string repeated(std::string_view text, std::size_t times)
{
    std::string result;
    result.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// Elements nested the given number of levels deep, as text.
std::string nested(int levels)
{
    return repeated("<a>", static_cast<std::size_t>(levels)) +
           repeated("</a>", static_cast<std::size_t>(levels));
}

// The same, escaped as the text of an attribute value.
std::string escapedNested(int levels)
{
    return repeated("&lt;a&gt;", static_cast<std::size_t>(levels)) +
           repeated("&lt;/a&gt;", static_cast<std::size_t>(levels));
}

// A value of the bytes given, as written, holding the number of references given.
std::string referencedValue(std::size_t bytes, std::size_t references)
{
    const auto text = repeated("&amp;", references);
    return "<VALUE name=\"v\" val=\"" + text + std::string(bytes - text.size(), 'v') + "\"/>";
}

std::string document(const std::string& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n";
}

// The binary form's content after its magic: the count (little-endian), then the pairs as
// they are.
std::string binaryValues(int count, const std::string& pairs)
{
    std::string bytes(4, '\0');
    const auto value = static_cast<juce::uint32>(count);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes + pairs;
}

std::string pair(std::string_view name, std::string_view value)
{
    return std::string(name) + '\0' + std::string(value) + '\0';
}

// Many values, each with a name of its own.
std::string binaryFileOf(int values)
{
    std::string pairs;
    for (int i = 0; i < values; ++i)
        pairs += pair("value" + std::to_string(i), "1");
    return "PROP" + binaryValues(values, pairs);
}

// As many values in the XML form.
std::string documentOf(int values)
{
    std::string elements;
    for (int i = 0; i < values; ++i)
        elements += "<VALUE name=\"value" + std::to_string(i) + "\" val=\"1\"/>";
    return document(elements);
}

std::string compressedFileOf(const std::string& content)
{
    juce::MemoryOutputStream out;
    out.write("CPRP", 4);
    {
        juce::GZIPCompressorOutputStream zipped(out, 9); // as the framework writes it
        zipped.write(content.data(), content.size());
    }
    return {static_cast<const char*>(out.getData()), out.getDataSize()};
}

// A compressed file whose check code at its end is wrong: the framework reads what inflates before
// the last of its 2,048-byte reads, and nothing of that read.
std::string compressedFileDamagedAtItsEnd(const std::string& content)
{
    auto file = compressedFileOf(content);
    file.back() = static_cast<char>(file.back() ^ 0xff);
    return file;
}

// A binary file that inflates to exactly the bytes given: one value of 'x's filling the rest.
std::string compressedFileInflatingTo(std::size_t size)
{
    const auto head = binaryValues(1, std::string("name") + '\0');
    return compressedFileOf(head + std::string(size - head.size(), 'x'));
}

class WindowSettingsFileTest : public ::testing::Test
{
protected:
    juce::File settingsFile() const
    {
        return home.folder.getChildFile(".config").getChildFile("Lumvey.settings");
    }

    void write(const std::string& bytes) const
    {
        const auto file = settingsFile();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    }

    // A file of zeros of the size given that takes no room on the disk.
    void writeSparse(std::size_t size) const
    {
        ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
        const int fd = ::open(settingsFile().getFullPathName().toRawUTF8(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    }

    static std::string bytesOf(const juce::File& file)
    {
        juce::MemoryBlock data;
        if (!file.loadFileAsData(data) || data.getSize() == 0)
            return {};
        return {static_cast<const char*>(data.getData()), data.getSize()};
    }

    test::TemporaryHome home;
};

// Each bound sits where it says: a file at it is read, one past it is refused, and by the bound
// it passes (a file past one bound is kept within the others).
TEST_F(WindowSettingsFileTest, AFileIsRefusedOnePastEachBound)
{
    struct Case
    {
        const char* what;
        std::function<void()> writeFile;
        std::optional<Kind> kind; // none: the framework may read it
        std::optional<XmlShapeProblem> shape = {};
    };
    const auto audioSetupOf = [](const std::string& escaped)
    {
        return document("<VALUE name=\"audioSetup\" val=\"" + escaped + "\"/>");
    };
    const Case cases[] = {
        {"a file at the size bound", [&] { writeSparse(fileBytes); }, {}},
        {"a file one byte larger", [&] { writeSparse(fileBytes + 1); }, Kind::Size},
        {"the file's elements nested 32 levels deep", [&] { write(document(nested(31))); }, {}},
        {"the file's elements nested 33 levels deep", [&] { write(document(nested(32))); },
         Kind::Document, XmlShapeProblem::Depth},
        {"50,000 nested elements", [&] { write(document(nested(50'000))); }, Kind::Document,
         XmlShapeProblem::Depth},
        {"a comment", [&] { write(document("<!-- a note -->")); }, Kind::Document,
         XmlShapeProblem::Markup},
        // The framework reads such a value by writing it on a single line, and crashes.
        {"a value that holds an element after text",
         [&] { write(document("<VALUE name=\"a\"><b>t<c><d/></c></b></VALUE>")); }, Kind::Document,
         XmlShapeProblem::Markup},
        // The framework's decoder reads it as "<?", and its parser then never returns.
        {"an instruction spelled with an overlong '<'",
         [&] { write(document("<VALUE name=\"a\">\xc0\xbc?x?>text</VALUE>")); }, Kind::Document,
         XmlShapeProblem::Encoding},
        {"the audio set-up's own XML 32 levels deep, escaped in its attribute",
         [&] { write(audioSetupOf(escapedNested(32))); },
         {}},
        {"the audio set-up's own XML 33 levels deep, escaped in its attribute",
         [&] { write(audioSetupOf(escapedNested(33))); }, Kind::Value, XmlShapeProblem::Depth},
        {"the audio set-up's own XML 50,000 levels deep, escaped in its attribute",
         [&] { write(audioSetupOf(escapedNested(50'000))); }, Kind::Document,
         XmlShapeProblem::References},
        // The framework parses every value that starts with markup whenever it writes the file.
        {"another value's XML 33 levels deep",
         [&] {
             write(
                 document("<VALUE name=\"lastStateFile\" val=\" \n" + escapedNested(33) + "\"/>"));
         },
         Kind::Value, XmlShapeProblem::Depth},
        {"16,384 character references in values of 64 KiB",
         [&] { write(document(repeated(referencedValue(64 * 1024, 4'096), 4))); },
         {}},
        {"16,385 of them",
         [&] {
             write(
                 document(repeated(referencedValue(64 * 1024, 4'096), 4) + referencedValue(5, 1)));
         },
         Kind::Document, XmlShapeProblem::References},
        {"a value of 64 KiB and a byte holding one",
         [&] { write(document(referencedValue(64 * 1024 + 1, 1))); }, Kind::Document,
         XmlShapeProblem::References},
        {"a value of text that is no markup",
         [&] { write(document("<VALUE name=\"lastStateFile\" val=\"/a &amp; b/&lt;x\"/>")); },
         {}},
        {"the audio set-up 50,000 levels deep in a binary file",
         [&] { write("PROP" + binaryValues(1, pair("audioSetup", nested(50'000)))); }, Kind::Value,
         XmlShapeProblem::Depth},
        {"the audio set-up in a binary file spelling an instruction with an overlong '<'",
         [&] { write("PROP" + binaryValues(1, pair("audioSetup", "<a>\xc0\xbc?x?>text</a>"))); },
         Kind::Encoding},
        // The framework's text functions would read past the end of such a string.
        {"a value in a binary file ending in a lead byte",
         [&] { write("PROP" + binaryValues(1, pair("lastStateFile", "/tmp/a\xea"))); },
         Kind::Encoding},
        {"a name in a binary file ending in a lead byte",
         [&] { write("PROP" + binaryValues(1, pair("a\xf0", "1"))); }, Kind::Encoding},
        {"a broken value before the damage at the end of a compressed file",
         [&]
         {
             write(compressedFileDamagedAtItsEnd(
                 binaryValues(2, pair("lastStateFile", std::string(3'000, 'x')) +
                                     pair("a", "b\xea") + std::string(10'000, 'y'))));
         },
         Kind::Encoding},
        {"a name and value beyond ASCII in a binary file",
         [&] { write("PROP" + binaryValues(1, pair("\xc3\xa9", "/tmp/\xe2\x99\xad"))); },
         {}},
        {"1,024 values", [&] { write(documentOf(windowSettings::values)); }, {}},
        {"1,025 values", [&] { write(documentOf(windowSettings::values + 1)); }, Kind::Values},
        {"1,024 values in a binary file", [&] { write(binaryFileOf(windowSettings::values)); }, {}},
        {"1,025 values in a binary file", [&] { write(binaryFileOf(windowSettings::values + 1)); },
         Kind::Values},
        {"a name of 256 bytes",
         [&] { write(document("<VALUE name=\"" + std::string(256, 'n') + "\" val=\"1\"/>")); },
         {}},
        {"a name of 257 bytes",
         [&] { write(document("<VALUE name=\"" + std::string(257, 'n') + "\" val=\"1\"/>")); },
         Kind::Name},
        {"a name of 257 bytes in a binary file",
         [&] { write("PROP" + binaryValues(1, pair(std::string(257, 'n'), "1"))); }, Kind::Name},
        // The framework's count-down from the least count overflows.
        {"a binary count below zero", [&] { write("PROP" + binaryValues(-1, pair("a", "1"))); },
         Kind::Values},
        {"the least binary count",
         [&] { write("PROP" + binaryValues(std::numeric_limits<int>::min(), pair("a", "1"))); },
         Kind::Values},
        {"a binary count far beyond the values present",
         [&] { write("PROP" + binaryValues(0x7fffffff, pair("a", "1"))); },
         {}},
        {"a compressed file inflating to the size bound",
         [&] { write(compressedFileInflatingTo(fileBytes)); },
         {}},
        {"a compressed file inflating one byte past it",
         [&] { write(compressedFileInflatingTo(fileBytes + 1)); }, Kind::Inflated},
        {"the audio set-up 50,000 levels deep in a compressed file",
         [&] { write(compressedFileOf(binaryValues(1, pair("audioSetup", nested(50'000))))); },
         Kind::Value, XmlShapeProblem::Depth},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.writeFile();
        const auto problem = windowSettingsProblem(settingsFile());
        EXPECT_EQ(problem.has_value(), c.kind.has_value());
        if (problem && c.kind)
        {
            EXPECT_EQ(problem->kind, *c.kind);
            EXPECT_EQ(problem->shape, c.shape);
        }
    }
}

TEST_F(WindowSettingsFileTest, WhatCannotBeReadAsAFileIsRefusedWithoutWaiting)
{
    EXPECT_FALSE(windowSettingsProblem(settingsFile())) << "no file at all";
    ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
    const auto path = settingsFile().getFullPathName();
    ASSERT_EQ(::mkfifo(path.toRawUTF8(), 0600), 0);
    auto problem = windowSettingsProblem(settingsFile());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, Kind::Unreadable);

    ASSERT_EQ(::unlink(path.toRawUTF8()), 0);
    ASSERT_EQ(::symlink("/dev/zero", path.toRawUTF8()), 0);
    problem = windowSettingsProblem(settingsFile());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, Kind::Unreadable);
}

// The largest file the window writes, as the framework writes it: the audio set-up, the last
// state file, the window's position and the largest state the reader accepts, as base64. It is
// read, and so is what the framework writes again after reading it.
TEST_F(WindowSettingsFileTest, TheLargestFileTheWindowWritesIsRead)
{
    juce::MemoryBlock largestState(state::largestFile, true);
    const auto filterState = largestState.toBase64Encoding();
    auto audioSetup = std::make_unique<juce::XmlElement>("DEVICESETUP");
    for (const auto* name : {"deviceType", "audioOutputDeviceName", "audioInputDeviceName",
                             "audioDeviceRate", "audioDeviceBufferSize", "audioDeviceInChans",
                             "audioDeviceOutChans", "defaultMidiOutput", "defaultMidiOutputDevice"})
        audioSetup->setAttribute(name, juce::String::fromUTF8("Ger\xc3\xa4t & \"Stimme\""));
    for (int i = 0; i < 64; ++i)
    {
        auto* input = audioSetup->createNewChildElement("MIDIINPUT");
        input->setAttribute("name", juce::String::fromUTF8("Eing\xc3\xa4nge ") + juce::String(i));
        input->setAttribute("identifier", juce::String::fromUTF8("\xe2\x99\xab") + juce::String(i));
    }
    // The longest path a file can be opened by, 4,096 bytes, of characters the framework's
    // writer escapes.
    auto longestPath =
        juce::String::fromUTF8(repeated("/" + repeated("\xc3\xa9", 127), 16).c_str());
    longestPath += juce::String::repeatedString("^", 4'095 - 16 * 255);

    const juce::PropertiesFile::Options options;
    ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
    {
        juce::PropertiesFile written(settingsFile(), options);
        written.setValue("audioSetup", audioSetup.get());
        written.setValue("shouldMuteInput", true);
        written.setValue("lastStateFile", longestPath);
        written.setValue("windowX", 100);
        written.setValue("windowY", 100);
        written.setValue("filterState", filterState);
        ASSERT_TRUE(written.save());
    }
    EXPECT_LT(settingsFile().getSize(), static_cast<juce::int64>(fileBytes));
    EXPECT_FALSE(windowSettingsProblem(settingsFile()));
    {
        juce::PropertiesFile read(settingsFile(), options);
        EXPECT_EQ(read.getValue("filterState").length(), filterState.length());
        read.setValue("windowX", 200);
        ASSERT_TRUE(read.save());
    }
    EXPECT_FALSE(windowSettingsProblem(settingsFile()));
}

TEST_F(WindowSettingsFileTest, ARefusedFileIsKeptAsTheUnreadableCopy)
{
    const auto copy = unreadableWindowSettingsFile(settingsFile());
    EXPECT_EQ(copy, settingsFile().getSiblingFile("Lumvey.unreadable.settings"));
    EXPECT_EQ(unreadableWindowSettingsFile(juce::File("/home/u/.config/Lumvey MIDI.settings")),
              juce::File("/home/u/.config/Lumvey MIDI.unreadable.settings"));

    EXPECT_TRUE(setAsideRefusedWindowSettings(settingsFile())) << "no file at all";
    const auto readable = document("<VALUE name=\"windowX\" val=\"10\"/>");
    write(readable);
    EXPECT_TRUE(setAsideRefusedWindowSettings(settingsFile()));
    EXPECT_EQ(bytesOf(settingsFile()), readable);
    EXPECT_FALSE(copy.exists());

    // The newest refused file replaces an older copy.
    for (const auto& hostile : {document(nested(50'000)), document(nested(40'000))})
    {
        write(hostile);
        EXPECT_TRUE(setAsideRefusedWindowSettings(settingsFile()));
        EXPECT_FALSE(settingsFile().exists());
        EXPECT_EQ(bytesOf(copy), hostile);
    }
}

TEST_F(WindowSettingsFileTest, ARefusedFileThatCannotBeMovedIsReportedAndStays)
{
    const auto copy = unreadableWindowSettingsFile(settingsFile());
    ASSERT_TRUE(copy.getChildFile("keep").create());
    const auto hostile = document(nested(50'000));
    write(hostile);
    EXPECT_FALSE(setAsideRefusedWindowSettings(settingsFile()));
    EXPECT_EQ(bytesOf(settingsFile()), hostile);
    EXPECT_TRUE(copy.getChildFile("keep").exists());
}

// A processor whose state is as large as it is told: the processor itself keeps every state it
// writes within the reader's bounds, so only a stand-in can write one past them.
class StateOfSize : public test::TestProcessor
{
public:
    explicit StateOfSize(std::size_t bytes) : test::TestProcessor({}), size(bytes) {}

    void getStateInformation(juce::MemoryBlock& destination) override
    {
        destination.setSize(size, true);
    }

private:
    std::size_t size;
};

TEST_F(WindowSettingsFileTest, TheStateIsSavedOnlyWhenItCouldBeRestored)
{
    juce::PropertySet settings;
    LumveyProcessor processor;
    saveWindowState(settings, processor);
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    EXPECT_EQ(settings.getValue("filterState"), state.toBase64Encoding());

    StateOfSize largest(state::largestFile);
    saveWindowState(settings, largest);
    EXPECT_EQ(settings.getValue("filterState"),
              juce::MemoryBlock(state::largestFile, true).toBase64Encoding());

    StateOfSize pastTheBound(state::largestFile + 1);
    saveWindowState(settings, pastTheBound);
    EXPECT_FALSE(settings.containsKey("filterState"));
}

} // namespace
} // namespace lumvey

#include "apps/StateFile.h"

#include "plugin/PluginProcessor.h"
#include "support/TemporaryHome.h"
#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvey
{
namespace
{

Sequence twoChords()
{
    using test::chord;
    using test::chordStep;
    return test::sequenceOf({chordStep(chord(2, ChordQuality::MinorSeventh)),
                             chordStep(chord(7, ChordQuality::MinorSeventh))},
                            {2, Mode::Dorian});
}

// A file of the size given that holds nothing but zeros and takes no room on the disk.
void makeSparseFile(const juce::File& file, std::size_t size)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

// A processor holding a progression and a status of its own, counting its status reports.
class StateFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setSequence(twoChords(), false);
        processor.statusText = "Before";
        processor.onStatusChanged = [this]
        {
            ++statusReports;
        };
        sequenceBefore = processor.currentSequence();
    }

    juce::File fileNamed(const char* name) const { return home.folder.getChildFile(name); }

    // A file holding the saved state of another processor, at 140 bpm.
    juce::File savedStateFile(const char* name) const
    {
        LumveyProcessor other;
        auto sequence = twoChords();
        sequence.bpm = 140;
        other.setSequence(sequence, false);
        juce::MemoryBlock block;
        other.getStateInformation(block);
        const auto file = fileNamed(name);
        EXPECT_TRUE(file.replaceWithData(block.getData(), block.getSize()));
        return file;
    }

    test::TemporaryHome home;
    LumveyProcessor processor;
    std::shared_ptr<const Sequence> sequenceBefore;
    int statusReports = 0;
};

TEST_F(StateFileTest, ASavedStateIsRestored)
{
    restoreStateFile(processor, savedStateFile("saved.state"));
    ASSERT_EQ(processor.currentSequence()->steps.size(), 2u);
    EXPECT_EQ(processor.currentSequence()->bpm, 140);
    EXPECT_EQ(processor.statusText, "Restored from project");
}

// What the reader could never accept is refused before a byte is read: the window stays
// responsive, the progression and everything else stay as they were, and the status line says why.
TEST_F(StateFileTest, AFileThatCannotHoldAStateIsRefusedWithTheReason)
{
    const auto pipe = fileNamed("pipe.state");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto sparse = fileNamed("sparse.state");
    makeSparseFile(sparse, 33 * 1024 * 1024);

    struct Case
    {
        juce::File file;
        const char* status;
    };
    std::vector<Case> cases = {
        {pipe, "Not restored: the file is not a regular file"},
        {juce::File("/dev/zero"), "Not restored: the file is not a regular file"},
        {sparse, "Not restored: the file is larger than 32 MiB"},
        {fileNamed("missing.state"), "Not restored: the file could not be read"},
    };
    // Permissions do not hold for the superuser.
    if (::geteuid() != 0)
    {
        const auto locked = savedStateFile("locked.state");
        ASSERT_EQ(::chmod(locked.getFullPathName().toRawUTF8(), 0), 0);
        cases.push_back({locked, "Not restored: the file could not be read"});
    }

    for (const auto& [file, status] : cases)
    {
        SCOPED_TRACE(file.getFullPathName());
        processor.statusText = "Before";
        const int reportsBefore = statusReports;
        restoreStateFile(processor, file);
        EXPECT_EQ(processor.statusText, status);
        EXPECT_EQ(statusReports, reportsBefore + 1);
        EXPECT_EQ(processor.currentSequence(), sequenceBefore);
    }
}

// The bound is the largest block the reader accepts: a state padded to exactly that is restored,
// and one byte more is refused unread, although the reader would ignore a byte after the block.
TEST_F(StateFileTest, TheBoundIsTheLargestStateTheReaderAccepts)
{
    LumveyProcessor other;
    other.setSequence(twoChords(), false);
    juce::MemoryBlock block;
    other.getStateInformation(block);
    auto text = std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
    text.resize(state::limits::textBytes, ' ');

    juce::MemoryOutputStream largest;
    largest.writeInt(0x21324356);
    largest.writeInt(static_cast<int>(text.size()));
    largest.write(text.data(), text.size());
    largest.writeByte(0);
    ASSERT_EQ(largest.getDataSize(), state::largestFile);
    const auto file = fileNamed("largest.state");
    ASSERT_TRUE(file.replaceWithData(largest.getData(), largest.getDataSize()));

    restoreStateFile(processor, file);
    EXPECT_EQ(processor.statusText, "Restored from project");
    EXPECT_NE(processor.currentSequence(), sequenceBefore);

    processor.setSequence(twoChords(), false);
    processor.statusText = "Before";
    sequenceBefore = processor.currentSequence();
    ASSERT_TRUE(file.appendData("x", 1));
    restoreStateFile(processor, file);
    EXPECT_EQ(processor.statusText, "Not restored: the file is larger than 32 MiB");
    EXPECT_EQ(processor.currentSequence(), sequenceBefore);
}

} // namespace
} // namespace lumvey

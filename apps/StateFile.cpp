/*
 * Reads a chosen state file once as a bounded snapshot and hands its bytes to the processor only
 * on a full read; any other outcome leaves the state alone and sets the status line.
 */
#include "apps/StateFile.h"

#include "core/DisplayText.h"
#include "files/FileSnapshot.h"
#include "plugin/PluginProcessor.h"

namespace lumvey
{
namespace
{

juce::String notRestoredText(FileSnapshot::Outcome outcome)
{
    switch (outcome)
    {
    case FileSnapshot::Outcome::NotRegularFile:
        return "Not restored: the file is not a regular file";
    case FileSnapshot::Outcome::TooLarge:
        // Reports the text bound in mebibytes, not state::largestFile, which adds the header and
        // the trailing zero byte.
        return "Not restored: the file is larger than " +
               juce::String(inMebibytes(state::limits::textBytes));
    default:
        return "Not restored: the file could not be read";
    }
}

} // namespace

void restoreStateFile(LumveyProcessor& processor, const juce::File& file)
{
    auto snapshot = readFileSnapshot(file, state::largestFile);
    if (snapshot.outcome != FileSnapshot::Outcome::Read)
    {
        processor.setStatus(notRestoredText(snapshot.outcome));
        return;
    }
    processor.setStateInformation(snapshot.bytes.data(), static_cast<int>(snapshot.bytes.size()));
}

} // namespace lumvey

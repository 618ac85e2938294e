/*
 * Reads a MIDI file back without the plugin's own code. bytesOf loads the file's raw bytes.
 * readMidiFileIndependently runs read_midi_file.py under python3 and parses its standard output as
 * JSON. If the script cannot start or exits with a nonzero code, the reader records a test failure
 * and returns a void var.
 */
#include "plugin/IndependentMidiReader.h"

#include <gtest/gtest.h>

namespace lumvey::test
{

std::vector<juce::uint8> bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* data = static_cast<const juce::uint8*>(block.getData());
    return {data, data + block.getSize()};
}

juce::var readMidiFileIndependently(const juce::File& file)
{
    // Debian's mido belongs to the system interpreter, which may not be the first python3 on
    // the path.
    const juce::File systemPython("/usr/bin/python3");
    const auto python = systemPython.existsAsFile() ? systemPython.getFullPathName() : "python3";
    const auto script = juce::File(LUMVEY_TESTS_DIR).getChildFile("plugin/read_midi_file.py");

    juce::ChildProcess reader;
    if (!reader.start(juce::StringArray{python, script.getFullPathName(), file.getFullPathName()},
                      juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "cannot start " << python;
        return {};
    }
    const auto output = reader.readAllProcessOutput();
    // Waits up to 30 seconds so the exit code checked below belongs to the finished script.
    reader.waitForProcessToFinish(30000);
    if (reader.getExitCode() != 0)
    {
        ADD_FAILURE() << "mido failed: " << output;
        return {};
    }
    return juce::JSON::parse(output);
}

} // namespace lumvey::test

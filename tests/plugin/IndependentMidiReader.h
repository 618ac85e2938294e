#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace lumvey::test
{

std::vector<juce::uint8> bytesOf(const juce::File& file);

// What mido, a MIDI file reader independent of ours, reads from the file (see
// read_midi_file.py beside this file for the shape); a void var when it could not read it.
juce::var readMidiFileIndependently(const juce::File& file);

} // namespace lumvey::test

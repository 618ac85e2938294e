#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace lumvey
{

// The track the framework gives when each of `events` is added in turn with
// MidiMessageSequence::addEvent, the track is sorted and its note pairs are matched with
// updateMatchedPairs: the events in time order, equal times in the given order, and before each
// note-on whose pitch (on its channel) last had a note-on, a note-off of that pitch at the same
// time. Each note-on is linked to its note-off as that function links them.
//
// The framework's way costs n^2 for events that arrive out of time order (every addEvent scans
// back for its place) and for a pitch struck again and again (every inserted note-off moves the
// rest of the array); this costs n log n. Times must be numbers: a NaN has no place in an order.
juce::MidiMessageSequence matchedTrackOf(std::vector<juce::MidiMessage> events);

} // namespace lumvey

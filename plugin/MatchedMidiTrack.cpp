#include "plugin/MatchedMidiTrack.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace lumvey
{
namespace
{

constexpr int channels = 16;
constexpr int pitches = 128;

std::size_t pitchSlot(const juce::MidiMessage& note)
{
    return static_cast<std::size_t>((note.getChannel() - 1) * pitches + note.getNoteNumber());
}

} // namespace

juce::MidiMessageSequence matchedTrackOf(std::vector<juce::MidiMessage> events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const juce::MidiMessage& a, const juce::MidiMessage& b)
                     { return a.getTimeStamp() < b.getTimeStamp(); });

    // The framework's matching looks from each note-on to the next event of its pitch: a
    // note-off is its match, another note-on gets a note-off inserted just before it. One pass
    // in time order that remembers, per pitch, a note-on still waiting for that next event does
    // the same. A velocity-0 note-on counts as a note-off there, as it does here.
    using Holder = juce::MidiMessageSequence::MidiEventHolder;
    std::array<Holder*, channels * pitches> waiting{};

    juce::MidiMessageSequence track;
    // Events arrive in their final order, so each addEvent finds its place at the end at once.
    for (auto& event : events)
    {
        if (event.isNoteOn())
        {
            auto*& earlier = waiting[pitchSlot(event)];
            if (earlier != nullptr)
                earlier->noteOffObject = track.addEvent(
                    juce::MidiMessage::noteOff(event.getChannel(), event.getNoteNumber()),
                    event.getTimeStamp());
            earlier = track.addEvent(std::move(event));
        }
        else if (event.isNoteOff())
        {
            auto*& earlier = waiting[pitchSlot(event)];
            auto* added = track.addEvent(std::move(event));
            if (earlier != nullptr)
                earlier->noteOffObject = added;
            earlier = nullptr;
        }
        else
        {
            track.addEvent(std::move(event));
        }
    }
    return track;
}

} // namespace lumvey

#include "plugin/MatchedMidiTrack.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lumvey
{
namespace
{

// The framework's own way: each event added in turn, the track sorted, its note pairs matched.
juce::MidiMessageSequence frameworkTrackOf(const std::vector<juce::MidiMessage>& events)
{
    juce::MidiMessageSequence track;
    for (const auto& event : events)
        track.addEvent(event);
    track.sort();
    track.updateMatchedPairs();
    return track;
}

std::vector<juce::uint8> fileBytesOf(const juce::MidiMessageSequence& track)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    file.addTrack(track);
    juce::MemoryOutputStream out;
    EXPECT_TRUE(file.writeTo(out, 1));
    const auto* data = static_cast<const juce::uint8*>(out.getData());
    return {data, data + out.getDataSize()};
}

// Where each event's note-off link points, as an index into the track; -1 for none.
std::vector<int> matchesOf(const juce::MidiMessageSequence& track)
{
    std::vector<int> matches;
    for (int i = 0; i < track.getNumEvents(); ++i)
        matches.push_back(track.getIndexOfMatchingKeyUp(i));
    return matches;
}

// A short track in the order a renderer might hand it over: few times, so many events share
// one, some between two ticks so the writer's rounding makes them equal; few pitches on two
// channels, so notes overlap and pitches are struck again before their end; now and then a
// note-on of velocity 0 (a note-off to the matching), an unpaired event, or a controller whose
// number equals a pitch.
std::vector<juce::MidiMessage> randomEvents(std::mt19937_64& random)
{
    const auto pick = [&](int count)
    {
        return static_cast<int>(random() % count);
    };
    const auto time = [&]
    {
        return pick(12) * 0.5 + (pick(4) == 0 ? 0.25 : 0.0);
    };
    std::vector<juce::MidiMessage> events;
    const int count = pick(16);
    for (int i = 0; i < count; ++i)
    {
        const int channel = 1 + pick(2);
        const int pitch = 60 + pick(3);
        const auto velocity = static_cast<juce::uint8>(pick(8) == 0 ? 0 : 1 + pick(127));
        const double start = time();
        const double end = start + pick(4) * 0.5;
        switch (pick(10))
        {
        case 0:
            events.push_back(juce::MidiMessage::noteOff(channel, pitch).withTimeStamp(start));
            break;
        case 1:
            events.push_back(
                juce::MidiMessage::noteOn(channel, pitch, velocity).withTimeStamp(start));
            break;
        case 2:
            events.push_back(
                juce::MidiMessage::controllerEvent(channel, pitch, 64).withTimeStamp(start));
            break;
        default: // a note: its note-on, then its note-off
            events.push_back(
                juce::MidiMessage::noteOn(channel, pitch, velocity).withTimeStamp(start));
            events.push_back(juce::MidiMessage::noteOff(channel, pitch).withTimeStamp(end));
            break;
        }
    }
    return events;
}

TEST(MidiExporterTrackOrder, GivesTheFrameworksOwnOrderAndMatchingByteForByte)
{
    std::mt19937_64 random(20240611);
    int reStruck = 0;
    for (int c = 0; c < 4000; ++c)
    {
        const auto events = randomEvents(random);
        const auto expected = frameworkTrackOf(events);
        const auto built = matchedTrackOf(events);
        SCOPED_TRACE(::testing::Message() << "case " << c);
        ASSERT_EQ(built.getNumEvents(), expected.getNumEvents());
        ASSERT_EQ(fileBytesOf(built), fileBytesOf(expected));
        ASSERT_EQ(matchesOf(built), matchesOf(expected));
        for (int i = 0; i < built.getNumEvents(); ++i)
            ASSERT_EQ(built.getEventTime(i), expected.getEventTime(i)) << "event " << i;
        reStruck += expected.getNumEvents() - static_cast<int>(events.size());
    }
    // The cases must reach the matching's insertions, not only sort.
    EXPECT_GT(reStruck, 1000);
}

} // namespace
} // namespace lumvey

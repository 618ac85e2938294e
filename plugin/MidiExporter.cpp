#include "plugin/MidiExporter.h"

#include "ai/ProviderText.h"
#include "core/DisplayText.h"
#include "core/Genres.h"
#include "core/Key.h"
#include "core/Presets.h"
#include "files/FileError.h"
#include "files/FileReplacement.h"
#include "files/Folders.h"
#include "plugin/MatchedMidiTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace lumvey
{
namespace
{

constexpr int ticksPerQuarterNote = 960;
constexpr int fileChannel = 1;

// The latest tick a file can place an event at: a delta time takes at most four bytes of seven
// bits. The framework's writer neither checks this nor the int it rounds ticks to.
constexpr double latestFileTick = 0x0FFFFFFF;

// Whether the writer, which rounds ticks to the nearest, puts the event at its own tick. False
// for a tick that is not a number.
bool fitsInFile(double tick)
{
    return tick < latestFileTick + 0.5;
}

// Bounds a hostile export, far above real use (64 bars of 20-note chords at 1/32: 41,000 notes).
constexpr std::size_t mostExportedNotes = 1'000'000;

// The smallest p with 2^p >= denominator; 0 for a denominator of 1 or less.
int denominatorExponent(int denominator)
{
    int exponent = 0;
    for (std::int64_t power = 1; power < denominator; power *= 2)
        ++exponent;
    return exponent;
}

juce::MidiMessageSequence tempoTrack(const Sequence& sequence)
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::textMetaEvent(3, "Lumvey"), 0.0);
    track.addEvent(juce::MidiMessage::tempoMetaEvent(60'000'000 / std::max(sequence.bpm, 20)), 0.0);

    // Built by hand: the framework's helper doubles a power of two in an int until it reaches
    // the denominator, which overflows for denominators above 2^30.
    const auto numerator = static_cast<juce::uint8>(sequence.timeSignature.numerator);
    const auto exponent =
        static_cast<juce::uint8>(denominatorExponent(sequence.timeSignature.denominator));
    const juce::uint8 timeSignature[] = {0xff, 0x58, 0x04, numerator, exponent, 0x01, 0x60};
    track.addEvent(juce::MidiMessage(timeSignature, static_cast<int>(sizeof(timeSignature))), 0.0);
    return track;
}

// The note track; the failure when the progression has more notes than an export holds, or an
// event beyond the latest tick a file can hold, where it would be written at another tick.
std::variant<juce::MidiMessageSequence, MidiExporter::Failure> noteTrack(const Sequence& sequence,
                                                                         const PlayFeel& feel)
{
    // The track ends with the progression at the earliest, so a progression too long for a file
    // is refused before it is rendered.
    const double progressionEnd = sequence.totalBeats() * ticksPerQuarterNote;
    if (!fitsInFile(progressionEnd))
        return MidiExporter::Failure::PastLatestTick;

    // One note more than an export holds tells that there are too many: a file that leaves
    // notes out is never written.
    std::vector<NoteEvent> notes;
    renderEvents(sequence, feel, 0.0, sequence.totalBeats() + 0.25, notes, mostExportedNotes + 1);
    if (notes.size() > mostExportedNotes)
        return MidiExporter::Failure::TooManyNotes;

    std::vector<juce::MidiMessage> events;
    events.reserve(2 * notes.size());
    for (const auto& note : notes)
    {
        const auto start = std::max(note.startBeat, 0.0) * ticksPerQuarterNote;
        const auto end = std::max(note.endBeat, note.startBeat) * ticksPerQuarterNote;
        if (!fitsInFile(start) || !fitsInFile(end))
            return MidiExporter::Failure::PastLatestTick;
        const auto velocity = static_cast<juce::uint8>(std::clamp(note.velocity, 0, 127));
        // Ticks stay real numbers here: the file writer rounds them.
        events.push_back(juce::MidiMessage::noteOn(fileChannel, note.note & 0x7f, velocity)
                             .withTimeStamp(start));
        events.push_back(
            juce::MidiMessage::noteOff(fileChannel, note.note & 0x7f).withTimeStamp(end));
    }
    // A pitch struck again before its note-off gets a note-off at the second strike, so no
    // reader sees two overlapping notes of one pitch.
    auto track = matchedTrackOf(std::move(events));

    // The track lasts as long as the progression: one that ends on a rest keeps it, so a loop
    // dragged into a host stays its full length.
    if (progressionEnd > track.getEndTime())
        track.addEvent(juce::MidiMessage::endOfTrack(), progressionEnd);
    return track;
}

} // namespace

juce::String MidiExporter::suggestedFileName(const Sequence& sequence, const PlayFeel& feel)
{
    // The legal-name rule drops "#", which would name another key ("F# minor" as "F minor"):
    // the key's sharp is spelled out instead.
    const auto key = fromUtf8(keyName(sequence.key)).replace("#", " sharp");
    auto name = juce::String("Lumvey - ") + key + " ";
    if (const auto* preset = findPreset(sequence.presetId))
        name += fromUtf8(preset->name);
    else
        name += fromUtf8(genreName(sequence.genre)).toLowerCase();
    name += ", " + juce::String(static_cast<int>(sequence.steps.size())) + " chords";
    if (feel.bassOnly)
        name += " bass";
    return juce::File::createLegalFileName(name) + ".mid";
}

MidiExporter::WriteResult MidiExporter::writeToFile(const Sequence& sequence,
                                                    const juce::File& target, const PlayFeel& feel)
{
    if (sequence.steps.empty())
        return {Failure::NoSteps};

    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarterNote);
    auto notes = noteTrack(sequence, feel);
    if (const auto* failure = std::get_if<Failure>(&notes))
        return {*failure};
    file.addTrack(tempoTrack(sequence));
    file.addTrack(std::get<juce::MidiMessageSequence>(notes));

    juce::MemoryOutputStream bytes;
    if (!file.writeTo(bytes, 1))
        return {Failure::Unknown};

    // The file is written beside the target under a hidden temporary name and takes the
    // target's place only once it is complete: a failed write (a full disk, a folder without
    // write permission) leaves neither a partial file nor a damaged earlier one behind.
    if (target.isDirectory())
        return {Failure::Folder};
    if (const int error = makeFolder(target.getParentDirectory()); error != 0)
        return {Failure::FileSystem, error};
    FileReplacement replacement(target,
                                {static_cast<const char*>(bytes.getData()), bytes.getDataSize()},
                                FileReplacement::Kind::UserFile);
    if (const int error = replacement.commit(); error != 0)
        return {Failure::FileSystem, error};
    return {};
}

juce::String MidiExporter::reasonSuffix(const WriteResult& result)
{
    switch (result.failure)
    {
    case Failure::TooManyNotes:
        return ": more than " +
               juce::String(withThousandsSeparators(static_cast<std::int64_t>(mostExportedNotes))) +
               " notes";
    case Failure::PastLatestTick:
        return ": longer than " +
               juce::String(withThousandsSeparators(static_cast<std::int64_t>(latestFileTick) /
                                                    ticksPerQuarterNote)) +
               " beats";
    case Failure::Folder:
        return ": that is a folder";
    case Failure::FileSystem:
        return ": " + fileErrorText(result.systemError);
    default: // written, or no reason known
        return {};
    }
}

} // namespace lumvey

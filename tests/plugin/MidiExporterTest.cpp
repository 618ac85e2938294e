#include "plugin/MidiExporter.h"

#include "core/Presets.h"
#include "plugin/IndependentMidiReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <numeric>
#include <tuple>
#include <vector>

namespace lumvey
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;
using Failure = MidiExporter::Failure;

Step chordStep(std::vector<int> notes, int ticks = 384, std::optional<int> start = {})
{
    Step step;
    step.chord = Chord{};
    step.notes.notes = std::move(notes);
    step.duration = Beats{ticks};
    if (start)
        step.start = Beats{*start};
    return step;
}

Step restStep(int ticks = 384)
{
    Step step;
    step.duration = Beats{ticks};
    return step;
}

Sequence sequenceOf(std::vector<Step> steps, int bpm = 110, TimeSignature metre = {})
{
    Sequence sequence;
    sequence.steps = std::move(steps);
    sequence.bpm = bpm;
    sequence.timeSignature = metre;
    return sequence;
}

// One note as a MIDI file holds it: pitch, velocity, and its note-on and note-off ticks.
using FileNote = std::tuple<int, int, int, int>;

// The notes mido found on the note track, each note-on paired with the next note-off of its
// pitch. Every message of the track must be on the file's channel 1.
std::vector<FileNote> notesOf(const juce::var& noteTrack)
{
    std::vector<FileNote> notes;
    std::vector<const juce::var*> open;
    const auto* messages = noteTrack["messages"].getArray();
    for (const auto& message : *messages)
    {
        const auto type = message["type"].toString();
        if (type == "note_on")
        {
            EXPECT_EQ(int(message["channel"]), 0) << "mido counts channels from 0";
            open.push_back(&message);
        }
        else if (type == "note_off")
        {
            EXPECT_EQ(int(message["channel"]), 0);
            const auto pitch = int(message["note"]);
            const auto match =
                std::find_if(open.begin(), open.end(),
                             [&](const juce::var* on) { return int((*on)["note"]) == pitch; });
            if (match == open.end())
            {
                ADD_FAILURE() << "note-off without note-on, pitch " << pitch;
                continue;
            }
            notes.emplace_back(pitch, int((**match)["velocity"]), int((**match)["tick"]),
                               int(message["tick"]));
            open.erase(match);
        }
    }
    EXPECT_TRUE(open.empty()) << "note-ons without note-off";
    return notes;
}

// What the file must hold for each rendered note: the beats at 960 ticks per quarter note,
// rounded to the nearest tick.
std::vector<FileNote> expectedNotes(const Sequence& sequence, const PlayFeel& feel)
{
    std::vector<NoteEvent> events;
    renderEvents(sequence, feel, 0.0, sequence.totalBeats() + 0.25, events, 100000);
    std::vector<FileNote> notes;
    for (const auto& event : events)
        notes.emplace_back(event.note, event.velocity, juce::roundToInt(event.startBeat * 960.0),
                           juce::roundToInt(event.endBeat * 960.0));
    return notes;
}

class MidiExporterTest : public ::testing::Test
{
protected:
    juce::TemporaryFile temporary{".mid"};
    juce::File file = temporary.getFile();
};

TEST_F(MidiExporterTest, WritesTheExactBytesOfAOneChordFile)
{
    const std::vector<juce::uint8> headerAndTempoTrack = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x03, 0xc0,
        // Tempo track: name, 500,000 us per quarter note, 4/4, end.
        'M', 'T', 'r', 'k', 0, 0, 0, 0x1d, 0x00, 0xff, 0x03, 0x06, 'L', 'u', 'm', 'v', 'e', 'y',
        0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x01, 0x60,
        0x00, 0xff, 0x2f, 0x00};
    const struct
    {
        const char* name;
        Sequence sequence;
        std::vector<juce::uint8> noteTrack;
    } cases[] = {
        {"one chord",
         sequenceOf({chordStep({60, 64, 67}, 96)}, 120),
         {'M', 'T', 'r', 'k', 0, 0, 0, 0x19,
          // One status byte for three note-ons at tick 0...
          0x00, 0x90, 60, 0x60, 0x00, 64, 0x60, 0x00, 67, 0x60,
          // ...and one for three note-offs at tick 960.
          0x87, 0x40, 0x80, 60, 0x00, 0x00, 64, 0x00, 0x00, 67, 0x00,
          // The end of the track at once.
          0x00, 0xff, 0x2f, 0x00}},
        {"one chord and a beat of rest",
         sequenceOf({chordStep({60, 64, 67}, 96), restStep(96)}, 120),
         {'M', 'T', 'r', 'k', 0, 0, 0, 0x1a,
          // The same note-ons...
          0x00, 0x90, 60, 0x60, 0x00, 64, 0x60, 0x00, 67, 0x60,
          // ...but, followed by a step, the chord ends a tick early, at 959.
          0x87, 0x3f, 0x80, 60, 0x00, 0x00, 64, 0x00, 0x00, 67, 0x00,
          // The end of the track waits for the end of the rest, 961 ticks later.
          0x87, 0x41, 0xff, 0x2f, 0x00}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MidiExporter::writeToFile(c.sequence, file, {}).wasWritten());
        auto expected = headerAndTempoTrack;
        expected.insert(expected.end(), c.noteTrack.begin(), c.noteTrack.end());
        EXPECT_THAT(test::bytesOf(file), ElementsAreArray(expected));
    }
}

struct ReadBackCase
{
    const char* name;
    Sequence sequence;
    PlayFeel feel;
    int tempo;       // microseconds per quarter note
    int denominator; // as the file states it: 2 to the power of the written exponent
};

PlayFeel arpeggio()
{
    PlayFeel feel;
    feel.arpMode = ArpMode::UpDown;
    feel.arpRate = ArpRate::SixteenthTriplet;
    feel.arpSteps = 2;
    return feel;
}

PlayFeel strumAndHumanise()
{
    PlayFeel feel;
    feel.strum = -0.6f;
    feel.humanise = 0.8f;
    return feel;
}

PlayFeel bassOnly()
{
    PlayFeel feel;
    feel.bassOnly = true;
    return feel;
}

TEST_F(MidiExporterTest, AnIndependentReaderFindsTheHeaderBothTracksAndEveryNoteAtItsTick)
{
    const ReadBackCase cases[] = {
        {"one bar at 120", sequenceOf({chordStep({48, 55, 64})}, 120), {}, 500000, 4},
        {"rest and explicit start in 6/8 at 110",
         sequenceOf(
             {chordStep({50, 57, 65}, 288), restStep(144), chordStep({43, 59, 62}, 216, 600)}, 110,
             {6, 8}),
         {},
         545454,
         8},
        {"denominator 3 takes the next power of two",
         sequenceOf({chordStep({60})}, 90, {5, 3}),
         {},
         666666,
         4},
        {"denominator 1 and tempo below 20",
         sequenceOf({chordStep({60, 72})}, 5, {3, 1}),
         {},
         3000000,
         1},
        {"arpeggio",
         sequenceOf({chordStep({48, 52, 55, 59}, 768), chordStep({45, 48, 52}, 384)}, 128),
         arpeggio(), 468750, 4},
        {"strum and humanise",
         sequenceOf({chordStep({48, 52, 55, 60}), chordStep({53, 57, 60})}, 140),
         strumAndHumanise(), 428571, 4},
        {"bass only", sequenceOf({chordStep({40, 52, 55, 59}), chordStep({45, 52, 57})}),
         bassOnly(), 545454, 4},
        {"rests only", sequenceOf({restStep(), restStep(96)}, 100, {7, 16}), {}, 600000, 16},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MidiExporter::writeToFile(c.sequence, file, c.feel).wasWritten());

        const auto read = test::readMidiFileIndependently(file);
        ASSERT_TRUE(read.isObject()) << "mido could not read the file";
        EXPECT_EQ(int(read["type"]), 1);
        EXPECT_EQ(int(read["ticksPerBeat"]), 960);
        const auto* tracks = read["tracks"].getArray();
        ASSERT_EQ(tracks->size(), 2);

        const auto& tempoTrack = tracks->getReference(0);
        EXPECT_EQ(tempoTrack["name"].toString(), "Lumvey");
        const auto* meta = tempoTrack["messages"].getArray();
        ASSERT_EQ(meta->size(), 4);
        EXPECT_EQ((*meta)[0]["type"].toString(), "track_name");
        EXPECT_EQ((*meta)[1]["type"].toString(), "set_tempo");
        EXPECT_EQ(int((*meta)[1]["tempo"]), c.tempo);
        EXPECT_EQ((*meta)[2]["type"].toString(), "time_signature");
        EXPECT_EQ(int((*meta)[2]["numerator"]), c.sequence.timeSignature.numerator);
        EXPECT_EQ(int((*meta)[2]["denominator"]), c.denominator);
        EXPECT_EQ(int((*meta)[2]["clocks_per_click"]), 1);
        EXPECT_EQ(int((*meta)[2]["notated_32nd_notes_per_beat"]), 96);
        EXPECT_EQ((*meta)[3]["type"].toString(), "end_of_track");
        for (const auto& message : *meta)
            EXPECT_EQ(int(message["tick"]), 0);

        const auto& noteTrack = tracks->getReference(1);
        const auto expected = expectedNotes(c.sequence, c.feel);
        const auto found = notesOf(noteTrack);
        EXPECT_EQ(found.size(), expected.size());
        EXPECT_THAT(found, UnorderedElementsAreArray(expected));
        const auto* messages = noteTrack["messages"].getArray();
        EXPECT_EQ(messages->getLast()["type"].toString(), "end_of_track");
        // The track ends with the progression, or at its last note-off when that is later.
        const auto lastTick =
            messages->size() > 1 ? int((*messages)[messages->size() - 2]["tick"]) : 0;
        EXPECT_EQ(int(messages->getLast()["tick"]),
                  std::max(lastTick, juce::roundToInt(c.sequence.totalBeats() * 960.0)));
    }
}

TEST_F(MidiExporterTest, TheNoteTrackLastsAsLongAsTheProgression)
{
    const struct
    {
        const char* name;
        Sequence sequence;
        PlayFeel feel;
        int ticks;
    } cases[] = {
        {"trailing rest", sequenceOf({chordStep({48, 52, 55}), restStep(192)}), {}, 5760},
        {"trailing rest after an arpeggio", sequenceOf({chordStep({48, 52, 55}), restStep(96)}),
         arpeggio(), 4800},
        {"leading rest", sequenceOf({restStep(96), chordStep({43, 50})}), {}, 4800},
        {"no rest", sequenceOf({chordStep({48, 52, 55}), chordStep({43, 50}, 192)}), {}, 5760},
        {"rest between explicit starts",
         sequenceOf({chordStep({50, 57}, 96, 0), chordStep({45, 52}, 96, 288), restStep(48)}),
         {},
         4320},
        {"rests only", sequenceOf({restStep(), restStep(96)}), {}, 4800},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(juce::roundToInt(c.sequence.totalBeats() * 960.0), c.ticks);
        ASSERT_TRUE(MidiExporter::writeToFile(c.sequence, file, c.feel).wasWritten());
        const auto read = test::readMidiFileIndependently(file);
        ASSERT_TRUE(read.isObject()) << "mido could not read the file";
        const auto* messages = read["tracks"][1]["messages"].getArray();
        EXPECT_EQ(messages->getLast()["type"].toString(), "end_of_track");
        EXPECT_EQ(int(messages->getLast()["tick"]), c.ticks);
        // The notes are those of the progression: the end of the track is the only addition.
        EXPECT_THAT(notesOf(read["tracks"][1]),
                    UnorderedElementsAreArray(expectedNotes(c.sequence, c.feel)));
    }
}

TEST_F(MidiExporterTest, AKnownProgressionLandsOnKnownTicks)
{
    // Two bars of C major, a rest of one beat, then G at 960 ticks per beat. A chord followed by
    // another step ends one tick early, so a synthesiser gets its note-off first.
    const auto sequence = sequenceOf(
        {chordStep({48, 52, 55}), chordStep({48, 52, 55}), restStep(96), chordStep({43, 50}, 192)});
    ASSERT_TRUE(MidiExporter::writeToFile(sequence, file, {}).wasWritten());
    const auto read = test::readMidiFileIndependently(file);
    ASSERT_TRUE(read.isObject());
    EXPECT_THAT(notesOf(read["tracks"][1]),
                UnorderedElementsAreArray(std::vector<FileNote>{{48, 96, 0, 3839},
                                                                {52, 96, 0, 3839},
                                                                {55, 96, 0, 3839},
                                                                {48, 96, 3840, 7679},
                                                                {52, 96, 3840, 7679},
                                                                {55, 96, 3840, 7679},
                                                                {43, 96, 8640, 10560},
                                                                {50, 96, 8640, 10560}}));
}

TEST_F(MidiExporterTest, APitchStruckAgainBeforeItsEndIsReleasedFirst)
{
    // The later step comes first in the list, so the earlier one sounds on under it: note 60
    // from tick 0 to 3840 (step 1), and again from tick 1920 (step 0, cut short by the next
    // step's start).
    const auto sequence = sequenceOf({chordStep({60}, 384, 192), chordStep({60}, 384, 0)}, 120);
    ASSERT_TRUE(MidiExporter::writeToFile(sequence, file, {}).wasWritten());
    const auto read = test::readMidiFileIndependently(file);
    ASSERT_TRUE(read.isObject());

    std::vector<std::tuple<juce::String, int, int>> pitch60;
    for (const auto& message : *read["tracks"][1]["messages"].getArray())
        if (int(message["note"]) == 60 && message.hasProperty("note"))
            pitch60.emplace_back(message["type"].toString(), int(message["tick"]),
                                 int(message["velocity"]));
    EXPECT_THAT(pitch60, ElementsAre(std::tuple<juce::String, int, int>{"note_on", 0, 96},
                                     std::tuple<juce::String, int, int>{"note_off", 1920, 0},
                                     std::tuple<juce::String, int, int>{"note_on", 1920, 96},
                                     std::tuple<juce::String, int, int>{"note_off", 1950, 0},
                                     std::tuple<juce::String, int, int>{"note_off", 3840, 0}));
}

TEST_F(MidiExporterTest, RefusesAnEmptyProgressionAndTouchesNothing)
{
    ASSERT_TRUE(file.replaceWithText("keep me"));
    EXPECT_EQ(MidiExporter::writeToFile(Sequence{}, file, {}).failure, Failure::NoSteps);
    EXPECT_EQ(file.loadFileAsString(), "keep me");

    const auto absent = file.getSiblingFile("never-written.mid");
    EXPECT_EQ(MidiExporter::writeToFile(Sequence{}, absent, {}).failure, Failure::NoSteps);
    EXPECT_FALSE(absent.exists());
}

Step restStepAt(int start, int ticks)
{
    auto step = restStep(ticks);
    step.start = Beats{start};
    return step;
}

// A file's delta times reach tick 0x0FFFFFFF (268,435,455) at most; at 960 ticks per beat a step
// tick of 96 per beat is ten file ticks. A progression with any event beyond that is refused:
// written, its notes would stand at other ticks.
TEST_F(MidiExporterTest, WritesEveryEventAtItsTickUpToTheLatestAFileHoldsAndRefusesBeyond)
{
    const struct
    {
        const char* name;
        Sequence sequence;
        bool written;
    } cases[] = {
        // The note lasts its 1/32 beat: note-on at 268,435,420, note-off and end at 268,435,450.
        {"last events just inside", sequenceOf({chordStep({60}, 3, 26'843'542)}), true},
        {"note-off and end a step past", sequenceOf({chordStep({60}, 3, 26'843'543)}), false},
        // The progression ends at 268,435,450, but its note lasts the shortest sound, 1/32 beat.
        {"only the note-off past", sequenceOf({chordStep({60}, 1, 26'843'544)}), false},
        {"only the end of a closing rest past",
         sequenceOf({chordStep({60}, 3, 0), restStepAt(26'843'543, 3)}), false},
        // Ten times this is past the largest int, which the framework's writer rounds ticks to.
        {"a step at two billion ticks", sequenceOf({chordStep({60}, 384, 2'000'000'000)}), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(file.replaceWithText("keep me"));
        const auto refusal = c.written ? Failure::None : Failure::PastLatestTick;
        EXPECT_EQ(MidiExporter::writeToFile(c.sequence, file, {}).failure, refusal);
        if (!c.written)
        {
            EXPECT_EQ(file.loadFileAsString(), "keep me");
            const auto absent = file.withFileExtension(".absent.mid");
            EXPECT_EQ(MidiExporter::writeToFile(c.sequence, absent, {}).failure, refusal);
            EXPECT_FALSE(absent.exists());
            absent.deleteFile();
            continue;
        }
        const auto read = test::readMidiFileIndependently(file);
        ASSERT_TRUE(read.isObject()) << "mido could not read the file";
        EXPECT_THAT(notesOf(read["tracks"][1]),
                    ElementsAre(FileNote{60, 96, 268'435'420, 268'435'450}));
        const auto* messages = read["tracks"][1]["messages"].getArray();
        EXPECT_EQ(messages->getLast()["type"].toString(), "end_of_track");
        EXPECT_EQ(int(messages->getLast()["tick"]), 268'435'450);
    }
}

// One-beat block chords of 125 distinct pitches, with the few notes left over added to the
// last one: `notes` rendered notes in all.
Sequence blockChordsOf(int notes)
{
    constexpr int perStep = 125;
    std::vector<int> pitches(perStep);
    std::iota(pitches.begin(), pitches.end(), 0);
    std::vector<Step> steps(static_cast<std::size_t>(notes / perStep), chordStep(pitches, 96));
    for (int pitch = perStep; pitch < perStep + notes % perStep; ++pitch)
        steps.back().notes.notes.push_back(pitch);
    return sequenceOf(std::move(steps));
}

TEST_F(MidiExporterTest, WritesAMillionNotesAndRefusesOneMore)
{
    constexpr int mostNotes = 1'000'000;
    ASSERT_TRUE(file.replaceWithText("keep me"));
    EXPECT_EQ(MidiExporter::writeToFile(blockChordsOf(mostNotes + 1), file, {}).failure,
              Failure::TooManyNotes);
    EXPECT_EQ(file.loadFileAsString(), "keep me") << "no file that leaves notes out";

    ASSERT_TRUE(MidiExporter::writeToFile(blockChordsOf(mostNotes), file, {}).wasWritten());
    // Only counted, and with the framework's reader: mido takes some 20 s over two million
    // messages. The other tests read every note's tick with mido.
    juce::FileInputStream in(file);
    juce::MidiFile written;
    ASSERT_TRUE(written.readFrom(in));
    int noteOns = 0;
    for (const auto* event : *written.getTrack(1))
        noteOns += event->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ(noteOns, mostNotes);
}

TEST_F(MidiExporterTest, ReplacesALongerFileAndCreatesMissingFolders)
{
    const auto sequence = sequenceOf({chordStep({60, 64, 67}, 96)}, 120);
    ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("old ", 1000)));
    ASSERT_TRUE(MidiExporter::writeToFile(sequence, file, {}).wasWritten());
    EXPECT_EQ(file.getSize(), 14 + 8 + 29 + 8 + 25) << "nothing of the old file may remain";

    const juce::TemporaryFile folder;
    const auto nested = folder.getFile().getChildFile("a").getChildFile("b").getChildFile("c.mid");
    EXPECT_TRUE(MidiExporter::writeToFile(sequence, nested, {}).wasWritten());
    EXPECT_EQ(test::bytesOf(nested), test::bytesOf(file));
    folder.getFile().deleteRecursively();
}

TEST_F(MidiExporterTest, FailsOnATargetThatCannotBeWritten)
{
    const auto sequence = sequenceOf({chordStep({60})});
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    EXPECT_EQ(MidiExporter::writeToFile(sequence, folder.getFile(), {}).failure, Failure::Folder);
    EXPECT_TRUE(folder.getFile().isDirectory());

    folder.getFile().deleteRecursively();

    // The system's folder of kernel objects lets no one create a file or folder, not even root:
    // it refuses a file with EACCES and a folder with EPERM, both without permission.
    const juce::File system("/sys");
    ASSERT_TRUE(file.replaceWithText("a plain file, not a folder"));
    struct Case
    {
        const char* name;
        juce::File target;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {"a path through a file", file.getChildFile("inside.mid"), ENOTDIR, ": not a directory"},
        {"a folder no one may write in", system.getChildFile("lumvey.mid"), EACCES,
         ": no permission to write to the folder"},
        {"a folder that cannot be made", system.getChildFile("lumvey/a.mid"), EPERM,
         ": no permission to write to the folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = MidiExporter::writeToFile(sequence, c.target, {});
        EXPECT_EQ(result.failure, Failure::FileSystem);
        EXPECT_EQ(result.systemError, c.error);
        EXPECT_EQ(MidiExporter::reasonSuffix(result), c.reason);
    }
}

// The file takes the target's place in one rename: a link there is replaced, never written
// through, and nothing else beside the target is touched, not even a file of the temporary
// file's plain name. The new file has the permissions a new file gets.
TEST_F(MidiExporterTest, ReplacesALinkAtTheTargetAndNothingBesideIt)
{
    const auto sequence = sequenceOf({chordStep({60, 64, 67})});
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto target = folder.getChildFile("progression.mid");
    const auto elsewhere = folder.getChildFile("elsewhere.txt");
    const auto usersOwn = folder.getChildFile("progression.mid.tmp");
    ASSERT_TRUE(elsewhere.replaceWithText("where the link points"));
    ASSERT_TRUE(usersOwn.replaceWithText("the user's own file"));
    ASSERT_EQ(
        ::symlink(elsewhere.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()),
        0);

    const auto oldMask = ::umask(022);
    const auto result = MidiExporter::writeToFile(sequence, target, {});
    ::umask(oldMask);

    ASSERT_TRUE(result.wasWritten());
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ(info.st_mode, S_IFREG | 0644u) << "a plain file in the link's place";
    ASSERT_TRUE(MidiExporter::writeToFile(sequence, file, {}).wasWritten());
    EXPECT_EQ(test::bytesOf(target), test::bytesOf(file));
    EXPECT_EQ(elsewhere.loadFileAsString(), "where the link points");
    EXPECT_EQ(usersOwn.loadFileAsString(), "the user's own file");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 3)
        << "no temporary file left behind";
    folder.deleteRecursively();
}

// A write that breaks off part way (here at a file size limit, as on a full disk) must neither
// leave a partial file nor cost the user the file that was there before.
TEST_F(MidiExporterTest, AWriteThatBreaksOffKeepsTheEarlierFileAndLeavesNothingBehind)
{
    const auto sequence = sequenceOf({chordStep({60, 64, 67}), chordStep({62, 65, 69})});
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto target = folder.getChildFile("progression.mid");
    const auto fresh = folder.getChildFile("fresh.mid");
    ASSERT_TRUE(target.replaceWithText("the user's earlier file"));

    ::signal(SIGXFSZ, SIG_IGN);
    ::rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    ::rlimit limited = saved;
    limited.rlim_cur = 40; // the header and part of the first track
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto replaced = MidiExporter::writeToFile(sequence, target, {});
    const auto created = MidiExporter::writeToFile(sequence, fresh, {});
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ::signal(SIGXFSZ, SIG_DFL);

    // The limit is the process's, which the system tells apart from a full disk.
    for (const auto& result : {replaced, created})
    {
        EXPECT_EQ(result.failure, Failure::FileSystem);
        EXPECT_EQ(result.systemError, EFBIG);
        EXPECT_EQ(MidiExporter::reasonSuffix(result),
                  ": the file is too large for the file system");
    }
    EXPECT_EQ(target.loadFileAsString(), "the user's earlier file");
    EXPECT_FALSE(fresh.exists());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file left behind";

    // Without the limit the same write replaces the earlier file.
    ASSERT_TRUE(MidiExporter::writeToFile(sequence, file, {}).wasWritten());
    ASSERT_GT(file.getSize(), static_cast<juce::int64>(limited.rlim_cur));
    EXPECT_TRUE(MidiExporter::writeToFile(sequence, target, {}).wasWritten());
    EXPECT_EQ(test::bytesOf(target), test::bytesOf(file));
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    folder.deleteRecursively();
}

TEST(MidiExporterFileName, FollowsTheNamingRule)
{
    struct Case
    {
        const char* name;
        Key key;
        Genre genre;
        const char* presetId;
        int steps;
        bool bassOnly;
        const char* expected; // UTF-8
    };
    const Case cases[] = {
        {"plain", {0, Mode::Major}, Genre::Pop, "", 4, false, "Lumvey - C major pop 4 chords.mid"},
        // The legal-name rule drops "#": the key's sharp is spelled out so the name keeps its key.
        {"sharp key spelled out",
         {6, Mode::Minor},
         Genre::Rock,
         "",
         8,
         false,
         "Lumvey - F sharp minor rock 8 chords.mid"},
        {"flat key",
         {3, Mode::Major},
         Genre::Jazz,
         "",
         3,
         false,
         "Lumvey - Eb major jazz 3 chords.mid"},
        {"slash of a genre name removed, both blanks kept",
         {9, Mode::Dorian},
         Genre::Lofi,
         "",
         5,
         false,
         "Lumvey - A dorian lo-fi  neo-soul 5 chords.mid"},
        {"trance",
         {2, Mode::Minor},
         Genre::Trance,
         "",
         16,
         false,
         "Lumvey - D minor trance  edm 16 chords.mid"},
        {"bass only",
         {0, Mode::Major},
         Genre::Pop,
         "",
         4,
         true,
         "Lumvey - C major pop 4 chords bass.mid"},
        {"preset name keeps its case",
         {0, Mode::Major},
         Genre::Rnb,
         "axis-vi",
         4,
         false,
         "Lumvey - C major Sensitive female 4 chords.mid"},
        {"comma of a preset name removed",
         {9, Mode::Minor},
         Genre::Pop,
         "minor-anthem",
         4,
         true,
         "Lumvey - A minor Axis minor rotation 4 chords bass.mid"},
        {"preset name with en dashes",
         {7, Mode::Major},
         Genre::Pop,
         "i-vi-ii-v",
         4,
         false,
         "Lumvey - G major I\xe2\x80\x93vi\xe2\x80\x93ii\xe2\x80\x93V 4 chords.mid"},
        {"unknown preset id uses the genre",
         {0, Mode::Major},
         Genre::Folk,
         "no-such-preset",
         2,
         false,
         "Lumvey - C major folk 2 chords.mid"},
        {"no steps",
         {0, Mode::Major},
         Genre::Pop,
         "",
         0,
         false,
         "Lumvey - C major pop 0 chords.mid"},
        // Every mode in a key that prefers sharps; four modes never give such a key a sharp tonic.
        {"major: no sharp-preferring key has a sharp tonic",
         {4, Mode::Major},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - E major pop 4 chords.mid"},
        {"dorian",
         {1, Mode::Dorian},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - C sharp dorian pop 4 chords.mid"},
        {"phrygian",
         {3, Mode::Phrygian},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - D sharp phrygian pop 4 chords.mid"},
        {"lydian: no sharp-preferring key has a sharp tonic",
         {2, Mode::Lydian},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - D lydian pop 4 chords.mid"},
        {"mixolydian",
         {6, Mode::Mixolydian},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - F sharp mixolydian pop 4 chords.mid"},
        {"minor",
         {8, Mode::Minor},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - G sharp minor pop 4 chords.mid"},
        {"locrian",
         {10, Mode::Locrian},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - A sharp locrian pop 4 chords.mid"},
        {"harmonic minor",
         {1, Mode::HarmonicMinor},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - C sharp harmonic minor pop 4 chords.mid"},
        {"melodic minor",
         {6, Mode::MelodicMinor},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - F sharp melodic minor pop 4 chords.mid"},
        {"phrygian dominant",
         {8, Mode::PhrygianDominant},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - G sharp phrygian dominant pop 4 chords.mid"},
        {"major pentatonic: no sharp-preferring key has a sharp tonic",
         {11, Mode::MajorPentatonic},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - B major pentatonic pop 4 chords.mid"},
        {"minor pentatonic",
         {1, Mode::MinorPentatonic},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - C sharp minor pentatonic pop 4 chords.mid"},
        {"blues",
         {6, Mode::Blues},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - F sharp blues pop 4 chords.mid"},
        {"whole tone: no sharp-preferring key has a sharp tonic",
         {4, Mode::WholeTone},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - E whole tone pop 4 chords.mid"},
        {"flat minor key",
         {10, Mode::Minor},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - Bb minor pop 4 chords.mid"},
        {"flat lydian key",
         {6, Mode::Lydian},
         Genre::Pop,
         "",
         4,
         false,
         "Lumvey - Gb lydian pop 4 chords.mid"},
        {"sharp key, bass only",
         {1, Mode::Minor},
         Genre::Pop,
         "",
         4,
         true,
         "Lumvey - C sharp minor pop 4 chords bass.mid"},
        {"sharp key and a preset name",
         {6, Mode::Minor},
         Genre::Pop,
         "minor-anthem",
         4,
         false,
         "Lumvey - F sharp minor Axis minor rotation 4 chords.mid"},
    };

    for (const auto& c : cases)
    {
        Sequence sequence;
        sequence.key = c.key;
        sequence.genre = c.genre;
        sequence.presetId = c.presetId;
        // Rests count as chords in the name.
        for (int i = 0; i < c.steps; ++i)
            sequence.steps.push_back(i % 2 == 0 ? chordStep({60}) : restStep());
        PlayFeel feel;
        feel.bassOnly = c.bassOnly;
        EXPECT_EQ(MidiExporter::suggestedFileName(sequence, feel),
                  juce::String::fromUTF8(c.expected))
            << c.name;
    }
}

TEST(MidiExporterFileName, KeepsNoCharacterAFileSystemRejects)
{
    // Every preset and genre, in every key, gives a legal name.
    for (const auto& preset : progressionPresets())
        for (int tonic = 0; tonic < 12; ++tonic)
        {
            Sequence sequence;
            sequence.key = {tonic, preset.mode};
            sequence.presetId = preset.id;
            sequence.steps.resize(3);
            const auto name = MidiExporter::suggestedFileName(sequence, {});
            EXPECT_FALSE(name.containsAnyOf("\"#@,;:<>*^|?\\/")) << name;
            EXPECT_TRUE(name.endsWith(".mid"));
            EXPECT_LE(name.length(), 132);
        }
}

} // namespace
} // namespace lumvey

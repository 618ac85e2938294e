#pragma once

#include "core/NoteRendering.h"
#include "core/Sequence.h"

#include <juce_core/juce_core.h>

namespace lumvey
{

// Standard MIDI files of a progression, for export and drag-out: format 1 at 960 ticks per
// quarter note, a tempo track (name, tempo, metre) and a note track on channel 1 that lasts as
// long as the progression, its rests included.
struct MidiExporter
{
    // "Lumvey - <key> <preset name or genre>, <steps> chords[ bass]" made a legal file name,
    // with ".mid" appended. A sharp key is spelled "F sharp minor".
    static juce::String suggestedFileName(const Sequence& sequence, const PlayFeel& feel);

    // Why a file was not written.
    enum class Failure
    {
        None,           // written
        NoSteps,        // a progression without steps
        TooManyNotes,   // more than a million notes
        PastLatestTick, // an event past the latest tick a file holds
        Folder,         // the target is a folder
        FileSystem,     // making the folder or writing the file failed: systemError says why
        Unknown,        // a write failure whose cause is not told
    };

    struct WriteResult
    {
        Failure failure = Failure::None;
        int systemError = 0; // the errno, for FileSystem

        bool wasWritten() const { return failure == Failure::None; }
    };

    // Renders the progression with the playing style and writes the file, making its folder
    // when missing and replacing whatever file (or link) is at the target only once the new one
    // is complete and flushed to disk (see FileReplacement). Refuses a progression without
    // steps, with an event past the latest tick a file holds (0x0FFFFFFF, about 279,620 beats)
    // or with more than a million notes; fails on any failure to write or replace. Then the
    // target is as it was.
    static WriteResult writeToFile(const Sequence& sequence, const juce::File& target,
                                   const PlayFeel& feel);

    // ": " and why the file was not written, for the status line after "Could not write
    // <name>"; empty when it was written or the reason is not known.
    static juce::String reasonSuffix(const WriteResult& result);

    MidiExporter() = delete;
};

} // namespace lumvey

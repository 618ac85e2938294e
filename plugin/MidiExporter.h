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

    // Renders the progression with the playing style and writes the file, replacing whatever
    // file is at the target only once the new one is complete. False for a progression without
    // steps, for one with an event past the latest tick a file holds (0x0FFFFFFF, about 279,620
    // beats) or with more than a million notes, and for any failure to write or replace; then
    // the target is as it was.
    static bool writeToFile(const Sequence& sequence, const juce::File& target,
                            const PlayFeel& feel);

    MidiExporter() = delete;
};

} // namespace lumvey

#pragma once

#include "core/Sequence.h"

// The ranges a saved state's reader holds a progression's values to. The reader brings what it
// reads into them with these, and every progression the program publishes is brought into them
// the same way first, so that what it holds is what a restore of its saved state gives back.
namespace lumvey
{

// The notes the reader keeps of a step's voiced notes: MIDI notes.
bool isMidiNote(int note);
// The drawn notes it keeps: a MIDI pitch, an offset from 0 and a length above 0.
bool isKeptDrawnNote(const EditedNote& note);

// One step's values as the reader gives them: an explicit start at 0 at least, a length of a
// tick at least, a velocity of 1..127; a chord's root and slash bass as pitch classes (a negative
// slash bass meaning none), its quality one of the 34 and its inversion 0 at least; only the notes
// and drawn notes kept, in order and with repeats; drawn notes only on a chord step, and none when
// none is kept.
void bringStepIntoSavedRanges(Step& step);

// The header's values as the reader gives them: the key's tonic a pitch class, its mode, the
// genre, the tempo, the metre and the source within their ranges, the loop start on a step (the
// first when there is none).
void bringHeaderIntoSavedRanges(Sequence& sequence);

// The whole progression as a restore of its saved form gives it back, but for the starts the
// saved form makes explicit: the header and every step as above; a step that follows the steps
// before it is given the start the saved form gives it where those brought into range would move
// it; and the free text (the prompt, the description, the source label, the preset id and the
// chords' roman-numeral labels) made valid UTF-8, each ill-formed part one U+FFFD as
// validUtf8PerCodePoint has it, without the NUL characters the framework's strings end at.
void bringIntoSavedRanges(Sequence& sequence);

} // namespace lumvey

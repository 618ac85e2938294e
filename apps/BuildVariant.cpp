/*
 * Reports whether this build was compiled as the MIDI-only variant.
 */
#include "plugin/BuildVariant.h"

#ifndef LUMVEY_MIDI_ONLY
#error "Compile this file with LUMVEY_MIDI_ONLY=0 (full build) or LUMVEY_MIDI_ONLY=1 (MIDI only)"
#endif

bool lumvey::isMidiOnlyBuild()
{
    return LUMVEY_MIDI_ONLY != 0;
}

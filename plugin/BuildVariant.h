#pragma once

namespace lumvey
{

// True in the "Lumvey MIDI" deliverable: MIDI out only, a silent audio output, no preview
// instrument or output-level controls, and the routing hint under the editor header.
//
// The plug-in library (plugin/, ui/) is compiled once and shared by both apps and the tests, so
// the choice cannot be a macro seen by that code. Instead every program compiles the one-line
// definition in apps/BuildVariant.cpp with LUMVEY_MIDI_ONLY set to 0 or 1 (see apps/ and the
// tests' CMakeLists): the two app targets differ only in that definition, and the processor and
// the editor ask this function at run time.
bool isMidiOnlyBuild();

} // namespace lumvey

#pragma once

#include "plugin/PreviewNote.h"

namespace lumvey::test
{

// The preview voice's rendering as it was first written, kept to prove that the faster one
// sounds the same: every sine and tanh from the standard library, evaluated sample by sample in
// double precision. Adds numSamples of the note into samples, advancing the note and its
// envelope as the voice does.
void renderAsFirstWritten(PreviewNote& note, juce::ADSR& envelope, float* samples, int numSamples);

} // namespace lumvey::test

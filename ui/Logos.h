#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvey::logos
{

// The program's two images, drawn in code on first use and kept in the framework's image cache
// (drawn again only if the cache has let them go). Both have transparent backgrounds and fixed
// colours that read on either theme.

// The app logo: 512 x 512, a rounded tile holding three stacked chord bars.
juce::Image appLogo();

// The image the generation overlay animates: 640 x 555, the chord bars on a tilted card with a
// four-pointed spark at 24.5 % of the width and 12.8 % of the height, where its sparkles start.
juce::Image magicLogo();

} // namespace lumvey::logos

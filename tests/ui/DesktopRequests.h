#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvey::test
{

// Requests to the X server over a connection of the test's own, so that a window receives them
// as events from the desktop, in the order the server queues them after whatever it queued for
// the window before. (Kept apart from the tests because X's headers define names such as
// KeyPress.)

// The close request a window manager sends.
void sendCloseRequest(juce::ComponentPeer& window);

// A press and release of the left mouse button at a point of the window.
void sendClick(juce::ComponentPeer& window, juce::Point<int> at);

// A press (without its release) of the key with the X keysym (XK_Escape...) to the window.
void sendKeyPress(juce::ComponentPeer& window, unsigned long keysym);

} // namespace lumvey::test

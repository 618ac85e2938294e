#pragma once

#include <juce_events/juce_events.h>

namespace lumvey
{

// Hands the windows the X events that would otherwise wait unseen in Xlib's queue.
//
// On Linux the message loop sleeps until the X server's socket has something to read, and then
// dispatches Xlib's queue. But any other X call on the message thread (a repaint looking for the
// server's note that its image was shown, a query of the modifier keys) makes Xlib read whatever
// the server has sent by then into that queue too, and the socket falls quiet: a key or click
// read that way waits until the server next sends something, seconds later or not at all. A busy
// message thread makes it likelier, as more of those calls meet arriving input. While a watch
// exists it looks at the queue every few milliseconds and dispatches what waits there.
class XEventQueueWatch : private juce::Timer
{
public:
    XEventQueueWatch();

    XEventQueueWatch(const XEventQueueWatch&) = delete;
    XEventQueueWatch& operator=(const XEventQueueWatch&) = delete;

private:
    void timerCallback() override;
};

} // namespace lumvey

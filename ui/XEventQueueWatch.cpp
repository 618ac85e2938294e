// The X headers come only into this file: their macros (None, Status, Bool...) stay out of the
// rest of the editor.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/XEventQueueWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace lumvey
{
namespace
{

// A stranded key or click reaches its window at most this late, and an idle watch costs next to
// nothing: it only reads the length of a queue in memory.
constexpr int checkIntervalMs = 10;

} // namespace

XEventQueueWatch::XEventQueueWatch()
{
#if JUCE_LINUX || JUCE_BSD
    startTimer(checkIntervalMs);
#endif
}

void XEventQueueWatch::timerCallback()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowing != nullptr ? windowing->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    auto& x11 = *juce::X11Symbols::getInstance();
    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = x11.xEventsQueued(display, QueuedAlready); // reads no socket
    }
    // The loop's own handler for the X socket, which dispatches the whole queue.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x11.xConnectionNumber(display));
#endif
}

} // namespace lumvey

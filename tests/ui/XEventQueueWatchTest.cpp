#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/XEventQueueWatch.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

// The framework's interface headers come after gtest: the X headers they bring in here define
// None, the name of one of gtest's types.
#include "ui/DesktopRequests.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <poll.h>

namespace lumvey
{
namespace
{

using test::pumpUntil;

// A window that counts the Escape presses it is given.
struct KeyWindow : juce::Component
{
    int escapes = 0;
    int paints = 0;

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::black);
        ++paints;
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        escapes += key.isKeyCode(juce::KeyPress::escapeKey) ? 1 : 0;
        return true;
    }
};

// The framework's connection to the X server.
class FrameworkDisplay
{
public:
    ::Display* display = nullptr;

    FrameworkDisplay() : display(juce::XWindowSystem::getInstance()->getDisplay()) {}

    // How many events Xlib has read off the socket and holds undispatched.
    int eventsHeld() const
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return x11().xEventsQueued(display, QueuedAlready);
    }

    bool socketReadable() const
    {
        pollfd socket{x11().xConnectionNumber(display), POLLIN, 0};
        return ::poll(&socket, 1, 0) > 0;
    }

    // A round trip to the server: on its way Xlib reads every event the server sent before.
    void roundTrip() const
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11().xSync(display, False);
    }

    // What the event loop does when the socket has data: dispatches Xlib's whole queue.
    void dispatchQueue() const
    {
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(
            x11().xConnectionNumber(display));
    }

private:
    static juce::X11Symbols& x11() { return *juce::X11Symbols::getInstance(); }
};

// Nothing more is on its way to the window: it is painted, the server has confirmed every
// painting, and no event waits on the socket or in Xlib's queue.
bool settled(const FrameworkDisplay& x, KeyWindow& window)
{
    x.roundTrip();
    x.dispatchQueue();
    window.getPeer()->performAnyPendingRepaintsNow();
    const auto handle = reinterpret_cast<::Window>(window.getWindowHandle());
    return window.paints > 0 &&
           juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow(handle) == 0 &&
           !x.socketReadable() && x.eventsHeld() == 0;
}

// A key press that reaches the app while it is busy with another X call is read off the socket
// by that call: the event loop, which waits on the socket, never learns of it.
TEST(XEventQueueWatch, AKeyReadOffTheSocketByAnotherXCallStillReachesItsWindow)
{
    const FrameworkDisplay x;
    if (x.display == nullptr)
        GTEST_SKIP() << "no X display";
    KeyWindow window;
    window.setSize(200, 100);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return settled(x, window); }));

    const XEventQueueWatch watch;

    // Another client sends the window an Escape and waits until the server has passed it on.
    test::sendKeyPress(*window.getPeer(), XK_Escape);

    // The app's next X call that waits for an answer reads the key into Xlib's queue.
    x.roundTrip();
    ASSERT_EQ(x.eventsHeld(), 1);
    ASSERT_FALSE(x.socketReadable());

    EXPECT_TRUE(pumpUntil([&] { return window.escapes == 1; }, 5000));
}

} // namespace
} // namespace lumvey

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

// X's KeyPress event type; the framework's header removes the name, which it uses for a class.
constexpr int xKeyPressEvent = 2;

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

    // How many key presses for the window Xlib holds undispatched. The search reads what the
    // server has sent by now into the queue and takes nothing out of it.
    int keyPressesHeld(::Window window) const
    {
        struct Search
        {
            ::Window window;
            int found = 0;
        } search{window};
        const auto count = [](::Display*, XEvent* event, XPointer argument) -> Bool
        {
            auto& s = *reinterpret_cast<Search*>(argument);
            s.found += event->type == xKeyPressEvent && event->xany.window == s.window ? 1 : 0;
            return False;
        };
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent unused;
        XCheckIfEvent(display, &unused, count, reinterpret_cast<XPointer>(&search));
        return search.found;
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

    // The app's next X call that waits for an answer reads the key into Xlib's queue. Nothing
    // more comes for the window, so the event loop, which waits for the socket, would leave the
    // key there. (Other programs on the same server may still send the framework notes of their
    // windows coming and going, which wake the loop: the test then passes without the watch too,
    // but it never fails with it.)
    x.roundTrip();
    ASSERT_EQ(x.keyPressesHeld(reinterpret_cast<::Window>(window.getWindowHandle())), 1);

    EXPECT_TRUE(pumpUntil([&] { return window.escapes == 1; }, 5000));
}

} // namespace
} // namespace lumvey

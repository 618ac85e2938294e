/*
 * Sends synthetic X11 events to a JUCE window through its native handle: a window-manager close
 * request, a left click, or a key press. Each call opens its own display connection, returns
 * without doing anything if no display can be opened, and closes the connection when it returns.
 * XSync after sending makes the server process the events before the connection closes.
 */
#include "DesktopRequests.h"

#include <X11/Xlib.h>

#include <memory>

namespace lumvey::test
{
namespace
{

using Connection = std::unique_ptr<Display, int (*)(Display*)>;

Connection connect()
{
    // XOpenDisplay(nullptr) uses the DISPLAY environment variable and returns null when no server
    // is reachable. The deleter closes the connection on every return path.
    return {XOpenDisplay(nullptr), &XCloseDisplay};
}

Window windowOf(juce::ComponentPeer& peer)
{
    // On Linux a JUCE peer's native handle is the X window id stored in a pointer, so it is cast
    // back.
    return reinterpret_cast<Window>(peer.getNativeHandle());
}

} // namespace

void sendCloseRequest(juce::ComponentPeer& window)
{
    const auto display = connect();
    if (display == nullptr)
        return;
    // Zero-initialised, so every field not set below is zero.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowOf(window);
    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW is the standard form of a
    // window-manager close request.
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    // Format 32 means the data is read as longs.
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), event.xclient.window, False, NoEventMask, &event);
    XSync(display.get(), False);
}

void sendClick(juce::ComponentPeer& window, juce::Point<int> at)
{
    const auto display = connect();
    if (display == nullptr)
        return;
    XEvent event{};
    event.xbutton.window = windowOf(window);
    event.xbutton.root = DefaultRootWindow(display.get());
    event.xbutton.x = at.x;
    event.xbutton.y = at.y;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    event.xbutton.type = ButtonPress;
    XSendEvent(display.get(), event.xbutton.window, False, ButtonPressMask, &event);
    event.xbutton.type = ButtonRelease;
    // X reports a release with the button still in the state mask, because it was held until the
    // release.
    event.xbutton.state = Button1Mask;
    XSendEvent(display.get(), event.xbutton.window, False, ButtonReleaseMask, &event);
    XSync(display.get(), False);
}

void sendKeyPress(juce::ComponentPeer& window, unsigned long keysym)
{
    const auto display = connect();
    if (display == nullptr)
        return;
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display.get();
    event.xkey.window = windowOf(window);
    event.xkey.root = DefaultRootWindow(display.get());
    event.xkey.same_screen = True;
    // XKeysymToKeycode returns 0 when the keysym has no mapping on this display.
    event.xkey.keycode = XKeysymToKeycode(display.get(), static_cast<KeySym>(keysym));
    XSendEvent(display.get(), event.xkey.window, True, KeyPressMask, &event);
    XSync(display.get(), False);
}

} // namespace lumvey::test

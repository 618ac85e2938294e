#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if LUMVEY_TEST_WINDOWS
#include <X11/Xlib.h>

#include <cstdlib>

namespace
{

// A bare X server (xvfb-run) has no window manager, and JUCE looks up the window-manager atoms
// only when it opens the display, leaving out those that do not exist yet; a window put on the
// desktop then fails with an X error. They are created here before JUCE connects, and this
// connection stays open for the whole run, so the server does not reset and forget them.
void createWindowManagerAtoms()
{
    if (std::getenv("DISPLAY") == nullptr)
        return;
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    static const char* const names[] = {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE",
        "_NET_WM_PING", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_STATE",
        "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_TOOLTIP",
        "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED",
        "_NET_REQUEST_FRAME_EXTENTS", "_MOTIF_WM_HINTS", "UTF8_STRING", "XdndAware"};
    for (const auto* name : names)
        XInternAtom(display, name, False);
    XSync(display, False);
}

} // namespace
#endif

// The framework layer needs JUCE's message manager (async calls, timers) for its whole run.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#if LUMVEY_TEST_WINDOWS
    createWindowManagerAtoms();
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if LUMVEY_TEST_WINDOWS
#include <X11/Xlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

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
    std::ifstream listing(LUMVEY_TESTS_DIR "/support/window_manager_atoms.txt");
    for (std::string name; std::getline(listing, name);)
        if (!name.empty() && name[0] != '#')
            XInternAtom(display, name.c_str(), False);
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

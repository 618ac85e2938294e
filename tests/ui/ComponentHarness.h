#pragma once

// Helpers for testing interface components without a window.
//
// Typical use:
//
//     lumvey::test::ComponentHarness harness;          // a LumveyLookAndFeel, Dark theme
//     MyBar bar (...);
//     harness.mount (bar, 600, 48);                     // sets the look and feel and the size
//     auto image = harness.snapshot();                  // paints the component and its children
//     EXPECT_TRUE (sameColour (pixelAt (image, 3, 3), theme::palette().panel));
//     EXPECT_EQ (boundsWithin (*findByText (bar, "GATE"), bar), juce::Rectangle<int> (...));
//     harness.click ({ 40, 20 });                       // mouse down and up at a point of bar
//     harness.pressKey (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
//     harness.switchTheme (theme::Mode::Light);         // palette, look, look-changed handlers
//     writeScreenshot (image, "my-bar-dark");           // <build>/screenshots/my-bar-dark.png
//
// Everything runs on the message thread of the test program (tests/support/JuceTestMain.cpp
// starts the message manager). The harness restores the Dark theme when it is destroyed, so a
// test that switches themes leaves nothing behind. Mouse and key events are delivered by calling
// the components' handlers directly, as the framework would after hit-testing; nothing is shown
// on screen unless showOnDesktop() is called. A component on the desktop can take the keyboard
// focus, and gestures "through the window" go the whole way the desktop's events go: the
// framework finds the component under the pointer, moves the keyboard focus on a press and counts
// double-clicks, and offers keys to the focused component and its parents.

#include "ui/LumveyLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumvey::test
{

class ComponentHarness
{
public:
    ComponentHarness();
    ~ComponentHarness();

    LumveyLookAndFeel& lookAndFeel() { return look; }

    // Gives the component the look and feel and the bounds (0, 0, width, height), makes it
    // visible and makes it the target of the event helpers below. The component may be destroyed
    // before the harness.
    void mount(juce::Component& component, int width, int height);
    void unmount();
    juce::Component& component() const;

    // Puts the mounted component in a window of its own on the desktop (under Xvfb) and waits
    // until the desktop has made that window the active one, as a user's click on it would.
    void showOnDesktop();
    // Waits until the window has handled everything the desktop sent it so far. A change of the
    // active window arrives as an event of its own, after the gesture that caused it.
    void syncWithDesktop();
    // The window's native peer (after showOnDesktop).
    juce::ComponentPeer& windowPeer() const;

    // Paints the mounted component and its children into a new image. A scale above 1 enlarges
    // the drawing, so thin lines and text have fully covered pixels whose colour can be checked.
    juce::Image snapshot(float scale = 1.0f) const;

    // Sets the theme, re-applies the look and feel's colours and sends a look-and-feel change to
    // the mounted component (if any), as the editor does when the user switches theme.
    void switchTheme(theme::Mode mode);

    // Mouse events at a point in the mounted component's coordinates. Each goes to the deepest
    // visible, enabled child under the point (or to `target` when given), in that child's
    // coordinates. click = down then up; doubleClick also calls mouseDoubleClick.
    void mouseMove(juce::Point<int> at);
    void mouseDown(juce::Point<int> at,
                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void mouseDrag(juce::Point<int> from, juce::Point<int> to,
                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    // One drag event, to the component that took the last press (after mouseDown).
    void dragTo(juce::Point<int> at,
                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void mouseUp(juce::Point<int> at,
                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    // The points a hand passes through dragging from `from` to `to`: `steps` spaced evenly along
    // the line (the last of them at `to`), then `held` more at `to` while it rests there.
    static std::vector<juce::Point<int>> straightPath(juce::Point<int> from, juce::Point<int> to,
                                                      int steps, int held = 0);
    // A drag as a hand makes it: the press at `from`, a drag event at each point of the path and
    // the release at its last. `afterEach`, when set, runs after every drag event with its point.
    void dragAlong(juce::Point<int> from, const std::vector<juce::Point<int>>& path,
                   const std::function<void(juce::Point<int>)>& afterEach = {});
    // dragAlong the straightPath.
    void dragInSteps(juce::Point<int> from, juce::Point<int> to, int steps, int held = 0);
    void click(juce::Point<int> at,
               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void rightClick(juce::Point<int> at);
    void doubleClick(juce::Point<int> at);
    void wheel(juce::Point<int> at, float deltaY, juce::ModifierKeys mods = {});

    // Offers a key press to the component with keyboard focus (or the mounted component when no
    // child has focus) and then to its parents, as the framework does; true when one used it.
    bool pressKey(const juce::KeyPress& key);

    // Gestures through the window (after showOnDesktop), in the mounted component's coordinates.
    // A key no component uses is Tab's chance to move the focus on, as on screen.
    void clickThroughWindow(juce::Point<int> at);
    bool pressKeyThroughWindow(const juce::KeyPress& key);
    // A click sent through the X server, which the window handles among the desktop's other
    // events in the order they come (a change of the active window that the click sets off
    // follows it at once); returns once the window has handled it.
    void clickThroughDesktop(juce::Point<int> at);

    // The time stamped on every event: the wall clock until a test sets a clock of its own, which
    // then moves only when the test moves it.
    void setClock(juce::Time now);
    void advanceClock(int milliseconds);

    // The deepest visible child under a point of the mounted component (the component itself when
    // no child is there).
    juce::Component& componentAt(juce::Point<int> at) const;

private:
    class Window;

    juce::MouseEvent makeEvent(juce::Component& target, juce::Point<int> inMounted,
                               juce::ModifierKeys mods, int clicks, bool dragged) const;
    juce::Time now() const;
    void windowMouseEvent(juce::Point<int> at, juce::ModifierKeys buttons);

    LumveyLookAndFeel look;
    // Safe: a test may destroy the component before the harness.
    juce::Component::SafePointer<juce::Component> mounted;
    std::unique_ptr<Window> window;
    std::optional<juce::Time> clock;
    juce::Point<int> downAt;
    juce::Time downTime;
};

// Paints into a fresh image with a background of `fill`: for testing drawing routines and
// look-and-feel operations directly. The drawing is in width x height coordinates; with a scale
// above 1 the image is that many times larger (see snapshot).
juce::Image paintImage(int width, int height, juce::Colour fill,
                       const std::function<void(juce::Graphics&)>& paint, int scale = 1);

// The colour of the pixel in the area that differs most from the background: the colour of
// text or a line drawn there, when it has a fully covered pixel (draw at a scale to get one).
juce::Colour inkColour(const juce::Image& image, juce::Rectangle<int> area,
                       juce::Colour background);

// The first and last column of the area that hold a pixel differing from the background by more
// than the tolerance; {-1, -1} when there is none.
juce::Range<int> inkColumns(const juce::Image& image, juce::Rectangle<int> area,
                            juce::Colour background, int tolerance = 8);

// The colour of one pixel (opaque images: alpha is 0xFF).
juce::Colour pixelAt(const juce::Image& image, int x, int y);

// Colours equal within a tolerance per channel (anti-aliasing and alpha blending round).
bool sameColour(juce::Colour a, juce::Colour b, int tolerance = 2);

// What `over` looks like with `c` drawn on top of it at c's alpha.
juce::Colour blended(juce::Colour over, juce::Colour c);

// How many pixels of an area have a colour (within the tolerance).
int countPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                int tolerance = 2);

// Whether an area of one image shows, pixel by pixel (within the tolerance), what another shows
// from a corner on.
bool sameArea(const juce::Image& image, juce::Rectangle<int> area, const juce::Image& expected,
              juce::Point<int> expectedOrigin, int tolerance = 2);

// Whether any pixel of the area has the colour (within the tolerance).
bool containsColour(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                    int tolerance = 2);

// The text a widget shows: a label's, a button's, a combo box's or a text editor's text; empty
// for other components.
juce::String textOf(const juce::Component& component);

// Text editors hand Return, Escape and a lost focus on through the message queue: runs the queue
// up to a message posted after them.
void drainMessages();

// The first visible descendant (depth first, child order) whose text equals `text`.
juce::Component* findByText(juce::Component& root, const juce::String& text);

// The texts of every visible descendant that shows one, depth first.
juce::StringArray allTexts(juce::Component& root);

// A component's bounds in the coordinates of one of its ancestors.
juce::Rectangle<int> boundsWithin(const juce::Component& component,
                                  const juce::Component& ancestor);

// The folder the tests write screenshots to: "screenshots" in the build folder (beside the
// folder that holds the test program). Created when missing.
juce::File screenshotFolder();

// Writes the image as <screenshotFolder>/<name>.png and returns the file.
juce::File writeScreenshot(const juce::Image& image, const juce::String& name);

// Places images side by side (left to right) on a background, with a gap between them.
juce::Image sideBySide(const std::vector<juce::Image>& images, juce::Colour background,
                       int gap = 0);

} // namespace lumvey::test

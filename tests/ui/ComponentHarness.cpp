/*
 * Drives one mounted component for UI tests. mount gives it the harness's look and feel and its
 * bounds. Every mouse helper hit-tests through componentAt and builds its event with makeEvent,
 * which converts points from the mounted component's coordinates to the target's and stamps them
 * with now(). mouseDown records downAt and downTime, which later drag and release events reuse, so
 * a press must come before dragTo or mouseUp. The Window exists only after showOnDesktop;
 * windowPeer, syncWithDesktop and the through-window gestures all need it. Free functions after
 * the class paint and inspect images, find components by their text and write screenshots.
 */
#include "ComponentHarness.h"

#include "DesktopRequests.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace lumvey::test
{

// The top-level window a component is shown in, which comes to the front and takes the keyboard
// when clicked, as an app's window does. It counts the close requests the desktop sends.
class ComponentHarness::Window : public juce::TopLevelWindow
{
public:
    // The false argument gives the window no drop shadow.
    Window() : juce::TopLevelWindow("Test window", false) {}

    // Counts the request instead of closing, so a close request can serve as a marker that the
    // window has heard from the desktop.
    void userTriedToCloseWindow() override { ++closeRequests; }

    int closeRequests = 0;
};

ComponentHarness::ComponentHarness() = default;

ComponentHarness::~ComponentHarness()
{
    // Detaches the component and removes the window before the harness's look and feel is
    // destroyed.
    unmount();
    // Resets the global theme, so the next test starts in Dark whatever this one switched to.
    theme::setMode(theme::Mode::Dark);
}

void ComponentHarness::mount(juce::Component& component, int width, int height)
{
    // A second mount first releases the previous component, clearing its look and feel and closing
    // its window.
    unmount();
    mounted = &component;
    component.setLookAndFeel(&look);
    component.setBounds(0, 0, width, height);
    component.setVisible(true);
}

void ComponentHarness::unmount()
{
    if (window != nullptr)
    {
        // The SafePointer is null when the test has already destroyed the component, and then
        // there is no child to remove.
        if (mounted != nullptr)
            window->removeChildComponent(mounted.getComponent());
        // The window leaves the desktop before it is destroyed.
        window->removeFromDesktop();
        window.reset();
    }
    if (mounted == nullptr)
        return;
    // Clears the look and feel so the component never points at the harness's `look` once the
    // harness is gone.
    mounted->setLookAndFeel(nullptr);
    mounted = nullptr;
}

juce::Component& ComponentHarness::component() const
{
    // Calling it with nothing mounted, or after the component was destroyed, trips this assertion.
    jassert(mounted != nullptr);
    return *mounted;
}

void ComponentHarness::showOnDesktop()
{
    // A second call keeps the existing window.
    if (window != nullptr)
        return;
    window = std::make_unique<Window>();
    // The window takes the component's size at (40, 40).
    window->setBounds(component().getLocalBounds().withPosition(40, 40));
    window->addAndMakeVisible(component());
    window->addToDesktop();
    window->setVisible(true);
    // The desktop activates the window: the framework then gives the keyboard to the component
    // that wants it.
    windowPeer().grabFocus();
    // The grab only asks for activation. Waiting for the round trip lets the activation event
    // arrive before the focus is checked.
    syncWithDesktop();
    EXPECT_TRUE(window->hasKeyboardFocus(true)) << "the window did not become active";
}

void ComponentHarness::syncWithDesktop()
{
    // Records the count before sending, so only a request that arrives after this call satisfies
    // the wait.
    const int before = window->closeRequests;
    sendCloseRequest(windowPeer());
    // Relies on the window handling the desktop's events in order: once this request is counted,
    // everything sent before it has been handled.
    EXPECT_TRUE(pumpUntil([&] { return window->closeRequests > before; }))
        << "the window did not hear from the desktop";
}

juce::ComponentPeer& ComponentHarness::windowPeer() const
{
    jassert(window != nullptr && window->getPeer() != nullptr);
    return *window->getPeer();
}

juce::Image ComponentHarness::snapshot(float scale) const
{
    // Uses the component's own bounds and includes its children, so the image is width times scale
    // by height times scale pixels.
    return component().createComponentSnapshot(component().getLocalBounds(), true, scale);
}

void ComponentHarness::switchTheme(theme::Mode mode)
{
    theme::setMode(mode);
    // Re-reads the palette after the mode change; components see the new colours only once the
    // look-and-feel change is sent.
    look.applyPalette();
    if (mounted != nullptr)
    {
        mounted->sendLookAndFeelChange();
        mounted->repaint();
    }
}

juce::Component& ComponentHarness::componentAt(juce::Point<int> at) const
{
    // getComponentAt returns null outside the component, and then the mounted component itself
    // takes the event.
    if (auto* c = component().getComponentAt(at))
        return *c;
    return component();
}

juce::MouseEvent ComponentHarness::makeEvent(juce::Component& target, juce::Point<int> inMounted,
                                             juce::ModifierKeys mods, int clicks,
                                             bool dragged) const
{
    // Converts from the mounted component's coordinates to the target's, so a child receives
    // positions relative to its own top-left.
    const auto position = target.getLocalPoint(mounted.getComponent(), inMounted).toFloat();
    // The press position always comes from downAt, so events sent before any press carry the
    // default point (0, 0) as the press position.
    const auto downPosition = target.getLocalPoint(mounted.getComponent(), downAt).toFloat();
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), position, mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &target, &target, now(), downPosition, downTime,
        clicks, dragged);
}

juce::Time ComponentHarness::now() const
{
    // While no clock is set, each event gets the current wall time.
    return clock.value_or(juce::Time::getCurrentTime());
}

void ComponentHarness::setClock(juce::Time time)
{
    clock = time;
}

void ComponentHarness::advanceClock(int milliseconds)
{
    // Without a set clock, this starts from the wall time and fixes the clock from then on.
    clock = now() + juce::RelativeTime::milliseconds(milliseconds);
}

void ComponentHarness::mouseMove(juce::Point<int> at)
{
    auto& target = componentAt(at);
    // A disabled target gets no event, as the framework withholds mouse events from disabled
    // components.
    if (target.isEnabled())
        target.mouseMove(makeEvent(target, at, {}, 0, false));
}

void ComponentHarness::mouseDown(juce::Point<int> at, juce::ModifierKeys mods)
{
    // Stored before hit-testing, so a press on a disabled component still moves where later drags
    // and releases go.
    downAt = at;
    downTime = now();
    auto& target = componentAt(at);
    if (target.isEnabled())
        target.mouseDown(makeEvent(target, at, mods, 1, false));
}

void ComponentHarness::mouseDrag(juce::Point<int> from, juce::Point<int> to,
                                 juce::ModifierKeys mods)
{
    mouseDown(from, mods);
    auto& target = componentAt(from);
    if (!target.isEnabled())
        return;
    // Two steps, so a component sees a drag in progress before it ends.
    const auto middle = from + (to - from) / 2;
    // Halfway with integer division: from (0, 0) to (9, 0) the middle is (4, 0).
    target.mouseDrag(makeEvent(target, middle, mods, 1, true));
    target.mouseDrag(makeEvent(target, to, mods, 1, true));
    // Mouse buttons are removed from the release's modifiers, as in a real button-up event.
    target.mouseUp(makeEvent(target, to, mods.withoutMouseButtons(), 1, true));
}

void ComponentHarness::dragTo(juce::Point<int> at, juce::ModifierKeys mods)
{
    // Sent to the component under the press, not under the new point, so dragging outside a
    // component still reaches it.
    auto& target = componentAt(downAt);
    if (target.isEnabled())
        target.mouseDrag(makeEvent(target, at, mods, 1, true));
}

void ComponentHarness::mouseUp(juce::Point<int> at, juce::ModifierKeys mods)
{
    // The release goes to the component that took the press, as on screen.
    auto& target = componentAt(downAt);
    // Skipped when the pressed component has since been disabled.
    if (target.isEnabled())
        target.mouseUp(makeEvent(target, at, mods.withoutMouseButtons(), 1, false));
}

std::vector<juce::Point<int>>
ComponentHarness::straightPath(juce::Point<int> from, juce::Point<int> to, int steps, int held)
{
    std::vector<juce::Point<int>> path;
    const auto along = (to - from).toDouble();
    // Produces steps + held points, and point k lies k/steps of the way. From (0, 0) to (10, 0)
    // with steps 2 and held 1 this gives (5, 0), (10, 0), (10, 0).
    for (int k = 1; k <= steps + held; ++k)
    {
        // std::min holds the held points at `to`. std::max keeps steps 0 from dividing by zero,
        // and then every point equals `from`.
        const double share = static_cast<double>(std::min(k, steps)) / std::max(steps, 1);
        path.push_back(from + (along * share).roundToInt());
    }
    return path;
}

void ComponentHarness::dragAlong(juce::Point<int> from, const std::vector<juce::Point<int>>& path,
                                 const std::function<void(juce::Point<int>)>& afterEach)
{
    mouseDown(from);
    for (const auto at : path)
    {
        dragTo(at);
        if (afterEach)
            afterEach(at);
    }
    // With an empty path the release happens at the press point.
    mouseUp(path.empty() ? from : path.back());
}

void ComponentHarness::dragInSteps(juce::Point<int> from, juce::Point<int> to, int steps, int held)
{
    dragAlong(from, straightPath(from, to, steps, held));
}

void ComponentHarness::click(juce::Point<int> at, juce::ModifierKeys mods)
{
    mouseDown(at, mods);
    mouseUp(at, mods);
}

void ComponentHarness::rightClick(juce::Point<int> at)
{
    click(at, juce::ModifierKeys::rightButtonModifier);
}

void ComponentHarness::doubleClick(juce::Point<int> at)
{
    // The first click carries a click count of 1. The second press and release carry 2, followed
    // by mouseDoubleClick.
    click(at);
    // Hit-tests again, because the first click may have changed which component is under the
    // point.
    auto& target = componentAt(at);
    if (!target.isEnabled())
        return;
    const juce::ModifierKeys mods(juce::ModifierKeys::leftButtonModifier);
    target.mouseDown(makeEvent(target, at, mods, 2, false));
    target.mouseUp(makeEvent(target, at, mods.withoutMouseButtons(), 2, false));
    target.mouseDoubleClick(makeEvent(target, at, mods.withoutMouseButtons(), 2, false));
}

void ComponentHarness::wheel(juce::Point<int> at, float deltaY, juce::ModifierKeys mods)
{
    auto& target = componentAt(at);
    if (!target.isEnabled())
        return;
    // Only the vertical delta is set; the horizontal delta and flags stay zero.
    juce::MouseWheelDetails details{};
    details.deltaY = deltaY;
    target.mouseWheelMove(makeEvent(target, at, mods, 0, false), details);
}

bool ComponentHarness::pressKey(const juce::KeyPress& key)
{
    // Focus outside the mounted tree, or no focus at all, makes the walk start at the mounted
    // component.
    auto* c = juce::Component::getCurrentlyFocusedComponent();
    if (c == nullptr || (c != mounted && !mounted->isParentOf(c)))
        c = mounted.getComponent();
    for (; c != nullptr; c = c->getParentComponent())
    {
        // A disabled component is passed over, but its parents still get the key.
        if (c->isEnabled() && c->keyPressed(key))
            return true;
        // Stops at the mounted component, so a key never reaches components outside it.
        if (c == mounted)
            break;
    }
    return false;
}

void ComponentHarness::windowMouseEvent(juce::Point<int> at, juce::ModifierKeys buttons)
{
    // Goes through the peer, so the framework hit-tests, moves the focus and counts clicks itself.
    // Points are converted to window coordinates first.
    windowPeer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                  window->getLocalPoint(mounted.getComponent(), at).toFloat(),
                                  buttons, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation,
                                  now().toMilliseconds());
}

void ComponentHarness::clickThroughWindow(juce::Point<int> at)
{
    // The pointer arrives first, so the peer knows the component under it before the button goes
    // down.
    windowMouseEvent(at, {}); // the pointer arrives first
    windowMouseEvent(at, juce::ModifierKeys::leftButtonModifier);
    windowMouseEvent(at, {});
}

void ComponentHarness::clickThroughDesktop(juce::Point<int> at)
{
    // The point is converted to window coordinates. The sync afterwards waits until the click and
    // any activation change it caused have been handled.
    sendClick(windowPeer(), window->getLocalPoint(mounted.getComponent(), at));
    syncWithDesktop();
}

bool ComponentHarness::pressKeyThroughWindow(const juce::KeyPress& key)
{
    return windowPeer().handleKeyPress(key);
}

juce::Image paintImage(int width, int height, juce::Colour fill,
                       const std::function<void(juce::Graphics&)>& paint, int scale)
{
    // The image is scale times larger and cleared to transparent before the fill.
    juce::Image image(juce::Image::ARGB, width * scale, height * scale, true);
    juce::Graphics g(image);
    g.fillAll(fill);
    // The fill comes before the transform and covers the whole image. The transform applies only
    // to the caller's drawing.
    g.addTransform(juce::AffineTransform::scale((float)scale));
    paint(g);
    return image;
}

namespace
{
int colourDistance(juce::Colour a, juce::Colour b)
{
    // The largest difference of any one channel, alpha included: (10, 0, 0) against (0, 3, 0)
    // gives 10.
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha())});
}
} // namespace

juce::Colour inkColour(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Clipping to the image keeps pixel reads inside it. An area outside the image reads nothing
    // and returns the background.
    area = area.getIntersection(image.getBounds());
    juce::Colour ink = background;
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // The strict comparison keeps the first pixel found among equally distant ones,
            // scanning rows top to bottom.
            if (const int d = colourDistance(c, background); d > best)
            {
                best = d;
                ink = c;
            }
        }
    return ink;
}

juce::Range<int> inkColumns(const juce::Image& image, juce::Rectangle<int> area,
                            juce::Colour background, int tolerance)
{
    area = area.getIntersection(image.getBounds());
    int first = -1;
    int last = -1;
    // Scans column by column. The break stops at the first differing pixel of a column, since one
    // is enough to mark that column.
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (colourDistance(image.getPixelAt(x, y), background) > tolerance)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    // Both ends stay -1 when no column differs.
    return {first, last};
}

juce::Colour pixelAt(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

bool sameColour(juce::Colour a, juce::Colour b, int tolerance)
{
    const auto near = [tolerance](int x, int y)
    {
        return std::abs(x - y) <= tolerance;
    };
    // Inclusive per channel: with tolerance 2, 100 matches 102 but not 103.
    return near(a.getRed(), b.getRed()) && near(a.getGreen(), b.getGreen()) &&
           near(a.getBlue(), b.getBlue()) && near(a.getAlpha(), b.getAlpha());
}

juce::Colour blended(juce::Colour over, juce::Colour c)
{
    // overlaidWith draws `c` over `over` using c's alpha.
    return over.overlaidWith(c);
}

int countPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                int tolerance)
{
    // Clipped to the image, so only pixels inside it are counted.
    area = area.getIntersection(image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (sameColour(image.getPixelAt(x, y), colour, tolerance))
                ++count;
    return count;
}

bool sameArea(const juce::Image& image, juce::Rectangle<int> area, const juce::Image& expected,
              juce::Point<int> expectedOrigin, int tolerance)
{
    // Compares pixel by pixel and stops at the first pair outside the tolerance. An area of zero
    // size compares equal.
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (!sameColour(pixelAt(image, area.getX() + x, area.getY() + y),
                            pixelAt(expected, expectedOrigin.x + x, expectedOrigin.y + y),
                            tolerance))
                return false;
    return true;
}

bool containsColour(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                    int tolerance)
{
    return countPixels(image, area, colour, tolerance) > 0;
}

juce::String textOf(const juce::Component& component)
{
    // Checked in this order; a component that is none of these types gives an empty string.
    if (auto* label = dynamic_cast<const juce::Label*>(&component))
        return label->getText();
    if (auto* button = dynamic_cast<const juce::Button*>(&component))
        return button->getButtonText();
    if (auto* box = dynamic_cast<const juce::ComboBox*>(&component))
        return box->getText();
    if (auto* editor = dynamic_cast<const juce::TextEditor*>(&component))
        return editor->getText();
    return {};
}

juce::Component* findByText(juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        // A hidden child is skipped together with everything inside it.
        if (!child->isVisible())
            continue;
        if (textOf(*child) == text)
            return child;
        // Depth first: a child's descendants are searched before its later siblings.
        if (auto* found = findByText(*child, text))
            return found;
    }
    return nullptr;
}

juce::StringArray allTexts(juce::Component& root)
{
    juce::StringArray texts;
    for (auto* child : root.getChildren())
    {
        if (!child->isVisible())
            continue;
        const auto text = textOf(*child);
        if (text.isNotEmpty())
            texts.add(text);
        // A combo box's label repeats the box's text.
        if (dynamic_cast<juce::ComboBox*>(child) == nullptr)
            texts.addArray(allTexts(*child));
    }
    // Texts appear in depth-first order, and duplicates are kept.
    return texts;
}

juce::Rectangle<int> boundsWithin(const juce::Component& component, const juce::Component& ancestor)
{
    // Maps the component's own bounds into the ancestor's coordinates.
    return ancestor.getLocalArea(&component, component.getLocalBounds());
}

juce::File screenshotFolder()
{
    // Two levels above the executable: the folder beside the one that holds the test program.
    const auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getParentDirectory()
                            .getChildFile("screenshots");
    folder.createDirectory();
    return folder;
}

juce::File writeScreenshot(const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFolder().getChildFile(name + ".png");
    // Deleted first, because JUCE's FileOutputStream appends to an existing file and would leave
    // old bytes behind.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    // If the file cannot be opened, nothing is written, but the file is still returned.
    if (out.openedOk())
        png.writeImageToStream(image, out);
    return file;
}

juce::Image sideBySide(const std::vector<juce::Image>& images, juce::Colour background, int gap)
{
    int width = 0;
    int height = 0;
    for (const auto& image : images)
    {
        width += image.getWidth();
        height = std::max(height, image.getHeight());
    }
    // Gaps go only between images. Widths 10 and 20 with gap 4 give 34.
    width += gap * std::max(0, (int)images.size() - 1);
    // At least 1 by 1, so an empty vector still yields a valid image.
    juce::Image sheet(juce::Image::ARGB, std::max(1, width), std::max(1, height), true);
    juce::Graphics g(sheet);
    g.fillAll(background);
    int x = 0;
    for (const auto& image : images)
    {
        g.drawImageAt(image, x, 0);
        x += image.getWidth() + gap;
    }
    return sheet;
}

void drainMessages()
{
    bool reached = false;
    // Posted behind every message already queued, including those the editors posted for Return,
    // Escape or a lost focus.
    juce::MessageManager::callAsync([&reached] { reached = true; });
    // Dispatches in 1-millisecond slices until the marker runs. The reference capture is valid
    // because the loop waits for it.
    while (!reached)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

} // namespace lumvey::test

// A drag is many pointer events, and the hand may rest or wiggle before it lets go: where a drag
// leaves a chord depends on where the pointer is, never on how many events arrived on the way.
// What it should give is worked out at the picture the press found (DrawnTimeline), the scale and
// scroll the view keeps for the whole drag, wherever the pointer goes (past the progression's end,
// past the band, past the window).
#include "ComponentHarness.h"
#include "DrawnTimeline.h"

#include "support/LargeProgressions.h"
#include "ui/SequenceView.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace lumvey;
using namespace lumvey::test;

namespace
{

using DragMode = SequenceView::DragMode;

constexpr int viewWidth = 984;
constexpr int viewHeight = 150;
constexpr int bandMiddle = 90;

// 8 bars of 7 chords as the composer writes them: six one-bar chords, the last two bars long.
Sequence eightBarsOfSevenChords()
{
    auto sequence = largeProgression(7, 4 * ticksPerBeat);
    sequence.steps.back().duration = Beats{8 * ticksPerBeat};
    return sequence;
}

struct Size
{
    const char* name;
    std::function<Sequence()> make;
};

const Size sizes[] = {
    {"8 bars of 7 chords, 28 px a beat", eightBarsOfSevenChords},
    {"32 one-bar chords, 7 px a beat",
     []
     {
         return largeProgression(32, 4 * ticksPerBeat);
     }},
    {"16 chords of 64 beats, 0.88 px a beat",
     []
     {
         return largeProgression(16, 64 * ticksPerBeat);
     }},
    {"300 one-bar chords, blocks over one another",
     []
     {
         return largeProgression(300, 4 * ticksPerBeat);
     }},
};

// How a hand takes the pointer from the press to where it lets go.
struct Hand
{
    const char* name;
    std::function<std::vector<juce::Point<int>>(juce::Point<int> from, juce::Point<int> to)> path;
};

const auto straight = ComponentHarness::straightPath;

const Hand hands[] = {
    {"in one event",
     [](auto from, auto to)
     {
         return straight(from, to, 1, 0);
     }},
    {"in one event, then held for 29",
     [](auto from, auto to)
     {
         return straight(from, to, 1, 29);
     }},
    {"in one event, then held for 99",
     [](auto from, auto to)
     {
         return straight(from, to, 1, 99);
     }},
    {"a pixel at a time",
     [](auto from, auto to)
     {
         return straight(from, to, std::max(std::abs(to.x - from.x), 1), 0);
     }},
    {"a pixel at a time, then wiggled and held",
     [](auto from, auto to)
     {
         auto points = straight(from, to, std::max(std::abs(to.x - from.x), 1), 0);
         for (int k = 0; k < 30; ++k)
             points.push_back(to.translated(k % 2 == 0 ? 5 : -5, k % 3 - 1));
         const auto rest = straight(points.back(), to, 1, 30);
         points.insert(points.end(), rest.begin(), rest.end());
         return points;
     }},
};

class SequenceViewDragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.onMoveStep = [this](int i, Beats start)
        {
            moved = {i, start.ticks};
        };
        view.onResizeStep = [this](int i, Beats length)
        {
            resized = {i, length.ticks};
        };
    }

    void show(const Sequence& sequence) { show(std::make_shared<const Sequence>(sequence)); }

    void show(std::shared_ptr<const Sequence> sequence)
    {
        view.sequence = std::move(sequence);
        harness.mount(view, viewWidth, viewHeight);
        view.zoomFit();
        view.selectedIndex = -1;
    }

    // Shown at a zoom level and, zoomed in, scrolled to the end with the wheel: the picture then.
    DrawnTimeline showScrolledToTheEnd(std::shared_ptr<const Sequence> sequence, int zoom)
    {
        show(std::move(sequence));
        for (int level = 0; level < zoom; ++level)
            view.zoomIn();
        for (int notch = 0; notch < 50; ++notch)
            harness.wheel({466, bandMiddle}, -1.0f);
        return DrawnTimeline::of(view);
    }

    // A point of the band on step i's block where the block is drawn on top, on its resize
    // handle or off it.
    static std::optional<juce::Point<int>> pointOn(const DrawnTimeline& picture, int i, bool handle)
    {
        for (int x = 16; x < 16 + picture.contentWidth; ++x)
        {
            const juce::Point<int> p{x, bandMiddle};
            if (picture.blockAt(p) == i && picture.isOnResizeHandle(i, p) == handle)
                return p;
        }
        return std::nullopt;
    }

    // The press, the pointer along the path and the release. After every event the view still
    // draws at the press's scale and scroll, and the dragged block sits where the rules put it for
    // the pointer where it is now, read at that picture.
    void drag(const DrawnTimeline& picture, int i, juce::Point<int> from,
              const std::vector<juce::Point<int>>& path)
    {
        moved.reset();
        resized.reset();
        std::optional<DragMode> mode;
        harness.dragAlong(
            from, path,
            [&](juce::Point<int> at)
            {
                // A move starts only once the pointer is 7 px away; a resize at the press.
                if (!mode || *mode == DragMode::None)
                    mode = view.dragMode;
                ASSERT_EQ(view.pixelsPerBeat(), picture.pixelsPerBeat);
                ASSERT_EQ(view.shownScrollBeats(), picture.scroll);
                const auto block = view.blockBoundsFor(i);
                const auto x0 = static_cast<float>(from.x), x = static_cast<float>(at.x);
                if (*mode == DragMode::Resize)
                {
                    ASSERT_EQ(view.previewLength.ticks, picture.resizedTicks(i, x0, x))
                        << at.toString();
                    ASSERT_EQ(block.getX(), picture.block(i).getX());
                    ASSERT_EQ(block.getWidth(),
                              std::max(static_cast<float>(view.previewLength.beats() *
                                                          picture.pixelsPerBeat) -
                                           4.0f,
                                       10.0f));
                }
                else if (*mode == DragMode::Move)
                {
                    ASSERT_EQ(view.previewStart.ticks, picture.movedTicks(i, x0, x))
                        << at.toString();
                    ASSERT_EQ(block.getX(), picture.x(view.previewStart.beats()));
                    ASSERT_EQ(block.getWidth(), picture.block(i).getWidth());
                }
            });
    }

    SequenceView view; // declared before the harness, which goes first
    ComponentHarness harness;
    std::optional<std::pair<int, std::int32_t>> moved, resized;
};

// The last chord taken by its body or by its handle, and let go to the right of the progression's
// end: a little way, at the band's end, just past the band, past the window; and to the left.
TEST_F(SequenceViewDragTest, TheLastChordLandsWhereThePointerLetsGoHoweverTheHandGotThere)
{
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.name);
        const auto sequence = size.make();
        show(sequence);
        const auto picture = DrawnTimeline::of(view);
        const int last = picture.count() - 1;
        for (const bool handle : {false, true})
        {
            const auto from = pointOn(picture, last, handle);
            ASSERT_TRUE(from.has_value()) << (handle ? "handle" : "body");
            for (const int toX : {from->x + 60, 910, 940, 1300, from->x - 40})
                for (const auto& hand : hands)
                {
                    // Closer than a move's threshold (the last of 300 chords starts at 913 px).
                    if (std::abs(toX - from->x) < 10)
                        continue;
                    SCOPED_TRACE(testing::Message() << (handle ? "resized" : "moved") << " to "
                                                    << toX << ", " << hand.name);
                    const juce::Point<int> to{toX, bandMiddle};
                    drag(picture, last, *from, hand.path(*from, to));
                    const auto x0 = static_cast<float>(from->x), x = static_cast<float>(toX);
                    if (handle)
                    {
                        ASSERT_TRUE(resized.has_value());
                        EXPECT_EQ(resized->first, last);
                        EXPECT_EQ(resized->second, picture.resizedTicks(last, x0, x));
                    }
                    else
                    {
                        ASSERT_TRUE(moved.has_value());
                        EXPECT_EQ(moved->first, last);
                        EXPECT_EQ(moved->second, picture.movedTicks(last, x0, x));
                    }
                    // The view is as the press found it: the new length is the owner's to give.
                    EXPECT_EQ(view.pixelsPerBeat(), picture.pixelsPerBeat);
                }
        }
    }
}

// Where the runaway drag showed first: the last of 8 bars of 7 chords, fitted (28.125 px a beat, a
// beat the unit), taken hold of a third of a beat into it and moved 60 px right, lands at beat 26;
// 32 one-bar chords with the last held past the band, and 16 chords of 64 beats with the last
// held in the band, land where those points measure, however long the hand rests there.
TEST_F(SequenceViewDragTest, AHeldDragDoesNotRunAway)
{
    struct Case
    {
        const char* what;
        Sequence sequence;
        int fromX;
        int toX;
        std::int32_t startTicks;
    };
    const Case cases[] = {
        // 700 px is 24.32 beats, 760 px 26.45: 26.13 snaps to 26.
        {"8 bars of 7 chords, 60 px right", eightBarsOfSevenChords(), 700, 760, 26 * ticksPerBeat},
        // 7.03 px a beat; the last bar starts at 887.9 px: 890 px holds it 0.3 beats in, and 950
        // px, 132.8 beats less those, snaps to a bar at 132.
        {"32 one-bar chords, held at 950 px", largeProgression(32, 4 * ticksPerBeat), 890, 950,
         132 * ticksPerBeat},
        // 0.879 px a beat; the last chord starts at 960 beats, 859.75 px: 870 px holds it 11.7
        // beats in, and 900 px, 1005.8 beats less those, snaps to 996.
        {"16 chords of 64 beats, held at 900 px", largeProgression(16, 64 * ticksPerBeat), 870, 900,
         996 * ticksPerBeat},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        show(c.sequence);
        const int last = static_cast<int>(c.sequence.steps.size()) - 1;
        ASSERT_EQ(view.blockIndexAt({c.fromX, bandMiddle}), last);
        for (const int held : {0, 9, 29, 99})
        {
            SCOPED_TRACE(held);
            moved.reset();
            harness.dragInSteps({c.fromX, bandMiddle}, {c.toX, bandMiddle}, 1, held);
            ASSERT_TRUE(moved.has_value());
            EXPECT_EQ(*moved, (std::pair{last, c.startTicks}));
        }

        // Held there, the block is drawn where it will land: its outline's left edge 1.5 px out
        // (drawn at twice the size, so the line has fully covered pixels).
        harness.mouseDown({c.fromX, bandMiddle});
        for (int event = 0; event < 30; ++event)
            harness.dragTo({c.toX, bandMiddle});
        writeScreenshot(harness.snapshot(),
                        juce::String("timeline-drag-held-") + juce::String(last + 1));
        const float outline = DrawnTimeline::of(view).x(c.startTicks / double{ticksPerBeat}) - 1.5f;
        if (outline < 16.0f + 900.0f)
        {
            EXPECT_TRUE(containsColour(harness.snapshot(2.0f),
                                       {static_cast<int>(2.0f * outline) - 1, 140, 3, 80},
                                       theme::palette().accentBlue));
        }
        harness.mouseUp({c.toX, bandMiddle});
    }
}

// While the hand rests, the view may be asked to zoom or scroll (keys, the wheel) or be given
// another size: the drag goes on at the scale and scroll of its press, so the step lands where the
// pointer rests, and the view takes the size it was given at the release.
TEST_F(SequenceViewDragTest, AHeldDragKeepsItsPressesScaleWhateverTheViewIsAskedMeanwhile)
{
    const auto sequence = std::make_shared<const Sequence>(largeProgression(32, 4 * ticksPerBeat));

    struct Meanwhile
    {
        const char* what;
        std::function<void(SequenceView&, ComponentHarness&)> happen;
    };
    const Meanwhile asks[] = {
        {"zoomed in",
         [](auto& view, auto&)
         {
             view.zoomIn();
         }},
        {"zoomed out",
         [](auto& view, auto&)
         {
             view.zoomOut();
         }},
        {"zoomed to fit",
         [](auto& view, auto&)
         {
             view.zoomFit();
         }},
        {"zoomed with the wheel",
         [](auto&, auto& harness)
         {
             harness.wheel({300, bandMiddle}, 1.0f, juce::ModifierKeys::commandModifier);
         }},
        {"scrolled with the wheel",
         [](auto&, auto& harness)
         {
             harness.wheel({300, bandMiddle}, 1.0f);
         }},
        {"made wider",
         [](auto& view, auto&)
         {
             view.setSize(viewWidth + 300, viewHeight);
         }},
        {"made narrower",
         [](auto& view, auto&)
         {
             view.setSize(viewWidth - 300, viewHeight);
         }},
    };
    for (const int zoom : {0, 2})
        for (const auto& ask : asks)
        {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", " << ask.what);
            const auto picture = showScrolledToTheEnd(sequence, zoom);
            const int last = picture.count() - 1;
            const auto from = pointOn(picture, last, false);
            ASSERT_TRUE(from.has_value());
            const juce::Point<int> to{from->x + 40, bandMiddle};

            harness.mouseDown(*from);
            for (const auto at : ComponentHarness::straightPath(*from, to, 20, 10))
                harness.dragTo(at);
            const auto before = view.previewStart;
            ask.happen(view, harness);
            for (int event = 0; event < 30; ++event)
                harness.dragTo(to);
            EXPECT_EQ(view.pixelsPerBeat(), picture.pixelsPerBeat);
            EXPECT_EQ(view.shownScrollBeats(), picture.scroll);
            EXPECT_EQ(view.previewStart, before);
            EXPECT_EQ(view.blockBoundsFor(last).getX(), picture.x(before.beats()));

            moved.reset();
            harness.mouseUp(to);
            ASSERT_TRUE(moved.has_value());
            EXPECT_EQ(*moved, (std::pair{last, picture.movedTicks(last, static_cast<float>(from->x),
                                                                  static_cast<float>(to.x))}));
            // Released, the view is as the press found it but for the size it was given: what it
            // was asked to do by zooming and scrolling waited for no release.
            EXPECT_EQ(view.zoomLevel, zoom);
            EXPECT_GE(view.scrollBeats, 0.0);
            EXPECT_LE(view.scrollBeats,
                      std::max(view.layoutTotalBeats() - view.visibleSpanBeats(), 0.0));
            view.setSize(viewWidth, viewHeight);
        }
}

// The owner may hand over another progression while the hand rests (an edit by key, an undo, a
// take arriving). The index the press found may then name another step, or none: the drag is over,
// and the release reports nothing, however little the progression changed. The view draws the new
// progression as it is and zooms again. Handed the progression of the press again (the same
// snapshot, or back after an undo), the drag goes on: the index names the step the hand took.
TEST_F(SequenceViewDragTest, AProgressionHandedOverWhileAStepIsHeldEndsTheDrag)
{
    const auto pressed = std::make_shared<const Sequence>(largeProgression(32, 4 * ticksPerBeat));
    // The same chords with a rest far past them, where no drag here reaches it.
    auto withRest = *pressed;
    withRest.steps.push_back(
        Step{.duration = Beats{4 * ticksPerBeat}, .start = Beats{4000 * ticksPerBeat}});
    const auto longer = std::make_shared<const Sequence>(withRest);
    // The last step gone.
    auto withoutLast = *pressed;
    withoutLast.steps.pop_back();
    const auto shorter = std::make_shared<const Sequence>(withoutLast);
    // Equal to the press's progression, step for step, but another snapshot.
    const auto copy = std::make_shared<const Sequence>(*pressed);

    struct Case
    {
        const char* what;
        std::vector<std::shared_ptr<const Sequence>> handedOver;
        bool goesOn;
    };
    const Case cases[] = {
        {"a rest appended far away", {longer}, false},
        {"the held step deleted", {shorter}, false},
        {"an equal copy", {copy}, false},
        {"the press's own again", {pressed}, true},
        {"another, then the press's own back", {shorter, pressed}, true},
    };
    for (const bool resize : {false, true})
        for (const int zoom : {0, 2})
            for (const auto& c : cases)
            {
                SCOPED_TRACE(testing::Message()
                             << c.what << (resize ? ", resized" : ", moved") << ", zoom " << zoom);
                const auto picture = showScrolledToTheEnd(pressed, zoom);
                const int last = picture.count() - 1;
                const auto from = pointOn(picture, last, resize);
                ASSERT_TRUE(from.has_value());
                const juce::Point<int> to{from->x - 60, bandMiddle};

                moved.reset();
                resized.reset();
                harness.mouseDown(*from);
                for (const auto at : ComponentHarness::straightPath(*from, to, 20))
                    harness.dragTo(at);
                for (const auto& sequence : c.handedOver)
                {
                    view.sequence = sequence;
                    view.clampScroll();
                }
                for (int event = 0; event < 10; ++event)
                    harness.dragTo(to.translated(0, event % 2));

                if (c.goesOn)
                {
                    EXPECT_EQ(view.pixelsPerBeat(), picture.pixelsPerBeat);
                    EXPECT_EQ(view.shownScrollBeats(), picture.scroll);
                }
                else
                {
                    // Drawn as the view draws the new progression with no press.
                    const auto now = DrawnTimeline::of(view);
                    EXPECT_EQ(view.pixelsPerBeat(), now.pixelsPerBeat);
                    EXPECT_EQ(view.shownScrollBeats(), now.scroll);
                    for (int i = 0; i < now.count(); ++i)
                        ASSERT_EQ(view.blockBoundsFor(i), now.block(i)) << "block " << i;
                    // The hand is still down, but nothing is held: the view zooms again.
                    view.zoomIn();
                    EXPECT_EQ(view.zoomLevel, zoom + 1);
                    view.zoomOut();
                }
                harness.mouseUp(to);

                const auto x0 = static_cast<float>(from->x), x = static_cast<float>(to.x);
                if (!c.goesOn)
                {
                    EXPECT_FALSE(moved.has_value());
                    EXPECT_FALSE(resized.has_value());
                }
                else if (resize)
                {
                    ASSERT_TRUE(resized.has_value());
                    EXPECT_EQ(*resized, (std::pair{last, picture.resizedTicks(last, x0, x)}));
                }
                else
                {
                    ASSERT_TRUE(moved.has_value());
                    EXPECT_EQ(*moved, (std::pair{last, picture.movedTicks(last, x0, x)}));
                }
                view.zoomIn();
                EXPECT_EQ(view.zoomLevel, std::min(zoom + 1, SequenceView::maxZoomLevel));
            }
}

// A press whose release never came (the view hidden mid-drag, say) holds nothing past the next
// press: that one reads the view at its own scale and scroll, here those of its new size.
TEST_F(SequenceViewDragTest, APressReadsTheViewsOwnScaleNotOneLeftOverFromAnEarlierHold)
{
    show(largeProgression(32, 4 * ticksPerBeat));
    const auto before = DrawnTimeline::of(view);
    const auto from = pointOn(before, 5, false);
    ASSERT_TRUE(from.has_value());
    harness.mouseDown(*from);
    harness.dragTo(from->translated(30, 0));
    view.setSize(viewWidth + 300, viewHeight);
    ASSERT_EQ(view.pixelsPerBeat(), before.pixelsPerBeat);

    // No release: the next press comes.
    const auto after = DrawnTimeline::of(view);
    const auto next = pointOn(after, 20, false);
    ASSERT_TRUE(next.has_value());
    moved.reset();
    harness.mouseDown(*next);
    EXPECT_EQ(view.selectedIndex, 20);
    EXPECT_EQ(view.pixelsPerBeat(), after.pixelsPerBeat);
    harness.dragTo(next->translated(-60, 0));
    harness.mouseUp(next->translated(-60, 0));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, (std::pair{20, after.movedTicks(20, static_cast<float>(next->x),
                                                      static_cast<float>(next->x - 60))}));
}

// A resize takes hold of the step's end anywhere in a strip up to 16 px wide: the end keeps its
// distance from the pointer, so the length changes by the beats the pointer moved, from whichever
// pixel of the strip the press took it.
TEST_F(SequenceViewDragTest, AResizeChangesTheLengthByTheBeatsThePointerMoved)
{
    struct Case
    {
        const char* what;
        Sequence sequence;
        int dx;
        std::int32_t lengthTicks;
    };
    const Case cases[] = {
        // 12 px are 13.65 beats: 50.35 beats snap to a bar at 52.
        {"16 chords of 64 beats, 12 px left", largeProgression(16, 64 * ticksPerBeat), -12,
         52 * ticksPerBeat},
        // 40 px are 1.42 beats: 6.58 snap to a beat at 7.
        {"8 bars of 7 chords, 40 px left", eightBarsOfSevenChords(), -40, 7 * ticksPerBeat},
        // 30 px are 1.07 beats: 9.07 snap to 9.
        {"8 bars of 7 chords, 30 px right", eightBarsOfSevenChords(), 30, 9 * ticksPerBeat},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        show(c.sequence);
        const auto picture = DrawnTimeline::of(view);
        const int last = picture.count() - 1;
        int strip = 0;
        for (int x = 16; x < 16 + picture.contentWidth; ++x)
        {
            const juce::Point<int> from{x, bandMiddle};
            if (!picture.isOnResizeHandle(last, from) || picture.blockAt(from) != last)
                continue;
            ++strip;
            SCOPED_TRACE(x);
            resized.reset();
            harness.dragInSteps(from, from.translated(c.dx, 0), std::abs(c.dx), 10);
            ASSERT_TRUE(resized.has_value());
            EXPECT_EQ(*resized, (std::pair{last, c.lengthTicks}));
        }
        EXPECT_GE(strip, 15);
    }
}

} // namespace

// The pointer acts on what the timeline draws, at every length a progression reaches: at 32 bars,
// where a beat spans pixels; at 300 bars, where blocks overlap; and where a pixel holds a beat or
// thousands of them. What each gesture should do is worked out from the drawn geometry alone
// (DrawnTimeline), never from the view's own conversions of pixels into beats.
#include "ComponentHarness.h"
#include "DrawnTimeline.h"

#include "support/LargeProgressions.h"
#include "ui/SequenceView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace lumvey;
using namespace lumvey::test;

namespace
{

struct Size
{
    const char* name;
    int steps;
    int beatsPerStep;
};

const Size sizes[] = {
    {"32 one-bar chords, a beat over 7 px", 32, 4},
    {"300 one-bar chords, blocks over one another", 300, 4},
    {"16 chords of 64 beats, 0.88 px a beat", 16, 64},
    {"2,731 chords of 64 beats", 2'731, 64},
    {"10,923 chords of 16 beats", 10'923, 16},
};

constexpr int viewWidth = 984;
constexpr int viewHeight = 150;
constexpr int contentRight = 16 + 900;
constexpr int bandMiddle = 90; // clear of a selected block's buttons

// Two pictures alike in every pixel, but for the rounding of blending.
bool samePicture(const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && sameArea(a, a.getBounds(), b, {});
}

class SequenceViewPointerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.onSelect = [this](int i)
        {
            selected.push_back(i);
        };
        view.onEditStep = [this](int i)
        {
            edited.push_back(i);
        };
        view.onResizeStep = [this](int i, Beats length)
        {
            resized = {i, length.ticks};
        };
        view.onMoveStep = [this](int i, Beats start)
        {
            moved = {i, start.ticks};
        };
        view.onStepAction = [this](SequenceView::StepAction action, int i)
        {
            actions.emplace_back(static_cast<int>(action), i);
        };
    }

    void show(const Size& size, int zoom = 0, double scrollFraction = 0.0)
    {
        auto& progression = progressions[size.steps];
        if (progression == nullptr)
            progression = std::make_shared<const Sequence>(
                largeProgression(size.steps, size.beatsPerStep * ticksPerBeat));
        view.sequence = progression;
        harness.mount(view, viewWidth, viewHeight);
        view.zoomLevel = zoom;
        view.scrollBeats = progression->totalBeats() * scrollFraction;
        view.clampScroll();
        view.selectedIndex = -1;
        selected.clear();
        edited.clear();
        actions.clear();
        resized.reset();
        moved.reset();
    }

    DrawnTimeline drawn() const { return DrawnTimeline::of(view); }

    // A press, the pointer moved along a pixel or two at a time, and the release: what the drag
    // does is worked out at the picture the press found.
    void drag(juce::Point<int> from, juce::Point<int> to)
    {
        harness.dragInSteps(from, to, std::max(std::abs(to.x - from.x) / 2, 1));
    }

    // The first point of the band's middle row, from the content's middle on to the right (then
    // from its left), whose drawn block passes the test.
    template <typename Wanted>
    std::optional<std::pair<int, juce::Point<int>>> findBlockPoint(const DrawnTimeline& picture,
                                                                   Wanted&& wanted) const
    {
        for (int pass = 0; pass < 2; ++pass)
            for (int x = pass == 0 ? 466 : 16; x < (pass == 0 ? contentRight : 466); ++x)
            {
                const juce::Point<int> p{x, bandMiddle};
                const int i = picture.blockAt(p);
                if (i >= 0 && wanted(i, p))
                    return std::pair{i, p};
            }
        return std::nullopt;
    }

    std::map<int, std::shared_ptr<const Sequence>> progressions;
    std::vector<int> selected, edited;
    std::vector<std::pair<int, int>> actions; // action, step
    std::optional<std::pair<int, std::int32_t>> resized, moved;
    SequenceView view; // declared before the harness, which goes first
    ComponentHarness harness;
};

TEST_F(SequenceViewPointerTest, AWheelNotchScrollsAThirdOfTheViewAndTheEndMeetsTheRightEdge)
{
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.name);
        show(size, 3, 0.5);

        // The picture moves by 0.35 of the content's width a notch, whatever a pixel holds.
        const double middle = drawn().beatAt(466.0f);
        harness.wheel({300, bandMiddle}, -1.0f);
        EXPECT_NEAR(drawn().x(middle), 466.0f - 0.35f * 900.0f, 0.01f);
        harness.wheel({300, bandMiddle}, 1.0f);
        EXPECT_NEAR(drawn().x(middle), 466.0f, 0.01f);

        // Scrolled as far right as it goes, the progression ends at the content's right-hand edge
        // and its last chord is drawn there.
        for (int notch = 0; notch < 100; ++notch)
            harness.wheel({300, bandMiddle}, -1.0f);
        const auto atEnd = drawn();
        EXPECT_NEAR(atEnd.x(atEnd.totalBeats), static_cast<float>(contentRight), 0.01f);
        const int last = atEnd.count() - 1;
        EXPECT_GE(atEnd.block(last).getRight(), contentRight - 4.0f);
        const auto image = harness.snapshot();
        EXPECT_FALSE(sameColour(pixelAt(image, contentRight - 6, 60), theme::palette().panel));

        // And as far left: it starts at the content's left-hand edge.
        for (int notch = 0; notch < 100; ++notch)
            harness.wheel({300, bandMiddle}, 1.0f);
        EXPECT_NEAR(drawn().x(0.0), 16.0f, 0.01f);
    }
}

TEST_F(SequenceViewPointerTest, ZoomKeepsTheBeatAtTheCentreAndTheBeatUnderThePointer)
{
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.name);
        show(size, 2, 0.3); // room to keep the centre at every level from 1 to 3

        const double centre = drawn().beatAt(466.0f);
        view.zoomIn();
        ASSERT_EQ(view.zoomLevel, 3);
        EXPECT_NEAR(drawn().x(centre), 466.0f, 0.01f);
        view.zoomOut();
        view.zoomOut();
        ASSERT_EQ(view.zoomLevel, 1);
        EXPECT_NEAR(drawn().x(centre), 466.0f, 0.01f);

        // The command wheel holds the beat under the pointer where it is.
        const double underPointer = drawn().beatAt(300.0f);
        harness.wheel({300, bandMiddle}, 1.0f, juce::ModifierKeys::commandModifier);
        ASSERT_EQ(view.zoomLevel, 2);
        EXPECT_NEAR(drawn().x(underPointer), 300.0f, 0.01f);
        harness.wheel({300, bandMiddle}, -1.0f, juce::ModifierKeys::commandModifier);
        ASSERT_EQ(view.zoomLevel, 1);
        EXPECT_NEAR(drawn().x(underPointer), 300.0f, 0.01f);
    }
}

TEST_F(SequenceViewPointerTest, HoverPressAndDoubleClickTakeTheBlockDrawnThere)
{
    for (const auto& size : sizes)
        for (const auto& [zoom, scroll] : {std::pair{0, 0.0}, std::pair{3, 0.4}})
        {
            SCOPED_TRACE(testing::Message() << size.name << ", zoom " << zoom);
            show(size, zoom, scroll);
            const auto picture = drawn();

            // Every pixel of the band's top, middle and bottom rows, and of the rows around it.
            for (const int y : {39, 40, bandMiddle, 141, 142})
                for (int x = 0; x < viewWidth; ++x)
                    ASSERT_EQ(view.blockIndexAt({x, y}), picture.blockAt({x, y}))
                        << "at " << x << ", " << y;

            // Points where blocks lie over one another, when they do; else points on blocks.
            std::vector<juce::Point<int>> points;
            for (const int over : {2, 1})
                for (int x = 20; x < contentRight && points.size() < 3; x += 37)
                    if (picture.blocksAt({x, bandMiddle}) >= over)
                        points.push_back({x, bandMiddle});
            for (const auto p : points)
            {
                SCOPED_TRACE(p.toString());
                const int expected = picture.blockAt(p);
                harness.mouseMove(p);
                EXPECT_EQ(view.hoveredIndex, expected);

                view.selectedIndex = -1;
                selected.clear();
                harness.click(p);
                EXPECT_EQ(selected, (std::vector<int>{expected}));

                view.selectedIndex = -1;
                selected.clear();
                edited.clear();
                harness.doubleClick(p);
                ASSERT_FALSE(edited.empty());
                EXPECT_EQ(edited.back(), expected);
                EXPECT_EQ(view.selectedIndex, expected);
            }
        }
}

// Where blocks stand closer than two pixels, no handle shows (each block's handle lies under the
// next): the chords there are taken hold of to be moved, never to be resized.
TEST_F(SequenceViewPointerTest, AResizeFollowsThePointerAsDrawn)
{
    int tried = 0;
    for (const auto& size : sizes)
        for (const auto& [zoom, scroll] : {std::pair{0, 0.0}, std::pair{3, 0.4}, std::pair{5, 1.0}})
        {
            SCOPED_TRACE(testing::Message() << size.name << ", zoom " << zoom);
            show(size, zoom, scroll);
            const auto picture = drawn();
            // A handle drawn in view, the last step's where there is one.
            auto handle = findBlockPoint(
                picture, [&](int i, juce::Point<int> p)
                { return i == picture.count() - 1 && picture.isOnResizeHandle(i, p); });
            if (!handle)
                handle = findBlockPoint(picture, [&](int i, juce::Point<int> p)
                                        { return picture.isOnResizeHandle(i, p); });
            if (!handle)
                continue;
            ++tried;
            const auto [index, at] = *handle;
            for (const int dx : {-12, -40, 5, 30})
            {
                SCOPED_TRACE(dx);
                resized.reset();
                const juce::Point<int> to{at.x + dx, bandMiddle};
                drag(at, to);
                ASSERT_TRUE(resized.has_value());
                EXPECT_EQ(resized->first, index);
                EXPECT_EQ(resized->second, picture.resizedTicks(index, static_cast<float>(at.x),
                                                                static_cast<float>(to.x)));
            }
        }
    EXPECT_GE(tried, 10);
}

TEST_F(SequenceViewPointerTest, AMoveFollowsThePointerAsDrawn)
{
    for (const auto& size : sizes)
        for (const auto& [zoom, scroll] : {std::pair{0, 0.0}, std::pair{3, 0.4}, std::pair{3, 1.0}})
        {
            SCOPED_TRACE(testing::Message() << size.name << ", zoom " << zoom);
            show(size, zoom, scroll);
            const auto picture = drawn();
            const auto notOnHandle = [&](int i, juce::Point<int> p)
            {
                return !picture.isOnResizeHandle(i, p);
            };
            // The last step, which has room after it, where it can be taken hold of; and one in
            // the middle of the view, which the steps after it push back.
            std::vector<std::pair<int, juce::Point<int>>> holds;
            if (const auto last =
                    findBlockPoint(picture, [&](int i, juce::Point<int> p)
                                   { return i == picture.count() - 1 && notOnHandle(i, p); }))
                holds.push_back(*last);
            if (const auto any = findBlockPoint(picture, notOnHandle))
                holds.push_back(*any);
            ASSERT_FALSE(holds.empty());
            for (const auto& [index, at] : holds)
                for (const int dx : {20, -20, 150})
                {
                    SCOPED_TRACE(testing::Message() << "step " << index << " by " << dx);
                    moved.reset();
                    const juce::Point<int> to{at.x + dx, bandMiddle};
                    drag(at, to);
                    ASSERT_TRUE(moved.has_value());
                    EXPECT_EQ(moved->first, index);
                    EXPECT_EQ(moved->second, picture.movedTicks(index, static_cast<float>(at.x),
                                                                static_cast<float>(to.x)));
                }
        }
}

// Scrolled away from the selected chord, nothing of its controls is left to act on it: they are
// not drawn, and a press where they floated takes the block drawn there. Scrolled back, they
// return.
TEST_F(SequenceViewPointerTest, AChordScrolledOutOfViewKeepsNoButtons)
{
    const Size longest{"99,967 one-beat chords", 99'967, 1};
    for (const auto& size : {sizes[1], sizes[3], sizes[4], longest})
        for (const bool first : {true, false})
        {
            SCOPED_TRACE(testing::Message() << size.name << (first ? ", the first" : ", the last"));
            show(size);
            const int chosen = first ? 0 : static_cast<int>(view.sequence->steps.size()) - 1;
            view.selectedIndex = chosen;
            ASSERT_FALSE(view.selectionControlsFor(chosen).panel.isEmpty());

            // Zoomed in all the way about the middle, then scrolled to the other end.
            for (int level = 0; level < SequenceView::maxZoomLevel; ++level)
                view.zoomIn();
            for (int notch = 0; notch < 200; ++notch)
                harness.wheel({466, bandMiddle}, first ? -1.0f : 1.0f);
            const auto block = view.blockBoundsFor(chosen);
            ASSERT_TRUE(block.getRight() <= 16.0f || block.getX() >= contentRight);

            const auto controls = view.selectionControlsFor(chosen);
            EXPECT_TRUE(controls.panel.isEmpty());
            EXPECT_TRUE(controls.editButton.isEmpty());
            EXPECT_TRUE(controls.actions.empty());
            const auto shown = harness.snapshot();
            writeScreenshot(shown, juce::String("timeline-selection-out-of-view-") +
                                       juce::String(size.steps) + (first ? "-first" : "-last"));
            view.selectedIndex = -1;
            EXPECT_TRUE(samePicture(shown, harness.snapshot()));
            view.selectedIndex = chosen;

            // Where the panel would float, held inside the content: its edit button and each of
            // its action buttons.
            const float panelX = first ? 20.0f : 16.0f + 900.0f - 8.0f + 4.0f - 184.0f;
            std::vector<juce::Point<int>> slots{{static_cast<int>(panelX) + 23, 119}};
            for (int k = 0; k < 5; ++k)
                slots.push_back({static_cast<int>(panelX) + 4 + 44 + 27 * k + 12, 119});
            const auto picture = drawn();
            for (const auto at : slots)
            {
                SCOPED_TRACE(at.toString());
                view.selectedIndex = chosen;
                selected.clear();
                harness.click(at);
                EXPECT_TRUE(actions.empty());
                EXPECT_TRUE(edited.empty());
                const int underneath = picture.blockAt(at);
                EXPECT_EQ(selected,
                          underneath < 0 ? std::vector<int>{} : std::vector<int>{underneath});
            }

            // Back at its end of the progression, its controls act on it again.
            view.selectedIndex = chosen;
            for (int notch = 0; notch < 200; ++notch)
                harness.wheel({466, bandMiddle}, first ? 1.0f : -1.0f);
            const auto back = view.selectionControlsFor(chosen);
            ASSERT_EQ(back.actions.size(), 5u);
            const auto [action, bounds] = back.actions.back();
            harness.click(bounds.getCentre().toInt());
            EXPECT_EQ(actions, (std::vector{std::pair{static_cast<int>(action), chosen}}));
        }
}

// Where thousands of blocks share the band's pixel columns, the paint draws in each column only
// the blocks that can show there: a press in any column takes one of them, as selecting it
// changes what that column shows.
TEST_F(SequenceViewPointerTest, APressInAnyColumnTakesABlockDrawnThere)
{
    for (const auto& size : {sizes[3], sizes[4]})
    {
        SCOPED_TRACE(size.name);
        show(size);
        const auto unselected = harness.snapshot();
        std::vector<int> unchanged;
        for (int x = 16; x < contentRight; ++x)
        {
            view.selectedIndex = -1;
            selected.clear();
            harness.click({x, 60});
            ASSERT_EQ(selected.size(), 1u) << "at " << x;
            // Above where the selected block's panel floats.
            if (samePicture(harness.snapshot().getClippedImage({x, 44, 1, 56}),
                            unselected.getClippedImage({x, 44, 1, 56})))
                unchanged.push_back(x);
        }
        EXPECT_EQ(unchanged, std::vector<int>{}) << "selecting the block a press took there";
    }
}

} // namespace

// The timeline at the lengths the program's own edits and its saved states reach: its layout is
// worked out once per progression and its questions are answered by a search, and every answer
// must still be the one the plain rules give (the block drawn last under a point, the formulas of
// a block's place, the walks of a drag), while a paint draws only what can show.
#include "ComponentHarness.h"
#include "DrawnTimeline.h"
#include "EditorFixture.h"

#include "core/ChordVoicing.h"
#include "support/LargeProgressions.h"
#include "ui/SequenceView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

using namespace lumvey;
using namespace lumvey::test;

namespace
{

using DragMode = SequenceView::DragMode;

// A view that can also draw every block in view through the graphics context, the picture the
// thinned paint must give.
class ScaleView : public SequenceView
{
public:
    using SequenceView::paintsEveryBlock;
};

constexpr int viewWidth = 984;
constexpr int viewHeight = 150;

std::shared_ptr<const Sequence> shared(Sequence sequence)
{
    return std::make_shared<const Sequence>(std::move(sequence));
}

// Steps of a long progression moved to where the program's own edits would not put them: some
// start before earlier ones, overlap them, or last 64 beats over many short ones.
std::shared_ptr<const Sequence> unorderedProgression(int steps)
{
    auto sequence = largeProgression(steps, ticksPerBeat);
    std::mt19937 random(99);
    for (int i = 0; i < steps / 10; ++i)
    {
        auto& step = sequence.steps[random() % sequence.steps.size()];
        step.start = Beats{static_cast<std::int32_t>(random() % (steps * ticksPerBeat))};
        if (i % 7 == 0)
            step.duration = Beats{64 * ticksPerBeat};
    }
    return shared(std::move(sequence));
}

struct ViewState
{
    const char* name;
    int zoom;
    double scrollFraction; // of the whole length
};

const ViewState viewStates[] = {
    {"fitted", 0, 0.0},
    {"zoomed in part of the way, near the start", 2, 0.05},
    {"zoomed in all the way, half-way along", SequenceView::maxZoomLevel, 0.5},
    {"zoomed in all the way, at the end", SequenceView::maxZoomLevel, 1.0},
};

class SequenceViewScaleTest : public ::testing::Test
{
protected:
    void show(std::shared_ptr<const Sequence> sequence, const ViewState& state)
    {
        view.sequence = std::move(sequence);
        harness.mount(view, viewWidth, viewHeight);
        view.zoomLevel = state.zoom;
        view.scrollBeats = view.sequence->totalBeats() * state.scrollFraction;
        view.clampScroll();
    }

    // Of the blocks whose rectangles cover any of the pixel, the one drawn last (blocks are drawn
    // in index order and clipped to the content), from every block's rectangle worked out
    // beforehand.
    static int drawnBlockAt(const std::vector<juce::Rectangle<float>>& blocks, juce::Point<int> at)
    {
        if (at.x < 16 || at.x >= 16 + 900)
            return -1;
        for (auto i = blocks.size(); i-- > 0;)
            if (coversPixel(blocks[i], at))
                return static_cast<int>(i);
        return -1;
    }

    std::vector<juce::Rectangle<float>> everyBlock() const
    {
        std::vector<juce::Rectangle<float>> blocks;
        for (int i = 0; i < static_cast<int>(view.sequence->steps.size()); ++i)
            blocks.push_back(view.blockBoundsFor(i));
        return blocks;
    }

    void expectHitTestingAsAScan(const char* what)
    {
        SCOPED_TRACE(what);
        const auto blocks = everyBlock();
        for (const int y : {39, 40, 90, 141, 142})
            for (int x = 0; x < viewWidth; ++x)
            {
                const int expected = drawnBlockAt(blocks, {x, y});
                ASSERT_EQ(view.blockIndexAt({x, y}), expected) << "at " << x << ", " << y;
            }
    }

    ComponentHarness harness;
    ScaleView view;
};

TEST_F(SequenceViewScaleTest, BlockPlacesFollowTheFormulas)
{
    for (const auto& sequence : {shared(largeProgression(2'731)), unorderedProgression(3'000)})
        for (const auto& state : viewStates)
        {
            SCOPED_TRACE(state.name);
            show(sequence, state);
            const Sequence& seq = *view.sequence;
            EXPECT_EQ(view.layoutTotalBeats(), seq.totalBeats());
            const float ppb = view.pixelsPerBeat();
            for (int i = 0; i < static_cast<int>(seq.steps.size()); i += 37)
            {
                const double length = seq.steps[static_cast<std::size_t>(i)].duration.beats();
                const juce::Rectangle<float> expected{
                    static_cast<float>(16 + (seq.stepStartBeat(i) - view.scrollBeats) * ppb), 40.0f,
                    std::max(static_cast<float>(length * ppb) - 4.0f, 10.0f), 102.0f};
                EXPECT_EQ(view.blockBoundsFor(i), expected) << "step " << i;
            }
        }
}

// The most a saved state holds: a few places along it, against the sequence's own queries.
TEST_F(SequenceViewScaleTest, TheLongestProgressionIsPlacedAsItsOwnQueriesPlaceIt)
{
    show(shared(largeProgression(99'967)), viewStates[2]);
    const Sequence& seq = *view.sequence;
    EXPECT_EQ(view.layoutTotalBeats(), seq.totalBeats());
    for (const int i : {0, 1, 49'982, 49'983, 50'000, 99'966})
        EXPECT_EQ(view.blockBoundsFor(i).getX(),
                  static_cast<float>(16 + (seq.stepStartBeat(i) - view.scrollBeats) *
                                              view.pixelsPerBeat()));
    const auto block = view.blockBoundsFor(50'000);
    EXPECT_EQ(view.blockIndexAt(block.getCentre().toInt()),
              drawnBlockAt(everyBlock(), block.getCentre().toInt()));
}

TEST_F(SequenceViewScaleTest, HitTestingFindsTheBlockDrawnLast)
{
    for (const auto& sequence : {shared(largeProgression(2'731)), unorderedProgression(3'000)})
        for (const auto& state : viewStates)
        {
            show(sequence, state);
            expectHitTestingAsAScan(state.name);
        }
}

TEST_F(SequenceViewScaleTest, HitTestingFollowsABlockBeingDraggedAndResized)
{
    for (const auto& sequence : {shared(largeProgression(2'731)), unorderedProgression(3'000)})
    {
        show(sequence, viewStates[2]);
        const int count = static_cast<int>(view.sequence->steps.size());
        const int dragged = count / 2;

        // As a press on the block leaves the view, without looking for a pixel only it covers.
        view.hold = SequenceView::Hold{view.sequence, view.pixelsPerBeat(), view.scrollBeats};
        view.dragIndex = dragged;
        view.dragMode = DragMode::Move;
        // Moved into the middle of the view, over other blocks.
        view.previewStart =
            Beats{static_cast<std::int32_t>(std::lround(view.xToBeat(500.0f) * ticksPerBeat))};
        expectHitTestingAsAScan("moving");

        view.dragMode = DragMode::Resize;
        view.previewLength = Beats{40 * ticksPerBeat};
        expectHitTestingAsAScan("resizing");
        view.dragMode = DragMode::None;
        view.dragIndex = -1;
        view.hold.reset();
    }
}

// Moves and resizes at a long progression, as the pointer drags them, against the rules' own walks
// over the progression's steps, with the beats under the pointer read off the drawn picture. (A
// few long chords among 3,000 short ones give room to take hold of a block in the middle.)
TEST_F(SequenceViewScaleTest, DragsLandWhereThePlainRulesPutThem)
{
    auto sequence = largeProgression(3'000, ticksPerBeat);
    for (int i = 1'400; i < 1'420; ++i)
        sequence.steps[static_cast<std::size_t>(i)].duration = Beats{64 * ticksPerBeat};
    show(shared(std::move(sequence)), viewStates[0]);
    view.zoomLevel = SequenceView::maxZoomLevel;
    view.scrollBeats = view.sequence->stepStartBeat(1'405);
    view.clampScroll();
    const auto picture = DrawnTimeline::of(view);
    std::optional<std::pair<int, Beats>> moved, resized;
    view.onMoveStep = [&](int index, Beats start)
    {
        moved = {index, start};
    };
    view.onResizeStep = [&](int index, Beats length)
    {
        resized = {index, length};
    };

    // Pressed in the middle of a long block, dragged to the right.
    const juce::Point<int> press{static_cast<int>(picture.block(1'406).getCentreX()), 90};
    const int held = picture.blockAt(press);
    ASSERT_EQ(held, 1'406);
    for (const int x : {press.x + 40, press.x + 160, press.x + 330, 880, 20})
    {
        SCOPED_TRACE(x);
        moved.reset();
        harness.dragInSteps(press, {x, 90}, 40);
        ASSERT_TRUE(moved.has_value());
        EXPECT_EQ(moved->first, held);
        EXPECT_EQ(moved->second.ticks,
                  picture.movedTicks(held, static_cast<float>(press.x), static_cast<float>(x)));
    }

    // Resized from the handle of a block in view: at most up to the next start, and 64 beats.
    const int stretched = 1'408;
    const juce::Point<int> handle{static_cast<int>(picture.block(stretched).getRight()) - 2, 90};
    ASSERT_TRUE(picture.isOnResizeHandle(stretched, handle));
    for (const int x : {handle.x - 30, handle.x + 5, handle.x + 200})
    {
        SCOPED_TRACE(x);
        resized.reset();
        harness.dragInSteps(handle, {x, 90}, 40);
        ASSERT_TRUE(resized.has_value());
        EXPECT_EQ(resized->first, stretched);
        EXPECT_EQ(
            resized->second.ticks,
            picture.resizedTicks(stretched, static_cast<float>(handle.x), static_cast<float>(x)));
    }
}

// Every block in view that a paint leaves out lies under a chord drawn after it whose left edge is
// in the same pixel column and whose right edge is as far right: nothing of it shows but part of
// that column.
TEST_F(SequenceViewScaleTest, APaintLeavesOutOnlyBlocksThatCannotShow)
{
    for (const auto& sequence : {shared(largeProgression(2'731)), unorderedProgression(3'000),
                                 shared(largeProgression(10'923))})
        for (const auto& state : viewStates)
        {
            SCOPED_TRACE(state.name);
            show(sequence, state);
            const auto& drawn = view.blocksToPaint();
            ASSERT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
            std::vector<bool> isDrawn(view.sequence->steps.size());
            for (const int i : drawn)
                isDrawn[static_cast<std::size_t>(i)] = true;

            const auto blocks = everyBlock();
            const auto inView = [](juce::Rectangle<float> r)
            {
                return r.getX() < 16.0f + 900.0f && r.getRight() > 16.0f;
            };
            // The drawn chords of each pixel column, latest first.
            std::map<int, std::vector<int>> drawnChords;
            for (auto i = drawn.rbegin(); i != drawn.rend(); ++i)
                if (view.sequence->steps[static_cast<std::size_t>(*i)].chord)
                    drawnChords[static_cast<int>(std::floor(blocks[*i].getX()))].push_back(*i);

            for (std::size_t i = 0; i < blocks.size(); ++i)
            {
                if (!inView(blocks[i]))
                {
                    EXPECT_FALSE(isDrawn[i]) << "step " << i << " is out of view";
                    continue;
                }
                if (isDrawn[i])
                    continue;
                const auto& column = drawnChords[static_cast<int>(std::floor(blocks[i].getX()))];
                const bool covered =
                    std::any_of(column.begin(), column.end(),
                                [&](int later) {
                                    return later > static_cast<int>(i) &&
                                           blocks[later].getRight() >= blocks[i].getRight();
                                });
                EXPECT_TRUE(covered) << "step " << i << " is left out but would show";
            }
            // At most one chord for each pixel column, and the rests over it.
            EXPECT_LE(drawn.size(), 2 * (900u + 12u));
        }
}

struct PictureCase
{
    const char* name;
    const char* screenshot;
    int steps;
    int zoom;
    float scale;
    theme::Mode theme = theme::Mode::Dark;
};

// Blocks at least a pixel apart, the narrowest drawn from pictures, in every state a block shows:
// the picture is the one drawing every block gives, to within the rounding of a block's place to
// an eighth of a pixel.
TEST_F(SequenceViewScaleTest, ThePictureIsTheOneDrawingEveryBlockGives)
{
    const PictureCase cases[] = {
        {"300 chords fitted, three pixels apart", "300-fitted", 300, 0, 1.0f},
        {"300 chords fitted, on a display of two pixels a point", "300-fitted-2x", 300, 0, 2.0f},
        {"2,731 chords zoomed in, two and a half pixels apart", "2731-zoomed", 2'731, 5, 1.0f},
        {"2,731 chords zoomed in, in the Light theme after the Dark", "2731-zoomed-light", 2'731, 5,
         1.0f, theme::Mode::Light},
        {"2,731 chords zoomed in, at one and a half pixels a point", "2731-zoomed-1.5x", 2'731, 5,
         1.5f},
        {"32 chords, wide enough for their names", "32-fitted", 32, 0, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        harness.switchTheme(c.theme);
        show(shared(largeProgression(c.steps)), {"", c.zoom, 0.4});
        // Selected, hovered, sounding and playing, with the pointer on a block's handle.
        view.selectedIndex = view.blockIndexAt({450, 90});
        const auto hovered = view.blockBoundsFor(view.blockIndexAt({300, 90}));
        harness.mouseMove({static_cast<int>(hovered.getRight()) - 2, 90});
        view.isPlaying = true;
        view.playheadBeat = view.xToBeat(600.0f);
        view.playheadStep = view.blockIndexAt({600, 90});

        view.paintsEveryBlock = true;
        const auto expected = harness.snapshot(c.scale);
        view.paintsEveryBlock = false;
        const auto painted = harness.snapshot(c.scale);
        writeScreenshot(painted, juce::String("timeline-scale-") + c.screenshot);

        double total = 0.0;
        int far = 0;
        const int pixels = expected.getWidth() * expected.getHeight();
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                const auto a = expected.getPixelAt(x, y), b = painted.getPixelAt(x, y);
                const int difference = std::max({std::abs(a.getRed() - b.getRed()),
                                                 std::abs(a.getGreen() - b.getGreen()),
                                                 std::abs(a.getBlue() - b.getBlue())});
                total += difference;
                far += difference > 24 ? 1 : 0;
            }
        EXPECT_LT(total / pixels, 1.5) << "mean difference";
        EXPECT_LT(far, pixels / 1000) << "pixels that differ by more than 24";
    }
}

// At a hundred steps to a pixel the band is still filled from end to end, by a block for each
// pixel column.
TEST_F(SequenceViewScaleTest, TheLongestProgressionFillsTheBandFromADrawingOfItsColumns)
{
    show(shared(largeProgression(99'967)), viewStates[0]);
    view.selectedIndex = 50'000;
    EXPECT_LE(view.blocksToPaint().size(), 2 * (900u + 12u));
    const auto image = harness.snapshot();
    writeScreenshot(image, "timeline-scale-99967-fitted");
    const auto panel = theme::palette().panel;
    int bare = 0;
    for (int x = 20; x < 910; ++x)
        bare += sameColour(pixelAt(image, x, 60), panel) ? 1 : 0;
    EXPECT_EQ(bare, 0);
}

TEST_F(SequenceViewScaleTest, RulerLinesAndBarNumbersStayApartAndReachTheEdge)
{
    struct Case
    {
        const char* name;
        int steps;
        int zoom;
        bool everyBarNumbered;
    };
    const Case cases[] = {
        {"32 bars", 32, 0, true},
        {"64 bars", 64, 0, false},
        {"2,731 chords of 64 beats", 2'731, 0, false},
        {"10,923 chords of 16 beats", 10'923, 0, false},
        {"10,923 chords of 16 beats, zoomed in", 10'923, 5, false},
        {"99,967 one-beat chords", 99'967, 0, false},
    };
    const auto font = theme::fonts::sansSerif(9.5f, true, 0.13f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        show(shared(largeProgression(c.steps)), {"", c.zoom, 0.5});
        const auto marks = view.rulerMarks();
        ASSERT_FALSE(marks.empty());
        const double ppb = view.pixelsPerBeat();
        const double bar = view.sequence->timeSignature.beatsPerBar();

        // The ruler reaches the view's right-hand edge, however many beats a pixel holds.
        EXPECT_GE(view.beatToX(marks.back().beat), 16.0f + 900.0f - 64.0f);
        std::optional<double> lastNumbered;
        int numbered = 0;
        for (std::size_t m = 0; m < marks.size(); ++m)
        {
            if (m > 0)
            {
                EXPECT_GE((marks[m].beat - marks[m - 1].beat) * ppb, 5.99);
            }
            // Where a number would start, and whether it would show whole.
            const float left = std::trunc(view.beatToX(marks[m].beat)) + 3.0f;
            const auto showsWhole = [&](const juce::String& number)
            {
                return left >= 16.0f && left + font.getStringWidthFloat(number) <= 16.0f + 900.0f;
            };
            if (marks[m].number.isEmpty())
            {
                const juce::String wouldRead(static_cast<std::int64_t>(marks[m].beat / bar) + 1);
                EXPECT_FALSE(c.everyBarNumbered && marks[m].isBar && showsWhole(wouldRead));
                continue;
            }
            ++numbered;
            EXPECT_TRUE(marks[m].isBar);
            EXPECT_TRUE(showsWhole(marks[m].number)); // neither edge of the content cuts it
            EXPECT_EQ(marks[m].number,
                      juce::String(static_cast<std::int64_t>(marks[m].beat / bar) + 1));
            if (lastNumbered)
            {
                const double apart = (marks[m].beat - *lastNumbered) * ppb;
                EXPECT_GE(apart, font.getStringWidthFloat(marks[m].number) + 3.0);
            }
            lastNumbered = marks[m].beat;
        }
        EXPECT_GE(numbered, 3);
        EXPECT_LE(marks.size(), 900u / 6u + 3u);
    }
}

// A bar number cut by an edge of the content would read as another bar's ("24" for bar 24577): one
// that does not fit whole is left out, while its line stays.
TEST_F(SequenceViewScaleTest, ABarNumberThatWouldBeCutIsLeftOut)
{
    show(shared(largeProgression(64)), {"", SequenceView::maxZoomLevel, 0.0});
    const double ppb = view.pixelsPerBeat();
    ASSERT_GT(ppb * 4.0, 100.0); // every bar numbered
    const auto numberOf = [&](int bar) -> std::optional<juce::String>
    {
        for (const auto& mark : view.rulerMarks())
            if (mark.isBar && std::abs(mark.beat - (bar - 1) * 4.0) < 1e-6)
                return mark.number;
        return std::nullopt;
    };

    // Bar 25's line 11 px inside the right-hand edge: its number would run past it.
    view.scrollBeats = 24 * 4.0 - (905.0 - 16.0) / ppb;
    EXPECT_EQ(numberOf(25), juce::String());
    EXPECT_EQ(numberOf(24), juce::String("24"));

    // Its line 6 px left of the content: the number would start before the content does.
    view.scrollBeats = 24 * 4.0 + 6.0 / ppb;
    EXPECT_EQ(numberOf(25), juce::String());
    EXPECT_EQ(numberOf(26), juce::String("26"));
    // Its line just inside: the number shows.
    view.scrollBeats = 24 * 4.0 - 1.0 / ppb;
    EXPECT_EQ(numberOf(25), juce::String("25"));
}

// Whatever changes the progression or the view, the timeline's geometry is the one the progression
// shown now gives, never the one before.
TEST(SequenceViewScale, TheLayoutFollowsEveryChangeOfTheProgressionAndTheView)
{
    EditorFixture fixture;
    auto& processor = *fixture.processor;
    auto& view = fixture.editor->sequenceView;
    const auto expectLayoutOf = [&](const char* change)
    {
        SCOPED_TRACE(change);
        const auto shown = processor.currentSequence();
        ASSERT_EQ(view.sequence, shown);
        const Sequence& seq = *shown;
        EXPECT_EQ(view.layoutTotalBeats(), seq.totalBeats());
        const float ppb = view.pixelsPerBeat();
        const int count = static_cast<int>(seq.steps.size());
        for (const int i : {0, count / 2, count - 1})
            EXPECT_EQ(view.blockBoundsFor(i).getX(),
                      static_cast<float>(16 + (seq.stepStartBeat(i) - view.scrollBeats) * ppb));
        // A pixel of the band: the block drawn last in it, by a walk over every block.
        const juce::Point<int> at{view.getWidth() / 2, 90};
        int drawn = -1;
        for (int i = count - 1; i >= 0 && drawn < 0; --i)
            if (coversPixel(view.blockBoundsFor(i), at))
                drawn = i;
        EXPECT_EQ(view.blockIndexAt(at), drawn);
    };

    // Room to grow: chords of 16 beats.
    ASSERT_TRUE(processor.setSequence(largeProgression(2'731, 16 * ticksPerBeat), false));
    expectLayoutOf("a new progression");
    ASSERT_GE(processor.duplicateStepAt(1'000), 0);
    expectLayoutOf("an edit");
    processor.undo();
    expectLayoutOf("undo");
    processor.redo();
    expectLayoutOf("redo");

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    ASSERT_TRUE(processor.setSequence(largeProgression(10'923), false));
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_EQ(processor.currentSequence()->steps.size(), 2'732u);
    expectLayoutOf("a restored state");

    GenerationController::Outcome outcome;
    outcome.sequence = largeProgression(5'000);
    outcome.label = "Built-in";
    processor.applyOutcome(outcome);
    expectLayoutOf("a generation result");

    view.zoomIn();
    view.zoomIn();
    expectLayoutOf("zoom");
    view.mouseWheelMove(
        juce::MouseEvent(
            juce::Desktop::getInstance().getMainMouseSource(), {400.0f, 90.0f}, {},
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &view, &view, juce::Time::getCurrentTime(),
            {400.0f, 90.0f}, juce::Time::getCurrentTime(), 1, false),
        juce::MouseWheelDetails{0.0f, -1.0f, false, false, false});
    EXPECT_GT(view.scrollBeats, 0.0);
    expectLayoutOf("scroll");
    fixture.editor->setSize(1400, 800);
    expectLayoutOf("a wider window");
}

} // namespace

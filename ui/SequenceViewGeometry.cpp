#include "ui/SequenceView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace lumvey
{

namespace
{
// 68 px stay free on the right of the beat axis for the zoom buttons.
constexpr int axisRightMargin = 68;
constexpr float zoomFactor = 1.55f;
// Pixel distances are turned back into beats at the scale the blocks are drawn at; this floor
// only keeps a view without width from dividing by zero. Every progression the program holds
// is drawn at more pixels per beat than this, in a view of a single pixel.
constexpr float leastPixelsPerBeat = 1.0e-6f;

constexpr int actionCount = 5;
constexpr float actionWidth = 24.0f;
constexpr float actionHeight = 22.0f;
constexpr float editWidth = 38.0f;
// So many rests over one another let nothing under them show any more (each lets through at most
// 84 %: 40 of them, less than one 255th).
constexpr int mostLayersSeenThrough = 40;

// The pixel whose top left corner a pointer position names.
juce::Rectangle<float> pixelOf(juce::Point<int> point)
{
    return {static_cast<float>(point.x), static_cast<float>(point.y), 1.0f, 1.0f};
}
} // namespace

bool SequenceView::hasSteps() const
{
    return sequence != nullptr && !sequence->steps.empty();
}

int SequenceView::contentWidth() const
{
    return std::max(getWidth() - axisLeft - axisRightMargin, 0);
}

const SequenceView::Hold* SequenceView::activeHold() const
{
    if (!hold || sequence == nullptr)
        return nullptr;
    // Compared by owner, as the view's caches compare snapshots: one let go of since cannot be
    // mistaken for a later one made at its address.
    const auto& pressed = hold->sequence;
    const bool same = !pressed.owner_before(sequence) && !sequence.owner_before(pressed);
    return same ? &*hold : nullptr;
}

int SequenceView::heldStep() const
{
    // The index is the press's, on the progression it found: valid for as long as that is shown.
    return activeHold() != nullptr ? dragIndex : -1;
}

int SequenceView::draggedStep() const
{
    return dragMode != DragMode::None ? heldStep() : -1;
}

SequenceView::DragMode SequenceView::activeDragMode() const
{
    return draggedStep() >= 0 ? dragMode : DragMode::None;
}

float SequenceView::pixelsPerBeat() const
{
    if (const auto* held = activeHold())
        return held->pixelsPerBeat;
    return ownPixelsPerBeat();
}

double SequenceView::shownScrollBeats() const
{
    if (const auto* held = activeHold())
        return held->scrollBeats;
    return scrollBeats;
}

float SequenceView::ownPixelsPerBeat() const
{
    // Asked for by every block on every paint: the powers are worked out once.
    static const auto magnifications = []
    {
        std::array<float, maxZoomLevel + 1> powers{};
        for (int level = 0; level <= maxZoomLevel; ++level)
            powers[static_cast<size_t>(level)] = std::pow(zoomFactor, static_cast<float>(level));
        return powers;
    }();
    return magnifications[static_cast<size_t>(std::clamp(zoomLevel, 0, maxZoomLevel))] *
           static_cast<float>(contentWidth()) /
           static_cast<float>(std::max(layoutTotalBeats(), 0.001));
}

float SequenceView::beatToX(double beat) const
{
    return static_cast<float>(axisLeft + (beat - shownScrollBeats()) * pixelsPerBeat());
}

float SequenceView::pointerPixelsPerBeat() const
{
    return std::max(pixelsPerBeat(), leastPixelsPerBeat);
}

double SequenceView::xToBeat(float x) const
{
    // In double precision, as x(beat) is worked out: the exact inverse of the drawn position.
    return shownScrollBeats() + (x - axisLeft) / static_cast<double>(pointerPixelsPerBeat());
}

double SequenceView::visibleSpanBeats() const
{
    return contentWidth() / static_cast<double>(pointerPixelsPerBeat());
}

double SequenceView::snapUnit() const
{
    const float ppb = pixelsPerBeat();
    if (ppb >= 96.0f)
        return 0.25;
    if (ppb >= 48.0f)
        return 0.5;
    if (ppb >= 24.0f)
        return 1.0;
    return sequence != nullptr ? sequence->timeSignature.beatsPerBar() : 4.0;
}

const SequenceView::Layout& SequenceView::layout() const
{
    return layoutCache.get(sequence,
                           [this]
                           {
                               auto timeline =
                                   sequence != nullptr ? timelineOf(*sequence) : SequenceTimeline{};
                               auto index = indexOf(timeline);
                               return Layout{std::move(timeline), std::move(index)};
                           });
}

double SequenceView::layoutStart(int index) const
{
    return layout().timeline.starts[static_cast<size_t>(index)];
}

double SequenceView::layoutTotalBeats() const
{
    // Not lengthened for a step dragged past the end: the drag is read and drawn at the scale and
    // scroll of its press, and the view takes the new length with the edited progression.
    return sequence != nullptr ? layout().timeline.totalBeats : 0.0;
}

juce::Rectangle<float> SequenceView::blockBoundsFor(int index) const
{
    if (sequence == nullptr || index < 0 || index >= static_cast<int>(sequence->steps.size()))
        return {};

    const DragMode mode = index == draggedStep() ? dragMode : DragMode::None;
    const double start = mode == DragMode::Move ? previewStart.beats() : layoutStart(index);
    const double length = mode == DragMode::Resize
                              ? previewLength.beats()
                              : sequence->steps[static_cast<size_t>(index)].duration.beats();

    // Blocks are 4 px shorter than their span (a gap between neighbours), never under 10 px.
    const float width =
        std::max(static_cast<float>(length * pixelsPerBeat()) - 4.0f, minimumBlockWidth);
    const float height = static_cast<float>(std::max(getHeight() - 48, 0));
    return {beatToX(start), static_cast<float>(blockTop), width, height};
}

bool SequenceView::isActionEnabled(StepAction action, int index) const
{
    if (sequence == nullptr)
        return false;
    const int count = static_cast<int>(sequence->steps.size());
    if (index < 0 || index >= count)
        return false;

    switch (action)
    {
    case StepAction::MoveEarlier:
        return index > 0;
    case StepAction::MoveLater:
        return index < count - 1;
    case StepAction::Duplicate:
    case StepAction::InsertRest:
        return true;
    case StepAction::Delete:
        return count > 1;
    }
    return false;
}

SequenceView::SelectionControls SequenceView::selectionControlsFor(int index) const
{
    SelectionControls controls;
    if (sequence == nullptr || index < 0 || index >= static_cast<int>(sequence->steps.size()) ||
        index != selectedIndex || activeDragMode() != DragMode::None)
        return controls;

    const auto block = blockBoundsFor(index);
    if (!liesInContent(block))
        return controls;

    const bool isChord = sequence->steps[static_cast<size_t>(index)].chord.has_value();
    const float x = block.getX(), y = block.getY(), bw = block.getWidth(), bh = block.getHeight();

    juce::Rectangle<float> inlineEdit;
    if (isChord && bw >= 70.0f)
        inlineEdit = {x + bw - 56.0f, y + 8.0f, editWidth, 20.0f};

    // The inline grid: as many 27 px columns as the block holds, rows stacked from the bottom.
    const int columns = static_cast<int>(std::floor((std::max(bw - 32.0f, 0.0f) + 3.0f) / 27.0f));
    if (columns >= 1)
    {
        const int rows = (actionCount + columns - 1) / columns;
        const float top = y + bh - 8.0f - 22.0f * rows - 3.0f * (rows - 1);
        const bool fits = top >= y + 48.0f;
        if (fits && (!isChord || !inlineEdit.isEmpty()))
        {
            controls.editButton = inlineEdit;
            for (int k = 0; k < actionCount; ++k)
                controls.actions.emplace_back(
                    static_cast<StepAction>(k),
                    juce::Rectangle<float>{x + 8.0f + static_cast<float>(k % columns) * 27.0f,
                                           top + static_cast<float>(k / columns) * 25.0f,
                                           actionWidth, actionHeight});
            return controls;
        }
    }

    // Otherwise a floating panel under (or, on tall blocks, over the bottom of) the block.
    const float panelWidth = isChord ? 184.0f : 140.0f;
    const float maxX =
        std::max(20.0f, static_cast<float>(std::max(contentWidth() - 8, 0)) + 20.0f - panelWidth);
    const float panelX = std::clamp(x + bw / 2.0f - panelWidth / 2.0f, 20.0f, maxX);
    const float panelY = std::max(y + 34.0f, y + bh - 38.0f);
    controls.panel = {panelX, panelY, panelWidth, 30.0f};

    const float innerRight = panelX + panelWidth - 4.0f;
    float cursor = panelX + 4.0f;
    const auto take = [&](float width, float gap)
    {
        const juce::Rectangle<float> item{cursor, panelY + 4.0f,
                                          std::clamp(innerRight - cursor, 0.0f, width), 22.0f};
        cursor += width + gap;
        return item;
    };
    if (isChord)
        controls.editButton = take(editWidth, 6.0f);
    for (int k = 0; k < actionCount; ++k)
        controls.actions.emplace_back(static_cast<StepAction>(k), take(actionWidth, 3.0f));
    return controls;
}

std::pair<std::size_t, std::size_t> SequenceView::blocksNear(float x0, float x1) const
{
    if (!hasSteps())
        return {0, 0};
    const auto& timeline = layout().timeline;
    const auto& index = layout().index;
    const std::size_t count = index.byStart.size();
    const double ppb = pixelsPerBeat();
    // With no width to spread over, every block sits at the axis's start.
    if (!(ppb > 0.0))
        return {0, count};

    // A block reaches from x(start) to x(start) + max(length x ppb - 4, 10); in beats, with a
    // hundredth of a pixel to spare for the rounding of the pixel positions to floats.
    const double spare = 0.01 / ppb;
    const double scroll = shownScrollBeats();
    const double from = scroll + (x0 - axisLeft) / ppb - spare;
    const double to = scroll + (x1 - axisLeft) / ppb + spare;
    const double narrowest = minimumBlockWidth / ppb;
    const auto& starts = index.sortedStarts;
    if (!index.inOrder)
    {
        // A step starting further back than the longest block reaches cannot reach in.
        const double reach = std::max(index.longestStep, narrowest);
        const auto first = std::lower_bound(starts.begin(), starts.end(), from - reach);
        const auto last = std::upper_bound(first, starts.end(), to);
        return {static_cast<std::size_t>(first - starts.begin()),
                static_cast<std::size_t>(last - starts.begin())};
    }

    // In order, the right-hand ends of the blocks rise with the index too.
    std::size_t low = 0, high = count;
    while (low < high)
    {
        const std::size_t middle = low + (high - low) / 2;
        const double reaches =
            std::max(timeline.ends[middle] - 4.0 / ppb, timeline.starts[middle] + narrowest);
        if (reaches <= from)
            low = middle + 1;
        else
            high = middle;
    }
    // The steps that start in the span follow closely: gallop to the first that starts after it.
    std::size_t stride = 1, last = low;
    while (last < count && starts[last] <= to)
    {
        last = std::min(low + stride, count);
        stride *= 2;
    }
    const auto after = std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(low),
                                        starts.begin() + static_cast<std::ptrdiff_t>(last), to);
    return {low, static_cast<std::size_t>(after - starts.begin())};
}

int SequenceView::blockIndexAt(juce::Point<int> point) const
{
    if (!hasSteps())
        return -1;
    // Blocks are drawn in the band only, clipped to the content: elsewhere the point is on none.
    const auto bandHeight = std::max(getHeight() - 48, 0);
    if (!isInContent(point) || point.y < blockTop || point.y >= blockTop + bandHeight)
        return -1;

    // Later blocks are drawn over earlier ones: the block drawn in the pixel is the latest step
    // whose rectangle covers any of it. (Where many blocks start in one pixel column, the paint
    // draws only the last of them there, as it covers the others but for slivers of that column;
    // the first of them may be the only one to hold the pixel's corner.) The dragged step's block
    // sits where the drag puts it (moved, or longer than its step), not where the search looks.
    const auto pixel = pixelOf(point);
    const int dragged = draggedStep();
    int found = dragged >= 0 && blockBoundsFor(dragged).intersects(pixel) ? dragged : -1;

    const auto& index = layout().index;
    const auto [first, last] = blocksNear(pixel.getX(), pixel.getRight());
    for (auto position = last; position-- > first;)
    {
        const int i = index.byStart[position];
        if (i <= found)
        {
            // In index order nothing earlier can be drawn over the one found.
            if (index.inOrder)
                break;
            continue;
        }
        if (i != dragged && blockBoundsFor(i).intersects(pixel))
        {
            found = i;
            if (index.inOrder)
                break;
        }
    }
    return found;
}

const std::vector<int>& SequenceView::blocksToPaint() const
{
    layout(); // a snapshot shown for the first time is laid out, and counted, first
    const PaintedBlocksKey key{layoutCache.made(), pixelsPerBeat(),  shownScrollBeats(),
                               contentWidth(),     activeDragMode(), draggedStep(),
                               previewStart,       previewLength,    paintsEveryBlock};
    if (paintedBlocksKey != key)
    {
        findBlocksToPaint(paintedBlocks);
        paintedBlocksKey = key;
    }
    return paintedBlocks;
}

void SequenceView::findBlocksToPaint(std::vector<int>& shown) const
{
    shown.clear();
    if (!hasSteps())
        return;
    const auto& index = layout().index;
    const auto left = static_cast<float>(axisLeft);
    const auto right = static_cast<float>(axisLeft + contentWidth());
    const auto inView = [&](int i)
    {
        return liesInContent(blockBoundsFor(i));
    };
    const int dragged = draggedStep();
    // A chord's block hides what lies under it; a rest's lets it show through. (A block fading
    // in counts as it will be once it has.)
    const auto hides = [&](int i)
    {
        return i != dragged && sequence->steps[static_cast<size_t>(i)].chord.has_value();
    };
    const auto columnOf = [&](int i)
    {
        return std::floor(beatToX(layoutStart(i)));
    };

    const auto [first, last] = blocksNear(left, right);
    if (index.inOrder && !paintsEveryBlock)
    {
        // Of the blocks whose left edges share a pixel column, the last covers all the others
        // but for part of that column, as both the ends and the starts rise with the index.
        // Through rests the ones before show, down to the last chord.
        const auto& starts = index.sortedStarts;
        const double ppb = pixelsPerBeat();
        const double scroll = shownScrollBeats();
        for (std::size_t i = first; i < last;)
        {
            const float column = columnOf(static_cast<int>(i));
            std::size_t k = last - 1;
            if (ppb > 0.0)
            {
                const double columnEnd = scroll + (column + 1.0 - axisLeft) / ppb;
                const auto from = starts.begin() + static_cast<std::ptrdiff_t>(i);
                const auto to = starts.begin() + static_cast<std::ptrdiff_t>(last);
                k = static_cast<std::size_t>(std::upper_bound(from, to, columnEnd) -
                                             starts.begin());
                k = std::max(k, i + 1) - 1;
            }
            // The pixel positions are rounded as floats: settle on the column they give.
            while (k > i && columnOf(static_cast<int>(k)) > column)
                --k;
            while (k + 1 < last && columnOf(static_cast<int>(k + 1)) <= column)
                ++k;

            const auto before = shown.size();
            int seeThrough = 0;
            for (std::size_t j = k + 1; j-- > i;)
            {
                const int step = static_cast<int>(j);
                if (step != dragged && inView(step))
                    shown.push_back(step);
                if (hides(step) || ++seeThrough >= mostLayersSeenThrough)
                    break;
            }
            std::reverse(shown.begin() + static_cast<std::ptrdiff_t>(before), shown.end());
            i = k + 1;
        }
    }
    else
    {
        struct Candidate
        {
            float column;
            int index;
            float right;
        };
        std::vector<Candidate> candidates;
        for (auto position = first; position < last; ++position)
        {
            const int i = index.byStart[position];
            if (i == dragged || !inView(i))
                continue;
            const auto block = blockBoundsFor(i);
            candidates.push_back({std::floor(block.getX()), i, block.getRight()});
        }
        // Within a column, a block is covered where a later chord reaches at least as far right.
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b)
                  { return a.column < b.column || (a.column == b.column && a.index > b.index); });
        float reach = 0.0f;
        int seeThrough = 0;
        for (std::size_t c = 0; c < candidates.size(); ++c)
        {
            const auto& candidate = candidates[c];
            if (c == 0 || candidate.column != candidates[c - 1].column)
            {
                reach = -std::numeric_limits<float>::infinity();
                seeThrough = 0;
            }
            const bool opaque = hides(candidate.index);
            if (paintsEveryBlock ||
                (candidate.right > reach && (opaque || seeThrough < mostLayersSeenThrough)))
            {
                shown.push_back(candidate.index);
                seeThrough += opaque ? 0 : 1;
            }
            if (opaque)
                reach = std::max(reach, candidate.right);
        }
        std::sort(shown.begin(), shown.end());
    }

    if (dragged >= 0 && inView(dragged))
        shown.insert(std::lower_bound(shown.begin(), shown.end(), dragged), dragged);
}

bool SequenceView::isInResizeZone(juce::Rectangle<float> block, juce::Point<int> point)
{
    if (!block.intersects(pixelOf(point)))
        return false;
    const float zone = std::clamp(block.getWidth() / 2.0f, 8.0f, 16.0f);
    return static_cast<float>(point.x) >= std::trunc(block.getRight() - zone);
}

bool SequenceView::liesInContent(juce::Rectangle<float> block) const
{
    return block.getX() < static_cast<float>(axisLeft + contentWidth()) &&
           block.getRight() > static_cast<float>(axisLeft);
}

bool SequenceView::isInContent(juce::Point<int> point) const
{
    return point.x >= axisLeft && point.x < axisLeft + contentWidth();
}

std::optional<SequenceView::StepAction> SequenceView::actionAt(const SelectionControls& controls,
                                                               juce::Point<int> point) const
{
    // The buttons of a block scrolled partly out of view are cut off with it.
    if (!isInContent(point))
        return std::nullopt;
    for (const auto& [action, bounds] : controls.actions)
        if (bounds.contains(point.toFloat()))
            return action;
    return std::nullopt;
}

void SequenceView::clampScroll()
{
    if (sequence == nullptr || zoomLevel == 0)
    {
        scrollBeats = 0.0;
        return;
    }
    // At the view's own scale: a holding press draws at its own until the release.
    const double span =
        contentWidth() / static_cast<double>(std::max(ownPixelsPerBeat(), leastPixelsPerBeat));
    const double maxScroll = std::max(layoutTotalBeats() - span, 0.0);
    scrollBeats = std::clamp(scrollBeats, 0.0, maxScroll);
}

void SequenceView::zoomTo(int level, double anchorX)
{
    if (activeHold() != nullptr)
        return;
    // Keep the beat under the anchor where it is.
    const double anchorBeat = scrollBeats + anchorX / pointerPixelsPerBeat();
    zoomLevel = std::clamp(level, 0, maxZoomLevel);
    scrollBeats = anchorBeat - anchorX / pointerPixelsPerBeat();
    clampScroll();
    updateZoomButtons();
    repaint();
}

void SequenceView::zoomIn()
{
    zoomTo(zoomLevel + 1, contentWidth() / 2.0);
}

void SequenceView::zoomOut()
{
    zoomTo(zoomLevel - 1, contentWidth() / 2.0);
}

void SequenceView::zoomFit()
{
    // At zoom level 0 the scroll is 0.
    zoomTo(0, 0.0);
}

void SequenceView::updateZoomButtons()
{
    zoomOutButton.setEnabled(zoomLevel > 0);
    zoomInButton.setEnabled(zoomLevel < maxZoomLevel);
}

void SequenceView::resized()
{
    const int w = getWidth(), h = getHeight();
    const int b = std::max(w - 16, 0);
    const int s1 = std::min(b, 28);
    zoomInButton.setBounds(b - s1 + 8, 0, s1, std::min(h, 28));
    const int b2 = b - s1 - std::min(b - s1, 2);
    const int s2 = std::min(b2, 28);
    zoomOutButton.setBounds(b2 - s2 + 8, 0, s2, std::min(h, 28));
    clampScroll();
}

} // namespace lumvey

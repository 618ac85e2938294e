#include "ui/SequenceView.h"

#include <algorithm>
#include <cmath>

namespace lumvey
{

namespace
{
// The beat axis starts 16 px in; 68 px stay free on the right for the zoom buttons.
constexpr int axisLeft = 16;
constexpr int axisRightMargin = 68;
constexpr float blockTop = 40.0f;
constexpr float zoomFactor = 1.55f;

constexpr int actionCount = 5;
constexpr float actionWidth = 24.0f;
constexpr float actionHeight = 22.0f;
constexpr float editWidth = 38.0f;
} // namespace

bool SequenceView::hasSteps() const
{
    return sequence != nullptr && !sequence->steps.empty();
}

int SequenceView::contentWidth() const
{
    return std::max(getWidth() - axisLeft - axisRightMargin, 0);
}

float SequenceView::pixelsPerBeat() const
{
    return std::pow(zoomFactor, static_cast<float>(zoomLevel)) *
           static_cast<float>(contentWidth()) /
           static_cast<float>(std::max(layoutTotalBeats(), 0.001));
}

float SequenceView::beatToX(double beat) const
{
    return static_cast<float>(axisLeft + (beat - scrollBeats) * pixelsPerBeat());
}

double SequenceView::xToBeat(float x) const
{
    return scrollBeats + (x - axisLeft) / std::max(pixelsPerBeat(), 1.0f);
}

double SequenceView::visibleSpanBeats() const
{
    return contentWidth() / std::max(pixelsPerBeat(), 1.0f);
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

double SequenceView::layoutTotalBeats() const
{
    if (sequence == nullptr)
        return 0.0;

    double total = sequence->totalBeats();
    // The axis grows while a step is dragged past the end.
    const bool dragValid = dragIndex >= 0 && dragIndex < static_cast<int>(sequence->steps.size());
    if (dragValid && dragMode == DragMode::Resize)
        total = std::max(total, sequence->stepStartBeat(dragIndex) + previewLength.beats());
    else if (dragValid && dragMode == DragMode::Move)
        total =
            std::max(total, previewStart.beats() +
                                sequence->steps[static_cast<size_t>(dragIndex)].duration.beats());
    return total;
}

juce::Rectangle<float> SequenceView::blockBoundsFor(int index) const
{
    if (sequence == nullptr || index < 0 || index >= static_cast<int>(sequence->steps.size()))
        return {};

    const bool dragged = index == dragIndex;
    const double start = dragged && dragMode == DragMode::Move ? previewStart.beats()
                                                               : sequence->stepStartBeat(index);
    const double length = dragged && dragMode == DragMode::Resize
                              ? previewLength.beats()
                              : sequence->steps[static_cast<size_t>(index)].duration.beats();

    // Blocks are 4 px shorter than their span (a gap between neighbours), never under 10 px.
    const float width = std::max(static_cast<float>(length * pixelsPerBeat()) - 4.0f, 10.0f);
    const float height = static_cast<float>(std::max(getHeight() - 48, 0));
    return {beatToX(start), blockTop, width, height};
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
        index != selectedIndex || dragMode != DragMode::None)
        return controls;

    const bool isChord = sequence->steps[static_cast<size_t>(index)].chord.has_value();
    const auto block = blockBoundsFor(index);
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

int SequenceView::blockIndexAt(juce::Point<int> point) const
{
    if (sequence == nullptr)
        return -1;
    const auto p = point.toFloat();
    for (int i = 0; i < static_cast<int>(sequence->steps.size()); ++i)
        if (blockBoundsFor(i).contains(p))
            return i;
    return -1;
}

bool SequenceView::isInResizeZone(juce::Rectangle<float> block, juce::Point<int> point)
{
    if (!block.contains(point.toFloat()))
        return false;
    const float zone = std::clamp(block.getWidth() / 2.0f, 8.0f, 16.0f);
    return static_cast<float>(point.x) >= std::trunc(block.getRight() - zone);
}

std::optional<SequenceView::StepAction> SequenceView::actionAt(const SelectionControls& controls,
                                                               juce::Point<int> point) const
{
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
    const double maxScroll = std::max(layoutTotalBeats() - visibleSpanBeats(), 0.0);
    scrollBeats = std::clamp(scrollBeats, 0.0, maxScroll);
}

void SequenceView::zoomTo(int level, double anchorX)
{
    // Keep the beat under the anchor where it is.
    const double anchorBeat = scrollBeats + anchorX / std::max(pixelsPerBeat(), 1.0f);
    zoomLevel = std::clamp(level, 0, maxZoomLevel);
    scrollBeats = anchorBeat - anchorX / std::max(pixelsPerBeat(), 1.0f);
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
    zoomLevel = 0;
    scrollBeats = 0.0;
    updateZoomButtons();
    repaint();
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

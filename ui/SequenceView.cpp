#include "ui/SequenceView.h"

#include "core/SequenceBounds.h"
#include "ui/CommandKeyName.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumvey
{

namespace
{
constexpr int timerIntervalMs = 33;
constexpr float fadeStepPerTick = 0.08f;
// A press turns into a move (or a header press into a file drag) this far from where it began.
constexpr int dragThreshold = 7;
constexpr int headerBottom = 27;
constexpr int editNotesId = 1;
constexpr int exploreId = 100;
constexpr int actionIdOffset = 2;

int truncatedDistance(juce::Point<int> a, juce::Point<int> b)
{
    return static_cast<int>(
        std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y)));
}

// Nearest multiple of the unit, halves away from zero.
double snapTo(double value, double unit)
{
    return std::round(value / unit) * unit;
}

Beats beatsToTicks(double beats)
{
    return Beats{static_cast<std::int32_t>(std::trunc(beats * ticksPerBeat + 0.5))};
}

// The label without its key hint in parentheses.
juce::String menuText(const juce::String& label)
{
    const int hint = label.indexOf(" (");
    return hint < 0 ? label : label.substring(0, hint);
}
} // namespace

const std::array<SequenceView::StepActionInfo, 5>& SequenceView::stepActions()
{
    static const std::array<StepActionInfo, 5> table{{
        {StepAction::MoveEarlier, "Move earlier", "Left"},
        {StepAction::MoveLater, "Move later", "Right"},
        {StepAction::Duplicate, "Duplicate (" + commandKeyName() + " D)", commandKeyName() + " D"},
        {StepAction::InsertRest, "Insert a rest after (R)", "R"},
        {StepAction::Delete, "Delete", "Delete"},
    }};
    return table;
}

SequenceView::SequenceView()
{
    zoomOutButton.setTooltip("Zoom out (" + commandKeyName() + " -)");
    zoomInButton.setTooltip("Zoom in (" + commandKeyName() + " +)");
    zoomOutButton.onClick = [this]
    {
        zoomOut();
    };
    zoomInButton.onClick = [this]
    {
        zoomIn();
    };
    addAndMakeVisible(zoomOutButton);
    addAndMakeVisible(zoomInButton);
    zoomOutButton.setEnabled(false);
    startTimer(timerIntervalMs);
}

SequenceView::~SequenceView() = default;

bool SequenceView::isOnZoomButton(juce::Point<int> point) const
{
    return zoomOutButton.getBounds().contains(point) || zoomInButton.getBounds().contains(point);
}

void SequenceView::mouseDown(const juce::MouseEvent& event)
{
    // A new press ends whatever an earlier one held, had its release never come: this one is
    // read at the view's own scale and scroll.
    hold.reset();
    dragMode = DragMode::None;
    dragIndex = -1;
    dragMoved = false;
    headerDragArmed = false;
    pressOpenedEditor = false;
    const auto revealing = std::exchange(revealingPress, std::nullopt);
    const auto point = event.getPosition();
    const auto pointF = point.toFloat();
    pointer = point;
    const bool menuPress = event.mods.isPopupMenu();

    // The floating panel lies over the blocks: presses on it never reach them.
    const auto selected = selectionControlsFor(selectedIndex);
    if (!selected.panel.isEmpty() && selected.panel.contains(pointF))
    {
        if (menuPress)
            return;
        if (isSecondClickOf(revealing, selectedIndex, event))
        {
            editByDoubleClick(selectedIndex);
            return;
        }
        if (selected.editButton.contains(pointF))
        {
            if (onEditStep)
                onEditStep(selectedIndex);
            return;
        }
        if (const auto action = actionAt(selected, point))
            if (isActionEnabled(*action, selectedIndex) && onStepAction)
                onStepAction(*action, selectedIndex);
        return;
    }

    const int index = blockIndexAt(point);
    if (index < 0)
    {
        if (point.y <= headerBottom && hasSteps() && !isOnZoomButton(point))
        {
            headerDragArmed = true;
            dragStart = point;
        }
        return;
    }

    if (menuPress)
    {
        selectedIndex = index;
        repaint();
        if (onSelect)
            onSelect(index);
        showStepMenu(index);
        return;
    }

    const auto controls = selectionControlsFor(index);
    if (controls.panel.isEmpty())
    {
        const bool onEditButton = controls.editButton.contains(pointF);
        const auto action = actionAt(controls, point);
        if ((onEditButton || action) && isSecondClickOf(revealing, index, event))
        {
            editByDoubleClick(index);
            return;
        }
        if (onEditButton)
        {
            if (onEditStep)
                onEditStep(index);
            return;
        }
        if (action)
        {
            if (isActionEnabled(*action, index) && onStepAction)
                onStepAction(*action, index);
            return;
        }
    }

    // Prepare a drag: a resize from the block's right-hand strip, else a move once the pointer
    // has travelled far enough.
    const Step& step = sequence->steps[static_cast<size_t>(index)];
    if (selectedIndex != index)
        revealingPress = RevealingPress{index, event.eventTime};
    selectedIndex = dragIndex = index;
    dragStart = point;
    previewLength = step.duration;
    previewStart = beatsToTicks(layoutStart(index));
    hold = Hold{sequence, ownPixelsPerBeat(), scrollBeats};
    dragMode = isInResizeZone(blockBoundsFor(index), point) ? DragMode::Resize : DragMode::None;
    // A resize takes hold of the step's end, anywhere in a strip up to 16 px wide; a move of
    // its start.
    const double heldEdge = dragMode == DragMode::Resize
                                ? layoutStart(index) + step.duration.beats()
                                : previewStart.beats();
    grabOffset = xToBeat(static_cast<float>(point.x)) - heldEdge;
    // So that the editor's shortcuts work at once.
    if (auto* parent = getParentComponent())
        parent->grabKeyboardFocus();
    repaint();
    if (onSelect)
        onSelect(index);
}

bool SequenceView::isSecondClickOf(const std::optional<RevealingPress>& revealing, int index,
                                   const juce::MouseEvent& event) const
{
    // The same rule as the framework's own double-click: strictly within the interval.
    return revealing && revealing->index == index &&
           event.eventTime - revealing->time <
               juce::RelativeTime::milliseconds(juce::MouseEvent::getDoubleClickTimeout());
}

void SequenceView::editByDoubleClick(int index)
{
    pressOpenedEditor = true;
    selectedIndex = index;
    repaint();
    if (onEditStep)
        onEditStep(index);
}

void SequenceView::mouseDrag(const juce::MouseEvent& event)
{
    const auto point = event.getPosition();
    pointer = point;
    if (headerDragArmed)
    {
        if (truncatedDistance(point, dragStart) < dragThreshold)
            return;
        headerDragArmed = false;
        if (!getDragFile)
            return;
        const juce::File file = getDragFile();
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            startFileDrag(file);
        return;
    }
    dragStep(event);
}

void SequenceView::dragStep(const juce::MouseEvent& event)
{
    const auto point = event.getPosition();
    // No press on a step, or the progression it found is no longer shown: the step the hand took
    // may be gone or elsewhere, and the index would name another.
    const int index = heldStep();
    if (index < 0)
    {
        if (dragIndex >= 0)
            updateCursor(point);
        return;
    }

    const int distance = truncatedDistance(point, dragStart);
    if (dragMode == DragMode::None)
    {
        if (distance < dragThreshold)
            return;
        dragMode = DragMode::Move;
    }

    const Step& step = sequence->steps[static_cast<size_t>(index)];
    const double unit = snapUnit();
    const double pointerBeat = xToBeat(static_cast<float>(point.x));
    const auto& cached = layout();

    if (dragMode == DragMode::Resize)
    {
        // No further than the next step that starts later, nor past 64 beats.
        const double start = layoutStart(index);
        double maxLength = 64.0;
        if (const auto next = nextStartAfter(cached.index, start))
            maxLength = std::min(maxLength, *next - start);
        maxLength = std::max(maxLength, 0.25);
        const double length =
            std::min(std::max(snapTo(pointerBeat - grabOffset - start, unit), unit), maxLength);
        previewLength = beatsToTicks(length);
        dragMoved = true;
        repaint();
        return;
    }

    // A move that comes back within the threshold is cancelled on release.
    dragMoved = distance >= dragThreshold;
    // No earlier than the start and no later than a step may start: where a pixel holds
    // thousands of beats, a pointer past the view's end points far beyond the progression.
    const double latestStart = static_cast<double>(bounds::latestStartTicks) / ticksPerBeat;
    const double wanted = std::clamp(snapTo(pointerBeat - grabOffset, unit), 0.0, latestStart);
    // A step that the target overlaps pushes it to its end.
    const double target =
        collisionFreeStart(cached.timeline, cached.index, index, wanted, step.duration.beats());
    previewStart = beatsToTicks(target);
    updateCursor(point);
    repaint();
}

void SequenceView::mouseUp(const juce::MouseEvent& event)
{
    headerDragArmed = false;
    // Only the step the press took, on the progression it found.
    const int index = draggedStep();
    const DragMode mode = activeDragMode();
    const bool commit = dragMoved && index >= 0;
    const Beats length = previewLength;
    const Beats start = previewStart;

    dragMode = DragMode::None;
    dragIndex = -1;
    dragMoved = false;
    // The view takes the size it was given meanwhile.
    hold.reset();
    clampScroll();
    // A drag moved the controls away from where the press brought them up.
    if (commit)
        revealingPress.reset();
    pointer = event.getPosition();
    updateCursor(event.getPosition());
    repaint();

    // Reported last: the owner answers with a new snapshot.
    if (commit && mode == DragMode::Resize && onResizeStep)
        onResizeStep(index, length);
    else if (commit && mode == DragMode::Move && onMoveStep)
        onMoveStep(index, start);
}

void SequenceView::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (pressOpenedEditor)
        return;
    const auto point = event.getPosition();
    const auto selected = selectionControlsFor(selectedIndex);
    if (!selected.panel.isEmpty() && selected.panel.contains(point.toFloat()))
        return;

    if (const int index = blockIndexAt(point); index >= 0)
        editByDoubleClick(index);
}

void SequenceView::mouseMove(const juce::MouseEvent& event)
{
    const auto point = event.getPosition();
    pointer = point;
    const auto selected = selectionControlsFor(selectedIndex);
    const bool onPanel = !selected.panel.isEmpty() && selected.panel.contains(point.toFloat());
    const int hovered = onPanel ? -1 : blockIndexAt(point);
    const auto action = actionAt(selected, point);
    if (hovered != hoveredIndex || action != hoveredAction)
    {
        hoveredIndex = hovered;
        hoveredAction = action;
        repaint();
    }
    // Off the panel the block under the pointer is the hovered one, found already.
    setMouseCursor(cursorAt(point, onPanel ? std::nullopt : std::optional<int>(hovered)));
}

void SequenceView::mouseExit(const juce::MouseEvent&)
{
    pointer.reset();
    hoveredIndex = -1;
    hoveredAction.reset();
    if (activeDragMode() == DragMode::None)
        setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

void SequenceView::mouseWheelMove(const juce::MouseEvent& event,
                                  const juce::MouseWheelDetails& wheel)
{
    if (event.mods.isCommandDown())
    {
        // Anchored at the pointer, so the beat under it stays under it.
        zoomTo(zoomLevel + (wheel.deltaY > 0.0f ? 1 : -1), event.position.x - axisLeft);
        return;
    }
    if (zoomLevel == 0 || activeHold() != nullptr)
        return;
    scrollBeats += visibleSpanBeats() * (wheel.deltaX + wheel.deltaY) * -0.35;
    clampScroll();
    repaint();
}

void SequenceView::updateCursor(juce::Point<int> point)
{
    setMouseCursor(cursorAt(point, std::nullopt));
}

juce::MouseCursor::StandardCursorType
SequenceView::cursorAt(juce::Point<int> point, std::optional<int> blockUnderPointer) const
{
    using Cursor = juce::MouseCursor;
    const DragMode mode = activeDragMode();
    if (mode == DragMode::Move)
        return Cursor::DraggingHandCursor;
    if (mode == DragMode::Resize)
        return Cursor::LeftRightResizeCursor;

    const auto pointF = point.toFloat();
    const auto selected = selectionControlsFor(selectedIndex);
    const bool onSelectedButton =
        selected.editButton.contains(pointF) || actionAt(selected, point).has_value();
    if (!selected.panel.isEmpty() && selected.panel.contains(pointF))
        return onSelectedButton ? Cursor::PointingHandCursor : Cursor::NormalCursor;

    const int index = blockUnderPointer ? *blockUnderPointer : blockIndexAt(point);
    if (index < 0)
    {
        // The header strip can be dragged out as a file.
        if (point.y <= headerBottom && hasSteps() && !isOnZoomButton(point))
            return Cursor::DraggingHandCursor;
        return Cursor::NormalCursor;
    }
    if (onSelectedButton)
        return Cursor::PointingHandCursor;
    if (isInResizeZone(blockBoundsFor(index), point))
        return Cursor::LeftRightResizeCursor;
    return Cursor::PointingHandCursor;
}

juce::String SequenceView::getTooltip()
{
    // Nothing of the controls is drawn outside the content.
    if (!pointer || !isInContent(*pointer))
        return {};
    const auto selected = selectionControlsFor(selectedIndex);
    if (selected.editButton.contains(pointer->toFloat()))
        return "Edit notes (Return or double-click)";
    if (const auto action = actionAt(selected, *pointer))
        return stepActions()[static_cast<size_t>(*action)].label;
    return {};
}

juce::PopupMenu SequenceView::stepMenuFor(int index) const
{
    juce::PopupMenu menu;
    if (sequence == nullptr || index < 0 || index >= static_cast<int>(sequence->steps.size()))
        return menu;

    const auto addItem =
        [&menu](const juce::String& text, int id, const juce::String& keyText, bool enabled)
    {
        juce::PopupMenu::Item item(text);
        item.setID(id);
        item.setEnabled(enabled);
        item.shortcutKeyDescription = keyText;
        menu.addItem(std::move(item));
    };

    if (sequence->steps[static_cast<size_t>(index)].chord.has_value())
    {
        addItem(juce::String::fromUTF8("Edit notes\xe2\x80\xa6"), editNotesId, "Return", true);
        addItem(juce::String::fromUTF8("Explore alternatives\xe2\x80\xa6"), exploreId, "E", true);
        menu.addSeparator();
    }
    for (const auto& info : stepActions())
    {
        if (info.action == StepAction::Delete)
            menu.addSeparator();
        addItem(menuText(info.label), static_cast<int>(info.action) + actionIdOffset, info.keyText,
                isActionEnabled(info.action, index));
    }
    return menu;
}

void SequenceView::stepMenuChosen(int index, int result)
{
    if (result <= 0)
        return;
    if (result == editNotesId || result == exploreId)
    {
        if (onOpenChordEditor)
            onOpenChordEditor(index, result == exploreId);
        return;
    }
    if (onStepAction)
        onStepAction(static_cast<StepAction>(result - actionIdOffset), index);
}

void SequenceView::showStepMenu(int index)
{
    // The menu opens in a window of its own on the desktop, which would otherwise be drawn by the
    // framework's default look: it takes the view's, as a combo box's menu takes the box's.
    auto menu = stepMenuFor(index);
    menu.setLookAndFeel(&getLookAndFeel());
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMousePosition(),
                       [view = juce::Component::SafePointer<SequenceView>(this), index](int result)
                       {
                           if (view != nullptr)
                               view->stepMenuChosen(index, result);
                       });
}

void SequenceView::startFileDrag(const juce::File& file)
{
    juce::DragAndDropContainer::performExternalDragDropOfFiles({file.getFullPathName()}, false,
                                                               this);
}

void SequenceView::timerCallback()
{
    if (fadeProgress < 1.0f)
    {
        fadeProgress = std::min(fadeProgress + fadeStepPerTick, 1.0f);
        repaint();
    }
    else if (isPlaying)
    {
        repaint();
    }
}

} // namespace lumvey

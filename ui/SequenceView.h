#pragma once

#include "core/Sequence.h"
#include "core/SequenceTimeline.h"
#include "core/TimelineIndex.h"
#include "ui/PerSnapshot.h"
#include "ui/PictureStack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumvey
{

// The progression timeline: one block per step on a zoomable, scrollable beat axis, with a bar
// ruler, the loop region, the playhead and the selected step's controls. It only ever reads the
// snapshot it is given; every gesture is reported through the callbacks, and the owner hands the
// edited snapshot back.
class SequenceView : public juce::Component, public juce::TooltipClient, public juce::Timer
{
public:
    enum class StepAction
    {
        MoveEarlier = 0,
        MoveLater = 1,
        Duplicate = 2,
        InsertRest = 3,
        Delete = 4,
    };

    struct StepActionInfo
    {
        StepAction action;
        juce::String label; // also the tooltip
        juce::String keyText;
    };

    // The five actions in the order of the buttons and of the step menu.
    static const std::array<StepActionInfo, 5>& stepActions();

    enum class DragMode
    {
        None = 0,
        Resize = 1,
        Move = 2,
    };

    // The selected step's controls; all empty unless the step's controls are shown. An empty
    // panel means the controls sit inside the block.
    struct SelectionControls
    {
        juce::Rectangle<float> editButton;
        std::vector<std::pair<StepAction, juce::Rectangle<float>>> actions;
        juce::Rectangle<float> panel;
    };

    SequenceView();
    ~SequenceView() override;

    // Callbacks, set by the owner; an empty one is not called.
    std::function<juce::File()> getDragFile;
    std::function<void(int index)> onSelect;
    std::function<void(int index)> onEditStep;
    std::function<void(int index, bool explore)> onOpenChordEditor;
    std::function<void(StepAction action, int index)> onStepAction;
    std::function<void(int index, Beats length)> onResizeStep;
    std::function<void(int index, Beats start)> onMoveStep;

    juce::TextButton zoomOutButton{"-"};
    juce::TextButton zoomInButton{"+"};

    // Written by the owner (it calls clampScroll and repaints after a new sequence).
    std::shared_ptr<const Sequence> sequence;
    int selectedIndex = -1;
    // Written by the owner's display timer.
    int playheadStep = -1;
    double playheadBeat = 0.0;
    bool isPlaying = false;
    bool isPaused = false;
    bool internalComposeMode = false;
    bool bassOnlyMode = false;
    // The owner starts a fade-in by setting fadeProgress to 0; the timer brings it to 1.
    float fadeProgress = 1.0f;
    int fadeFromStep = 0;

    // View and gesture state.
    int hoveredIndex = -1;
    std::optional<StepAction> hoveredAction;
    bool headerDragArmed = false;
    int zoomLevel = 0; // 0 fits the whole progression, up to 5
    double scrollBeats = 0.0;
    DragMode dragMode = DragMode::None;
    int dragIndex = -1;
    juce::Point<int> dragStart;
    Beats previewLength{96};
    Beats previewStart{0};
    // Beats from the edge the press took hold of to the pointer: the step's start for a move, its
    // end for a resize, so that the edge keeps its distance from the pointer as it follows it.
    double grabOffset = 0.0;
    bool dragMoved = false;
    // What a press on a step found, kept until the release: the progression it was on, and the
    // scale and scroll the view was drawn at. While that progression is shown, the drag is read,
    // and the view drawn, at that scale and scroll, whatever the view is asked meanwhile (a zoom,
    // a scroll, another size), so that where the pointer rests, the step stays. Once the owner
    // hands over another progression (an edit by key, an undo, a new take, a loaded state), the
    // index the press found may name another step or none: the drag is over, the release edits
    // nothing, and the view is drawn as it is without a press. (Should the press's own snapshot
    // come back before the release, an undo of that change, the index names the step the hand
    // took again, and the drag goes on.)
    struct Hold
    {
        std::weak_ptr<const Sequence> sequence;
        float pixelsPerBeat = 0.0f;
        double scrollBeats = 0.0;
    };
    std::optional<Hold> hold;

    // The press that selected a step and so put its controls under the pointer. A press on those
    // controls within the double-click interval is that click's second half: it edits the step.
    struct RevealingPress
    {
        int index = -1;
        juce::Time time;
    };
    std::optional<RevealingPress> revealingPress;
    // The current press opened the chord editor as a double-click's second click, so the
    // double-click event that follows its release opens nothing more.
    bool pressOpenedEditor = false;

    static constexpr int maxZoomLevel = 5;
    // However short its step, a block is this wide.
    static constexpr float minimumBlockWidth = 10.0f;
    // The beat axis starts this far in from the left; the blocks' band starts this far down.
    static constexpr int axisLeft = 16;
    static constexpr int blockTop = 40;

    // Asked for while a press holds the view, a zoom or a scroll is not done: the hand is still
    // placing a step at the scale it sees.
    void zoomIn();
    void zoomOut();
    void zoomFit();
    // Brings the scroll position into range for the progression, the size and the zoom. While a
    // press holds the view it clamps the view's own scroll, not the one drawn, which waits for
    // the release.
    void clampScroll();

    // Geometry, shared by painting and hit testing.
    int contentWidth() const;
    // The scale and the scroll the view is drawn at: a holding press's, else the view's own.
    float pixelsPerBeat() const;
    double shownScrollBeats() const;
    float beatToX(double beat) const;
    double xToBeat(float x) const;
    double visibleSpanBeats() const;
    double snapUnit() const;
    // The progression's length. It stays as it is while a step is dragged past the end: the view
    // takes the new length once the owner hands the edited progression back.
    double layoutTotalBeats() const;
    juce::Rectangle<float> blockBoundsFor(int index) const;
    // Empty also while the step's block lies wholly outside the content: its controls would act
    // on a chord out of view.
    SelectionControls selectionControlsFor(int index) const;
    bool isActionEnabled(StepAction action, int index) const;
    // The block a pointer at this pixel is on: the one drawn last of those that cover any part of
    // the pixel, as the paint shows it there; -1 for none.
    int blockIndexAt(juce::Point<int> point) const;
    static bool isInResizeZone(juce::Rectangle<float> block, juce::Point<int> point);
    // The ruler's grid lines and bar numbers across the view, as painting draws them.
    struct RulerMark
    {
        double beat;
        bool isBar;
        juce::String number; // empty where the number is left out or would not show whole
    };
    std::vector<RulerMark> rulerMarks() const;
    // The blocks a paint draws, in index order: those in view, less any that the blocks drawn after
    // it leave nothing of but part of one pixel column (many blocks to a column when zoomed out).
    const std::vector<int>& blocksToPaint() const;

    void updateCursor(juce::Point<int> point);

    // The context menu of a step, and what its result does.
    juce::PopupMenu stepMenuFor(int index) const;
    void stepMenuChosen(int index, int result);

    juce::String getTooltip() override;
    void timerCallback() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event,
                        const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    // Draw every block in view, covered or not, each through the graphics context: the picture
    // that leaving out covered blocks and laying small ones from pictures must give again.
    bool paintsEveryBlock = false;

    // Where the view hands over to the desktop: the external drag of one file, and the step menu
    // shown at the mouse. Seams, so that tests can see the requests without a window manager.
    virtual void startFileDrag(const juce::File& file);
    virtual void showStepMenu(int index);

private:
    bool hasSteps() const;
    // The scale of the view's zoom, size and progression, whatever a press holds.
    float ownPixelsPerBeat() const;
    // The drawn scale, raised only as far as a division needs.
    float pointerPixelsPerBeat() const;
    // The press holding the view: one on a step of the progression shown; none once the owner
    // handed over another.
    const Hold* activeHold() const;
    // The step a press holds, pending or dragged; -1 when there is none.
    int heldStep() const;
    // The step a move or resize drag is under way on, and how; -1 and None when there is none.
    int draggedStep() const;
    DragMode activeDragMode() const;
    // Whether a block reaches into the content's columns, where blocks and their controls are
    // drawn.
    bool liesInContent(juce::Rectangle<float> block) const;
    void zoomTo(int level, double anchorX);
    void updateZoomButtons();
    void dragStep(const juce::MouseEvent& event);
    std::optional<StepAction> actionAt(const SelectionControls& controls,
                                       juce::Point<int> point) const;
    bool isOnZoomButton(juce::Point<int> point) const;
    // Whether the point lies in the columns the blocks and their controls are drawn in (everything
    // they draw is clipped to the content).
    bool isInContent(juce::Point<int> point) const;
    // The cursor for a pointer position; the block under it, when already known, saves a search.
    juce::MouseCursor::StandardCursorType cursorAt(juce::Point<int> point,
                                                   std::optional<int> blockUnderPointer) const;
    bool isSecondClickOf(const std::optional<RevealingPress>& revealing, int index,
                         const juce::MouseEvent& event) const;
    void editByDoubleClick(int index);

    // Where the pointer was at the last mouse event over the view; none once it left.
    std::optional<juce::Point<int>> pointer;

    // What the geometry needs of the whole progression, worked out once per snapshot: where each
    // step starts and ends, the total length, the loop's beats and the steps in order of their
    // starts.
    struct Layout
    {
        SequenceTimeline timeline;
        TimelineIndex index;
    };
    mutable PerSnapshot<Layout> layoutCache;
    const Layout& layout() const;
    double layoutStart(int index) const;
    // The steps whose blocks may reach into the pixel columns from x0 to x1: positions
    // [first, last) in the order of their starts (the index order itself for steps in order).
    std::pair<std::size_t, std::size_t> blocksNear(float x0, float x1) const;
    void findBlocksToPaint(std::vector<int>& shown) const;

    // The blocks to paint, kept while nothing they depend on changes: repaints while playing
    // find them again only when the view moved.
    struct PaintedBlocksKey
    {
        std::uint64_t layoutsMade = 0;
        float pixelsPerBeat = 0.0f;
        double scrollBeats = 0.0;
        int contentWidth = 0;
        DragMode dragMode = DragMode::None;
        int dragIndex = -1;
        Beats previewStart, previewLength;
        bool everyBlock = false;

        bool operator==(const PaintedBlocksKey&) const = default;
    };
    mutable std::optional<PaintedBlocksKey> paintedBlocksKey;
    mutable std::vector<int> paintedBlocks;

    // Painting: what one pass works out once (fonts, spelling, the key's scale).
    struct PaintContext;
    static juce::Font rulerFont();
    void paintRuler(juce::Graphics& g, const PaintContext& context);
    // How one block is drawn: where the geometry puts it, and in which of its states.
    struct BlockLook
    {
        juce::Rectangle<float> block;
        float opacity = 1.0f; // below 1 while fading in, lowered by the rest of the way
        bool sounding = false;
        bool selected = false;
        bool hovered = false;
        bool handle = false;       // the resize handle shows
        bool handleActive = false; // in full strength
    };
    BlockLook lookOf(int index) const;
    void paintBlocks(juce::Graphics& g, const PaintContext& context);
    void paintBlock(juce::Graphics& g, const PaintContext& context, int index,
                    const BlockLook& look);
    // A block of the least width, no drawn notes and not dragged looks the same as every other
    // in its states: one picture of it serves them all.
    bool drawnFromPicture(int index, const BlockLook& look) const;
    const RunPicture& blockPicture(const PaintContext& context, int index, const BlockLook& look,
                                   float scale, float phase);
    // By states and phase, for the current band height, display pixel scale and colours.
    std::map<int, RunPicture> blockPictures;
    struct BlockPicturesFor
    {
        float height = -1.0f;
        float scale = 0.0f;
        std::array<juce::uint32, 6> colours{};

        bool operator==(const BlockPicturesFor&) const = default;
    } blockPicturesFor;
    juce::Image stackScratch;
    void paintChordText(juce::Graphics& g, const PaintContext& context, const Step& step, int index,
                        juce::Rectangle<float> r, bool sounding, juce::Colour base);
    void paintDragFeedback(juce::Graphics& g, const PaintContext& context);
    void drawEditButton(juce::Graphics& g, const PaintContext& context,
                        juce::Rectangle<float> e) const;
    void drawActionButton(juce::Graphics& g, const PaintContext& context, StepAction action,
                          juce::Rectangle<float> r, bool enabled) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SequenceView)
};

} // namespace lumvey

// The tracker that draws a new item with a creation tool, and the table of those tools.
// The tool's default item decides the method by its shape code: boxes and ovals are
// dragged out corner to corner, straight lines from end to end, free shapes drawn freehand
// (fitted to Bezier curves) or placed point by point (a press adds a point, a drag from it
// pulls out its control handles, a press on the first point or a double-click finishes).
// While the button is held an outline follows the mouse; the item is made from the working
// copy at the release, as one undo step, and the tool to restore is chosen again. Window
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/shape_handle.h"
#include "items/item_creation.h"
#include "items/item_edit_state.h"
#include "items/ui/tracker_base.h"

class ItemObject;
class LayoutView;
class PrototypeItems;
class SpreadRecord;

// A creation tool: its code in currentTool, the kind and shape code of the item it makes,
// and whether it always draws freehand.
struct CreationTool {
    int16_t tool;
    uint8_t kind;
    uint8_t shapeCode;
    uint8_t freehand;
};
// The creation tool of the code; null for a code that makes no item.
const CreationTool* creationToolOf(int16_t tool);
// The kind of item the tool makes; -1 for a code that makes none.
int16_t toolItemKind(int16_t tool);

// Messages of a freehand stroke: too long a scribble (the shape is still made from the
// points taken), two points or fewer (nothing is made), nothing left of the shape.
constexpr int32_t kMessageFreehandTooLong = 80, kMessageFreehandTooShort = 81, kMessageNothingLeft = 42;
// A freehand stroke ends after this many points.
constexpr int32_t kFreehandMostPoints = 2000;
// The cursor over the first point of a free box being drawn: a press or release there
// closes it.
constexpr int32_t kCloseShapeCursor = 14;
// The curve fit's tolerance, in pixels.
constexpr int32_t kFreehandFitPixels = 5;

// Hook 549, raised to all modules with handlers when an item was made: the 24-byte block
// of raiseItemHook (view_selection.h), the item at +8.
constexpr int16_t kHookItemMade = 549;

// The straight-line method's state: the start end point and the end drawn last.
struct LineCreation {
    FixedPoint start{0, 0};
    FixedPoint end{0, 0};
};

// The freehand method's state: the points taken, their bounds, the stroke's length and
// its end code (0, or the message that ends it).
struct FreehandPath {
    std::vector<FixedPoint> points;
    FixedRect bounds{0, 0, 0, 0};
    Fixed length = 0;
    Fixed closeDistance = 0;
    int32_t endCode = 0;

    // A fitted open stroke (one Bezier contour) cut back to what fits: the segments up to
    // the first that does not, and of that one the part up to the parameter found by
    // kCutHalvings halvings. A new shape (the caller disposes it), empty when not even the
    // start fits; null when memory runs out.
    static constexpr int kCutHalvings = 8;
    static ShapeHandle cutBackToFit(ShapeHandle fitted, const std::function<bool(ShapeHandle)>& fits);
    // A fitted closed stroke kept to the area: intersected with the area inset by
    // kAreaMargin units. A new shape (empty when nothing is left); null when memory runs out.
    static constexpr Fixed kAreaMargin = 128;
    static ShapeHandle clipToArea(ShapeHandle fitted, const FixedRect& area);
};

// The point-by-point method's state, kept from press to press while a free shape is being
// placed: the item under construction (its flag 0x0800 set), its spread and view, whether
// it closes, and the press that may begin a double-click.
struct BezierPlacement {
    uint32_t itemRef = 0;  // the item's object reference: it may go with its document
    SpreadRecord* spread = nullptr;
    uint32_t viewRef = 0;  // the view's handle: the view may close first
    uint8_t closes = 0;
    uint32_t lastPressTick = 0;
    TrackerPoint lastPress;
};
// The shape being placed point by point (no item when none).
extern BezierPlacement bezierPlacement;
// The item being placed; null when none is (or it went with its document).
ItemObject* bezierPlacementItem();
// Finishes the shape being placed: with two points or more (three for a box) it becomes
// the item, one undo step, closed for a box; with fewer nothing is left. With chooseTool
// the tool to restore is chosen again.
void finishBezierPlacement(bool chooseTool = true);

class ItemCreateTracker : public TrackerBase {
public:
    // press is the page point of the press on the spread.
    ItemCreateTracker(LayoutView* view, SpreadRecord* spread, HWND window, const CreationTool& tool,
                      FixedPoint press, PrototypeItems& prototypes);
    ~ItemCreateTracker() override;

    bool begin() override;
    int16_t pollEnd() override;
    const TrackerPoint* currentPoint(TrackerPoint* out) override;
    int32_t end() override;
    bool acceptView(LayoutView* view) override { return view == originView; }
    void leaveView() override;

    // The item the release made (null for none).
    ItemObject* made = nullptr;
    const CreationTool tool;
    SpreadRecord* spread;
    PrototypeItems& prototypes;
    ItemObject* copy = nullptr;          // the working copy, which no document holds
    TrackGeometryBlock geometryBlock{};  // hook 463's block
    uint8_t moduleDrawsFeedback = 0;     // a module answered hook 655
    uint8_t editStateBuilt = 0;
    uint8_t beginRefused = 0;
    int16_t spreadNumber = 0;
    TrackerPoint pressPoint;
    uint8_t hasPressPoint = 0;
    LineCreation* line = nullptr;
    FreehandPath* freehand = nullptr;

private:
    void boxPass(TrackerPoint point);
    void linePass(TrackerPoint point);
    void freehandPass(TrackerPoint point);
    void finishFreehand();
    // Reshapes the copy for the page point: false (the copy at the last accepted point)
    // when its limits refuse the result.
    bool stepTo(FixedPoint page);
    FixedRect copyBounds() const;
    void outline(const FixedRect& bounds, int pass);
    // Makes the item from the copy and selects it in the view.
    void makeItem();

    LineCreation line_;
    FreehandPath freehand_;
    TrackerShapeRecord startRecord_;
    FixedPoint accepted_{0, 0};
};

// The press of a creation tool on the view (the click's page point on the pressed
// spread, the spread's number in the view): a free shape placed point by point adds its point, any other item is dragged
// out. The tracking loop's end code; 0 when nothing started.
int16_t createItemWithTool(LayoutView* view, SpreadRecord* spread, int16_t spreadNumber, FixedPoint page,
                           const TrackerPoint* press);

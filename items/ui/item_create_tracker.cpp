#include "items/ui/item_create_tracker.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "geometry/cubic_segment.h"
#include "geometry/curve_fitting.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_offset.h"
#include "geometry/fixed_values.h"
#include "geometry/planar_measures.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_handle.h"
#include "geometry/vertex_kinds.h"
#include "items/document_switch.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/prototype_items.h"
#include "items/stacking_order.h"
#include "items/tracker_geometry.h"
#include "items/ui/bezier_point_drag.h"
#include "items/ui/item_resize_tracker.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/narrowing.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "undo/item_snapshot.h"
#include "undo/undo_stack.h"
#include "view/layout_content_control.h"
#include "view/layout_window_proc.h"
#include "view/tool_switching.h"
#include "view/view_selection.h"

BezierPlacement bezierPlacement;

namespace {

constexpr Fixed kOne = 0x10000;
// The handle a new box is dragged out by: its bottom right.
constexpr uint16_t kNewBoxHandle = 8;
// The modules' answer to the tool-shape question that makes a free-shape tool draw
// freehand.
constexpr int32_t kToolShapeFreehand = 7;
// A freehand point no farther than this from the last one taken is left out.
constexpr Fixed kFreehandStep = kOne;
// The item's flag for a path still being placed point by point.
constexpr uint16_t kUnderConstruction = 0x0800;
// Two presses this near (pixels) are a double-click.
constexpr int kDoubleClickSlop = 4;
// The outline and the path of the item are to be worked out again.
constexpr uint16_t kOutlineAndPathDirty = 0x8080;

// The tools: rectangle, oval and Bezier text boxes, the same picture boxes, the two
// straight lines and the Bezier line, and the freehand text box, picture box, line and
// shape.
constexpr CreationTool kCreationTools[] = {
    {4, kItemTextBox, 5, 0},     {6, kItemTextBox, 9, 0},     {7, kItemTextBox, 11, 0},
    {8, kItemPictureBox, 5, 0},  {10, kItemPictureBox, 9, 0}, {11, kItemPictureBox, 11, 0},
    {12, kItemPlain, 1, 0},      {13, kItemPlain, 2, 0},      {15, kItemPlain, 4, 0},
    {38, kItemTextBox, 11, 1},   {43, kItemPictureBox, 11, 1}, {48, kItemPlain, 4, 1},
    {51, kItemPlain, 11, 1},
};

Fixed scaleOf(const LayoutView* view) { return view && view->viewScale() > 0 ? view->viewScale() : kOne; }

bool isClosedShapeCode(uint8_t code) { return code == 10 || code == 11; }

// Undo is suspended for the life of the guard.
struct UndoPause {
    UndoPause() { suspendUndo(1); }
    ~UndoPause() { suspendUndo(0); }
};

ItemObject* newWorkingCopy(PrototypeItems& prototypes, const CreationTool& tool) {
    ItemObject* copy = scratchCopyOfItem(prototypeOfKind(prototypes, tool.kind));
    if (!copy) return nullptr;
    disposeItemShapeHandle(*copy);
    copy->shapeCode = tool.shapeCode;
    copy->rotation = 0;
    std::fill(std::begin(copy->outline), std::end(copy->outline), 0);
    return copy;
}

Fixed distance(FixedPoint a, FixedPoint b) { return approximateDistance(a.v, a.h, b.v, b.h, 0); }

void extend(FixedRect* r, FixedPoint p) {
    r->top = std::min(r->top, p.v), r->bottom = std::max(r->bottom, p.v);
    r->left = std::min(r->left, p.h), r->right = std::max(r->right, p.h);
}

// The document's close distance (pixels) in points at the view's scale.
Fixed closeDistanceOf(const LayoutView* view) {
    const DocumentRecord* document = view ? view->document() : nullptr;
    const int32_t pixels = document ? document->closeDistance : kDefaultCloseDistance;
    return FixedDivide(Fixed(pixels) * kOne, scaleOf(view));
}

void selectMade(LayoutView* view, ItemObject* item) {
    if (!view || !item) return;
    selectItemInView(*view, item);
    redrawItem(view, item, 0, 0);
}

// Modules hear of an item made whole (not one still being placed).
void raiseItemMade(ItemObject* item) {
    if (item && !(item->firstFlags & kUnderConstruction)) raiseItemHook(kHookItemMade, item);
}

void restoreTool(LayoutView* view) {
    if (toolToRestore != currentTool) setViewTool(view, toolToRestore, 0);
}

}  // namespace

const CreationTool* creationToolOf(int16_t tool) {
    for (const CreationTool& t : kCreationTools)
        if (t.tool == tool) return &t;
    return nullptr;
}

int16_t toolItemKind(int16_t tool) {
    const CreationTool* t = creationToolOf(tool);
    return t ? t->kind : -1;
}

ShapeHandle FreehandPath::cutBackToFit(ShapeHandle fitted, const std::function<bool(ShapeHandle)>& fits) {
    if (!fitted || !*fitted || isEmptyShape(fitted)) return newEmptyShape();
    const ShapeContour* c = shapeContour(fitted, 0);
    if (!isBezierContour(c) || contourVertexCount(c) < 2) return newEmptyShape();
    const uint16_t flags = c->flags;
    // The contour's (before, anchor, after) triples; segment i runs from anchor i to i+1.
    const std::vector<FixedPoint> all(contourPoints(c), contourPoints(c) + contourPointCount(c));
    const int segments = int(all.size() / 3) - 1;
    const auto segmentAt = [&](int i) {
        return BezierSegment{all[3 * i + 1], all[3 * i + 2], all[3 * i + 3], all[3 * i + 4]};
    };
    // The shape of the first `whole` segments and, when t > 0, the part of the next up to t.
    const auto prefix = [&](int whole, Fixed t) -> ShapeHandle {
        std::vector<FixedPoint> pts(all.begin(), all.begin() + 3 * (whole + 1));
        if (t > 0) {
            BezierSegment first{}, rest{};
            splitSegmentAt(segmentAt(whole), t, &first, &rest);
            pts[3 * whole + 2] = first.p1;
            pts.insert(pts.end(), {first.p2, first.p3, first.p3});
        } else {
            pts.back() = pts[pts.size() - 2];  // the end anchor has no handle beyond
        }
        ShapeHandle s = newEmptyShape();
        if (!s) return nullptr;
        if (pts.size() >= 6) {
            addShapeContour(s, pts.data(), int32_t(pts.size()), int32_t(pts.size()), 0, flags);
            // A contour that could not be added (memory) leaves the shape empty.
            if (isEmptyShape(s)) {
                HandleDispose(s);
                return nullptr;
            }
        }
        return s;
    };
    // The first segment that leaves.
    int whole = 0;
    while (whole < segments) {
        ShapeHandle trial = prefix(whole + 1, 0);
        if (!trial) return nullptr;
        const bool ok = fits(trial);
        HandleDispose(trial);
        if (!ok) break;
        ++whole;
    }
    if (whole == segments) return prefix(whole, 0);
    // How far along it the stroke still fits.
    Fixed inside = 0, outside = kParameterOne;
    for (int k = 0; k < kCutHalvings; ++k) {
        const Fixed mid = inside + (outside - inside) / 2;
        ShapeHandle trial = prefix(whole, mid);
        if (!trial) return nullptr;
        const bool ok = fits(trial);
        HandleDispose(trial);
        (ok ? inside : outside) = mid;
    }
    return prefix(whole, inside);
}

ShapeHandle FreehandPath::clipToArea(ShapeHandle fitted, const FixedRect& area) {
    ShapeHandle room = newRectShape(area);
    ShapeHandle stroke = newEmptyShape();
    ShapeHandle out = newEmptyShape();
    bool ok = room && stroke && out;
    ok = ok && offsetShapeOutline({room, kAreaMargin, 0, 0, 0}) == 0 && normaliseShape({&room, 0, 0, 1}) == 0;
    // The stroke as drawn may turn either way: the boolean operation wants it oriented.
    if (ok) copyShapeData(fitted, stroke);
    ok = ok && normaliseShape({&stroke, 0, 0, 1}) == 0;
    // An empty intersection is nothing left, told by the empty shape.
    if (ok) intersectShapes(stroke, room, out);
    HandleDispose(room);
    HandleDispose(stroke);
    if (!ok) {
        HandleDispose(out);
        return nullptr;
    }
    return out;
}

ItemCreateTracker::ItemCreateTracker(LayoutView* view, SpreadRecord* spread, HWND window, const CreationTool& tool,
                                     FixedPoint press, PrototypeItems& prototypes)
    : TrackerBase(view, nullptr, 0, window, kEndWhenButtonUp,
                  tool.freehand ? kEveryStepMoves : kItemTrackerThreshold),
      tool(tool), spread(spread), prototypes(prototypes) {
    startPagePoint = press;
}

ItemCreateTracker::~ItemCreateTracker() {
    if (editStateBuilt) clearItemEditState();
    disposeScratchCopy(copy);
}

FixedRect ItemCreateTracker::copyBounds() const {
    FixedRect r{};
    ItemGetBounds(copy, &r);
    return r;
}

void ItemCreateTracker::outline(const FixedRect& bounds, int pass) {
    if (!moduleDrawsFeedback) drawTrackingOutline(bounds, spreadNumber, pass);
}

bool ItemCreateTracker::begin() {
    copy = newWorkingCopy(prototypes, tool);
    if (!copy || !spread) {
        beginRefused = 1;
        return false;
    }
    if (hasPressPoint) startPoint = lastStepPoint = pressPoint;
    startMousePoint = startPoint;
    const FixedPoint p = startPagePoint;
    if (ownsShapeHandleCode(tool.shapeCode)) {
        freehand = &freehand_;
        freehand_.points = {p};
        freehand_.bounds = {p.v, p.h, p.v, p.h};
        freehand_.closeDistance = closeDistanceOf(originView);
    } else if (isLineShapeCode(tool.shapeCode)) {
        line = &line_;
        line_.start = line_.end = p;
        ItemSetEndPoints(copy, p, p);
    } else {
        copy->outline[0] = copy->outline[2] = p.v;
        copy->outline[1] = copy->outline[3] = p.h;
        editStateBuilt = buildItemEditState(copy, true) ? 1 : 0;
        if (!editStateBuilt) {
            beginRefused = 1;
            return false;
        }
        startRecord_.item = copy;
        startRecord_.mode = kTrackByHandle;
        startRecord_.handle = kNewBoxHandle;
    }
    accepted_ = p;
    // The copy keeps to the spread it is drawn on. Without its limits nothing is made: a
    // creation must not go on free of them.
    const int32_t captured = captureTrackedItem(copy, 1, &trackedState, spread, line ? 0 : 2);
    stateCaptured = 1;
    if (captured != 0) {
        if (captured == memFullErr) ShowErrorMessage(int32_t(uint8_t(memFullErr)));
        beginRefused = 1;
        return false;
    }
    startBounds = drawnBounds = currentBounds = freehand ? freehand_.bounds : copyBounds();
    setTrackModifiers(trackModifiersFor(liveModifiers(), copy, 0));
    if (!freehand && countHookHandlers(kHookResizeBegins) > 0) {
        recordTrackBoxGeometry(&geometryBlock, copy);
        callHookHandlers(-1, kHookResizeBegins, &geometryBlock, 0, nullptr);
    }
    if (!freehand && countHookHandlers(kHookResizeFeedback) > 0) {
        ResizeFeedbackHookBlock block{};
        block.item = ObjectRefOf(copy);
        callHookHandlers(-1, kHookResizeFeedback, &block, 0, nullptr);
        moduleDrawsFeedback = block.drawsFeedback != 0 ? 1 : 0;
    }
    return true;
}

int16_t ItemCreateTracker::pollEnd() {
    if (freehand && freehand_.endCode == kMessageFreehandTooLong) return kEndWhenButtonUp;
    return TrackerBase::pollEnd();
}

bool ItemCreateTracker::stepTo(FixedPoint page) {
    constraintMode = constraintModeOf(trackModifiers);
    if (constraintMode != kConstraintFree) {
        // Shift: a square (a circle), as large as the larger travel, on the side the
        // mouse is.
        const int64_t dv = int64_t{page.v} - startPagePoint.v, dh = int64_t{page.h} - startPagePoint.h;
        const int64_t side = std::max(std::abs(dv), std::abs(dh));
        page = {clampedTo<Fixed>(startPagePoint.v + (dv < 0 ? -side : side)),
                clampedTo<Fixed>(startPagePoint.h + (dh < 0 ? -side : side))};
    }
    TrackerShapeRecord record = startRecord_;
    trackGeometryStep(&record, page, kConstraintFree);
    if (trackedItemCode(copy, &trackedState, 0, nullptr) == 0) {
        accepted_ = page;
        return true;
    }
    // Beyond the spread's area the corner stops at its edge.
    if (trackedState.limitIsRect) {
        const FixedRect& r = trackedState.limitRect;
        const FixedPoint held{std::clamp(page.v, r.top, r.bottom), std::clamp(page.h, r.left, r.right)};
        record = startRecord_;
        trackGeometryStep(&record, held, kConstraintFree);
        if (trackedItemCode(copy, &trackedState, 0, nullptr) == 0) {
            accepted_ = held;
            return true;
        }
    }
    record = startRecord_;
    trackGeometryStep(&record, accepted_, kConstraintFree);
    return false;
}

void ItemCreateTracker::boxPass(TrackerPoint point) {
    stepTo(pagePointOf(point));
    recordTrackBoxGeometry(&geometryBlock, copy);
    currentBounds = copyBounds();
    if (outlineDrawn && currentBounds == drawnBounds && constraintMode == lastConstraintMode) return;
    outline(drawnBounds, 1);
    outline(currentBounds, 0);
    drawnBounds = currentBounds;
    lastConstraintMode = constraintMode;
    restAfterPass();
}

void ItemCreateTracker::linePass(TrackerPoint point) {
    // Lines take the modifiers without the option key; a shape-code-2 line is always
    // constrained.
    setTrackModifiers(trackModifiersFor(liveModifiers() & ~kEventAlt, copy, 0));
    const FixedPoint end = lineEndConstraint(line_.start, pagePointOf(point), constraintModeOf(trackModifiers));
    if (outlineDrawn && end == line_.end) return;
    ItemSetEndPoints(copy, line_.start, end);
    if (trackedItemCode(copy, &trackedState, 0, nullptr) != 0) {
        ItemSetEndPoints(copy, line_.start, line_.end);
        if (outlineDrawn) return;
    } else {
        line_.end = end;
    }
    currentBounds = copyBounds();
    outline(drawnBounds, 1);
    outline(currentBounds, 0);
    drawnBounds = currentBounds;
    restAfterPass();
}

void ItemCreateTracker::freehandPass(TrackerPoint point) {
    FreehandPath& f = freehand_;
    if (f.endCode != 0) return;
    const FixedPoint p = pagePointOf(point);
    const Fixed step = distance(p, f.points.back());
    if (step <= kFreehandStep) return;
    f.points.push_back(p);
    f.length = fixedAdd(f.length, step);
    extend(&f.bounds, p);
    // A scribble back and forth over a small area ends the stroke.
    const int64_t extent = int64_t{f.bounds.right} - f.bounds.left + (int64_t{f.bounds.bottom} - f.bounds.top);
    if (static_cast<int32_t>(f.points.size()) > kFreehandMostPoints || f.length / 10 > extent)
        f.endCode = kMessageFreehandTooLong;
    currentBounds = f.bounds;
    outline(drawnBounds, 1);
    outline(currentBounds, 0);
    drawnBounds = currentBounds;
    // Over the first point a free box would close.
    if (isClosedShapeCode(tool.shapeCode)) {
        const FixedPoint first = f.points.front();
        const bool near = std::abs(int64_t{p.v} - first.v) <= f.closeDistance &&
                          std::abs(int64_t{p.h} - first.h) <= f.closeDistance;
        SetCursorById(near ? kCloseShapeCursor : kToolCursor);
    }
}

const TrackerPoint* ItemCreateTracker::currentPoint(TrackerPoint* out) {
    MouseTracker::currentPoint(out);
    if (!stepped || beginRefused) return out;
    if (!freehand) {
        if (autoscrollTowards(*out)) outline(drawnBounds, 1);
    }
    if (freehand) freehandPass(*out);
    else if (line) linePass(*out);
    else {
        setTrackModifiers(trackModifiersFor(liveModifiers(), copy, 0));
        boxPass(*out);
    }
    return out;
}

void ItemCreateTracker::leaveView() { outline(drawnBounds, 1); }

void ItemCreateTracker::makeItem() {
    made = createItemFromCopy(*copy, spread);
    selectMade(originView, made);
    raiseItemMade(made);
}

void ItemCreateTracker::finishFreehand() {
    FreehandPath& f = freehand_;
    if (f.endCode == kMessageFreehandTooLong) ShowErrorMessage(kMessageFreehandTooLong);
    if (f.points.size() <= 2) {
        ShowErrorMessage(kMessageFreehandTooShort);
        return;
    }
    // A box's stroke ends on its first point.
    std::vector<FixedPoint> points = f.points;
    if (isClosedShapeCode(tool.shapeCode)) points.push_back(points.front());
    ShapeHandle stroke = newEmptyShape(), fitted = newEmptyShape();
    if (!stroke || !fitted) {
        HandleDispose(stroke);
        HandleDispose(fitted);
        return;
    }
    addShapeContour(stroke, points.data(), int32_t(points.size()), int32_t(points.size()), 0, 0);
    const OSErr fit = fitCurveToPoints(stroke, fitted, FixedDivide(kFreehandFitPixels * kOne, scaleOf(originView)));
    HandleDispose(stroke);
    if (fit != 0 || isEmptyShape(fitted)) {
        HandleDispose(fitted);
        ShowErrorMessage(fit != 0 ? int32_t(uint8_t(fit)) : kMessageNothingLeft);
        return;
    }
    // The copy takes a copy of the fitted shape. A shape that cannot be set or cut back
    // for want of memory makes nothing: the stroke must not be left beyond its spread.
    const auto outOfMemory = [&fitted] {
        HandleDispose(fitted);
        ShowErrorMessage(int32_t(uint8_t(memFullErr)));
    };
    if (setItemShapeHandle(copy, fitted) != 0) return outOfMemory();
    if (trackedItemCode(copy, &trackedState, 0, nullptr) != 0) {
        // Partly beyond the spread's area: a line is cut back to where it leaves, a box
        // kept to the area.
        ShapeHandle kept = nullptr;
        const bool closed = isClosedShapeCode(tool.shapeCode);
        bool trialFailed = false;
        if (!closed) {
            kept = FreehandPath::cutBackToFit(fitted, [this, &trialFailed](ShapeHandle trial) {
                if (setItemShapeHandle(copy, trial) != 0) trialFailed = true;
                return !trialFailed && trackedItemCode(copy, &trackedState, 0, nullptr) == 0;
            });
        } else if (trackedState.limitIsRect) {
            kept = FreehandPath::clipToArea(fitted, trackedState.limitRect);
        }
        if (!kept && (!closed || trackedState.limitIsRect)) return outOfMemory();
        if (trialFailed) {
            HandleDispose(kept);
            return outOfMemory();
        }
        if (kept) {
            HandleDispose(fitted);
            fitted = kept;
            if (isEmptyShape(fitted)) {
                HandleDispose(fitted);
                ShowErrorMessage(kMessageNothingLeft);
                return;
            }
        }
        if (setItemShapeHandle(copy, fitted) != 0) return outOfMemory();
        // What the cut back kept fits unless memory ran out on the way.
        if (!closed && trackedItemCode(copy, &trackedState, 0, nullptr) != 0) return outOfMemory();
    }
    HandleDispose(fitted);
    FixedRect bounds{};
    ItemGetBounds(copy, &bounds);
    if (!(bounds.right > bounds.left || bounds.bottom > bounds.top)) {
        ShowErrorMessage(kMessageNothingLeft);
        return;
    }
    makeItem();
}

int32_t ItemCreateTracker::end() {
    if (beginRefused) return 0;
    TrackerPoint released;
    MouseTracker::currentPoint(&released);
    if (stepped && !freehand) {
        if (line) linePass(released);
        else boxPass(released);
    }
    outline(drawnBounds, 1);
    if (editStateBuilt) {
        clearItemEditState();
        editStateBuilt = 0;
    }
    if (freehand) {
        finishFreehand();
    } else if (stepped) {
        // A box needs a width and a height; a line released on its start makes nothing.
        const FixedRect b = copyBounds();
        const bool something = line ? !(line_.end == line_.start) : b.right > b.left && b.bottom > b.top;
        if (something) makeItem();
    }
    finishTracking();
    return 0;
}

ItemObject* bezierPlacementItem() {
    ItemObject* item = bezierPlacement.itemRef ? ObjectFromRefAs<ItemObject>(bezierPlacement.itemRef) : nullptr;
    if (!item) bezierPlacement = {};
    return item;
}

void finishBezierPlacement(bool chooseTool) {
    ItemObject* item = bezierPlacementItem();
    BezierPlacement placed = bezierPlacement;
    bezierPlacement = {};
    if (!item) return;
    LayoutView* view = lookupLayoutView(placed.viewRef);
    ShapeHandle shape = itemShapeHandle(*item);
    const ShapeContour* contour = shape && *shape ? shapeContour(shape, 0) : nullptr;
    const int n = contour ? contourVertexCount(contour) : 0;
    ItemObject* copy = scratchCopyOfItem(item);
    {
        // The item placed so far goes; the finished one is made as the one undo step.
        UndoPause pause;
        if (view && view->currentItem() == item) selectItemInView(*view, nullptr);
        discardItem(item);
    }
    const bool enough = copy && n >= (placed.closes ? 3 : 2);
    if (enough) {
        copy->firstFlags &= static_cast<uint16_t>(~kUnderConstruction);
        ShapeHandle own = itemShapeHandle(*copy);
        if (placed.closes) {
            // Closed storage repeats the first point at the end.
            const int16_t last = int16_t(n);
            insertContourVertex(&own, 0, last, shapeVertexKind(own, 0, 0), shapeVertexControlBefore(own, 0, 0),
                                shapeVertexPoint(own, 0, 0), shapeVertexControlAfter(own, 0, 0));
            shapeHeader(own)->flags |= kShapeStoredClosed;
        }
        invalidateShapeBounds(own, -1);
        ItemObject* made = createItemFromCopy(*copy, placed.spread);
        selectMade(view, made);
        raiseItemMade(made);
    }
    disposeScratchCopy(copy);
    if (view && chooseTool) restoreTool(view);
}

namespace {

// A press with a tool that places a free shape point by point.
int16_t placeBezierPoint(LayoutView* view, SpreadRecord* spread, FixedPoint page, const TrackerPoint* press,
                         const CreationTool& tool) {
    BezierPlacement& p = bezierPlacement;
    ItemObject* placing = bezierPlacementItem();
    if (placing && (p.viewRef != viewHandle(view) || p.spread != spread || spreadOfItem(placing) != spread)) {
        finishBezierPlacement();
        placing = nullptr;
    }
    const uint32_t now = TickCount();
    const TrackerPoint at = press ? *press : TrackerPoint{};
    int16_t vertex = 0;
    if (!placing) {
        ItemObject* copy = newWorkingCopy(prototypeItems(), tool);
        ShapeHandle shape = copy ? newEmptyShape() : ShapeHandle{};
        if (!shape) {
            disposeScratchCopy(copy);
            return 0;
        }
        appendEmptyContour(&shape, kContourBezier | kContourHasKinds);
        // Open while it is placed: the last point is no repeat of the first.
        shapeHeader(shape)->flags &= static_cast<uint16_t>(~kShapeStoredClosed);
        insertContourVertex(&shape, 0, 0, kVertexStraightAfter, page, page, page);
        // The copy takes a copy of the shape.
        setItemShapeHandle(copy, shape);
        HandleDispose(shape);
        copy->firstFlags |= kUnderConstruction;
        {
            // Nothing of the shape is recorded until it is finished.
            UndoPause pause;
            placing = createItemFromCopy(*copy, spread);
            disposeScratchCopy(copy);
            if (!placing) return 0;
            p.itemRef = ObjectRefOf(placing);
            selectMade(view, placing);
        }
        p.spread = spread, p.viewRef = viewHandle(view), p.closes = isClosedShapeCode(tool.shapeCode) ? 1 : 0;
    } else {
        ShapeHandle shape = itemShapeHandle(*placing);
        const int n = contourVertexCount(shapeContour(shape, 0));
        const bool twice = now - p.lastPressTick < GetDoubleClickTime() * 3 / 50 &&
                           std::abs(at.h - p.lastPress.h) <= kDoubleClickSlop &&
                           std::abs(at.v - p.lastPress.v) <= kDoubleClickSlop;
        const FixedPoint first = shapeVertexPoint(shape, 0, 0);
        const Fixed close = closeDistanceOf(view);
        const bool onFirst = n >= 2 && std::abs(int64_t{page.v} - first.v) <= close &&
                             std::abs(int64_t{page.h} - first.h) <= close;
        // A double-click ends the shape; a press on its first point closes it.
        if (twice || onFirst) {
            if (onFirst) p.closes = 1;
            finishBezierPlacement();
            trackUntilReleased(view, view->port() ? view->port()->window : 0);
            return kEndWhenButtonUp;
        }
        UndoPause pause;
        // The item's shape grows in place: its handle stays.
        insertContourVertex(&shape, 0, int16_t(n), kVertexStraightAfter, page, page, page);
        invalidateShapeBounds(shape, -1);
        markItemStateDirty(placing, kOutlineAndPathDirty);
        redrawItem(placing, kItemChangedEvent, nullptr, 1, 0, 0, 1);
        redrawItem(view, placing, 0, 0);
        vertex = int16_t(n);
    }
    p.lastPressTick = now;
    p.lastPress = at;
    // A drag from the new point pulls out its control handles.
    ItemHitRecord hit{};
    initItemHitRecord(&hit);
    hit.item = ObjectRefOf(placing);
    hit.contour = 0;
    hit.vertex = vertex;
    hit.mode = kHitModePoint;
    hit.part = kHitPartOwnPath;
    hit.handleValue = 0;
    UndoPause pause;
    DrawingPort* port = view->port();
    ItemResizeTracker tracker(view, placing, false, port ? port->window : 0, 0, hit);
    tracker.placing = 1;
    if (press) {
        tracker.pressPoint = *press;
        tracker.hasPressPoint = 1;
    }
    return static_cast<int16_t>(tracker.track());
}

}  // namespace

int16_t createItemWithTool(LayoutView* view, SpreadRecord* spread, int16_t spreadNumber, FixedPoint page,
                           const TrackerPoint* press) {
    const CreationTool* tool = creationToolOf(currentTool);
    if (!view || !spread || !tool) return 0;
    DocumentSwitch toDocument = DocumentSwitch::forId(spread->documentId);
    const bool byPoints = ownsShapeHandleCode(tool->shapeCode) && !tool->freehand &&
                          askToolShape(currentTool) != kToolShapeFreehand;
    if (byPoints) return placeBezierPoint(view, spread, page, press, *tool);
    finishBezierPlacement();
    DrawingPort* port = view->port();
    ItemCreateTracker tracker(view, spread, port ? port->window : 0, *tool, page, prototypeItems());
    tracker.spreadNumber = spreadNumber;
    if (press) {
        tracker.pressPoint = *press;
        tracker.hasPressPoint = 1;
    }
    const int16_t code = static_cast<int16_t>(tracker.track());
    // The freehand tools put the tool back after a refused stroke too.
    if (tracker.made || tracker.freehand) restoreTool(view);
    return code;
}

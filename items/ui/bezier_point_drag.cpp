#include "items/ui/bezier_point_drag.h"

#include <algorithm>

#include "document/item_notification.h"
#include "document/layout_view.h"
#include "geometry/fixed_matrix.h"
#include "geometry/fixed_values.h"
#include "geometry/planar_measures.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_handle.h"
#include "geometry/vertex_kinds.h"
#include "items/group_structure.h"
#include "items/item_edit_state.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_queries.h"
#include "items/item_geometry_services.h"
#include "items/item_structure.h"
#include "items/tracker_geometry.h"
#include "items/ui/tracker_base.h"
#include "modules/app_preferences.h"
#include "toolbox/clock.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"

namespace {
// Control handles no farther than this from their point make it a corner.
constexpr Fixed kHandleCornerDistance = 0x10000;
// The outline and the path of the item are to be worked out again.
constexpr uint16_t kOutlineAndPathDirty = 0x8080;
FixedPoint mirrored(FixedPoint about, FixedPoint p) {
    return {fixedSub(fixedAdd(about.v, about.v), p.v), fixedSub(fixedAdd(about.h, about.h), p.h)};
}
}  // namespace

PointEdit beginPointEdit(const ItemObject* item, const ItemHitRecord& hit, bool placing) {
    PointEdit edit;
    ShapeHandle shape = item ? itemShapeHandle(*item) : ShapeHandle{};
    const ShapeContour* contour = shape && *shape ? shapeContour(shape, hit.contour) : nullptr;
    if (!contour || hit.vertex < 0 || hit.vertex >= contourVertexCount(contour)) return edit;
    // A press on a point drags it; a point just placed has its handles pulled out instead.
    edit.canDrag = hit.mode == kHitModePoint || placing ? 1 : 0;
    edit.what = placing ? kPointEditHandles : kPointEditMove;
    edit.addingSegment = placing ? 1 : 0;
    return edit;
}

bool pointEditAllowed(const ItemObject* item, const ItemHitRecord& hit) {
    if (!item || !hasFreeContourShape(item) || hit.part != kHitPartOwnPath) return false;
    if (item->resizeLock.locked() || item->editLock.locked() || itemDocumentLocked(item)) return false;
    const int16_t index = static_cast<int16_t>(itemPropertyIndex(item));
    return !itemPropertyBit11(index);
}

BezierPointDrag::BezierPointDrag(TrackerBase& owner, ItemObject* item, const ItemHitRecord& hit, bool placing)
    : owner(owner), item(item), hit(hit), placing(placing ? 1 : 0) {}

BezierPointDrag::~BezierPointDrag() {
    if (editStateBuilt) clearItemEditState();
}

bool BezierPointDrag::begin() {
    edit = beginPointEdit(item, hit, placing != 0);
    if (!edit.canDrag || !pointEditAllowed(item, hit)) {
        SetCursorById(kPointRefusedCursor);
        return false;
    }
    editStateBuilt = buildItemEditState(item, true) ? 1 : 0;
    if (!editStateBuilt) return false;
    origin = last = shapeVertexPoint(itemShapeHandle(*item), hit.contour, hit.vertex);
    if (placing) {
        const Fixed scale = owner.originView ? owner.originView->viewScale() : kFixedOne;
        holdDistance = scale > 0 ? FixedDivide(appPreferenceFixed(kPrefPlacedPointHoldPixels), scale) : 0;
        holdTicks = static_cast<uint32_t>(std::max(appPreferenceFixed(kPrefPlacedPointHoldTicks), 0));
        pressTick = TickCount();
    }
    SetCursorById(kPointDragCursor);
    return true;
}

void BezierPointDrag::moveTo(FixedPoint page) {
    if (edit.what == kPointEditHandles) {
        // The point stays; its control after follows the mouse and the one before mirrors
        // it, so the point becomes a smooth one.
        ShapeHandle shape = itemShapeHandle(*item);
        const int16_t c = hit.contour, k = hit.vertex;
        // Handles let go within a point of it leave a corner.
        const bool pulled = approximateDistance(page.v, page.h, origin.v, origin.h, 0) > kHandleCornerDistance;
        setShapeControlAfter(shape, c, k, pulled ? page.v : origin.v, pulled ? page.h : origin.h);
        const FixedPoint before = pulled ? mirrored(origin, page) : origin;
        setShapeControlBefore(shape, c, k, before.v, before.h);
        setShapeVertexKind(shape, c, k, pulled ? uint8_t(kVertexSmoothOrSymmetric) : uint8_t(kVertexStraightAfter), kKindAssign);
        if (pulled && k > 0) setShapeVertexKind(shape, c, int16_t(k - 1), kVertexStraightAfter, kKindClear);
        invalidateShapeBounds(shape, -1);
        markItemStateDirty(item, kOutlineAndPathDirty);
        return;
    }
    // From the path as it was at the press: the point and its control handles move by
    // the mouse's travel in the item's own frame.
    applyItemEditState(Handle{});
    FixedMatrix toOwn{};
    ItemGetTransformB(item, &toOwn);
    const FixedPoint own = transformPoint(page.v, page.h, &toOwn);
    ShapeHandle shape = itemShapeHandle(*item);
    const int16_t c = hit.contour, k = hit.vertex;
    const Fixed dv = fixedSub(own.v, origin.v), dh = fixedSub(own.h, origin.h);
    const FixedPoint before = shapeVertexControlBefore(shape, c, k), after = shapeVertexControlAfter(shape, c, k);
    setShapeVertexPoint(shape, c, k, own.v, own.h);
    setShapeControlBefore(shape, c, k, fixedAdd(before.v, dv), fixedAdd(before.h, dh));
    setShapeControlAfter(shape, c, k, fixedAdd(after.v, dv), fixedAdd(after.h, dh));
    invalidateShapeBounds(shape, -1);
    markItemStateDirty(item, kOutlineAndPathDirty);
}

void BezierPointDrag::pass(FixedPoint page) {
    if (placing && TickCount() - pressTick < holdTicks &&
        approximateDistance(page.v, page.h, origin.v, origin.h, 0) < holdDistance)
        page = origin;
    if (page == last) return;
    last = page;
    if (!(page == origin)) moved = 1;
    const RegionRef* none = nullptr;
    moveTo(page);
    // The path itself follows the mouse.
    redrawItem(item, kItemChangedEvent, none, 0, 0, 0, 0);
    if (owner.currentView) redrawItem(owner.currentView, item, 0, 0);
}

void BezierPointDrag::end(FixedPoint page) {
    if (!editStateBuilt) return;
    pass(page);
    // Put back, then made again inside the undo step: one step, or none without movement.
    applyItemEditState(Handle{});
    if (moved && !(page == origin)) {
        if (!placing) owner.openTrackerUndo(item);
        moveTo(page);
        applied = 1;
    }
    clearItemEditState();
    editStateBuilt = 0;
    redrawItem(item, kItemChangedEvent, nullptr, 1, 0, 0, 1);
    if (owner.originView) redrawItem(owner.originView, item, 0, 0);
    SetCursorById(kToolCursor);
}

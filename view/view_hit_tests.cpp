/*
 * Finds out whether the mouse point of eventRecord hits a handle or a path point of one item, and
 * answers related questions about single items. A test starts in handleHitCore, which compares the
 * item's view with the shared snapLocation, picks the parts to try from the view's edit bits and
 * fills an ItemHitRecord. Path points go through handleRecordHit, which carries the mouse into the
 * shape's own space and measures distances there; plain handles are compared as pixel squares in
 * the spread. snapLocation has to be set before a press is tested, because a spread that differs
 * from the current item's ends the test at once.
 */
#include "view/view_hit_tests.h"

#include <algorithm>
#include <cstdlib>

#include "colour/ui/mouse_tracker.h"
#include "colour/device_colours.h"
#include "colour/item_colour_targets.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "geometry/fixed_matrix.h"
#include "geometry/fixed_values.h"
#include "geometry/planar_measures.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "items/line_frame_geometry.h"
#include "items/tracker_geometry.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "pictures/boxes/picture_outlines.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/selection_marks.h"
#include "view/view_click_tests.h"

// Starts at the no-spread value 0x8000. handleHitCore uses the same value when the view has no
// current item, so the two then compare equal and the test goes on.
ViewSnapLocation snapLocation;

namespace {

// One in 16.16 fixed point; its negative marks a record's parameter as unset when a vertex or
// handle was found.
constexpr Fixed kOne = 0x10000;

// Turns a tolerance in screen pixels into page points, so that it feels the same at every zoom: 3
// pixels at scale 2.0 (0x20000) give 1.5 points (0x18000). A scale of zero or less counts as 1.0,
// which keeps the divisor positive.
Fixed pixelsAtScale(int8_t pixels, Fixed scale) { return FixedDivide(Fixed(pixels) * kOne, scale > 0 ? scale : kOne); }

// Callers divide by the result, so a scale that is not positive is replaced by 1.0.
Fixed viewScaleOf(const LayoutView& view) { return view.viewScale() > 0 ? view.viewScale() : kOne; }

// The plain handles: the first whose pick square (the handle's mark grown to the point
// tolerance, in whole pixels, its right and bottom edges outside it) holds the mouse.
bool plainHandleHit(const LayoutView& view, const ItemObject* item, IntPoint mouse, ItemHitRecord* record) {
    const DocumentRecord* document = view.document();
    const int16_t size = document ? document->pointPickTolerance : 0;
    // The search works on a copy, so a miss leaves the caller's record as it came in.
    ItemHitRecord at = *record;
    at.item = ObjectRefOf(item);
    at.part = kHitPartHandles;
    const int count = hasStraightLineShape(item) ? 2 : 8;
    // Handles are numbered from 1, and the first hit ends the loop: where squares overlap on a
    // small item, the lower number wins. A handle whose geometry can't be worked out or rounded to
    // shorts is passed over.
    for (int16_t vertex = 1; vertex <= count; ++vertex) {
        at.vertex = vertex;
        double q[4];
        int16_t square[4];  // left, top, right, bottom
        if (!handleGeometry(view, at, size, q) || !roundQuadToShorts(q[0], q[1], q[2], q[3], square)) continue;
        if (mouse.h >= square[0] && mouse.h < square[2] && mouse.v >= square[1] && mouse.v < square[3]) {
            record->contour = -1;
            record->parameter = -kOne;
            record->vertex = vertex;
            record->mode = kHitModeSegment;
            record->handleValue = 0;
            return true;
        }
    }
    return false;
}

// An approximate distance, cheap enough to be taken for each vertex of a path; compare it only
// with tolerances in the same fixed-point space.
Fixed pointDistance(FixedPoint a, FixedPoint b) { return approximateDistance(a.v, a.h, b.v, b.h, 0); }

// The vertex of the shape nearest to p: its contour, vertex and distance (kNoHandleValue
// for a shape without points).
void findNearestPathPoint(ItemHitRecord* record, FixedPoint p) {
    // Preset for a shape without points: the value stays kNoHandleValue, the mode stays segment,
    // and contour and vertex keep what the caller had in them.
    record->handleValue = kNoHandleValue;
    record->mode = kHitModeSegment;
    const ShapeHandle shape = record->shape;
    for (int c = 0; c < contourCount(shape); ++c) {
        const ShapeContour* contour = shapeContour(shape, c);
        const int n = contour ? contourVertexCount(contour) : 0;
        for (int k = 0; k < n; ++k) {
            const Fixed d = pointDistance(p, shapeVertexPoint(shape, int16_t(c), int16_t(k)));
            // The strict comparison keeps the earlier vertex when two are equally near, for
            // instance where a path's points coincide.
            if (record->handleValue == kNoHandleValue || d < record->handleValue) {
                record->handleValue = d;
                record->contour = int16_t(c);
                record->vertex = int16_t(k);
                record->mode = kHitModePoint;
                record->parameter = -kOne;
            }
        }
    }
}

// Both sides are compared unsigned, so a negative distance turns into a huge number and fails: -1
// becomes 0xFFFFFFFF. A negative tolerance counts as 0, which an exact hit still meets.
bool handleValueWithin(int32_t value, Fixed tolerance) {
    return static_cast<uint32_t>(value) <= static_cast<uint32_t>(std::max<Fixed>(tolerance, 0));
}

}  // namespace

// The array must have room for eight points, or two for a straight line. The line's ends are given
// without the push.
int itemHandlePoints(const ItemObject* item, Fixed push, FixedPoint* out) {
    if (hasStraightLineShape(item)) {
        ItemGetAnchorPoints(item, &out[0], &out[1]);
        return 2;
    }
    const FixedRect r = trackedBounds(item);
    FixedMatrix m{};
    ItemGetTransform(item, &m);
    for (int16_t handle = 1; handle <= 8; ++handle) {
        // The push is added after the transform, along the page's axes. Corners move both ways,
        // handles 2 and 7 just vertically, 4 and 5 just horizontally.
        const FixedPoint p = rectHandlePoint(r, handle);
        FixedPoint at = transformPoint(p.v, p.h, &m);
        // Handles 1, 4 and 6 lie on the left edge, 3, 5 and 8 on the right; 1 to 3 on
        // the top and 6 to 8 on the bottom.
        if (handle == 1 || handle == 4 || handle == 6) at.h = fixedSub(at.h, push);
        if (handle == 3 || handle == 5 || handle == 8) at.h = fixedAdd(at.h, push);
        if (handle <= 3) at.v = fixedSub(at.v, push);
        if (handle >= 6) at.v = fixedAdd(at.v, push);
        out[handle - 1] = at;
    }
    return 8;
}

IntPoint mousePointInSpread(const LayoutView& view, int16_t spread) {
    IntPoint origin{0, 0};
    pageOriginInView(view, spread, &origin);
    // IntPoint holds v before h, hence y first. The subtraction is done in 64 bits and then
    // clamped, so a spread scrolled far away gives an extreme short instead of one wrapped round
    // to the other side.
    return {clampToShort(int64_t{eventRecord.y} - origin.v), clampToShort(int64_t{eventRecord.x} - origin.h)};
}

// Takes the mouse from spread pixels to page points by the view's scale, then through a matrix
// into the space of the record's shape, and looks for the nearest vertex there. The record's item,
// part and shape must be filled in beforehand.
int32_t handleRecordHit(LayoutView& view, ItemHitRecord* record, uint8_t* out) {
    ItemObject* item = ObjectFromRefAs<ItemObject>(record->item);
    const Fixed scale = viewScaleOf(view);
    // A picture's own paths (its runaround and clipping paths, a special part) lie in the
    // picture's space: the mouse goes there through the inverse of the picture matrix.
    PictureBoxItem* box = item && item->kind == kItemPictureBox ? asPictureBox(item) : nullptr;
    const bool inPicture = box && (record->part == kHitPartRunaroundPath || record->part == kHitPartClippingPath ||
                                   (record->part & kHitPartSpecial));
    FixedMatrix m{};
    if (inPicture) {
        FixedMatrix toPage{};
        // A picture matrix without an inverse, such as one scaled to nothing, can't take the mouse
        // into the picture, so this counts as no hit and not as an error.
        if (!pictureMatrixOfBox(*box, &toPage) || !invertMatrix(&toPage, &m)) {
            *out = 0;
            return 0;
        }
    } else {
        ItemGetTransformB(item, &m);
    }
    const IntPoint mouse = mousePointInSpread(view, itemPageNumberInView(view, item));
    const FixedPoint page = unscaleFixedPoint(scale, {Fixed(mouse.v) * kOne, Fixed(mouse.h) * kOne});
    const FixedPoint p = transformPoint(page.v, page.h, &m);
    const DocumentRecord* document = view.document();
    // On an open path just the two ends are tried; holding Control makes each vertex a candidate,
    // as on a closed path.
    const bool openPath = record->part == kHitPartOwnPath && item && (item->firstFlags & kItemOpenPathFlag) &&
                          !(eventRecord.modifiers & kEventControl);
    Fixed tolerance = 0;
    if (openPath) {
        tolerance = pixelsAtScale(document ? document->endPickTolerance : 0, scale);
        const ShapeContour* first = shapeContour(record->shape, 0);
        const int n = first ? contourVertexCount(first) : 0;
        // This return leaves out untouched, so callers have to clear it first, as handleHitCore
        // does with its local.
        if (n == 0) return 0;
        record->part = kHitPartOwnPath;
        record->mode = kHitModePoint;
        record->contour = 0;
        record->parameter = -kOne;
        record->vertex = static_cast<int16_t>(n - 1);
        // The last point is measured first and the first point must be strictly nearer to replace
        // it, so the last one wins a tie.
        record->handleValue = pointDistance(p, shapeVertexPoint(record->shape, 0, record->vertex));
        if (const Fixed d = pointDistance(p, shapeVertexPoint(record->shape, 0, 0)); d < record->handleValue) {
            record->handleValue = d;
            record->vertex = 0;
        }
        if (record->handleValue > tolerance) {
            record->mode = kHitModeSegment;
            // A miss is recorded as the segment past the last point: a path of 5 points has its
            // ends at vertices 0 and 4 and gives 5 here.
            record->vertex = static_cast<int16_t>(n);
            record->handleValue = kNoHandleValue;
        }
    } else {
        tolerance = pixelsAtScale(document ? document->pointPickTolerance : 0, scale);
        // A picture shown enlarged widens the tolerance by its scale (the larger of the two).
        if (const PictureContent* content = inPicture ? pictureContentOf(item) : nullptr) {
            const Fixed enlarged = std::max(content->scaleAcross, content->scaleDown);
            // Distances here are in the picture's own space. At 200 percent a tolerance of 3
            // points becomes 6; a picture at 100 percent or less keeps the 3.
            if (enlarged > kOne) tolerance = FixedMultiply(tolerance, enlarged);
        }
        findNearestPathPoint(record, p);
    }
    *out = handleValueWithin(record->handleValue, tolerance) ? 1 : 0;
    return 0;
}

// Checks its arguments in the order view, record, out, and leaves out unwritten when it fails.
int32_t apiHandleRecordHit(ViewHandle handle, ItemHitRecord* record, uint8_t* out) {
    ApiCall call;
    LayoutView* view = lookupLayoutView(handle);
    if (!view) return call.fail(kApiNoObject);
    if (!record || !ObjectFromRefAs<ItemObject>(record->item)) return call.fail(5);
    if (!out) return call.fail(6);
    return handleRecordHit(*view, record, out);
}

bool handleHitCore(LayoutView* view, ItemObject* item, ItemHitRecord* record, bool /*trySpecial*/) {
    initItemHitRecord(record);
    if (!view || !item || !record) return false;
    const ItemObject* current = view->currentItem();
    // Without a current item the spread is the no-spread value, never a real one.
    const int16_t spread = current ? itemPageNumberInView(*view, current) : static_cast<int16_t>(0x8000);
    if (spread != snapLocation.spread) return false;
    if (item->firstFlags & kItemNoHandleHitsFlag) return false;
    // A selection group shows its members' marks and no handles of its own.
    if (isFlaggedGroup(item)) return false;
    record->item = ObjectRefOf(item);
    // Moves bits 12 to 15 down to 0 to 3, where they are tested against the kHitPart constants:
    // view flag 0x2000 becomes 0x2.
    uint32_t parts = (view->viewFlags >> kViewEditBitsShift) & 0xF;
    // The items' special regions (and the picture paths below) are tried by the view
    // once their editing exists; an item in a constrained group stands for its group.
    if (isInConstrainedGroup(item)) record->item = ObjectRefOf(item->kind == kItemGroup ? item : item->parent);
    bool hit = false;
    // A free shape tries its path first and falls back to plain handles if the view's bits allow
    // them. Other items get plain handles whatever the bits say.
    if (hasFreeContourShape(item) && (parts & kHitPartOwnPath)) {
        record->part = kHitPartOwnPath;
        // The record names the point on the item's own shape (the item keeps it).
        record->shape = itemShapeHandle(*item);
        uint8_t on = 0;
        handleRecordHit(*view, record, &on);
        hit = on != 0;
    } else {
        parts |= kHitPartHandles;
    }
    if (!hit && (parts & kHitPartHandles)) {
        record->part = kHitPartHandles;
        // Drops the path's shape left by the first try, so a record of a plain handle carries
        // none.
        record->shape = Handle{};
        hit = plainHandleHit(*view, item, {eventRecord.y, eventRecord.x}, record);
        if (!hit) record->handleValue = kNoHandleValue;
    }
    return hit;
}

bool itemHandleHit(LayoutView* view, ItemObject* item, ItemHitRecord* record, bool trySpecial) {
    return handleHitCore(view, item, record, trySpecial);
}

// Needs both a line style (or the dashed flag) and gaps without colour; a solid frame is never
// translucent, whatever its gap colour. A null item answers false.
bool frameIsTranslucent(const ItemObject* item) {
    if (!item) return false;
    const FrameFields frame = frameFieldsOf(*item);
    const bool styled = frame.lineStyleId != 0 || (frame.styleFlags & kFrameFlagDashed);
    return styled && frame.gapColour == kTargetColourNone;
}

// The item must not be null. The view isn't consulted, so the answer is the same in each view.
// Among items with a line shape, just a straight one with a solid or filled frame that is no text
// box hides what is behind it.
bool itemIsOpaque(const LayoutView&, const ItemObject* item) {
    if (hasLineShape(item)) return hasStraightLineShape(item) && item->kind != kItemTextBox && !frameIsTranslucent(item);
    if (item->kind == kItemLine) return true;
    return item->field18Flag == 0;
}

// The record may have been changed even when the answer is false, since the hit test fills it
// before part and mode are checked.
bool pickPathPoint(LayoutView* view, ItemObject* item, ItemHitRecord* record) {
    return item && hasFreeContourShape(item) && itemHandleHit(view, item, record, true) &&
           record->part == kHitPartOwnPath && record->mode == kHitModePoint;
}

bool moduleItemClickable(const ItemObject* item, int16_t) {
    return item && item->kind == 5 && itemClickAllowed(item);
}

int32_t apiItemIsOpaque(ViewHandle handle, ItemObject* item, uint8_t* out) {
    ApiCall call;
    // Out is checked before the other arguments because it is cleared next; later failures then
    // leave 0 in it.
    if (!out) return call.fail(6);
    *out = 0;
    if (!item) return call.fail(5);
    LayoutView* view = lookupLayoutView(handle);
    if (!view) return call.fail(kApiNoObject);
    *out = itemIsOpaque(*view, item) ? 1 : 0;
    return 0;
}

int32_t apiItemIsOpaqueInItsView(ItemObject* item) {
    const DocumentRecord* document = item ? documentOfItem(item) : nullptr;
    LayoutView* view = document ? layoutViewOfDocument(const_cast<DocumentRecord*>(document)) : nullptr;
    uint8_t out = 0;
    // A null item reaches the call with handle 0 and is answered there as a missing item, before
    // the handle is looked up. Without an error the packed result is 1 for an opaque item and 0
    // for another.
    const int32_t code = apiItemIsOpaque(view ? viewRegistry().handleOf(view) : 0, item, &out);
    return (code << 8) | out;
}

void setViewFlag1(LayoutView& view, bool on) {
    if (on) view.viewFlags |= kViewFlag1;
    else view.viewFlags &= ~kViewFlag1;
}

bool pairEquals(const int32_t* a, const int32_t* b) { return a[1] == b[1] && a[0] == b[0]; }

// Documents are compared by index, so a second view of the same document is refused. A missing
// document on either side, or a tracker without a view, counts as different.
bool acceptsOtherDocumentView(const MouseTracker& tracker, const LayoutView* view) {
    if (!view || view == tracker.originView) return false;
    const LayoutView* own = tracker.originView;
    const DocumentRecord* a = own ? own->document() : nullptr;
    const DocumentRecord* b = view->document();
    return !a || !b || a->documentIndex != b->documentIndex;
}

/*
 * Shows which items of a layout view are selected or shared, by painting XOR squares on their
 * handles or path points, and builds the regions that invalidate those squares. selectionMarkState
 * or sharedMarkCode picks a mark kind, drawMarks prepares the port and walks the handles or
 * points, and drawHandleMark paints each one at the place handleGeometry computes. Painting a mark
 * a second time removes it, so the item's shown flag and its shownMarkKind have to agree with the
 * screen. The region functions go through the same geometry, so an invalidated area follows the
 * squares that are drawn.
 */
#include "view/selection_marks.h"

#include <algorithm>
#include <cmath>

#include "colour/device_colours.h"
#include "document/display_toggles.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/project_object.h"
#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "geometry/vertex_kinds.h"
#include "items/document_switch.h"
#include "items/canvas_marks.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_box_drawing.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_registry.h"
#include "items/item_structure.h"
#include "items/render_devices.h"
#include "items/selection_group.h"
#include "items/item_view_drawing.h"
#include "items/ui/tracker_base.h"
#include "modules/hook_bus.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/regions.h"
#include "toolbox/ui/windows.h"
#include "view/layout_view_geometry.h"
#include "view/view_hit_tests.h"

// While non-zero, drawMarks skips an item's handles and points and leaves its shown flag and kind
// as they were; a single mark asked for by record is still drawn.
uint8_t pointMarksSuppressed = 0;

namespace {

constexpr Fixed kOne = 0x10000;
// Hook 514: one handle mark about to be drawn; a module that drew it answers non-zero.
constexpr int16_t kHookHandleMark = 514;
#pragma pack(push, 1)
// Only item is filled in before the call and only answer is read after it. The packed layout is 8
// + 4 + 1 + 3 = 16 bytes, which modules rely on, so the fields can't be moved or resized.
struct HandleMarkHookBlock {
    uint32_t zero[2];
    uint32_t item;
    uint8_t answer;
    uint8_t fill[3];
};
#pragma pack(pop)
static_assert(sizeof(HandleMarkHookBlock) == 16);

// A zero or negative view scale counts as 1:1, so the division by the scale in handleGeometry
// never has a zero divisor.
Fixed scaleOf(const LayoutView& view) { return view.viewScale() > 0 ? view.viewScale() : kOne; }

// Handle numbers start at 1 and end at this count: a straight line has its two ends, other items
// have eight handles.
int handleCount(const ItemObject* item) { return hasStraightLineShape(item) ? 2 : 8; }

// The tree and region walks go down into such a group, while a constrained group is mostly handled
// as one item.
bool isOrdinaryGroup(const ItemObject* item) { return item->kind == kItemGroup && !isConstrainedGroup(item); }

// The parent group that counts for the marks: one that is not a flagged group.
const ItemObject* markingParent(const ItemObject* item) {
    // A flagged group is how the view holds a selection of several items (see drawMarksAfterPass),
    // so it must not count as a group that contains the item.
    const ItemObject* parent = item->parent;
    return parent && !isFlaggedGroup(parent) ? parent : nullptr;
}

// True in both directions: the current item is or lies in this one, or this one is or lies in the
// current item.
bool currentLiesIn(const LayoutView& view, const ItemObject* item) {
    return itemIsOrLiesIn(view.currentItem(), item) || itemIsOrLiesIn(item, view.currentItem());
}

// Each side moves out, so the size grows by twice the amounts: {10, 10, 14, 14} grown by 1 and 2
// becomes {9, 8, 15, 16}.
IntRect grown(IntRect r, int16_t dh, int16_t dv) {
    return {int16_t(r.left - dh), int16_t(r.top - dv), int16_t(r.right + dh), int16_t(r.bottom + dv)};
}

// The handle square rounded to whole pixels; false when it does not fit 16 bits.
bool handleSquare(const LayoutView& view, const ItemHitRecord& record, IntRect* out) {
    // Size 0 gives the plain square, 2 pixels each way from the point: a point at pixel 100 spans
    // 98 to 102.
    double q[4];
    int16_t s[4];
    if (!handleGeometry(view, record, 0, q) || !roundQuadToShorts(q[0], q[1], q[2], q[3], s)) return false;
    *out = {s[0], s[1], s[2], s[3]};
    return true;
}

// A mark's record of the item: the part, the mode and the vertex (a handle number for
// plain handles).
ItemHitRecord markRecord(const ItemObject* item, uint8_t part, uint8_t mode, int16_t vertex) {
    ItemHitRecord record{};
    initItemHitRecord(&record);
    record.item = ObjectRefOf(item);
    record.part = part;
    record.mode = mode;
    record.vertex = vertex;
    return record;
}

// Handles that can be drawn are numbered from 1. addSelectionMarksRegion passes 0 just to carry
// the item, and handleGeometry refuses that number.
ItemHitRecord plainHandleRecord(const ItemObject* item, int16_t handle) {
    return markRecord(item, kHitPartHandles, kHitModeSegment, handle);
}

// The record of one point of the item's own shape, as the handle hit test answers it.
ItemHitRecord pathPointRecord(const ItemObject* item, ShapeHandle shape, int16_t contour, int16_t vertex) {
    // The point mode matters: handleGeometry shifts the first point of a closed path only for
    // records in this mode.
    ItemHitRecord record = markRecord(item, kHitPartOwnPath, kHitModePoint, vertex);
    record.shape = shape;
    record.contour = contour;
    return record;
}

// Visits every point of every contour of a free shape's own path; a shape stored closed
// repeats its first point at the end, which is visited once.
template <class Visit>
void forEachOwnPathPoint(const ItemObject* item, Visit visit) {
    const ShapeHandle shape = itemShapeHandle(*item);
    for (int c = 0; c < contourCount(shape); ++c) {
        const ShapeContour* contour = shapeContour(shape, c);
        int n = contour ? contourVertexCount(contour) : 0;
        // Visiting the repeated point would paint the same place twice. A closed contour stored as
        // 5 points with the last equal to the first is visited at 0 to 3.
        if (n > 1 && shapeStoredClosed(shape)) {
            const FixedPoint first = shapeVertexPoint(shape, int16_t(c), 0);
            const FixedPoint last = shapeVertexPoint(shape, int16_t(c), int16_t(n - 1));
            if (first.h == last.h && first.v == last.v) --n;
        }
        for (int k = 0; k < n; ++k) visit(pathPointRecord(item, shape, int16_t(c), int16_t(k)));
    }
}

// A point whose control handles are shown: its square framed, so that it stays within
// the square a plain point mark covers.
void drawPathPointMark(const IntRect& r) { FramePenRect(&r); }

void addRect(HRGN region, const IntRect& r) {
    // Empty rectangles add nothing. handleRectForMark relies on this when it collapses a kind 0
    // mark to a point.
    if (r.right <= r.left || r.bottom <= r.top) return;
    HRGN piece = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    CombineRgn(region, region, piece, kCombineOr);
    DeleteObject(piece);
}

}  // namespace

bool marksShown(const ItemObject* item) { return item && (item->kindFlags2 & kItemMarksShownFlag); }

// Records the state only and draws nothing; the caller must have changed or invalidated the screen
// to match, or the next XOR drawing goes the wrong way.
void setMarksShown(ItemObject* item, bool on) {
    if (item) setKindFlag2Bit11(*item, on ? 1 : 0);
}

// kMarkErase is never drawn by the item-wide pass. kMarkNone is wanted only while marks are shown,
// because drawing them once more is what takes them away. Other kinds are wanted whether marks are
// shown or not.
bool marksWanted(const ItemObject* item, int16_t kind) {
    return kind != kMarkErase && (marksShown(item) || kind != kMarkNone);
}

// Tells whether p is c or lies inside it. A null on either side gives false, so a view without a
// current item matches nothing.
bool itemIsOrLiesIn(const ItemObject* p, const ItemObject* c) {
    if (!c || !p) return false;
    if (p == c) return true;
    const bool inConstrained = isInConstrainedGroup(c);
    // A member of a constrained group stands for its whole group, so p also matches when it is
    // another member of that group.
    if (inConstrained && c->kind != kItemGroup && c->parent) c = c->parent;
    if (c->kind == kItemGroup || inConstrained) return isDescendantOf(p, c);
    return false;
}

// Computes the square around a handle or path point in view pixels, reaching size + 2 pixels each
// way. Fails for a missing item, a handle number outside 1 to handleCount, or a contour or vertex
// the shape does not have; out is then left untouched.
bool handleGeometry(const LayoutView& view, const ItemHitRecord& record, int16_t size, double out[4]) {
    const ItemObject* item = ObjectFromRefAs<ItemObject>(record.item);
    const int16_t vertex = record.vertex;
    if (!item) return false;
    const Fixed scale = scaleOf(view);
    FixedPoint point{};
    bool closedEnd = false;
    if (record.part == kHitPartHandles) {
        if (vertex < 1 || vertex > handleCount(item)) return false;
        // The same points the handle hit test picks, so that a handle drawn is a handle hit.
        FixedPoint points[8];
        // The second argument is half a pixel expressed in points: 0.5 at scale 1, and 0.25 at
        // scale 2.
        itemHandlePoints(item, scale == kOne ? kOne / 2 : FixedDivide(kOne / 2, scale), points);
        point = points[vertex - 1];
    } else {
        // A point of a path: its place in the item's frame, turned onto the page.
        const ShapeHandle shape = record.shape;
        const ShapeContour* contour = shape && record.contour >= 0 && record.contour < contourCount(shape)
                                          ? shapeContour(shape, record.contour)
                                          : nullptr;
        const int n = contour ? contourVertexCount(contour) : 0;
        if (vertex < 0 || vertex >= n) return false;
        FixedMatrix m{};
        ItemGetTransform(item, &m);
        const FixedPoint own = shapeVertexPoint(shape, record.contour, vertex);
        point = transformPoint(own.v, own.h, &m);
        if (item->shapeCode >= 1 && item->shapeCode <= 4 && record.mode == kHitModePoint && vertex == 0) {
            const FixedPoint last = shapeVertexPoint(shape, record.contour, int16_t(n - 1));
            // A contour of one point would always equal its own last point, hence the test on n.
            closedEnd = n > 1 && last.h == own.h && last.v == own.v;
        }
    }
    IntPoint origin{0, 0};
    pageOriginInView(view, itemPageNumberInView(view, item), &origin);
    const double perPoint = scale / 65536.0;
    // Points times scale plus the page origin gives view pixels: 72 points at scale 2 with the
    // origin at 10 gives 154, so a square of size 0 runs from 152 to 156.
    const double x = point.h / 65536.0 * perPoint + origin.h;
    const double y = point.v / 65536.0 * perPoint + origin.v;
    const double reach = size + 2.0;
    out[0] = x - reach;
    out[1] = y - reach;
    out[2] = out[0] + 2 * reach;
    out[3] = out[1] + 2 * reach;
    // The first point of a path that ends where it starts sits one pixel up and left.
    if (closedEnd)
        for (int i = 0; i < 4; ++i) out[i] -= 1.0;
    return true;
}

// The room a kind needs around the 4 by 4 square: kinds 2 to 4 become 6 by 8 and kind 5 becomes 4
// by 6, which is what the six rows of strokes in drawHandleLinkMark need.
IntRect handleMarkBounds(int16_t kind, IntRect r) {
    if (kind >= 2 && kind <= 4) return grown(r, 1, 2);
    if (kind == 5) return grown(r, 0, 1);
    if (kind == 0) return grown(r, 4, 4);
    return r;
}

// The rectangle to invalidate for a handle. Without mode the kind is ignored and the largest
// growth, 1 and 2, is used, so marks of kinds 1 to 5 are covered. With mode the growth follows the
// kind, and kind 0 collapses to an empty rectangle.
void handleRectForMark(int16_t kind, bool mode, IntRect* r) {
    if (!mode || (kind >= 2 && kind <= 4)) *r = grown(*r, 1, 2);
    else if (kind == 5) *r = grown(*r, 0, 1);
    else if (kind == 0) *r = {r->left, r->top, r->left, r->top};
}

// Draws short strokes inside a mark already painted at r, for kinds 2 to 5 only. With b = 0 they
// fill rows 0 to 5 of the 6-pixel mark of kind 5; with b = 1 they fill rows 1 to 6 of the 8-pixel
// mark, leaving a row free above and below.
void drawHandleLinkMark(int16_t kind, const IntRect& r) {
    if (kind < 2 || kind > 5) return;
    const ColorRef saved = PortGetForeColor();
    PortSetForeColor(kind == 5 ? ColorRefOf(0, 0, 0xFF) : ColorRefOf(0xFF, 0xFF, 0xFF));
    const int16_t b = kind == 5 ? 0 : 1;
    const int16_t x = int16_t(r.left + 2 + b), y = int16_t(r.top + b);
    static constexpr int8_t kStrokes[6][2] = {{0, 0}, {-1, 1}, {-2, 2}, {0, 3}, {-1, 4}, {-2, 5}};
    for (const auto& s : kStrokes) {
        PenMoveTo(int16_t(x + s[0]), int16_t(y + s[1]));
        PenLineTo(int16_t(x + s[0] + 1), int16_t(y + s[1]));
    }
    // drawMarks sets the colour once before its loop over the handles, so the next handle's square
    // depends on getting it back.
    PortSetForeColor(saved);
}

// Paints one mark with whatever pen, origin and clip the current port has; drawMarks sets these to
// XOR in view pixels. The erase argument matters for kMarkErase only.
void drawHandleMark(LayoutView& view, const ItemHitRecord& record, bool erase, int16_t kind) {
    DocumentSwitch documentSwitch = DocumentSwitch::forId(view.documentId());
    if (countHookHandlers(kHookHandleMark)) {
        HandleMarkHookBlock block{};
        block.item = record.item;
        callHookHandlers(-1, kHookHandleMark, &block, 0, nullptr);
        // The module has drawn the mark, so the built-in drawing is left out.
        if (block.answer) return;
    }
    IntRect r{};
    if (!handleSquare(view, record, &r)) return;
    // A path point whose control handles are shown has a mark of its own.
    if (record.part > kHitPartHandles && record.part != kHitPartSpecialHandles && kind != kMarkErase &&
        (shapeVertexKind(record.shape, record.contour, record.vertex) & kVertexSelected)) {
        // The frame also goes through the port's pen, so in XOR a second drawing removes it,
        // provided the vertex is still marked as selected.
        drawPathPointMark(r);
        return;
    }
    // Only what the view shows of its pages is drawn.
    IntRect area{};
    if (viewPageAreaOf(view, &area) != 0) return;
    r = {std::max(r.left, area.left), std::max(r.top, area.top), std::min(r.right, area.right),
         std::min(r.bottom, area.bottom)};
    // A square wholly outside the page area comes out of the cut with its edges crossed or
    // touching.
    if (r.right <= r.left || r.bottom <= r.top) return;
    // kMarkErase either paints the square at once or, without erase, leaves the pixels to the next
    // paint of the view.
    if (kind == kMarkErase) {
        if (erase) PaintPenRect(&r);
        else invalidateViewPixels(view, r);
        return;
    }
    // Kinds 0 and 1 cover the square itself, so that drawing a selected handle again with
    // kind 0 in XOR takes it away.
    const IntRect mark = kind <= 1 ? r : handleMarkBounds(kind, r);
    PaintPenRect(&mark);
    drawHandleLinkMark(kind, mark);
}

// The order of the tests decides. An unregistered item is refused first, then skip forces
// kMarkNone, which drawMarks uses to take marks away. forceState gives the mark of a selected
// item. Otherwise only a shared item can get a mark.
int16_t sharedMarkCode(const ItemObject* item, const LayoutView& view, bool forceState, bool skip) {
    if (!item || !isRegisteredItem(item)) return kMarkNoItem;
    if (skip) return kMarkNone;
    const bool shared = itemIsShared(item);
    if (forceState) return shared ? sharedContentState(item) : kMarkSelected;
    if (!shared) return kMarkNone;
    const ItemObject* parent = markingParent(item);
    // True when the current item is in the same group as this one, or is that group, so shared
    // neighbours of a selected member are marked even when the view hides guides.
    const bool parentHoldsCurrent = parent && itemIsOrLiesIn(view.currentItem(), parent);
    return (view.viewFlags & kViewShowsGuides) || parentHoldsCurrent ? kMarkSharedMember : kMarkNone;
}

// Chooses the mark an item should have now; false means there is nothing to draw or take away.
// show is set when the item is to be marked, and drawItemSelectionMarks takes it as its mode.
bool selectionMarkState(const LayoutView& view, const ItemObject* item, uint8_t* show, int16_t* mark) {
    *show = 0;
    *mark = kMarkNoItem;
    if (!item) return false;
    const ItemObject* current = view.currentItem();
    const bool inCurrent = itemIsOrLiesIn(item, current);
    const ItemObject* parent = markingParent(item);
    const bool parentInCurrent = parent && inCurrent && itemIsOrLiesIn(parent, current);
    const bool shared = itemIsShared(item);
    if (parentInCurrent && shared) {
        *mark = kMarkSharedMember;
        *show = 1;
        return true;
    }
    // An unshared member of a selected group gets no mark of its own: the group carries the marks.
    // It goes on to the test for leftover marks below.
    if (!parentInCurrent) {
        if (inCurrent) {
            *mark = shared ? sharedContentState(item) : kMarkSelected;
            *show = 1;
            return true;
        }
        if (shared && (view.viewFlags & kViewShowsGuides)) {
            *mark = kMarkSharedMember;
            *show = 1;
            return true;
        }
    }
    // Marks are on the screen but no longer due. Answering kMarkNone with true makes the caller
    // draw them once more, which removes them.
    if (marksShown(item)) {
        *mark = kMarkNone;
        return true;
    }
    return false;
}

namespace {

// The marks drawing itself, on either drawing path.
void drawMarks(LayoutView& view, ItemObject* item, const ItemHitRecord* record, int16_t mode, bool eraseFlag,
               int16_t mark, uint16_t flags) {
    if (!item) return;
    DocumentSwitch documentSwitch = DocumentSwitch::forId(view.documentId());
    DrawingPort* port = viewPort(&view);
    DrawingPort* previous = PortCurrent();
    if (port) PortSetCurrent(port);
    // Without a view port the current port is used; with neither there is nothing to draw on.
    if (!PortCurrent()) return;
    {
        PortStateGuard state;
        if (item->firstFlags & kItemNoMarksFlag) {
            PortSetCurrent(previous);
            return;
        }
        // The marks lie in view pixels, whose origin is the content's top left.
        const IntPoint at = viewPixelOrigin(view);
        PortSetOrigin(clampToShort(-int64_t{at.h}), clampToShort(-int64_t{at.v}));
        // Only the marks near the item within the visible area are drawn.
        const double scale = scaleOf(view) / 65536.0;
        DoubleRect b{};
        IntPoint origin{0, 0};
        pageOriginInView(view, itemPageNumberInView(view, item), &origin);
        IntRect visible = viewVisibleRect(view);
        // When the item has no drawn bounds this early way out is skipped, and the clip to the
        // visible area alone limits the marks.
        if (itemDrawnBounds(item, scale, &b)) {
            // The first clamp keeps the conversion from double within the integer's range; the
            // second brings the value into 16 bits.
            auto edge = [](double v) { return clampToShort(int64_t(std::clamp(v, -1e9, 1e9))); };
            // The margin of 7 pixels holds a whole mark centred on the edge: 2 pixels of square
            // plus at most 2 of growth. A left edge at 100.4 with the origin at 0 gives 100 - 7 =
            // 93.
            IntRect near{edge(std::floor(b.left + origin.h) - 4 - 3), edge(std::floor(b.top + origin.v) - 4 - 3),
                         edge(std::ceil(b.right + origin.h) + 4 + 3), edge(std::ceil(b.bottom + origin.v) + 4 + 3)};
            if (!intersectWithViewRect(view, &near)) {
                PortSetCurrent(previous);
                return;
            }
        }
        ClipWithinRect(&visible);
        PenNormal();
        PenSetMode(kModePatXor);
        PortSetForeColor(ColorRefOf(0, 0, 0));
        // A single mark leaves the shown flag and kind alone; a caller that passes a record keeps
        // track of that mark itself.
        if (record) {
            drawHandleMark(view, *record, eraseFlag, mark);
        } else if (!pointMarksSuppressed) {
            // A free shape shows the points of its own path while the view edits them;
            // other items their handles.
            const bool freeShape = hasFreeContourShape(item);
            const bool handles = (flags & kMarksHandles) && !freeShape;
            const bool points = freeShape && (view.viewFlags & kViewEditOwnPath);
            if (handles || points) {
                // The kind is chosen here from the item's present state: a non-zero mode asks for
                // the selected mark, and eraseFlag turns a registered item's answer into
                // kMarkNone.
                if (mark == kMarkFromItem) mark = sharedMarkCode(item, view, mode != 0, eraseFlag);
                if (marksWanted(item, mark)) {
                    // Shown marks are taken away in XOR by drawing the kind they were drawn with.
                    const bool erasing = mark == kMarkNone;
                    // Taking away needs the same kind: a kind 5 mark is two rows taller than the
                    // plain square and has strokes, so painting the plain square over it would
                    // leave both behind.
                    const int16_t kind = erasing ? item->shownMarkKind : mark;
                    if (handles) {
                        for (int16_t handle = 1; handle <= handleCount(item); ++handle)
                            if (itemShownInView(&view, item))
                                drawHandleMark(view, plainHandleRecord(item, handle), eraseFlag, kind);
                    } else if (itemShownInView(&view, item)) {
                        forEachOwnPathPoint(
                            item, [&](const ItemHitRecord& point) { drawHandleMark(view, point, eraseFlag, kind); });
                    }
                    // Kept for the later erasing, and left unchanged while erasing.
                    if (!erasing) item->shownMarkKind = mark;
                }
                // This runs even when nothing was drawn: kMarkErase is refused by marksWanted and
                // so just clears the flag.
                setMarksShown(item, mark != kMarkNone && mark != kMarkErase);
            }
        }
    }
    PortSetCurrent(previous);
}

}  // namespace

void drawItemSelectionMarks(LayoutView& view, ItemObject* item, const ItemHitRecord* record, int16_t mode,
                            bool eraseFlag, int16_t mark, uint16_t flags) {
    // While display toggle 0 is on, marks are not drawn through this entry, and the shown flag
    // does not change either.
    if (!displayToggle(0)) drawMarks(view, item, record, mode, eraseFlag, mark, flags);
}

void drawMarksOfDrawnItem(LayoutView& view, ItemObject* item) {
    uint8_t show = 0;
    int16_t mark = kMarkNone;
    if (liveItemDrag || !selectionMarkState(view, item, &show, &mark)) return;
    if (marksShown(item) && mark != kMarkNone) {
        // Marks of the kind on the screen stay; another kind replaces them.
        if (mark == item->shownMarkKind) return;
        eraseMarksOfItemToDraw(view, item);
    }
    // With kMarkNone this call takes leftover marks away; with another kind it draws them, the old
    // ones being gone by now.
    drawItemSelectionMarks(view, item, nullptr, show, false, mark, kMarksHandles);
}

// Asking for kMarkNone repeats the shown kind in XOR and clears the flag, so a second call does
// nothing.
void eraseMarksOfItemToDraw(LayoutView& view, ItemObject* item) {
    if (!liveItemDrag && marksShown(item))
        drawItemSelectionMarks(view, item, nullptr, 0, false, kMarkNone, kMarksHandles);
}

void installItemMarksDrawer() {
    setItemMarksDrawer(drawMarksOfDrawnItem);
    setItemMarksEraser(eraseMarksOfItemToDraw);
}

void drawMarksAfterPass(LayoutView& view) {
    ItemObject* item = view.currentItem();
    if (!item) return;
    // A selection of several items marks each of them, as the item layer's marks do.
    const std::vector<ItemObject*> marked = isFlaggedGroup(item) ? item->members : std::vector<ItemObject*>{item};
    for (ItemObject* each : marked) {
        // The pass drew the item afresh: none of its marks are on the screen any more.
        setMarksShown(each, false);
        uint8_t show = 0;
        int16_t mark = kMarkNone;
        // This calls drawMarks directly, not drawItemSelectionMarks, so the marks are also drawn
        // while display toggle 0 is on.
        if (selectionMarkState(view, each, &show, &mark))
            drawMarks(view, each, nullptr, show, false, mark, kMarksHandles);
    }
}

// Walks an item and its groups. Without sharedOnly it takes away the marks that are shown; with
// it, shown marks stay and unmarked shared items get theirs. Running the first form twice is
// harmless, since the flags are cleared the first time.
void drawSelectionMarksTree(LayoutView& view, ItemObject* item, bool sharedOnly) {
    if (!item) return;
    if (displayToggle(0)) {
        drawSelectionMarksInPort(item);
        return;
    }
    if (isOrdinaryGroup(item)) {
        // A current group shows handles of its own: they go too, or XOR would leave them.
        if (marksShown(item) && !sharedOnly) drawItemSelectionMarks(view, item, nullptr, 0, true, kMarkFromItem, 3);
        // The walk uses a copy, so a change to the group's member list while marks are drawn does
        // not upset the loop.
        const std::vector<ItemObject*> members = item->members;
        for (ItemObject* member : members) drawSelectionMarksTree(view, member, sharedOnly);
        return;
    }
    // The first member of a constrained group carries the marks for all of them, so the others are
    // passed over.
    if (isInConstrainedGroup(item) && item->kind != kItemGroup && item->parent && !item->parent->members.empty() &&
        item->parent->members.front() != item)
        return;
    if (marksShown(item)) {
        if (!sharedOnly) drawItemSelectionMarks(view, item, nullptr, 0, true, kMarkFromItem, 3);
    } else if (sharedOnly && itemIsShared(item)) {
        drawItemSelectionMarks(view, item, nullptr, 0, false, kMarkFromItem, 3);
    }
}

// Builds the area an item's marks can cover: a band along its outline plus a rectangle for each
// handle or path point. Only the item is read from the record. The caller must delete the region;
// 0 means there is no item, or that it is a later member of a constrained group with no marks
// shown.
HRGN selectionMarksRegion(const LayoutView& view, const ItemHitRecord& record, uint16_t flags, bool mode,
                          bool pathFlag) {
    ItemObject* item = ObjectFromRefAs<ItemObject>(record.item);
    if (!item) return 0;
    if (isInConstrainedGroup(item) && item->kind != kItemGroup && item->parent && !item->parent->members.empty() &&
        item->parent->members.front() != item && !marksShown(item))
        return 0;
    const double scale = scaleOf(view) / 65536.0;
    // At scale 2 the band is 10 pixels, k is 2 and the reach is max(10, 3) = 10; at scale 0.5 the
    // band stays at 5.
    const int32_t band = int32_t(std::lround(scale > 1.0 ? 5.0 * scale : 5.0));
    const int32_t k = int32_t(std::ceil(scale));
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    IntPoint origin{0, 0};
    pageOriginInView(view, itemPageNumberInView(view, item), &origin);
    // The band along the outline: the drawn bounds grown and shrunk by the band and by
    // the scale rounded up and one pixel more.
    DoubleRect b{};
    if (!(item->firstFlags & kItemOpenPathFlag) && (!hasFreeContourShape(item) || flags == 1) &&
        itemDrawnBounds(item, scale, &b)) {
        const int32_t reach = std::max(band, k + 1);
        const double l = std::floor(b.left) + origin.h, t = std::floor(b.top) + origin.v;
        const double r = std::ceil(b.right) + origin.h, bt = std::ceil(b.bottom) + origin.v;
        auto edge = [](double v) { return int32_t(std::clamp(v, -32768.0, 32767.0)); };
        HRGN outer = CreateRectRgn(edge(l - reach), edge(t - reach), edge(r + reach), edge(bt + reach));
        HRGN inner = CreateRectRgn(edge(l + reach), edge(t + reach), edge(r - reach), edge(bt - reach));
        // The middle is cut out only when something is left of it. With a reach of 5, an item 8
        // pixels wide would put the inner left edge at 5 and the right at 3, so the whole outer
        // rectangle is kept.
        if (r - l > 2 * reach && bt - t > 2 * reach) CombineRgn(outer, outer, inner, kCombineDiff);
        CombineRgn(region, region, outer, kCombineOr);
        DeleteObject(outer);
        DeleteObject(inner);
    }
    int16_t markCode = kMarkSelected;
    if (mode) {
        const ItemObject* parent = markingParent(item);
        // An item also counts as selected through its parent group, so that members of the
        // selected group get the kind of a selected item.
        const bool selected = currentLiesIn(view, item) || (parent && currentLiesIn(view, parent));
        markCode = selected ? sharedMarkCode(item, view, true, false) : sharedMarkCode(item, view, false, false);
    }
    if ((flags & kMarksHandles) || !hasFreeContourShape(item)) {
        for (int16_t handle = 1; handle <= handleCount(item); ++handle) {
            IntRect r{};
            // A handle outside the 16-bit pixel range cannot be drawn either, so leaving it out
            // loses nothing.
            if (!handleSquare(view, plainHandleRecord(item, handle), &r)) continue;
            handleRectForMark(markCode, mode, &r);
            addRect(region, r);
        }
    }
    // The points of a free shape whose own path the view edits; with pathFlag the
    // smooth ones do not count.
    if (hasFreeContourShape(item) && (flags & kHitPartOwnPath)) {
        forEachOwnPathPoint(item, [&](const ItemHitRecord& point) {
            if (pathFlag && (shapeVertexKind(point.shape, point.contour, point.vertex) & kVertexSmoothOrSymmetric))
                return;
            IntRect r{};
            if (!handleSquare(view, point, &r)) return;
            handleRectForMark(markCode, mode, &r);
            addRect(region, r);
        });
    }
    return region;
}

// Adds to the caller's region and does not replace what it holds, so the areas of several items
// can be gathered in one region.
void addSelectionMarksRegion(const LayoutView& view, ItemObject* item, HRGN region, bool mode, bool allGroups,
                             bool pathFlag) {
    if (!item || !region) return;
    const uint16_t flags = uint16_t((view.viewFlags >> kViewEditBitsShift) & 0xF);
    auto add = [&](ItemObject* of) {
        ItemHitRecord record = plainHandleRecord(of, 0);
        record.part = 2;
        if (HRGN marks = selectionMarksRegion(view, record, flags, mode, pathFlag)) {
            CombineRgn(region, region, marks, kCombineOr);
            DeleteObject(marks);
        }
    };
    if (item->kind == kItemGroup && (!isConstrainedGroup(item) || allGroups)) {
        add(item);
        const std::vector<ItemObject*> members = item->members;
        // allGroups applies to the top item only: a constrained group met further down is added as
        // one item and its members are not visited.
        for (ItemObject* member : members) addSelectionMarksRegion(view, member, region, mode, false, pathFlag);
        return;
    }
    add(item);
}

void invalidateSelectionMarksOf(LayoutView& view, const ItemHitRecord& record, uint16_t flags, bool mode) {
    HRGN region = selectionMarksRegion(view, record, flags, mode, false);
    if (!region) return;
    // The region is deleted here after the call, so invalidateViewRegion must not keep the handle.
    invalidateViewRegion(view, region);
    DeleteObject(region);
}

void invalidateSelectionMarks(LayoutView& view, ItemObject* item, bool mode) {
    if (!item) return;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    addSelectionMarksRegion(view, item, region, mode, false, false);
    invalidateViewRegion(view, region);
    DeleteObject(region);
}

void invalidateItemMarks(LayoutView& view, ItemObject* item) { invalidateSelectionMarks(view, item, true); }

// Without invalidate the device draws the marks itself. With it, modules are asked which items to
// mark, and the answer only causes invalidation; the marks appear with a later paint.
void markItemOnDevice(RenderDevice* device, ItemObject* item, bool invalidate, LayoutView* view) {
    if (!item) return;
    if (!invalidate) {
        if (device) device->deviceMarks(item);
        return;
    }
    // A device that has a view of its own overrides the view passed in.
    if (device && device->deviceView()) view = device->deviceView();
    int16_t mark = 0, otherMark = 0;
    uint8_t drawFlag = 1, drawOther = 0;
    ItemObject* other = nullptr;
    // The modules are asked even when there is no view to invalidate. drawFlag starts at 1, so a
    // module must clear it to keep the item's own marks from being invalidated.
    const bool answered = askModulesForMarks(item, 1, &mark, &drawFlag, &other, &otherMark, &drawOther);
    if (!view) return;
    if (!answered || drawFlag != 0) invalidateItemMarks(*view, item);
    // The second item is left out when it is the first one again, which has been dealt with by its
    // own flag.
    if (answered && other && other != item && drawOther) invalidateItemMarks(*view, other);
}

void clearItemMarks(LayoutView& view, ItemObject* item) {
    if (!item) return;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    addSelectionMarksRegion(view, item, region, true, true, true);
    invalidateViewRegion(view, region);
    DeleteObject(region);
    // The flag goes last, because selectionMarksRegion reads it: a later member of a constrained
    // group has an empty answer once its marks no longer count as shown. Only this item's flag is
    // cleared, not those of a group's members.
    setMarksShown(item, false);
}

void invalidateGroupMarks(LayoutView& view, ItemObject* group, bool reset) {
    if (!group || group->kind != kItemGroup) return;
    const std::vector<ItemObject*> members = group->members;
    for (ItemObject* member : members) {
        // A reset passes mode false, so the rectangles have the largest growth and do not depend
        // on the kind chosen for the member now. The region is built before the flag is cleared,
        // for the same reason as in clearItemMarks.
        invalidateSelectionMarks(view, member, !reset);
        if (reset) setMarksShown(member, false);
    }
}

/*
 * Records the geometry of an item and what belongs to it in a table, and reshapes the item from
 * that record while it is dragged. The build writes one entry per touched item and a cleared entry
 * as the end mark. applyTrackedTransform usually puts the recorded state back first and then
 * applies the mouse position, so a drag is computed from its start and rounding does not add up.
 * Entries of shapes with an outline handle own a duplicate of it, so a slot gives up its outline
 * before it is overwritten.
 */
#include "items/item_edit_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "geometry/shape_bounds.h"
#include "geometry/shape_transform.h"
#include "geometry/vertex_kinds.h"
#include "items/anchored_items.h"
#include "items/group_attribute_hold.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_listeners.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "items/item_transforms.h"
#include "items/prototype_items.h"
#include "items/tracked_item_state.h"
#include "items/tracker_geometry.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"

Handle itemEditStateTable;
// Index of the next entry to write; after a build this is also the position of the cleared entry
// that ends the table.
int32_t itemEditStateCursor = 0;

namespace {

constexpr int32_t kEntrySize = int32_t(sizeof(ItemEditEntry));
constexpr Fixed kTwoPoints = 0x20000;
constexpr uint16_t kDirtyOutline = 0x8080;
constexpr OSErr kNoMemory = -108;

uint16_t codeOf(const ItemObject* item) { return item->shapeCode & kShapeCodeMask; }

// Counts the slots the handle has room for, used or not, so loops over the table must also stop at
// the first entry whose item is 0.
int32_t entryCount(Handle table) { return table && *table ? HandleSize(table) / kEntrySize : 0; }

// Entries are copied out and back by value, so no pointer into the table is held while the handle
// is resized or other handles are made.
ItemEditEntry entryAt(Handle table, int32_t i) {
    ItemEditEntry e;
    std::memcpy(&e, HandleAs<uint8_t>(table) + i * kEntrySize, kEntrySize);
    return e;
}

void storeEntry(Handle table, int32_t i, const ItemEditEntry& e) {
    std::memcpy(HandleAs<uint8_t>(table) + i * kEntrySize, &e, kEntrySize);
}

// An entry about to be written again gives up the outline copy it still owns.
void disposeOutlineAt(Handle table, int32_t i) {
    ItemEditEntry e = entryAt(table, i);
    // shapeData[0] is a handle reference only for shapes that own an outline; for lines and
    // rectangles it is a coordinate, so the shape code must be tested first. The slot keeps the
    // stale reference, and the caller has to overwrite it or a second call would dispose the same
    // handle again.
    if (e.item != 0 && ownsShapeHandleCode(e.shapeCode) && e.shapeData[0] != 0) {
        Handle copy = Handle::fromRef(uint32_t(e.shapeData[0]));
        disposeHandleRef(&copy);
    }
}

// Disposes the outline copies of the entries before the end of the table and clears them.
void disposeOwnedOutlines(Handle table) {
    const int32_t n = entryCount(table);
    for (int32_t i = 0; i < n && entryAt(table, i).item != 0; ++i) {
        disposeOutlineAt(table, i);
        storeEntry(table, i, ItemEditEntry{});
    }
}

// Room for the entry at the cursor and the table's end after it, grown by 25 entries
// (cleared) at a time. False when memory ran out; the table is then as it was.
bool makeRoom(Handle* table, int32_t cursor) {
    if (!*table) {
        *table = HandleNewClear(kEditStateFirstEntries * kEntrySize);
        if (!*table) return false;
    }
    const int32_t size = HandleSize(*table);
    // Two entries must fit from the cursor on, the new one and the end mark. With the cursor at
    // 24, 26 slots are needed, so a table of 25 grows to 50.
    if ((cursor + 2) * kEntrySize <= size) return true;
    const int32_t grown = size + kEditStateGrowth * kEntrySize;
    if (HandleSetSizeChecked(*table, grown) != 0) return false;
    // The added bytes must be zero, because an item of 0 marks a slot as unused; leftover bytes
    // could be taken for an entry that owns an outline.
    std::memset(HandleAs<uint8_t>(*table) + size, 0, size_t(grown - size));
    return true;
}

// The item, a group's members depth first, and the items anchored in a text box.
void collectTouched(ItemObject* item, std::vector<ItemObject*>* out) {
    // The item goes in ahead of what it holds, so the root is always entry 0 and a group is
    // restored before its members. applyItemEditState relies on this when it looks for a group.
    out->push_back(item);
    if (item->kind == kItemGroup)
        for (ItemObject* member : item->members) collectTouched(member, out);
    if (item->kind == kItemTextBox)
        for (ItemObject* anchored : anchoredRunOf(item)) collectTouched(anchored, out);
}

// Lets the item's setters skip their lock tests while it lives.
class EditStateGuard : public GuardBase {
public:
    explicit EditStateGuard(ItemObject* item) : GuardBase(item, true) { ++item->lockBypassCount; }
};

bool hasPositionListeners(const ItemObject* item) {
    return hasItemListeners(item, kFieldPosition) || hasItemListeners(item, kFieldSize);
}

void raiseEditStateHook(int16_t hook, ItemObject* item) {
    EditStateNotice notice{hook, 0, ObjectRefOf(item), 0};
    callHookHandlers(-1, hook, &notice, 0, nullptr);
}

void restoreLine(ItemObject* item, const ItemEditEntry& e) {
    {
        // The three fields' listeners are silent while the ends change; the block closes before
        // announceLineOutline, so they hear of one finished line and not of the steps.
        ListenerSuspension position(item, kFieldPosition), outline(item, kFieldShapeBlock), size(item, kFieldSize);
        FixedPoint a, b;
        ItemGetAnchorPoints(item, &a, &b);
        const Fixed dv = e.shapeData[0] - a.v, dh = e.shapeData[1] - a.h;
        // When both ends are off by the same amount the line was only moved and is shifted back
        // whole. Saved ends (10,20) and (30,40) against (15,20) and (35,40) now give dv -5 and dh
        // 0 for both; any other difference sets the two ends anew.
        if (e.shapeData[2] - b.v == dv && e.shapeData[3] - b.h == dh) {
            ItemOffsetBy(item, dv, dh);
        } else {
            ItemSetEndPoints(item, {e.shapeData[0], e.shapeData[1]}, {e.shapeData[2], e.shapeData[3]});
        }
    }
    announceLineOutline(item);
}

void restoreOutline(ItemObject* item, const ItemEditEntry& e) {
    ShapeHandle saved = Handle::fromRef(uint32_t(e.shapeData[0]));
    ShapeHandle shape = itemShapeHandle(*item);
    // The saved points are copied into the item's existing handle, and the table keeps its own
    // copy for the next restore of the same drag.
    if (saved && *saved && shape && *shape) copyShapeData(saved, shape);
    // The copy above bypassed the setters, so where something listens the outline, and below it
    // the position, are passed through them again.
    if (hasItemListeners(item, kFieldShapeBlock)) item->setItemShape(item->outline, nullptr);
    if (hasItemListeners(item, kFieldPosition)) {
        FixedPoint origin;
        {
            DocumentFlagHold hold(*item);
            origin = itemPageOrigin(item);
        }
        item->setItemField5(&origin, nullptr);
    }
    markItemStateDirty(item, kDirtyOutline);
}

void restoreEntry(ItemObject* item, const ItemEditEntry& e) {
    EditStateGuard guard(item);
    // The two hooks form a pair: the restored notice goes out only if the restoring one did.
    // Handlers and listeners are looked up again at the end, since the setters in between may have
    // changed them.
    const bool told = countHookHandlers(kHookEditStateRestoring) > 0 && hasPositionListeners(item);
    if (told) raiseEditStateHook(kHookEditStateRestoring, item);
    {
        ListenerSuspension muted(item, kFieldRotation);
        item->setItemField0(&e.rotation, nullptr);
    }
    item->setItemField1(&e.skew, nullptr);
    item->setItemField9(&e.itemField9, nullptr);
    item->setItemField10(&e.itemField10, nullptr);
    item->relatedNumber = e.relatedNumber;
    // Only the frame width and the arrow bits come from the entry. The rest of the geometry block
    // keeps its present values, so a copy is altered and set as a whole.
    ItemGeometry geometry = item->geometry;
    geometry.words[0] = e.frameWidth;
    uint8_t* style = reinterpret_cast<uint8_t*>(geometry.words) + kGeometryStyleByte;
    *style = uint8_t((*style & ~kArrowStyleMask) | ((e.arrowBits << 2) & kArrowStyleMask));
    item->setItemGeometry(&geometry, nullptr);

    // The shape is put back after rotation, skew and flips, in the form its code calls for: two
    // ends, an outline, or a bounds rectangle. This must match the way recordItemEditState filled
    // shapeData.
    const uint16_t code = codeOf(item);
    if (isLineShapeCode(code)) restoreLine(item, e);
    else if (ownsShapeHandleCode(code)) restoreOutline(item, e);
    else if (isRectangleLikeCode(code)) ItemSetBounds(item, {e.shapeData[0], e.shapeData[1], e.shapeData[2], e.shapeData[3]});

    if (told && countHookHandlers(kHookEditStateRestored) > 0 && hasPositionListeners(item))
        raiseEditStateHook(kHookEditStateRestored, item);
}

// Handles run 1 2 3 along the top, 4 and 5 at the left and right middle, and 6 7 8 along the
// bottom, so opposite handles add up to 9: 1 faces 8, and 4 faces 5. Handle 0 means the whole item
// and has no opposite.
int16_t oppositeHandle(int16_t handle) { return int16_t(9 - handle); }
int rowOf(int16_t handle) { return handle <= 3 ? 0 : handle <= 5 ? 1 : 2; }
// There is no centre handle, so numbers below 5 are shifted down by one before the remainder is
// taken: 4 gives 3 % 3 = 0, the left column, while 5 gives 5 % 3 = 2, the right one.
int columnOf(int16_t handle) { return (handle - (handle < 5 ? 1 : 0)) % 3; }

// The handle that takes a dragged handle's place when the rectangle turns over.
int16_t flipAcross(int16_t handle) {  // right past left
    switch (handle) {
        case 1: return 3;
        case 3: return 1;
        case 6: return 8;
        case 8: return 6;
        case 4: return 5;
        case 5: return 4;
        default: return handle;
    }
}
int16_t flipDown(int16_t handle) {  // bottom past top
    if (handle >= 1 && handle <= 3) return int16_t(handle + 5);
    if (handle >= 6 && handle <= 8) return int16_t(handle - 5);
    return handle;
}

// The lowest value has no positive counterpart in Fixed, so it answers the highest one instead of
// overflowing.
Fixed absFixed(Fixed x) { return x < 0 ? (x == kFixedMin ? kFixedMax : -x) : x; }

// The rectangle after handle n is dragged to p, the opposite handle staying; middle
// handles size the other axis by the constraint, the item staying centred on it.
FixedRect draggedRect(const FixedRect& old, int16_t n, FixedPoint p, int16_t constraint, bool keepTwoPoints) {
    // The result may be turned over, with right less than left or bottom less than top; callers
    // sort that out, because the turn also changes the handle.
    FixedRect r = old;
    const int row = rowOf(n), column = columnOf(n);
    if (row == 0) r.top = p.v;
    if (row == 2) r.bottom = p.v;
    if (column == 0) r.left = p.h;
    if (column == 2) r.right = p.h;
    if (keepTwoPoints) {
        // An edge closer than two points to the opposite one is pushed to exactly two points, on
        // the side it was dragged to: a bottom one point below the top goes to top + 2, one point
        // above it to top - 2. When the edges coincide, bottom and right go after, top and left
        // before.
        auto keep = [](Fixed& moving, Fixed fixed, bool after) {
            if (absFixed(moving - fixed) < kTwoPoints) moving = (after ? moving >= fixed : moving > fixed) ? fixed + kTwoPoints : fixed - kTwoPoints;
        };
        if (row == 0) keep(r.top, r.bottom, false);
        if (row == 2) keep(r.bottom, r.top, true);
        if (column == 0) keep(r.left, r.right, false);
        if (column == 2) keep(r.right, r.left, true);
    }
    const Fixed oldWidth = old.right - old.left, oldHeight = old.bottom - old.top;
    // A left or right handle sets the width and the height follows. For an item 100 wide and 50
    // high dragged to a width of 200, constraint 1 gives a height of 200, any other non-zero one
    // 100, half on either side of the old centre. The absolute value keeps the height positive
    // when the width has turned over.
    if (row == 1 && constraint != 0) {
        const Fixed width = r.right - r.left;
        const Fixed height = absFixed(constraint == 1 ? width : FixedMulDiv(width, oldHeight, oldWidth));
        const Fixed centre = fixedMidpoint(old.top, old.bottom);
        r.top = centre - height / 2;
        // The far edge is derived from the near one, so halving an odd height does not lose a
        // unit.
        r.bottom = r.top + height;
    }
    if (column == 1 && constraint != 0) {
        const Fixed height = r.bottom - r.top;
        const Fixed width = absFixed(constraint == 1 ? height : FixedMulDiv(height, oldWidth, oldHeight));
        const Fixed centre = fixedMidpoint(old.left, old.right);
        r.left = centre - width / 2;
        r.right = r.left + width;
    }
    return r;
}

// Corner handles keep a proportion: a square under constraint 1, the item's own under 2.
FixedPoint constrainedCorner(const FixedRect& old, int16_t n, FixedPoint p, int16_t constraint) {
    if (constraint == 0 || rowOf(n) == 1 || columnOf(n) == 1) return p;
    const FixedPoint anchor = rectHandlePoint(old, oppositeHandle(n));
    FixedPoint reference = rectHandlePoint(old, n);
    // Code 16 uses the reference only for its proportion, so a square is asked for by giving it
    // equal sides: the longer side of the item, laid off towards the dragged corner.
    if (constraint == 1) {
        const Fixed side = std::max(absFixed(reference.v - anchor.v), absFixed(reference.h - anchor.h));
        reference = {anchor.v + (reference.v < anchor.v ? -side : side), anchor.h + (reference.h < anchor.h ? -side : side)};
    }
    ConstrainTrackedPoint(16, anchor, reference, &p);
    return p;
}

// Normalises the rectangle, changing the handle the way the drag turned it over.
void normalise(FixedRect* r, uint16_t* handle) {
    // Both tests run, so a corner dragged past both opposite edges changes twice: handle 1 becomes
    // 3 and then 8.
    if (r->right < r->left) {
        std::swap(r->left, r->right);
        *handle = uint16_t(flipAcross(int16_t(*handle)));
    }
    if (r->bottom < r->top) {
        std::swap(r->top, r->bottom);
        *handle = uint16_t(flipDown(int16_t(*handle)));
    }
}

// Translates a drag constraint to a ConstrainTrackedPoint code. Under constraint 1 a whole line
// keeps to one axis (10), while a dragged end may also take a diagonal (15); constraint 2 keeps to
// an axis, and 0 leaves the point free.
int16_t lineConstraintCode(int16_t constraint, bool wholeLine) {
    if (constraint == 1) return wholeLine ? 10 : 15;
    if (constraint == 2) return 32;
    return 0;
}

// Handle 0 moves the line so that its first end lands on the point, 2 drags the second end, and
// any other value the first. The constraint is measured from the end that stays, or from the first
// end's old place for a move.
void moveLineByHandle(TrackerShapeRecord* record, FixedPoint own, int16_t constraint) {
    ItemObject* item = record->item;
    FixedPoint a, b;
    ItemGetAnchorPoints(item, &a, &b);
    if (record->handle == 0) {
        ConstrainTrackedPoint(lineConstraintCode(constraint, true), a, a, &own);
        ItemOffsetBy(item, own.v - a.v, own.h - a.h);
        return;
    }
    const bool second = record->handle == 2;
    ConstrainTrackedPoint(lineConstraintCode(constraint, false), second ? a : b, second ? b : a, &own);
    if (second) ItemSetEndPoints(item, a, own);
    else ItemSetEndPoints(item, own, b);
}

void resizeByHandle(TrackerShapeRecord* record, FixedPoint own, int16_t constraint, bool mapping,
                    int16_t contentFlag, ItemObject* templateItem) {
    ItemObject* item = record->item;
    const FixedRect old = trackedBounds(item);
    if (record->handle == 0) {
        if (constraint != 0) ConstrainTrackedPoint(10, {old.top, old.left}, {old.top, old.left}, &own);
        ItemMoveConstrained(item, {own.v - old.top, own.h - old.left});
        return;
    }
    const int16_t n = int16_t(record->handle);
    own = constrainedCorner(old, n, own, constraint);
    FixedRect r = draggedRect(old, n, own, constraint, false);
    normalise(&r, &record->handle);
    // A group with members is resized by carrying its members through the matrix that takes the
    // old rectangle to the new one. When something listens to its position or size, this step does
    // not reshape it.
    if (item->kind == kItemGroup && !item->members.empty()) {
        FixedMatrix m;
        if (mapping) {
            FixedMatrix t;
            ItemGetTransform(item, &t);
            auto at = [&](Fixed pv, Fixed ph) { return transformPoint(pv, ph, &t); };
            matrixFromPointPairs(at(old.top, old.left), at(old.top, old.right), at(old.bottom, old.left),
                                 at(r.top, r.left), at(r.top, r.right), at(r.bottom, r.left), &m);
        } else {
            mapRectMatrix(old, r, &m);
        }
        if (!hasPositionListeners(item)) applyMatrixToItem(item, &m, contentFlag, templateItem, 0);
        return;
    }
    // An outline is stretched in place and the item marked dirty by hand; a shape without one goes
    // through the bounds setter.
    if (ShapeHandle shape = itemShapeHandle(*item); shape && *shape) {
        mapShapeBetweenRects(shape, &old, &r);
        markItemStateDirty(item, kDirtyOutline);
    } else {
        ItemSetBounds(item, r);
    }
}

void resizeOutlineBounds(TrackerShapeRecord* record, FixedPoint p, int16_t constraint) {
    // Works on the record's own shape while that is valid, else on the item's outline. A missing
    // or empty shape has no bounds to drag and is left alone.
    ShapeHandle shape = record->shape && *record->shape ? record->shape : itemShapeHandle(*record->item);
    if (!shape || !*shape || isEmptyShape(shape)) return;
    FixedRect old;
    shapeBounds(shape, &old);
    if (record->handle == 0) {
        if (constraint != 0) ConstrainTrackedPoint(10, {old.top, old.left}, {old.top, old.left}, &p);
        offsetShape(shape, p.h - old.left, p.v - old.top);
        // The points were changed in place, so the bounds stored with the shape no longer hold.
        invalidateShapeBounds(shape, -1);
        markItemStateDirty(record->item, kDirtyOutline);
        return;
    }
    const int16_t n = int16_t(record->handle);
    p = constrainedCorner(old, n, p, constraint);
    FixedRect r = draggedRect(old, n, p, constraint, true);
    // The turn is done as a mirror first, so that the mapping below runs between two upright
    // rectangles.
    if (r.right < r.left) {
        FixedMatrix mirror{};
        mirror.kind = kMatrixMirrorH;
        mirror.a = -kFixedOne;
        mirror.d = kFixedOne;
        // Mirrors about the middle of the old bounds: with left 10 and right 30, tx is 40, so 10
        // goes to 30 and 30 to 10. The bounds stay the same, and old still describes the shape for
        // the mapping.
        mirror.tx = old.left + old.right;
        transformShape(shape, &mirror);
        std::swap(r.left, r.right);
        record->handle = uint16_t(flipAcross(n));
    }
    if (r.bottom < r.top) {
        FixedMatrix mirror{};
        mirror.kind = kMatrixMirrorV;
        mirror.a = kFixedOne;
        mirror.d = -kFixedOne;
        mirror.ty = old.top + old.bottom;
        transformShape(shape, &mirror);
        std::swap(r.top, r.bottom);
        // Starts from the record's handle and not from n, because the sideways turn above may
        // already have changed it.
        record->handle = uint16_t(flipDown(int16_t(record->handle)));
    }
    mapShapeBetweenRects(shape, &old, &r);
    invalidateShapeBounds(shape, -1);
    markItemStateDirty(record->item, kDirtyOutline);
}

void editPoint(TrackerShapeRecord* record, FixedPoint own) {
    ItemObject* item = record->item;
    ShapeHandle shape = record->shape && *record->shape ? record->shape : itemShapeHandle(*item);
    const ShapeContour* contour = shape && *shape ? shapeContour(shape, record->contour) : nullptr;
    if (!contour) return;
    const int16_t c = int16_t(record->contour), k = int16_t(record->handle);
    // The contour number is in the low half and the point index in the high half: contour 1, point
    // 3 is 0x00030001. The modes word is packed alike, with the sub-mode in the low byte.
    const int32_t pointRef = int32_t(uint32_t(record->contour) | (uint32_t(record->handle) << 16));
    const uint16_t modes = uint16_t(record->subMode | (record->mode << 8));
    // On a Bezier contour sub-mode 0 drags the control point before the vertex and 1 the one after
    // it. Other sub-modes, and contours that are not Bezier, move the vertex itself.
    if (isBezierContour(contour) && record->subMode == 0) setControlBeforeKeepingKind(shape, c, k, own.v, own.h);
    else if (isBezierContour(contour) && record->subMode == 1) setControlAfterKeepingKind(shape, c, k, own.v, own.h);
    else moveShapeVertex(item, shape, pointRef, record->value1, record->value2, modes, own.v, own.h);
    invalidateShapeBounds(shape, -1);
    if (record->mode == kTrackPoints) markItemStateDirty(item, kDirtyOutline);
}

// Moves the item so that the point of its own frame lies where the transform it had
// before the reshaping put it: the item turns about the centre of its bounds, which the
// reshaping moved.
void keepOnPage(ItemObject* item, FixedPoint own, const FixedMatrix& before) {
    // The same own-frame point is put through the old and the new transform, and the difference is
    // undone by a move. A point that was at h 100 on the page and now falls at 104 shifts the item
    // by -4.
    FixedMatrix after;
    ItemGetTransform(item, &after);
    const FixedPoint was = transformPoint(own.v, own.h, &before);
    const FixedPoint now = transformPoint(own.v, own.h, &after);
    ItemMoveConstrained(item, {was.v - now.v, was.h - now.h});
}

bool isPictureMode(uint8_t mode) {
    return mode == kTrackPictureContent4 || mode == kTrackPictureContent8 || mode == kTrackPictureContent16 ||
           mode == kTrackOutlineBounds || mode == kTrackPictureContent80;
}

}  // namespace

// False only for the picture modes on a picture box or a prototype item; applyTrackedTransform
// then works on the item as it finds it instead of going back to the table.
bool editStateRestores(const TrackerShapeRecord& record) {
    const ItemObject* item = record.item;
    const bool picture = item && (item->kind == kItemPictureBox || isPrototypeItem(prototypeItems(), item));
    return !(isPictureMode(record.mode) && picture);
}

uint8_t itemArrowBits(const ItemObject& item) {
    // The bits are stored moved down by two places and restoreEntry moves them up again, so the
    // two shifts must stay in step.
    const uint8_t style = reinterpret_cast<const uint8_t*>(item.geometry.words)[kGeometryStyleByte];
    return uint8_t((style & kArrowStyleMask) >> 2);
}

// Fills the entry without releasing what it held before, so the caller must have disposed of an
// outline stored there. For an outline shape the new entry owns the duplicate made here.
void recordItemEditState(ItemEditEntry* entry, ItemObject* item) {
    ItemEditEntry e;
    e.item = ObjectRefOf(item);
    e.rotation = item->rotation;
    e.skew = item->skew;
    e.frameWidth = item->geometry.words[0];
    e.relatedNumber = item->relatedNumber;
    // The two flips are put back through setItemField9 and setItemField10, which is why the entry
    // names them by those numbers.
    e.itemField9 = item->flipHorizontal;
    e.itemField10 = item->flipVertical;
    e.shapeCode = uint8_t(item->shapeCode & 0xFF);
    e.arrowBits = itemArrowBits(*item);
    const uint16_t code = codeOf(item);
    if (isLineShapeCode(code)) {
        // The order is v, h of the first end and then v, h of the second, as restoreLine reads
        // them.
        std::copy_n(item->outline, 4, e.shapeData);
    } else if (isRectangleLikeCode(code)) {
        FixedRect r;
        itemBounds(*item, &r);
        e.shapeData[0] = r.top, e.shapeData[1] = r.left, e.shapeData[2] = r.bottom, e.shapeData[3] = r.right;
    } else if (ownsShapeHandleCode(code)) {
        ShapeHandle copy = itemShapeHandle(*item);
        // Only the local handle is replaced by the duplicate; the item keeps its own. Without an
        // outline a null reference is stored, which restoring and disposing both pass over.
        if (copy && *copy) duplicateShapeInPlace(&copy);
        else copy = ShapeHandle{};
        e.shapeData[0] = int32_t(copy.ref());
    }
    *entry = e;
}

// With reset the table is emptied and filled from the start, otherwise the entries are added at
// the cursor. A null item adds nothing and succeeds. When memory runs out the user is told and
// false is returned, with the entries made so far still in place and properly ended.
bool buildItemEditStateAt(ItemObject* item, bool reset, Handle* table, int32_t* cursor) {
    if (reset && *table) {
        disposeOwnedOutlines(*table);
        *cursor = 0;
    }
    if (!item) return true;
    std::vector<ItemObject*> touched;
    collectTouched(item, &touched);
    for (ItemObject* at : touched) {
        if (!makeRoom(table, *cursor)) {
            ShowErrorMessage(kNoMemory);
            return false;
        }
        disposeOutlineAt(*table, *cursor);
        ItemEditEntry e;
        recordItemEditState(&e, at);
        storeEntry(*table, (*cursor)++, e);
        // The table ends after the newest entry.
        disposeOutlineAt(*table, *cursor);
        // The end mark is written after each entry and not once at the end, so the table is well
        // formed even if the next makeRoom fails.
        storeEntry(*table, *cursor, ItemEditEntry{});
    }
    return true;
}

bool buildItemEditState(ItemObject* item, bool reset) {
    return buildItemEditStateAt(item, reset, &itemEditStateTable, &itemEditStateCursor);
}

// The build walks a group's members itself, so the whole tree is in the table after it.
bool buildItemEditStateTree(ItemObject* item) { return buildItemEditState(item, true); }

void clearItemEditState() {
    if (itemEditStateTable) {
        // The outlines go first: the table holds only references to them, and disposing it alone
        // would leave them allocated.
        disposeOwnedOutlines(itemEditStateTable);
        HandleDisposeClear(&itemEditStateTable);
    }
    itemEditStateCursor = 0;
}

// Puts the recorded state back on the items; a null table means the program-wide one. The outlines
// stay in the table, so it can be applied again for the next mouse position.
void applyItemEditState(Handle table) {
    if (!table) table = itemEditStateTable;
    const int32_t n = entryCount(table);
    if (n == 0) return;
    // The hold is taken only when the root is a group with members, and it spans the whole loop,
    // so it is released after the last member is back in place.
    std::optional<GroupAttributeHold> hold;
    if (auto* first = ObjectFromRefAs<ItemObject>(entryAt(table, 0).item); first && first->kind == kItemGroup &&
                                                                             !first->members.empty())
        hold.emplace(first);
    for (int32_t i = 0; i < n; ++i) {
        const ItemEditEntry e = entryAt(table, i);
        if (e.item == 0) break;
        // An item destroyed since the table was built has no reference any more.
        if (auto* item = ObjectFromRefAs<ItemObject>(e.item)) restoreEntry(item, e);
    }
    if (hold) releaseGroupAttributeHold(*hold);
}

void ConstrainTrackedPoint(int16_t code, FixedPoint anchor, FixedPoint reference, FixedPoint* point) {
    // The differences are taken in 64 bits, since two Fixed coordinates far apart would overflow
    // 32.
    const int64_t dv = int64_t(point->v) - anchor.v, dh = int64_t(point->h) - anchor.h;
    switch (code) {
        case 10:
        case 32:
            // The axis with the larger movement is kept and the other goes back to the anchor; on
            // a tie the movement stays vertical.
            if (std::llabs(dv) >= std::llabs(dh)) point->h = anchor.h;
            else point->v = anchor.v;
            break;
        case 15: {
            // 0.414 is the tangent of 22.5 degrees. From the anchor, 30 down and 100 across gives
            // 30000 < 41400, so the point goes onto the horizontal; 50 down and 100 across passes
            // both tests and becomes 100 and 100, the longer distance on both axes.
            const int64_t av = std::llabs(dv), ah = std::llabs(dh);
            // Within 22.5 degrees of an axis the point goes onto it, else onto the diagonal.
            if (av * 1000 < ah * 414) point->v = anchor.v;
            else if (ah * 1000 < av * 414) point->h = anchor.h;
            else {
                const int64_t d = std::max(av, ah);
                point->v = Fixed(anchor.v + (dv < 0 ? -d : d));
                point->h = Fixed(anchor.h + (dh < 0 ? -d : d));
            }
            break;
        }
        case 16: {
            const int64_t rv = std::llabs(int64_t(reference.v) - anchor.v), rh = std::llabs(int64_t(reference.h) - anchor.h);
            // A reference level with the anchor has no proportion and would divide by zero, so the
            // point stays free.
            if (rv == 0 || rh == 0) break;
            // The larger of the two scales, applied to both sides.
            const double s = std::max(double(std::llabs(dv)) / double(rv), double(std::llabs(dh)) / double(rh));
            // With a reference 50 high and 100 wide and the mouse 40 down and 150 across, the
            // scales are 0.8 and 1.5; 1.5 wins and the point lands at 75 and 150. The sign comes
            // from the mouse, so the corner can cross the anchor, and the result is held within
            // the range of Fixed.
            const auto along = [](int64_t from, int64_t extent, int64_t sign, double scale) {
                return Fixed(std::clamp<int64_t>(from + sign * int64_t(scale * double(extent) + 0.5), kFixedMin, kFixedMax));
            };
            point->v = along(anchor.v, rv, dv < 0 ? -1 : 1, s);
            point->h = along(anchor.h, rh, dh < 0 ? -1 : 1, s);
            break;
        }
        default: break;
    }
}

// One step of a drag to the page position v, h: restore the recorded state, reshape in the item's
// own frame, then move the item so that the point meant to stay does so on the page. A record
// without an item does nothing, and the answer is 0 in either case.
int32_t applyTrackedTransform(TrackerShapeRecord* record, Fixed v, Fixed h, int16_t constraint, int16_t contentFlag,
                              ItemObject* templateItem, Handle table) {
    ItemObject* item = record ? record->item : nullptr;
    if (!item) return 0;
    const uint8_t mode = record->mode;
    if (editStateRestores(*record)) applyItemEditState(table);
    // Telling the outline's listeners of the restore may give the item a new outline
    // handle; the record then follows it.
    if (record->shape && !HandleIsValid(record->shape)) record->shape = itemShapeHandle(*item);
    // A group's bounds follow its members, so a group is reshaped on the page itself.
    const bool mapping = item->kind != kItemGroup && ItemHasTransform(item) && mode != kTrackPictureContent4 && mode != kTrackPictureContent8 &&
                         !(mode & kTrackPictureContent16);
    FixedMatrix before, toOwn;
    // Taken after the restore and before the reshaping, because the transform depends on the
    // item's bounds. toOwn stays the identity for an item that is not mapped, so the calls below
    // can use it without a test.
    ItemGetTransform(item, &before);
    identityMatrix(&toOwn);
    if (mapping) ItemGetTransformB(item, &toOwn);
    FixedPoint mouse{v, h};

    const bool line = hasStraightLineShape(item);
    if ((mode == kTrackByHandle || mode == kTrackPoints) && line) {
        // The other end stays where it is on the page.
        FixedPoint a, b;
        ItemGetAnchorPoints(item, &a, &b);
        // Handle 1 drags the first end, so the second one is held; for handle 2 it is the other
        // way round. For handle 0 the value is not used.
        const FixedPoint fixedOwn = record->handle == 1 ? b : a;
        moveLineByHandle(record, transformPoint(v, h, &toOwn), constraint);
        if (mapping && record->handle != 0) keepOnPage(item, fixedOwn, before);
        return 0;
    }
    if (mode == kTrackByHandle) {
        const bool group = item->kind == kItemGroup && !item->members.empty();
        const FixedRect old = trackedBounds(item);
        // Worked out before the resize, which may change the record's handle when the rectangle
        // turns over and moves the bounds that give the anchor.
        const FixedPoint anchorOwn = rectHandlePoint(old, oppositeHandle(int16_t(record->handle)));
        const bool moving = record->handle == 0;
        // A move takes the mouse in page coordinates, a resize takes it in the item's own frame.
        resizeByHandle(record, moving ? mouse : transformPoint(v, h, &toOwn), constraint, mapping, contentFlag,
                       templateItem);
        if (mapping && !group && !moving) keepOnPage(item, anchorOwn, before);
        return 0;
    }
    if (mode == kTrackOutlineBounds) {
        resizeOutlineBounds(record, mouse, constraint);
        return 0;
    }
    // Point editing: the dragged point ends under the mouse.
    if (constraint == 1 || constraint == 2) ConstrainTrackedPoint(15, trackerHandlePoint(*record), mouse, &mouse);
    // start is where the dragged point has to be on the page after the edit: normally under the
    // mouse, but for a vertex without the straight-after flag, when value1 is not negative, where
    // it was before the edit.
    FixedPoint start = mouse;
    if (mapping && record->value1 >= 0) {
        ShapeHandle shape = record->shape && *record->shape ? record->shape : itemShapeHandle(*item);
        if (!(shapeVertexKind(shape, int16_t(record->contour), int16_t(record->handle)) & kVertexStraightAfter))
            start = trackerHandlePoint(*record);
    }
    editPoint(record, transformPoint(mouse.v, mouse.h, &toOwn));
    if (mapping) {
        // Editing moved the centre the item turns about, so the point may have drifted: if it
        // should be at h 200 and is now at 203, the item moves by -3.
        const FixedPoint now = trackerHandlePoint(*record);
        ItemMoveConstrained(item, {start.v - now.v, start.h - now.h});
    }
    return 0;
}

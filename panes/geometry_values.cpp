#include "panes/geometry_values.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "geometry/fixed_matrix.h"
#include "document/item_notification.h"
#include "geometry/fixed_values.h"
#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/item_accessors.h"
#include "items/item_copy.h"
#include "items/item_edit_copy.h"
#include "items/item_fields.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/item_runaround_update.h"
#include "items/item_transforms.h"
#include "items/prototype_items.h"
#include "items/spread_refresh.h"
#include "items/tracked_item_state.h"
#include "items/text_box_item.h"
#include "items/tracker_geometry.h"
#include "items/ui/item_resize_tracker.h"
#include "modules/hook_bus.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kMaxColumns = 30;

Fixed valueOr(Fixed typed, Fixed current) { return typed == kBlankField ? current : typed; }
bool takesCornerRadius(const ItemObject* item) {
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    return item->kind == kItemPictureBox && code >= 5 && code <= 8;
}
const TextBoxItem* textBoxOf(const ItemObject* item) {
    return item && item->kind == kItemTextBox && !hasLineShape(item) ? dynamic_cast<const TextBoxItem*>(item) : nullptr;
}
// The angles -360 and 360 are no turn.
Fixed normalAngle(Fixed a) { return a == 360 * kFixedOne || a == -360 * kFixedOne ? 0 : a; }

// The smallest size a typed value may give: what the trackers keep (frames, and a text
// box's insets, columns and gutters), and one point more for the items whose outline has
// no width of its own to keep them visible (all but text boxes and the shapes drawn with
// a line width, codes 3 and 4). A shape drawn with a line width keeps that width once, or
// an eighth of a point without one.
void typedMinimumSize(const ItemObject* item, int16_t columns, Fixed* width, Fixed* height) {
    minimumItemSize(item, columns, width, height);
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    if (item->kind == kItemTextBox) return;
    if (code == 3 || code == 4) {
        constexpr Fixed kEighthPoint = 8192;
        const Fixed lineWidth = *width / 2;  // the trackers keep it on both sides
        *width = *height = lineWidth > 0 ? lineWidth : kEighthPoint;
        return;
    }
    *width = saturateToFixed(int64_t{*width} + kFixedOne);
    *height = saturateToFixed(int64_t{*height} + kFixedOne);
}

// A straight line, or a group of nothing but straight lines.
bool runsAsLine(const ItemObject* item) {
    if (item->kind != kItemGroup) return isLineShapeCode(item->shapeCode & kShapeCodeMask);
    return !item->members.empty() &&
           std::all_of(item->members.begin(), item->members.end(), [](const ItemObject* m) { return m && runsAsLine(m); });
}

// The matrix that takes a group from one page rectangle onto another. An extent of
// nothing (lines all across or all down) has no scale to take: that way the group only
// moves.
void groupRectMatrix(const FixedRect& oldRect, const FixedRect& newRect, FixedMatrix* m) {
    FixedRect from = oldRect, to = newRect;
    if (from.right == from.left) from.right = fixedAdd(from.left, 1), to.right = fixedAdd(to.left, 1);
    if (from.bottom == from.top) from.bottom = fixedAdd(from.top, 1), to.bottom = fixedAdd(to.top, 1);
    mapRectMatrix(from, to, m);
}

}  // namespace

GeometryValues blankGeometryValues() {
    return {kBlankField, kBlankField, kBlankField, kBlankField, kBlankField, kBlankField, kBlankField, 0};
}

GeometryValues itemGeometryValues(const ItemObject* item) {
    GeometryValues v = blankGeometryValues();
    if (!item) return v;
    FixedRect b;
    FixedPoint origin;
    itemUserPosition(item, &b, &origin);
    v.x = origin.h, v.y = origin.v;
    v.width = saturateToFixed(int64_t{b.right} - b.left), v.height = saturateToFixed(int64_t{b.bottom} - b.top);
    v.angle = ItemGetRotation(item);
    // The outline keeps twice the radius.
    v.cornerRadius = takesCornerRadius(item) ? item->outline[4] / 2 : 0;
    const TextBoxItem* box = textBoxOf(item);
    v.columns = box ? box->columnCount : 1;
    return v;
}

bool CheckValueRange(Fixed value, Fixed minimum, Fixed maximum, int32_t message) {
    if (value >= minimum && value <= maximum) return false;
    AlertParamText(110, 0, value < minimum ? minimum : maximum, value, 0);
    ShowErrorMessage(message);
    return true;
}

bool setItemAngleAboutCentre(ItemObject* item, Fixed angle) {
    if (!item || normalAngle(angle) == ItemGetRotation(item)) return false;
    FixedRect b;
    ItemGetBounds(item, &b);
    const FixedPoint centre{saturateToFixed((int64_t{b.top} + b.bottom) / 2), saturateToFixed((int64_t{b.left} + b.right) / 2)};
    ItemObject* at = item;
    const uint8_t noRestore = 0;
    rotateItemAroundPoint({&at, normalAngle(angle), &centre, &noRestore, true});
    return true;
}

int16_t maxColumnsForWidth(const ItemObject* item) {
    const TextBoxItem* box = item && item->kind == kItemTextBox ? dynamic_cast<const TextBoxItem*>(item) : nullptr;
    if (!box) return 1;
    FixedRect b;
    itemBounds(*box, &b);
    const int64_t w = int64_t{b.right} - b.left;
    // The insets across and the frame on both sides: what one column of a point leaves.
    Fixed oneColumn = 0, unused = 0;
    minimumItemSize(box, 1, &oneColumn, &unused);
    const int64_t insets = int64_t{oneColumn} - kFixedOne;
    const int64_t count = (box->gutterWidth + w - insets) / (int64_t{kFixedOne} + box->gutterWidth);
    return static_cast<int16_t>(std::clamp<int64_t>(count, 1, kMaxColumns));
}

namespace {
// A hook whose 24-byte block holds only the item.
void raiseItemHook(int16_t hook, ItemObject* item) {
    if (countHookHandlers(hook) <= 0) return;
    ResizeHookBlock block{};
    block.item = ObjectRefOf(item);
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}
}  // namespace


namespace {
// The tracked-item check's refusal of an outline that its limits cannot hold.
constexpr uint16_t kTrackShapeRefused = 171;
// The constrain flag of a group's flag word.
constexpr uint16_t kConstrainedGroupFlag = 0x0002;
// An origin correction smaller than this in both directions (1/4096 point) is no move.
constexpr Fixed kLeastCorrection = 16;

// The bounds b moved by the change from the user origin shown to the one typed, their
// right and bottom at the typed size.
FixedRect typedBounds(const FixedRect& b, FixedPoint shown, FixedPoint typed, ItemSize size) {
    const Fixed top = saturateToFixed(int64_t{b.top} + typed.v - shown.v);
    const Fixed left = saturateToFixed(int64_t{b.left} + typed.h - shown.h);
    return {top, left, saturateToFixed(int64_t{top} + size.v), saturateToFixed(int64_t{left} + size.h)};
}

// The first member of a constrained group moves its group.
ItemObject* moveTargetOf(ItemObject* item) {
    ItemObject* p = parentOfItem(item);
    if (p && p->kind == kItemGroup && (p->groupFlags & kConstrainedGroupFlag) && !p->members.empty() &&
        p->members.front() == item)
        return p;
    return item;
}

// Gives the item the bounds `to` (as ItemGetBounds answers them, its frame included): a
// straight line runs from corner to corner of its outline rectangle, in its own
// direction; any other outline takes that rectangle.
void setOutlineToRect(ItemObject& item, const FixedRect& to) {
    const FixedRect r = outlineRectOfBounds(item, to);
    if (isLineShapeCode(item.shapeCode & kShapeCodeMask)) {
        FixedPoint a, b;
        itemAnchorPoints(item, &a, &b);
        const bool down = a.v <= b.v, right = a.h <= b.h;
        setItemAnchorPoints(item, {down ? r.top : r.bottom, right ? r.left : r.right},
                            {down ? r.bottom : r.top, right ? r.right : r.left});
        return;
    }
    setItemSizeAndOrigin(item, {r.top, r.left},
                         {saturateToFixed(int64_t{r.bottom} - r.top), saturateToFixed(int64_t{r.right} - r.left)});
}
}  // namespace

int32_t resizeItemToRect(FixedRect newRect, ItemObject* item, const FixedRect& oldRect, int16_t* resultCode,
                         int16_t flag) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    const bool moves = newRect.top != oldRect.top || newRect.left != oldRect.left;
    if (moves ? item->moveLock.locked() : item->resizeLock.locked()) return call.fail(kApiLocked);
    if (countHookHandlers(kHookItemMoving) > 0) {
        MoveHookBlock block{};
        block.item = ObjectRefOf(item);
        const Fixed dx = saturateToFixed(int64_t{newRect.left} - oldRect.left);
        const Fixed dy = saturateToFixed(int64_t{newRect.top} - oldRect.top);
        block.dx = dx, block.dy = dy;
        callHookHandlers(kHookAllModules, kHookItemMoving, &block, 0, nullptr);
        // A module may shift the move; the rectangle keeps its size.
        const Fixed sh = saturateToFixed(int64_t{block.dx} - dx), sv = saturateToFixed(int64_t{block.dy} - dy);
        newRect = {saturateToFixed(int64_t{newRect.top} + sv), saturateToFixed(int64_t{newRect.left} + sh),
                   saturateToFixed(int64_t{newRect.bottom} + sv), saturateToFixed(int64_t{newRect.right} + sh)};
        if (block.veto) {
            if (resultCode) *resultCode = static_cast<int16_t>(block.word);
            return 0;
        }
    }
    FixedMatrix m;
    ItemGetTransform(item, &m);
    const FixedPoint o = transformPoint(oldRect.top, oldRect.left, &m);
    setOutlineToRect(*item, newRect);
    if (countHookHandlers(kHookItemMoved) > 0) {
        MoveHookBlock block{};
        block.item = ObjectRefOf(item);
        callHookHandlers(kHookAllModules, kHookItemMoved, &block, 0, nullptr);
    }
    if (!isAnchoredItem(item) && ItemHasTransform(item)) {
        // A turned item turns about its new centre: move it back so that its turned
        // top-left goes where the rectangle's move takes it.
        ItemGetTransform(item, &m);
        const FixedPoint o2 = transformPoint(newRect.top, newRect.left, &m);
        const Fixed dx = saturateToFixed(int64_t{newRect.left} + o.h - o2.h - oldRect.left);
        const Fixed dy = saturateToFixed(int64_t{newRect.top} + o.v - o2.v - oldRect.top);
        if (std::abs(dx) >= kLeastCorrection || std::abs(dy) >= kLeastCorrection)
            if (int32_t code = moveItemBy(moveTargetOf(item), dx, dy, flag != 0); code != 0) return call.fail(code);
    }
    return 0;
}

int32_t transformItemToRect(const FixedRect& newRect, ItemObject* item, const FixedRect& oldRect) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    const int64_t w0 = int64_t{oldRect.right} - oldRect.left, h0 = int64_t{oldRect.bottom} - oldRect.top;
    const int64_t w1 = int64_t{newRect.right} - newRect.left, h1 = int64_t{newRect.bottom} - newRect.top;
    if (w0 == w1 && h0 == h1) {
        if (int32_t code = moveItemBy(moveTargetOf(item), saturateToFixed(int64_t{newRect.left} - oldRect.left),
                                      saturateToFixed(int64_t{newRect.top} - oldRect.top), true);
            code != 0)
            return call.fail(code);
        return 0;
    }
    if (item->kind != kItemGroup) {
        int16_t unused = 0;
        return resizeItemToRect(newRect, item, oldRect, &unused, 1);
    }
    // A group's bounds are its members' extent on the page, turned or not, so the matrix
    // maps the one page rectangle onto the other.
    FixedMatrix m;
    groupRectMatrix(oldRect, newRect, &m);
    if (int32_t code = transformGroupByMatrix(item, &m); code != 0) return call.fail(code);
    return 0;
}

int32_t applyPositionAndSize(ItemObject* item, FixedPoint origin, ItemSize size, bool* moved, bool* resized,
                             int16_t flag, bool moveMembers) {
    ApiCall call;
    *moved = *resized = false;
    if (!item) return call.fail(kApiNoObject);
    // The bounds and the user origin the palette shows.
    FixedRect b;
    FixedPoint shown;
    itemUserPosition(item, &b, &shown);
    const FixedRect n = typedBounds(b, shown, origin, size);
    const Fixed dv = saturateToFixed(int64_t{n.top} - b.top), dh = saturateToFixed(int64_t{n.left} - b.left);
    if (n.top == b.top && n.left == b.left && n.bottom == b.bottom && n.right == b.right) return 0;
    *moved = dv != 0 || dh != 0;
    *resized = n.bottom - n.top != b.bottom - b.top || n.right - n.left != b.right - b.left;
    ItemObject* const target = moveTargetOf(item);
    if (item->kind != kItemGroup && target == item) {
        int16_t unused = 0;
        return resizeItemToRect(n, item, b, &unused, flag);
    }
    if (*moved)
        if (const int32_t code = moveItemBy(target, dh, dv, *resized || moveMembers); code != 0) return call.fail(code);
    if (!*resized) return 0;
    const FixedRect from{n.top, n.left, saturateToFixed(int64_t{b.bottom} + dv), saturateToFixed(int64_t{b.right} + dh)};
    return transformItemToRect(n, target, from);
}

ItemObject* BeginItemWorkingCopy(ItemObject* item) { return beginItemEditCopy(item, false, prototypeItems(), false); }
void EndItemWorkingCopy() { endItemEditCopy(); }


namespace {
// Tells the user why the tracked-item check refused a change: the error in the low byte
// of the code, a side in the high byte; changeCode 1 for a new place or size, 9 for a
// turn, 11 for a radius. An item pushed past the pasteboard across or down gets the range
// alert with the limit.
void reportRefusedTrial(uint16_t code, int16_t changeCode, bool widthChanged, bool heightChanged) {
    const uint8_t error = trackReason(code), detail = uint8_t(code >> 8);
    int16_t variant = 256 + changeCode;
    if (error == kTrackLeftLimit || error == kTrackLeftBoxLimit || error == kTrackAboveAnchoredGroup) {
        int16_t v = changeCode;
        if (detail != 0 && changeCode <= 7)
            v = detail == 4 || detail == 5 ? (widthChanged ? 1 : 5) : (heightChanged ? 3 : 7);
        variant = int16_t(256 + v);
        if (error == kTrackLeftLimit && (v == 5 || v == 7)) {
            CheckValueRange(kGeometryLimit + 1, -kGeometryLimit, kGeometryLimit, kTrackLeftLimit * 1000 + variant);
            return;
        }
    } else if (error == kTrackTooSmall || error == kTrackMembersOutside || error == kTrackShapeRefused) {
        variant = (detail == 0 && changeCode == 5) || (detail != 0 && detail != 2 && detail != 7) ? 261 : 263;
    }
    ShowErrorMessage(error * 1000 + variant);
}

// The tracked-item check's code for the working copy, which then ends.
uint16_t checkAndEndWorkingCopy(ItemObject* copy) {
    TrackedItemState state{};
    captureTrackedItem(copy, 3, &state, nullptr, 0);
    const uint16_t refused = trackedItemCode(copy, &state, 0, nullptr);
    disposeTrackedItemState(&state);
    EndItemWorkingCopy();
    return refused;
}

// Tries the new rectangle, angle and radius on a working copy of the item, and answers
// the tracked-item check's code for the copy (0: the item may take them). The item
// itself is not touched.
uint16_t trialOnWorkingCopy(ItemObject* item, const FixedRect& to, const GeometryValues& values, bool turned,
                            bool rounded) {
    ItemObject* copy = BeginItemWorkingCopy(item);
    if (!copy) return kTrackAccepted;
    // The copy owns a duplicate of an outline kept in a shape handle, so changing it
    // leaves the item's own untouched.
    setOutlineToRect(*copy, to);
    if (turned) copy->rotation = values.angle;
    if (rounded) setCornerRadius(*copy, saturateToFixed(2 * int64_t{values.cornerRadius}));
    return checkAndEndWorkingCopy(copy);
}

constexpr Fixed kPiFixed = 0x32440;
constexpr Fixed kDegrees180 = 0xB40000;

// Tries a group's new rectangle and turn on a working copy of each of its leaves in turn:
// the rectangle maps each leaf from the group's old bounds onto the new ones, and a turn
// carries it about the new bounds' centre. Answers the first refusal (0: every leaf may
// take them). No member is touched.

uint16_t trialOfGroup(ItemObject* group, const FixedRect& from, const FixedRect& to, Fixed turn) {
    FixedMatrix m;
    groupRectMatrix(from, to, &m);
    const FixedPoint centre{fixedMidpoint(to.top, to.bottom), fixedMidpoint(to.left, to.right)};
    const Fixed radians = FixedMulDiv(turn, kPiFixed, kDegrees180);
    const Fixed s = FixedSin(radians), k = FixedCos(radians);
    const auto tryLeaf = [&](auto& self, ItemObject* item) -> uint16_t {
        if (auto* g = dynamic_cast<GroupItem*>(item)) {
            for (ItemObject* member : g->members)
                if (const uint16_t code = self(self, member); code != kTrackAccepted) return code;
            return kTrackAccepted;
        }
        FixedRect b, mapped;
        ItemGetBounds(item, &b);
        transformRectBounds(&mapped, b, m);
        ItemObject* copy = BeginItemWorkingCopy(item);
        if (!copy) return kTrackAccepted;
        if (mapped.top != b.top || mapped.left != b.left || mapped.bottom != b.bottom || mapped.right != b.right)
            setOutlineToRect(*copy, mapped);
        if (turn != 0) {
            // The leaf's centre turns about the group's, and the leaf turns with it.
            const FixedPoint c{fixedMidpoint(mapped.top, mapped.bottom), fixedMidpoint(mapped.left, mapped.right)};
            const FixedPoint d{c.v - centre.v, c.h - centre.h};
            const Fixed h2 = centre.h + FixedMultiply(k, d.h) + FixedMultiply(s, d.v);
            const Fixed v2 = centre.v - FixedMultiply(s, d.h) + FixedMultiply(k, d.v);
            ItemOffsetBy(copy, v2 - c.v, h2 - c.h);
            copy->rotation = normalAngle(copy->rotation + turn);
        }
        return checkAndEndWorkingCopy(copy);
    };
    return tryLeaf(tryLeaf, group);
}
}  // namespace

int32_t applyGeometryValues(ItemObject* item, const GeometryValues& values) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    const GeometryValues now = itemGeometryValues(item);
    GeometryValues to = now;
    to.x = valueOr(values.x, now.x), to.y = valueOr(values.y, now.y);
    to.width = valueOr(values.width, now.width), to.height = valueOr(values.height, now.height);
    to.angle = normalAngle(valueOr(values.angle, now.angle));
    to.cornerRadius = takesCornerRadius(item) ? valueOr(values.cornerRadius, now.cornerRadius) : now.cornerRadius;
    const TextBoxItem* box = textBoxOf(item);
    to.columns = box && values.columns > 0 ? values.columns : now.columns;

    const bool moved = to.x != now.x || to.y != now.y;
    const bool resized = to.width != now.width || to.height != now.height;
    const bool turned = to.angle != now.angle;
    const bool rounded = to.cornerRadius != now.cornerRadius;
    const bool columned = box && to.columns != now.columns;
    if (!moved && !resized && !turned && !rounded && !columned) return 0;

    if ((moved && item->moveLock.locked()) || (resized && item->resizeLock.locked()) ||
        ((turned || rounded || columned) && item->editLock.locked()))
        return call.fail(kApiLocked);
    // Refused values change nothing: the smallest size the item takes, then the reach. A
    // straight line runs across or down, so it is too small only when it would shrink to
    // a dot both ways; a size below zero is refused for it as for any item.
    Fixed minWidth = 0, minHeight = 0;
    typedMinimumSize(item, to.columns, &minWidth, &minHeight);
    const bool keepsLength = runsAsLine(item) && to.width >= 0 && to.height >= 0 &&
                             (to.width >= minWidth || to.height >= minHeight);
    if ((!keepsLength && CheckValueRange(to.height, minHeight, kFixedMax, kMinimumHeightMessage)) ||
        (!keepsLength && CheckValueRange(to.width, minWidth, kFixedMax,
                                         to.columns > 1 ? kMinimumColumnsWidthMessage : kMinimumWidthMessage)) ||
        CheckValueRange(to.x, -kGeometryLimit, kGeometryLimit, kBeyondLimitAcrossMessage) ||
        CheckValueRange(to.y, -kGeometryLimit, kGeometryLimit, kBeyondLimitDownMessage) ||
        CheckValueRange(saturateToFixed(int64_t{to.x} + to.width), -kGeometryLimit, kGeometryLimit, kBeyondLimitAcrossMessage) ||
        CheckValueRange(saturateToFixed(int64_t{to.y} + to.height), -kGeometryLimit, kGeometryLimit, kBeyondLimitDownMessage) ||
        (box && CheckValueRange(to.columns * kFixedOne, kFixedOne, maxColumnsForWidth(item) * kFixedOne, kMinimumColumnsWidthMessage)))
        return call.fail(kApiOutOfRange);

    FixedRect b;
    ItemGetBounds(item, &b);
    const FixedRect n = typedBounds(b, {now.y, now.x}, {to.y, to.x}, {to.height, to.width});
    // The change is tried on a scratch copy first: what the tracked-item check refuses
    // never reaches the item; a group's leaves are each tried the same way.
    if (moved || resized || turned || rounded) {
        const uint16_t refused = item->kind == kItemGroup
                                     ? trialOfGroup(item, b, n, turned ? to.angle - now.angle : 0)
                                     : trialOnWorkingCopy(item, n, to, turned, rounded);
        if (refused != kTrackAccepted) {
            reportRefusedTrial(refused, moved || resized ? 1 : turned ? 9 : 11, to.width != now.width,
                               to.height != now.height);
            return call.fail(kApiOutOfRange);
        }
    }

    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, item);
    const auto storeColumns = [&] {
        uint8_t columns = static_cast<uint8_t>(to.columns);
        if (auto* text = dynamic_cast<TextBoxItem*>(item)) text->setTextBoxColumns(&columns, nullptr);
    };
    if (!moved && !resized && !turned && !rounded) {
        // Only the column count: the box's text is laid out again, its place untouched.
        storeColumns();
        redrawItem(item, kItemCompositionEvent, nullptr, 1, 0, 0, 1);
    } else {
        // The views take away the area the item covers now; the text flowing round it
        // flows again once it has its new place.
        notifyItemChange(item, moved ? kItemMovedEvent : kItemChangedEvent, 0);
        RegionRef covered = itemChangeArea(item);
        if (moved || resized) {
            bool wasMoved = false, wasResized = false;
            if (const int32_t code = applyPositionAndSize(item, {to.y, to.x}, {to.height, to.width}, &wasMoved,
                                                          &wasResized, 1, true);
                code != 0) {
                // A lock or a module refused the move: nothing changed.
                disposeRegionRef(&covered);
                endUndoGroup();
                undo.discard = true;
                undo.close();
                return call.fail(code);
            }
            markItemStateDirty(item, 0x81FF);
        }
        if (columned) storeColumns();
        if (turned) {
            raiseItemHook(kHookItemTurning, item);
            setItemAngleAboutCentre(item, to.angle);
        }
        if (rounded) setCornerRadius(*item, saturateToFixed(2 * int64_t{to.cornerRadius}));
        if (resized) raiseItemResizedHook(item, 0);
        // An item anchored in text shows its new values at once.
        if (isAnchoredItem(item)) refreshItemPane(kRefreshCurrentItem, 0);
        redrawItem(item, kItemChangedEvent, &covered, 1, 0, 0, 1);
        disposeRegionRef(&covered);
        // The group that holds the item takes its extent again.
        if (ItemObject* parent = parentOfItem(item)) recalcGroupBounds(parent, true, false);
        if (turned) raiseItemHook(kHookItemTurned, item);
        notifyPageChanged(item);
    }
    endUndoGroup();
    undo.close();
    refreshItemPane(998, 0);
    return 0;
}

bool lineValueHeld(const ItemObject* item, int16_t mode, int16_t slot) {
    const bool moves = item->moveLock.locked(), sizes = item->resizeLock.locked();
    if (mode == 0) return moves || sizes;
    switch (slot) {
    case 0: case 1: return moves;
    case 2: return moves || item->editLock.locked();
    default: return sizes;
    }
}

bool applyLineValues(ItemObject* item, int16_t mode, const Fixed shown[4], bool apply, Fixed values[8],
                     uint8_t changed[4]) {
    if (!item) return false;
    if (mode < 0 || mode >= kLineModeCount) {
        ApiCall().fail(kApiOutOfRange);
        mode = 0;
    }
    Fixed next[kLineValueCount];
    FixedPoint zero{};
    lineValues(item, mode, values, next, shown, &zero, apply, changed);
    if (!apply || std::none_of(changed, changed + 4, [](uint8_t c) { return c == kLineSlotChanged; })) return false;
    for (int16_t i = 0; i < 4; ++i)
        if (changed[i] == kLineSlotChanged && lineValueHeld(item, mode, i)) return false;
    // A blank field keeps the line's value.
    for (int16_t i = 0; i < 4; ++i) {
        const int8_t at = lineSlot(mode, i).value;
        if (next[at] == kBlankField) next[at] = values[at];
    }
    // The new geometry in stored coordinates: mode 0 both end points, else the mode's
    // point with the length and the angle.
    Fixed stored[4];
    if (mode == 0) {
        stored[0] = saturateToFixed(int64_t{next[kLineFirstY]} + zero.v);
        stored[1] = saturateToFixed(int64_t{next[kLineFirstX]} + zero.h);
        stored[2] = saturateToFixed(int64_t{next[kLineSecondY]} + zero.v);
        stored[3] = saturateToFixed(int64_t{next[kLineSecondX]} + zero.h);
    } else {
        const int8_t x = lineSlot(mode, 0).value, y = lineSlot(mode, 1).value;
        stored[0] = saturateToFixed(int64_t{next[y]} + zero.v);
        stored[1] = saturateToFixed(int64_t{next[x]} + zero.h);
        stored[2] = next[kLineLength];
        stored[3] = next[kLineAngle];
    }
    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, item);
    if (mode != 0 && next[kLineLength] == values[kLineLength] && next[kLineAngle] == values[kLineAngle]) {
        // Only the point changed: the line moves as it is.
        const int8_t x = lineSlot(mode, 0).value, y = lineSlot(mode, 1).value;
        if (moveItemBy(item, saturateToFixed(int64_t{next[x]} - values[x]), saturateToFixed(int64_t{next[y]} - values[y]), false) != 0) {
            // A module refused the move: nothing changed.
            endUndoGroup();
            undo.discard = true;
            undo.close();
            return false;
        }
    } else {
        setLineGeometry(*item, mode, stored);
    }
    markItemStateDirty(item, 0x01FF);
    endUndoGroup();
    undo.close();
    return true;
}

#include "view/view_cursor.h"

#include "document/document_record.h"
#include "document/layout_view.h"
#include "geometry/fixed_values.h"
#include "items/group_structure.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/item_queries.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "text/composition/box_overflow.h"
#include "text/editing/text_selection.h"
#include "text/text_composition.h"
#include "toolbox/interface_requests.h"
#include "undo/box_contents.h"
#include "view/layout_content_control.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/view_click_tests.h"
#include "view/view_hit_tests.h"

namespace {

// The hit class of a record: its part without the no-redraw bit.
int hitClassOf(const ItemHitRecord& hit) { return hit.part & ~kHitPartSpecial; }

int32_t show(int32_t cursor) {
    SetCursorById(cursor);
    return cursor;
}

// Whether eventRecord's point lies within the control.
bool pointInControl(const LayoutContentControl& control) {
    const IntRect& r = control.rect();
    return eventRecord.x >= 0 && eventRecord.y >= 0 && eventRecord.x < r.right - r.left && eventRecord.y < r.bottom - r.top;
}

// The mouse in page points of the item's spread.
FixedPoint mouseOnPage(const LayoutView& view, const ItemObject* item) {
    const IntPoint mouse = mousePointInSpread(view, itemPageNumberInView(view, item));
    const Fixed scale = view.viewScale() > 0 ? view.viewScale() : kFixedOne;
    return unscaleFixedPoint(scale, {Fixed(mouse.v) * kFixedOne, Fixed(mouse.h) * kFixedOne});
}

// The cursor over the current item when no handle is under the mouse.
int32_t cursorOverCurrentItem(LayoutView& view, ItemObject* item, int16_t tool) {
    const bool locked = item->moveLock.locked();
    switch (tool) {
    case kItemDragTool:
        return locked ? kCursorLocked : kCursorMove;
    case kItemTool:
        // An anchored item moves with its text, not with the mouse.
        return isAnchoredItem(item) ? kCursorArrow : locked ? kCursorLocked : kCursorMove;
    case kContentTool:
        switch (item->kind) {
        case 0:
            return isAnchoredItem(item) ? kCursorArrow : locked ? kCursorLocked : kCursorMove;
        case kItemTextBox:
            chooseTextCursor(item, mouseOnPage(view, item));
            return CursorCurrentId();
        case kItemPictureBox:
            return pictureContentLocked(item) ? kCursorLocked : kCursorPictureContent;
        default:
            return kCursorArrow;
        }
    case kLinkTool:
        return item->kind == kItemTextBox ? kCursorLink : kCursorArrow;
    case kUnlinkTool:
        return item->kind == kItemTextBox && (item->nextBox || item->previousBox) ? kCursorUnlink : kCursorArrow;
    default:
        return kCursorArrow;
    }
}

}  // namespace

bool isCreationTool(int16_t tool) { return tool >= 0 && !isItemTool(tool); }

bool itemRefusesCursorAction(const LayoutView&, const ItemObject* item, const ItemHitRecord& hit) {
    if (!item) return true;
    // A member of a constrained group takes presses as its group.
    const ItemObject* judged = item->kind != kItemGroup && isInConstrainedGroup(item) && item->parent ? item->parent : item;
    if (itemDocumentLocked(judged)) return true;
    // A handle of an item whose size or position is locked is not dragged.
    return hitRecordHitsHandle(hit) && isMoveOrConstrainLocked(judged);
}

int32_t chooseViewCursor(LayoutView* view, LayoutContentControl* control) {
    if (!view || !control || !pointInControl(*control)) return show(kCursorArrow);
    const int16_t tool = currentTool;
    const uint16_t modifiers = eventRecord.modifiers & kClickModifierMask;
    // Snapped as for a press: the zoom and hand tests ask for the current item's handles.
    snapEventPoint(*view, eventRecord);
    if (tool == kZoomTool || zoomClickApplies(view, eventRecord, false))
        return show(eventRecord.modifiers & kModifierOption ? kCursorZoomOut : kCursorZoomIn);
    if (clickStartsHandScroll(eventRecord, view, false)) return show(kCursorGrabber);
    const DocumentRecord* document = view->document();
    if (tool != kItemTool && tool != kContentTool && document && (document->busyFlags & 1)) return show(kCursorNoAction);

    ItemObject* current = view->currentItem();
    ItemHitRecord hit{};
    initItemHitRecord(&hit);
    // Only a point of a path or a special handle (hit class 2 or above) counts as a handle
    // here; the plain handles (class 1) take the item's cursor.
    bool onHandle = current && itemHandleHit(view, current, &hit, true) && hitRecordHitsHandle(hit) &&
                    hitClassOf(hit) >= kHitPartOwnPath;
    // Shift alone with the content tool on a path point extends the selection instead.
    const bool pathPoint = (hitClassOf(hit) & (kHitPartOwnPath | kHitPartRunaroundPath | kHitPartClippingPath)) != 0;
    if (onHandle && tool == kContentTool && modifiers == kModifierShift && pathPoint) onHandle = false;
    if (onHandle) return show(itemRefusesCursorAction(*view, current, hit) ? kCursorNoAction : kCursorHandle);
    if (current && handleForbiddenByProperty(current, hit)) return show(kCursorForbiddenHandle);
    if (isCreationTool(tool)) return show(kCursorCreation);

    const SysPoint client{eventRecord.x + control->rect().left, eventRecord.y + control->rect().top};
    ItemObject* under = control->itemAtPoint(client);
    if (under && tool == kItemTool) under = topmostParent(under);
    if (!under || !current) return show(kCursorArrow);
    const bool sameChain = tool == kContentTool && under->kind == kItemTextBox && current->kind == kItemTextBox &&
                           sameTextChain(under, current);
    if (under != current && under != topmostParent(current) && !sameChain) return show(kCursorArrow);
    if (itemRefusesCursorAction(*view, current, hit)) return show(kCursorNoAction);
    return show(cursorOverCurrentItem(*view, sameChain ? under : current, tool));
}

void setViewCursor(LayoutView* view, LayoutContentControl* control) {
    if (!view || !control) return;
    const int16_t savedX = eventRecord.x, savedY = eventRecord.y;
    const DocumentRecord* document = view->document();
    bool chosen = false;
    if (document && (document->settings.stateFlags & kStateCursorQuery) && countHookHandlers(kHookViewCursor) > 0) {
        ViewCursorHookBlock block{};
        block.inside = pointInControl(*control) ? 1 : 0;
        block.page = currentPageNumberOfView(*view);
        block.keepRules = 1;
        callHookHandlers(-4, kHookViewCursor, &block, 0, nullptr);
        chosen = block.keepRules == 0;
    }
    if (!chosen) chooseViewCursor(view, control);
    eventRecord.x = savedX;
    eventRecord.y = savedY;
}

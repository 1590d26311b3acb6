#include "shared/ui/shared_content_drag_tracker.h"

#include <cstdint>
#include <vector>

#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/project_object.h"
#include "document/ui/project_windows.h"
#include "items/item_hit_testing.h"
#include "items/item_part_stream.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "shared/shared_item_queries.h"
#include "shell/project_window_object.h"
#include "toolbox/drawing_port.h"
#include "toolbox/clock.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "view/view_scrolling.h"

FixedPoint sharedDropPoint{};

namespace {

// The autoscroll of a drag, after the pointer has stayed beside the pages this long.
constexpr int32_t kSharedDragScrollKind = 4;
constexpr int64_t kSharedDragScrollDelay = 5;

bool fitsPixel(int64_t pixel) { return pixel >= INT16_MIN && pixel <= INT16_MAX; }

// The page item a shared box dropped here is placed after: the item under the mouse, else
// the topmost item of the spread; null on an empty spread.
ItemObject* placementReference(ItemObject* target, const SpreadRecord& spread) {
    if (target) return target;
    const std::vector<ItemObject*> items = spreadItemsInOrder(spread);
    return items.empty() ? nullptr : items.back();
}

}  // namespace

SharedContentDragTracker::SharedContentDragTracker(SharedContentItem* item, ProjectObject* project)
    : MouseTracker(nullptr, 0, kEndWhenButtonUp, kEveryStepMoves), item(item), project(project) {}

void SharedContentDragTracker::miss() {
    hit = 0;
    target = nullptr;
    placeAfter = nullptr;
    cursorState = kSharedNoDropCursor;
    SetCursorById(kSharedNoDropCursor);
}

void SharedContentDragTracker::scrollTowards(LayoutView& view, SysPoint client, const IntRect& area) {
    const int64_t now = TickCount();
    if (outsideSince_ < 0) outsideSince_ = now;
    if (now - outsideSince_ <= kSharedDragScrollDelay) return;
    autoscrollView(view, kSharedDragScrollKind, IntPoint{int16_t(client.y - area.top), int16_t(client.x - area.left)},
                   nullptr);
}

void SharedContentDragTracker::step() {
    SysPoint screen{0, 0};
    GetCursorPos(&screen);
    const HWND window = projectWindowOf(WindowFromPoint(screen));
    ProjectWindowObject* object = window ? windowObjectOf(window) : nullptr;
    LayoutContentControl* content = object ? contentControlOf(object->rootControl()) : nullptr;
    LayoutView* view = content ? content->view() : nullptr;
    DocumentRecord* document = view ? view->document() : nullptr;
    // A view that takes no drops, a minimised window or another project's layout: a
    // release there drops nothing (not on the last target the mouse passed).
    if (!document || (view->viewFlags & kViewRefusesDrops) || IsIconic(window) || document->project != project ||
        !content->window()) {
        // Outside the view's window the pointer is out of its scrolling zone too.
        outsideSince_ = -1;
        miss();
        return;
    }
    SysPoint client = screen;
    ScreenToClient(content->window()->window, &client);
    const IntRect area = content->rect();
    int64_t v = 0, h = 0;
    const bool visible = client.x >= area.left && client.x < area.right && client.y >= area.top && client.y < area.bottom;
    if (visible) outsideSince_ = -1;
    else scrollTowards(*view, client, area);
    const SpreadRecord* under = visible ? content->spreadAtPoint(client, &v, &h) : nullptr;
    // The page hit tests take a spread pixel as a 16-bit value: a point beyond takes no drop.
    if (!under || !fitsPixel(v) || !fitsPixel(h)) {
        miss();
        return;
    }
    target = content->itemAtPoint(client);
    placeAfter = placementReference(target, *under);
    sharedDropPoint = pagePointOfPixel(view, IntPoint{int16_t(v), int16_t(h)});
    SharedContentManager* manager = project ? project->projectSharedContent() : nullptr;
    int32_t code = 0;
    // A box is placed after a page item of the spread: an empty spread takes none.
    hit = manager && item && manager->holds(item) &&
                  ((target && canAdd(*manager, target, item, &code)) ||
                   (placeAfter && item->canPlaceIn(document, &code)))
              ? 1
              : 0;
    if (!hit) {
        miss();
        return;
    }
    cursorState = kSharedDropCursor;
    SetCursorById(kSharedDropCursor);
}

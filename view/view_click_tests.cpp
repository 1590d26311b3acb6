/*
 * Decides what a mouse press in a layout view means before it is acted on. The hand-scroll and
 * zoom tests pass their own gates first and then share pressLeavesTheItem, so a handle of the
 * current item wins over both. The double-click and path-point tests hold the thread while the
 * button is down, and compare times and points kept in globals between presses. The creation and
 * item tests at the end let modules take or refuse the press through hooks.
 */
#include "view/view_click_tests.h"

#include <cstdlib>

#include "document/document_record.h"
#include "document/layout_view.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_property_tables.h"
#include "items/item_registry.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "modules/app_preferences.h"
#include "shell/commands/run_command.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "view/layout_content_control.h"
#include "view/layout_view_control.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/view_hit_tests.h"

uint32_t lastClickTime = 0;
int32_t lastClickPointH = 0, lastClickPointV = 0;
uint32_t lastPathPressTime = 0;
uint8_t spaceBarLoopActive = 0;

namespace {

// Ticks are sixtieths of a second, rounded down: 500 ms gives 500 * 3 / 50 = 30.
uint32_t ticksOfMillis(uint32_t ms) { return ms * 3 / 50; }

// The press in screen pixels, so that the drag wait compares like with like.
SysPoint mouseNow() {
    SysPoint p{0, 0};
    MouseLocation(&p);
    return p;
}

// Reaching the metric on either axis is enough: with a width of 4, a move of 4 pixels is outside
// and one of 3 is not.
bool outsideDoubleClickRect(SysPoint from, SysPoint to) {
    return std::abs(to.x - from.x) >= GetUiMetric(kDoubleClickWidthMetric) ||
           std::abs(to.y - from.y) >= GetUiMetric(kDoubleClickHeightMetric);
}

// The current item takes a click of the view: it lies in the view's document.
bool itemAcceptsViewClick(const LayoutView& view, const ItemObject* item) {
    return item && item->itemDocumentId() == view.documentId();
}

}  // namespace

bool pressLeavesTheItem(const LayoutEventRecord& event, LayoutView* view, bool convert) {
    ItemObject* item = view ? view->currentItem() : nullptr;
    if (!item) return true;
    const uint32_t filter = (view->viewFlags >> kViewEditBitsShift) & 0xF;
    // The item is passed over only when it fails both tests; an item outside the filter still
    // counts if it belongs to the view's document.
    if (!itemMatchesFilter(item, filter) && !itemAcceptsViewClick(*view, item)) return true;
    // With convert false, snapLocation stays as the caller left it; chooseViewCursor snaps once
    // itself and then passes false.
    if (convert) snapEventPoint(*view, event);
    ItemHitRecord record{};
    return !(itemHandleHit(view, item, &record, true) && hitRecordHitsHandle(record));
}

bool waitForDrag(LayoutView*, int32_t, int32_t) {
    const SysPoint start = mouseNow();
    while (MouseStillDown())
        if (outsideDoubleClickRect(start, mouseNow())) return true;
    return false;
}

void snapEventPoint(const LayoutView& view, const LayoutEventRecord& event) {
    // This branch also keeps a zero row height away from the division below.
    if (view.showsMasterPages() || view.rowHeight <= 0) {
        const ItemObject* item = view.currentItem();
        snapLocation.spread = item ? itemPageNumberInView(view, item) : kNoSpread;
        return;
    }
    const int64_t y = int64_t{event.y} + view.verticalScroll;
    // Rows count from 1: with a row height of 400, y = 850 gives 850 / 400 + 1 = 3. Negative y
    // needs its own case, since division truncates toward zero and -10 would land in row 1.
    snapLocation.spread = y < 0 ? kNoSpread : clampToShort(y / view.rowHeight + 1);
}

bool handleDoubleClick(LayoutView* view, int32_t, bool reset) {
    if (reset) {
        lastClickTime = 0;
        return false;
    }
    const uint32_t now = ticksOfMillis(TickCountMillis());
    // The same press seen again only refreshes the point, so it can't pair with itself.
    if (eventRecord.ticks == lastClickTime) {
        lastClickPointH = eventRecord.x;
        lastClickPointV = eventRecord.y;
        return false;
    }
    const uint32_t doubleClickTicks = ticksOfMillis(GetDoubleClickTime());
    const bool inTime = now - lastClickTime < doubleClickTicks;
    bool completes = false;
    // Only all the mask's bits held together rule out a double-click; one or two of them do not.
    if (inTime && (eventRecord.modifiers & kClickModifierMask) != kClickModifierMask) {
        const uint32_t waitStart = ticksOfMillis(TickCountMillis());
        const bool drags = waitForDrag(view, 0, 0);
        const uint32_t waited = ticksOfMillis(TickCountMillis()) - waitStart;
        // The second press must also be let go in time and without a drag, so the answer comes
        // only after the button is up or the mouse has moved away.
        completes = !drags && waited < doubleClickTicks &&
                    std::abs(int32_t{eventRecord.x} - lastClickPointH) < GetUiMetric(kDoubleClickWidthMetric) &&
                    std::abs(int32_t{eventRecord.y} - lastClickPointV) < GetUiMetric(kDoubleClickHeightMetric) &&
                    commandEnabled(kDoubleClickCommand);
    }
    if (completes) {
        chooseCommand(kDoubleClickCommand);
        return true;
    }
    lastClickTime = eventRecord.ticks;
    lastClickPointH = eventRecord.x;
    lastClickPointV = eventRecord.y;
    return false;
}

bool clickStartsHandScroll(const LayoutEventRecord& event, LayoutView* view, bool convert) {
    if (appPreferenceByte(kPrefNoHandScrollByte) & kPrefNoHandScrollBit) return false;
    if (currentTool == kZoomTool) return false;
    // An exact match: Alt with another bit of the mask fails, while bits outside the mask are
    // ignored.
    if ((event.modifiers & kClickModifierMask) != kEventAlt) return false;
    return pressLeavesTheItem(event, view, convert);
}

bool zoomClickApplies(LayoutView* view, const LayoutEventRecord& event, bool convert) {
    if ((appPreferenceByte(kPrefZoomNeedsSpaceByte) & kPrefZoomNeedsSpaceBit) && !(GetAsyncKeyState(' ') & 0x8000))
        return false;
    const uint16_t held = event.modifiers & kClickModifierMask;
    if (held != kEventControl && held != (kEventControl | kEventAlt)) return false;
    return pressLeavesTheItem(event, view, convert);
}

bool pathPointPressHeld() {
    const uint32_t press = ticksOfMillis(TickCountMillis());
    while (MouseStillDown()) {
        // Held long enough: this press leaves lastPathPressTime alone, so a drag never counts as
        // half of a double-click.
        if (ticksOfMillis(TickCountMillis()) - press >= kPathPointHoldTicks) return true;
        ClockWaitTicks(1);
    }
    const uint32_t now = ticksOfMillis(TickCountMillis());
    if (lastPathPressTime != 0 && now - lastPathPressTime < ticksOfMillis(GetDoubleClickTime()) &&
        commandEnabled(kDoubleClickCommand)) {
        // Zero means no earlier press, so a third quick press starts a new pair.
        lastPathPressTime = 0;
        chooseCommand(kDoubleClickCommand);
    } else {
        lastPathPressTime = now;
    }
    return false;
}

bool handleForbiddenByProperty(const ItemObject* item, const ItemHitRecord& hit) {
    if (!item || (item->shapeCode & kShapeSelectorMask) != 5 || hit.part != kHitPartHandles || !hitRecordHitsHandle(hit))
        return false;
    const auto index = static_cast<int16_t>(itemPropertyIndex(item));
    const int16_t handle = hit.vertex;
    // With both property bits set every handle is forbidden: 2 and 7 pass this test but fail the
    // next, and 4 and 5 fail here.
    if (itemPropertyBit0(index) && handle != 2 && handle != 7) return true;
    return itemPropertyBit1(index) && handle != 4 && handle != 5;
}

bool moduleTakesCreationPress() {
    if (countHookHandlers(kHookCreationPress) <= 0) return false;
    // The block starts zeroed, so the press is refused only if a handler sets the field.
    CreationPressHookBlock block{};
    callHookHandlers(-1, kHookCreationPress, &block, 0, nullptr);
    return block.refused != 0;
}

bool itemClickAllowed(const ItemObject* item) {
    if (!item || !isRegisteredItem(item)) return true;
    // The property record is asked before the hook, so no module can allow an item it rules out.
    if (itemPropertyByte4Bit4(static_cast<int16_t>(itemPropertyIndex(item)))) return false;
    if (countHookHandlers(kHookItemClick) <= 0) return true;
    ItemClickHookBlock block{};
    block.item = ObjectRefOf(item);
    // Preset to allowed, so handlers that leave the field alone let the press through.
    block.allowed = 1;
    callHookHandlers(-1, kHookItemClick, &block, 0, nullptr);
    return block.allowed != 0;
}

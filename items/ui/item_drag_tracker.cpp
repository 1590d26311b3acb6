/*
 * Drags an item's handle by trial: each pass reshapes the item itself, then checks the result
 * against the captured limits. A refused pass replays the last accepted target. step() and end()
 * do nothing until begin() has succeeded.
 */
#include "items/ui/item_drag_tracker.h"

namespace {
constexpr Fixed kOnePoint = 0x10000;
FixedPoint pagePoint(const TrackerPoint& p) { return {Fixed(p.v) * kOnePoint, Fixed(p.h) * kOnePoint}; }
}  // namespace

ItemDragTracker::ItemDragTracker(HWND window, const TrackerShapeRecord& record, int16_t constraint, int32_t trackMode)
    : MouseTracker(nullptr, window, kEndWhenButtonUp, 1), record(record), constraint(constraint), trackMode(trackMode),
      startRecord_(record), acceptedRecord_(record) {}

ItemDragTracker::~ItemDragTracker() {
    if (active_) end();
}

bool ItemDragTracker::begin() {
    if (!record.item || !buildItemEditState(record.item, true)) return false;
    captureTrackedItem(record.item, trackMode, &limits_, nullptr, 0);
    const FixedPoint handle = trackerHandlePoint(record);
    const FixedPoint mouse = pagePoint(startPoint);
    // Keeps the handle from jumping to the mouse: handle at 100, press at 103 gives -3, so a mouse
    // at 110 aims for 107.
    grabOffset_ = {handle.v - mouse.v, handle.h - mouse.h};
    lastAccepted_ = handle;
    active_ = true;
    return true;
}

void ItemDragTracker::stepTo(FixedPoint target) {
    // Restarting from the first record keeps steps from adding up.
    if (editStateRestores(startRecord_)) record = startRecord_;
    applyTrackedTransform(&record, target.v, target.h, constraint, 0, nullptr, Handle{});
}

void ItemDragTracker::step() {
    if (!active_) return;
    ++moves;
    const FixedPoint mouse = pagePoint(passPoint);
    const FixedPoint target{mouse.v + grabOffset_.v, mouse.h + grabOffset_.h};
    const TrackerShapeRecord prior = record;
    stepTo(target);
    lastCode = trackedItemCode(record.item, &limits_, 1, nullptr);
    if (lastCode == 0) {
        // The record from before the step, since a refusal runs stepTo(lastAccepted_) on it again.
        acceptedRecord_ = prior;
        lastAccepted_ = target;
        return;
    }
    ++refusals;
    record = acceptedRecord_;
    stepTo(lastAccepted_);
}

int32_t ItemDragTracker::end() {
    if (!active_) return 0;
    // Cleared first, so the destructor does not free the state twice.
    active_ = false;
    disposeTrackedItemState(&limits_);
    clearItemEditState();
    return 0;
}

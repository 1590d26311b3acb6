// The tracker that drags, resizes or reshapes one item (or group) with the mouse: at
// mouse-down it records the item edit state and captures the item's limits; on every
// move it restores and reshapes the item for the mouse point, and when the result breaks
// a limit it goes back to the last point that was accepted (a drag of a picture's
// content, whose steps build on each other, keeps what a refused step left). Runs on the tracking loop of
// colour/ui/mouse_tracker.h, so tests drive it through an input timeline. Window thread only.
#pragma once

#include <cstdint>

#include "colour/ui/mouse_tracker.h"
#include "items/item_edit_state.h"
#include "items/tracked_item_state.h"

class ItemDragTracker : public MouseTracker {
public:
    // The window's local pixels are page points.
    ItemDragTracker(HWND window, const TrackerShapeRecord& record, int16_t constraint, int32_t trackMode);
    ~ItemDragTracker() override;

    bool begin() override;
    void step() override;
    // Keeps the last accepted geometry and frees the edit state and the limits.
    int32_t end() override;

    TrackerShapeRecord record;   // as the last step left it
    int16_t constraint;
    int32_t trackMode;
    int32_t moves = 0;
    int32_t refusals = 0;
    uint16_t lastCode = 0;

private:
    void stepTo(FixedPoint target);

    TrackerShapeRecord startRecord_;
    TrackerShapeRecord acceptedRecord_;  // before the step that gave lastAccepted_
    TrackedItemState limits_{};
    FixedPoint grabOffset_{0, 0};
    FixedPoint lastAccepted_{0, 0};
    bool active_ = false;
};

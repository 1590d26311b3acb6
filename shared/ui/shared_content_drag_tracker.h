// The drag of a shared item out of the shared content palette's list: while the button is
// held the tracker follows the layout view under the mouse, takes the page item there as
// its target and shows whether a drop would add the target to the shared item or place
// the item into the view's document (cursor 38) or not (cursor 32). The palette adds the
// target when the button is released with a hit. Window thread only.
#pragma once

#include <cstdint>

#include "colour/ui/mouse_tracker.h"
#include "toolbox/types.h"

class ItemObject;
class ProjectObject;
class SharedContentItem;

// The page point of the last drop (page coordinates of the spread under the mouse): where a
// shared box dropped or added from the palette is placed.
extern FixedPoint sharedDropPoint;

// The cursors the tracker shows over a page item that takes the item, and elsewhere.
constexpr int32_t kSharedDropCursor = 38;
constexpr int32_t kSharedNoDropCursor = 32;

class SharedContentDragTracker final : public MouseTracker {
public:
    SharedContentDragTracker(SharedContentItem* item, ProjectObject* project);
    void step() override;

    SharedContentItem* item;
    ProjectObject* project;
    ItemObject* target = nullptr;
    int32_t cursorState = 0;
    uint8_t hit = 0;
    uint8_t reserved = 0;
    // The page item a shared box dropped at the last step is placed after: the target, or
    // beside every page item the topmost item of the spread under the mouse.
    ItemObject* placeAfter = nullptr;

private:
    void miss();
    // The pointer is in the window beside its pages: once it has stayed there more than 5
    // ticks, the view scrolls towards it (as a drag does).
    void scrollTowards(LayoutView& view, SysPoint client, const IntRect& area);
    int64_t outsideSince_ = -1;
};

// Dragging one point of a free shape's path: a vertex pressed on the current item (the
// handle drag hands it over), or the point just added to a shape being placed point by
// point, whose drag pulls out its control handles. The item's path follows the mouse as
// it is dragged; the release makes the change one undo step (a drag without movement
// records nothing). Window thread only.
#pragma once

#include <cstdint>

#include "items/item_hit_testing.h"

class ItemObject;
class TrackerBase;

// The kinds of point edit: a point moved, a new point's control handles pulled out.
enum : int16_t { kPointEditMove = 0, kPointEditHandles = 1 };
// The cursor of a refused point edit.
constexpr int32_t kPointRefusedCursor = 11;
// The cursor of a point drag.
constexpr int32_t kPointDragCursor = 4;

// What a press on a point starts: whether the point can be dragged, the kind of edit and
// whether it adds a segment (the point just placed).
struct PointEdit {
    uint8_t canDrag = 0;
    int16_t what = kPointEditMove;
    uint8_t addingSegment = 0;
};
PointEdit beginPointEdit(const ItemObject* item, const ItemHitRecord& hit, bool placing);
// Whether the item's path may be edited at the point: not for a locked item, one of a
// locked document or one whose property record forbids handles.
bool pointEditAllowed(const ItemObject* item, const ItemHitRecord& hit);

class BezierPointDrag {
public:
    // placing: the point was just added to a shape under construction.
    BezierPointDrag(TrackerBase& owner, ItemObject* item, const ItemHitRecord& hit, bool placing);
    ~BezierPointDrag();

    // Whether the point may be dragged (false: cursor 11, nothing starts).
    bool begin();
    // The point (its control handles, for a point being placed) follows the page point.
    void pass(FixedPoint page);
    // The release at the page point: the change as one undo step, or nothing.
    void end(FixedPoint page);

    TrackerBase& owner;
    ItemObject* item;
    ItemHitRecord hit;
    PointEdit edit;
    uint8_t placing;
    uint8_t moved = 0;       // the point left its place at some pass
    uint8_t applied = 0;     // the release changed the path
    uint8_t editStateBuilt = 0;
    FixedPoint origin{0, 0};  // the point at the press
    FixedPoint last{0, 0};
    // A point being placed stays put while the mouse is within this distance (page
    // points) of it, until the hold time (ticks) after the press has passed.
    Fixed holdDistance = 0;
    uint32_t holdTicks = 0;
    uint32_t pressTick = 0;

private:
    void moveTo(FixedPoint page);
};

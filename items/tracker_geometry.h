// The page-item geometry calls that the trackers, the item edit state and the item
// transforms share: the area an item keeps others in, its regions, its end points and
// bounds set directly, moves, its secondary transform, its page origin and the smallest
// size it may be resized to. They work on the outline words and the transform of
// item_geometry_services.h. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "geometry/region_ref.h"
#include "toolbox/types.h"

class ItemObject;

// The rectangle inside which items placed in `container` must stay: the bounds of its
// outline (a spread: its page area) with the frame width taken off every side; for a
// rotated or skewed container the bounds of that rectangle on the page.
void ItemGetAreaRect(const ItemObject* container, FixedRect* out);
// The same area as a shape region (the outline inset by the frame width, on the page).
// The caller owns the result.
RegionRef ItemGetAreaRegion(const ItemObject* container, int16_t mode);
// The area the item covers on the page as a shape region: a line's band, another item's
// outline. The caller owns the result.
RegionRef ItemGetRegion(const ItemObject* item, int16_t first, int16_t second);
// The outline on the page is its own bounding rectangle: a spread, or a plain rectangle
// (shape code 5) that is neither rotated by other than a whole number of right angles
// nor skewed.
bool ItemIsRectangular(const ItemObject* item);

// A straight line's end points, and setting them.
void ItemGetAnchorPoints(const ItemObject* item, FixedPoint* first, FixedPoint* second);
void ItemSetEndPoints(ItemObject* item, FixedPoint first, FixedPoint second);
// Gives a box or a free outline the bounds (untransformed); a group maps its members
// from its bounds onto the rectangle. Lines are left alone.
void ItemSetBounds(ItemObject* item, const FixedRect& bounds);
// Moves the item (a group: every member, depth first) by the offset.
void ItemOffsetBy(ItemObject* item, Fixed dv, Fixed dh);
void ItemMoveConstrained(ItemObject* item, FixedPoint offset);
// The inverse of ItemGetTransform: from the page into the item's own frame.
void ItemGetTransformB(const ItemObject* item, FixedMatrix* out);
// The current rotation, and setting it through the field-0 setter.
Fixed ItemGetRotation(const ItemObject* item);
void ItemSetRotation(ItemObject* item, Fixed degrees);

// Tells the listeners of a line's events 5 and 6 (when it has any) of its outline block:
// the two end points on the page, the lesser by h (then v) first, the fifth word kept.
void announceLineOutline(ItemObject* item);
// The listeners of the event are registered on the item.
bool hasItemListeners(const ItemObject* item, uint32_t event);
// The item's first corner on the page (its bounds' top-left through its transform).
FixedPoint itemPageOrigin(const ItemObject* item);
// The cached outline state of the item is out of date (the mask says which parts; bit
// 7 the outline, bit 15 the path): it is computed again and the item drawn again.
void markItemStateDirty(ItemObject* item, uint16_t mask);
// The smallest width and height the item may be resized to, frame widths included: a
// text box keeps room for its insets, its columns of at least one point each and the
// gutters between them; any other item only its frame on both sides.
void minimumItemSize(const ItemObject* item, int16_t columns, Fixed* width, Fixed* height);

// The bounds the trackers' handles lie on: a group's bounds, another item's untransformed
// outline bounds.
FixedRect trackedBounds(const ItemObject* item);
// The handle point of a rectangle (handle numbers 0 to 8: 0 and 1 top-left, 2 top
// middle, 3 top-right, 4 and 5 middle left and right, 6 to 8 the bottom row).
FixedPoint rectHandlePoint(const FixedRect& r, int16_t handle);
// The midpoint of two values without overflow: (a >> 1) + (b >> 1) + (a & b & 1).
constexpr Fixed fixedMidpoint(Fixed a, Fixed b) { return (a >> 1) + (b >> 1) + (a & b & 1); }

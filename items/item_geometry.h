// The page-item geometry service: an item's bounds and origin, resizing and placing it,
// its corner radius, a line's end points and its geometry by mode, moving an item, its
// shape handle and the outline shape it draws. It works on the outline words of the item
// (rectangle-like shapes: top, left, bottom, right, radius; lines: first and second end
// point; shape-handle shapes: the handle in the first word). Window thread only.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "toolbox/types.h"

class ItemObject;
struct ItemSize;

bool isLineShapeCode(uint16_t code);          // 1 and 2
bool ownsShapeHandleCode(uint16_t code);      // 3, 4, 10 and 11
bool isRectangleLikeCode(uint16_t code);      // 5 to 9
// A plain item (kind 0) of a rectangle-like shape: the items the drawing fills as boxes.
bool hasShapeCode5To9(const ItemObject* item);
// A plain rectangle (shape code 5) of any kind but a spread's (1) or a group: the boxes
// whose runaround older files stored whether or not they had one.
bool itemIsSpecialBox(const ItemObject* item);
// The item's shape handle (shape-handle codes only), null without one.
ShapeHandle itemShapeHandle(const ItemObject& item);
// Disposes the item's shape handle and clears the first outline word.
void disposeItemShapeHandle(ItemObject& item);

// The bounds of the item's outline (the empty rectangle for shape code 0 or a missing
// shape), and its origin, the bounds' top-left corner.
void itemBounds(const ItemObject& item, FixedRect* bounds);
void itemPositionOnPage(const ItemObject& item, FixedRect* bounds, FixedPoint* origin);
// Whether bounds from itemBounds are real: an outline that gives none (a shape code
// without a shape) has no size or place, and its empty bounds must not be measured.
inline bool hasBounds(const FixedRect& r) { return r.top <= r.bottom && r.left <= r.right; }
// Gives a box (or a shape) the size at the origin: extent v down and h across. Lines are
// left to their own operations.
void setItemSizeAndOrigin(ItemObject& item, FixedPoint origin, ItemSize size);
// Moves the item's outline (every kind of outline) by (dv, dh).
void moveItemOutlineBy(ItemObject& item, Fixed dv, Fixed dh);
// Sets the corner radius with the shape code that fits it (5 plain rectangle, 6 rounded)
// through setItemShapeAndKind; items whose shape takes no radius are left alone.
void setCornerRadius(ItemObject& item, Fixed radius);

// A line's end points.
void itemAnchorPoints(const ItemObject& item, FixedPoint* first, FixedPoint* second);
void setItemAnchorPoints(ItemObject& item, FixedPoint first, FixedPoint second);
// The angle of the vector in degrees, counter-clockwise on the page (v grows down).
Fixed lineAngleOf(Fixed dv, Fixed dh);
// A line's four values by mode: 0 both end points (v1, h1, v2, h2); 1, 2 and 3 a reference
// point (the first point, the midpoint, the second point), the length and the angle.
void getLineGeometry(const ItemObject& item, int16_t mode, Fixed values[4]);
void setLineGeometry(ItemObject& item, int16_t mode, const Fixed values[4]);

// The outline the item draws and the area it encloses, before the item's transform: the one
// shape that its frame, background, picture clip, hit tests, text and runaround all take.
// The rounded (6), concave (7) and bevelled (8) corners of half the corner size (the
// outline block's fifth word, twice the radius; held to half the shorter side) and the
// oval (9) are followed, as polygons, within the outline's bounds; a shape-handle item
// answers a copy of its handle, every other item its bounds' rectangle. A new shape that
// the caller owns (null without memory). Options 1 and 2 are passed on by add-on modules
// and do not change the outline here.
ShapeHandle itemOutlineShape(const ItemObject& item);

// Sets bit 0 of the item's document's busy flags for the scope (nothing for an item in no
// open document) and puts back the bit it found.
class DocumentBusyScope {
public:
    explicit DocumentBusyScope(const ItemObject& item);
    ~DocumentBusyScope();
    DocumentBusyScope(const DocumentBusyScope&) = delete;
    DocumentBusyScope& operator=(const DocumentBusyScope&) = delete;

private:
    uint8_t* flags_ = nullptr;
    uint8_t saved_ = 0;
};

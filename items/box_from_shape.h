// A new box whose outline is a given shape, made in the current document beside another
// item: standalone on the page of that item, or anchored in a text box's text in place of
// its selection. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "toolbox/types.h"

class ItemObject;

struct BoxFromShapeRequest {
    ShapeHandle shape;        // consumed: the new box takes a copy, and this one is disposed
    uint8_t kind;             // the item kind of the box
    ItemObject* owner;        // the item the box is made beside (for the anchored mode, a text box)
    bool anchored;
    FixedPoint firstOrigin;   // anchored: the shape is moved so that this point's h is its left edge
    void* commandRecord;      // passed on by the command; unused here
    int32_t spare;
};

// The shape normalised (winding, orienting) becomes the outline of a new item of the kind
// on the owner's spread, with zero runaround outsets. Standalone: one creation undo group
// holds the item; the current item is cleared and the item drawn. Anchored: the item is
// anchored in the owner's text at the selection as one undo step. Null (the shape
// disposed) without a current document, spread or memory, or when anchoring fails.
ItemObject* createBoxFromShape(const BoxFromShapeRequest& request);

// Shape codes of boxes whose outline is a shape handle of polygon or Bezier contours.
constexpr uint16_t kPolygonShapeCode = 10;
constexpr uint16_t kBezierShapeCode = 11;

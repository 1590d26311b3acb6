// The page-item geometry services that the rest of the program calls by role: an item's
// bounds, its transform, its outline on the page and the outline widened into a region.
// This file is their one owner; each answer is computed from the item's outline words,
// frame width, rotation and skew (item_geometry.h reads the outline itself). Window
// thread only.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "toolbox/types.h"

class ItemObject;

// The page rectangle the item covers before its transform: its outline's bounds widened
// by its frame width (a line by twice it, for its two sides). A group covers its members'
// bounds, each with its own transform. kEmptyFixedRect for null and for an item without
// outline.
void ItemGetBounds(const ItemObject* item, FixedRect* out);
// The outline rectangle whose ItemGetBounds are `bounds` (not for groups): the bounds
// less the frame on each side, no less than a rectangle of no size about their centre.
FixedRect outlineRectOfBounds(const ItemObject& item, const FixedRect& bounds);
// The item is rotated or skewed: its transform is more than a translation.
bool ItemHasTransform(const ItemObject* item);
// Skew, then rotation, both about the centre of the item's outline bounds; the identity
// for an item without transform (and for null).
void ItemGetTransform(const ItemObject* item, FixedMatrix* out);
// A new shape of the item's outline on the page (itemOutlineShape, its corners and oval
// followed, with the transform applied); the caller owns it. Null for null or without
// memory.
ShapeHandle ItemGetOutline(const ItemObject* item);
// The item's outline on the page moved inward by `inset` (outward when negative) as a
// region of the wanted kind (kRegionFlagSystem or kRegionFlagShape, with kRegionFlagScale
// passed on). The caller owns the result; an item without outline gives an empty region.
RegionRef ItemOutsetRegion(const ItemObject* item, Fixed inset, uint16_t wanted);
// The same for an outline of several contours (a free contour with holes or parts): its
// contours smaller than 4 points each way are left out first, and with dropInner its
// inner ones too, so that text runs over the holes.
RegionRef ItemContourRegion(const ItemObject* item, Fixed inset, uint16_t wanted, bool dropInner);
// The representation a wanted word asks for: kRegionFlagShape when it has that flag, else
// kRegionFlagSystem.
uint16_t wantedRegionKind(uint16_t wanted);
// A straight line's band on the page: the points within its frame width plus `outset` of
// the segment between its end points, as a region of the wanted kind. Other items (and
// lines of no length) answer ItemOutsetRegion(item, -outset, wanted).
RegionRef ItemLineOutline(const ItemObject* item, Fixed outset, uint16_t wanted);
// What the output asks of an item's frame edge (edge 2: whether the item overprints what
// lies beneath it, the flag word then non-zero), in the output mode (1 separations, 2
// frames, 4 composite); the distance of the edge. This program's boxes and pictures knock
// out and trapping moves no edge, so every edge answers 0 and a clear flag word.
Fixed itemFrameEdge(const ItemObject& item, int16_t edge, int16_t mode, uint16_t* flags);

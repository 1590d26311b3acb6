// The usable area of one column of a text box: the column rectangle less the runaround
// region that other items push text out of, and whether what is left is a plain
// rectangle the line composer may fill without asking the slot finder.
#pragma once

#include <cstdint>

#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "toolbox/types.h"

// Corner coordinates closer than this (1/4096 point) count as equal.
constexpr Fixed kRectangleCornerTolerance = 16;
// From this composition version on, a runaround that leaves a plain rectangle counts as
// simple and narrows the column.
constexpr int16_t kSimpleRunaroundVersion = 11;

// Whether a contour is an axis-aligned rectangle: a closed polygon of 5 points or a
// Bezier contour of 15 points (5 anchors) whose corners line up within the tolerance, and
// whose vertex kinds, when the contour keeps them, all have bit 0 set. corners receives
// the four corners starting at the top left one, going around the contour.
bool isAxisAlignedRectangle(const ShapeContour* contour, FixedPoint corners[4]);

struct ColumnArea {
    bool empty = false;   // nothing of the column is left (or nothing pushes text away)
    bool simple = false;  // the column is a plain rectangle
    Fixed inset = 0;      // how much narrower the column became
};
// The area of the column rectangle `column` (in and out) less the runaround region.
ColumnArea columnTextArea(const RegionRef& runaround, FixedRect* column, int16_t compositionVersion);

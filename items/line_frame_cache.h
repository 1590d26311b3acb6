// What an item keeps of its drawn line and frame between two drawings: the device polygon
// of a line, the line polygon's bounds at scale 1.0, and the frame drawing cache (the
// regions that fill the frame, the frame region and the stroked parts). The item owns
// all of it; items/line_frame_geometry.h and items/frame_drawing.h fill and clear it.
#pragma once

#include <cstdint>

#include "geometry/region_ref.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

struct LineFrameCache {
    LineFrameCache() = default;
    ~LineFrameCache() { clear(); }
    LineFrameCache(const LineFrameCache&) = delete;
    LineFrameCache& operator=(const LineFrameCache&) = delete;

    // Disposes the device polygon and the frame drawing cache.
    void clear();
    // Disposes the frame drawing cache only (the region list with its regions, the frame
    // region, the stroked parts and the canvas frame shape).
    void clearFrameDrawing();

    Handle devicePolygon;       // {i16 size, i16 bounds, i16 (v, h) points}, the last repeating the first
    FixedRect boundsAtScale1{};  // of the line polygon; valid with the item's cache bit 4
    Handle regionList;          // null-terminated system regions that fill the frame
    RegionRef frameRegion;      // the frame region (kind 1 when cached)
    Handle strokedParts;        // a ShapeHandle of the frame's stroked parts
    // The frame's filled shape in its dash or stripe style on the page (scale 1), as the
    // render canvases draw it, and what it was made from (the item's key and its style).
    Handle canvasFrameShapes;
    uint64_t canvasFrameKey = 0;
    // The inner outline of a curved frame (the item's path inset by its frame width, page
    // points), what it was made from, and the width it was made for.
    Handle innerFrameShape;
    uint64_t innerFrameKey = 0;
    Fixed innerFrameWidth = 0;
    // What the frame drawing cache was made from (the item's outline, geometry, angles and
    // the scale): a drawing that finds another value drops the cache first.
    uint64_t frameKey = 0;
};

// Drawing of outlines, lines and item frames into the current port: a shape's contours as
// polylines, the frame or line of an item with its arrowheads, its dash or stripe style
// and its colours, and the frame services the drawing rests on (the path a frame is
// stroked along, the frame region and the frame's filled shape). The geometry these use
// is items/line_frame_geometry.h. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
using ShapeHandle = Handle;

// drawShapeOutline flags.
constexpr int16_t kOutlineScaled = 0x1;  // bit 0: page points, scaled to the device
constexpr int16_t kOutlineGray = 0x2;    // bit 1: drawn with the gray pattern

// Draws every contour of the shape (through m when given) as one polyline in the current
// port; curves are flattened first. roundDown cuts coordinates to whole points instead of
// rounding them.
void drawShapeOutline(ShapeHandle shape, const FixedMatrix* m, int16_t flags, bool roundDown, Fixed scale);
// Add-on entry (no error pair).
void drawShapeWithTransform(ShapeHandle shape, const FixedMatrix* m, int16_t flags, Fixed scale);
// The contours segment by segment with the end points moved onto the pixels a one-pixel
// pen covers; closed polygons and curves draw back to their first point.
void drawShapeSegments(ShapeHandle shape, const FixedMatrix* m, int16_t flags, Fixed scale);

// Region lists: Handles holding a null-terminated array of system regions.
// The shape (device coordinates) as a region list, cut to clip when given; null when
// memory runs out.
Handle shapeToRegionList(ShapeHandle shape, HRGN clip);
void fillRegionList(Handle list);

// A straight segment from a to b as an open Bezier contour (controls on its anchors).
ShapeHandle lineSegmentShape(FixedPoint a, FixedPoint b);
// The path the item's frame or line is stroked along, before the item's transform: a
// line's segment, a box's outline moved inward by half the frame width. The caller owns
// it; null without memory or outline.
ShapeHandle ItemGetStrokePath(const ItemObject* item);
// The frame band of the item (its outline less the outline moved inward by the frame
// width; for a line, its device polygon with the arrowheads) as a system region in device
// coordinates at the scale. *temporary is set when the region must not be kept (never,
// here).
HRGN ItemGetFrameRegion(Fixed scale, const ItemObject* item, bool* temporary);
// The frame's filled shape in its dash or stripe style, in device coordinates at the
// scale; stripes too thin to outline go into strokedParts when given. The caller owns it.
ShapeHandle ItemGetFrameShapes(Fixed scale, const ItemObject* item, ShapeHandle strokedParts);

// The frame's filled shape at scale 1 (page points) as ItemGetFrameShapes makes it, kept in
// the item's frame cache and made again only when the item's outline, geometry, angles or
// dash-and-stripe record differ from what it was made from. The cache owns it; null
// without an outline or memory.
ShapeHandle cachedPageFrameShapes(ItemObject* item);

// The inner outline of a curved frame as the item's frame cache keeps it: the shape (owned
// by the cache once stored), the key of what it was made from and the frame width.
struct FrameShapeCacheRecord {
    ShapeHandle shape = nullptr;
    uint64_t key = 0;
    Fixed width = 0;
};
// Puts the record into the item's cache, disposing of the shape it held.
void storeFrameShapeCache(const ItemObject* item, const FrameShapeCacheRecord& record);
// For an item that is no line, whose frame is at least 1/65536 point wide and whose path
// has curves: makes the inner outline again when the cache holds none, or one made from
// another outline, geometry, angles or width. Answers the cached outline (the cache owns
// it); null for any other item or without memory.
ShapeHandle refreshFrameShapeCache(const ItemObject* item);

// Draws a frame or line with its arrowheads and its dash or stripe style (styled clear:
// solid). 0, -27 for no item or no path, or a shape service's failure code.
int32_t drawDashedLine(ItemObject* item, const Fixed* scale, bool styled);
// Draws the item's frame in its view's port (the current port without one); answers the
// port restore's result. Add-on slot 2377 (no error pair).
int32_t drawItemFrame(ItemObject* item, int16_t flag);

// The view of a document, null when none shows it.
LayoutView* layoutViewOfDocument(int32_t documentId);

// The page-description output draws frames in drawing mode 3 through this seam, which the
// output code installs (null: nothing is drawn).
using OutputItemFrameHook = void (*)(ItemObject* item);
OutputItemFrameHook setOutputItemFrame(OutputItemFrameHook hook);
void outputItemFrame(ItemObject* item);

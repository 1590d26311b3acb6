// Whole shapes grown or shrunk by a distance: curved shapes contour by contour through the
// offset runs, straight shapes as offset polygons normalised by the winding rule, or (for
// documents of older format levels) contour by contour combined with boolean operations,
// with a swept band as the fallback.
#pragma once

#include "geometry/shape_handle.h"

struct OffsetRequest {
    ShapeHandle shape;       // changed in place
    Fixed distance;          // positive insets, negative outsets
    int32_t noSweepFallback;  // the older route never falls back to the swept band
    int32_t cornerStyle;     // join kind of the offsets (0 to 3)
    int32_t outerOnly;       // keep only outer boundaries
};

// Add-on entry (no error pair): 0, -108 (more than 8000 points of a curved shape, or
// memory), or the cancel code of the progress display.
OSErr offsetShapeOutline(OffsetRequest request);
// Add-on entry (no error pair). spare is the join kind of the polygon offsets.
OSErr offsetPolygonContours(ShapeHandle s, Fixed d, int32_t spare, int32_t outerOnly);
OSErr offsetPolygonShapeByParts(ShapeHandle s, Fixed d, int32_t noSweepFallback, Fixed scale);
OSErr offsetBySweptBand(ShapeHandle s, Fixed d);
// Open contours run there and back so that they end on their first point.
void closeOpenContours(ShapeHandle s);

// The polygon offset of a closed FixedPolygon: a new FixedPolygon at distance d (positive
// insets a polygon in the standard turning sense), or null. The validity test accepts a
// closed polygon of at least four points that does not cross itself.
Handle offsetFixedPolygon(Handle polygon, Fixed d, int16_t joinKind);
bool offsetPolygonValid(Handle polygon);

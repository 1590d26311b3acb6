// The outlines of stroke pieces at a width: an open piece becomes one closed contour (its
// offsets on both sides joined by caps), a closed contour a ring, a stripe style one band
// or ring per stripe. The outlines go into a ShapeBuilder whose shape the caller fills.
#pragma once

#include <vector>

#include "geometry/dash_stripe_record.h"
#include "geometry/shape_handle.h"

struct ShapeBuilder;

// Flags of the outliners.
enum : int32_t {
    kStrokePlainLine = 0x1,   // stripes: one outline over the whole width
    kStrokeOverlap = 0x2,     // widen the outermost sides by the overlap
    kStrokeAtScale = 0x4,     // lengths and widths are measured at the scale
};

OSErr outlineStrokePiece(ShapeHandle s, const Fixed* scale, Fixed width, int16_t cap, int16_t join, int16_t contour,
                         bool cornerPiece, ShapeBuilder* b, int32_t flags);
OSErr outlineClosedContour(int32_t flags, ShapeBuilder* b, ShapeHandle s, const Fixed* scale, int16_t contour,
                           Fixed width, int16_t join);
OSErr outlineStripes(ShapeHandle s, int16_t contour, Fixed width, const DashStripeRecord* record, int16_t cap,
                     int16_t join, ShapeHandle out, ShapeHandle thin, int32_t flags, Fixed scale);
// Add-on entry (no error pair): outlineStripes at the current layout view's scale.
OSErr outlineStripesInView(ShapeHandle s, int16_t contour, Fixed width, const DashStripeRecord* record, int16_t cap,
                           int16_t join, ShapeHandle out, ShapeHandle thin, int32_t flags);
// The stripe number of every contour that centre-line mode added, in order.
std::vector<int16_t>& centreLineStripeList();

// Preparing a line's path before it is outlined: the walk of a dash pattern along a run,
// trimming contour ends along the path or lengthening them along the end tangents, the
// arrowhead preparation of lines, and the dash pieces of one contour.
#pragma once

#include "geometry/cubic_segment.h"
#include "geometry/dash_stripe_record.h"
#include "geometry/shape_handle.h"

struct ShapeBuilder;

struct DashWalk {
    ExtendedPoint* run;
    int32_t count;
    const DashStripeRecord* record;
    Fixed width;
    int16_t firstElement;
    ShapeBuilder* builder;
    bool dropStub;  // a final dash shorter than an eighth of its length is taken out
};
struct DashPieces {
    ShapeHandle shape;
    int16_t contour;
    Fixed width;
    const DashStripeRecord* record;
    ShapeBuilder* builder;
};

// Appends each dash of the pattern along the run as a contour of the builder.
void walkDashPattern(DashWalk walk);
// The first point of the segment that gives its direction at the start or the end;
// false when all four points lie within 64 units of each other.
bool endDirectionPoint(const FixedPoint* segment, bool atStart, FixedPoint* out);
// A new shape holding contour c with its ends trimmed: a negative trim shortens along
// the path, a positive one lengthens along the end tangent, 0 leaves the end. ends (when
// given) receives the first anchor, its cut point, the last anchor and its cut point.
ShapeHandle trimContourEnds(ShapeHandle s, int16_t c, Fixed firstTrim, Fixed secondTrim, FixedPoint* ends);
// Add-on entry (no error pair). Trims the line's ends for its arrowheads, runs a straight
// piece on into each, and adds the arrowheads to output when given.
ShapeHandle trimForArrowheads(ShapeHandle s, int16_t c, int16_t style, Fixed width, ShapeHandle output,
                              const DashStripeRecord* record);
void buildDashPieces(DashPieces pieces);

// The outline of a stroke along one contour: the entry that turns a line or frame of a
// width and a dash-and-stripe style into the shape that the stroke covers, and the
// dashing that centres a dash on every corner of the path and fits the pattern to the
// stretches between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/cubic_segment.h"
#include "geometry/dash_stripe_record.h"
#include "geometry/shape_handle.h"

struct ShapeBuilder;

// Flags of the stroke entry.
enum : int32_t {
    kStrokeLinePlain = 0x1,    // a plain line: dash patterns are drawn solid, stripes as one band
    kStrokeJoinedEnds = 0x2,   // dashes are widened by the overlap so that neighbours join
    kStrokeMeasureAtScale = 0x4,  // dot sizes are judged at the scale
};

// The dash centred on one vertex of a contour, as dashCornerPieces cuts it. Segment
// indices count the run of the contour from its first anchor.
#pragma pack(push, 1)
struct CornerPiece {
    Fixed startParameter;     // where the piece before the vertex begins, on its segment
    Fixed endParameter;       // where the piece after the vertex ends, on its segment
    int16_t startSegment;     // the segment after the one that holds the start cut; -1: skipped
    int16_t endSegment;       // the segment after the one that holds the end cut; -1: skipped
    Fixed lengthBefore;       // the length cut on each side
    Fixed lengthAfter;
    FixedPoint restBefore[4];  // the start cut's segment from its start to the cut
    FixedPoint restAfter[4];   // the end cut's segment from the cut to its end
};
#pragma pack(pop)
static_assert(sizeof(CornerPiece) == 84);
static_assert(offsetof(CornerPiece, restBefore) == 20);
static_assert(offsetof(CornerPiece, restAfter) == 52);

// The parameter of a vertex that lies inside a piece and is not cut at.
constexpr Fixed kSkippedVertex = -0x10000;

// Strokes contour c of source at the width into output (appended). The style is copied
// with the caller's cap kind and join value; arrowStyle trims the line for arrowheads and
// adds them to output; stripeExtra (or null) receives stripes too thin to outline. In
// centre-line mode output receives the dashed centre lines instead of their outlines and
// the scratch record's contour counter their number. Answers 0 or the memory error.
OSErr strokePathOutline(ShapeHandle source, int16_t c, Fixed width, const DashStripeRecord* style, int16_t cap,
                        int16_t join, int16_t arrowStyle, ShapeHandle output, ShapeHandle stripeExtra,
                        const Fixed* scale, int32_t flags);
// Dashes contour c with a dash centred on every corner, each stretch between corners
// dashed with the pattern fitted to its length; the pieces are outlined into out, or
// (outline false) appended to it as centre lines.
OSErr strokeContourDashed(ShapeHandle source, int16_t c, const DashStripeRecord* style, Fixed width, bool outline,
                          ShapeBuilder* out, const Fixed* scale, int32_t flags);
// Cuts the piece at every corner of the run (count points of contour c, which must be a
// Bezier contour) into pieces, as open contours, or places a dot there (into dots) when
// the dashes are too short to be more. Answers a block (PtrNew) of one record per vertex
// of the run, which the caller frees, or null when memory runs out or the style is not
// dashed.
CornerPiece* dashCornerPieces(ShapeHandle source, const ExtendedPoint* run, Fixed width, const DashStripeRecord* style,
                              ShapeHandle dots, ShapeHandle pieces, int16_t c, int32_t count, int32_t flags,
                              Fixed scale);

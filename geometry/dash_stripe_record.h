// The dash-and-stripe record of the frame styles (a 252-byte record of an LNDF list, as
// stored) and its geometry: element lengths, dash pieces of a polyline, fitting a pattern to
// a path, merging gaps the caps close, snapping to device pixels, dots and validity.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// elements: dashes and gaps alternating (lengths in points, or fractions of one repeat when
// relative); for stripes band widths as fractions of the line width. elementCount: one
// element or none is solid. patternLength: the length of one repeat, in line widths when
// relative (the factor every element is scaled by beside the width), else in points.
// capStyle: 0 butt, 1 round, 2 square, 3 round with the line extended by half the width.
#define DASH_STRIPE_RECORD_FIELDS(FIELD)        \
    FIELD(elements, 0, Fixed[42], swap)         \
    FIELD(kind, 168, uint8_t, keep)             \
    FIELD(originMark, 169, uint8_t, keep)       \
    FIELD(elementCount, 170, int16_t, swap)     \
    FIELD(relative, 172, uint8_t, keep)         \
    FIELD(stretchToCorners, 173, uint8_t, keep) \
    FIELD(name, 174, char[64], keep)            \
    FIELD(reserved238, 238, uint32_t, swap)     \
    FIELD(patternLength, 242, Fixed, swap)      \
    FIELD(joinStyle, 246, int16_t, swap)        \
    FIELD(capStyle, 248, int16_t, swap)         \
    FIELD(unstreamed250, 250, uint8_t[2], keep)
GALLEY_RECORD(DashStripeRecord, 252, DASH_STRIPE_RECORD_FIELDS)
constexpr uint8_t kDashPattern = 0;
constexpr uint8_t kStripe = 1;
constexpr int kDashElementsMaximum = 42;

// The elements a record uses: its elementCount held to 0..42, so that a record from a file
// or a module never walks past its slots.
int dashElementsUsed(const DashStripeRecord& r);

// The element's length on the page at the width: for a relative pattern times the width
// (at least 1 pt for a copy of a default style, originMark 2) and the repeat length; never
// below 64 units. An index outside the record reads as element 0.
Fixed dashSegmentLength(const DashStripeRecord& r, int16_t index, Fixed width);

// The first contour of the path cut into the pieces of the pattern, walked as an open
// polyline (the anchors of a Bezier contour): with splitEveryElement one contour per
// element, dashes and gaps alike; without, a new contour at the end of each dash (a gap
// then runs straight to its end and on along the next dash). A record of at most one
// element, or with no repeat length, gives a copy of the path. Null when memory runs out.
ShapeHandle dashPolyline(ShapeHandle path, const DashStripeRecord* r, Fixed width, bool splitEveryElement);

// Fits whole repeats of a dash pattern to a path of length L (the record is changed):
// mode 0 repeats only (too short: solid), modes 1, 2 and 4 after keeping a tail of the
// elements from s on (1 with element 0 and the caps, 2 with half of it), mode 3 nothing.
// outCount (when given) receives the elements laid. Stripes and solid records are left.
void fitDashPattern(DashStripeRecord* r, Fixed length, Fixed width, int16_t s, int16_t mode, int32_t* outCount,
                    Fixed scale);
// Lengthens one repeat by extra (negative shortens), the elements in proportion.
void stretchDashPattern(DashStripeRecord* r, Fixed extra, Fixed width, Fixed scale);
// For a dash pattern with a cap, merges every gap that the caps of its dashes would close
// (shorter than the width at the scale, at least 1.0; half of it for caps other than square
// above 6.0) into the dashes beside it: the count drops by two, or by one for the last gap.
void mergeShortGaps(DashStripeRecord* r, Fixed width, Fixed scale);
// Snaps a pattern to whole device pixels at the width (points) and the scale (pixels per
// point), for the screen; nothing for a pattern stretched to its corners.
void quantiseDashPattern(DashStripeRecord* r, Fixed width, Fixed scale);
// True when the pattern is a row of dots at the width: round caps (or capStyle 3) and every
// dash at most 4000/65536 of the width. False for a null record.
bool isDotPattern(const DashStripeRecord* r, Fixed width);
// True when the record may be stored: 0 to 11 elements for a dash pattern, 0 to 42 for a
// stripe (the editor's 41 markers make 42 bands), adding up to 1.0 (relative patterns and
// stripes) or to patternLength, within 16 units (or 16/65536 of the length).
bool isValidDashRecord(const DashStripeRecord* r);

// The quick test of the shape combination on two of its edge records: false when the two
// edges certainly do not cross (boxes more than 16 units apart, or edges that share an end
// and whose boxes meet only along a side).
#define COMBINE_EDGE_RECORD_FIELDS(FIELD)   \
    FIELD(flags, 0, uint16_t, swap)         \
    FIELD(reserved2, 2, uint8_t[2], keep)   \
    FIELD(minX, 4, Fixed, swap)             \
    FIELD(minY, 8, Fixed, swap)             \
    FIELD(maxX, 12, Fixed, swap)            \
    FIELD(maxY, 16, Fixed, swap)            \
    FIELD(reserved20, 20, uint8_t[8], keep) \
    FIELD(firstEnd, 28, int32_t, swap)      \
    FIELD(reserved32, 32, uint8_t[24], keep) \
    FIELD(secondEnd, 56, int32_t, swap)     \
    FIELD(reserved60, 60, uint8_t[24], keep)
GALLEY_RECORD(CombineEdgeRecord, 84, COMBINE_EDGE_RECORD_FIELDS)
constexpr uint16_t kCombineEdgeAlwaysCross = 0x80;
bool segmentsMayCross(const CombineEdgeRecord& a, const CombineEdgeRecord& b);

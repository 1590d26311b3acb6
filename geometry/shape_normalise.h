// Whether a shape is simple (closed, non-crossing contours oriented by nesting), and its
// normalisation into such contours by an even-odd or a winding rule.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"

struct ShapeBuilder;

struct NormaliseRequest {
    ShapeHandle* shapeRef;  // the normalised shape may be a new handle stored here
    int32_t fillMode;       // 0 winding, reversing wrong turns; 1 winding, dropping them; 2, 3 even-odd
    int32_t outerOnly;      // keep only outer boundaries
    uint8_t fullNormalise;  // also orient contours
};

// One contour of a shape in the order in which enclosing contours come first.
struct ContourOrderEntry {
    int16_t contour;
    int16_t sampleSegment;  // -1 none
    Fixed extremeV, extremeH;
    int8_t orientation;  // 1 standard sense, -1 against, 0 degenerate
    uint8_t dropped;
    uint8_t inside;
};

#include <vector>

// The contours of s in the order of their leftmost points (then topmost), so that an
// enclosing contour comes before the contours inside it.
std::vector<ContourOrderEntry> contourOrderTable(ShapeHandle s);

// Add-on entries (no error pair).
bool isShapeSimple(ShapeHandle s);
OSErr normaliseShape(NormaliseRequest request);
bool removeRedundantPoints(ShapeHandle s);

// Computes and caches whether a contour crosses itself.
bool contourCrossesItself(ShapeHandle s, int16_t c);
bool contourCrossesItself(ShapeContour* contour);
bool contoursCross(ShapeHandle s, int16_t c1, int16_t c2);
// Whether some curve segment of a Bezier contour crosses itself; polygons never do.
bool contourHasLoopedSegment(const ShapeContour* contour);
// Cuts the loop out of every looped segment of contour k: the segment keeps its curve up
// to the crossing point, where a vertex is inserted, and each loop is appended to the
// shape as a closed Bezier contour of two vertices. Answers whether anything was split.
bool splitLoopedSegments(ShapeHandle* ref, int16_t k);
// Whether the path of Bezier triples (n points) crosses, touches or runs along a contour of s.
bool pathCrossesShape(const FixedPoint* points, int32_t n, ShapeHandle s);
// Finishes the builder's current contour: reversed first when exactly one of a and b is
// set, kept when it runs the standard way, removed when it runs the other way or has no
// area, and replaced by its simple lobes of positive winding when it crosses itself
// (each reversed back and flagged reversed when it was reversed).
OSErr closeBuiltContour(ShapeBuilder* b, bool a, bool bFlag);
// An empty shape of the given size with the flags of a new shape whose bounds are stale.
ShapeHandle newBlankShape(int32_t size);

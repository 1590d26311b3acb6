// Whether a point lies inside a shape by the even-odd rule, computed exactly in integers,
// with a doubled mode for half-unit points; and two crossing-based measures of a shape.
#pragma once

#include <vector>

#include "geometry/shape_handle.h"

// The even-odd test. With outContour given the answer comes at the first contour after
// which the point is inside, and names it; outAny tells whether any contour had it inside.
// In doubled mode (v, h) are given in half units.
bool pointInShape(Fixed v, Fixed h, ShapeHandle s, int16_t* outContour, uint8_t* outAny, bool doubled);
// The contours of a shape indexed by place: a grid over the shape in which each contour's
// box (controls included) is entered, so that a point is tested only against the contours
// whose boxes hold it. Valid while the shape is not changed.
class ContourPlaces {
public:
    explicit ContourPlaces(ShapeHandle s);
    // The even-odd test of pointInShape.
    bool inside(Fixed v, Fixed h, bool doubled) const;

private:
    int64_t rowOf(int64_t v) const;
    int64_t colOf(int64_t h) const;

    ShapeHandle shape_;
    FixedRect bounds_;
    std::vector<FixedRect> boxes_;
    double perCellV_ = 1, perCellH_ = 1;  // the reciprocals of the cell sides
    int32_t rows_ = 0, cols_ = 0;
    std::vector<int32_t> cellStart_;  // per cell: its first entry in cellContours_
    std::vector<int16_t> cellContours_;
};
// The parity of the crossings of a leftward ray from the point with contour c.
bool contourCrossingsOdd(Fixed v, Fixed h, ShapeHandle s, int16_t c, bool doubled);
// The crossings of the leftward ray with one cubic segment (p0 anchor, p1 and p2 controls,
// p3 anchor).
int16_t segmentCrossingCount(Fixed v, Fixed h, const FixedPoint* p0, const FixedPoint* p1, const FixedPoint* p2,
                             const FixedPoint* p3, bool doubled);
// Whether the piece of the segment between parameters t0 and t1, monotone in both
// coordinates, crosses the leftward ray.
bool monotoneCrossing(Fixed t1, Fixed t0, Fixed v, Fixed h, const FixedPoint* points);
// Edges and segments (by their anchors) that the horizontal line at v meets.
int32_t countLineCrossings(ShapeHandle s, Fixed v);
// An estimate of the bytes of the scan-line region of the shape.
int32_t estimateRegionBytes(ShapeHandle s);

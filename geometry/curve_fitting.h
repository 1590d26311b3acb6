// Fitting Bezier contours to point lists (freehand strokes, traced mask outlines): each
// contour is cut at its corners, every range between corners is fitted by least squares
// with given end tangents, refined by Newton steps and split at its worst point where the
// fit stays outside the tolerance.
#pragma once

#include <vector>

#include "geometry/shape_handle.h"

struct FitPoint {
    double x, y;  // points: x = h, y = v
};

// The fitted contour as Bezier triples (control before, anchor, control after); slot 0 is
// the control before the first anchor, so an empty list holds one point.
struct FitPointList {
    std::vector<FitPoint> points{FitPoint{0, 0}};
};

struct BezierFit {
    FitPoint v0, v1, v2, v3;
};

// Add-on entry (no error pair): 0, a memory error, or -27 when the user cancelled through
// the progress display.
OSErr fitCurveToPoints(ShapeHandle source, ShapeHandle destination, Fixed tolerance);
OSErr fitContour(const FitPoint* points, FitPointList* list, int32_t n, double tolerance, int16_t closed);
// Ascending indexes of the corner points.
OSErr findCorners(int32_t n, std::vector<int16_t>* corners, double tolerance, const FitPoint* points);
OSErr fitSegmentRange(std::vector<double>& u, const FitPoint* points, FitPointList* list, int32_t first,
                      int32_t last, FitPoint t1, FitPoint t2, double tolerance);
OSErr fitBezierToRange(BezierFit* out, const FitPoint* points, int32_t first, int32_t last, const double* u,
                       FitPoint t1, FitPoint t2);
double maxFitError(int32_t first, const BezierFit& v, const FitPoint* points, int32_t last, const double* u,
                   int32_t* split);
void chordLengthParameters(double* u, int32_t first, const FitPoint* points, int32_t last);
FitPoint startTangent(const FitPoint* points, int32_t n, double tolerance, int32_t i);
FitPoint endTangent(const FitPoint* points, double tolerance, int32_t i);
FitPoint centreTangent(const FitPoint* points, int32_t i);
OSErr appendFitSegment(FitPointList* list, const BezierFit& v);
void smoothFittedHandles(ShapeHandle s);

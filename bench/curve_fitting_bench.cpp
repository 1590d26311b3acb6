// Curve fitting of a 2,000-point freehand stroke at the freehand tool's tolerances.
#include <benchmark/benchmark.h>

#include "geometry/curve_fitting.h"
#include "geometry/tests/freehand_points.h"
#include "geometry/tests/shape_test_support.h"

// Each iteration fits the same source into the same output shape, so rounds after the first reuse
// a shape that already holds a result. The first argument is the point count.
static void BM_FitFreehandStroke(benchmark::State& state) {
    const std::vector<FixedPoint> stroke = freehandStroke(static_cast<int>(state.range(0)));
    ShapeHandle source = makeShape({{stroke}});
    ShapeHandle out = newEmptyShape();
    // Fixed is 16.16, so argument 1 gives 0x8000 (0.5 point) and 10 gives 0x50000 (5 points).
    const Fixed tolerance = static_cast<Fixed>(state.range(1)) * 0x8000;  // in half points
    for (auto _ : state) {
        benchmark::DoNotOptimize(fitCurveToPoints(source, out, tolerance));
    }
    // Three stored points a knot, one segment fewer than knots: 12 points give 3.
    state.counters["segments"] = shapeContourCount(out) ? contourPointCount(shapeContour(out, 0)) / 3 - 1 : 0;
    disposeHandleRef(&out);
    disposeHandleRef(&source);
}
BENCHMARK(BM_FitFreehandStroke)->Args({2000, 1})->Args({2000, 10})->Args({20000, 10});

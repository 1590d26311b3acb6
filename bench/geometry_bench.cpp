// Shape benchmarks: flattening Bezier shapes and testing points against polygon and
// Bezier shapes of about 10, 1,000 and 100,000 points, so that later changes compare.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/curve_flattening.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"

namespace {

// Measures curve flattening and point tests on shapes that ringShape builds at the requested size.
// Polygon and Bezier shapes follow the same wavy outline, so their timings can be set side by
// side. Each benchmark builds its shape before the loop and disposes of it afterwards, since
// ringShape hands ownership to the caller.
constexpr int kMaxContourPoints = 25002;  // a multiple of 3 that fits the 16-bit count

FixedPoint at(double v, double h) {
    return FixedPoint{static_cast<Fixed>(v * 65536), static_cast<Fixed>(h * 65536)};
}

// About `total` points in concentric wavy rings of at most kMaxContourPoints points: a
// polygon, or Bezier triples whose handles follow the ring.
ShapeHandle ringShape(int total, bool bezier) {
    ShapeBuilder b;
    // The contour count matches the loop below: 100,000 points give 100000 / 25002 + 1 = 4, for
    // three full rings and one of 24,994 points.
    newShapeBuilder(&b, static_cast<int16_t>(total / kMaxContourPoints + 1), total + 16);
    int remaining = total;
    for (int ring = 0; remaining > 0; ++ring) {
        int points = std::min(remaining, kMaxContourPoints);
        remaining -= points;
        // At least two vertices are needed, because the angle below divides by vertices - 1.
        int vertices = bezier ? std::max(points / 3, 2) : std::max(points, 2);
        // Radii of 500, 250, 167 and 125 with a 5 percent wave keep the rings apart: the first
        // never comes below 475 and the second never passes 262.5.
        double radius = 500.0 / (ring + 1);
        std::vector<FixedPoint> p;
        for (int k = 0; k <= vertices - 1; ++k) {
            // The last vertex repeats the first: the contour is closed.
            double a = 2 * M_PI * (k % (vertices - 1)) / (vertices - 1);
            double r = radius * (1 + 0.05 * std::sin(7 * a));
            double v = 600 + r * std::sin(a), h = 600 + r * std::cos(a);
            if (!bezier) {
                p.push_back(at(v, h));
                continue;
            }
            // Each handle is a third of the arc between neighbouring vertices, laid along the
            // circle's tangent; the wave's slope is ignored.
            double step = 2 * M_PI * r / (vertices - 1) / 3;
            double tv = std::cos(a) * step, th = -std::sin(a) * step;
            p.insert(p.end(), {at(v - tv, h - th), at(v, h), at(v + tv, h + th)});
        }
        beginBuiltContour(&b, static_cast<int32_t>(p.size()));
        b.current->flags = bezier ? kContourBezier : 0;
        appendBuiltPoints(&b, p.data(), static_cast<int32_t>(p.size()));
    }
    HandleUnlock(b.shape);
    invalidateShapeBounds(b.shape, -1);
    return b.shape;
}

void BM_FlattenShape(benchmark::State& state) {
    ShapeHandle source = ringShape(static_cast<int>(state.range(0)), true);
    ShapeHandle work = newEmptyShape();
    for (auto _ : state) {
        state.PauseTiming();
        // Flattening changes the shape in place, so each pass needs a fresh copy of the curves,
        // made while the clock is stopped.
        copyShapeData(source, work);
        state.ResumeTiming();
        flattenShapeCurves(work);
        benchmark::DoNotOptimize(*work);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    disposeHandleRef(&work);
    disposeHandleRef(&source);
}
BENCHMARK(BM_FlattenShape)->Arg(10)->Arg(1000)->Arg(100000);

void pointsInShape(benchmark::State& state, bool bezier) {
    ShapeHandle s = ringShape(static_cast<int>(state.range(0)), bezier);
    std::mt19937 rng(1);
    // The outer ring spans 75 to 1125, so this range yields probes both inside and outside the
    // shape.
    std::uniform_real_distribution<double> coord(50, 1150);
    std::vector<FixedPoint> probes;
    for (int i = 0; i < 256; ++i) probes.push_back(at(coord(rng), coord(rng)));
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index and works because the probe count, 256, is a power of two.
        const FixedPoint& p = probes[i++ & 255];
        benchmark::DoNotOptimize(pointInShape(p.v, p.h, s, nullptr, nullptr, false));
    }
    disposeHandleRef(&s);
}

void BM_PointInPolygonShape(benchmark::State& state) { pointsInShape(state, false); }
void BM_PointInBezierShape(benchmark::State& state) { pointsInShape(state, true); }
BENCHMARK(BM_PointInPolygonShape)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PointInBezierShape)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace

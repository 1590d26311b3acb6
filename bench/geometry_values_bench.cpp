// Point transforms by matrix kind, matrix products, and cubic evaluation and flattening.
#include <benchmark/benchmark.h>

#include <vector>

#include "geometry/cubic_measures.h"
#include "geometry/cubic_segment.h"
#include "geometry/fixed_matrix.h"

namespace {

// Times the small fixed-point building blocks one at a time: transforming points, joining
// matrices, and evaluating, flattening and measuring one cubic. Inputs are fixed and prepared
// before the loops, so runs compare like with like. The point transforms share one set of 1024
// scattered points and differ only in the matrix kind passed as the argument, while the cubic
// benchmarks share a single curve.
std::vector<FixedPoint> somePoints() {
    std::vector<FixedPoint> points;
    for (int i = 0; i < 1024; ++i) points.push_back({(i * 7919) % 40000 * 1000, (i * 104729) % 50000 * 1000});
    return points;
}

// Values are 16.16: the translation is by 5 and -3, the scaling by 2 and 0.5, and angles are in
// degrees. Any other kind gets a 30 degree turn, which stands for the general matrix.
FixedMatrix matrixOfKind(int kind) {
    FixedMatrix m;
    switch (kind) {
    case kMatrixTranslation: translationMatrix(0x50000, -0x30000, &m); break;
    case kMatrixScaling: scalingMatrix(0x20000, 0x8000, &m); break;
    case kMatrixQuarterTurn: rotationMatrix(90 << 16, &m); break;
    default: rotationMatrix(30 << 16, &m); break;
    }
    return m;
}

// The common kinds must stay far below the general one: no multiplications or two.
void BM_TransformPoint(benchmark::State& state) {
    const FixedMatrix m = matrixOfKind(static_cast<int>(state.range(0)));
    const std::vector<FixedPoint> points = somePoints();
    for (auto _ : state) {
        for (const FixedPoint& p : points) benchmark::DoNotOptimize(transformPoint(p.v, p.h, &m));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_TransformPoint)->Arg(kMatrixTranslation)->Arg(kMatrixScaling)->Arg(kMatrixQuarterTurn)->Arg(kMatrixGeneral);

void BM_ConcatGeneralMatrices(benchmark::State& state) {
    FixedMatrix a = matrixOfKind(kMatrixGeneral), b, out;
    skewMatrix(20 << 16, 0, &b);
    for (auto _ : state) benchmark::DoNotOptimize(concatMatrices(&a, &b, &out));
}
BENCHMARK(BM_ConcatGeneralMatrices);

// An S-shaped curve, symmetric about its middle: at t = 0.5 both coordinates are 50.
const BezierSegment kCurve{{0, 0}, {0, 50 << 16}, {100 << 16, 50 << 16}, {100 << 16, 100 << 16}};

void BM_SegmentPointAt(benchmark::State& state) {
    Fixed t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(segmentPointAt(kCurve, t));
        // The mask keeps t below 1.0. As 997 is odd, t takes all 65,536 values before it repeats.
        t = (t + 997) & 0xFFFF;
    }
}
BENCHMARK(BM_SegmentPointAt);

void BM_FlattenSegment(benchmark::State& state) {
    // flattenSegment gets only a pointer, with no capacity, so the buffer must hold the longest
    // result of any precision below.
    std::vector<FixedPoint> out(70000);
    const Fixed precision = static_cast<Fixed>(state.range(0)) << 16;
    int32_t count = 0;
    for (auto _ : state) benchmark::DoNotOptimize(count = flattenSegment(kCurve, precision, out.data()));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FlattenSegment)->Arg(1)->Arg(64)->Arg(4096);

void BM_SegmentLength(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(segmentLength(kCurve));
}
BENCHMARK(BM_SegmentLength);

}  // namespace

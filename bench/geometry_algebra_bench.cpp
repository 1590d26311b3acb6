// Union and intersection of the same polygon pairs through the shape algebra and through
// Clipper, timed in one run; the counters give both times and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <clipper.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/shape_boolean.h"
#include "geometry/shape_handle.h"

namespace {

using Contour = std::vector<FixedPoint>;

// A wavy closed ring of n points about (cv, ch), clockwise on the page, with noise on the
// radius of about a third of the point spacing: outlines as traced from pictures.
Contour wavyRing(std::mt19937& rng, double cv, double ch, double radius, int n) {
    std::uniform_real_distribution<double> noise(-2.0 / n, 2.0 / n);
    Contour c;
    for (int i = 0; i < n; ++i) {
        double angle = 2 * M_PI * i / n;
        double r = radius * (1 + 0.08 * std::sin(9 * angle) + noise(rng));
        c.push_back({static_cast<Fixed>((cv + r * std::sin(angle)) * 65536), static_cast<Fixed>((ch + r * std::cos(angle)) * 65536)});
    }
    c.push_back(c.front());
    return c;
}

// An operand of n vertices: rings of at most 25,000 points side by side.
std::vector<Contour> operand(std::mt19937& rng, int n, double shift) {
    int rings = (n + 24999) / 25000;
    std::vector<Contour> out;
    for (int k = 0; k < rings; ++k) out.push_back(wavyRing(rng, 1000 + shift, 1000 + 2500 * k + shift, 1000, n / rings));
    return out;
}

ShapeHandle shapeOf(const std::vector<Contour>& contours) {
    int32_t size = kShapeHeaderSize + 4 * static_cast<int32_t>(contours.size());
    for (const Contour& c : contours) size += kContourHeadSize + 8 * static_cast<int32_t>(c.size());
    ShapeHandle s = HandleNewClear(size);
    ShapeHeader* h = shapeHeader(s);
    h->flags = kBuildingShapeFlags | kShapeStoredClosed;
    h->contourCount = static_cast<int16_t>(contours.size());
    h->bounds = kEmptyFixedRect;
    int32_t at = kShapeHeaderSize + 4 * static_cast<int32_t>(contours.size());
    for (size_t i = 0; i < contours.size(); ++i) {
        setContourOffset(*s, static_cast<int>(i), at);
        ShapeContour* c = contourAt(*s, static_cast<int>(i));
        c->pointCount = static_cast<int16_t>(contours[i].size());
        c->bounds = kEmptyFixedRect;
        memcpy(contourPoints(c), contours[i].data(), 8 * contours[i].size());
        at += contourRecordSize(c);
    }
    return s;
}

ClipperLib::Paths pathsOf(const std::vector<Contour>& contours) {
    ClipperLib::Paths out;
    for (const Contour& c : contours) {
        ClipperLib::Path p;
        for (size_t i = 0; i + 1 < c.size(); ++i) p.push_back({c[i].h, c[i].v});
        out.push_back(p);
    }
    return out;
}

template <bool Union>
void BM_PolygonPair(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 rng(42);
    std::vector<Contour> a = operand(rng, n, 0), b = operand(rng, n, 37.5);
    ShapeHandle sa = shapeOf(a), sb = shapeOf(b), r = newEmptyShape();
    ClipperLib::Paths pa = pathsOf(a), pb = pathsOf(b);
    double ours = 0, theirs = 0;
    size_t contours = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bool any = Union ? unionShapes(sa, sb, r) : intersectShapes(sa, sb, r);
        auto t1 = std::chrono::steady_clock::now();
        ClipperLib::Clipper clipper;
        clipper.AddPaths(pa, ClipperLib::ptSubject, true);
        clipper.AddPaths(pb, ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        clipper.Execute(Union ? ClipperLib::ctUnion : ClipperLib::ctIntersection, solution, ClipperLib::pftEvenOdd,
                        ClipperLib::pftEvenOdd);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(any);
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        contours = solution.size();
    }
    double runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / runs;
    state.counters["clipper_ms"] = theirs / runs;
    state.counters["ratio"] = ours / theirs;
    state.counters["result_contours"] = static_cast<double>(shapeHeader(r)->contourCount);
    state.counters["clipper_contours"] = static_cast<double>(contours);
    disposeHandleRef(&sa);
    disposeHandleRef(&sb);
    disposeHandleRef(&r);
}

BENCHMARK(BM_PolygonPair<true>)->Name("union")->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonPair<false>)->Name("intersection")->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

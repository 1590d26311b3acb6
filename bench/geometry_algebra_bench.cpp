// The shape algebra against Clipper on families of operand pairs, in one run: each family
// at 10,000 and 100,000 vertices per operand under union, intersection, difference and
// symmetric difference. The counters give both times (mean and fastest run), their ratio
// and how far the two areas lie apart (relative). On a shared machine the fastest runs
// are the steadier measure of how time grows from one size to the next.
#include <benchmark/benchmark.h>

#include <chrono>
#include <clipper.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/segment_predicates.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_normalise.h"

namespace {

using Contour = std::vector<FixedPoint>;
using Operand = std::vector<Contour>;

Fixed fixedOf(double x) { return static_cast<Fixed>(std::lround(x * 256) * 256); }  // on a 1/256 grid
FixedPoint at(double v, double h) { return {fixedOf(v), fixedOf(h)}; }

void closeContour(Contour* c) { c->push_back(c->front()); }

// Contours hold at most 10,000 points here, so that every result fits a shape: larger operands are rows of contours.
constexpr int kPerContour = 10000;
int contoursFor(int n) { return (n + kPerContour - 1) / kPerContour; }

// A wavy closed ring, clockwise on the page, noise on the radius of about a third of the
// point spacing: outlines as traced from pictures.
Contour noisyRing(std::mt19937& rng, double cv, double ch, double radius, int n) {
    std::uniform_real_distribution<double> noise(-2.0 / n, 2.0 / n);
    Contour c;
    for (int i = 0; i < n; ++i) {
        double angle = 2 * M_PI * i / n;
        double r = radius * (1 + 0.08 * std::sin(9 * angle) + noise(rng));
        c.push_back(at(cv + r * std::sin(angle), ch + r * std::cos(angle)));
    }
    closeContour(&c);
    return c;
}

Operand rings(std::mt19937& rng, int n, double shift) {
    Operand out;
    int k = contoursFor(n);
    for (int i = 0; i < k; ++i) out.push_back(noisyRing(rng, 1000 + shift, 1000 + 2500 * i + shift, 1000, n / k));
    return out;
}

// A regular star alternating between the radius and half of it, turned by `turn` of a step.
Contour star(double cv, double ch, double radius, int n, double turn) {
    Contour c;
    for (int i = 0; i < n; ++i) {
        double angle = 2 * M_PI * (i + turn) / n;
        double r = i % 2 ? radius / 2 : radius;
        c.push_back(at(cv + r * std::sin(angle), ch + r * std::cos(angle)));
    }
    closeContour(&c);
    return c;
}

Operand stars(int n, bool second) {
    Operand out;
    int k = contoursFor(n);
    for (int i = 0; i < k; ++i) {
        out.push_back(second ? star(501.2, 500.4 + 1000 * i, 400, n / k, 0.25) : star(500, 500 + 1000 * i, 400, n / k, 0));
    }
    return out;
}

// Squares of side 4 at a pitch of 8, four vertices each.
Operand grid(int n, double dv, double dh) {
    Operand out;
    int side = static_cast<int>(std::sqrt(n / 4.0));
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            double top = 8 * i + dv, left = 8 * j + dh;
            out.push_back({at(top + 4, left), at(top, left), at(top, left + 4), at(top + 4, left + 4), at(top + 4, left)});
        }
    }
    return out;
}

// Long thin bands, their long sides jittered by a fraction of their width.
Operand bands(std::mt19937& rng, int n, double dv, double slope) {
    Operand out;
    int k = contoursFor(n), per = n / k, half = per / 2;
    std::uniform_real_distribution<double> jitter(-0.02, 0.02);
    const double length = 20000;
    for (int b = 0; b < k; ++b) {
        double top = 100 + 50 * b + dv;
        Contour c;
        for (int i = 0; i < half; ++i) c.push_back(at(top + slope * i / half + jitter(rng), length * i / (half - 1)));
        for (int i = half - 1; i >= 0; --i) c.push_back(at(top + 1 + slope * i / half + jitter(rng), length * i / (half - 1)));
        closeContour(&c);
        out.push_back(c);
    }
    return out;
}

// Rings that run twice round, crossing themselves where the laps meet.
Operand doubleRings(std::mt19937& rng, int n, double shift) {
    Operand out;
    int k = contoursFor(n), per = n / k;
    std::uniform_real_distribution<double> noise(-1.0 / per, 1.0 / per);
    for (int b = 0; b < k; ++b) {
        Contour c;
        for (int i = 0; i < per; ++i) {
            double angle = 4 * M_PI * i / per;
            double r = 1000 * (1 + 0.1 * std::sin(2.5 * angle) + noise(rng));
            c.push_back(at(1000 + shift + r * std::sin(angle), 1000 + 2500 * b + shift + r * std::cos(angle)));
        }
        closeContour(&c);
        out.push_back(c);
    }
    return out;
}

enum Family { kOffsetRings, kOverlappingRings, kStars, kGridCoincident, kGridApart, kBands, kSelfCrossing };

void operandsOf(Family f, int n, Operand* a, Operand* b) {
    std::mt19937 rng(42);
    switch (f) {
        case kOffsetRings: *a = rings(rng, n, 0), *b = rings(rng, n, 37.5); break;
        case kOverlappingRings: *a = rings(rng, n, 0), *b = rings(rng, n, 0); break;
        case kStars: *a = stars(n, false), *b = stars(n, true); break;
        case kGridCoincident: *a = grid(n, 0, 0), *b = grid(n, 0, 2); break;
        case kGridApart: *a = grid(n, 0, 0), *b = grid(n, 1.5, 2.5); break;
        case kBands: *a = bands(rng, n, 0, 3), *b = bands(rng, n, 0.3, 3.2); break;
        case kSelfCrossing: *a = doubleRings(rng, n, 0), *b = doubleRings(rng, n, 37.5); break;
    }
}

ShapeHandle shapeOf(const Operand& contours) {
    int32_t size = kShapeHeaderSize + 4 * static_cast<int32_t>(contours.size());
    for (const Contour& c : contours) size += kContourHeadSize + 8 * static_cast<int32_t>(c.size());
    ShapeHandle s = HandleNewClear(size);
    ShapeHeader* h = shapeHeader(s);
    h->flags = kBuildingShapeFlags | kShapeStoredClosed;
    h->contourCount = static_cast<int16_t>(contours.size());
    h->bounds = kEmptyFixedRect;
    int32_t offset = kShapeHeaderSize + 4 * static_cast<int32_t>(contours.size());
    for (size_t i = 0; i < contours.size(); ++i) {
        setContourOffset(*s, static_cast<int>(i), offset);
        ShapeContour* c = contourAt(*s, static_cast<int>(i));
        c->pointCount = static_cast<int16_t>(contours[i].size());
        c->bounds = kEmptyFixedRect;
        memcpy(contourPoints(c), contours[i].data(), 8 * contours[i].size());
        offset += contourRecordSize(c);
    }
    return s;
}

ClipperLib::Paths pathsOf(const Operand& contours) {
    ClipperLib::Paths out;
    for (const Contour& c : contours) {
        ClipperLib::Path p;
        for (size_t i = 0; i + 1 < c.size(); ++i) p.push_back({c[i].h, c[i].v});
        out.push_back(p);
    }
    return out;
}

bool runOp(int op, ShapeHandle a, ShapeHandle b, ShapeHandle r) {
    switch (op) {
        case 0: return unionShapes(a, b, r);
        case 1: return intersectShapes(a, b, r);
        case 2: return subtractShapes(a, b, r);
        default: return xorShapes(a, b, r);
    }
}

const ClipperLib::ClipType kClipTypes[] = {ClipperLib::ctUnion, ClipperLib::ctIntersection, ClipperLib::ctDifference,
                                            ClipperLib::ctXor};

void BM_Family(benchmark::State& state, Family family, int op) {
    const int n = static_cast<int>(state.range(0));
    Operand a, b;
    operandsOf(family, n, &a, &b);
    ClipperLib::Paths pa = pathsOf(a), pb = pathsOf(b);
    ShapeHandle r = newEmptyShape();
    // One untimed run of each first: the operations keep their scratch tables between
    // calls, and the first call of a size grows them; Clipper's first run warms its
    // allocator the same way.
    {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(pa, ClipperLib::ptSubject, true);
        clipper.AddPaths(pb, ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        clipper.Execute(kClipTypes[op], solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    }
    {
        ShapeHandle sa = shapeOf(a), sb = shapeOf(b);
        if (family == kSelfCrossing) {
            normaliseShape({&sa, 2, 0, 1});
            normaliseShape({&sb, 2, 0, 1});
        }
        runOp(op, sa, sb, r);
        disposeHandleRef(&sa);
        disposeHandleRef(&sb);
    }
    double ours = 0, theirs = 0, ourArea = 0, theirArea = 0;
    double oursFastest = INFINITY, theirsFastest = INFINITY;
    for (auto _ : state) {
        state.PauseTiming();
        ShapeHandle sa = shapeOf(a), sb = shapeOf(b);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        if (family == kSelfCrossing) {
            normaliseShape({&sa, 2, 0, 1});
            normaliseShape({&sb, 2, 0, 1});
        }
        bool any = runOp(op, sa, sb, r);
        auto t1 = std::chrono::steady_clock::now();
        ClipperLib::Clipper clipper;
        clipper.AddPaths(pa, ClipperLib::ptSubject, true);
        clipper.AddPaths(pb, ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        clipper.Execute(kClipTypes[op], solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(any);
        const double ourRun = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double theirRun = std::chrono::duration<double, std::milli>(t2 - t1).count();
        ours += ourRun;
        theirs += theirRun;
        oursFastest = std::min(oursFastest, ourRun);
        theirsFastest = std::min(theirsFastest, theirRun);
        ourArea = static_cast<double>(shapeSignedArea(r)) / 4294967296.0;
        theirArea = 0;
        for (const ClipperLib::Path& p : solution) theirArea += ClipperLib::Area(p);
        theirArea = std::fabs(theirArea) / 4294967296.0;
        state.PauseTiming();
        disposeHandleRef(&sa);
        disposeHandleRef(&sb);
        state.ResumeTiming();
    }
    double runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / runs;
    state.counters["clipper_ms"] = theirs / runs;
    state.counters["ours_fastest_ms"] = oursFastest;
    state.counters["clipper_fastest_ms"] = theirsFastest;
    state.counters["ratio"] = ours / theirs;
    state.counters["area_diff"] = std::fabs(ourArea - theirArea) / std::max(theirArea, 1e-9);
    disposeHandleRef(&r);
}

const char* const kFamilyNames[] = {"offset_rings", "overlapping_rings", "stars", "grid_coincident",
                                    "grid_apart", "bands", "self_crossing"};
const char* const kOpNames[] = {"union", "intersection", "difference", "xor"};

int registerAll() {
    for (int f = kOffsetRings; f <= kSelfCrossing; ++f) {
        for (int op = 0; op < 4; ++op) {
            std::string name = std::string(kFamilyNames[f]) + "/" + kOpNames[op];
            benchmark::RegisterBenchmark(name.c_str(), [f, op](benchmark::State& s) { BM_Family(s, static_cast<Family>(f), op); })
                ->Arg(10000)
                ->Arg(100000)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
        }
    }
    return 0;
}

const int kRegistered = registerAll();

}  // namespace

// Independent oracles for the shape algebra tests: polygons in double precision, a
// brute-force even-odd point test and sampler, Clipper as a peer library, and random and
// adversarial polygon pairs.
#pragma once

#include <clipper.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/shape_handle.h"
#include "geometry/tests/shape_test_support.h"

struct DPoint {
    double v, h;
};
using DContour = std::vector<DPoint>;  // closed: the last point repeats the first
using DPolygon = std::vector<DContour>;

inline DPolygon polygonOf(ShapeHandle s) {
    DPolygon out;
    int n = s && *s ? shapeHeader(s)->contourCount : 0;
    for (int c = 0; c < n; ++c) {
        DContour contour;
        for (FixedPoint p : contourPointList(s, c)) contour.push_back({p.v / 65536.0, p.h / 65536.0});
        out.push_back(contour);
    }
    return out;
}

inline ShapeHandle shapeOf(const DPolygon& polygon) {
    std::vector<ContourData> contours;
    for (const DContour& c : polygon) {
        ContourData contour;
        for (DPoint p : c) contour.points.push_back(pt(p.v, p.h));
        contours.push_back(contour);
    }
    return makeShape(contours);
}

// Even-odd by a leftward ray, in doubles.
inline bool insideEvenOdd(const DPolygon& polygon, double v, double h) {
    bool inside = false;
    for (const DContour& c : polygon) {
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            DPoint a = c[i], b = c[i + 1];
            if ((a.v <= v) == (b.v <= v)) continue;
            double x = a.h + (v - a.v) * (b.h - a.h) / (b.v - a.v);
            if (x < h) inside = !inside;
        }
    }
    return inside;
}

// Winding number by a leftward ray, in doubles: a contour that turns clockwise on the page
// (the standard sense) winds +1 about the points inside it.
inline int windingNumber(const DPolygon& polygon, double v, double h) {
    int w = 0;
    for (const DContour& c : polygon) {
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            DPoint a = c[i], b = c[i + 1];
            if ((a.v <= v) == (b.v <= v)) continue;
            double x = a.h + (v - a.v) * (b.h - a.h) / (b.v - a.v);
            if (x < h) w += b.v < a.v ? 1 : -1;
        }
    }
    return w;
}

// Positive for contours that turn clockwise on the page.
inline double signedArea(const DContour& c) {
    double sum = 0;
    for (size_t i = 0; i + 1 < c.size(); ++i) sum += c[i].h * c[i + 1].v - c[i + 1].h * c[i].v;
    return sum / 2;
}

inline double totalSignedArea(const DPolygon& p) {
    double sum = 0;
    for (const DContour& c : p) sum += signedArea(c);
    return sum;
}

inline double distanceToSegment(DPoint p, DPoint a, DPoint b) {
    double dv = b.v - a.v, dh = b.h - a.h;
    double len = dv * dv + dh * dh;
    double t = len > 0 ? ((p.v - a.v) * dv + (p.h - a.h) * dh) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    double ev = a.v + t * dv - p.v, eh = a.h + t * dh - p.h;
    return std::sqrt(ev * ev + eh * eh);
}

inline double distanceToBoundary(const DPolygon& polygon, DPoint p) {
    double best = 1e300;
    for (const DContour& c : polygon) {
        for (size_t i = 0; i + 1 < c.size(); ++i) best = std::min(best, distanceToSegment(p, c[i], c[i + 1]));
    }
    return best;
}

// The even-odd areas of both operands and of a combination, by the brute-force sampler:
// counts of grid points whose membership the result gets wrong, away from the boundaries.
struct SampleReport {
    int tested = 0;
    int wrong = 0;
};

template <class Op>
SampleReport sampleAgainst(const DPolygon& a, const DPolygon& b, const DPolygon& result, Op op, int grid) {
    double top = 1e300, left = 1e300, bottom = -1e300, right = -1e300;
    for (const DPolygon* p : {&a, &b}) {
        for (const DContour& c : *p) {
            for (DPoint q : c) {
                top = std::min(top, q.v), bottom = std::max(bottom, q.v);
                left = std::min(left, q.h), right = std::max(right, q.h);
            }
        }
    }
    SampleReport report;
    const double margin = 0.01;
    for (int i = 0; i < grid; ++i) {
        for (int j = 0; j < grid; ++j) {
            DPoint p{top + (bottom - top) * (i + 0.5) / grid + 1e-7, left + (right - left) * (j + 0.5) / grid + 3e-7};
            if (distanceToBoundary(a, p) < margin || distanceToBoundary(b, p) < margin) continue;
            ++report.tested;
            bool want = op(insideEvenOdd(a, p.v, p.h), insideEvenOdd(b, p.v, p.h));
            if (want != insideEvenOdd(result, p.v, p.h)) ++report.wrong;
        }
    }
    return report;
}

inline ClipperLib::Paths clipperPaths(const DPolygon& p) {
    ClipperLib::Paths out;
    for (const DContour& c : p) {
        ClipperLib::Path path;
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            path.push_back({static_cast<ClipperLib::cInt>(std::llround(c[i].h * 65536)),
                            static_cast<ClipperLib::cInt>(std::llround(c[i].v * 65536))});
        }
        out.push_back(path);
    }
    return out;
}

// The area of Clipper's answer, in square points, by the even-odd rule unless told otherwise.
inline double clipperArea(const DPolygon& a, const DPolygon& b, ClipperLib::ClipType type,
                          ClipperLib::PolyFillType fill = ClipperLib::pftEvenOdd) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(clipperPaths(a), ClipperLib::ptSubject, true);
    clipper.AddPaths(clipperPaths(b), ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    clipper.Execute(type, solution, fill, fill);
    double area = 0;
    for (const ClipperLib::Path& path : solution) area += ClipperLib::Area(path);
    return std::fabs(area) / (65536.0 * 65536.0);
}

// A closed star polygon about (cv, ch), clockwise on the page, with n vertices.
inline DContour starContour(std::mt19937& rng, double cv, double ch, double radius, int n, double jitter) {
    std::uniform_real_distribution<double> u(1.0 - jitter, 1.0);
    DContour c;
    for (int i = 0; i < n; ++i) {
        // Clockwise on the page: the angle grows with v downward.
        double angle = 2 * M_PI * i / n;
        double r = radius * u(rng);
        c.push_back({std::round((cv + r * std::sin(angle)) * 16) / 16, std::round((ch + r * std::cos(angle)) * 16) / 16});
    }
    c.push_back(c.front());
    return c;
}

inline DContour rectContour(double top, double left, double bottom, double right) {
    return {{bottom, left}, {top, left}, {top, right}, {bottom, right}, {bottom, left}};
}

inline DContour reversed(DContour c) {
    std::reverse(c.begin(), c.end());
    return c;
}

// A shape's contours in doubles, Bezier segments flattened into the given number of chords each.
inline DPolygon flattenedPolygonOf(ShapeHandle s, int chords = 64) {
    DPolygon out;
    int n = s && *s ? shapeHeader(s)->contourCount : 0;
    for (int c = 0; c < n; ++c) {
        std::vector<FixedPoint> p = contourPointList(s, c);
        DContour contour;
        if (!(contourAt(*s, c)->flags & kContourBezier)) {
            for (FixedPoint q : p) contour.push_back({q.v / 65536.0, q.h / 65536.0});
        } else {
            for (size_t k = 1; k + 3 < p.size(); k += 3) {
                for (int i = 0; i < chords; ++i) {
                    double t = static_cast<double>(i) / chords, u = 1 - t;
                    double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
                    DPoint q{0, 0};
                    for (int j = 0; j < 4; ++j) q.v += w[j] * p[k + j].v / 65536.0, q.h += w[j] * p[k + j].h / 65536.0;
                    contour.push_back(q);
                }
            }
            if (!contour.empty()) contour.push_back(contour.front());
        }
        out.push_back(contour);
    }
    return out;
}

// A closed circle of four cubic arcs about (cv, ch), clockwise on the page.
inline ContourData circleContour(double cv, double ch, double r) {
    const double k = 0.5522847498 * r;
    std::vector<FixedPoint> p = {
        pt(cv + k, ch - r), pt(cv, ch - r), pt(cv - k, ch - r),
        pt(cv - r, ch - k), pt(cv - r, ch), pt(cv - r, ch + k),
        pt(cv - k, ch + r), pt(cv, ch + r), pt(cv + k, ch + r),
        pt(cv + r, ch + k), pt(cv + r, ch), pt(cv + r, ch - k),
    };
    p.insert(p.end(), p.begin(), p.begin() + 3);
    return ContourData{p, kContourBezier};
}

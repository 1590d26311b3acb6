// Stroke outlines of lines and frames rendered through the platform layer and compared,
// pixel by pixel, with a double-precision reference of the same stroke. A pixel counts
// when its centre lies inside; pixels within one pixel of the reference's edge may go
// either way (the system region rounds its vertices to whole points), all others must
// agree. The sheet of every case is written to the build folder as stroke_sheet.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "geometry/arc_pieces.h"
#include "geometry/offset_run.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_builder.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "geometry/stroke_dashes.h"
#include "geometry/stroke_outline.h"
#include "geometry/stroke_pieces.h"
#include "geometry/tests/geometry_test_support.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/tests/stroke_test_support.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/raster.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

constexpr int kCellW = 190, kCellH = 140, kColumns = 4;

using Inside = std::function<bool(double v, double h)>;

struct Seg2 { double v0, h0, v1, h1; };

double distToSeg(const Seg2& s, double v, double h, double* t = nullptr) {
    const double dv = s.v1 - s.v0, dh = s.h1 - s.h0, l2 = dv * dv + dh * dh;
    double u = l2 > 0 ? ((v - s.v0) * dv + (h - s.h0) * dh) / l2 : 0;
    if (t) *t = u;
    u = std::clamp(u, 0.0, 1.0);
    return std::hypot(v - (s.v0 + u * dv), h - (s.h0 + u * dh));
}
// Signed distance to the left of the segment's direction (up the page for eastward).
double leftOf(const Seg2& s, double v, double h) {
    const double dv = s.v1 - s.v0, dh = s.h1 - s.h0, l = std::hypot(dv, dh);
    return (dh * (s.v0 - v) - dv * (s.h0 - h)) / l;
}

// An open polyline as a Bezier contour of straight segments.
ShapeHandle polylineShape(const std::vector<FixedPoint>& pts) { return makeShape({{asTriples(pts), kContourBezier}}); }

std::vector<Seg2> segsOf(const std::vector<RefPoint>& p) {
    std::vector<Seg2> s;
    for (size_t i = 0; i + 1 < p.size(); ++i) s.push_back({p[i].v, p[i].h, p[i + 1].v, p[i + 1].h});
    return s;
}

// Outlines an open piece at width w into a new shape, its pieces united.
ShapeHandle strokeOf(ShapeHandle path, Fixed w, int16_t cap, int16_t join) {
    ShapeBuilder b;
    EXPECT_TRUE(newShapeBuilder(&b, 4, 200));
    EXPECT_EQ(outlineStrokePiece(path, nullptr, w, cap, join, 0, false, &b, 0), noErr);
    HandleUnlock(b.shape);
    return b.shape;
}

struct Case {
    std::string name;
    ShapeHandle outline;  // in the cell's own coordinates
    Inside inside;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    const std::vector<RefPoint> zig = {{110, 20}, {30, 90}, {110, 160}};
    std::vector<FixedPoint> zf;
    for (RefPoint p : zig) zf.push_back(P(p.v, p.h));
    const std::vector<Seg2> zs = segsOf(zig);
    const double hw = 8;  // half width
    {
        ShapeOwner path(polylineShape(zf));
        out.push_back({"round caps, round join", strokeOf(path.s, F(16), kCapRound, kJoinRound), [zs, hw](double v, double h) {
                           return distToSeg(zs[0], v, h) <= hw || distToSeg(zs[1], v, h) <= hw;
                       }});
    }
    // The rectangles of both segments, and the corner piece a join adds on the outer side.
    auto bands = [zs, hw](double v, double h, double extend) {
        for (const Seg2& s : zs) {
            double t;
            distToSeg(s, v, h, &t);
            const double len = std::hypot(s.v1 - s.v0, s.h1 - s.h0), e = extend / len;
            if (t >= -e && t <= 1 + e && std::fabs(leftOf(s, v, h)) <= hw) return true;
        }
        return false;
    };
    // Offsets of the corner on its outer side (the left of the path here).
    auto outer = [zs, hw](const Seg2& s, bool atEnd) {
        const double dv = s.v1 - s.v0, dh = s.h1 - s.h0, l = std::hypot(dv, dh);
        const double pv = atEnd ? s.v1 : s.v0, ph = atEnd ? s.h1 : s.h0;
        return RefPoint{pv - dh / l * hw, ph + dv / l * hw};
    };
    const RefPoint corner = zig[1], q0 = outer(zs[0], true), q1 = outer(zs[1], false);
    {
        ShapeOwner path(polylineShape(zf));
        out.push_back({"butt caps, bevel join", strokeOf(path.s, F(16), kCapButt, kJoinBevel),
                       [bands, corner, q0, q1](double v, double h) {
                           return bands(v, h, 0) || inPolygon({corner, q0, q1}, v, h);
                       }});
    }
    {
        // The miter tip: where the two outer offset lines meet.
        const double d0v = zs[0].v1 - zs[0].v0, d0h = zs[0].h1 - zs[0].h0, d1v = zs[1].v1 - zs[1].v0,
                     d1h = zs[1].h1 - zs[1].h0;
        const double t = ((q1.h - q0.h) * d1v - (q1.v - q0.v) * d1h) / (d0h * d1v - d0v * d1h);
        const RefPoint tip{q0.v + t * d0v, q0.h + t * d0h};
        ShapeOwner path(polylineShape(zf));
        out.push_back({"square caps, miter join", strokeOf(path.s, F(16), kCapSquare, kJoinMiter),
                       [corner, q0, q1, tip, zs](double v, double h) {
                           // Square caps reach w / 2 beyond the path's two ends only.
                           const bool ext = [&] {
                               for (int i = 0; i < 2; ++i) {
                                   double t;
                                   distToSeg(zs[i], v, h, &t);
                                   const double len = std::hypot(zs[i].v1 - zs[i].v0, zs[i].h1 - zs[i].h0);
                                   const double lo = i == 0 ? -8 / len : 0, hi = i == 1 ? 1 + 8 / len : 1;
                                   if (t >= lo && t <= hi && std::fabs(leftOf(zs[i], v, h)) <= 8) return true;
                               }
                               return false;
                           }();
                           return ext || inPolygon({corner, q0, tip, q1}, v, h);
                       }});
    }
    {
        // A curved path with round caps: everything within w / 2 of the curve.
        const BezierSegment c = seg(P(100, 20), P(0, 60), P(140, 110), P(40, 170));
        ShapeOwner path(makeShape({{{c.p0, c.p0, c.p1, c.p2, c.p3, c.p3}, kContourBezier}}));
        std::vector<RefPoint> fine;
        for (int i = 0; i <= 400; ++i) fine.push_back(reference(c, i / 400.0));
        const std::vector<Seg2> fs = segsOf(fine);
        out.push_back({"curve, round caps", strokeOf(path.s, F(12), kCapRound, kJoinRound), [fs](double v, double h) {
                           for (const Seg2& s : fs) if (distToSeg(s, v, h) <= 6) return true;
                           return false;
                       }});
    }
    {
        // Dashes of 24 with gaps of 14 along the zigzag, each with round caps.
        ShapeOwner path(polylineShape(zf));
        const DashStripeRecord r = styleRecord(0, {24, 14}, kCapRound);
        ShapeBuilder pieces;
        EXPECT_TRUE(newShapeBuilder(&pieces, 8, 200));
        buildDashPieces({path.s, 0, F(10), &r, &pieces});
        HandleUnlock(pieces.shape);
        ShapeOwner dashes(pieces.shape);
        ShapeBuilder b;
        EXPECT_TRUE(newShapeBuilder(&b, 8, 400));
        for (int16_t i = 0; i < shapeContourCount(dashes.s); ++i) {
            EXPECT_EQ(outlineStrokePiece(dashes.s, nullptr, F(10), kCapRound, kJoinRound, i, false, &b, 0), noErr);
        }
        HandleUnlock(b.shape);
        const double l0 = std::hypot(80.0, 70.0);
        out.push_back({"dashed, round caps", b.shape, [zs, l0](double v, double h) {
                           for (int i = 0; i < 2; ++i) {
                               // The arc length along the path of the nearest point of this segment.
                               for (double s0 = 0; s0 < 2 * l0; s0 += 38) {
                                   const double a = s0, z = std::min(s0 + 24, 2 * l0);
                                   // The dash from a to z, as the part of segment i it covers.
                                   const double from = std::clamp(a - i * l0, 0.0, l0), to = std::clamp(z - i * l0, 0.0, l0);
                                   if (to <= from) continue;
                                   const Seg2& g = zs[i];
                                   const Seg2 part{g.v0 + (g.v1 - g.v0) * from / l0, g.h0 + (g.h1 - g.h0) * from / l0,
                                                   g.v0 + (g.v1 - g.v0) * to / l0, g.h0 + (g.h1 - g.h0) * to / l0};
                                   if (distToSeg(part, v, h) <= 5) return true;
                               }
                           }
                           return false;
                       }});
    }
    {
        // Stripes of a quarter, a half gap and a quarter of a 32-point width.
        ShapeOwner path(polylineShape({P(70, 20), P(70, 170)}));
        const DashStripeRecord r = styleRecord(1, {0.25, 0.5, 0.25});
        ShapeOwner stripes(newEmptyShape());
        EXPECT_EQ(outlineStripes(path.s, 0, F(32), &r, 0, kJoinMiter, stripes.s, ShapeHandle{}, 0, kFixedOne), noErr);
        ShapeHandle s = stripes.s;
        stripes.s = nullptr;
        out.push_back({"stripes", s, [](double v, double h) {
                           const double off = std::fabs(v - 70);
                           return h >= 20 && h <= 170 && off >= 8 && off <= 16;
                       }});
    }
    {
        // A frame: the ring between the rectangle grown by 1.0 and shrunk by the width.
        ShapeOwner rect(makeShape({{asTriples(rectPolygon(20, 20, 120, 170)), kContourBezier}},
                                  kBuildingShapeFlags | kShapeStoredClosed));
        ShapeBuilder b;
        EXPECT_TRUE(newShapeBuilder(&b, 4, 100));
        EXPECT_EQ(outlineClosedContour(0, &b, rect.s, nullptr, 0, F(10), kJoinMiter), noErr);
        HandleUnlock(b.shape);
        out.push_back({"frame, miter", b.shape, [](double v, double h) {
                           const bool outerIn = v >= 19 && v <= 121 && h >= 19 && h <= 171;
                           const bool innerIn = v > 30 && v < 110 && h > 30 && h < 160;
                           return outerIn && !innerIn;
                       }});
    }
    {
        // Arrowheads at both ends of a 3-point line, the line stopping inside them.
        ShapeOwner path(polylineShape({P(70, 20), P(70, 170)}));
        const DashStripeRecord r = styleRecord(0, {});
        ShapeOwner heads(newEmptyShape());
        ShapeOwner trimmed(trimForArrowheads(path.s, 0, 5, F(3), heads.s, &r));
        ShapeHandle line = strokeOf(trimmed.s, F(3), kCapButt, kJoinMiter);
        unionShapes(line, heads.s, line);
        const double s16 = 3.0 / 16;
        auto head = [s16](double ev, double eh, double dir) {
            std::vector<RefPoint> p;
            const double table[5][2] = {{0, 0}, {74, 20}, {67, 6}, {67, -6}, {74, -20}};
            for (auto& t : table) p.push_back({ev + dir * t[1] * s16, eh - dir * t[0] * s16});
            return p;
        };
        const std::vector<RefPoint> h1 = head(70, 170, 1), h0 = head(70, 20, -1);
        const double stop = 3.75 * 3;
        out.push_back({"arrowheads", line, [h0, h1, stop](double v, double h) {
                           if (inPolygon(h0, v, h) || inPolygon(h1, v, h)) return true;
                           return std::fabs(v - 70) <= 1.5 && h >= 20 + stop && h <= 170 - stop;
                       }});
    }
    // The strokes of whole lines and frames, as page items ask for them.
    auto stroked = [](ShapeHandle path, Fixed w, const DashStripeRecord& r, int16_t cap, int16_t join, int16_t arrows) {
        ShapeHandle outline = newEmptyShape();
        EXPECT_EQ(strokePathOutline(path, 0, w, &r, cap, join, arrows, outline, nullptr, nullptr, 0), noErr);
        return outline;
    };
    const std::vector<FixedPoint> frameCorners = rectPolygon(20, 20, 120, 170);
    {
        // Dashes of 12 and gaps of 6 along a polygon frame, one dash centred on each corner
        // and the pattern fitted to each side: side length L holds round(L / 18) patterns.
        ShapeOwner frame(makeShape({{frameCorners, 0}}, kBuildingShapeFlags | kShapeStoredClosed));
        DashStripeRecord r = styleRecord(0, {12, 6});
        r.stretchToCorners = 1;
        out.push_back({"frame, dashes to corners", stroked(frame.s, F(8), r, kCapButt, kJoinMiter, 0),
                       [](double v, double h) {
                           const bool outerIn = v >= 16 && v <= 124 && h >= 16 && h <= 174;
                           const bool innerIn = v > 24 && v < 116 && h > 24 && h < 166;
                           if (!outerIn || innerIn) return false;
                           // The nearest point of the frame, as a side and a distance along it.
                           const double cv = std::clamp(v, 20.0, 120.0), ch = std::clamp(h, 20.0, 170.0);
                           const double d[4] = {std::fabs(ch - 20), std::fabs(cv - 20), std::fabs(ch - 170),
                                                std::fabs(cv - 120)};
                           const int side = static_cast<int>(std::min_element(d, d + 4) - d);
                           const double along[4] = {120 - cv, ch - 20, cv - 20, 170 - ch};
                           const double length = side % 2 == 0 ? 100 : 150, x = along[side];
                           if (x <= 6 || x >= length - 6) return true;
                           const double patterns = std::max(1.0, std::round(length / 18));
                           const double k = (length - 12) / (patterns * 18 - 12), dash = 12 * k, gap = 6 * k;
                           const double y = x - 6 - gap;
                           if (y < 0) return false;
                           const double j = std::floor(y / (dash + gap));
                           return j <= patterns - 2 && y - j * (dash + gap) <= dash;
                       }});
    }
    {
        // Stripes of a quarter, a half gap and a quarter of a 16-point width, centred on the
        // frame: the miter offsets of a rectangle are the rectangle grown or shrunk.
        ShapeOwner frame(makeShape({{asTriples(frameCorners), kContourBezier}}, kBuildingShapeFlags | kShapeStoredClosed));
        const DashStripeRecord r = styleRecord(1, {0.25, 0.5, 0.25});
        out.push_back({"frame, stripes", stroked(frame.s, F(16), r, kCapButt, kJoinMiter, 0), [](double v, double h) {
                           auto within = [v, h](double o) { return v >= 20 - o && v <= 120 + o && h >= 20 - o && h <= 170 + o; };
                           return (within(8) && !within(4)) || (within(-4) && !within(-8));
                       }});
    }
    {
        // Round caps that extend the line by half the width: the line is shortened by as
        // much first, so the stroke ends where the line does.
        ShapeOwner path(polylineShape({P(70, 20), P(70, 170)}));
        const DashStripeRecord r = styleRecord(0, {});
        out.push_back({"round caps on a shortened line", stroked(path.s, F(16), r, kCapRoundShortened, kJoinRound, 0),
                       [](double v, double h) { return distToSeg({70, 28, 70, 162}, v, h) <= 8; }});
    }
    // Arrowheads and tails, in sixteenths of the width along and across the line.
    const std::vector<std::pair<double, double>> headTable = {{0, 0}, {74, 20}, {67, 6}, {67, -6}, {74, -20}};
    const std::vector<std::pair<double, double>> tailTable = {{68, -7}, {68, 7}, {50, 16}, {0, 16},
                                                              {10, 0}, {0, -16}, {50, -16}};
    struct Arrows { int16_t style; bool headFirst, tailFirst, headSecond, tailSecond; };
    for (const Arrows a : {Arrows{1, false, false, true, false}, Arrows{2, true, false, false, false},
                           Arrows{3, false, true, true, false}, Arrows{4, true, false, false, true}}) {
        ShapeOwner path(polylineShape({P(70, 20), P(70, 170)}));
        const DashStripeRecord r = styleRecord(0, {});
        const double s16 = 3.0 / 16, stop = 3.75 * 3;
        // The shape at an end, its table's first values pointing into the line.
        auto place = [s16](const std::vector<std::pair<double, double>>& table, double eh, double dir) {
            std::vector<RefPoint> p;
            for (auto [along, across] : table) p.push_back({70 + dir * across * s16, eh - dir * along * s16});
            return p;
        };
        std::vector<std::vector<RefPoint>> shapes;
        if (a.headFirst) shapes.push_back(place(headTable, 20, -1));
        if (a.tailFirst) shapes.push_back(place(tailTable, 20, -1));
        if (a.headSecond) shapes.push_back(place(headTable, 170, 1));
        if (a.tailSecond) shapes.push_back(place(tailTable, 170, 1));
        const double from = a.headFirst || a.tailFirst ? 20 + stop : 20;
        const double to = a.headSecond || a.tailSecond ? 170 - stop : 170;
        out.push_back({"arrow style " + std::to_string(a.style), stroked(path.s, F(3), r, kCapButt, kJoinMiter, a.style),
                       [shapes, from, to](double v, double h) {
                           for (const auto& p : shapes) if (inPolygon(p, v, h)) return true;
                           return std::fabs(v - 70) <= 1.5 && h >= from && h <= to;
                       }});
    }
    return out;
}

TEST(StrokeSheet, OutlinesMatchTheReferenceAndAreWrittenAsASheet) {
    std::vector<Case> all = cases();
    const int rows = (static_cast<int>(all.size()) + kColumns - 1) / kColumns;
    MemoryCanvas canvas(kCellW * kColumns, kCellH * rows);
    const SysRect everything{0, 0, kCellW * kColumns, kCellH * rows};
    FillRect(canvas.dc, &everything, GetStockObject(kWhiteBrush));
    DrawingPort* port = PortNew(canvas.dc);
    PortSetCurrent(port);
    for (size_t i = 0; i < all.size(); ++i) {
        const int ox = static_cast<int>(i % kColumns) * kCellW, oy = static_cast<int>(i / kColumns) * kCellH;
        // Pieces of one stroke may overlap (dash caps at a corner): they are united by the
        // winding rule before the shape is filled.
        invalidateShapeBounds(all[i].outline, -1);
        ASSERT_EQ(normaliseShape(NormaliseRequest{&all[i].outline, 0, 0, 1}), noErr);
        offsetShape(all[i].outline, ox * kFixedOne, oy * kFixedOne);
        HRGN rgn = shapeToSystemRegion(nullptr, nullptr, all[i].outline, false);
        RegionPaint(rgn);
        DeleteObject(rgn);
    }
    PortDispose(port);
    const Raster& raster = canvas.raster();
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        const int ox = static_cast<int>(i % kColumns) * kCellW, oy = static_cast<int>(i / kColumns) * kCellH;
        int checked = 0, wrong = 0;
        for (int y = 0; y < kCellH; ++y) {
            for (int x = 0; x < kCellW; ++x) {
                const double v = y + 0.5, h = x + 0.5;
                const bool want = all[i].inside(v, h);
                bool firm = true;
                for (int dy = -1; dy <= 1 && firm; ++dy)
                    for (int dx = -1; dx <= 1 && firm; ++dx) firm = all[i].inside(v + dy, h + dx) == want;
                if (!firm) continue;
                ++checked;
                const bool painted = raster.rgb(ox + x, oy + y) == 0;
                if (painted != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << ", " << y << " painted " << painted;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(checked, kCellW * kCellH / 2);
        disposeHandleRef(&all[i].outline);
    }
    const std::string path = std::string(GALLEY_BUILD_DIR) + "/stroke_sheet.png";
    EXPECT_EQ(RasterWritePng(raster, path.c_str()), noErr);
}

}  // namespace

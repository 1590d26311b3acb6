// Boxes of rounded (6), concave (7) and bevelled (8) corners and ovals (9), upright and
// turned: drawn on the screen's render device, their background leaves the cut corners
// unpainted and their frame follows the curve, as does the port's frame band; a click in
// the bounding rectangle but outside the curve misses, one just inside hits the frame or
// the content.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/fixed_matrix.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_offset.h"
#include "geometry/tests/scoped_geometry_facts.h"
#include "items/item_geometry.h"
#include "items/frame_drawing.h"
#include "items/item_canvas_drawing.h"
#include "items/item_geometry_services.h"
#include "items/item_hit_testing.h"
#include "items/line_frame_geometry.h"
#include "items/render_pass.h"
#include "items/render_settings.h"
#include "items/tests/tracking_fixture.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/raster.h"
#include "toolbox/regions.h"

namespace {

// The box of every case: 100 pt across, 60 down, a corner size of 40 (a radius of 20),
// a frame of 6 pt in black over a background of black at half opacity.
constexpr double kTop = 20, kLeft = 30, kBottom = 80, kRight = 130, kRadius = 20, kFrame = 6;

struct ShapeCase {
    uint16_t code;
    double rotation;  // degrees
    const char* what;
};
const ShapeCase kShapes[] = {
    {6, 0, "rounded corners"}, {7, 0, "concave corners"}, {8, 0, "bevelled corners"},
    {9, 0, "an oval"},         {9, 30, "an oval turned 30 degrees"},
};

// A point of the outline at the top-left corner and the outward normal there, in the box's
// own (unturned) coordinates: (v, h) and (nv, nh).
struct Edge {
    double v, h, nv, nh;
};
Edge cornerEdge(uint16_t code) {
    const double d = 1 / std::sqrt(2.0);
    switch (code) {
        case 6: return {kTop + kRadius - kRadius * d, kLeft + kRadius - kRadius * d, -d, -d};
        case 7: return {kTop + kRadius * d, kLeft + kRadius * d, -d, -d};
        case 8: return {kTop + kRadius / 2, kLeft + kRadius / 2, -d, -d};
        default: {
            // The oval at 225 degrees: (a cos t, b sin t) about its centre, its normal
            // (cos t / a, sin t / b).
            const double a = (kRight - kLeft) / 2, b = (kBottom - kTop) / 2, t = 1.25 * M_PI;
            const double nh = std::cos(t) / a, nv = std::sin(t) / b, n = std::hypot(nh, nv);
            return {kTop + b + b * std::sin(t), kLeft + a + a * std::cos(t), nv / n, nh / n};
        }
    }
}

class BoxShapes : public TrackingTest {
protected:
    static std::vector<uint8_t> bytesOf(ShapeHandle s) {
        return s && *s ? std::vector<uint8_t>(*s, *s + HandleSize(s)) : std::vector<uint8_t>{};
    }
    // The item's outline inset by d as the item services answer it, and as a fresh offset.
    static std::vector<uint8_t> inset(ItemObject* item, Fixed d) {
        RegionRef r = ItemOutsetRegion(item, d, kRegionFlagShape);
        std::vector<uint8_t> out = bytesOf(regionRefShape(r));
        disposeRegionRef(&r);
        return out;
    }
    static std::vector<uint8_t> offset(ItemObject* item, Fixed d) {
        ShapeHandle s = ItemGetOutline(item);
        EXPECT_EQ(offsetShapeOutline({s, d, 0, 0, 0}), noErr);
        std::vector<uint8_t> out = bytesOf(s);
        disposeHandleRef(&s);
        return out;
    }
    ItemObject* shapedBox(const ShapeCase& c) {
        ItemObject* item = box(rectPts(kTop, kLeft, kBottom, kRight), kItemPlain);
        item->shapeCode = c.code;
        item->outline[4] = pts(2 * kRadius);
        item->rotation = pts(c.rotation);
        // Black at half opacity: mid grey over the white canvas.
        item->backgroundColour = 1;
        item->backgroundOpacity = 0x8000;
        FrameFields f = frameFieldsOf(*item);
        f.frameWidth = pts(kFrame);
        f.frameColour = 1;
        f.frameShade = f.frameValue = 0x10000;
        putFrameFields(item->geometry, f);
        return item;
    }
    // The page point `inward` points inside the outline from the corner's edge (outside
    // when negative), through the item's transform.
    static FixedPoint probe(const ItemObject* item, double inward) {
        const Edge e = cornerEdge(item->shapeCode & kShapeCodeMask);
        FixedMatrix m;
        ItemGetTransform(item, &m);
        return transformPoint(pts(e.v - inward * e.nv), pts(e.h - inward * e.nh), &m);
    }
    // The item alone drawn on a white canvas, its outline's bounds kMargin pixels in from the
    // canvas's corner (the page at 72 dpi).
    static constexpr double kMargin = 20;
    struct Drawn {
        std::unique_ptr<ImageSurface> image;
        FixedRect bounds{};
        // The grey level of the pixel that holds the page point; -1 off the canvas.
        int greyAt(FixedPoint p) const {
            const int32_t x = int32_t(std::floor((p.h - bounds.left) / 65536.0 + kMargin));
            const int32_t y = int32_t(std::floor((p.v - bounds.top) / 65536.0 + kMargin));
            const Raster& r = image->raster();
            if (x < 0 || y < 0 || x >= r.width() || y >= r.height()) return -1;
            const uint32_t rgb = r.rgb(x, y);
            return int((rgb >> 16 & 255) + (rgb >> 8 & 255) + (rgb & 255)) / 3;
        }
    };
    Drawn render(ItemObject* item) {
        RenderSettings s;
        s.record.canvasWidth = 200, s.record.canvasHeight = 160;
        s.record.resolutionX = s.record.resolutionY = 72;
        s.record.scaleX = s.record.scaleY = 1;
        s.record.offsetX = s.record.offsetY = -kMargin;
        s.entries.push_back(new RenderSettingsEntry{item, 4 | 2 | 8});
        ImageSurface* out = nullptr;
        EXPECT_EQ(apiRenderItems(nullptr, &s, &out), 0);
        Drawn d{std::unique_ptr<ImageSurface>(out)};
        ShapeHandle outline = ItemGetOutline(item);
        if (outline) shapeBounds(outline, &d.bounds);
        disposeHandleRef(&outline);
        return d;
    }
};

TEST_F(BoxShapes, TheBackgroundLeavesTheCutCornerAndTheFrameFollowsTheCurve) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.what);
        ItemObject* item = shapedBox(c);
        const Drawn d = render(item);
        ASSERT_NE(d.image, nullptr);
        EXPECT_GT(d.greyAt(probe(item, -2.5)), 250) << "outside the curve, inside the bounds: nothing painted";
        EXPECT_LT(d.greyAt(probe(item, 2.5)), 40) << "just inside the curve: the frame";
        EXPECT_NEAR(d.greyAt(probe(item, 14)), 128, 24) << "inside the frame: the background";
        // The very corner of the bounding rectangle is never painted.
        FixedMatrix m;
        ItemGetTransform(item, &m);
        EXPECT_GT(d.greyAt(transformPoint(pts(kTop + 1), pts(kLeft + 1), &m)), 250);
    }
}

TEST_F(BoxShapes, RectanglesStillPaintTheirCorners) {
    ShapeCase plain{5, 0, "a plain rectangle"};
    ItemObject* item = shapedBox(plain);
    Drawn d = render(item);
    ASSERT_NE(d.image, nullptr);
    EXPECT_LT(d.greyAt({pts(kTop + 2), pts(kLeft + 2)}), 40) << "the frame fills the corner";
    // Rounded corners of no size are a rectangle too.
    item->shapeCode = 6;
    item->outline[4] = 0;
    d = render(item);
    ASSERT_NE(d.image, nullptr);
    EXPECT_LT(d.greyAt({pts(kTop + 2), pts(kLeft + 2)}), 40);
}

TEST_F(BoxShapes, ClicksOutsideTheCurveMissAndJustInsideHitTheFrameOrTheContent) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.what);
        ItemObject* item = shapedBox(c);
        struct Probe {
            double inward;
            bool hit;
            int16_t part;
        };
        for (const Probe& p : {Probe{-2, false, kHitNothing}, Probe{2, true, kHitFrame}, Probe{10, true, kHitContent}}) {
            SCOPED_TRACE(p.inward);
            // The hit test takes the pixel's middle: the pixel whose middle is the point.
            const FixedPoint at = probe(item, p.inward);
            HitRecord hit{};
            hit.where = IntPoint{int16_t(std::lround(at.v / 65536.0 - 0.5)), int16_t(std::lround(at.h / 65536.0 - 0.5))};
            EXPECT_EQ(hitTestItem(nullptr, item, &hit, 0), p.hit);
            if (p.hit) {
                EXPECT_EQ(int16_t(hit.part), p.part);
            }
        }
    }
}

// The port's frame band (what the window's frame drawing and its redraws take) follows the
// curve too.
TEST_F(BoxShapes, ThePortsFrameRegionFollowsTheCurve) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.what);
        ItemObject* item = shapedBox(c);
        HRGN band = ItemGetFrameRegion(pts(1), item, nullptr);
        ASSERT_TRUE(band);
        const auto holds = [&](double inward) {
            const FixedPoint p = probe(item, inward);
            return PtInRegion(band, int32_t(std::floor(p.h / 65536.0)), int32_t(std::floor(p.v / 65536.0)));
        };
        EXPECT_FALSE(holds(-2.5));
        EXPECT_TRUE(holds(2.5));
        EXPECT_FALSE(holds(14));
        DeleteObject(band);
    }
}

// A frame wider than half the box fills the whole shape, and the band is still there;
// the corner outside the curve stays unpainted.
TEST_F(BoxShapes, AFrameWiderThanHalfTheBoxFillsTheShape) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.what);
        ItemObject* item = shapedBox(c);
        FrameFields f = frameFieldsOf(*item);
        f.frameWidth = pts(40);
        putFrameFields(item->geometry, f);
        const Drawn d = render(item);
        ASSERT_NE(d.image, nullptr);
        FixedMatrix m;
        ItemGetTransform(item, &m);
        EXPECT_LT(d.greyAt(transformPoint(pts((kTop + kBottom) / 2), pts((kLeft + kRight) / 2), &m)), 40);
        EXPECT_LT(d.greyAt(probe(item, 2.5)), 40);
        EXPECT_GT(d.greyAt(probe(item, -2.5)), 250);
        HRGN band = ItemGetFrameRegion(pts(1), item, nullptr);
        ASSERT_TRUE(band);
        DeleteObject(band);
    }
}

// The inset of a box's outline (its background's area, its frame's inner edge) asked for
// again is the offset of the rules in force at each asking: between format levels whose
// offsets differ, and after a try the user cancelled, the answer is the fresh offset.
TEST_F(BoxShapes, ARepeatedInsetIsTheOffsetOfTheRulesInForce) {
    ScopedGeometryFacts facts;
    bool levelsDiffer = false;
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.what);
        ItemObject* item = shapedBox(c);
        for (const int16_t level : {kTodaysFormatLevel, int16_t{4}, kTodaysFormatLevel, int16_t{4}}) {
            SCOPED_TRACE(level);
            facts.level = level;
            EXPECT_EQ(inset(item, pts(kFrame)), offset(item, pts(kFrame)));
        }
        facts.level = 4;
        const std::vector<uint8_t> older = offset(item, pts(kFrame));
        facts.level = kTodaysFormatLevel;
        levelsDiffer |= older != offset(item, pts(kFrame));
        facts.cancel = -27;  // the user cancelled
        inset(item, pts(3));
        facts.cancel = noErr;
        EXPECT_EQ(inset(item, pts(3)), offset(item, pts(3))) << "after a cancelled inset";
    }
    EXPECT_TRUE(levelsDiffer) << "the two levels offset some outline apart";
}

// The inset asked for again after each change to the item, and of more items than are
// remembered in turn (two documents' among them): always the offset of the item as it is.
TEST_F(BoxShapes, AnInsetAfterTheItemChangesIsTheOffsetOfItsNewOutline) {
    ItemObject* item = shapedBox(kShapes[0]);
    struct Change {
        const char* what;
        void (*apply)(ItemObject&);
    };
    const Change changes[] = {
        {"as made", [](ItemObject&) {}},
        {"moved", [](ItemObject& i) { i.outline[0] += pts(7), i.outline[2] += pts(7); }},
        {"resized", [](ItemObject& i) { i.outline[3] += pts(25); }},
        {"corners made larger", [](ItemObject& i) { i.outline[4] = pts(50); }},
        {"made an oval", [](ItemObject& i) { i.shapeCode = 9; }},
        {"turned", [](ItemObject& i) { i.rotation = pts(30); }},
        {"made bevelled", [](ItemObject& i) { i.shapeCode = 8, i.rotation = 0; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = inset(item, pts(kFrame));
        c.apply(*item);
        const std::vector<uint8_t> now = inset(item, pts(kFrame));
        EXPECT_EQ(now, offset(item, pts(kFrame)));
        if (c.apply != changes[0].apply) {
            EXPECT_NE(now, before) << "the change moves the inset";
        }
        for (const double d : {kFrame, 3.0, -4.0, kFrame}) EXPECT_EQ(inset(item, pts(d)), offset(item, pts(d))) << d;
    }
    // Six boxes asked for in turn, twice: more than the four remembered.
    std::vector<ItemObject*> boxes;
    for (int k = 0; k < 6; ++k) {
        boxes.push_back(shapedBox(kShapes[k % 5]));
        boxes.back()->outline[3] += pts(10 * k);
    }
    for (int round = 0; round < 2; ++round)
        for (ItemObject* b : boxes) EXPECT_EQ(inset(b, pts(kFrame)), offset(b, pts(kFrame)));
    // An item of another document, the same box in the same place: the same inset.
    DocumentTable& table = documentTable();
    const DocumentIndex second = table.allocateDocumentSlot(nullptr, 0, 0);
    ASSERT_GE(second, 0);
    table.documentAtIndex(second)->documentId = table.assignDocumentId(second);
    initDocumentRecord(*table.documentAtIndex(second));
    auto twin = std::make_unique<ItemObject>(kItemPlain, table.documentAtIndex(second)->documentId);
    twin->shapeCode = item->shapeCode;
    std::copy_n(item->outline, 5, twin->outline);
    twin->rotation = item->rotation;
    EXPECT_EQ(inset(twin.get(), pts(kFrame)), inset(item, pts(kFrame)));
    EXPECT_EQ(inset(twin.get(), pts(kFrame)), offset(item, pts(kFrame)));
}

// The outline's points: curves follow their arcs within a hundredth of a point, and a box
// near the coordinate limit with the largest corner size stays within its bounds and a
// bounded point count; boxes of no width or height answer a shape.
TEST_F(BoxShapes, CurvesKeepCloseToTheArcAndBoundedInPoints) {
    const auto onlyContour = [](ShapeHandle s) { return s && contourCount(s) == 1 ? shapeContour(s, 0) : nullptr; };
    {
        // A circle of radius 100: every chord's middle within 0.01 pt of the circle.
        ItemObject* item = box(rectPts(0, 0, 200, 200), kItemPlain);
        item->shapeCode = 9;
        ShapeHandle s = itemOutlineShape(*item);
        const ShapeContour* c = onlyContour(s);
        ASSERT_TRUE(c);
        const int n = contourPointCount(c);
        const FixedPoint* p = contourPoints(c);
        double worst = 0;
        for (int i = 0; i + 1 < n; ++i) {
            const double v = (p[i].v + p[i + 1].v) / 2 / 65536.0 - 100, h = (p[i].h + p[i + 1].h) / 2 / 65536.0 - 100;
            worst = std::max(worst, 100 - std::hypot(v, h));
        }
        EXPECT_LT(worst, 0.0101);
        disposeHandleRef(&s);
    }
    for (uint16_t code : {6, 7, 8, 9}) {
        SCOPED_TRACE(code);
        const FixedRect huge{-32000 * 65536, -32000 * 65536, 32000 * 65536, 32000 * 65536};
        ItemObject* item = box(huge, kItemPlain);
        item->shapeCode = code;
        item->outline[4] = 0x7FFFFFFF;
        ShapeHandle s = itemOutlineShape(*item);
        const ShapeContour* c = onlyContour(s);
        ASSERT_TRUE(c);
        EXPECT_LE(contourPointCount(c), 4 * 257 + 1);
        FixedRect b{};
        shapeBounds(s, &b);
        EXPECT_GE(b.top, huge.top);
        EXPECT_GE(b.left, huge.left);
        EXPECT_LE(b.bottom, huge.bottom);
        EXPECT_LE(b.right, huge.right);
        disposeHandleRef(&s);
        HitRecord hit{};
        hit.where = IntPoint{0, 0};
        EXPECT_TRUE(hitTestItem(nullptr, item, &hit, 0)) << "its middle";
        for (const FixedRect& flat : {rectPts(10, 10, 10, 50), rectPts(10, 10, 50, 10)}) {
            setOutline(*item, flat);
            item->outline[4] = pts(10);
            s = ItemGetOutline(item);
            EXPECT_TRUE(s);
            disposeHandleRef(&s);
        }
    }
}

}  // namespace

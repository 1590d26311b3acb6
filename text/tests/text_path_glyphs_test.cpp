// Text along a path: the cursor walking a path by arc length, the glyph matrix for each
// setting of the path, the glyph records a drawing keeps (appended once however often the
// box is drawn) and the shapes and regions of a range read back from them, and the text
// of line and curve boxes drawn through a render device into PNG.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "document/layout_view.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/shape_system_region.h"
#include "items/item_geometry.h"
#include "items/line_frame_geometry.h"
#include "items/render_devices.h"
#include "text/drawing/glyph_runs.h"
#include "text/drawing/text_box_lines.h"
#include "text/drawing/text_lines.h"
#include "text/drawing/text_path_glyphs.h"
#include "text/editing/text_positions.h"
#include "text/tests/glyph_sheet.h"
#include "text/tests/text_line_fixture.h"
#include "text/text_outlines.h"
#include "toolbox/regions.h"

namespace {

constexpr Fixed pts(double v) { return Fixed(std::lround(v * 65536.0)); }
double inPoints(Fixed v) { return v / 65536.0; }

// A Bezier contour of the cubic segments given by their four points each (shared anchors).
ShapeHandle bezierPath(std::initializer_list<std::array<FixedPoint, 4>> segments) {
    const int16_t n = int16_t(3 * segments.size() + 3);
    ShapeHandle s = newOneContourShape(n);
    ShapeContour* c = shapeContour(s, 0);
    c->flags |= kContourBezier;
    FixedPoint* p = contourPoints(c);
    int i = 0;
    for (const auto& seg : segments) {
        if (i == 0) p[0] = seg[0], p[1] = seg[0];
        p[3 * i + 2] = seg[1], p[3 * i + 3] = seg[2], p[3 * i + 4] = seg[3];
        ++i;
    }
    p[n - 1] = p[n - 2];
    return s;
}

// A straight piece from a to b as a cubic with its handles at the thirds.
std::array<FixedPoint, 4> straight(FixedPoint a, FixedPoint b) {
    return {a, FixedPoint{a.v + (b.v - a.v) / 3, a.h + (b.h - a.h) / 3},
            FixedPoint{a.v + 2 * (b.v - a.v) / 3, a.h + 2 * (b.h - a.h) / 3}, b};
}

// A half circle of radius 80 about (100, 120), over the top from left to right.
ShapeHandle halfCircle() {
    const double k = 0.5523 * 80;
    return bezierPath({{FixedPoint{pts(120), pts(20)}, FixedPoint{pts(120 - k), pts(20)},
                        FixedPoint{pts(40), pts(100 - k)}, FixedPoint{pts(40), pts(100)}},
                       {FixedPoint{pts(40), pts(100)}, FixedPoint{pts(40), pts(100 + k)},
                        FixedPoint{pts(120 - k), pts(180)}, FixedPoint{pts(120), pts(180)}}});
}

class TextPaths : public TextLineFixture {
protected:
    void SetUp() override {
        TextLineFixture::SetUp();
        resetTextDrawingState();
    }
    void TearDown() override {
        if (box && box->shapeCode == 3) {
            ShapeHandle s = itemShapeHandle(*box);
            box->outline[0] = 0;
            HandleDispose(s);
        }
        resetTextDrawingState();
        TextLineFixture::TearDown();
    }
    // A box on a straight line from a to b showing the text on one line.
    void makeLineBox(std::u16string_view text, FixedPoint a, FixedPoint b) {
        makeBox(text, 0, 0, 600, 20);
        inkText();
        box->shapeCode = 1;
        setItemAnchorPoints(*box, a, b);
        addLine(0, story->characterCount(), 0);
    }
    // A box on the Bezier path.
    void makeCurveBox(std::u16string_view text, ShapeHandle path) {
        makeBox(text, 0, 0, 600, 20);
        inkText();
        box->shapeCode = 3;
        box->outline[0] = int32_t(path.ref());
        addLine(0, story->characterCount(), 0);
    }
    // The box drawn at twice its size through a render device, within a clip of the image
    // when one is given.
    std::unique_ptr<ImageSurface> draw(int width, int height, const CanvasRect* clip = nullptr,
                                       int16_t target = kDrawForScreen) {
        std::unique_ptr<ImageSurface> image = ImageSurface::create(width, height);
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        LayoutView layoutView(-1);
        layoutView.setViewScale(2 * kFixedOne);
        LayoutView* viewPointer = &layoutView;
        RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
        EXPECT_NE(device, nullptr);
        if (!device) return image;
        DrawingTargetScope scope(target);
        if (clip) device->deviceCanvas()->clipRect(*clip);
        device->deviceCanvas()->scale(2, 2);
        drawTextBoxLines(box.get(), *device);
        deleteRenderDevice(&device);
        return image;
    }
    // Dark pixels within a square of the image around (h, v) points (at twice the size).
    static int64_t inkNear(const Raster& r, double h, double v, int radius) {
        int64_t n = 0;
        const int cx = int(2 * h), cy = int(2 * v);
        for (int y = std::max(cy - radius, 0); y < std::min(cy + radius, r.height()); ++y)
            for (int x = std::max(cx - radius, 0); x < std::min(cx + radius, r.width()); ++x)
                n += (r.rgb(x, y) & 0xFF) < 0x80;
        return n;
    }
    static int64_t inked(const Raster& r) { return inkNear(r, r.width() / 4.0, r.height() / 4.0, 1 << 20); }
};

TEST_F(TextPaths, TheCursorWalksAPathByArcLength) {
    ShapeHandle path = bezierPath({straight({0, 0}, {0, pts(300)}), straight({0, pts(300)}, {pts(400), pts(300)})});
    makeCurveBox(u"x", path);
    PathCursor cursor;
    ASSERT_TRUE(resetPathCursor(&cursor, box.get()));
    EXPECT_EQ(cursor.contour, 0);
    struct Case {
        double distance;
        uint16_t segment;
        double t;
        double start;
    } cases[] = {
        {0, 0, 0, 0}, {150, 0, 0.5, 0}, {300, 0, 1.0, 0}, {500, 1, 0.5, 300}, {700, 1, 1.0, 300},
        // Past the end: the last segment at its end.
        {5000, 1, 1.0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        ASSERT_TRUE(resetPathCursor(&cursor, box.get()));
        seekPathCursor(&cursor, pts(c.distance));
        EXPECT_EQ(cursor.segment, c.segment);
        EXPECT_NEAR(cursor.t / 65536.0, c.t, 0.002);
        EXPECT_NEAR(inPoints(cursor.startDistance), c.start, 0.05);
    }
    // Seeking on from where the cursor stands gives what a fresh walk gives.
    ASSERT_TRUE(resetPathCursor(&cursor, box.get()));
    seekPathCursor(&cursor, pts(150));
    seekPathCursor(&cursor, pts(500));
    EXPECT_EQ(cursor.segment, 1);
    EXPECT_NEAR(cursor.t / 65536.0, 0.5, 0.002);

    // The glyph at 500 stands on the second piece, turned with it (running down the page).
    FixedMatrix m = kIdentityMatrix;
    ASSERT_TRUE(placeGlyphOnPathDefault(box.get(), pts(500), &m));
    const FixedPoint centre = transformPoint(0, pts(500), &m);
    EXPECT_NEAR(inPoints(centre.v), 200, 0.05);
    EXPECT_NEAR(inPoints(centre.h), 300, 0.05);
    EXPECT_NEAR(m.a / 65536.0, 0, 1e-3);
    EXPECT_NEAR(m.b / 65536.0, 1, 1e-3);
    // Beyond the end the last direction runs on.
    m = kIdentityMatrix;
    ASSERT_TRUE(placeGlyphOnPathDefault(box.get(), pts(750), &m));
    const FixedPoint beyond = transformPoint(0, pts(750), &m);
    EXPECT_NEAR(inPoints(beyond.v), 450, 0.1);
    EXPECT_NEAR(inPoints(beyond.h), 300, 0.1);
}

// A path without a segment, and distances at the edges of the 16.16 range, place glyphs
// without walking off the path's points.
TEST_F(TextPaths, DegeneratePathsAndDistancesAtTheEdges) {
    ShapeHandle point = newOneContourShape(3);
    ShapeContour* c = shapeContour(point, 0);
    c->flags |= kContourBezier;
    FixedPoint* p = contourPoints(c);
    p[0] = p[1] = p[2] = {pts(50), pts(50)};
    makeCurveBox(u"x", point);
    for (Fixed d : {Fixed(0), pts(10), Fixed(INT32_MAX), Fixed(INT32_MIN)}) {
        SCOPED_TRACE(d);
        PathCursor cursor;
        ASSERT_TRUE(resetPathCursor(&cursor, box.get()));
        seekPathCursor(&cursor, d);
        EXPECT_EQ(cursor.segment, 0);
        FixedMatrix m = kIdentityMatrix;
        ASSERT_TRUE(placeGlyphOnPathDefault(box.get(), d, &m));
        EXPECT_EQ(m.a, kFixedOne) << "no direction: level";
    }
    EXPECT_FALSE(pathTextShape(box.get(), 0, 0));
    EXPECT_EQ(draw(100, 100)->raster().width(), 100);

    // The largest distances on a real path hold at the ends of the 16.16 range, never wrap.
    ShapeHandle path = bezierPath({straight({0, 0}, {0, pts(300)})});
    TextBoxItem other;
    other.shapeCode = 3;
    other.outline[0] = int32_t(path.ref());
    FixedMatrix m = kIdentityMatrix;
    ASSERT_TRUE(placeGlyphOnPathDefault(&other, Fixed(INT32_MAX), &m));
    EXPECT_GT(transformPoint(0, Fixed(INT32_MAX), &m).h, pts(299));
    m = kIdentityMatrix;
    ASSERT_TRUE(placeGlyphOnPathDefault(&other, Fixed(INT32_MIN), &m));
    EXPECT_LT(transformPoint(0, Fixed(INT32_MIN), &m).h, pts(1));
    ShapeHandle band = pathBandShape(&other, Fixed(INT32_MIN), Fixed(INT32_MAX), -pts(10), pts(3));
    EXPECT_TRUE(band);
    HandleDispose(band);
    EXPECT_FALSE(pathBandShape(&other, pts(5), pts(5), 0, pts(3))) << "an empty band";
    other.outline[0] = 0;
    HandleDispose(path);
}

TEST_F(TextPaths, TheGlyphMatrixFollowsEachSettingOfThePath) {
    // A line running down and to the right at 45 degrees, from (10, 10).
    makeLineBox(u"x", {pts(10), pts(10)}, {pts(110), pts(110)});
    const double r = std::sqrt(0.5);
    // The placement 50 points along the line with the settings.
    auto matrixAt50 = [this](const TextPathSettings& settings) {
        PathCursor cursor;
        FixedMatrix m = kIdentityMatrix;
        if (resetPathCursor(&cursor, box.get())) glyphMatrixOnPath(&cursor, pts(50), &m, 1, kPathAllOptions, &settings);
        return m;
    };
    struct Case {
        bool orientation, skew;
        double a, b, c, d;
    } cases[] = {
        {true, true, r, r, -r, r},   // turned with the path
        {false, true, 1, 0, -r, r},  // level, verticals across the path
        {true, false, r, r, 0, 1},   // turned, verticals upright
        {false, false, 1, 0, 0, 1},  // level and upright: only moved along
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << c.skew);
        TextPathSettings settings;
        settings.pathOrientation = c.orientation, settings.pathSkewMode = c.skew;
        const FixedMatrix m = matrixAt50(settings);
        EXPECT_NEAR(m.a / 65536.0, c.a, 1e-4);
        EXPECT_NEAR(m.b / 65536.0, c.b, 1e-4);
        EXPECT_NEAR(m.c / 65536.0, c.c, 1e-4);
        EXPECT_NEAR(m.d / 65536.0, c.d, 1e-4);
        // The glyph's centre on the baseline lies on the path, 50 points along it.
        const FixedPoint p = transformPoint(0, pts(50), &m);
        EXPECT_NEAR(inPoints(p.v), 10 + 50 * r, 0.01);
        EXPECT_NEAR(inPoints(p.h), 10 + 50 * r, 0.01);
    }
    // The flip runs the line from its other end; without the options nothing moves or turns.
    TextPathSettings flipped;
    flipped.pathFlipFlag = true;
    PathCursor cursor;
    ASSERT_TRUE(resetPathCursor(&cursor, box.get()));
    FixedMatrix m = kIdentityMatrix;
    glyphMatrixOnPath(&cursor, 0, &m, 1, kPathAllOptions, &flipped);
    EXPECT_EQ(transformPoint(0, 0, &m), (FixedPoint{pts(110), pts(110)}));
    m = kIdentityMatrix;
    glyphMatrixOnPath(&cursor, pts(50), &m, 1, 0, &flipped);
    EXPECT_EQ(m.kind, kMatrixIdentity);

    // Text alignment: the height of the first line that lies on the path (12 points of
    // DejaVu: ascent 12, descent 3); a linked box takes the ascent.
    const double ascent = inPoints(box->lines.line(0)->baseline - box->lines.line(0)->top);
    const double descent = inPoints(box->lines.line(0)->bottom - box->lines.line(0)->baseline);
    for (auto [alignment, onPath] : {std::pair{0, 0.0}, {1, (ascent + descent) / 2}, {2, ascent}, {3, ascent + descent}}) {
        SCOPED_TRACE(alignment);
        TextPathSettings s;
        s.pathTextAlignment = uint8_t(alignment);
        m = matrixAt50(s);
        const FixedPoint p = transformPoint(pts(onPath), pts(50), &m);
        EXPECT_NEAR(inPoints(p.v), 10 + 50 * r, 0.01);
        EXPECT_NEAR(inPoints(p.h), 10 + 50 * r, 0.01);
    }
    // Line alignment: half the line's width to one side of its stroke or the other.
    FrameFields frame = frameFieldsOf(*box);
    frame.frameWidth = pts(4);
    putFrameFields(box->geometry, frame);
    for (auto [alignment, side] : {std::pair{0, -1.0}, {1, 0.0}, {2, 1.0}}) {
        SCOPED_TRACE(alignment);
        TextPathSettings s;
        s.pathLineAlignment = uint8_t(alignment);
        m = matrixAt50(s);
        const FixedPoint p = transformPoint(0, pts(50), &m);
        // Across the line (its normal to the right of travel points down and left).
        EXPECT_NEAR(inPoints(p.v), 10 + 50 * r + side * 2 * r, 0.01);
        EXPECT_NEAR(inPoints(p.h), 10 + 50 * r - side * 2 * r, 0.01);
    }
}

TEST_F(TextPaths, AShortLineRunsLevel) {
    makeLineBox(u"x", {pts(10), pts(10)}, {FixedPoint{pts(10) + 16, pts(10)}});
    FixedMatrix m = kIdentityMatrix;
    ASSERT_TRUE(placeGlyphOnPathDefault(box.get(), pts(5), &m));
    EXPECT_EQ(m.a, kFixedOne);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(transformPoint(0, pts(5), &m), (FixedPoint{pts(10), pts(15)}));
    EXPECT_EQ(apiPlaceGlyphOnPath(nullptr, 0, &m), 4);
    EXPECT_EQ(apiPlaceGlyphOnPath(box.get(), 0, nullptr), 6);
    EXPECT_EQ(apiPlaceGlyphOnPath(box.get(), pts(5), &m), 0);

    // The caller's matrix follows the placement: a page scaled twice and moved by
    // (v 1, h 2) holds the glyph's centre at twice the path's point, moved.
    FixedMatrix scaled, moved;
    scalingMatrix(2 * kFixedOne, 2 * kFixedOne, &scaled);
    translationMatrix(pts(2), pts(1), &moved);
    concatMatrices(&scaled, &moved, &m);
    EXPECT_EQ(apiPlaceGlyphOnPath(box.get(), pts(5), &m), 0);
    EXPECT_EQ(transformPoint(0, pts(5), &m), (FixedPoint{pts(21), pts(32)}));
    EXPECT_EQ(transformPoint(-pts(4), pts(5), &m), (FixedPoint{pts(13), pts(32)})) << "above the baseline, scaled";
}

// The glyphs of a box drawn along a line and along a curve, each one recorded once
// however often the box is drawn; the drawing is compared with the reference images.
TEST_F(TextPaths, TextIsDrawnAlongItsPathAndRecordedOnce) {
    // A line rising at 30 degrees from (20, 140) to the right.
    const double turn = 30 * 3.14159265358979 / 180;
    makeLineBox(u"Along the line", {pts(140), pts(20)}, {pts(140 - 200 * std::sin(turn)), pts(20 + 200 * std::cos(turn))});
    // One record for each glyph drawn: the spaces draw none.
    const int32_t glyphs = box->lines.line(0)->itemCount - 2;
    std::unique_ptr<ImageSurface> first = draw(440, 320);
    ASSERT_EQ(box->pathGlyphs.count(), glyphs);
    EXPECT_EQ(box->pathGlyphs.readCursor, glyphs);
    std::unique_ptr<ImageSurface> second = draw(440, 320);
    EXPECT_EQ(box->pathGlyphs.count(), glyphs) << "nothing appended the second time";
    bool same = true;
    for (int32_t y = 0; y < 320; ++y)
        for (int32_t x = 0; x < 440; ++x) same = same && first->raster().rgb(x, y) == second->raster().rgb(x, y);
    EXPECT_TRUE(same) << "the second drawing is the first";
    expectMatchesGlyphReference(first->raster(), "text_path_line.png");
    // Ink along the line and none where the level line would have put it.
    EXPECT_GT(inkNear(first->raster(), 20 + 40 * std::cos(turn), 140 - 40 * std::sin(turn) - 4, 12), 10);
    EXPECT_EQ(inkNear(first->raster(), 100, 136, 12), 0);

    // Each record: the glyph's centre, advance, heights and story position.
    Fixed pen = 0;
    size_t next = 0;
    for (int32_t k = 0; k < box->lines.line(0)->itemCount; ++k) {
        SCOPED_TRACE(k);
        const Fixed advance = box->lines.metricAt(k)->advance;
        if (story->characterAt(k) != ' ') {
            ASSERT_LT(next, box->pathGlyphs.records.size());
            const PathGlyphRecord& r = box->pathGlyphs.records[next++];
            EXPECT_EQ(r.position, k);
            EXPECT_EQ(r.advance, advance);
            EXPECT_NEAR(r.distance, pen + advance / 2, 2);
            EXPECT_EQ(r.ascent, box->lines.line(0)->baseline - box->lines.line(0)->top);
            EXPECT_EQ(r.contour, -1);
        }
        pen += advance;
    }
    // A new layout drops the records at the next drawing.
    box->lines.metricAt(0)->advance += pts(5);
    draw(440, 320);
    EXPECT_EQ(box->pathGlyphs.count(), glyphs);
    EXPECT_NEAR(box->pathGlyphs.records[1].distance - box->pathGlyphs.records[0].distance,
                (box->lines.metricAt(0)->advance + box->lines.metricAt(1)->advance) / 2, 2);
}

TEST_F(TextPaths, TextFollowsACurve) {
    ShapeHandle path = halfCircle();
    makeCurveBox(u"Round the bend we go", path);
    std::unique_ptr<ImageSurface> image = draw(400, 280);
    expectMatchesGlyphReference(image->raster(), "text_path_curve.png");
    EXPECT_EQ(box->pathGlyphs.count(), box->lines.line(0)->itemCount - 4) << "the spaces draw no glyphs";
    EXPECT_GE(box->pathGlyphs.records.back().segment, 1) << "the last glyphs on the second piece";
    // Ink just outside the circle's top, none at its centre.
    EXPECT_GT(inkNear(image->raster(), 100, 36, 10), 10);
    EXPECT_EQ(inkNear(image->raster(), 100, 110, 20), 0);
}

// Underlines bend with the path in short pieces, and a shadow lies under each glyph
// without a record of its own.
TEST_F(TextPaths, UnderlinesAndShadowsFollowThePath) {
    ShapeHandle path = halfCircle();
    makeCurveBox(u"Underlined and shadowed", path);
    ASSERT_EQ(story->applyCharacterAttribute(0, 10, kCharacterStyleFlags, kStyleUnderline, nullptr, 0), 0);
    ASSERT_EQ(story->applyCharacterAttribute(15, 23, kCharacterStyleFlags, kStyleShadow, nullptr, 0), 0);
    std::unique_ptr<ImageSurface> image = draw(400, 280);
    expectMatchesGlyphReference(image->raster(), "text_path_decorations.png");
    EXPECT_EQ(box->pathGlyphs.count(), box->lines.line(0)->itemCount - 2);
    for (size_t i = 1; i < box->pathGlyphs.records.size(); ++i)
        EXPECT_GT(box->pathGlyphs.records[i].position, box->pathGlyphs.records[i - 1].position);
}

// On the screen, glyphs that lie above or below the clip are left out of the fill: each
// glyph along the curve is turned its own way, and its shadow lies apart from it, yet bands
// and boxes of the image show the pixels the same clip shows off the screen.
TEST_F(TextPaths, GlyphsAlongACurveLeftOutsideTheClipChangeNoPixelWithin) {
    ShapeHandle path = halfCircle();
    makeCurveBox(u"Underlined and shadowed all round", path);
    ASSERT_EQ(story->applyCharacterAttribute(0, 10, kCharacterStyleFlags, kStyleUnderline, nullptr, 0), 0);
    ASSERT_EQ(story->applyCharacterAttribute(11, 33, kCharacterStyleFlags, kStyleShadow, nullptr, 0), 0);
    const CanvasRect clips[] = {
        {0, 60.5, 400, 63.5},      // a thin band across the curve's top
        {0, 150, 400, 151},        // a band one pixel high across its sides
        {30, 100.2, 90.7, 180.9},  // a box on the left side
        {300, 0, 340, 280},        // a strip down the right side
    };
    int64_t inkedWithin = 0;
    for (const CanvasRect& clip : clips) {
        SCOPED_TRACE(clip.top);
        const std::unique_ptr<ImageSurface> whole = draw(400, 280, &clip, kDrawOffscreen);
        const std::unique_ptr<ImageSurface> part = draw(400, 280, &clip, kDrawForScreen);
        int64_t differ = 0;
        for (int32_t y = 0; y < 280; ++y)
            for (int32_t x = 0; x < 400; ++x) differ += whole->raster().rgb(x, y) != part->raster().rgb(x, y);
        EXPECT_EQ(differ, 0);
        inkedWithin += inked(whole->raster());
    }
    EXPECT_GT(inkedWithin, 50) << "the clips show text";
}

// The shape of a range read from the records covers its glyphs and no others; without
// records the band of the range is laid along the path; an empty range has none.
TEST_F(TextPaths, ARangesShapeComesFromItsGlyphRecords) {
    makeLineBox(u"Range of glyphs", {pts(100), pts(20)}, {pts(100), pts(320)});
    EXPECT_FALSE(pathTextShape(box.get(), 3, 3));
    EXPECT_EQ(apiTextRangeRegion(box.get(), 4, 4), HRGN(0));
    EXPECT_EQ(apiTextRangeRegion(box.get(), 200, 300), HRGN(0)) << "clamped to the line: empty";

    auto covers = [](ShapeHandle s, double v, double h) {
        const HRGN r = shapeToWindingRegion(nullptr, s);
        const bool in = PtInRegion(r, int32_t(h), int32_t(v));
        DeleteObject(r);
        return in;
    };
    // Before the first drawing: the band from the range's first entry to its last.
    ShapeHandle band = pathTextShape(box.get(), 0, 5);
    ASSERT_TRUE(band);
    Fixed x5 = 0;
    for (int32_t k = 0; k < 5; ++k) x5 += box->lines.metricAt(k)->advance;
    EXPECT_TRUE(covers(band, 96, 21));
    EXPECT_TRUE(covers(band, 96, 20 + inPoints(x5) - 1));
    EXPECT_FALSE(covers(band, 96, 20 + inPoints(x5) + 2));
    EXPECT_FALSE(covers(band, 80, 22)) << "above the line's top";
    HandleDispose(band);
    // The text area's outline is the band of the whole line along the path.
    ShapeHandle area = textAreaOutline(box.get(), FixedRect{});
    ASSERT_TRUE(area);
    EXPECT_TRUE(covers(area, 96, 21));
    EXPECT_TRUE(covers(area, 101, 318));
    EXPECT_FALSE(covers(area, 110, 100)) << "below the line's bottom";
    HandleDispose(area);

    draw(700, 240);
    ShapeHandle shape = pathTextShape(box.get(), 6, 8);
    ASSERT_TRUE(shape);
    Fixed x6 = 0;
    for (int32_t k = 0; k < 6; ++k) x6 += box->lines.metricAt(k)->advance;
    const double from = 20 + inPoints(x6), to = from + inPoints(box->lines.metricAt(6)->advance + box->lines.metricAt(7)->advance);
    EXPECT_TRUE(covers(shape, 95, from + 1));
    EXPECT_TRUE(covers(shape, 95, to - 1));
    EXPECT_FALSE(covers(shape, 95, from - 2));
    EXPECT_FALSE(covers(shape, 95, to + 2));
    HandleDispose(shape);
    const HRGN region = apiTextRangeRegion(box.get(), 6, 8);
    ASSERT_NE(region, HRGN(0));
    EXPECT_TRUE(PtInRegion(region, int32_t(from + 1), 95));
    EXPECT_FALSE(PtInRegion(region, int32_t(to + 2), 95));
    DeleteObject(region);
}

// The table starts with room for 100 records and grows by 50 whenever the count plus 2
// reaches its room; a second pass over the same glyphs appends none.
TEST_F(TextPaths, TheGlyphTableGrowsByFifty) {
    makeLineBox(u"x", {pts(100), pts(20)}, {pts(100), pts(320)});
    beginPathDrawing(box.get());
    EXPECT_FALSE(box->pathGlyphs.exists());
    struct Step {
        int32_t records, room;
    } steps[] = {{1, 100}, {97, 100}, {98, 100}, {99, 150}, {148, 150}, {149, 200}};
    int32_t made = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.records);
        for (; made < step.records; ++made) EXPECT_TRUE(recordPathGlyph(box.get(), pts(2), -1, pts(2) * made + pts(1), false));
        EXPECT_EQ(box->pathGlyphs.count(), step.records);
        EXPECT_EQ(box->pathGlyphs.room, step.room);
    }
    EXPECT_EQ(box->pathGlyphs.records.back().position, 0) << "a glyph of no entry";
    beginPathDrawing(box.get());
    for (int32_t k = 0; k < made; ++k) EXPECT_FALSE(recordPathGlyph(box.get(), pts(2), -1, pts(2) * k + pts(1), false));
    EXPECT_EQ(box->pathGlyphs.count(), made);
    EXPECT_EQ(pathDrawingState().penDistance, pts(2) * made);
}

// A box whose text starts within its story (a later box of a chain) covers the story
// positions of its own line.
TEST_F(TextPaths, ARangeOfALaterBoxIsInStoryPositions) {
    makeBox(u"Range of glyphs", 0, 0, 600, 20);
    inkText();
    box->shapeCode = 1;
    setItemAnchorPoints(*box, {pts(100), pts(20)}, {pts(100), pts(320)});
    box->lines.settingWord = 6;
    box->lines.lineAt(addLine(6, 15, 0))->position = 0;
    for (bool drawn : {false, true}) {
        SCOPED_TRACE(drawn);
        if (drawn) draw(700, 240);
        const HRGN region = apiTextRangeRegion(box.get(), 12, 14);
        ASSERT_NE(region, HRGN(0)) << "the line's glyphs 12 and 13";
        Fixed x12 = 0;
        for (int32_t k = 0; k < 6; ++k) x12 += box->lines.metricAt(k)->advance;
        EXPECT_TRUE(PtInRegion(region, int32_t(20 + inPoints(x12) + 2), 95));
        EXPECT_FALSE(PtInRegion(region, int32_t(20 + inPoints(x12) - 2), 95));
        DeleteObject(region);
        EXPECT_EQ(apiTextRangeRegion(box.get(), 0, 6), HRGN(0)) << "before the box's text";
        const HRGN all = apiTextRangeRegion(box.get(), 0, 100);
        ASSERT_NE(all, HRGN(0)) << "clamped to the line";
        DeleteObject(all);
    }
}

// The outline of a character on a path (the glyph records of text converted to boxes
// and of exports) stands where the drawing puts the glyph.
TEST_F(TextPaths, OutlinesStandWhereTheDrawingPutsTheGlyph) {
    makeLineBox(u"Outlined", {pts(100), pts(20)}, {pts(20), pts(120)});
    draw(300, 240);
    for (int32_t k : {0, 3, 7}) {
        SCOPED_TRACE(k);
        Fixed origin[2] = {0, 0};
        ASSERT_EQ(characterPlacement(box.get(), k, origin, nullptr), 0);
        FixedMatrix outline;
        ASSERT_TRUE(glyphMatrixOnPath(box.get(), k, origin, &outline));
        const Fixed half = box->lines.metricAt(k)->advance / 2;
        const FixedPoint a = transformPoint(origin[0], origin[1] + half, &outline);
        FixedMatrix drawn = kIdentityMatrix;
        ASSERT_TRUE(placeGlyphOnPathDefault(box.get(), box->pathGlyphs.records[size_t(k)].distance, &drawn));
        const FixedPoint b = transformPoint(0, box->pathGlyphs.records[size_t(k)].distance, &drawn);
        EXPECT_NEAR(inPoints(a.v), inPoints(b.v), 0.01);
        EXPECT_NEAR(inPoints(a.h), inPoints(b.h), 0.01);
    }
}

// A path of two contours carries its text on from the first to the second, and a point
// on a glyph of either gives back that glyph's distance, as the caret's hit test wants it.
TEST_F(TextPaths, HitTestsFindGlyphsOnEveryContour) {
    ShapeHandle path = makeShape({{{pt(100, 20), pt(100, 60)}}, {{pt(200, 20), pt(200, 400)}}});
    makeCurveBox(u"Two contours of text", path);
    draw(440, 440);
    ASSERT_GT(box->pathGlyphs.count(), 4);
    int onSecond = 0;
    for (const PathGlyphRecord& r : box->pathGlyphs.records) {
        SCOPED_TRACE(r.position);
        FixedMatrix m = kIdentityMatrix;
        ASSERT_TRUE(placeGlyphOnPathDefault(box.get(), r.distance, &m));
        // A point 3 points above the glyph's centre on the baseline.
        const FixedPoint p = transformPoint(-pts(3), r.distance, &m);
        onSecond += r.contour == 1;
        EXPECT_NEAR(inPoints(pathPositionOfPoint(box.get(), p)), inPoints(r.distance), 0.5);
    }
    EXPECT_GT(onSecond, 2);
    EXPECT_EQ(pathPositionOfPoint(box.get(), pt(0, 0)), 0) << "before the start: the start";
}

}  // namespace

/*
 * Checks how shapes and paths become PostScript, first as exact text and then as printed pixels.
 * shapeOf packs contours into a shape block, and pathText returns what psWriteShapePath writes for
 * it on a stream of its own. For the printed checks, a fill is captured as page text, printedPage
 * wraps it in a small program for Ghostscript, and the pixels are compared with a geometric inside
 * test. The output stream, the drawing state, the port and the error word are shared, so the tests
 * reset them or put them back.
 */
#include "output/shape_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "geometry/point_in_shape.h"
#include "geometry/shape_handle.h"
#include "output/ps_draw_procs.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "output/tests/ghostscript_run.h"
#include "resources/tests/program_resources.h"
#include "toolbox/path_object.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// One point in 16.16 fixed point.
constexpr Fixed kPt = 0x10000;

// A shape of the contours as the shape block lays them out.
struct TestContour {
    // When set, the points come in threes: incoming control, anchor, outgoing control. Otherwise
    // each point is a corner. A closed contour repeats its first point or triple at the end.
    bool bezier;
    std::vector<FixedPoint> points;
};
// The block is the header, a table of one 4-byte offset per contour, then each contour's head
// followed by its points. A first pass adds up the size and a second fills the block in. The
// caller disposes of the handle.
ShapeHandle shapeOf(const std::vector<TestContour>& contours) {
    int32_t size = kShapeHeaderSize + 4 * int32_t(contours.size());
    for (const TestContour& c : contours) size += kContourHeadSize + int32_t(c.points.size() * sizeof(FixedPoint));
    ShapeHandle s = HandleNewClear(size);
    ShapeHeader header{};
    header.contourCount = int16_t(contours.size());
    std::memcpy(*s, &header, sizeof header);
    int32_t at = kShapeHeaderSize + 4 * int32_t(contours.size());
    for (size_t i = 0; i < contours.size(); ++i) {
        // Offsets count from the start of the block. The first is the header plus the table, and
        // each later one adds the head and points of the contour before it.
        setContourOffset(*s, int(i), at);
        ShapeContour head{};
        head.flags = contours[i].bezier ? kContourBezier : 0;
        head.pointCount = int16_t(contours[i].points.size());
        // Copied as bytes, so the place in the block needs no particular alignment.
        std::memcpy(*s + at, &head, sizeof head);
        std::memcpy(*s + at + kContourHeadSize, contours[i].points.data(), contours[i].points.size() * sizeof(FixedPoint));
        at += kContourHeadSize + int32_t(contours[i].points.size() * sizeof(FixedPoint));
    }
    return s;
}

// Takes whole points; a coordinate must lie between -32768 and 32767 to fit 16.16.
FixedPoint pt(int32_t h, int32_t v) {
    FixedPoint p{};
    p.h = h * kPt;
    p.v = v * kPt;
    return p;
}

std::string pathText(ShapeHandle s, bool close) {
    pushPsStream();
    psWriteShapePath(s, close);
    // The text is copied before the pop, since the stream is no longer the current one afterwards.
    std::string text = currentPsStream()->bytes;
    popPsStream();
    return text;
}

// A 100-point page of the drawing procedures and the PostScript, as Ghostscript prints it
// at 72 dpi.
Pixels printedPage(const std::string& page, std::string* errors) {
    // Defines bd and opens the dictionary before the prolog piece, so that the names the piece
    // defines go into GalleyDict and the page can find them.
    std::string program = "/bd { bind def } def /GalleyDict 100 dict def GalleyDict begin\n";
    pushPsStream();
    psWritePrologPiece(-1014);
    program += currentPsStream()->bytes;
    popPsStream();
    // 100 points at 72 dpi give 100 pixels, one per point, which lets callers compare pixel by
    // pixel. showpage is added here, so the page text must not bring its own.
    program += "<< /PageSize [100 100] >> setpagedevice\n" + page + "showpage\n";
    TempFolder dir;
    const std::string file = dir.pathOf("page.ps");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before Ghostscript opens it.
    std::ofstream(file, std::ios::binary) << program;
    return renderWithGhostscript(file, 72, errors);
}

class ShapePathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The error word outlives a test, so an error left by an earlier one is cleared first.
        outputErrorWord() = 0;
        currentDrawPort() = DrawPort{};  // black pen and brush, whatever an earlier test drew with
    }
    ProgramResources resources;
};

TEST_F(ShapePathsTest, ContoursBecomeMovesLinesAndCurves) {
    struct Case {
        std::vector<TestContour> contours;
        bool close;
        const char* text;
        const char* why;
    };
    // The texts give h before v, 0 as a bare 0 and other numbers with three decimals. A Bezier
    // segment takes the outgoing control of one triple, then the incoming control and the anchor
    // of the next: (4,0), (10,6), (10,10) in the curved case.
    const Case cases[] = {
        {{{false, {pt(1, 2)}}}, true, "", "a contour of one point writes nothing"},
        {{{false, {pt(1, 2), pt(1, 2)}}}, false, "1.000 2.000 gPolyFirst\n", "two points: only the move"},
        {{{false, {pt(0, 0), pt(10, 0), pt(10, 5), pt(0, 0)}}},
         true,
         "0 0 gPolyFirst\n10.000 0 gPolyNext\n10.000 5.000 gPolyNext\nclosepath ",
         "the last point, the first again, is not written"},
        {{{true, {pt(0, 0), pt(0, 0), pt(0, 0), pt(10, 0), pt(10, 0), pt(10, 0)}}},
         false,
         "0 0 gPolyFirst\n10.000 0 gPolyNext\n",
         "a straight Bezier segment is a line"},
        {{{true, {pt(0, 0), pt(0, 0), pt(4, 0), pt(10, 6), pt(10, 10), pt(10, 10)}}},
         false,
         "0 0 gPolyFirst\n4.000 0 10.000 6.000 10.000 10.000 curveto\n",
         "a curved segment is a curve"},
        {{{true, {pt(0, 5), pt(0, 0), pt(0, -5), pt(10, -5), pt(10, 0), pt(10, 5), pt(0, 5), pt(0, 0), pt(0, -5)}}},
         true,
         "0 0 gPolyFirst\n0 -5.000 10.000 -5.000 10.000 0 curveto\n10.000 5.000 0 5.000 0 0 curveto\n",
         "a curve ending on its start along the line it left by is closed already"},
        {{{true, {pt(5, 5), pt(0, 0), pt(0, -5), pt(10, -5), pt(10, 0), pt(10, 5), pt(5, 5), pt(0, 0), pt(0, -5)}}},
         true,
         "0 0 gPolyFirst\n0 -5.000 10.000 -5.000 10.000 0 curveto\n10.000 5.000 5.000 5.000 0 0 curveto\nclosepath ",
         "a corner at the start is closed, so that it joins"},
        {{{false, {pt(0, 0), pt(1, 0), pt(0, 0)}}, {false, {pt(5, 5), pt(6, 5), pt(5, 5)}}},
         true,
         "0 0 gPolyFirst\n1.000 0 gPolyNext\nclosepath 5.000 5.000 gPolyFirst\n6.000 5.000 gPolyNext\nclosepath ",
         "each contour closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeHandle s = shapeOf(c.contours);
        EXPECT_EQ(pathText(s, c.close), c.text);
        HandleDispose(s);
    }
}

TEST_F(ShapePathsTest, ABlockThatClaimsMoreThanItHoldsWritesOnlyWhatItHolds) {
    ShapeHandle s = shapeOf({{false, {pt(0, 0), pt(1, 0), pt(0, 0)}}, {false, {pt(5, 5), pt(6, 5), pt(5, 5)}}});
    // The second contour claims more points than the block holds; a third offset is past it.
    ShapeContour head;
    // The head is copied out, changed and copied back at the contour's own offset, which leaves
    // its three real points as they are.
    const int32_t second = contourOffset(*s, 1);
    std::memcpy(&head, *s + second, sizeof head);
    head.pointCount = 30000;
    std::memcpy(*s + second, &head, sizeof head);
    // The second contour is dropped whole, not cut to the points that are there.
    EXPECT_EQ(pathText(s, false), "0 0 gPolyFirst\n1.000 0 gPolyNext\n");
    ShapeHeader header;
    std::memcpy(&header, *s, sizeof header);
    // The offset table alone would now need 4 * 32767 = 131068 bytes, far more than the block has,
    // so not even the intact first contour is written.
    header.contourCount = 32767;
    std::memcpy(*s, &header, sizeof header);
    EXPECT_EQ(pathText(s, false), "");
    HandleDispose(s);
    EXPECT_EQ(pathText(nullptr, true), "");
}

// A filled circle of Bezier curves on the PostScript canvas goes with its curves and prints
// as the disc: Ghostscript's pixels away from the edge are those of the true disc.
TEST_F(ShapePathsTest, ACurvedFillPrintsItsCurves) {
    // kK is how far a control lies from its anchor for a quarter circle: 0.5523 * 40 is about
    // 22.09, so the first arc's controls are near (90, 72.09) and (72.09, 90).
    constexpr double kR = 40, kC = 50, kK = 0.5522847498 * kR;
    PathObject path;
    path.beginFigure();
    // addCurve takes addresses; the parameters by value give the braced points below something to
    // point at.
    const auto curve = [&](PathPoint a, PathPoint b, PathPoint c, PathPoint d) { path.addCurve(&a, &b, &c, &d); };
    // Each arc starts where the one before ended: (90,50), (50,90), (10,50), (50,10) and back to
    // (90,50).
    curve({kC + kR, kC}, {kC + kR, kC + kK}, {kC + kK, kC + kR}, {kC, kC + kR});
    curve({kC, kC + kR}, {kC - kK, kC + kR}, {kC - kR, kC + kK}, {kC - kR, kC});
    curve({kC - kR, kC}, {kC - kR, kC - kK}, {kC - kK, kC - kR}, {kC, kC - kR});
    curve({kC, kC - kR}, {kC + kK, kC - kR}, {kC + kR, kC - kK}, {kC + kR, kC});
    path.closeFigure();
    DrawProcState& state = drawProcState();
    // A copy, while state is a reference to the shared one. It is put back before the first
    // ASSERT, because a failed ASSERT leaves the function at once.
    const DrawProcState saved = state;
    state = DrawProcState{};
    pushPsStream();
    {
        // The inner scope ends the canvas while its stream is still the current one and before the
        // bytes are taken.
        PostScriptCanvas canvas;
        canvas.fillPath(path, CanvasColour{0, 0, 0, 1});
    }
    const std::string page = currentPsStream()->bytes;
    popPsStream();
    state = saved;
    // The pixels alone would not tell curves from a circle cut into many short lines.
    ASSERT_NE(page.find("curveto"), std::string::npos) << page;
    std::string errors;
    const Pixels pixels = printedPage(page, &errors);
    ASSERT_GT(pixels.width, 0) << errors << page;
    ASSERT_EQ(pixels.width, 100);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            // Distance from the pixel's centre to the disc's centre. Row 0 is the top of the
            // picture while v grows upwards, so y = 0 stands for v = 99.5.
            const double d = std::hypot(x + 0.5 - kC, (99 - y) + 0.5 - kC);
            if (std::abs(d - kR) < 1.5) continue;  // the edge's pixels go either way
            const bool black = (pixels.rgb[size_t(y) * 100 + x] & 0xFFFFFF) == 0;
            // Counts both kinds of mistake: black outside the disc and white inside it.
            wrong += black != (d < kR);
        }
    EXPECT_EQ(wrong, 0);
}

// Shapes filled on a PostScript page print as our own even-odd test of them says: a box,
// a concave outline, a box with a hole, and a Bezier box with round corners whose sides are
// straight segments. Pixels near an edge may go either way.
TEST_F(ShapePathsTest, FilledShapesPrintAsTheirOwnInsideTest) {
    const auto box = [](int32_t l, int32_t t, int32_t r, int32_t b) {
        return std::vector<FixedPoint>{pt(l, t), pt(r, t), pt(r, b), pt(l, b), pt(l, t)};
    };
    // A Bezier corner: (incoming control, anchor, outgoing control) per anchor; straight
    // sides have their controls on their anchors.
    const auto rounded = [](int32_t l, int32_t t, int32_t r, int32_t b, int32_t k) {
        const auto a = [](int32_t h, int32_t v) { return pt(h, v); };
        // With the call below, k = 24 and c = 12: the first corner leaves (61,15) with control
        // (73,15) and reaches (85,39) with control (85,27).
        const int32_t c = k / 2;  // the controls pulled towards the corner
        return std::vector<FixedPoint>{
            a(l + k, t), a(l + k, t), a(r - k, t),          a(r - k, t), a(r - k, t), a(r - c, t),
            a(r, t + c), a(r, t + k), a(r, t + k),          a(r, b - k), a(r, b - k), a(r, b - c),
            a(r - c, b), a(r - k, b), a(r - k, b),          a(l + k, b), a(l + k, b), a(l + c, b),
            a(l, b - c), a(l, b - k), a(l, b - k),          a(l, t + k), a(l, t + k), a(l, t + c),
            a(l + c, t), a(l + k, t), a(l + k, t)};
    };
    struct Case {
        const char* name;
        std::vector<TestContour> contours;
    };
    const Case cases[] = {
        {"box", {{false, box(10, 20, 80, 70)}}},
        {"concave", {{false, {pt(10, 10), pt(90, 10), pt(90, 30), pt(40, 30), pt(40, 90), pt(10, 90), pt(10, 10)}}}},
        {"hole", {{false, box(10, 10, 90, 90)}, {false, box(30, 30, 70, 70)}}},
        {"rounded", {{true, rounded(10, 15, 85, 90, 24)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeHandle shape = shapeOf(c.contours);
        DrawProcState& state = drawProcState();
        const DrawProcState saved = state;
        state = DrawProcState{};
        pushPsStream();
        psShapeProc(kVerbPaint, shape);
        const std::string page = currentPsStream()->bytes;
        popPsStream();
        state = saved;
        // The round corners stay curves; the straight sides go as lines.
        if (c.contours[0].bezier) {
            // The 8 stands for the segments between the nine anchors, four sides and four corners.
            // A corner broken into short lines would raise the count.
            EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 1 + 1 + 8 + 1) << page;
            EXPECT_NE(page.find("curveto"), std::string::npos) << page;
        }
        std::string errors;
        const Pixels pixels = printedPage(page, &errors);
        ASSERT_EQ(pixels.width, 100) << errors << page;
        ContourPlaces places(shape);
        // Inside at the pixel's centre in page units (v up, as the path is written).
        const auto inside = [&](double h, double v) {
            // The place is asked for v first, with both coordinates doubled: a centre at h = 10.5
            // goes in as 21 points.
            return places.inside(Fixed(std::lround(v * 2 * kPt)), Fixed(std::lround(h * 2 * kPt)), true);
        };
        int32_t wrong = 0, filled = 0;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                const double h = x + 0.5, v = 99 - y + 0.5;
                const bool in = inside(h, v);
                // A pixel whose answer changes within 1.5 points left, right, up or down lies near
                // an edge and is not counted.
                if (in != inside(h - 1.5, v) || in != inside(h + 1.5, v) || in != inside(h, v - 1.5) ||
                    in != inside(h, v + 1.5))
                    continue;
                const bool black = (pixels.rgb[size_t(y) * 100 + x] & 0xFFFFFF) == 0;
                wrong += black != in;
                filled += in;
            }
        EXPECT_EQ(wrong, 0) << page;
        // Guards against an empty comparison: if the inside test said no everywhere, a blank page
        // would pass with no wrong pixels. The box alone covers 70 * 50 = 3500 before its border
        // is left out.
        EXPECT_GT(filled, 500);
        // places was built from this shape, so the shape is kept until the last pixel has been
        // tested.
        disposeHandleRef(&shape);
    }
}

}  // namespace

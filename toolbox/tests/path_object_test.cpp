// Path objects: element lists, area comparison, transforms and anti-aliased filling.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/path_object.h"
#include "toolbox/tests/memory_canvas.h"

namespace {
using Path = std::unique_ptr<PathObject, void (*)(PathObject*)>;
// Builds paths from rectangles, lines and curves, then checks their element lists, covered areas,
// validity and painted pixels. Path owns what PathObjectNew returns and releases it through
// ShapeDispose, so no test disposes a path by hand. draw is given no port: the pixel tests first
// set up a BlackOnWhite, which makes its own port current and sets the black fore colour, and
// afterwards read the result from the canvas raster.
Path newPath() { return Path(PathObjectNew(1), ShapeDispose); }

// Gives only the kind numbers of the elements, so nothing returned refers to the list freed at the
// end. It also checks in passing that reading at index n, one past the last element, gives null.
std::vector<int32_t> kinds(PathObject& p) {
    PathElementList list;
    PathElementListInit(&list);
    int32_t n = 0;
    p.getElements(&list, &n);
    std::vector<int32_t> out;
    PathElement e;
    for (int32_t i = 0; i < n; ++i) out.push_back(PathElementAt(&list, &e, i)->kind);
    EXPECT_EQ(PathElementAt(&list, &e, n), nullptr);
    PathElementListFree(&list);
    return out;
}

// A white 40 x 40 canvas with a current port drawing in black.
struct BlackOnWhite {
    MemoryCanvas canvas{40, 40};
    DrawingPort* port = nullptr;
    BlackOnWhite() {
        SysRect all{0, 0, 40, 40};
        FillRect(canvas.dc, &all, GetStockObject(kWhiteBrush));
        port = PortNew(canvas.dc);
        PortSetCurrent(port);
        PortSetForeColor(ColorRefOf(0, 0, 0));
    }
    ~BlackOnWhite() {
        // The port stops being current before it is disposed, so no disposed port stays current.
        // The canvas is a member and is destroyed after this body, so its device context outlives
        // the port made on it.
        PortSetCurrent(nullptr);
        PortDispose(port);
    }
    // A copy would dispose the same port a second time.
    BlackOnWhite(const BlackOnWhite&) = delete;
    BlackOnWhite& operator=(const BlackOnWhite&) = delete;
};
}  // namespace

TEST(PathObject, ElementListsMarkStartsSegmentsAndCloses) {
    Path p = newPath();
    double r[] = {0, 0, 10, 5};
    p->addRectangle(r);
    p->beginFigure();
    PathPoint a{20, 0}, c1{25, -5}, c2{30, 5}, b{35, 0}, c{20, 10};
    p->addCurve(&a, &c1, &c2, &b);
    p->addLine(&b, &c);
    p->addLine(&c, &a);
    p->closeFigure();
    p->beginFigure();
    PathPoint d{50, 50}, e{60, 50};
    p->addLine(&d, &e);  // an open figure
    // The kinds split into 3, 2, 2, 10 for the rectangle, 5, 4, 4, 4, 2, 10 for the curved figure
    // and 3, 2 for the open one. A closed figure ends in 10, and the open one has none. Joined
    // segments list a shared point once: a, c1, c2, b, c and a again make six.
    EXPECT_EQ(kinds(*p), (std::vector<int32_t>{3, 2, 2, 10, 5, 4, 4, 4, 2, 10, 3, 2}));
    EXPECT_EQ(PathObjectNew(2), nullptr);
}

TEST(PathObject, EqualAreasEmptinessAndTransforms) {
    Path rect = newPath(), lines = newPath();
    double r[] = {1, 2, 11, 8};
    rect->addRectangle(r);
    PathPoint p0{1, 2}, p1{11, 2}, p2{11, 8}, p3{1, 8};
    lines->addLine(&p0, &p1);
    lines->addLine(&p1, &p2);
    lines->addLine(&p2, &p3);
    // Only three sides are drawn; closing adds the fourth, from p3 back to p0.
    lines->closeFigure();
    uint8_t same = 0;
    rect->equals(lines.get(), &same);
    EXPECT_EQ(same, 1);
    // Moved by a transform it covers another area; its clone is independent.
    Path moved(rect->clone(), ShapeDispose);
    DoubleMatrix shift;
    shift.tx = 0.5;
    moved->transform(&shift);
    // same still holds 1 from the first comparison, so the 0 expected next must be written by this
    // call.
    rect->equals(moved.get(), &same);
    EXPECT_EQ(same, 0);
    double l, t, rt, b;
    ASSERT_TRUE(moved->bounds(&l, &t, &rt, &b));
    EXPECT_DOUBLE_EQ(l, 1.5);
    EXPECT_DOUBLE_EQ(rect->bounds(&l, &t, &rt, &b) ? l : 0, 1.0);

    uint8_t empty = 0, valid = 0;
    Path line = newPath();
    line->addLine(&p0, &p1);
    line->isEmpty(&empty);
    EXPECT_EQ(empty, 1);  // a line covers nothing
    rect->isEmpty(&empty);
    EXPECT_EQ(empty, 0);
    rect->makeEmpty();
    rect->isEmpty(&empty);
    EXPECT_EQ(empty, 1);
    PathPoint bad{std::nan(""), 0};
    line->addLine(&p1, &bad);
    line->isValid(&valid);
    EXPECT_EQ(valid, 0);
}

TEST(PathObject, DrawFillsAntiAliasedThroughTheClip) {
    BlackOnWhite sheet;
    MemoryCanvas& canvas = sheet.canvas;
    IntRect clip{0, 0, 40, 20};
    ClipRect(&clip);
    Path p = newPath();
    double r[] = {5.5, 5, 15, 30};
    p->addRectangle(r);
    p->draw(0, 0);
    Raster& ras = canvas.raster();
    EXPECT_EQ(ras.rgb(10, 10), 0u);              // inside
    // The path starts at x 5.5, so it covers half of pixel 5. The result lies near the middle of 0
    // to 0xFF, and the wide limits leave room for rounding.
    uint32_t edge = ras.rgb(5, 10) & 0xFF;       // half covered
    EXPECT_GT(edge, 0x40u);
    EXPECT_LT(edge, 0xC0u);
    // The path reaches down to y 30, but the clip ends at row 20, so this pixel is inside the path
    // and still white.
    EXPECT_EQ(ras.rgb(10, 25), 0xFFFFFFu);       // clipped away
    EXPECT_EQ(ras.rgb(20, 10), 0xFFFFFFu);       // outside
}

TEST(PathObject, OverlappingFiguresFillByTheChosenRule) {
    for (bool nonZero : {false, true}) {
        SCOPED_TRACE(nonZero ? "non-zero winding" : "even-odd");
        BlackOnWhite sheet;
        Path p = newPath();
        // Two squares of the same direction overlapping in 15..20 (a glyph's contours can).
        const double a[] = {5, 5, 20, 20}, b[] = {15, 15, 30, 30};
        p->addRectangle(a);
        p->addRectangle(b);
        p->setNonZeroFill(nonZero);
        p->draw(0, 0);
        EXPECT_EQ(sheet.canvas.raster().rgb(10, 10), 0u);
        // Pixel 17, 17 lies in both squares. Its winding number is 2, which fills under the
        // non-zero rule, while two crossings are even and leave it white.
        EXPECT_EQ(sheet.canvas.raster().rgb(17, 17), nonZero ? 0u : 0xFFFFFFu) << "the overlap";
    }
}

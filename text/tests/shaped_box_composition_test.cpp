// Text composed through the job in boxes whose text area is not a rectangle: ovals, rounded
// and cut corners, free polygons, turned boxes, and items in front that push the text
// aside. Every line's extent is checked against the shape itself at the line's top and
// bottom, computed here in double precision from the box's outline.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/contour_direction.h"
#include "geometry/tests/scoped_geometry_facts.h"
#include "geometry/shape_handle.h"
#include "items/item_accessors.h"
#include "items/item_geometry.h"
#include "items/item_kinds.h"
#include "items/item_runaround.h"
#include "text/composition/composition_job.h"
#include "text/tests/composed_box_fixture.h"

namespace {

constexpr double kUnit = 65536.0;
double inPoints(Fixed v) { return v / kUnit; }

// The free span of the shape at one height (box coordinates, points): [left, right], or
// left > right when there is none.
struct Span { double left, right; };
using ShapeOracle = std::function<Span(double v)>;

// Half an oval of the box's size, centred in it.
ShapeOracle ovalOracle(double width, double height) {
    return [=](double v) {
        const double a = width / 2, b = height / 2, t = (v - b) / b;
        if (t <= -1 || t >= 1) return Span{1, 0};
        const double half = a * std::sqrt(1 - t * t);
        return Span{a - half, a + half};
    };
}

const char16_t* const kStory =
    u"Text in a shaped box follows its edge line by line: each line is as long as the shape "
    u"is wide at its height, never longer, and no word stands outside the outline. The "
    u"lines near the top and the bottom of an oval are short, those across its middle long. "
    u"More words follow to fill the box down to its last line and on past it.";

class ShapedBoxComposition : public ComposedBoxFixture {
protected:
    void TearDown() override {
        // The spread owns its chain: the fixture's box is taken out of it first.
        if (spread && box) {
            for (ItemObject** link = &spread->firstItem; *link; link = &(*link)->next)
                if (*link == box.get()) {
                    *link = box->next;
                    break;
                }
            box->next = nullptr;
            box->spreadLink = nullptr;
        }
        spread.reset();
        ComposedBoxFixture::TearDown();
    }
    // A box of the shape code at (left, top), no text insets, composed; cornerSize is the
    // outline's fifth word, twice the corners' radius.
    void shapedBox(uint16_t code, double width, double height, Fixed cornerSize = 0, double size = 10) {
        makeBox(kStory, 40, 30, width, height, size);
        box->shapeCode = code;
        box->outline[4] = cornerSize;
        box->textInsets = {};
    }
    std::vector<const LineRecord*> compose() {
        composeChain();
        return textLines();
    }
    // Each text line lies within the shape at its top and bottom (a quarter point of
    // slack for the shape's polygon and the 16.16 rounding).
    void expectWithin(const std::vector<const LineRecord*>& lines, const ShapeOracle& shape) {
        ASSERT_FALSE(lines.empty());
        for (const LineRecord* l : lines) {
            SCOPED_TRACE(testing::Message() << "line at " << inPoints(l->position) << " top " << inPoints(l->top));
            for (const double v : {inPoints(l->top), inPoints(l->bottom)}) {
                const Span s = shape(v);
                ASSERT_LE(s.left, s.right) << "a line where the shape has no width at " << v;
                EXPECT_GE(inPoints(l->left), s.left - 0.25) << "at " << v;
                EXPECT_LE(inPoints(l->right), s.right + 0.25) << "at " << v;
            }
        }
    }
    // A free shape (code 10) of a triangle: wide at the top, its apex at the bottom middle
    // of a box of 180 x 150 at (40, 30). The caller disposes of the shape it answers.
    ShapeHandle triangleBox() {
        shapedBox(10, 180, 150);
        const FixedPoint corners[] = {{points(30), points(40)}, {points(30), points(220)}, {points(180), points(130)},
                                      {points(30), points(40)}};
        ShapeHandle triangle = newShapeFromPoints(corners, 4);
        if (triangle) box->outline[0] = static_cast<int32_t>(triangle.ref());
        return triangle;
    }
    bool overflows() const {
        for (const LineRecord& l : box->lines.lines)
            if (l.kind == lineKindOverflow) return true;
        return false;
    }
    // The lines as "position+length<left" in whole points.
    static std::string describe(const std::vector<const LineRecord*>& lines) {
        std::string out;
        for (const LineRecord* l : lines)
            out += std::to_string(l->position) + "+" + std::to_string(l->length) + "<" +
                   std::to_string(std::lround(inPoints(l->left))) + " ";
        return out;
    }

    std::unique_ptr<SpreadRecord> spread;
};

TEST_F(ShapedBoxComposition, AnOvalsLinesFollowItsEdge) {
    shapedBox(9, 200, 160);
    const auto lines = compose();
    expectWithin(lines, ovalOracle(200, 160));
    // The first line starts well in from the box's left edge, a middle one near it.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_GT(inPoints(lines.front()->left), 20);
    EXPECT_LT(inPoints(lines[lines.size() / 2]->left), 15);
}

TEST_F(ShapedBoxComposition, EachColumnOfAnOvalFollowsItsEdge) {
    // Two columns: the left column's lines follow the oval's left edge, the right ones its
    // right edge, and none crosses into the other column.
    shapedBox(9, 240, 160);
    box->columnCount = 2;
    const auto lines = compose();
    expectWithin(lines, ovalOracle(240, 160));
    bool left = false, right = false;
    for (const LineRecord* l : lines) {
        const bool inRight = inPoints(l->left) >= 120;
        (inRight ? right : left) = true;
        if (!inRight) {
            EXPECT_LE(inPoints(l->right), 120.25) << "a left column line stays in its column";
        }
    }
    EXPECT_TRUE(left && right) << "both columns hold lines";
}

TEST_F(ShapedBoxComposition, TheTextInsetNarrowsTheOvalAllRound) {
    shapedBox(9, 200, 160);
    const Fixed inset = points(6);
    box->textInsets = {{inset, inset, inset, inset}};
    const auto lines = compose();
    // The oval shrunk by the inset lies within the oval of axes less twice the inset.
    expectWithin(lines, [](double v) {
        Span s = ovalOracle(188, 148)(v - 6);
        return Span{s.left + 6, s.right + 6};
    });
}

TEST_F(ShapedBoxComposition, CornersOfTheRadiusAreFollowed) {
    // Rounded, concave and bevelled corners of 40 pt on a 160 x 120 box.
    const double r = 40, w = 160, h = 120;
    const auto cornerDepth = [r](uint16_t code, double d) {  // d: distance into the corner band
        const double e = r - d;                                  // from the band's inner edge
        if (code == 6) return r - std::sqrt(std::max(0.0, r * r - e * e));
        if (code == 7) return std::sqrt(std::max(0.0, r * r - d * d));
        return r - d;
    };
    for (const uint16_t code : {uint16_t(6), uint16_t(7), uint16_t(8)}) {
        SCOPED_TRACE(testing::Message() << "shape code " << code);
        shapedBox(code, w, h, points(2 * r));  // the corner size: twice the radius
        const auto lines = compose();
        expectWithin(lines, [&](double v) {
            const double d = v < r ? v : v > h - r ? h - v : r;
            const double in = d >= r ? 0 : cornerDepth(code, d);
            return Span{in, w - in};
        });
        ASSERT_FALSE(lines.empty());
        EXPECT_GT(inPoints(lines.front()->left), 1) << "the first line starts inside the corner";
        tables->swapItemLink(box.get(), StoryRef());
        box.reset();
    }
}

TEST_F(ShapedBoxComposition, ATrianglesLinesShortenRowByRow) {
    ShapeHandle triangle = triangleBox();
    ASSERT_NE(triangle, nullptr);
    const auto lines = compose();
    expectWithin(lines, [](double v) {
        const double half = 90 * (150 - v) / 150;
        return Span{90 - half, 90 + half};
    });
    ASSERT_GE(lines.size(), 4u);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_GE(inPoints(lines[i]->left), inPoints(lines[i - 1]->left)) << "line " << i << " starts no further out";
    EXPECT_LT(lines.back()->length, lines.front()->length);
    box->shapeCode = 5;
    box->outline[0] = points(30);
    disposeHandleRef(&triangle);
}

TEST_F(ShapedBoxComposition, AFreeShapesLinesKeepTheTextInsetFromItsEdge) {
    // The triangle of the test above with a text inset: each line stays the inset in from
    // every side, the slanted ones measured square to the side, and none starts above it.
    for (const double inset : {0.0, 8.0}) {
        SCOPED_TRACE(testing::Message() << "inset " << inset);
        ShapeHandle triangle = triangleBox();
        ASSERT_NE(triangle, nullptr);
        const Fixed d = Fixed(std::lround(inset * kUnit));
        box->textInsets = {{d, d, d, d}};
        const auto lines = compose();
        // A side of slope 90 / 150 moves across by the inset times its secant.
        const double across = inset * std::sqrt(1 + 0.6 * 0.6);
        expectWithin(lines, [&](double v) {
            if (v < inset) return Span{1, 0};
            return Span{0.6 * v + across, 180 - 0.6 * v - across};
        });
        ASSERT_FALSE(lines.empty());
        if (inset > 0) {
            EXPECT_GE(inPoints(lines.front()->top), inset - 0.25);
        }
        box->shapeCode = 5;
        box->outline[0] = points(30);
        disposeHandleRef(&triangle);
        tables->swapItemLink(box.get(), StoryRef());
        box.reset();
    }
}

TEST_F(ShapedBoxComposition, AnInsetDeeperThanTheRectangleLeavesKeepsTheLinesInTheShape) {
    // Insets whose rectangle lies wholly inside the free shape, though the shape moved in
    // by them is smaller: a diamond of 200 points keeps a small diamond of lines, and a
    // triangle whose inset reaches past its inner circle (51 points) keeps none.
    {
        shapedBox(10, 200, 200);
        const FixedPoint corners[] = {{points(30), points(140)}, {points(130), points(240)},
                                      {points(230), points(140)}, {points(130), points(40)},
                                      {points(30), points(140)}};
        ShapeHandle diamond = newShapeFromPoints(corners, 5);
        ASSERT_NE(diamond, nullptr);
        box->outline[0] = static_cast<int32_t>(diamond.ref());
        box->textInsets = {{points(55), points(55), points(55), points(55)}};
        const double reach = 100 - 55 * std::sqrt(2.0);
        expectWithin(compose(), [&](double v) {
            const double half = reach - std::abs(v - 100);
            return half < 0 ? Span{1, 0} : Span{100 - half, 100 + half};
        });
        box->shapeCode = 5;
        box->outline[0] = points(30);
        disposeHandleRef(&diamond);
        tables->swapItemLink(box.get(), StoryRef());
        box.reset();
    }
    ShapeHandle triangle = triangleBox();
    ASSERT_NE(triangle, nullptr);
    box->textInsets = {{points(60), points(60), points(60), points(60)}};
    EXPECT_TRUE(compose().empty());
    EXPECT_TRUE(overflows());
    box->shapeCode = 5;
    box->outline[0] = points(30);
    disposeHandleRef(&triangle);
}

TEST_F(ShapedBoxComposition, ATurnedOvalLaysTheSameLinesInItsOwnFrame) {
    shapedBox(9, 200, 160);
    const std::string upright = describe(compose());
    tables->swapItemLink(box.get(), StoryRef());
    box.reset();
    shapedBox(9, 200, 160);
    box->rotation = points(30);
    const auto lines = compose();
    EXPECT_EQ(describe(lines), upright);
    expectWithin(lines, ovalOracle(200, 160));
}

TEST_F(ShapedBoxComposition, ARectangleKeepsItsLinesAndAStoryTooLongOverflows) {
    // The same story fits the rectangle of the oval's size (nine lines, 105 pt) and
    // overflows the oval.
    shapedBox(5, 200, 110);
    const auto plain = compose();
    EXPECT_FALSE(overflows());
    for (const LineRecord* l : plain) EXPECT_EQ(l->left, 0) << "a rectangle's lines start at its edge";
    tables->swapItemLink(box.get(), StoryRef());
    box.reset();
    shapedBox(9, 200, 110);
    expectWithin(compose(), ovalOracle(200, 110));
    EXPECT_TRUE(overflows());
}

TEST_F(ShapedBoxComposition, AnOvalInFrontPushesTheLinesAsideAtItsOwnEdge) {
    // An oval item with runaround over the box's left half: lines beside it start where
    // the oval ends at their height, not at its bounding rectangle.
    shapedBox(5, 240, 200);
    spread = std::make_unique<SpreadRecord>();
    spread->appendItem(box.get());
    auto* oval = new PlainItem;
    oval->kind = kItemPlain;
    oval->shapeCode = 9;
    oval->outline[0] = points(30), oval->outline[1] = points(0);
    oval->outline[2] = points(230), oval->outline[3] = points(160);
    ContourSpec contour{};
    contour.type = kRunaroundItem;
    setContourSpecRect(&contour, 0, 0, 0, 0);
    setItemRunaroundContour(*oval, contour);
    spread->appendItem(oval);
    const auto lines = compose();
    // In box coordinates the oval spans 0..200 down and -40..120 across.
    const ShapeOracle around = [](double v) {
        const Span o = ovalOracle(160, 200)(v);
        return o.left > o.right ? Span{0, 240} : Span{o.right - 40, 240};
    };
    expectWithin(lines, around);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_LT(inPoints(lines.front()->left), inPoints(lines[lines.size() / 2]->left))
        << "near the oval's top the lines come closer than across its middle";
}

TEST_F(ShapedBoxComposition, TheJobsWrapShapeAndRegion) {
    // A plain rectangle alone: no shape, an empty region, recorded in the working flags;
    // an oval: its shape, and the outside of it as the region.
    struct Case { uint16_t code; bool shape, empty; };
    for (const Case c : {Case{5, false, true}, Case{9, true, false}}) {
        SCOPED_TRACE(c.code);
        shapedBox(c.code, 200, 160);
        CompositionJob job(box.get(), story);
        job.flags[kJobWorkingFlags] = c.empty ? 0 : 0xFF;
        RegionRef shape = job.wrapShape(), region = job.wrapRegion();
        EXPECT_EQ(shape.kind != kRegionNone, c.shape);
        EXPECT_EQ((job.flags[kJobWorkingFlags] & kJobWrapRegionEmpty) != 0, c.empty);
        EXPECT_EQ(job.flags[kJobWorkingFlags] | kJobWrapRegionEmpty, c.empty ? kJobWrapRegionEmpty : 0xFF)
            << "the other flags are kept";
        if (c.shape) {
            // Box-relative: the oval's centre is inside, the box's corner outside.
            const FixedPoint centre{points(80), points(100)}, corner{points(2), points(2)};
            EXPECT_TRUE(regionRefContainsPoint(&centre, &shape));
            EXPECT_FALSE(regionRefContainsPoint(&corner, &shape));
            EXPECT_TRUE(regionRefContainsPoint(&corner, &region));
        }
        disposeRegionRef(&shape);
        disposeRegionRef(&region);
        tables->swapItemLink(box.get(), StoryRef());
        box.reset();
    }
}

TEST_F(ShapedBoxComposition, DocumentsOfLevelNineAndBelowHaveNoWrapShape) {
    // An oval outside any document: at level 9 its layout settings cannot ask for the
    // shape, so the job has none; from level 10 on it has the oval.
    for (const int16_t level : {int16_t{9}, int16_t{10}, kTodaysFormatLevel}) {
        SCOPED_TRACE(level);
        ScopedGeometryFacts facts;
        facts.level = level;
        shapedBox(9, 200, 160);
        CompositionJob job(box.get(), story);
        RegionRef shape = job.wrapShape();
        EXPECT_EQ(shape.kind != kRegionNone, level > 9);
        disposeRegionRef(&shape);
        tables->swapItemLink(box.get(), StoryRef());
        box.reset();
    }
}

}  // namespace


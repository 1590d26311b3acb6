// The selected points of a free outline in the shape point pane: the summary of every kind
// of selection, typed positions, handle angles and lengths moving exactly the selected
// points with one undo step each, the radios, and a value the item's limits refuse.
#include "panes/shape_point_pane.h"

#include <utility>
#include <vector>

#include "document/layout_view.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/vertex_kinds.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "panes/item_pane.h"
#include "panes/tests/pane_test_support.h"
#include "undo/undo_commands.h"
#include "undo/undo_stack.h"
#include "view/view_hit_tests.h"

namespace {

// An open Bezier outline of four vertices (own coordinates = stored, the item unturned):
// 0 a corner joined to 1 by a straight segment, 1 smooth, 2 a corner with a handle before
// only, 3 symmetric and last.
std::vector<FixedPoint> outlinePoints(Fixed top, Fixed left) {
    auto at = [&](double v, double h) { return FixedPoint{top + Fixed(v * kPt), left + Fixed(h * kPt)}; };
    return {at(0, 0),    at(0, 0),     at(0, 0),      // 0
            at(0, 80),   at(0, 100),   at(0, 120),    // 1
            at(30, 150), at(50, 150),  at(50, 150),   // 2
            at(90, 190), at(100, 200), at(110, 210)}; // 3
}
const std::vector<uint8_t> kKinds = {kVertexStraightAfter, kVertexSmooth, 0, kVertexSymmetric};

class ShapePointPaneTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 1);
        // The spread's area: the page with the pasteboard round it.
        spread(0).shapeCode = 5;
        spread(0).outline[0] = 0, spread(0).outline[1] = 0;
        spread(0).outline[2] = 2 * kPasteboard + 792 * kPt, spread(0).outline[3] = 2 * kPasteboard + kPageWidth;
        view_ = std::make_unique<LayoutView>(layoutId(), &layout());
        view_->viewFlags |= kViewEditOwnPath;
        layout().layoutView = view_.get();
        layout().layoutFlag = 1;
        // User (100, 100) is stored one point and the pasteboard further.
        top_ = kPasteboard + kPt + 100 * kPt, left_ = pageLeft(0) + kPt + 100 * kPt;
        outline_ = make(kItemPlain, 10);
        outline_->rotation = 0;
        outline_->shapeCode = 10;
        ShapeHandle s = makeShape({{outlinePoints(top_, left_), kContourBezier, kKinds}});
        outline_->outline[0] = static_cast<int32_t>(s.ref());
        spread(0).appendItem(outline_);
        storeCurrentItem(outline_);

        shown_.open(1);
        pane_ = shown_.pane;
    }
    void TearDown() override {
        shown_.close();
        layout().layoutView = nullptr;
        layout().layoutFlag = 0;
        view_.reset();
        PaneLayoutTest::TearDown();
    }
    ShapeHandle shape() { return itemShapeHandle(*outline_); }
    // Gives the item a new outline, disposing of the one it had.
    void replaceOutline(ShapeHandle next) {
        HandleDispose(shape());
        outline_->outline[0] = static_cast<int32_t>(next.ref());
    }
    void select(std::initializer_list<int16_t> vertices) {
        for (int16_t k = 0; k < 4; ++k) setShapeVertexKind(shape(), 0, k, kVertexSelected, kKindClear);
        for (int16_t k : vertices) setShapeVertexKind(shape(), 0, k, kVertexSelected, kKindSet);
    }
    ShapePointSummary summary() {
        ShapePointSummary s;
        selectedPointsSummary(view_.get(), outline_, &s);
        return s;
    }
    void refresh() {
        DlgPaneScope scope(pane_);
        pane_->refresh(kRefreshCurrentItem, 1);
    }
    std::string field(int16_t item) { return paneText(pane_, item); }
    int32_t value(int16_t item) { return paneValue(pane_, item); }
    int32_t state(int16_t item) { return paneState(pane_, item); }
    void enter(int16_t item, const std::string& text) { typeIntoPane(pane_, item, text); }
    void click(int16_t item) { hitPaneItem(pane_, item); }
    FixedPoint vertex(int16_t k) { return shapeVertexPoint(shape(), 0, k); }
    Fixed userX(int16_t k) { return vertex(k).h - pageLeft(0) - kPt; }

    std::unique_ptr<LayoutView> view_;
    ItemObject* outline_ = nullptr;
    Fixed top_ = 0, left_ = 0;
    PaneInLayout<ShapePointPane> shown_;
    ShapePointPane* pane_ = nullptr;
};

TEST_F(ShapePointPaneTest, SummariesNameTheKindsSegmentsAndPlacesOfTheSelection) {
    struct Case {
        std::vector<int16_t> selected;
        uint16_t flags;
    };
    const Case cases[] = {
        {{}, kSummaryNoPoint | kSummaryNoPointOpenItem},
        {{2}, kSummaryOnePoint | kPointKindCorner | kSummaryMiddleVertex},
        {{0}, kSummaryOnePoint | kPointKindCorner | kSummaryFirstVertex},
        {{3}, kSummaryOnePoint | kPointKindSymmetric | kSummaryLastVertex},
        {{0, 1}, kSummarySeveralPoints | kPointKindCorner | kPointKindSmooth | kSummaryFirstVertex |
                     kSummaryMiddleVertex | kSummarySegment | kSummaryStraightSegment},
        {{1, 2}, kSummarySeveralPoints | kPointKindCorner | kPointKindSmooth | kSummaryMiddleVertex |
                     kSummarySegment | kSummaryCurvedSegment},
        {{0, 2}, kSummarySeveralPoints | kPointKindCorner | kSummaryFirstVertex | kSummaryMiddleVertex},
        // An open outline's ends are joined by no segment.
        {{0, 3}, kSummarySeveralPoints | kPointKindCorner | kPointKindSymmetric | kSummaryFirstVertex | kSummaryLastVertex},
    };
    for (const Case& c : cases) {
        for (int16_t k = 0; k < 4; ++k) setShapeVertexKind(shape(), 0, k, kVertexSelected, kKindClear);
        for (int16_t k : c.selected) setShapeVertexKind(shape(), 0, k, kVertexSelected, kKindSet);
        EXPECT_EQ(summary().flags, c.flags) << c.selected.size() << " from " << (c.selected.empty() ? -1 : c.selected[0]);
        EXPECT_EQ(hasSelectedPoints(view_.get(), outline_), !c.selected.empty());
    }
    // The palette shows the shape point layout while a point is selected.
    select({1});
    EXPECT_EQ(paletteLayoutForItem(outline_, 0, nullptr, false, false), kLayoutShapePoints);
    select({});
    EXPECT_NE(paletteLayoutForItem(outline_, 0, nullptr, false, false), kLayoutShapePoints);
    // Without path editing in the view there is no edited shape.
    view_->viewFlags &= ~kViewEditOwnPath;
    EXPECT_EQ(summary().flags, kSummaryNoPoint);
}

TEST_F(ShapePointPaneTest, OnePointShowsItsPositionAndHandles) {
    select({2});
    const ShapePointSummary s = summary();
    EXPECT_EQ(s.values[kPointX], 250 * kPt);
    EXPECT_EQ(s.values[kPointY], 150 * kPt);
    EXPECT_EQ(s.values[kPointAngleBefore], -90 * kPt) << "the handle points up the page";
    EXPECT_EQ(s.values[kPointLengthBefore], 20 * kPt);
    EXPECT_EQ(s.values[kPointLengthAfter], 0);
    for (uint8_t same : s.same) EXPECT_EQ(same, 1);
    // Two points agree on y only where they lie level.
    select({1, 2});
    const ShapePointSummary two = summary();
    EXPECT_EQ(two.same[kPointX], 0);
    EXPECT_EQ(two.same[kPointY], 0);
    select({0, 1});
    EXPECT_EQ(summary().same[kPointY], 1);
    EXPECT_EQ(summary().values[kPointY], 100 * kPt);
}

TEST_F(ShapePointPaneTest, ThePaneShowsRadiosAndFieldsForTheSelection) {
    select({1, 2});
    refresh();
    EXPECT_EQ(value(kPointSymmetricRadio), 0);
    EXPECT_EQ(value(kPointSmoothRadio), 2) << "mixed";
    EXPECT_EQ(value(kPointCornerRadio), 2) << "mixed";
    EXPECT_EQ(value(kSegmentCurvedRadio), 1);
    EXPECT_EQ(value(kSegmentStraightRadio), 0);
    EXPECT_EQ(field(kPointXField), "") << "the points disagree";
    select({2});
    refresh();
    EXPECT_EQ(value(kPointCornerRadio), 1);
    EXPECT_EQ(state(kSegmentStraightRadio), kItemDisabled);
    EXPECT_EQ(state(kSegmentCurvedRadio), kItemDisabled);
    EXPECT_EQ(field(kPointXField), "250");
    EXPECT_EQ(state(kAngleBeforeField), kItemEnabled);
    EXPECT_EQ(state(kAngleAfterField), kItemDisabled) << "a handle of length 0 has no angle";
    // With no point selected the pane keeps what it showed.
    select({});
    refresh();
    EXPECT_EQ(field(kPointXField), "250");
}

TEST_F(ShapePointPaneTest, ATypedXMovesEverySelectedPointOnlyAsOneUndoStep) {
    select({0, 2, 3});
    refresh();
    const FixedPoint middle = vertex(1);
    const std::string before = serialise();
    enter(kPointXField, "50");
    for (int16_t k : {0, 2, 3}) EXPECT_EQ(userX(k), 50 * kPt) << k;
    EXPECT_EQ(vertex(1).h, middle.h) << "an unselected point stays";
    EXPECT_EQ(vertex(2).v, top_ + 50 * kPt) << "y stays";
    for (int16_t k : {0, 2, 3}) EXPECT_TRUE(shapeVertexKind(shape(), 0, k) & kVertexSelected) << "still selected";
    expectUndoRedoCycles(before, 3);
}

TEST_F(ShapePointPaneTest, TypedAnglesFoldAndTurnASmoothPointsOtherHandle) {
    select({1});
    refresh();
    const std::string before = serialise();
    enter(kAngleBeforeField, "200");
    EXPECT_EQ(field(kAngleBeforeField), "-160");
    const ShapePointSummary s = summary();
    EXPECT_NEAR(s.values[kPointAngleAfter], 20 * kPt, 2);
    EXPECT_NEAR(s.values[kPointLengthBefore], 20 * kPt, 2) << "the length is kept";
    expectUndoRedoCycles(before, 2);
    // A handle of length 0 keeps its place when its angle is set.
    select({2});
    const FixedPoint after = shapeVertexControlAfter(shape(), 0, 2);
    setSelectedHandleAngles(view_.get(), kSetAngleAfter, outline_, 45 * kPt);
    EXPECT_EQ(shapeVertexControlAfter(shape(), 0, 2).h, after.h);
    EXPECT_EQ(shapeVertexControlAfter(shape(), 0, 2).v, after.v);
}

TEST_F(ShapePointPaneTest, ALengthDrawnOutOfAStraightCornerCurvesItsSegment) {
    select({0});
    refresh();
    enter(kLengthAfterField, "30");
    EXPECT_EQ(shapeVertexKind(shape(), 0, 0) & kVertexStraightAfter, 0);
    const FixedPoint handle = shapeVertexControlAfter(shape(), 0, 0);
    EXPECT_NEAR(handle.h - vertex(0).h, 30 * kPt, 2) << "along the segment towards vertex 1";
    EXPECT_NEAR(handle.v, vertex(0).v, 2);
    // A symmetric point's other handle follows.
    select({3});
    setSelectedHandleLengths(view_.get(), kSetLengthBefore, outline_, 5 * kPt);
    select({3});
    EXPECT_NEAR(summary().values[kPointLengthAfter], 5 * kPt, 2);
}

// A turned item shows its points where they lie on the page and its handles' angles with
// its turn; a typed x puts the point there on the page.
TEST_F(ShapePointPaneTest, ATurnedItemShowsAndMovesItsPointsOnThePage) {
    outline_->rotation = 30 * kPt;
    select({2});
    FixedMatrix m;
    ItemGetTransform(outline_, &m);
    const FixedPoint own = vertex(2);
    const FixedPoint page = transformPoint(own.v, own.h, &m);
    const ShapePointSummary s = summary();
    EXPECT_EQ(s.values[kPointX], page.h - pageLeft(0) - kPt);
    EXPECT_EQ(s.values[kPointY], page.v - kPasteboard - kPt);
    EXPECT_EQ(s.values[kPointAngleBefore], -60 * kPt) << "-90 degrees turned by 30";
    refresh();
    const std::string before = serialise();
    enter(kPointXField, "300");
    ShapePointSummary after = summary();
    EXPECT_NEAR(after.values[kPointX], 300 * kPt, 2);
    EXPECT_NEAR(after.values[kPointY], s.values[kPointY], 2) << "y stays on the page";
    expectUndoRedoCycles(before, 2);
}

TEST_F(ShapePointPaneTest, TheShownValueIsNoChangeAndARefusedValueIsTakenBack) {
    select({0, 1, 2, 3});
    refresh();
    const int before = history(a_).undoStepCount();
    enter(kPointYField, field(kPointYField));
    EXPECT_EQ(history(a_).undoStepCount(), before) << "nothing recorded";
    // Every point far left of the spread: the item's limits refuse it.
    const std::string layoutBefore = serialise();
    enter(kPointXField, "-3000");
    EXPECT_EQ(serialise(), layoutBefore);
    EXPECT_EQ(history(a_).undoStepCount(), before);
    EXPECT_FALSE(isUndoActionOpen());
}

TEST_F(ShapePointPaneTest, RadiosGivePointsAndSegmentsTheirKind) {
    select({2});
    refresh();
    const std::string before = serialise();
    click(kPointSymmetricRadio);
    EXPECT_EQ(shapeVertexKind(shape(), 0, 2) & kVertexSmoothOrSymmetric, kVertexSymmetric);
    EXPECT_EQ(value(kPointSymmetricRadio), 1);
    expectUndoRedoCycles(before, 2);
    storeCurrentItem(outline_);
    select({1, 2});
    refresh();
    click(kSegmentStraightRadio);
    EXPECT_TRUE(shapeVertexKind(shape(), 0, 1) & kVertexStraightAfter);
    EXPECT_EQ(value(kSegmentStraightRadio), 1);
}


// Each typed value is one undo step of kind 8 that undo and redo give back byte for byte.
TEST_F(ShapePointPaneTest, EveryTypedValueIsOneItemValuesUndoStep) {
    const std::pair<int16_t, const char*> typed[] = {{kPointXField, "120"},       {kPointYField, "130"},
                                                     {kAngleBeforeField, "170"},  {kLengthBeforeField, "25"},
                                                     {kAngleAfterField, "10"},    {kLengthAfterField, "35"}};
    for (const auto& [fieldItem, text] : typed) {
        SCOPED_TRACE(fieldItem);
        storeCurrentItem(outline_);
        select({1});
        refresh();
        const int steps = history(a_).undoStepCount();
        const std::string before = serialise();
        enter(fieldItem, text);
        EXPECT_EQ(history(a_).undoStepCount(), steps + 1);
        EXPECT_EQ(topEntryUndoKind(), 8);
        expectUndoRedoCycles(before, 2);
    }
}

// A typed length keeps the handle's direction on a turned or flipped item: only its
// length changes, the angle shown stays.
TEST_F(ShapePointPaneTest, ATypedLengthOnATurnedOrFlippedItemKeepsTheHandlesDirection) {
    struct Case {
        Fixed rotation;
        uint8_t flipH, flipV;
    };
    for (const Case& c : {Case{30 * kPt, 0, 0}, Case{-135 * kPt, 0, 0}, Case{30 * kPt, 1, 0}, Case{0, 0, 1}}) {
        SCOPED_TRACE(c.rotation / kPt * 10 + c.flipH * 2 + c.flipV);
        outline_->rotation = c.rotation;
        outline_->flipHorizontal = c.flipH;
        outline_->flipVertical = c.flipV;
        storeCurrentItem(outline_);
        select({1});
        refresh();
        const ShapePointSummary s = summary();
        const FixedPoint at = vertex(1), before = shapeVertexControlBefore(shape(), 0, 1);
        enter(kLengthAfterField, "40");
        const ShapePointSummary after = summary();
        EXPECT_NEAR(after.values[kPointLengthAfter], 40 * kPt, 2);
        EXPECT_NEAR(after.values[kPointAngleAfter], s.values[kPointAngleAfter], 2);
        const FixedPoint handle = shapeVertexControlAfter(shape(), 0, 1);
        EXPECT_NEAR(handle.h - at.h, 40 * kPt, 2) << "along the item's own x";
        EXPECT_NEAR(handle.v, at.v, 2);
        EXPECT_EQ(shapeVertexControlBefore(shape(), 0, 1).h, before.h) << "a smooth point's other handle stays";
        replaceOutline(makeShape({{outlinePoints(top_, left_), kContourBezier, kKinds}}));
    }
}

// A closed outline: every contour closed, and vertex 0 joined to the last vertex.
TEST_F(ShapePointPaneTest, AClosedOutlinesFirstPointFollowsItsLast) {
    auto at = [&](double v, double h) { return FixedPoint{top_ + Fixed(v * kPt), left_ + Fixed(h * kPt)}; };
    std::vector<FixedPoint> points = {at(0, 0),   at(0, 0),   at(0, 0),   at(0, 100), at(0, 100), at(0, 100),
                                      at(80, 50), at(80, 50), at(80, 50), at(0, 0),   at(0, 0),   at(0, 0)};
    replaceOutline(makeShape({{points, kContourBezier, {0, 0, kVertexStraightAfter, 0}}}));
    select({});
    EXPECT_EQ(summary().flags, kSummaryNoPoint | kSummaryNoPointOpenItem | kSummaryAllClosed);
    setShapeVertexKind(shape(), 0, 0, kVertexSelected, kKindSet);
    setShapeVertexKind(shape(), 0, 2, kVertexSelected, kKindSet);
    EXPECT_EQ(summary().flags, kSummarySeveralPoints | kPointKindCorner | kSummaryFirstVertex | kSummaryLastVertex |
                                   kSummarySegment | kSummaryStraightSegment | kSummaryAllClosed);
}

// The position fields reach to 10 points short of the spread's right and bottom edges.
TEST_F(ShapePointPaneTest, PositionsBeyondTheSpreadsEdgeAreRefused) {
    select({2});
    refresh();
    const int steps = history(a_).undoStepCount();
    const std::string layoutBefore = serialise();
    // The spread is 684 points wide and 864 high; the page's zero lies 36 points in.
    enter(kPointXField, "638.01");
    enter(kPointYField, "818.01");
    EXPECT_EQ(serialise(), layoutBefore);
    EXPECT_EQ(history(a_).undoStepCount(), steps);
    enter(kPointXField, "638");
    EXPECT_EQ(userX(2), 638 * kPt);
}


// Typed positions that would bring every point of the outline to one place are refused,
// unless the item is an open path.
TEST_F(ShapePointPaneTest, PointsTypedOntoOnePlaceAreRefused) {
    select({0, 1, 2, 3});
    refresh();
    enter(kPointXField, "50");
    refresh();
    const int steps = history(a_).undoStepCount();
    const std::string flat = serialise();
    enter(kPointYField, "50");
    EXPECT_EQ(serialise(), flat);
    EXPECT_EQ(history(a_).undoStepCount(), steps);
    // Undo put the item back as a copy of itself, which stays the current item.
    outline_ = item(10);
    ASSERT_NE(outline_, nullptr);
    EXPECT_EQ(currentItem(), outline_);
    EXPECT_EQ(field(kPointYField), "") << "the pane shows the points again";
    EXPECT_NE(vertex(0).v, vertex(2).v);
    outline_->firstFlags |= kItemOpenPathFlag;
    refresh();
    enter(kPointYField, "50");
    EXPECT_EQ(history(a_).undoStepCount(), steps + 1);
    EXPECT_EQ(vertex(0).v, vertex(3).v);
}

}  // namespace

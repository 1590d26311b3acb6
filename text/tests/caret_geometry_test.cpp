#include <gtest/gtest.h>

#include "text/composition/caret_geometry.h"
#include "items/text_box_columns.h"
#include "text/composition/caret_entries.h"
#include "text/editing/text_positions.h"
#include "text/composition/text_bounds.h"
#include "text/tests/composed_box_fixture.h"
#include "text/tests/text_line_fixture.h"
#include "text/editing/text_selection.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/story_reasons.h"
#include "geometry/shape_bounds.h"
#include "toolbox/interface_requests.h"

namespace {

class CaretGeometry : public TextLineFixture {
protected:
    void SetUp() override {
        TextLineFixture::SetUp();
        resetCaretCache();
    }
    // "first line second" in two lines, [0, 11) and [11, 17), closed by the story's end.
    void makeTwoLines(LineStatus ending = lineKindStoryEnd) {
        makeBox(u"first line second", 10, 20, 120, 60);
        addLine(0, 11, 0);
        addLine(11, 17, 15, 5, 90);
        addEndLine(ending, 17, 30);
    }
    struct Found {
        TextBoxItem* box = nullptr;
        FixedPoint point{};
        int32_t line = -1;
        bool inLine = false;
    };
    Found locate(int32_t position, bool preferBefore) {
        Found f;
        f.box = locateCaret(box.get(), position, preferBefore, &f.point, &f.line, &f.inLine);
        return f;
    }
    const LineRecord& line(int32_t i) { return *box->lines.line(i); }
};

TEST_F(CaretGeometry, TheCaretStandsAfterTheGlyphsBeforeItOnItsLine) {
    makeTwoLines();
    struct Case { int32_t position; bool before; int32_t line; Fixed h; const char* why; };
    const Case cases[] = {
        {0, false, 0, 0, "the story's start"},
        {3, false, 0, advanceOf(0, 3), "after three glyphs"},
        {3, true, 0, advanceOf(0, 3), "prefer before inside a line changes nothing"},
        {11, false, 1, points(5), "a line's start: the left of the next line"},
        {11, true, 0, line(0).right, "prefer before at a line's start: the end of the line before"},
        {14, false, 1, points(5) + advanceOf(11, 14), "inside the second line"},
        {17, false, 1, points(90), "the story's end: the right of the last line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Found f = locate(c.position, c.before);
        EXPECT_EQ(f.box, box.get());
        EXPECT_EQ(f.line, c.line);
        EXPECT_TRUE(f.inLine);
        EXPECT_EQ(f.point.v, line(c.line).top);
        EXPECT_EQ(f.point.h, c.h);
    }
}

TEST_F(CaretGeometry, TheCacheAnswersTheSamePositionAndKeepsTheLine) {
    makeTwoLines();
    const uint64_t start = caretCache().measured;
    const Found first = locate(3, false);
    EXPECT_EQ(caretCache().measured, start + 1);
    EXPECT_EQ(caretCache().lineStart, 0);
    EXPECT_EQ(caretCache().lineEnd, 11);
    EXPECT_EQ(caretCache().position, 3);
    const Found again = locate(3, false);
    EXPECT_EQ(caretCache().measured, start + 1) << "the cached point, not measured again";
    EXPECT_EQ(again.point.h, first.point.h);
    const Found other = locate(5, false);
    EXPECT_EQ(caretCache().measured, start + 2) << "another position on the line is measured";
    EXPECT_EQ(other.line, 0);
    EXPECT_EQ(other.point.h, advanceOf(0, 5));

    // A line that changed under the cache (the same box, the same position) is measured
    // again: the cache never answers from old lines.
    box->lines.lineAt(0)->left = points(7);
    EXPECT_EQ(locate(5, false).point.h, points(7) + advanceOf(0, 5));
    EXPECT_EQ(caretCache().measured, start + 3);

    // Position -1 resets the cache.
    EXPECT_EQ(locateCaret(box.get(), -1, false, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(caretCache().box, nullptr);
    EXPECT_EQ(caretCache().lineIndex, -1);
    EXPECT_EQ(caretCache().position, -1);
}

TEST_F(CaretGeometry, TextThatGoesOnElsewhereLeavesTheCaretOffTheLines) {
    for (LineStatus ending : {lineKindBoxEnd, lineKindOverflow}) {
        SCOPED_TRACE(ending);
        makeBox(u"first line second", 10, 20, 120, 60);
        addLine(0, 11, 0);
        addEndLine(ending, 11, 15);
        const Found f = locate(12, false);
        EXPECT_EQ(f.box, box.get());
        EXPECT_FALSE(f.inLine);
        EXPECT_EQ(f.line, 1) << "the end entry";
        EXPECT_EQ(f.point.v, points(15));
        EXPECT_EQ(f.point.h, points(120)) << "the right of the text area";
        FixedPoint caret{};
        bool found = true;
        EXPECT_EQ(caretLocation(box.get(), 12, false, &caret, nullptr, &found), nullptr);
        EXPECT_FALSE(found) << "text the box does not show has no caret";
        tables->swapItemLink(box.get(), StoryRef());
    }
}

TEST_F(CaretGeometry, LigaturesShareTheirAdvanceAndCentredMarksAddNothing) {
    makeBox(u"office", 10, 20, 200, 60);
    addLine(0, 6, 0);
    addEndLine(lineKindStoryEnd, 6, 15);
    LineItemList& list = box->lines;
    // "ffi" as one glyph of three characters: items o, ffi, c, e.
    const Fixed ffi = points(9);
    list.deleteItems(2, 2);
    list.itemAt(1)->charCount = 3;
    list.metricAt(1)->advance = ffi;
    list.lineAt(0)->itemCount = 4;
    const Fixed o = list.metricAt(0)->advance;
    EXPECT_EQ(list.caretPoint(0, 2).h, o + ffi / 3) << "one third into the ligature";
    EXPECT_EQ(list.caretPoint(0, 3).h, o + ffi * 2 / 3);
    EXPECT_EQ(list.caretPoint(0, 4).h, o + ffi);
    list.setItemFlag(1, kGlyphCentredMark, true);
    EXPECT_EQ(list.caretPoint(0, 4).h, o) << "a centred mark adds no advance";
    list.lineAt(0)->right = o / 2;
    EXPECT_EQ(list.caretPoint(0, 5).h, o / 2) << "never right of the line";
}

}  // namespace

namespace {

// Two boxes of a chain: the first shows "first line " [0, 11) and sends the rest on,
// the second shows "second" [11, 17) to the story's end.
class CaretInAChain : public CaretGeometry {
protected:
    void SetUp() override {
        CaretGeometry::SetUp();
        makeBox(u"first line second", 10, 20, 120, 60);
        addLine(0, 11, 0);
        addEndLine(lineKindBoxEnd, 11, 15);
        second = std::make_unique<TextBoxItem>(box->documentId);
        second->shapeCode = 5;
        second->outline[0] = points(100), second->outline[1] = points(10);
        second->outline[2] = points(160), second->outline[3] = points(130);
        second->columnCount = 1;
        LineItemList& lines = second->lines;
        lines.settingWord = 11;
        lines.state = 1;
        // The second box's glyphs, one per character, as the first box's are.
        for (int32_t p = 11; p < 17; ++p) {
            const int32_t i = lines.appendItem(p, 1, 0);
            lines.metricAt(i)->advance = points(6);
        }
        LineRecord line;
        line.position = 0, line.length = 6;
        line.top = points(2), line.baseline = points(14), line.bottom = points(17);
        line.left = points(3), line.right = points(3 + 36);
        line.firstItem = 0, line.itemCount = 6;
        lines.appendLine(line);
        LineRecord end;
        end.kind = lineKindStoryEnd, end.position = 6, end.top = points(17);
        lines.appendLine(end);
        box->nextBox = second.get();
        second->previousBox = box.get();
    }
    void TearDown() override {
        box->nextBox = nullptr;
        second->previousBox = nullptr;
        second.reset();
        CaretGeometry::TearDown();
    }
    std::unique_ptr<TextBoxItem> second;
};

TEST_F(CaretInAChain, TheCaretAtABoxBoundaryStandsInTheBoxItsSideChooses) {
    struct Case { TextBoxItem* from; int32_t position; bool before; bool inSecond; Fixed h; const char* why; };
    const Case cases[] = {
        {box.get(), 11, false, true, points(3), "the start of the next box"},
        {box.get(), 11, true, false, -1, "kept at the end of the first box's line"},
        {second.get(), 11, true, false, -1, "the same from the second box"},
        {second.get(), 5, false, false, -2, "a position of the first box from the second"},
        {box.get(), 14, false, true, points(3 + 18), "inside the second box"},
        {box.get(), 17, false, true, points(3 + 36), "the story's end"},
        {box.get(), 17, true, true, points(3 + 36), "the story's end, kept to its line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        resetCaretCache();
        FixedPoint point{};
        int32_t line = -1;
        bool inLine = false;
        TextBoxItem* shown = locateCaret(c.from, c.position, c.before, &point, &line, &inLine);
        EXPECT_EQ(shown, c.inSecond ? second.get() : box.get());
        EXPECT_TRUE(inLine);
        EXPECT_EQ(line, 0);
        const Fixed want = c.h == -1 ? box->lines.line(0)->right : c.h == -2 ? advanceOf(0, 5) : c.h;
        EXPECT_EQ(point.h, want);
        FixedPoint caret{};
        bool found = false;
        EXPECT_EQ(caretLocation(c.from, c.position, c.before, &caret, nullptr, &found), shown);
        EXPECT_TRUE(found) << "the caret is shown";
    }
}

TEST_F(CaretGeometry, TheCaretAtTheEndOfTheShownTextOfAnOverflowingBoxStaysOnItsLastLine) {
    makeBox(u"first line second", 10, 20, 120, 60);
    addLine(0, 11, 0);
    addEndLine(lineKindOverflow, 11, 15);
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        resetCaretCache();
        FixedPoint caret{};
        int32_t line = -1;
        bool found = false;
        EXPECT_EQ(caretLocation(box.get(), 11, before, &caret, &line, &found), box.get());
        EXPECT_TRUE(found);
        EXPECT_EQ(line, 0);
        EXPECT_EQ(caret.h, points(10) + box->lines.line(0)->right);
        EXPECT_EQ(caretLocation(box.get(), 12, before, &caret, &line, &found), nullptr) << "hidden text";
        EXPECT_FALSE(found);
    }
}

}  // namespace

namespace {

// Rules below and above paragraphs carry the start of their paragraph's line, and gaps
// and column ends stand between lines: the line of a position is always a text line.
TEST_F(CaretGeometry, TheLineOfAPositionIsTheTextLineThatShowsItNeverARuleOrMarker) {
    makeBox(u"first line second third", 10, 20, 120, 100);
    addLine(0, 11, 0);                              // 0
    addRuleLine(14, 15, 0, 100, 1);                 // 1: below line 0, at its start
    box->lines.lineAt(1)->position = 0;
    addRuleLine(16, 17, 0, 100, 1);                 // 2: above line 4, at its start
    box->lines.lineAt(2)->position = 11;
    addEndLine(lineKindGap, 11, 18);                // 3
    addLine(11, 18, 20);                            // 4
    addEndLine(lineKindColumnEnd, 18, 35);          // 5
    addLine(18, 23, 0, 70);                         // 6
    addRuleLine(14, 15, 70, 120, 1);                // 7: below line 6
    box->lines.lineAt(7)->position = 18;
    addEndLine(lineKindStoryEnd, 23, 40);           // 8
    const LineItemList& lines = box->lines;
    for (int32_t p = 0; p < 23; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(lines.lineForPosition(p), p < 11 ? 0 : p < 18 ? 4 : 6);
    }
    EXPECT_EQ(lines.lineForPosition(23), -1) << "the story's end lies after every glyph";
    EXPECT_EQ(lines.lineForPosition(-1), -1);
    const Found end = locate(23, false);
    EXPECT_EQ(end.line, 6) << "the story's end stands on the last text line";
    EXPECT_EQ(end.point.h, line(6).right);
}

}  // namespace

namespace {

TEST_F(CaretGeometry, ARuleBelowALineLeavesTheCaretKeptAtTheLinesEnd) {
    makeBox(u"first line second", 10, 20, 120, 60);
    addLine(0, 11, 0);
    addRuleLine(14, 15, 0, 100, 1);
    box->lines.lineAt(1)->position = 0;  // the rule carries its paragraph's line start
    addLine(11, 17, 20, 5, 90);
    addEndLine(lineKindStoryEnd, 17, 35);
    const Found kept = locate(11, true);
    EXPECT_EQ(kept.line, 0);
    EXPECT_EQ(kept.point.h, line(0).right) << "the end of the line, not its left";
    EXPECT_EQ(caretCache().lineEnd, 11) << "the cached line ends where the next text starts";
    EXPECT_EQ(locate(11, false).point.h, points(5));
}

}  // namespace

namespace {

class RangeRectangles : public CaretGeometry {
protected:
    // The rectangle in points: top, left, bottom, right, from the half-unit form.
    struct Rect { double top, left, bottom, right; };
    Rect fixedRect(int32_t a, int32_t b) {
        FixedPoint r[2];
        TextBoxItem* target = box.get();
        EXPECT_TRUE(rangeRectFixed(a, b, r, &target));
        EXPECT_EQ(target, box.get());
        return {r[0].v / 65536.0, (r[0].h - 0x8000) / 65536.0, r[1].v / 65536.0, (r[1].h - 0x8000) / 65536.0};
    }
    static double pt(Fixed v) { return v / 65536.0; }
};

}  // namespace

TEST_F(RangeRectangles, ARangeCoversItsLinesFromTheCaretToTheEndOnThePage) {
    makeTwoLines();
    const double lineBottom = pt(line(0).bottom), secondBottom = pt(line(1).bottom);
    struct Case { int32_t a, b; Rect want; const char* why; };
    const Case cases[] = {
        {2, 5, {20, 10 + pt(advanceOf(0, 2)), 20 + lineBottom, 10 + pt(advanceOf(0, 5))}, "within the first line"},
        {2, 14, {20, 10 + 5, 20 + secondBottom, 10 + pt(line(0).right)}, "over both lines: the second's left"},
        {3, 3, {20, 10 + pt(advanceOf(0, 3)), 20 + lineBottom + 1, 10 + pt(advanceOf(0, 3))},
         "a caret: its line's band, a unit taller as the rectangle has no width"},
        {11, 17, {35, 15, 20 + secondBottom, 10 + 90}, "the whole second line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Rect r = fixedRect(c.a, c.b);
        EXPECT_DOUBLE_EQ(r.top, c.want.top);
        EXPECT_DOUBLE_EQ(r.left, c.want.left);
        EXPECT_DOUBLE_EQ(r.bottom, c.want.bottom);
        EXPECT_DOUBLE_EQ(r.right, c.want.right);
    }
    // The whole units round to the nearest; a caret's rectangle is one unit wide.
    IntRect s{};
    TextBoxItem* target = box.get();
    ASSERT_TRUE(rangeRectShort(3, 3, &s, &target));
    const Fixed caretH = points(10) + advanceOf(0, 3);
    EXPECT_EQ(s.left, int16_t((caretH + 0x8000) >> 16));
    EXPECT_EQ(s.right, s.left + 1);
    EXPECT_EQ(s.top, 20);
    EXPECT_EQ(s.bottom, int16_t((points(20) + line(0).bottom + 0x8000) >> 16));
    TextBoxItem* none = nullptr;
    EXPECT_FALSE(rangeRectShort(0, 1, &s, &none));
}

TEST_F(RangeRectangles, APositionNoLineShowsGivesTheCornerBarOrTheMarker) {
    makeTwoLines(lineKindBoxEnd);
    FixedPoint r[2];
    TextBoxItem* target = box.get();
    FixedRect area;
    ColumnLayout(box.get()).textArea(&area);
    // The end entry of a box whose text goes on elsewhere has no caret point: its marker
    // square at its baseline, 8 points for an entry without descent.
    ASSERT_TRUE(rangeRectFixed(17, 17, r, &target));
    FixedRect marker;
    caretMarkerRect(box.get(), 2, &marker);
    EXPECT_EQ(r[0].v, marker.top);
    EXPECT_EQ(r[1].h, marker.right);
    EXPECT_EQ(marker.bottom - marker.top, points(7));
    EXPECT_EQ(marker.left, points(10) + kFixedOne) << "one pixel right at full scale";
    // An end entry without a place: a 10-point bar at the text area's corner.
    box->lines.lineAt(2)->left = 0x7FFFFFFF;
    resetCaretCache();
    ASSERT_TRUE(rangeRectFixed(17, 17, r, &target));
    EXPECT_EQ(r[0].h, area.right);
    EXPECT_EQ(r[1].h, area.right);
    EXPECT_EQ(r[1].v, area.bottom);
    EXPECT_EQ(r[1].v - r[0].v, points(10));
}

TEST_F(RangeRectangles, TheMarkerSideIsTheDescentWithinOneToEightPoints) {
    makeTwoLines();
    struct Case { double descent, side; };
    const Case cases[] = {{12, 8}, {0.5, 8}, {3, 3}, {8, 8}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descent);
        box->lines.lineAt(1)->descent = points(c.descent);
        FixedRect r;
        caretMarkerRect(box.get(), 1, &r);
        EXPECT_EQ(r.bottom - r.top, points(c.side) - kFixedOne);
        EXPECT_EQ(r.top, points(20) + line(1).baseline + kFixedOne);
        EXPECT_EQ(r.left, points(10 + 5) + kFixedOne);
    }
}

TEST_F(RangeRectangles, ALineBandKeepsClearOfItsNeighbours) {
    makeBox(u"first line second third", 10, 20, 120, 100);
    addLine(0, 11, 0);
    addLine(11, 18, 10);  // starts above the first line's bottom
    addLine(18, 23, 30);
    addEndLine(lineKindStoryEnd, 23, 50);
    box->lines.lineAt(0)->descent = points(2);
    box->lines.lineAt(1)->descent = points(1);
    Fixed top = line(1).top, bottom = line(1).bottom;
    limitLineBand(box->lines, 1, 2, &top, &bottom);
    EXPECT_EQ(top, line(0).baseline + points(2)) << "below the line above's descent";
    EXPECT_EQ(bottom, line(1).bottom) << "the next line starts below it";
    top = line(0).top, bottom = line(0).bottom;
    limitLineBand(box->lines, 0, 1, &top, &bottom);
    EXPECT_EQ(top, line(0).top) << "no line above";
    EXPECT_EQ(bottom, std::max(line(1).top, line(0).baseline + points(2))) << "down to the next line's top";
}

TEST_F(RangeRectangles, ARectangleBeyondSixteenBitsIsRefusedNotCut) {
    // A line whose end lies within the last point that 16.16 values hold.
    makeBox(u"far away", 32700, 20, 60, 60);
    addLine(0, 8, 0, 0, 67.8);
    addEndLine(lineKindStoryEnd, 8, 15);
    IntRect s{1, 2, 3, 4};
    TextBoxItem* target = box.get();
    EXPECT_TRUE(rangeRectShort(0, 3, &s, &target)) << "its start fits";
    EXPECT_EQ(s.left, 32700);
    s = {1, 2, 3, 4};
    EXPECT_FALSE(rangeRectShort(0, 8, &s, &target)) << "its end rounds past 16 bits";
    EXPECT_EQ(s.left, 1) << "left as it was";
    FixedPoint r[2] = {{7, 7}, {7, 7}};
    EXPECT_FALSE(rangeRectFixed(0, 8, r, &target)) << "half a unit on is past 16.16";
    EXPECT_EQ(r[1].h, 7);

    // The marker square of an end entry whose place lies past the last point either.
    tables->swapItemLink(box.get(), StoryRef());
    makeBox(u"far away", 32700, 20, 60, 60);
    target = box.get();
    addLine(0, 4, 0, 0, 30);
    addEndLine(lineKindBoxEnd, 4, 15);
    box->lines.lineAt(1)->left = points(30);
    resetCaretCache();
    FixedRect marker{};
    EXPECT_TRUE(caretMarkerRect(box.get(), 1, &marker));
    EXPECT_EQ(marker.left, points(32730) + kFixedOne);
    box->lines.lineAt(1)->left = points(67.5);
    EXPECT_FALSE(caretMarkerRect(box.get(), 1, &marker)) << "past 16.16";
    EXPECT_FALSE(rangeRectFixed(6, 6, r, &target));
    EXPECT_EQ(r[1].h, 7) << "left as it was";

    // Insets that carry the text area past the last point leave it empty: the text that
    // goes on elsewhere has no place at its right, and no corner bar.
    box->lines.lineAt(1)->left = 0x7FFFFFFF;
    box->textInsets.inset[1] = points(100);
    resetCaretCache();
    FixedPoint at{};
    int32_t lineIndex = -1;
    bool inLine = true;
    EXPECT_EQ(locateCaret(box.get(), 6, false, &at, &lineIndex, &inLine), nullptr);
    EXPECT_FALSE(rangeRectFixed(6, 6, r, &target));
    EXPECT_EQ(r[1].h, 7);
}

namespace {

class ComposedCaret : public ComposedBoxFixture {};

}  // namespace

// The caret, the range rectangle and the bounds of the composed text agree on where each
// glyph stands: a range's rectangle runs from the caret at its start to the caret at its
// end, which are the left and right of the glyphs the text bounds measure.
TEST_F(ComposedCaret, CaretsRangesAndGlyphBoundsShareTheGlyphPlaces) {
    // Without insets and with insets: the lines carry the insets, the box's place moves them.
    for (const double inset : {0.0, 7.0}) {
        SCOPED_TRACE(inset);
        makeBox(u"Highlighted text runs over more than one line of this box.", 20, 10, 140, 200);
        for (int side = 0; side < 4; ++side) box->textInsets.inset[side] = points(inset + side);
        composeChain();
        resetCaretCache();
        const LineItemList& lines = box->lines;
        int32_t checked = 0;
        for (int32_t i = 0; i < lines.lineCount(); ++i) {
            const LineRecord& l = lines.lines[size_t(i)];
            if (!isTextLineKind(LineStatus(l.kind))) continue;
            const int32_t from = lines.textStart() + l.position;
            for (int32_t p = from + 1; p < from + l.length; ++p) {
                SCOPED_TRACE(p);
                FixedPoint caret[2], range[2];
                TextBoxItem* target = box.get();
                ASSERT_TRUE(rangeRectFixed(p, p, caret, &target));
                ASSERT_TRUE(rangeRectFixed(from, p, range, &target));
                FixedRect glyphs{};
                ASSERT_EQ(apiTextRangeBounds(box.get(), from, p, &glyphs, nullptr), 0);
                EXPECT_EQ(range[0].h - 0x8000, glyphs.left) << "the line's first glyph";
                EXPECT_EQ(range[1].h - 0x8000, glyphs.right) << "after the range's last glyph";
                EXPECT_EQ(caret[0].h, range[1].h) << "the caret at the range's end";
                EXPECT_EQ(range[0].v, points(10) + l.top);
                EXPECT_EQ(range[1].v, points(10) + l.bottom);
                EXPECT_GE(range[0].h - 0x8000, points(20 + inset + 1)) << "inside the text area";
                ++checked;
            }
        }
        EXPECT_GT(checked, 20);
        tables->swapItemLink(box.get(), StoryRef());
    }
}


// Text on a path follows the path whatever text angle and skew the box holds, as its
// drawing lays it: the range's bounds and shape, and the text cursor over it, are those of
// the same path without them.
TEST_F(ComposedCaret, TextOnAPathTakesNoTextAngleOrSkew) {
    makePathBox(u"along the path");
    box->lines.state = kLineListComposed;
    const int32_t start = box->lines.textStart();
    struct Seen {
        IntRect bounds;
        FixedRect shape;
        int32_t cursor;
    };
    auto look = [&] {
        Seen seen{};
        ItemObject* target = box.get();
        EXPECT_EQ(textRangeBounds(start + 2, start + 6, &seen.bounds, &target), 0);
        ShapeHandle shape;
        target = box.get();
        EXPECT_EQ(textRangeShape(start + 2, start + 6, &shape, &target), 0);
        if (shape) shapeBounds(shape, &seen.shape);
        HandleDispose(shape);
        chooseTextCursor(box.get(), {points(100), points(60)});
        seen.cursor = CursorCurrentId();
        return seen;
    };
    const Seen plain = look();
    EXPECT_GT(plain.bounds.right - plain.bounds.left, 10);
    for (const auto& [angle, skew] : {std::pair{90, 0}, std::pair{0, 30}, std::pair{45, -20}}) {
        SCOPED_TRACE(angle * 1000 + skew);
        box->textAngle = points(angle);
        box->field24Value = points(skew);
        resetCaretCache();
        const Seen turned = look();
        EXPECT_EQ(turned.bounds.left, plain.bounds.left);
        EXPECT_EQ(turned.bounds.top, plain.bounds.top);
        EXPECT_EQ(turned.bounds.right, plain.bounds.right);
        EXPECT_EQ(turned.bounds.bottom, plain.bounds.bottom);
        EXPECT_EQ(turned.shape.left, plain.shape.left);
        EXPECT_EQ(turned.shape.top, plain.shape.top);
        EXPECT_EQ(turned.shape.right, plain.shape.right);
        EXPECT_EQ(turned.shape.bottom, plain.shape.bottom);
        EXPECT_EQ(turned.cursor, plain.cursor);
    }
    box->textAngle = box->field24Value = 0;
}

// A range whose end lies exactly at a line's end: the end is located on the side the
// story keeps its caret, so the band takes in the next line (from its left) only when
// the caret at that position stands at the next line's start.
TEST_F(RangeRectangles, ARangeEndingAtALinesEndTakesTheNextLineOnlyWhereItsCaretStands) {
    makeTwoLines();
    for (const bool keptAtLineEnd : {false, true}) {
        SCOPED_TRACE(keptAtLineEnd);
        story->flags = uint8_t(keptAtLineEnd ? story->flags | kStoryFlagCaretAffinity
                                             : story->flags & ~kStoryFlagCaretAffinity);
        resetCaretCache();
        const Rect r = fixedRect(2, 11);
        EXPECT_DOUBLE_EQ(r.top, 20);
        EXPECT_DOUBLE_EQ(r.right, 10 + pt(line(0).right)) << "the first line's right";
        EXPECT_DOUBLE_EQ(r.bottom, 20 + pt(line(keptAtLineEnd ? 0 : 1).bottom));
        EXPECT_DOUBLE_EQ(r.left, keptAtLineEnd ? 10 + pt(advanceOf(0, 2)) : 10 + 5);
    }
}

namespace {

// "first ... " flows from a box at (20, 10) into a second box at (300, 40).
class ComposedChainRange : public ComposedCaret {
protected:
    void SetUp() override {
        ComposedCaret::SetUp();
        makeBox(u"Highlighted text runs over more than one line of this box and on into the next one.", 20, 10, 140,
                40);
        second = chainNextBox(40, 300, 240, 440);
        tables->linkItem(second.get(), story->ref());
        composeChain();
        resetCaretCache();
    }
    void TearDown() override {
        box->nextBox = nullptr;
        second->previousBox = nullptr;
        tables->swapItemLink(second.get(), StoryRef());
        second.reset();
        ComposedCaret::TearDown();
    }
    std::unique_ptr<TextBoxItem> second;
};

}  // namespace

// A range that starts in the chain's second box is measured there and placed on the page
// by that box's place and transform, whichever box of the chain the call names.
TEST_F(ComposedChainRange, ARangeInALaterBoxIsPlacedByThatBox) {
    const int32_t start = second->lines.textStart();
    ASSERT_GT(start, 0);
    ASSERT_LT(start + 4, story->characterCount());
    for (const int angle : {0, 30, 90}) {
        SCOPED_TRACE(angle);
        second->rotation = angle << 16;
        resetCaretCache();
        FixedRect glyphs{};
        ASSERT_EQ(apiTextRangeBounds(second.get(), start, start + 4, &glyphs, nullptr), 0);
        ItemObject* named = box.get();
        IntRect r{};
        ASSERT_EQ(textRangeBounds(start, start + 4, &r, &named), 0);
        EXPECT_EQ(named, second.get()) << "the box that shows the range";
        EXPECT_LE(r.left, glyphs.left >> 16);
        EXPECT_LE(r.top, glyphs.top >> 16);
        EXPECT_GE(r.right, (glyphs.right + 0xFFFF) >> 16);
        EXPECT_GE(r.bottom, (glyphs.bottom + 0xFFFF) >> 16);
        EXPECT_LE(r.right - r.left, ((glyphs.right - glyphs.left) >> 16) + 24) << "about the glyphs, not the first box";
        named = box.get();
        ShapeHandle shape = nullptr;
        ASSERT_EQ(textRangeShape(start, start + 4, &shape, &named), 0);
        EXPECT_EQ(named, second.get());
        FixedRect bounds;
        shapeBounds(shape, &bounds);
        EXPECT_LE(bounds.left, glyphs.left);
        EXPECT_GE(bounds.right, glyphs.right);
        disposeHandleRef(&shape);
    }
    second->rotation = 0;
}

// An edit recomposes the box and the composition resets the cache: the caret of the same
// position is measured again from the new lines, also when its line keeps its place and
// length (a character replaced by a wider one).
TEST_F(ComposedCaret, AnEditLeavesNoCaretCachedFromTheOldLines) {
    makeBox(u"Highlighted text runs over more than one line of this box.", 20, 10, 140, 200);
    composeChain();
    resetCaretCache();
    FixedPoint before{}, after{};
    int32_t line = -1;
    bool inLine = false;
    ASSERT_EQ(locateCaret(box.get(), 5, false, &before, &line, &inLine), box.get());
    ASSERT_EQ(locateCaret(box.get(), 5, false, &before, &line, &inLine), box.get()) << "now cached";
    const int32_t length = box->lines.line(line)->length;
    tables->attachStory(story->ref(), kReasonBoxChain, box.get());
    story->deleteText(1, 1);
    insert(story, 1, u"W");
    ASSERT_EQ(story->applyCharacterAttribute(1, 2, kCharacterFont, sans, nullptr, 0), 0);
    ASSERT_EQ(story->applyCharacterAttribute(1, 2, kCharacterSize, fontSize, nullptr, 0), 0);
    flushPendingRecomposition(0);
    ASSERT_EQ(locateCaret(box.get(), 5, false, &after, &line, &inLine), box.get());
    EXPECT_EQ(box->lines.line(line)->length, length);
    EXPECT_GT(after.h, before.h) << "the W is wider than the i it replaced";
    EXPECT_EQ(after.h, box->lines.caretPoint(line, 5).h);
    tables->detachStory(story->ref(), kReasonBoxChain, box.get());
}

// The line under a point: columns split at the middle of their gutter, zones that start
// at the baseline of the line above, rows split by runaround, and drop caps.
#include <gtest/gtest.h>

#include "text/composition/line_state.h"
#include "text/line_item_list.h"

namespace {

constexpr Fixed pts(int32_t n) { return Fixed(n) << 16; }

LineRecord textLine(int32_t top, int32_t left, int32_t right, int32_t height = 12) {
    LineRecord l;
    l.kind = 0;
    l.top = pts(top);
    l.baseline = pts(top + height - 3);
    l.bottom = pts(top + height);
    l.left = pts(left);
    l.right = pts(right);
    return l;
}
LineRecord marker(LineStatus kind) {
    LineRecord l;
    l.kind = kind;
    return l;
}

// Two columns 100 points wide with a 20-point gutter, starting at 10: three lines in the
// first, a column end, two in the second, and the end entry.
LineItemList twoColumns() {
    LineItemList list;
    list.appendLine(textLine(0, 10, 110));     // 0
    list.appendLine(textLine(12, 10, 110));    // 1
    list.appendLine(textLine(24, 10, 110));    // 2
    list.appendLine(marker(lineKindColumnEnd));  // 3
    list.appendLine(textLine(0, 130, 230));    // 4
    list.appendLine(textLine(12, 130, 230));   // 5
    list.appendLine(marker(lineKindStoryEnd));   // 6
    return list;
}
const LineColumns kTwoColumns{2, pts(120), pts(20), pts(10)};

// A point (in points) and the line it should find.
struct HitCase {
    int32_t v, h, want;
    const char* why;
};
template <size_t N>
void expectHits(const LineItemList& list, const LineColumns& columns, const HitCase (&cases)[N]) {
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(list.lineAtPoint({pts(c.v), pts(c.h)}, columns), c.want);
    }
}

TEST(LineAtPoint, FindsTheLineByColumnAndZone) {
    const LineItemList list = twoColumns();
    const HitCase cases[] = {
        {5, 50, 0, "inside the first line"},
        {-20, 50, 0, "above the first line of a column: its first line"},
        {14, 50, 1, "inside the second line"},
        {12, 50, 1, "at the second line's top"},
        {11, 50, 0, "just above it"},
        {200, 50, 2, "below the last line of the column: its last line"},
        {5, 119, 0, "left of the middle of the gutter: the first column"},
        {5, 120, 4, "at the middle of the gutter: the second column"},
        {14, 180, 5, "the second column's second line"},
        {200, 300, 5, "beyond the last column: its lines"},
        {-5, 300, 4, "above the last column"},
    };
    expectHits(list, kTwoColumns, cases);
}

TEST(LineAtPoint, AColumnWithoutLinesGivesTheLastLine) {
    // Text that ends in the first of two columns: a point in the second column finds no
    // line of its own there and falls to the last real line.
    LineItemList list;
    list.appendLine(textLine(0, 10, 110));
    list.appendLine(textLine(12, 10, 110));
    list.appendLine(marker(lineKindStoryEnd));
    EXPECT_EQ(list.lineAtPoint({pts(5), pts(180)}, kTwoColumns), 1);
    EXPECT_EQ(list.lineAtPoint({pts(5), pts(50)}, kTwoColumns), 0);
}

TEST(LineAtPoint, EmptyAndMarkerOnlyListsHaveNoLine) {
    LineItemList empty;
    EXPECT_EQ(empty.lineAtPoint({0, 0}, kTwoColumns), -1);
    LineItemList markers;
    markers.appendLine(marker(lineKindGap));
    markers.appendLine(marker(lineKindStoryEnd));
    EXPECT_EQ(markers.lineAtPoint({0, 0}, kTwoColumns), -1);
    EXPECT_EQ(markers.previousLineIndex(-1), -1);
}

TEST(LineAtPoint, RowsSplitByRunaroundKeepTheirPieces) {
    // One row in two pieces beside a picture, then a full line.
    LineItemList list;
    list.appendLine(textLine(0, 10, 40));    // 0: left piece
    list.appendLine(textLine(0, 70, 110));   // 1: right piece of the same row
    list.appendLine(textLine(12, 10, 110));  // 2
    list.appendLine(marker(lineKindStoryEnd));
    const LineColumns one{1, pts(120), pts(20), pts(10)};
    EXPECT_FALSE(list.continuesRow(0));
    EXPECT_TRUE(list.continuesRow(1));
    EXPECT_FALSE(list.continuesRow(2));
    EXPECT_EQ(list.lineAtPoint({pts(5), pts(20)}, one), 0) << "left of the right piece";
    EXPECT_EQ(list.lineAtPoint({pts(5), pts(80)}, one), 1);
    EXPECT_EQ(list.lineAtPoint({pts(14), pts(80)}, one), 2);
    EXPECT_EQ(list.lineAtPoint({pts(10), pts(80)}, one), 1);
}

TEST(LineAtPoint, UnderTightLeadingTheZoneStartsAtTheBaselineAbove) {
    // The first line's baseline (13) lies below the second line's top (12).
    LineItemList list;
    list.appendLine(textLine(0, 10, 110, 16));
    list.appendLine(textLine(12, 10, 110));
    list.appendLine(marker(lineKindStoryEnd));
    const LineColumns one{1, pts(120), pts(20), pts(10)};
    EXPECT_EQ(list.lineAtPoint({pts(12), pts(50)}, one), 0);
    EXPECT_EQ(list.lineAtPoint({pts(13), pts(50)}, one), 1);
}

TEST(LineAtPoint, BesideADropCapTheLineThatHoldsIt) {
    // A three-line drop cap 30 points wide (240 eighths): the first line holds it and
    // extends down over the lower lines, which start after it.
    LineItemList list;
    LineRecord first = textLine(0, 10, 110);
    first.bottom = pts(36);
    first.dropCapLines = 3, first.dropCapChars = 1, first.dropCapValue = 240;
    list.appendLine(first);                    // 0
    for (int32_t k = 1; k < 3; ++k) {
        LineRecord lower = textLine(12 * k, 40, 110);
        lower.dropCapLines = 3;
        list.appendLine(lower);                // 1, 2
    }
    LineRecord last = textLine(36, 10, 110);   // 3: the paragraph's last line, past the cap
    last.dropCapLines = 3;
    last.endsParagraph = true;
    list.appendLine(last);
    list.appendLine(marker(lineKindStoryEnd));
    const LineColumns one{1, pts(120), pts(20), pts(10)};
    const HitCase cases[] = {
        {26, 20, 0, "beside the third line, within the cap: the cap's line"},
        {14, 39, 0, "beside the second line, just inside the cap's width"},
        {14, 60, 1, "on the second line's text"},
        {26, 60, 2, "on the third line's text"},
        {14, 40, 1, "at the line's left: not beside it"},
    };
    expectHits(list, one, cases);
    // Below the cap's bottom the lower line itself answers.
    list.lines[0].bottom = pts(12);
    EXPECT_EQ(list.lineAtPoint({pts(26), pts(20)}, one), 2);
}

}  // namespace

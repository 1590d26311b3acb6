// The line records of a box's list and the scratch lines they are made from.
#include <gtest/gtest.h>

#include "text/composition/scratch_lines.h"
#include "text/line_item_list.h"
#include "text/tests/fixed_advance_phase.h"

namespace {

// textStart goes into settingWord while the record positions stay relative to it: with a start of
// 100, asking for position 110 finds the records at 10.
LineItemList listAt(int32_t textStart, std::initializer_list<int32_t> positions) {
    LineItemList list;
    list.settingWord = textStart;
    for (int32_t p : positions) list.appendLine(LineRecord{.position = p});
    return list;
}

TEST(LineRecords, IndexOfPositionCountsLinesStartingTogether) {
    // A rule item and its line share position 10; an end item at 30.
    const LineItemList list = listAt(100, {0, 10, 10, 20, 30});
    struct Case { int32_t position, index, count; const char* why; };
    const Case cases[] = {
        {99, -1, 0, "before the box's text"},
        {100, 0, 1, "the first line"},
        {109, 0, 1, "inside the first line"},
        {110, 2, 2, "the last of the lines at a shared position"},
        {125, 3, 1, "inside a line"},
        {400, 4, 1, "past the end: the last item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The start value -7 is no possible count, so the first case, which expects 0 with index
        // -1, also shows that count is written when no line is found.
        int32_t count = -7;
        EXPECT_EQ(list.lineIndexOfPosition(c.position, &count), c.index);
        EXPECT_EQ(count, c.count);
    }
}

TEST(LineRecords, InsertAndEraseStayInsideTheList) {
    LineItemList list = listAt(0, {0, 10, 20});
    EXPECT_FALSE(list.insertLine(4, LineRecord{}));
    EXPECT_FALSE(list.insertLine(-1, LineRecord{}));
    EXPECT_TRUE(list.insertLine(3, LineRecord{.position = 30}));
    EXPECT_TRUE(list.insertLine(1, LineRecord{.position = 5}));
    // The list now holds 0, 5, 10, 20, 30. The oversized second argument is cut to what is there,
    // which leaves 0, 5, 10.
    list.eraseLines(3, 99);
    ASSERT_EQ(list.lineCount(), 3);
    EXPECT_EQ(list.line(2)->position, 10);
    // A negative start acts as 0, so just the record at 0 goes and index 2 no longer exists.
    list.eraseLines(-5, 1);
    EXPECT_EQ(list.line(0)->position, 5);
    EXPECT_EQ(list.line(2), nullptr);
}

TEST(LineRecords, SameLayoutIgnoresVerticalPlaceAndGlyphIndexes) {
    LineScratchItem main;
    main.startOffset = 4;
    main.left = pt(2), main.right = pt(50), main.top = pt(10), main.baseline = pt(20), main.bottom = pt(24);
    main.extents[0] = pt(10), main.descent = pt(4);
    main.firstItem = 4, main.itemCount = 6;
    main.endsParagraph = true;
    // The length agrees with the two positions passed in: 110 - 100 - 4 = 6.
    const LineRecord line = lineRecordFromScratch(main, 110, 100);
    EXPECT_EQ(line.position, 4);
    EXPECT_EQ(line.length, 6);
    EXPECT_TRUE(isTextLineKind(line.kind));
    EXPECT_EQ(line.ascent, pt(10));

    LineRecord moved = line;
    // All three vertical values move by the same 12 pt, so the line's own height and the place of
    // its baseline within it are unchanged.
    moved.top += pt(12), moved.baseline += pt(12), moved.bottom += pt(12), moved.firstItem = 9;
    EXPECT_TRUE(sameLineLayout(line, moved));
    // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
    // its own type and the braced list could not be deduced.
    for (auto change : {+[](LineRecord& l) { l.length++; }, +[](LineRecord& l) { l.right--; },
                        +[](LineRecord& l) { l.endsWithHyphen = true; }, +[](LineRecord& l) { l.kind = lineKindGap; },
                        +[](LineRecord& l) { l.indentValue = 3; }}) {
        LineRecord other = line;
        change(other);
        EXPECT_FALSE(sameLineLayout(line, other));
    }
}

TEST(FixedAdvancePhase, ParagraphsAndItems) {
    FixedAdvancePhase phase(u"ab cd\rxy\r", pt(100), pt(100));
    phase.formats.resize(2);
    phase.formats[1].alignment = 3;
    LineParagraphFormat f;
    // Position 5 is the return itself, which belongs to the paragraph it ends; 6 already starts
    // the next one, which takes formats[1].
    ASSERT_TRUE(phase.paragraphFormatAt(5, &f));
    EXPECT_EQ(f.start, 0);
    EXPECT_EQ(f.end, 6);
    EXPECT_EQ(f.alignment, 0);
    ASSERT_TRUE(phase.paragraphFormatAt(6, &f));
    EXPECT_EQ(f.start, 6);
    EXPECT_EQ(f.end, 9);
    EXPECT_TRUE(f.justifies());
    EXPECT_FALSE(phase.paragraphFormatAt(10, &f));
    EXPECT_EQ(phase.lines.itemCount(), 9);
    EXPECT_EQ(phase.lines.item(1).flags, kTestItemWordEnd);
    EXPECT_EQ(phase.lines.item(2).flags, kTestItemSpace | kTestItemWordSpace);
    EXPECT_EQ(phase.lines.item(5).flags, kTestItemControl);
    EXPECT_EQ(phase.compositionVersion(), 13);
}

}  // namespace

/*
 * Tests what happens when text does not fit its box: whether and where pages are added, where the
 * overflow mark goes, and how far a self-fitting box grows. The first half calls the decision
 * functions with plain facts, a fake probe and literal measures, so a wrong result points at one
 * rule. The second half runs the driver's entry points on a phase with a 100 x 50 point box, with
 * a hook handler, a page query and a master store put in by the test. Those are registered outside
 * the fixture, so they are cleared after each test.
 */
#include "text/composition/box_overflow.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/box_ends.h"
#include "text/line_item_list.h"
#include "text/tests/fixed_advance_phase.h"
#include "text/tests/line_test_values.h"

namespace {

using line_test::pt;

// A box on page 1 of four single pages, the last of its section on page 2, in a
// document that inserts pages and whose master 3 has an automatic text box.
PageInsertionFacts insertingDocument() {
    PageInsertionFacts f;
    f.documentInserts = true;
    f.mode = kInsertPagesAfterBoxPage;
    f.currentTool = 1;
    f.documentSlot = 2;
    // The position reached is compared with this one: 101 means that something was placed in the
    // box, 100 that nothing was.
    f.boxFirstPosition = 100;
    f.automaticChain = true;
    f.boxPage = 1;
    for (int i = 0; i < 4; ++i) f.pages.push_back(InsertionPage{1, i == 3, 3, true});
    return f;
}

// Each row changes at most one fact of a document in which insertion is allowed, so a wrong answer
// names the condition concerned. The rows with 1,999 and 2,000 pages show the edge: a document
// that already has the maximum gets no more.
TEST(AutomaticPageInsertion, EveryConditionMustHold) {
    struct Case {
        std::function<void(PageInsertionFacts&)> change;
        int32_t reached;
        bool allowed;
        const char* why;
    };
    const Case cases[] = {
        {[](PageInsertionFacts&) {}, 101, true, "all hold"},
        {[](PageInsertionFacts& f) { f.documentInserts = false; }, 101, false, "document flag off"},
        {[](PageInsertionFacts& f) { f.mode = kInsertPagesNever; }, 101, false, "mode 0"},
        {[](PageInsertionFacts& f) { f.currentTool = kLinkTool; }, 101, false, "link tool"},
        {[](PageInsertionFacts& f) { f.currentTool = kUnlinkTool; }, 101, false, "unlink tool"},
        {[](PageInsertionFacts& f) { f.currentTool = 32; }, 101, true, "another tool"},
        {[](PageInsertionFacts& f) { f.boxOnMasterPage = true; }, 101, false, "box on a master page"},
        {[](PageInsertionFacts& f) { f.documentSlot = kReservedDocumentSlot; }, 101, false, "reserved slot"},
        {[](PageInsertionFacts&) {}, 100, false, "nothing placed in the box"},
        {[](PageInsertionFacts& f) { f.pages.resize(kMaximumDocumentPages - 1); }, 101, true, "1,999 pages"},
        {[](PageInsertionFacts& f) { f.pages.resize(kMaximumDocumentPages); }, 101, false, "2,000 pages"},
        {[](PageInsertionFacts& f) { f.anchored = true; }, 101, false, "anchored"},
        {[](PageInsertionFacts& f) { f.lineShape = true; }, 101, false, "text on a line"},
        {[](PageInsertionFacts& f) { f.automaticChain = false; }, 101, false, "no automatic box in the chain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PageInsertionFacts f = insertingDocument();
        c.change(f);
        EXPECT_EQ(pageInsertionAllowed(f, c.reached), c.allowed);
    }
}

// Page indexes count from 0, and -1 means that no page can be added. With a section starting on
// page 3, the section mode goes from page 1 and ends at 2, and a three-page spread passed on the
// way refuses it. The document mode ignores that same spread, as it looks at page 3 alone. A
// two-page spread passes only when the document has facing pages.
TEST(AutomaticPageInsertion, ThePageEachModeAddsAfter) {
    struct Case {
        uint8_t mode;
        std::function<void(PageInsertionFacts&)> change;
        int32_t page;
        const char* why;
    };
    const Case cases[] = {
        {kInsertPagesAfterBoxPage, [](PageInsertionFacts&) {}, 1, "the box's page"},
        {kInsertPagesAtSectionEnd, [](PageInsertionFacts&) {}, 2, "the page before the next section"},
        {kInsertPagesAtSectionEnd, [](PageInsertionFacts& f) { f.pages[3].startsSection = false; }, 3,
         "no later section: the last page"},
        {kInsertPagesAtDocumentEnd, [](PageInsertionFacts&) {}, 3, "the last page"},
        {kInsertPagesAfterBoxPage, [](PageInsertionFacts& f) { f.pages[1].spreadPages = 2; }, -1,
         "a two-page spread without facing pages"},
        {kInsertPagesAfterBoxPage,
         [](PageInsertionFacts& f) {
             f.pages[1].spreadPages = 2;
             f.facingPages = true;
         },
         1, "a two-page spread of a facing document"},
        {kInsertPagesAfterBoxPage,
         [](PageInsertionFacts& f) {
             f.pages[1].spreadPages = 3;
             f.facingPages = true;
         },
         -1, "a three-page spread"},
        {kInsertPagesAtSectionEnd, [](PageInsertionFacts& f) { f.pages[1].spreadPages = 3; }, -1,
         "a page passed on the way does not allow it"},
        {kInsertPagesAtDocumentEnd, [](PageInsertionFacts& f) { f.pages[1].spreadPages = 3; }, 3,
         "the end of the document looks at the last page only"},
        {kInsertPagesAfterBoxPage, [](PageInsertionFacts& f) { f.boxPage = 9; }, -1, "a page outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PageInsertionFacts f = insertingDocument();
        f.mode = c.mode;
        c.change(f);
        EXPECT_EQ(insertionPageIndex(f), c.page);
    }
}

TEST(AutomaticPageInsertion, TheMasterMustHaveANumberAboveTwoAndAnAutomaticBox) {
    PageInsertionFacts f = insertingDocument();
    EXPECT_EQ(masterPageToInsert(f, 101), 3);
    // Page 1 is the page to insert after, so its master is the one that counts: number 2 is
    // refused, while 4 passes the number test and then fails for want of an automatic box.
    f.pages[1].masterPage = 2;
    EXPECT_EQ(masterPageToInsert(f, 101), 0);
    f.pages[1].masterPage = 4;
    f.pages[1].masterHasAutomaticBox = false;
    EXPECT_EQ(masterPageToInsert(f, 101), 0);
    f = insertingDocument();
    f.currentTool = kLinkTool;
    EXPECT_EQ(masterPageToInsert(f, 101), 0);
}

// Columns that are full from given tops down; records what it was asked.
class FakeProbe : public OverflowPlaceProbe {
public:
    std::vector<Fixed> room;  // per column: the largest line height that fits
    std::vector<std::pair<int16_t, Fixed>> asked;
    bool fits(int16_t column, Fixed top, Fixed height, Fixed* foundTop) override {
        asked.push_back({column, height});
        // A height equal to the room still fits. The top handed back lies a point below the one
        // asked about, which shows whether the search reports the probe's top or its own.
        if (height > room[size_t(column)]) return false;
        *foundTop = top + pt(1);
        return true;
    }
};

// With no room anywhere the search runs its full course: four heights in three columns make twelve
// questions, and it stops after column 0 instead of coming round to column 1 again.
TEST(OverflowPlace, EachColumnOnceWithHalvedHeights) {
    FakeProbe probe;
    probe.room = {0, 0, 0};
    const OverflowPlace none = findOverflowPlace(probe, 1, 3, pt(50), 0);
    EXPECT_FALSE(none.found);
    // Column 1, then 2, then back to 0; 8, 4, 2 and 1 points in each.
    const std::vector<std::pair<int16_t, Fixed>> expected = {
        {1, pt(8)}, {1, pt(4)}, {1, pt(2)}, {1, pt(1)}, {2, pt(8)}, {2, pt(4)},
        {2, pt(2)}, {2, pt(1)}, {0, pt(8)}, {0, pt(4)}, {0, pt(2)}, {0, pt(1)},
    };
    EXPECT_EQ(probe.asked, expected);
}

// In the 3 point row, 8 and 4 exceed the room, 2 fits, and the probe moves the top from 50 to 51.
// In the row that starts in column 1, four refusals there lead round to column 0, which is
// searched from its top at 0 and so gives 1, not 51.
TEST(OverflowPlace, TheFirstPlaceFound) {
    struct Case {
        std::vector<Fixed> room;
        int16_t current;
        bool found;
        int16_t column;
        Fixed top, height;
        const char* why;
    };
    const Case cases[] = {
        {{pt(10)}, 0, true, 0, pt(51), pt(8), "room for 8 points at once"},
        {{pt(3)}, 0, true, 0, pt(51), pt(2), "2 points"},
        {{pt(1)}, 0, true, 0, pt(51), pt(1), "the last height tried"},
        {{pt(1) - 1}, 0, false, 0, 0, 0, "under a point"},
        {{pt(8), 0}, 1, true, 0, pt(1), pt(8), "the last column is full: back to the one before"},
        {{0, pt(8)}, 0, true, 1, pt(1), pt(8), "the next column, from its top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeProbe probe;
        probe.room = c.room;
        const OverflowPlace p = findOverflowPlace(probe, c.current, int16_t(c.room.size()), pt(50), 0);
        EXPECT_EQ(p.found, c.found);
        if (!c.found) continue;
        EXPECT_EQ(p.column, c.column);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.height, c.height);
    }
}

// The mode picks the direction: 1 the width, 2 the height, 3 both; 0 and 4 leave the box as it is.
// The height adds the first and third inset, the width the second and fourth, less the column's
// left edge. A larger box is not shrunk: 200 by 200 stays although 88 by 126 would do, and a
// height of exactly 126 is no growth.
TEST(AutoFit, GrowsToTheLinesAndTheInsets) {
    const AutoFitInsets insets{pt(2), pt(3), pt(4), pt(5)};
    const AutoFitLines lines{pt(120), pt(90), pt(10)};  // last bottom, widest right, column left
    struct Case {
        int16_t mode;
        Fixed width, height;
        bool grew;
        Fixed newWidth, newHeight;
        const char* why;
    };
    const Case cases[] = {
        {2, pt(100), pt(100), true, pt(100), pt(126), "height: 120 + 2 + 4"},
        {2, pt(100), pt(126), false, pt(100), pt(126), "height already enough"},
        {1, pt(50), pt(50), true, pt(88), pt(50), "width: 90 + 3 + 5 - 10"},
        {3, pt(50), pt(50), true, pt(88), pt(126), "both"},
        {3, pt(200), pt(200), false, pt(200), pt(200), "all lines fit: no growth"},
        {0, pt(10), pt(10), false, pt(10), pt(10), "no fitting"},
        {4, pt(10), pt(10), false, pt(10), pt(10), "an unknown mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const AutoFitGrowth g = autoFitGrowth(c.mode, c.width, c.height, lines, insets);
        EXPECT_EQ(g.grew, c.grew);
        EXPECT_EQ(g.width, c.newWidth);
        EXPECT_EQ(g.height, c.newHeight);
    }
}

// The flag picks the slot that is read: true the first, false the second. A 3 in the slot not read
// does not count, as the third check shows, and the 2 read in the last one raises nothing.
TEST(AutoFit, WhichTriggersRaiseTheHook) {
    const int16_t first[2] = {3, 0}, second[2] = {0, 3}, none[2] = {1, 2};
    EXPECT_TRUE(autoFitRaisesHook(first, true));
    EXPECT_TRUE(autoFitRaisesHook(second, false));
    EXPECT_FALSE(autoFitRaisesHook(second, true));
    EXPECT_FALSE(autoFitRaisesHook(none, false));
}

// The driver's entries on a test phase: a 100 x 50 point box.
class BoxEnds : public testing::Test {
protected:
    // The hook handler and the master store are static functions and keep their results in static
    // members, which outlive a single test. Without this reset a test would start with the counts
    // of the one before.
    void SetUp() override {
        startHookBus();
        hookCalls = 0;
        hookAnswer = 0;
        stored = 0;
    }
    // The query and the store are set through free functions, not on the fixture. Left in place
    // they would reach the next test, and a check that expects no query would see pages inserted.
    void TearDown() override {
        setPageInsertionQuery(nullptr);
        setMasterPageStore(nullptr);
        stopHookBus();
    }
    static LineRecord textLine(Fixed top, Fixed right = pt(60)) {
        LineRecord l;
        l.top = top;
        l.baseline = top + pt(9);
        l.bottom = top + pt(12);
        l.right = right;
        return l;
    }
    static LineRecord endItem(LineStatus kind) {
        LineRecord l;
        l.kind = kind;
        return l;
    }
    static int32_t autoFitHook(void* block) {
        ++hookCalls;
        static_cast<AutoFitBlock*>(block)->result = hookAnswer;
        return 0;
    }
    static bool insertingQuery(const ItemObject*, PageInsertionFacts* out) {
        *out = insertingDocument();
        return true;
    }
    static void storeMaster(const ItemObject*, int16_t master) { stored = master; }
    static inline int32_t hookCalls = 0;
    static inline int16_t hookAnswer = 0;
    static inline int16_t stored = 0;

    FixedAdvancePhase phase{u"text", pt(100), pt(50)};
    TextBoxItem box;
    LineItemList lines;
};

// The text area ends at 50. From 40 a height of 8 ends at 48; from 45 it would end at 53, so 4 is
// taken and ends at 49; from 49.5 even 1 would end at 50.5. The mark then stays at the line
// position, with kFixedMax as its bottom and line number 0.
TEST_F(BoxEnds, TheOverflowMarkGoesWhereALineOfItFits) {
    struct Case {
        Fixed linePosition;
        bool found;
        Fixed top, bottom;
        const char* why;
    };
    const Case cases[] = {
        {pt(40), true, pt(40), pt(48), "8 points fit"},
        {pt(45), true, pt(45), pt(49), "4 points fit"},
        {pt(49) + pt(0.5), false, pt(49) + pt(0.5), kFixedMax, "nothing fits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        phase.lineState.textAreaBottom = pt(50);
        phase.lineState.linePosition = c.linePosition;
        lines.lines = {textLine(0), endItem(lineKindOverflow)};
        placeOverflowEnd(&box, phase, lines, 1);
        const LineRecord& end = lines.lines[1];
        EXPECT_EQ(end.top, c.top);
        EXPECT_EQ(end.bottom, c.bottom);
        EXPECT_EQ(end.lineNumber, c.found ? 1 : 0);
    }
}

TEST_F(BoxEnds, AFullLastColumnSendsTheMarkBackWithItsRule) {
    // Two columns with a 10 point gap share the width: (100 - 10) / 2 = 45 points each. Column 1
    // has half a point left, too little for the smallest height, so the search goes back to column
    // 0.
    phase.setColumns(2, pt(10));
    phase.lineState.columnIndex = 1;
    phase.lineState.textAreaBottom = pt(50);
    phase.lineState.linePosition = pt(49.5);  // not even a point left
    LineRecord rule = endItem(lineKindRule);
    lines.lines = {textLine(0), endItem(lineKindOverflow), rule};
    placeOverflowEnd(&box, phase, lines, 1);
    const LineRecord& end = lines.lines[1];
    EXPECT_EQ(end.lineNumber, 1);  // column 0, from its top
    EXPECT_EQ(end.top, 0);
    EXPECT_EQ(end.left, 0);
    EXPECT_EQ(end.right, pt(45));
    EXPECT_EQ(lines.lines[2].top, 0);
    EXPECT_EQ(lines.lines[2].bottom, pt(8));
    // Anything but an overflow end is left alone.
    lines.lines[1] = endItem(lineKindStoryEnd);
    placeOverflowEnd(&box, phase, lines, 1);
    EXPECT_EQ(lines.lines[1].lineNumber, 0);
    EXPECT_EQ(lines.lines[1].bottom, 0);
}

// The other columns are searched as their lines would be laid: what the runaround or the
// box's shape takes from a column is no place for the mark.
TEST_F(BoxEnds, TheMarkInAnotherColumnKeepsOutOfTheRunaroundAndTheShape) {
    struct Case {
        const char* why;
        FixedRect covered;  // of column 0 (0 to 45 points wide)
        bool shape;         // the box's shape leaves it out instead
        Fixed top;
        int16_t lineNumber;
    };
    const Case cases[] = {
        {"the top 20 points of column 0 covered", {0, 0, pt(20), pt(45)}, false, pt(20), 1},
        {"the shape leaves out its top 30 points", {0, 0, pt(30), pt(45)}, true, pt(30), 1},
        {"column 0 covered to its bottom", {0, 0, pt(50), pt(45)}, false, pt(49.5), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row needs a phase of its own, since a runaround or shape given to the fixture's
        // phase would still be there for the next row.
        FixedAdvancePhase p{u"text", pt(100), pt(50)};
        p.setColumns(2, pt(10));
        if (c.shape) {
            // An outline without the covered part of column 0.
            const FixedRect area{0, 0, pt(50), pt(100)};
            RegionRef whole = newRectRegionRef(&area, kRegionFlagShape);
            RegionRef cut = newRectRegionRef(&c.covered, kRegionFlagShape);
            // The difference is written back into whole, whose shape then goes to the phase; cut
            // stays with the test, which disposes of it.
            subtractRegionRef(&whole, &cut, &whole);
            p.setBoxShape(regionRefShape(whole));  // the phase takes the shape
            disposeRegionRef(&cut);
        } else {
            p.addRunaround(c.covered);
        }
        p.lineState.columnIndex = 1;
        p.lineState.textAreaBottom = pt(50);
        p.lineState.linePosition = pt(49.5);  // column 1 is full
        lines.lines = {textLine(0), endItem(lineKindOverflow)};
        placeOverflowEnd(&box, p, lines, 1);
        const LineRecord& end = lines.lines[1];
        EXPECT_EQ(end.lineNumber, c.lineNumber);
        EXPECT_EQ(end.top, c.top);
        EXPECT_EQ(end.bottom, c.lineNumber ? c.top + pt(8) : kFixedMax);
    }
}

TEST_F(BoxEnds, AnAutoFittingBoxThatGrewAsksModulesAndIsComposedAgain) {
    ASSERT_EQ(registerHookHandler(kHookAutoFit, autoFitHook, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    phase.autoFit.mode = 2;
    phase.autoFit.width = pt(100);
    phase.autoFit.height = pt(50);
    phase.autoFit.triggers[0] = kAutoFitTriggerResize;
    phase.lineState.boxFirstPosition = 7;
    phase.position = 30;

    // All lines fit: no hook.
    lines.lines = {textLine(0), endItem(lineKindStoryEnd)};
    EXPECT_FALSE(autoFitBox(&box, phase, lines));
    EXPECT_EQ(hookCalls, 0);

    // Grown, but no module resized it.
    lines.lines = {textLine(pt(48)), endItem(lineKindStoryEnd)};
    // The line starts at 48 and ends at 60 in a box 50 high, so the hook is asked. With the answer
    // 0 the box keeps its size, so composing again would gain nothing and the lines stay.
    EXPECT_FALSE(autoFitBox(&box, phase, lines));
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(lines.lineCount(), 2);

    // Only measuring: nothing.
    phase.measuringOnly = true;
    EXPECT_FALSE(autoFitBox(&box, phase, lines));
    EXPECT_EQ(hookCalls, 1);
    phase.measuringOnly = false;

    // Resized: the pass starts again from the box's first position.
    hookAnswer = 1;
    EXPECT_TRUE(autoFitBox(&box, phase, lines));
    // The emptied list, the status and the position belong together: the phase stood at 30 and
    // goes back to 7, and lines kept from the first pass would be there twice after the second.
    EXPECT_EQ(phase.testJob().autoFit.kind, kAutoFitKindGrown);
    EXPECT_EQ(lines.lineCount(), 0);
    EXPECT_EQ(phase.status(), statusRecompose);
    EXPECT_EQ(phase.position, 7);
    EXPECT_EQ(phase.lineState.textAreaBottom, pt(50));
}

// Without a query the overflow stays an overflow. With one, 100 equals the box's first position
// and is refused before a master is stored. At 101 master 3 is stored and the answer becomes a box
// end, so the text can go on in another box.
TEST_F(BoxEnds, PagesAreInsertedOnlyThroughTheDocument) {
    EXPECT_EQ(insertPagesAutomatically(&box, phase, 101), lineKindOverflow);
    setPageInsertionQuery(insertingQuery);
    setMasterPageStore(storeMaster);
    EXPECT_EQ(insertPagesAutomatically(&box, phase, 100), lineKindOverflow);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(insertPagesAutomatically(&box, phase, 101), lineKindBoxEnd);
    EXPECT_EQ(stored, 3);
}

}  // namespace

// The page area of the pages palette: where drops land over single and facing layouts
// and a spread that is already as wide as spreads go, pages and blank pages dragged
// through the input timeline (each undone and redone), and the area drawn into a PNG.
#include "document/ui/page_area.h"

#include <algorithm>
#include <cstring>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/startup_stage.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/tests/pages_palette_test_support.h"
#include "document/ui/page_area_clicks.h"
#include "document/ui/page_dialogs.h"
#include "document/ui/pages_palette.h"
#include "modules/app_preferences.h"
#include "toolbox/interface_texts.h"
#include "toolbox/clock.h"
#include "toolbox/raster.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/master_spread_operations.h"
#include "undo/page_undo_records.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

namespace {

// The area's top-left lies at (0, 100): row s (1-based) has its icons at y 100 + 50 (s - 1)
// for 32 pixels, its labels below; page p of a row stands at x 17 + 24 p (one column
// further in a facing layout whose spreads can grow).
const IntRect kArea{0, 100, 152, 400};

// Each test builds its own layout with layoutWith, drives the area or the palette at fixed points,
// and compares the result through order and masters. The page selection, the input script and the
// clock are global state shared between tests, so SetUp and TearDown bracket them here.
class PageAreaTest : public PagesPaletteFixture {
protected:
    void SetUp() override {
        PagesPaletteFixture::SetUp();
        // A selection that already exists is used as it is. One is made only when the pointer is
        // null, and ownsSelection records that, so TearDown deletes just what this fixture
        // allocated.
        if (!pageSelection) {
            pageSelection = new PageSelection;
            ownsSelection = true;
        }
    }
    void TearDown() override {
        // The palette is closed while the selection still exists. The script and the virtual clock
        // are reset too, so that a test run later does not read this one's timeline.
        hidePagesPalette();
        InputScriptClear();
        ClockSetVirtual(false);
        if (ownsSelection) {
            delete pageSelection;
            // The global pointer is nulled after the delete, because the next SetUp decides by it
            // whether to make a new selection.
            pageSelection = nullptr;
        }
        PagesPaletteFixture::TearDown();
    }
    // The list gives the page count of each document spread: {1, 2, 5} makes spreads with pages 1,
    // 2 to 3 and 4 to 8. Master 3 is the one put in the master list and named, which is why the
    // drags below carry the number 3.
    DocumentRecord& layoutWith(std::initializer_list<int16_t> spreads, bool facing = false) {
        DocumentRecord& layout = record(addLayout(project, "Layout"));
        giveSpreads(layout, {1, 2, 1}, spreads);
        if (facing) layout.settings.layoutFlags |= kFacingPagesFlag;
        setMasterListPosition(layout, 3, 1);
        setMasterName(layout, 3, "A-Body");
        // A PageArea is built from a rectangle alone, so the layout it works on has to be the
        // current document before a test uses the area.
        switchToDocumentIndex(layout.documentIndex);
        return layout;
    }
    // Returns the spread objects themselves, not their page numbers, since pages are numbered
    // again after a move. Comparing pointers also shows that undo and redo bring back the same
    // objects in the same places.
    std::vector<ItemObject*> order(const DocumentRecord& layout) {
        std::vector<ItemObject*> out;
        for (int32_t s = 1; s <= layout.settings.documentSpreadCount; ++s) out.push_back(documentSpreadAt(layout, s));
        return out;
    }
    // Writes one master number per page, in page order: "013" means that page 1 has none, page 2
    // has master 1 and page 3 has master 3. Reading it by position relies on master numbers of one
    // digit.
    std::string masters(const DocumentRecord& layout) {
        std::string out;
        for (int32_t p = 1; p <= documentPageCount(layout); ++p) {
            SpreadRecord* s = spreadOfPage(layout, p);
            // Page entries are indexed from 0 within their spread: page 3 of a spread that starts
            // at page 2 is entry 3 - 2 = 1.
            out += std::to_string(spreadPageEntry(*s, static_cast<int16_t>(p - s->firstPageNumber))->masterPage);
        }
        return out;
    }
    // The history the layout's changes go to (its project's).
    UndoHistory& historyOf(const DocumentRecord& layout) {
        // EXPECT is used here because the ASSERT macros return without a value and so cannot stand
        // in a function that returns a reference.
        UndoHistory* history = undoHistoryOf(&layout);
        EXPECT_NE(history, nullptr);
        return *history;
    }
    bool ownsSelection = false;
};

// One point and what it must resolve to. With pages set the drag carries the selection, otherwise
// master 3. The target's meaning follows the cursor: for a new spread it is the number of spreads
// above the boundary, otherwise the page counted from 0, so 7 is page 8.
struct DropCase {
    SysPoint point;
    bool pages;
    int16_t cursor, target;
    uint16_t modeBits;
    const char* why;
};

TEST_F(PageAreaTest, DropsResolveToCursorTargetAndModeBits) {
    // Pages 1 | 2 3 | 4..8: the third spread holds the five pages that fit in 3456 points.
    layoutWith({1, 2, 5});
    PageArea area(kArea);
    pageSelection->clearAll();
    pageSelection->setRange(1, 2, true);  // pages 2 and 3: all of spread 2
    // The points follow from the grid. Page 1's icon begins at x 17 and the next column at 41, so
    // x 30 is its middle while 18 and 40 lie in its edge bands. For y, 110 is on the first row's
    // icons, 140 in its labels, 160 on the second row and 205 on the third.
    const DropCase cases[] = {
        {{30, 110}, false, kDropOnePage, 0, kDropModeStart, "a master on the middle of page 1 applies to it"},
        {{40, 110}, false, kDropAfter, 0, kDropModeStart, "the right edge band inserts after"},
        {{18, 110}, false, kDropBefore, 0, kDropModeStart, "the left edge band inserts before"},
        {{60, 110}, false, kDropAfter, 0, kDropModeStart | kDropModeInRow, "beside the last page the spread grows"},
        {{30, 140}, false, kDropNewSpread, 1, kDropModeStart, "the label band is the boundary below the row"},
        {{5, 110}, false, kDropNewSpread, 0, kDropModeStart | kDropModeBeforeFirst, "left of the first row: before the first page"},
        {{5, 160}, false, kDropNewSpread, 1, kDropModeStart, "left of the second row"},
        {{20, 205}, false, kDropSpreadFull, 3, kDropModeStart, "a full spread takes no page"},
        {{140, 205}, false, kDropSpreadFull, 7, kDropModeStart | kDropModeInRow, "nor in its free columns"},
        {{200, 110}, false, kDropNone, -1, kDropModeStart, "outside the area"},
        {{100, 148}, true, kDropNone, -1, kDropModeStart, "pages that form the spread below their own place"},
        {{30, 160}, true, kDropNone, -1, kDropModeStart, "onto a dragged page"},
        {{30, 110}, true, kDropNone, -1, kDropModeStart, "pages are not dropped on a page's middle"},
        {{30, 98 + 300}, true, kDropNewSpread, 3, kDropModeStart, "after the last spread"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.why);
        PageDrag drag;
        drag.pages = c.pages;
        drag.master = c.pages ? 0 : 3;
        // Allowed in every case, so the first one can put a master on page 1 itself. The last but
        // one shows that the permission does not let dragged pages land on a page's middle.
        drag.ontoPages = true;
        PageDrop drop;
        // Besides filling the drop, the call leaves its mode bits in the global dropModeFlags,
        // which therefore has to be read before the next case resolves another point.
        const bool ok = area.resolvePageDrop(c.point, drag, &drop);
        EXPECT_EQ(drop.cursor, c.cursor);
        EXPECT_EQ(drop.target, c.target);
        EXPECT_EQ(dropModeFlags, c.modeBits);
        // A full spread still reports its cursor and target, yet the call returns false. A caller
        // has to go by the return value, not by whether the drop was filled in.
        EXPECT_EQ(ok, c.cursor != kDropNone && c.cursor != kDropSpreadFull);
    }
    pageSelection->clearAll();
}

TEST_F(PageAreaTest, AFacingLayoutShiftsItsPagesAndDropsLeftOfTheSpine) {
    layoutWith({1, 2}, true);
    PageArea area(kArea);
    IntRect icon{};
    // pageCellRects counts pages from 1, whereas hitTestPage, drop targets and the selection count
    // from 0. Rectangles that are not wanted are passed as null.
    area.pageCellRects(1, &icon, nullptr, nullptr);
    EXPECT_EQ(icon.left, 17 + 24) << "one column further than in single pages";
    PageDrop drop;
    PageDrag master;
    master.master = 3;
    // Page 1's icon begins at x 41 here, so x 25 falls in the free column to its left. In a
    // single-page layout the same point would lie on the page itself.
    ASSERT_TRUE(area.resolvePageDrop({25, 110}, master, &drop));
    EXPECT_EQ(drop.cursor, kDropBefore);
    EXPECT_EQ(drop.target, 0);
    EXPECT_EQ(dropModeFlags, kDropModeStart | kDropModeInRow | kDropModeLeftOfSpine);
    const PageArea::ScrollValues v = area.updatePageScrollBars();
    // The area is 400 - 100 = 300 pixels high and a row takes 50, which gives six visible rows.
    EXPECT_EQ(v.rowPage, 6);
    EXPECT_EQ(v.rowMax, 6) << "two spreads: the visible rows are the maximum";
    EXPECT_EQ(v.columnMax, v.columnPage) << "every column fits";
    int32_t page = 0;
    // The result tells what was hit: 0 for nothing, 1 for an icon, 2 for the label under it. The
    // page comes back through the pointer; it starts at 0 here, so only the last check, which
    // expects 1, proves that it is written.
    EXPECT_EQ(area.hitTestPage({50, 148}, &page), 0) << "the gap between rows";
    EXPECT_EQ(area.hitTestPage({50, 140}, &page), 2);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(area.hitTestPage({50, 160}, &page), 1);
    EXPECT_EQ(page, 1);
}

TEST_F(PageAreaTest, FacingSpreadsCountEachSideOfTheSpineAgainstHalfTheWidestSpread) {
    // Five pages of this width fit in 3456 points: a single spread takes five, each side of
    // a facing spread two (left pages are even, right pages odd).
    struct Case {
        bool facing;
        // The spread counts from 1. Added pages continue the numbering after the spread's last
        // page, and that decides their side: spread 3 holds pages 4 to 7, so one more is page 8,
        // an even and therefore left page.
        int32_t spread, adding;
        bool fits;
        const char* why;
    } cases[] = {
        {false, 3, 1, true, "five pages in a single spread"},
        {false, 3, 2, false, "six do not fit"},
        {false, 3, 0, true, "nothing added to four"},
        {true, 3, 0, true, "pages 4 to 7: two on each side"},
        {true, 3, 1, false, "page 8 would be a third left page, though five fit in all"},
        {true, 2, 2, true, "pages 2 to 5: two on each side"},
        {true, 2, 3, false, "pages 2 to 6: three left pages"},
        {true, 1, 3, true, "pages 1 to 4: two on each side"},
        {true, 1, 4, false, "pages 1 to 5: three right pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DocumentRecord& layout = layoutWith({1, 2, 4}, c.facing);
        // The table holds only for this width. If five pages fit in 3456 points and six do not, a
        // page is wider than 576 points, so three of them exceed half the spread, 1728, while two
        // stay below it.
        ASSERT_EQ(kWidestSpread / layout.settings.pageWidth, 5);
        PageArea area(kArea);
        EXPECT_EQ(area.canExtendSpread(c.spread, c.adding, false), c.fits);
    }
}

TEST_F(PageAreaTest, DraggedPagesMoveThroughTheTimelineAndUndo) {
    DocumentRecord& layout = layoutWith({1, 1, 1, 1});
    const std::vector<ItemObject*> before = order(layout);
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->pageArea(), nullptr);
    // The fixed rectangle replaces the one the pane had, so the points computed from kArea hold
    // whatever size the palette opened with.
    pane->pageArea()->setRect(kArea);
    // While this scope lives, the item numbers passed to the Dlg calls refer to this pane, where
    // item 7 is the page area.
    DlgPaneScope scope(pane);

    // A press on page 4, dragged to the boundary after the first spread.
    ClockSetVirtual(true);
    // Each entry is a time, a mouse position and whether the button is down. Page 4 stands in the
    // fourth row, whose icons begin at y 100 + 50 * 3 = 250. The release at y 148, under the first
    // row, names the boundary after spread 1.
    InputScriptSet({{0, {30, 260}, 1}, {40, {60, 200}, 1}, {80, {100, 148}, 1}, {120, {100, 148}, 0}});
    undoCommitCount = 0;
    DlgPressUserItem(7);
    const std::vector<ItemObject*> moved = {before[0], before[3], before[1], before[2]};
    EXPECT_EQ(order(layout), moved);
    // The selection goes by position, counted from 0. Page 4 was index 3 and is index 1 after the
    // move, so the selection has to follow the page.
    EXPECT_TRUE(pageSelection->isSelected(1)) << "the moved page stays selected";
    EXPECT_EQ(DlgGetItemText(9), "Page 2");
    EXPECT_GT(historyOf(layout).entryCount(), 0);
    EXPECT_TRUE(historyOf(layout).canUndo());
    // The second round undoes what a redo produced, so a redo that restored the order but left the
    // history unable to go back would fail here.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(historyOf(layout).undoSteps(1, 1));
        EXPECT_EQ(order(layout), before);
        // The order alone would not show stale numbering: while moved, this spread began at page
        // 3, and undo has to number it 2 again.
        EXPECT_EQ(documentSpreadAt(layout, 2)->firstPageNumber, 2);
        ASSERT_TRUE(historyOf(layout).redoSteps(1));
        EXPECT_EQ(order(layout), moved);
    }

    // A click without modifiers on another page selects it alone; with the toggling
    // modifier it adds a page; the extending one selects the range.
    InputScriptClear();
    // These events carry their own points and modifiers, so no timeline is needed. The plain press
    // replaces whatever the drag left selected.
    DlgSendUserItemEvent(7, kUserItemMouseDown, {30, 110}, 0);
    EXPECT_EQ(pageSelection->count(), 1);
    EXPECT_TRUE(pageSelection->isSelected(0));
    DlgSendUserItemEvent(7, kUserItemMouseDown, {30, 260}, kModifierToggle);
    EXPECT_EQ(pageSelection->count(), 2);
    // The toggling press made page 4 the anchor. Extending to page 3 selects the range between the
    // two and drops page 1, so the count stays 2 although the pages differ; the two checks after
    // it tell the cases apart.
    DlgSendUserItemEvent(7, kUserItemMouseDown, {30, 210}, kModifierExtend);
    EXPECT_EQ(pageSelection->count(), 2) << "from the anchor (page 4) back to page 3, no other";
    EXPECT_TRUE(pageSelection->isSelected(2));
    EXPECT_FALSE(pageSelection->isSelected(0));
    setPreferenceByte(kPrefSwapModifiersByte, kPrefSwapModifiersBit);
    DlgSendUserItemEvent(7, kUserItemMouseDown, {30, 110}, kModifierExtend);
    EXPECT_EQ(pageSelection->count(), 3) << "swapped: the extending bit toggles page 1 in";
    DlgSendUserItemEvent(7, kUserItemMouseDown, {130, 148}, 0);
    EXPECT_EQ(pageSelection->count(), 0) << "a press on no page clears the selection";
}

TEST_F(PageAreaTest, ScatteredSelectedPagesMoveTogetherAsOneStep) {
    DocumentRecord& layout = layoutWith({1, 1, 1, 1, 1});
    const std::vector<ItemObject*> before = order(layout);
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    pane->pageArea()->setRect(kArea);
    DlgPaneScope scope(pane);
    pageSelection->clearAll();
    // Pages 2 and 4, counted from 0, with page 3 left out between them. Each page is a spread of
    // its own, so both may move.
    pageSelection->selectPage(1);
    pageSelection->selectPage(3);
    // A press on page 4, dragged below the last row: pages 2 and 4 go to the end.
    ClockSetVirtual(true);
    // The press lands on page 4, which is already selected, and must keep the whole selection;
    // reducing it to the pressed page would leave page 2 behind. The fifth row's icons end at y
    // 332, so 340 is the boundary after the last spread.
    InputScriptSet({{0, {30, 260}, 1}, {40, {60, 300}, 1}, {80, {100, 340}, 1}, {120, {100, 340}, 0}});
    undoCommitCount = 0;
    DlgPressUserItem(7);
    // The pages that stay close up as 1, 3, 5, and the moved ones follow in their old order, 2
    // before 4.
    const std::vector<ItemObject*> moved = {before[0], before[2], before[4], before[1], before[3]};
    EXPECT_EQ(order(layout), moved);
    EXPECT_TRUE(pageSelection->isSelected(3) && pageSelection->isSelected(4)) << "the moved pages stay selected";
    EXPECT_EQ(pageSelection->count(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(historyOf(layout).undoSteps(1, 1));
        EXPECT_EQ(order(layout), before);
        ASSERT_TRUE(historyOf(layout).redoSteps(1));
        EXPECT_EQ(order(layout), moved);
    }
}

TEST_F(PageAreaTest, DeletingPartOfASpreadIsAnsweredAsRefused) {
    DocumentRecord& layout = layoutWith({1, 2, 1}, true);
    pageSelection->clearAll();
    pageSelection->selectPage(1);  // the left page of the facing spread
    // The modifier skips the confirmation, so the result comes from the deletion itself. Page 2
    // shares its spread with page 3, and a spread can only go as a whole.
    EXPECT_NE(pageSelection->deleteSelected(kModifierNoConfirm), 0);
    EXPECT_EQ(documentPageCount(layout), 4) << "nothing was deleted";
    // Page 2 is selected again so that the pair is complete whether or not the refusal kept it.
    // Selecting must not toggle: a page already selected has to stay so.
    pageSelection->selectPage(1);
    pageSelection->selectPage(2);
    EXPECT_EQ(pageSelection->deleteSelected(kModifierNoConfirm), 0) << "the whole spread goes";
    EXPECT_EQ(documentPageCount(layout), 2);
}

TEST_F(PageAreaTest, BlankPagesAndMastersDropIntoTheAreaWithUndo) {
    DocumentRecord& layout = layoutWith({1, 1});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    pane->pageArea()->setRect(kArea);
    DlgPaneScope scope(pane);
    ClockSetVirtual(true);
    // The one-page icon dragged to the boundary after the first spread.
    InputScriptSet({{0, {5, 20}, 1}, {50, {100, 148}, 1}, {100, {100, 148}, 0}});
    undoCommitCount = 0;
    // The counter is global and may already have been raised, so the test checks how much it
    // grows, not its value.
    const int16_t inserted = insertedPageCount;
    DlgPressUserItem(14);
    EXPECT_EQ(documentPageCount(layout), 3);
    // The blank page became page 2 and took master 1, while the pages around it still have none.
    EXPECT_EQ(masters(layout), "010");
    EXPECT_EQ(insertedPageCount, inserted + 1);
    ASSERT_TRUE(historyOf(layout).undoSteps(1, 1)) << "the insertion and its master are one step";
    EXPECT_EQ(documentPageCount(layout), 2);
    ASSERT_TRUE(historyOf(layout).redoSteps(1));
    EXPECT_EQ(masters(layout), "010");

    // Master A dropped on page 3 with dropping onto pages allowed.
    PageDrop drop;
    PageDrag master;
    master.master = 3;
    master.ontoPages = true;
    // In the third row y 210 is on the icons and x 30 in the middle of page 3, clear of both edge
    // bands. The drop therefore changes that page's master and adds no page.
    ASSERT_TRUE(pane->pageArea()->resolvePageDrop({30, 210}, master, &drop));
    undoCommitCount = 0;
    ASSERT_EQ(dropMaster(*pane->pageArea(), drop, 3), 0);
    EXPECT_EQ(masters(layout), "013");
    ASSERT_TRUE(historyOf(layout).undoSteps(1, 1));
    EXPECT_EQ(masters(layout), "010");
}

TEST_F(PageAreaTest, PagesAndMastersDropIntoASpreadBesideAPageWithUndo) {
    DocumentRecord& layout = layoutWith({1, 1, 1});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    pane->pageArea()->setRect(kArea);
    DlgPaneScope scope(pane);
    // One digit per spread, its page count: "21" is a spread of two pages followed by a spread of
    // one. It shows how pages are grouped, which the page count alone would not.
    const auto spreads = [&] {
        std::string out;
        for (int32_t s = 1; s <= layout.settings.documentSpreadCount; ++s) out += std::to_string(spreadPageCount(*documentSpreadAt(layout, s)));
        return out;
    };
    pageSelection->clearAll();
    pageSelection->selectPage(2);
    // Page 3 pressed and dropped on the right edge band of page 1 (cursor 9).
    ClockSetVirtual(true);
    // Page 3 is the only page of its spread, so moving it out empties that spread. The release at
    // x 40 is inside page 1's right edge band, which ends where the next column starts at 41.
    InputScriptSet({{0, {30, 210}, 1}, {40, {40, 160}, 1}, {80, {40, 110}, 1}, {120, {40, 110}, 0}});
    undoCommitCount = 0;
    DlgPressUserItem(7);
    EXPECT_EQ(spreads(), "21") << "page 3 joined the first spread and its own went";
    EXPECT_TRUE(pageSelection->isSelected(1)) << "the moved page stays selected in its new place";
    EXPECT_EQ(pageSelection->count(), 1);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(historyOf(layout).undoSteps(1, 1));
        EXPECT_EQ(spreads(), "111");
        ASSERT_TRUE(historyOf(layout).redoSteps(1));
        EXPECT_EQ(spreads(), "21");
    }
    // Master A dropped on the left edge band of page 3 (cursor 8): a page with the
    // master goes into its spread before it.
    PageDrop drop;
    PageDrag master;
    master.master = 3;
    // After the move the second row holds page 3 alone, and x 18 is its left edge band. The same
    // master dropped on the middle, with ontoPages set, would have been applied to the page.
    ASSERT_TRUE(pane->pageArea()->resolvePageDrop({18, 160}, master, &drop));
    ASSERT_EQ(drop.cursor, kDropBefore);
    undoCommitCount = 0;
    const int16_t inserted = insertedPageCount;
    ASSERT_EQ(dropMaster(*pane->pageArea(), drop, 3), 0);
    EXPECT_EQ(layout.pageInsertion.masterPageToInsert, 3) << "the dropped master becomes the current one";
    EXPECT_EQ(spreads(), "22");
    // The new page takes position 3 with master 3, and the old page 3 becomes page 4 with no
    // master.
    EXPECT_EQ(masters(layout), "0030");
    EXPECT_EQ(insertedPageCount, inserted + 1);
    ASSERT_TRUE(historyOf(layout).undoSteps(1, 1)) << "the page and its master are one step";
    EXPECT_EQ(spreads(), "21");
    EXPECT_EQ(masters(layout), "000");
}

TEST_F(PageAreaTest, AMasterDroppedWithTheDialogModifierPrefillsTheInsertDialog) {
    DocumentRecord& layout = layoutWith({1, 1});
    PageArea area(kArea);
    struct Case { SysPoint point; int16_t target; uint16_t flags; int32_t place, page; const char* why; };
    // The place and page are what the dialog must show, with pages counted from 1 as the user
    // reads them. The first and last points lead to the same choice: the boundary after spread 1
    // and the right edge of page 1 both mean after page 1.
    const Case cases[] = {
        {{100, 148}, 1, kDropModeStart | kDropModeCheckB, kInsertAfterPage, 1, "the boundary after the first spread"},
        {{5, 110}, 1, kDropModeCheckB | kDropModeBeforeFirst, kInsertBeforePage, 1, "left of the first page: one more, 0x82"},
        {{40, 110}, 0, kDropModeStart | kDropModeCheckB, kInsertAfterPage, 1, "after page 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PageDrop drop;
        PageDrag master;
        master.master = 3;
        ASSERT_TRUE(area.resolvePageDrop(c.point, master, &drop));
        // Cleared for each case, so that what the dialog shows can only come from this case's
        // drop.
        insertPagesPrefill = {};
        // The dialog opens where the drop was, with the dropped master; cancelled, it
        // inserts nothing.
        DialogScriptPush({kInsertPagesDialogId, [&c] {
                              EXPECT_EQ(DlgGetItemValue(kInsertPlacePopup), c.place);
                              EXPECT_EQ(DlgGetItemText(kInsertPageField), std::to_string(c.page));
                              int64_t chosen = 0;
                              // The popup's value is a row, not a master number, so the master is
                              // read from the data kept with that row.
                              DlgListGetRowData(kInsertMasterPopup, DlgGetItemValue(kInsertMasterPopup), &chosen);
                              EXPECT_EQ(chosen, 3);
                          },
                          2});
        ASSERT_EQ(dropMaster(area, drop, 3, true), 0);
        // The checks on the fields sit inside the scripted function and would pass unnoticed if no
        // dialog opened. An empty script proves that it ran.
        EXPECT_EQ(DialogScriptPending(), 0u);
        EXPECT_EQ(insertPagesPrefill.cursor, kDropNone) << "the dialog took the drop";
        EXPECT_EQ(layout.pageInsertion.masterPageToInsert, 3) << "the master becomes the layout's current one";
        EXPECT_EQ(documentPageCount(layout), 2) << "the dialog inserts, not the drop";
    }
}

TEST_F(PageAreaTest, ADragBelowTheAreaScrollsARowAStepUntilTheLastRow) {
    DocumentRecord& layout = layoutWith({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    const std::vector<ItemObject*> before = order(layout);
    PageArea area(kArea);
    ClockSetVirtual(true);
    // The button is held at y 410, ten pixels below the area, from time 10 to 300. That is longer
    // than the scrolling needs, so the result shows that it stops at the end instead of running
    // on.
    InputScriptSet({{0, {30, 110}, 1}, {10, {30, 410}, 1}, {25, {30, 410}, 1}, {45, {30, 410}, 1}, {300, {30, 410}, 0}});
    clickPageArea(area, {30, 110}, 0);
    // Scroll offsets are negative pixels. Ten rows with six in view leave four to scroll, so the
    // offset ends at four row heights.
    EXPECT_EQ(layout.layoutView->pagesPaletteScroll[1], -4 * kPageRowHeight) << "ten rows, six in view";
    EXPECT_EQ(order(layout), before) << "released outside the area: nothing moves";
    // The new times start at 400, after the first script's release at 300, since the virtual clock
    // has already run that far. The point y 90 lies above the area's top at 100.
    InputScriptSet({{400, {30, 90}, 1}, {410, {30, 90}, 1}, {420, {30, 90}, 0}});
    SysPoint at{};
    MouseLocation(&at);
    EXPECT_TRUE(autoScrollPageArea(area, at));
    EXPECT_EQ(layout.layoutView->pagesPaletteScroll[1], -3 * kPageRowHeight) << "above: one row back";
}

TEST_F(PageAreaTest, ScrollBarsAndDoubleClicksReachTheArea) {
    DocumentRecord& layout = layoutWith({1, 1, 1, 1, 1, 1, 1, 1});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    pane->pageArea()->setRect(kArea);
    DlgPaneScope scope(pane);
    // Item 12 is the vertical scroll bar and its value is a number of rows. Eight rows with six in
    // view make 2 the furthest position.
    DlgCallItemHit(12, kHitItemChanged, 2);
    EXPECT_EQ(layout.layoutView->pagesPaletteScroll[1], -2 * kPageRowHeight);
    int32_t page = -1;
    EXPECT_EQ(pane->pageArea()->hitTestPage({30, 110}, &page), 1);
    EXPECT_EQ(page, 2) << "the third page now stands in the first row";
    DlgSendUserItemEvent(7, 227, {30, 110}, 0);
    // The view counts pages from 1, so index 2 from the hit test is page 3 there.
    EXPECT_EQ(layout.layoutView->scrollPage(), 3) << "a double click shows the page in the view";
    DlgCallItemHit(12, kHitItemChanged, 0);
    EXPECT_EQ(layout.layoutView->pagesPaletteScroll[1], 0);
}

// Uses no fixture, because drawing a picture needs only a canvas, the picture's number and a
// rectangle.
TEST(PagePictures, EachPictureTurnsItsCornerAndMarksItsMasters) {
    // Each picture in a 26 by 32 cell on grey: which corner is turned down, whether a
    // master's band is ruled, and the facing master's two pages.
    struct Case { int16_t picture; bool leftFold, rightFold, band, spine; };
    const Case cases[] = {
        {kPictureLeftPage, true, false, false, false},   {kPictureRightPage, false, true, false, false},
        {kPicturePlainPage, false, true, false, false},  {kPictureOneMaster, false, true, true, false},
        {kPictureTwoMaster, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        MemoryCanvas canvas(26, 32);
        const SysRect all{0, 0, 26, 32};
        // The grey ground makes a turned corner visible: where the white page does not reach, the
        // probed pixel is not white. On a white canvas the corner checks could not tell the
        // pictures apart.
        FillRect(canvas.dc, &all, GetStockObject(kLightGrayBrush));
        drawPagePicture(canvas.dc, c.picture, IntRect{0, 0, 26, 32}, false);
        const Raster& raster = canvas.raster();
        EXPECT_EQ(raster.rgb(1, 1) != 0xFFFFFFu, c.leftFold) << "the left corner";
        EXPECT_EQ(raster.rgb(24, 1) != 0xFFFFFFu, c.rightFold) << "the right corner";
        EXPECT_EQ(raster.rgb(6, 9) == 0u, c.band) << "the master's band";
        EXPECT_EQ(raster.rgb(13, 20) == 0u, c.spine) << "the facing master's two pages meet";
        EXPECT_EQ(raster.rgb(6, 20), 0xFFFFFFu) << "the page is white";
    }
    MemoryCanvas canvas(26, 32);
    // Probes the pixel that the loop found white in this same picture, so the difference comes
    // from the selected flag.
    drawPagePicture(canvas.dc, kPicturePlainPage, IntRect{0, 0, 26, 32}, true);
    EXPECT_NE(canvas.raster().rgb(6, 20), 0xFFFFFFu) << "selected: dark";
}

TEST_F(PageAreaTest, TheAreaDrawsIntoAPng) {
    DocumentRecord& layout = layoutWith({1, 2, 2}, true);
    spreadPageEntry(*documentSpreadAt(layout, 2), 0)->masterPage = 3;
    pageSelection->clearAll();
    pageSelection->selectPage(1);
    // The area starts at the origin and is as large as the canvas, so the cell rectangles below
    // serve directly as pixel positions. Three rows of 50 fit into its 170 pixels.
    PageArea area(IntRect{0, 0, 152, 170});
    MemoryCanvas canvas(152, 170);
    area.drawPageArea(canvas.dc);
    const Raster& raster = canvas.raster();
    EXPECT_EQ(RasterWritePng(raster, tempPath("page_area.png").c_str()), 0);
    IntRect selected{}, plain{};
    // This is the page selected above as index 1, since cells count from 1. Both cells are probed
    // at the same offset, so the highlight is what tells them apart.
    area.pageCellRects(2, &selected, nullptr, nullptr);
    area.pageCellRects(1, &plain, nullptr, nullptr);
    EXPECT_NE(raster.rgb(selected.left + 20, selected.top + 28), 0xFFFFFFu) << "the selected page is highlighted";
    EXPECT_EQ(raster.rgb(plain.left + 20, plain.top + 28), 0xFFFFFFu);
    EXPECT_EQ(raster.rgb(plain.left, plain.top + 5) & 0xFF, 0u) << "framed";
    pageSelection->clearAll();
}

}  // namespace

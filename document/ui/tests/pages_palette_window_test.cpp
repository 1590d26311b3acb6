// The pages palette in a floating window of its own on an X server of the test's own: the
// page area and the blank-page icons paint themselves in it, a page pressed and dragged
// with the real pointer moves to another place, and a blank page dragged from its icon
// inserts a page; each change is undone and redone, and the window shows the selection
// as it stands after each step. The screenshot is written as a PNG beside the test's files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/page_area.h"
#include "document/ui/tests/pages_palette_test_support.h"
#include "document/ui/page_area_clicks.h"
#include "document/ui/page_selection.h"
#include "modules/app_preferences.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "toolbox/raster.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/tests/x11_pump.h"
#include "toolbox/ui/tests/x11_test_display.h"
#include "toolbox/ui/windows.h"
#include "undo/master_spread_operations.h"

namespace {

class PagesPaletteWindowTest : public PagesPaletteFixture {
protected:
    void SetUp() override {
        PagesPaletteFixture::SetUp();
        ASSERT_TRUE(x11.start());
        DlgSetModelessPresenter(ModelessPresenter{ShowDialogWindow, HideDialogWindow});
    }
    void TearDown() override {
        hidePagesPalette();
        HideDialogWindows();
        DlgSetModelessPresenter(ModelessPresenter{});
        x11.stop();
        PagesPaletteFixture::TearDown();
    }
    // A layout of one-page spreads, its first user master named, current.
    DocumentRecord& layoutWith(std::initializer_list<int16_t> spreads) {
        DocumentRecord& layout = record(addLayout(project, "Layout"));
        giveSpreads(layout, {1, 2, 1}, spreads);
        setMasterListPosition(layout, 3, 1);
        setMasterName(layout, 3, "A-Body");
        switchToDocumentIndex(layout.documentIndex);
        return layout;
    }
    bool pumpUntil(const std::function<bool()>& done) { return pumpX11Until(x11.system(), done); }
    // Opens the palette in its window and answers the window and the layout pane it shows.
    ::testing::AssertionResult openPalette(HWND* window, PageLayoutPane** pane) {
        if (showPagesPalette() != 0) return ::testing::AssertionFailure() << "the palette did not open";
        *window = DialogWindowOf(pagesPaletteDialog);
        if (!*window || !pumpUntil([&] { return NativeWindowOpen(*window); }))
            return ::testing::AssertionFailure() << "no window";
        *pane = paneAt<PageLayoutPane>(1);
        if (!*pane || !(*pane)->pageArea()) return ::testing::AssertionFailure() << "no layout pane";
        return ::testing::AssertionSuccess();
    }
    std::vector<ItemObject*> order(const DocumentRecord& layout) {
        std::vector<ItemObject*> out;
        for (int32_t s = 1; s <= layout.settings.documentSpreadCount; ++s) out.push_back(documentSpreadAt(layout, s));
        return out;
    }
    // Takes a screenshot of the palette's window from the main thread (the peer is a
    // client of its own, so the window's pixels are the server's).
    Raster screenshot(Window w) {
        Raster shot;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        pumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
        peer.screenshot(w, &shot);
        return shot;
    }
    // A press at `from`, moved in steps to `to` and released there, by a second client.
    std::thread drag(SysPoint from, SysPoint to) { return dragThrough({from, to}, 0, nullptr); }
    // A press at the first point, moved in steps through the others and held at the last
    // while a screenshot of the window is taken (into `held`), then released there.
    std::thread dragThrough(std::vector<SysPoint> path, Window w, Raster* held) {
        const std::string name = x11.display();
        return std::thread([name, path, w, held] {
            X11Peer hand(name);
            hand.moveTo(path[0].x, path[0].y);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            hand.press(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (size_t leg = 1; leg < path.size(); ++leg)
                for (int step = 1; step <= 6; ++step) {
                    const SysPoint a = path[leg - 1], b = path[leg];
                    hand.moveTo(a.x + (b.x - a.x) * step / 6, a.y + (b.y - a.y) * step / 6);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (held) hand.screenshot(w, held);
            hand.release(1);
        });
    }
    // The rectangle of one of the pane's items.
    static IntRect itemRect(PageLayoutPane* pane, int16_t item) {
        DlgPaneScope scope(pane);
        IntRect r{};
        DlgGetItemRect(item, &r);
        return r;
    }
    // A point of the window on the screen.
    static SysPoint onScreen(HWND window, SysPoint p) {
        SysRect at{};
        GetWindowRect(window, &at);
        return SysPoint{at.left + p.x, at.top + p.y};
    }
    static bool cursorWasSet(int32_t id) {
        for (const InterfaceRequest& r : InterfaceRequestLog())
            if (r.kind == InterfaceRequestKind::cursor && r.value == id) return true;
        return false;
    }

    X11TestDisplay x11;
    X11Peer& peer = x11.peer();
};

// The icons of pages 1 to `pages`, at their page numbers.
std::vector<IntRect> iconsOf(const PageArea& area, int32_t pages) {
    std::vector<IntRect> icons(pages + 1);
    for (int32_t p = 1; p <= pages; ++p) area.pageCellRects(p, &icons[p], nullptr, nullptr);
    return icons;
}

// A pixel of a page's icon, well inside it (below the turned-down corner).
SysPoint insideIcon(const IntRect& icon) { return SysPoint{icon.left + 8, icon.top + 24}; }

TEST_F(PagesPaletteWindowTest, TheAreaPaintsItsPagesAndARealDragMovesAPageWithUndo) {
    DocumentRecord& layout = layoutWith({1, 1, 1, 1});
    const std::vector<ItemObject*> before = order(layout);
    HWND window = 0;
    PageLayoutPane* pane = nullptr;
    ASSERT_TRUE(openPalette(&window, &pane));
    PageArea& area = *pane->pageArea();
    const std::vector<IntRect> icons = iconsOf(area, 4);
    IntRect blank{};
    {
        DlgPaneScope scope(pane);
        DlgGetItemRect(14, &blank);
        EXPECT_TRUE(DlgGetItemState(6) & kItemHidden) << "no name is edited: the edit does not cover the first row";
    }
    const Window shown = peer.findTopLevelTitled("Pages", 5000);
    ASSERT_TRUE(shown);

    // Painted: white page icons framed in black on the area's grey, the one-page icon too.
    Raster shot = screenshot(shown);
    ASSERT_GT(shot.height(), icons[4].bottom) << "a screenshot of the palette";
    EXPECT_EQ(RasterWritePng(shot, tempPath("pages_palette_window.png").c_str()), 0);
    for (int32_t p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(shot.rgb(insideIcon(icons[p]).x, insideIcon(icons[p]).y), 0xFFFFFFu) << "an unselected page is white";
        EXPECT_EQ(shot.rgb(icons[p].left, icons[p].top + 20), 0u) << "its frame";
    }
    EXPECT_NE(shot.rgb(icons[1].left - 4, icons[1].top + 20), 0xFFFFFFu) << "the area's ground";
    int32_t inked = 0;
    for (int32_t y = blank.top; y < blank.bottom; ++y)
        for (int32_t x = blank.left; x < blank.right; ++x) inked += shot.rgb(x, y) == 0u;
    EXPECT_GT(inked, 10) << "the one-page icon is drawn";

    // Page 4 pressed and dragged, with the real pointer, to the boundary below the first
    // spread: it becomes page 2 and stays selected, and the window shows it so.
    SysRect at{};
    GetWindowRect(window, &at);
    const SysPoint from{at.left + insideIcon(icons[4]).x, at.top + insideIcon(icons[4]).y};
    const SysPoint to{at.left + area.rect().left + 100, at.top + area.rect().top + 48};
    const std::vector<ItemObject*> moved = {before[0], before[3], before[1], before[2]};
    std::thread person = drag(from, to);
    EXPECT_TRUE(pumpUntil([&] { return order(layout) == moved; })) << "the page moved";
    person.join();
    EXPECT_TRUE(pageSelection->isSelected(1));
    EXPECT_FALSE(pageSelection->isSelected(3));
    shot = screenshot(shown);
    EXPECT_NE(shot.rgb(insideIcon(icons[2]).x, insideIcon(icons[2]).y), 0xFFFFFFu) << "the moved page shows selected";
    EXPECT_EQ(shot.rgb(insideIcon(icons[4]).x, insideIcon(icons[4]).y), 0xFFFFFFu) << "its old place does not";

    UndoHistory& history = *undoHistoryOf(&layout);
    ASSERT_TRUE(history.undoSteps(1, 1));
    EXPECT_EQ(order(layout), before);
    ASSERT_TRUE(history.redoSteps(1));
    EXPECT_EQ(order(layout), moved);
    for (int32_t s = 1; s <= 4; ++s) EXPECT_EQ(documentSpreadAt(layout, s)->firstPageNumber, s);
}

TEST_F(PagesPaletteWindowTest, ABlankPageDraggedFromItsIconInsertsAPageWithUndo) {
    DocumentRecord& layout = layoutWith({1, 1});
    HWND window = 0;
    PageLayoutPane* pane = nullptr;
    ASSERT_TRUE(openPalette(&window, &pane));
    IntRect blank{};
    {
        DlgPaneScope scope(pane);
        DlgGetItemRect(14, &blank);
    }
    const IntRect& area = pane->pageArea()->rect();
    SysRect at{};
    GetWindowRect(window, &at);
    // From the one-page icon to below the second spread's label: a new last spread.
    const SysPoint from{at.left + (blank.left + blank.right) / 2, at.top + (blank.top + blank.bottom) / 2};
    const SysPoint to{at.left + area.left + 100, at.top + area.top + kPageRowHeight + 48};
    std::thread person = drag(from, to);
    EXPECT_TRUE(pumpUntil([&] { return documentPageCount(layout) == 3; })) << "a page was inserted";
    person.join();
    EXPECT_EQ(layout.settings.documentSpreadCount, 3);
    EXPECT_EQ(spreadPageEntry(*documentSpreadAt(layout, 3), 0)->masterPage, kBlankOnePageMaster);

    UndoHistory& history = *undoHistoryOf(&layout);
    ASSERT_TRUE(history.undoSteps(1, 1));
    EXPECT_EQ(documentPageCount(layout), 2);
    ASSERT_TRUE(history.redoSteps(1));
    EXPECT_EQ(documentPageCount(layout), 3);
}

TEST_F(PagesPaletteWindowTest, ABlankPageDroppedBelowTheMasterRowsMakesANewMasterWithUndo) {
    DocumentRecord& layout = layoutWith({1, 1});
    HWND window = 0;
    PageLayoutPane* pane = nullptr;
    ASSERT_TRUE(openPalette(&window, &pane));
    IntRect blank{}, list{};
    {
        DlgPaneScope scope(pane);
        DlgGetItemRect(14, &blank);
        DlgGetItemRect(3, &list);
        ASSERT_EQ(DlgListRowCount(3), 1);
    }
    SysRect at{};
    GetWindowRect(window, &at);
    // Below the only row (A-Body): between rows, after the last.
    const SysPoint from{at.left + (blank.left + blank.right) / 2, at.top + (blank.top + blank.bottom) / 2};
    const SysPoint to{at.left + list.left + 40, at.top + list.top + PageLayoutPane::kMasterRowHeight + 8};
    std::thread person = drag(from, to);
    EXPECT_TRUE(pumpUntil([&] { return layout.settings.masterSpreadCount == 4; })) << "a master was made";
    person.join();
    const int32_t made = masterAtListPosition(layout, 2);
    ASSERT_EQ(made, 4);
    EXPECT_EQ(spreadPageCount(*masterSpreadAt(layout, made)), 1) << "a one-page master, as the icon";
    EXPECT_EQ(documentPageCount(layout), 2) << "no page was inserted";
    {
        DlgPaneScope scope(pane);
        EXPECT_EQ(DlgListRowCount(3), 2);
        EXPECT_EQ(DlgListSelectedRows(3), std::vector<int32_t>{1}) << "the new row is selected";
    }

    UndoHistory& history = *undoHistoryOf(&layout);
    ASSERT_TRUE(history.undoSteps(1, 1));
    EXPECT_EQ(layout.settings.masterSpreadCount, 3);
    ASSERT_TRUE(history.redoSteps(1));
    EXPECT_EQ(layout.settings.masterSpreadCount, 4);
}

// A pixel inverted by the drag's feedback.
uint32_t inverted(uint32_t rgb) { return ~rgb & 0xFFFFFFu; }

TEST_F(PagesPaletteWindowTest, ADraggedPageShowsItsOutlinesAndDropCursorAndLeavesNothingBehind) {
    HWND window = 0;
    PageLayoutPane* pane = nullptr;
    DocumentRecord& layout = layoutWith({1, 1, 1, 1});
    ASSERT_TRUE(openPalette(&window, &pane));
    const std::vector<ItemObject*> before = order(layout);
    const PageArea& area = *pane->pageArea();
    const IntRect& r = area.rect();
    const std::vector<IntRect> icons = iconsOf(area, 4);
    const Window shown = peer.findTopLevelTitled("Pages", 5000);
    ASSERT_TRUE(shown);
    const Raster ground = screenshot(shown);
    const auto screen = [&](SysPoint p) { return onScreen(window, p); };

    // Page 4 grabbed inside its icon and held over the band below the first row: the bar of
    // the new spread's place and the grabbed cell's outline under the pointer are inverted.
    const SysPoint grab = insideIcon(icons[4]);
    const SysPoint over{r.left + 100, r.top + 48};
    const int32_t cellLeft = over.x - (grab.x - icons[4].left), cellTop = over.y - (grab.y - icons[4].top);
    const int32_t barY = r.top + kPageRowHeight - kPageRowSpacing / 2;
    InterfaceRequestLogClear();
    const int32_t cursorBefore = CursorCurrentId();
    Raster held;
    std::thread person = dragThrough({screen(grab), screen(over)}, shown, &held);
    EXPECT_TRUE(pumpUntil([&] { return order(layout) != before; })) << "the page moved";
    person.join();
    ASSERT_GT(held.height(), r.bottom) << "a screenshot while the page was held";
    EXPECT_EQ(held.rgb(r.left + 60, barY), inverted(ground.rgb(r.left + 60, barY))) << "the bar of the drop's place";
    EXPECT_EQ(held.rgb(cellLeft + 10, cellTop), inverted(ground.rgb(cellLeft + 10, cellTop))) << "the cell's top edge";
    EXPECT_EQ(held.rgb(cellLeft, cellTop + 10), inverted(ground.rgb(cellLeft, cellTop + 10))) << "its left edge";
    EXPECT_EQ(held.rgb(cellLeft + 10, cellTop + 10), ground.rgb(cellLeft + 10, cellTop + 10)) << "only the frame";
    EXPECT_TRUE(cursorWasSet(pageDropCursor(kDropNewSpread))) << "the cursor of a new spread";
    EXPECT_EQ(CursorCurrentId(), cursorBefore) << "the cursor is given back";
    Raster after = screenshot(shown);
    for (SysPoint p : {SysPoint{r.left + 60, barY}, SysPoint{cellLeft + 10, cellTop}, SysPoint{cellLeft, cellTop + 10}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(after.rgb(p.x, p.y), ground.rgb(p.x, p.y)) << "nothing is left after the drop";
    }
    ASSERT_TRUE(undoHistoryOf(&layout)->undoSteps(1, 1));
    ASSERT_EQ(order(layout), before);
    pageSelection->clearAll();
    refreshPalettePane3();
    const Raster undone = screenshot(shown);

    // Page 1 dragged over the area and out of the window, released there: nothing moves,
    // and every pixel of the area but the pressed page's icon is as before.
    SysRect frame{};
    GetWindowRect(window, &frame);
    const SysPoint outside{frame.right - frame.left + 40, icons[1].top + 20};
    person = dragThrough({screen(insideIcon(icons[1])), screen(SysPoint{r.left + 90, r.top + 2 * kPageRowHeight + 40}), screen(outside)},
                         shown, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return !MouseButtonDown() && pageSelection->isSelected(0); }));
    person.join();
    EXPECT_EQ(order(layout), before) << "a drag that ends outside the area changes nothing";
    after = screenshot(shown);
    int32_t changed = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const bool pressed = x >= icons[1].left && x < icons[1].right && y >= icons[1].top && y < icons[1].bottom;
            changed += !pressed && after.rgb(x, y) != undone.rgb(x, y);
        }
    EXPECT_EQ(changed, 0) << "no outline is left after a cancelled drag";
}

TEST_F(PagesPaletteWindowTest, APageDraggedOverTheMasterRowsShowsTheListsSquareAndKeepsThePageSelected) {
    HWND window = 0;
    PageLayoutPane* pane = nullptr;
    DocumentRecord& layout = layoutWith({1, 1});
    ASSERT_TRUE(openPalette(&window, &pane));
    const std::vector<ItemObject*> before = order(layout);
    const std::vector<IntRect> icons = iconsOf(*pane->pageArea(), 2);
    const IntRect list = itemRect(pane, 3);
    {
        DlgPaneScope scope(pane);
        ASSERT_EQ(DlgListRowCount(3), 1);
        DlgListSelectRow(3, 0);
    }
    pane->masterSelection().selectRow(0);
    const Window shown = peer.findTopLevelTitled("Pages", 5000);
    ASSERT_TRUE(shown);
    const Raster ground = screenshot(shown);
    // Page 2 held on the list below its only row: the list's square is centred there.
    const SysPoint over{list.left + 60, list.top + PageLayoutPane::kMasterRowHeight + 10};
    Raster held;
    std::thread person = dragThrough({onScreen(window, insideIcon(icons[2])), onScreen(window, over)}, shown, &held);
    EXPECT_TRUE(pumpUntil([&] { return !MouseButtonDown() && held.height() > 0; }));
    person.join();
    ASSERT_GT(held.height(), over.y) << "a screenshot while the page was held";
    int32_t framed = 0;
    for (int32_t d = -9; d <= 9; ++d)
        for (SysPoint p : {SysPoint{over.x + d, over.y - 9}, SysPoint{over.x + d, over.y + 8}, SysPoint{over.x - 9, over.y + d},
                           SysPoint{over.x + 8, over.y + d}})
            framed += held.rgb(p.x, p.y) == inverted(ground.rgb(p.x, p.y));
    EXPECT_GT(framed, 0) << "the list's square follows the page";
    EXPECT_EQ(order(layout), before) << "pages dropped on the list do not move";
    EXPECT_TRUE(pageSelection->isSelected(1)) << "the dragged page stays selected";
    EXPECT_EQ(pane->masterSelection().selectedCount(), 0) << "the list's selection went at the first move over it";
    {
        DlgPaneScope scope(pane);
        EXPECT_TRUE(DlgListSelectedRows(3).empty());
    }
}

TEST_F(PagesPaletteWindowTest, AMasterRowDraggedOntoAPageHighlightsItAndAppliesTheMasterWithUndo) {
    DocumentRecord& layout = layoutWith({1, 1, 1});
    HWND window = 0;
    PageLayoutPane* pane = nullptr;
    ASSERT_TRUE(openPalette(&window, &pane));
    const PageArea& area = *pane->pageArea();
    IntRect list{}, icon{};
    {
        DlgPaneScope scope(pane);
        DlgGetItemRect(3, &list);
    }
    area.pageCellRects(2, &icon, nullptr, nullptr);
    const Window shown = peer.findTopLevelTitled("Pages", 5000);
    ASSERT_TRUE(shown);
    const Raster ground = screenshot(shown);
    const auto screen = [&](SysPoint p) { return onScreen(window, p); };
    const int16_t masterBefore = spreadPageEntry(*documentSpreadAt(layout, 2), 0)->masterPage;
    ASSERT_NE(masterBefore, 3);

    // The row of A-Body pressed and held over page 2's icon: the page shows highlighted,
    // framed.
    const SysPoint onPage{icon.left + 13, icon.top + 16};
    Raster held;
    std::thread person = dragThrough({screen(SysPoint{list.left + 40, list.top + 8}), screen(onPage)}, shown, &held);
    EXPECT_TRUE(pumpUntil([&] { return spreadPageEntry(*documentSpreadAt(layout, 2), 0)->masterPage == 3; }))
        << "the master was applied to page 2";
    person.join();
    ASSERT_GT(held.height(), icon.bottom);
    const SysPoint inside = insideIcon(icon);
    EXPECT_NE(held.rgb(inside.x, inside.y), 0xFFFFFFu) << "the target page is highlighted";
    EXPECT_EQ(held.rgb(icon.left + 13, icon.top), inverted(ground.rgb(icon.left + 13, icon.top))) << "and framed";
    EXPECT_FALSE(pageSelection->isSelected(1)) << "the highlight is given back";
    const Raster after = screenshot(shown);
    EXPECT_EQ(after.rgb(inside.x, inside.y), 0xFFFFFFu) << "the page is not left highlighted";
    EXPECT_EQ(pane->listFeedback(), nullptr) << "the list's square is erased";

    // Over page 2 and back up over the master list (across page 1), held there: no page
    // stays highlighted while the pointer is away from the area, and released on its own
    // row nothing changes.
    const SysPoint onRow{list.left + 40, list.top + 8};
    std::atomic<bool> released{false};
    std::thread outer([&] {
        dragThrough({screen(onRow), screen(onPage), screen(onRow)}, shown, &held).join();
        released = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return released.load(); }));
    outer.join();
    EXPECT_TRUE(pumpUntil([] { return !MouseButtonDown(); }));
    for (int32_t p = 1; p <= 3; ++p) {
        IntRect pageIcon{};
        area.pageCellRects(p, &pageIcon, nullptr, nullptr);
        const SysPoint in = insideIcon(pageIcon);
        EXPECT_EQ(held.rgb(in.x, in.y), 0xFFFFFFu) << "page " << p << " is not left highlighted once the pointer left the area";
    }
    EXPECT_EQ(spreadPageEntry(*documentSpreadAt(layout, 2), 0)->masterPage, 3);
    EXPECT_TRUE(pageSelection->count() == 0);

    UndoHistory& history = *undoHistoryOf(&layout);
    ASSERT_TRUE(history.undoSteps(1, 1));
    EXPECT_EQ(spreadPageEntry(*documentSpreadAt(layout, 2), 0)->masterPage, masterBefore);
    ASSERT_TRUE(history.redoSteps(1));
    EXPECT_EQ(spreadPageEntry(*documentSpreadAt(layout, 2), 0)->masterPage, 3);
}

TEST_F(PagesPaletteWindowTest, ABlankPageDroppedOntoAMasterRowMakesItsMasterBlankOnceAgreedWithUndo) {
    DocumentRecord& layout = layoutWith({1, 1});
    layout.settings.layoutFlags |= kFacingPagesFlag;
    setPreferenceByte(kPrefDropOntoPagesByte, kPrefDropOntoPagesBit);
    HWND window = 0;
    PageLayoutPane* pane = nullptr;
    ASSERT_TRUE(openPalette(&window, &pane));
    const IntRect facing = itemRect(pane, 15), list = itemRect(pane, 3);
    ASSERT_TRUE(pane->stateWord() & kPaneFacingIcon);
    ASSERT_EQ(spreadPageCount(*masterSpreadAt(layout, 3)), 1);
    const SysPoint from = onScreen(window, SysPoint{(facing.left + facing.right) / 2, (facing.top + facing.bottom) / 2});
    const SysPoint onRow = onScreen(window, SysPoint{list.left + 40, list.top + PageLayoutPane::kMasterRowHeight / 2});
    int32_t asked = 0;
    int16_t answer = 2;
    AlertSetResponder([&](const AlertRecord&) -> int16_t { return ++asked, answer; });

    // The facing blank onto the row of A-Body: refused at the question, nothing changes.
    std::thread person = drag(from, onRow);
    EXPECT_TRUE(pumpUntil([&] { return asked == 1; })) << "the user is asked";
    person.join();
    pumpUntil([] { return !MouseButtonDown(); });
    EXPECT_EQ(spreadPageCount(*masterSpreadAt(layout, 3)), 1);
    EXPECT_EQ(layout.settings.masterSpreadCount, 3) << "no master is made either";

    // Agreed: A-Body becomes a facing blank with its name, place and pages.
    answer = 1;
    person = drag(from, onRow);
    EXPECT_TRUE(pumpUntil([&] { return spreadPageCount(*masterSpreadAt(layout, 3)) == 2; })) << "the master is a facing blank";
    person.join();
    AlertSetResponder(nullptr);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(layout.settings.masterSpreadCount, 3);
    EXPECT_EQ(masterName(layout, 3), "A-Body");
    EXPECT_EQ(masterAtListPosition(layout, 1), 3);
    {
        DlgPaneScope scope(pane);
        EXPECT_EQ(DlgListSelectedRows(3), std::vector<int32_t>{0}) << "the row stays selected";
    }
    UndoHistory& history = *undoHistoryOf(&layout);
    ASSERT_TRUE(history.undoSteps(1, 1));
    EXPECT_EQ(spreadPageCount(*masterSpreadAt(layout, 3)), 1);
    EXPECT_EQ(masterName(layout, 3), "A-Body");
    ASSERT_TRUE(history.redoSteps(1));
    EXPECT_EQ(spreadPageCount(*masterSpreadAt(layout, 3)), 2);
}

// The dark pixels of a rectangle of a screenshot.
int32_t inkIn(const Raster& shot, const IntRect& r) {
    int32_t ink = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) ink += (shot.rgb(x, y) & 0xFF) < 0x60;
    return ink;
}

TEST_F(PagesPaletteWindowTest, AClickedLabelShowsItsPageAndBecomesTheBoldCurrentLabel) {
    DocumentRecord& layout = layoutWith({1, 1, 1});
    HWND window = 0;
    PageLayoutPane* pane = nullptr;
    ASSERT_TRUE(openPalette(&window, &pane));
    IntRect labels[4]{};
    for (int32_t p = 1; p <= 3; ++p) pane->pageArea()->pageCellRects(p, nullptr, nullptr, &labels[p]);
    layout.layoutView->setScrollPage(1);
    refreshPalettePane3();
    const Window shown = peer.findTopLevelTitled("Pages", 5000);
    ASSERT_TRUE(shown);
    const Raster before = screenshot(shown);
    EXPECT_EQ(RasterWritePng(before, tempPath("pages_palette_labels.png").c_str()), 0);

    // A click on page 3's label: the view shows page 3, whose label is now bold, and page
    // 1's is drawn in the normal font again (the digits 1 and 3 compared with themselves).
    const SysPoint onLabel = onScreen(window, SysPoint{labels[3].left + 10, labels[3].top + 7});
    std::thread person = drag(onLabel, onLabel);
    EXPECT_TRUE(pumpUntil([&] { return layout.layoutView->scrollPage() == 3; })) << "the view shows page 3";
    person.join();
    const Raster after = screenshot(shown);
    EXPECT_GT(inkIn(after, labels[3]), inkIn(before, labels[3])) << "page 3's label is bold";
    EXPECT_LT(inkIn(after, labels[1]), inkIn(before, labels[1])) << "page 1's is not any more";
    EXPECT_EQ(inkIn(after, labels[2]), inkIn(before, labels[2])) << "the others stay as they were";
}

}  // namespace

/*
 * Checks that the tables of menu items and keys, the menu bar built from them and the command
 * switch agree with one another. The fixture builds a fresh bar for each test. The tests then
 * change the global state that commands depend on, which is the current document, the current
 * item, the page selection and the front view, and call refreshMainMenuStates before they read the
 * greyed and checked marks off the bar. Several of those globals are pointed at objects local to a
 * test, so they have to be put back or cleared before anything uses them again.
 */
#include "shell/commands/main_menus.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/current_document.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/page_selection.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "shell/commands/command_switch.h"
#include "shell/commands/run_command.h"
#include "shell/project_window_object.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/menu_bar.h"

namespace {

class MainMenus : public DocumentTableTest {
protected:
    // The bar is emptied before it is built, so nothing an earlier test left behind is counted
    // with the new menus.
    void SetUp() override {
        DocumentTableTest::SetUp();
        MenuBarReset();
        frameWindow = static_cast<HWND>(0x7A11);  // a frame that is never minimised
        buildMainMenus();
    }
    // By now the test's own ItemObjects are gone, so the current item pointer is cleared first,
    // before the document and the bar are taken down.
    void TearDown() override {
        storeCurrentItem(nullptr);
        setCurrentDocument(nullptr);
        frameWindow = 0;
        MenuBarReset();
        DocumentTableTest::TearDown();
    }
    // Only the grey bit is looked at; a check mark on the same item makes no difference.
    static bool greyed(int16_t id) { return (GetMenuState(mainMenuBar, id) & MF_GRAYED) != 0; }
};

TEST_F(MainMenus, EveryItemIsACommandTheSwitchRunsAndEveryKeyAnItem) {
    std::set<uint16_t> ids;
    for (const MainMenu& menu : mainMenus())
        for (const MainMenuItem& item : menu.items) {
            // An item with command 0 runs nothing, so there is no row to look up, and several such
            // items are no duplicates.
            if (!item.commandId) continue;
            SCOPED_TRACE(item.text);
            const CommandRow* row = commandRowOf(item.commandId);
            // This has to stop the test, because row is read on the next line.
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(row->built) << row->name << " is a stub";
            // insert answers false in second when the id is already there, which catches a command
            // placed in two menus.
            EXPECT_TRUE(ids.insert(item.commandId).second) << "twice in the menus";
        }
    // Keys are compared together with their modifiers, so one key may serve two commands if the
    // modifiers differ.
    std::set<std::pair<uint8_t, uint8_t>> keys;
    for (const MenuAccelerator& a : mainMenuAccelerators()) {
        SCOPED_TRACE(a.commandId);
        // ids was filled by the loop over the menus, so the keys can only be checked after it.
        EXPECT_TRUE(ids.count(a.commandId)) << "a key of no item";
        EXPECT_TRUE(a.modifiers & kModControl);
        EXPECT_TRUE(keys.insert({a.virtualKey, a.modifiers}).second) << "a key used twice";
    }
}

TEST_F(MainMenus, TheBarsTitlesComeInOrderEachWithItsItems) {
    const char* titles[] = {"File", "Edit", "Style", "Item", "Page", "View", "Utilities"};
    // The seven menus, then the Colours, Lines, Sheets and Characters menus, whose items come
    // and go with the layout's colours and styles.
    ASSERT_EQ(MenuBarItemCount(mainMenuBar), 11);
    for (int32_t i = 0; i < 7; ++i) {
        std::string text;
        // Positions are turned into ids first, since the text and the submenu are looked up by id.
        const uint16_t title = MenuBarItemAt(mainMenuBar, i);
        ASSERT_TRUE(MenuBarItemText(mainMenuBar, title, &text));
        EXPECT_EQ(text, titles[i]);
        const HMENU submenu = MenuBarItemSubmenu(mainMenuBar, title);
        const MainMenu& menu = mainMenus()[static_cast<size_t>(i)];
        // The counts must agree before the loop below uses one index for both the table and the
        // submenu.
        ASSERT_EQ(MenuBarItemCount(submenu), static_cast<int32_t>(menu.items.size()));
        for (size_t k = 0; k < menu.items.size(); ++k) {
            const uint16_t id = MenuBarItemAt(submenu, static_cast<int32_t>(k));
            ASSERT_TRUE(MenuBarItemText(submenu, id, &text));
            EXPECT_EQ(text, menu.items[k].text);
            // Items without a command are compared by text alone, since the table gives them no id
            // to expect.
            if (menu.items[k].commandId) {
                EXPECT_EQ(id, menu.items[k].commandId);
            }
        }
    }
    // Command 219 must be found in the second menu, Edit. An id that is in no menu must give 0.
    EXPECT_EQ(MenuBarMenuHolding(mainMenuBar, 219), MenuBarItemSubmenu(mainMenuBar, MenuBarItemAt(mainMenuBar, 1)));
    EXPECT_EQ(MenuBarMenuHolding(mainMenuBar, 29999), 0u);
    struct List {
        const char* title;
        HMENU menu;
    };
    const List lists[] = {{"Colours", colourListMenu()},
                          {"Lines", lineStyleListMenu()},
                          {"Sheets", styleSheetListMenu()},
                          {"Characters", characterStyleListMenu()}};
    for (int32_t i = 0; i < 4; ++i) {
        std::string title;
        // The four list menus follow the seven fixed ones, at positions 7 to 10.
        ASSERT_TRUE(MenuBarItemText(mainMenuBar, MenuBarItemAt(mainMenuBar, 7 + i), &title));
        EXPECT_EQ(title, lists[i].title);
        EXPECT_EQ(MenuBarItemSubmenu(mainMenuBar, MenuBarItemAt(mainMenuBar, 7 + i)), lists[i].menu);
    }
    EXPECT_EQ(layoutListMenu(), MenuBarItemSubmenu(mainMenuBar, MenuBarItemAt(mainMenuBar, 4))) << "the Page menu";
    // Built again (a second start-up), the bar keeps one set.
    buildMainMenus();
    EXPECT_EQ(MenuBarItemCount(mainMenuBar), 11);
}

TEST_F(MainMenus, ItemsAreGreyedUntilWhatTheirCommandsNeedIsThere) {
    // Nothing open: only what needs nothing is enabled, and the command chain refuses the rest.
    refreshMainMenuStates();
    // Each id is asked about twice, in the menu and in the command chain, so a menu that greys by
    // a rule different from the commands' would be noticed.
    for (int16_t id : {104, 105, 118, 201, 202, 204, 206, 506, 1102, 609, 811, 909}) {
        EXPECT_TRUE(greyed(id)) << id;
        EXPECT_FALSE(commandEnabled(id)) << id;
    }
    for (int16_t id : {2701, 102, 120, 219, 221, 914}) {
        EXPECT_FALSE(greyed(id)) << id;
        EXPECT_TRUE(commandEnabled(id)) << id;
    }
    std::string text;
    MenuBarItemText(MenuBarMenuHolding(mainMenuBar, 201), 201, &text);
    EXPECT_EQ(text, "Undo");
    // A layout open: its commands; with a current item, the item's; a picture box's only for one.
    const DocumentIndex index = openDocument();
    ASSERT_GE(index, 0);
    setCurrentDocument(&record(index));
    refreshMainMenuStates();
    for (int16_t id : {104, 105, 118, 206, 609, 811, 909}) EXPECT_FALSE(greyed(id)) << id;
    // The layout alone is not enough for these: they wait for a current item, and 410 for a
    // picture box.
    for (int16_t id : {204, 205, 506, 410}) EXPECT_TRUE(greyed(id)) << id;
    ItemObject box(kItemTextBox);
    // Only a pointer to the local box is stored, so the box has to live until another item takes
    // its place or TearDown clears it.
    storeCurrentItem(&box);
    refreshMainMenuStates();
    for (int16_t id : {204, 205, 209, 506, 508}) EXPECT_FALSE(greyed(id)) << id;
    EXPECT_TRUE(greyed(410)) << "a text box has no picture to fit";
    ItemObject picture(kItemPictureBox);
    storeCurrentItem(&picture);
    refreshMainMenuStates();
    EXPECT_FALSE(greyed(410));
}
// Insert Pages and Move Pages follow the pages palette's popup: inserting while the layout
// shows its own pages, moving only contiguous selected pages that are neither all nor none.
TEST_F(MainMenus, ThePageItemsFollowTheLayoutAndItsSelectedPages) {
    refreshMainMenuStates();
    EXPECT_TRUE(greyed(601));
    EXPECT_TRUE(greyed(603));
    const DocumentIndex index = openDocument();
    ASSERT_GE(index, 0);
    DocumentRecord& layout = record(index);
    // The layout gets four pages, which is why selecting 0 to 3 below means all of them.
    giveSpreads(layout, {1}, {1, 1, 1, 1});
    setCurrentDocument(&layout);
    PageSelection own;
    // The global selection is lent to a local object and given back at the end of the test, before
    // that object goes.
    PageSelection* saved = pageSelection;
    pageSelection = &own;
    struct Case {
        std::vector<int32_t> selected;
        bool move;
    };
    // Pages by their 0-based index.
    const Case cases[] = {{{}, false}, {{1}, true}, {{1, 2}, true}, {{1, 3}, false}, {{0, 1, 2, 3}, false}};
    // Pages 1 and 2 lie side by side and may move; 1 and 3 leave page 2 out between them and may
    // not. Inserting stays enabled through all the cases, as it does not depend on the selection.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected.size() << " pages, move " << c.move);
        // The pages of the case before must go first, or they would be counted with the new ones.
        own.clearAll();
        for (int32_t page : c.selected) own.selectPage(page);
        refreshMainMenuStates();
        EXPECT_FALSE(greyed(601));
        EXPECT_EQ(greyed(603), !c.move);
        EXPECT_EQ(commandEnabled(603), c.move);
    }
    pageSelection = saved;
}

}  // namespace

// The View menu's Ruler Guides and Baseline Grid switch the front view's own flag, draw
// the view again and tell the interface, and their items are checked as the view shows them.
TEST_F(MainMenus, TheViewMenusGuidesAndGridSwitchTheFrontViewAndAreChecked) {
    const DocumentIndex index = openDocument();
    ASSERT_GE(index, 0);
    switchToDocumentIndex(index);
    setCurrentDocument(&record(index));
    DocumentRecord& layout = record(index);
    // A view made for this test stands in for the record's own. The record outlives it, so the old
    // view and flag are saved here and put back at the end.
    LayoutView own(layout.documentId, &layout);
    LayoutView* const savedView = layout.layoutView;
    const uint8_t savedFlag = layout.layoutFlag;
    layout.layoutView = &own;
    layout.layoutFlag = 1;
    LayoutView* view = layoutViewOfDocument(&layout);
    // Makes sure the lookup finds this very view; otherwise the flags and counts below would be
    // read from the wrong one.
    ASSERT_EQ(view, &own);
    // Both flags start off, because the first case expects the guides alone to be on.
    view->viewFlags &= ~(kViewGuidesShown | kViewBaselineGrid);
    auto checked = [](int16_t id) { return (GetMenuState(mainMenuBar, id) & MF_CHECKED) != 0; };
    refreshMainMenuStates();
    EXPECT_FALSE(checked(kShowGuidesCommand));
    EXPECT_FALSE(checked(kShowBaselineGridCommand));
    struct Case { int16_t command; uint32_t flags; const char* why; };
    // The cases are one sequence, each starting from the flags the last one left: none, guides,
    // guides and grid, grid, none. Their order cannot be changed freely.
    const Case cases[] = {
        {kShowGuidesCommand, kViewGuidesShown, "guides on"},
        {kShowBaselineGridCommand, kViewGuidesShown | kViewBaselineGrid, "the grid on, the guides kept"},
        {kShowGuidesCommand, kViewBaselineGrid, "guides off, the grid kept"},
        {kShowBaselineGridCommand, 0, "both off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int32_t refreshes = view->refreshCount();
        // Cleared in each pass, so a request from an earlier command cannot satisfy the check
        // below.
        InterfaceRequestLogClear();
        // Starts at -1 so that the 0 expected below must come from the command.
        int32_t status = -1;
        runCommandWithStatus(c.command, false, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(view->viewFlags & (kViewGuidesShown | kViewBaselineGrid), c.flags);
        EXPECT_EQ(view->refreshCount(), refreshes + 1) << "the view drew again";
        bool told = false;
        for (const InterfaceRequest& r : InterfaceRequestLog())
            told |= r.kind == InterfaceRequestKind::refresh && r.value == 1;
        EXPECT_TRUE(told) << "the menus and palettes are brought up to date";
        refreshMainMenuStates();
        EXPECT_EQ(checked(kShowGuidesCommand), (c.flags & kViewGuidesShown) != 0);
        EXPECT_EQ(checked(kShowBaselineGridCommand), (c.flags & kViewBaselineGrid) != 0);
        EXPECT_FALSE(greyed(kShowGuidesCommand)) << "checking keeps the item enabled";
    }
    // Without a layout the items are greyed and unchecked.
    switchToDocumentIndex(kNoDocument);
    setCurrentDocument(nullptr);
    refreshMainMenuStates();
    EXPECT_TRUE(greyed(kShowGuidesCommand));
    EXPECT_FALSE(checked(kShowGuidesCommand));
    // The record must let go of the local view before the test ends and the view is destroyed.
    layout.layoutView = savedView;
    layout.layoutFlag = savedFlag;
}

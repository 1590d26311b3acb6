// The pages palette: the pane it shows for no layout, ordinary layouts and layouts of
// single pages; its minimum size; notices and redraws while closed and open; and the page
// and master selections its panes keep.
#include "document/ui/pages_palette.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/interface_context.h"
#include "document/layout_type_table.h"
#include "document/layout_view.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/group_item.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/box_stories.h"
#include "text/text_attribute_tables.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/tests/pages_palette_test_support.h"
#include "modules/app_preferences.h"
#include "toolbox/interface_texts.h"
#include "modules/hook_bus.h"
#include "document/ui/page_area_clicks.h"
#include "document/ui/page_commands.h"
#include "shell/commands/run_command.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"
#include "document/startup_stage.h"
#include "undo/master_spread_operations.h"
#include "undo/page_undo_records.h"

namespace {

// Opens the pages palette over layouts made by layoutWith, works it through dialog calls, window
// messages and a scripted mouse, and compares the layout, the master list and the selections
// afterwards. The current document, pageSelection, the palette's pointers, the preferences and the
// responders are shared between tests, so what a test changes is put back. Item numbers belong to
// a pane, so the tests hold a DlgPaneScope while they use them. With the palette open, another
// layout made current is announced by switchedDocument(). Master changes are mostly followed by an
// undo, to show that they form one step.
constexpr FourCharCode kSingleKind = fourCC("SNGL");

class PagesPaletteTest : public PagesPaletteFixture {
protected:
    void SetUp() override {
        PagesPaletteFixture::SetUp();
        installPagesPaletteSeams();
        // A layout kind whose arrangement is 1, which makes the palette show its single pages
        // pane. The number is copied into the first bytes of the record's further data, and the
        // record goes into the shared preset table, from which TearDown removes it again by its
        // type id.
        LayoutTypeRecord single{};
        single.typeId = kSingleKind;
        const int32_t arrangement = 1;
        std::memcpy(single.further, &arrangement, sizeof arrangement);
        presetTable().push_back(single);
    }
    void TearDown() override {
        // Closed first, while the layout it shows and the record of that layout's kind still
        // exist.
        hidePagesPalette();
        auto& table = presetTable();
        table.erase(std::remove_if(table.begin(), table.end(), [](const LayoutTypeRecord& r) { return r.typeId == kSingleKind; }),
                    table.end());
        PagesPaletteFixture::TearDown();
    }
    // A text box on the layout's first page whose text waits to be composed.
    ItemObject* waitingTextBox(DocumentRecord& layout) {
        ItemObject* box = newItemOfKind(kItemTextBox);
        box->documentId = layout.documentId;
        box->shapeCode = 5;
        // Top, left, bottom and right in 16.16 fixed point: the box reaches from 10 to 200 points
        // down and from 10 to 100 points across.
        const int32_t outline[5] = {10 << 16, 10 << 16, 200 << 16, 100 << 16, 0};
        std::copy_n(outline, 5, box->outline);
        registerItemId(box, layout.documentId, 70);
        documentSpreadAt(layout, 1)->appendItem(box);
        StoryRef story = layout.model->textAttributeTables->createStory(false, kReasonBoxChain, box, nullptr);
        const std::u16string text = u"Waiting text";
        storyOf(story)->insertText(0, static_cast<int32_t>(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        // Queues the whole text, characters 0 to 12, so that isRecompositionPending(box) holds
        // until something composes the layout. The tests that use the box queue a part of it again
        // after each composition.
        queueBoxRecomposition(box, 0, 0, static_cast<int32_t>(text.size()), kChangeInPlace);
        return box;
    }
    int32_t shownPane() {
        // The pane number has to be read with the palette as the current dialog. The previous one
        // is put back, so the helper may be called in the middle of work on another dialog. The
        // palette must be open.
        DialogRecord* previous = DlgSetCurrent(pagesPaletteDialog);
        const int32_t pane = DlgGetPane(kPaletteItemPanes);
        DlgRestoreCurrent(previous);
        return pane;
    }
    // The palette's answer to the minimum-size event (width, height).
    std::array<int32_t, 2> minimumSize() {
        std::array<int32_t, 2> size{0, 0};
        DialogRecord* previous = DlgSetCurrent(pagesPaletteDialog);
        WindowMessage m{};
        m.code = kPaletteEventMinimumSize;
        // The message carries the address of the two integers, and the palette writes the width to
        // the first and the height to the second. They start at 0, so an event that nobody answers
        // cannot pass for a real size.
        m.param1 = reinterpret_cast<intptr_t>(size.data());
        pagesPaletteObject->eventFunction(m);
        EXPECT_EQ(m.handled, 1);
        DlgRestoreCurrent(previous);
        return size;
    }
    // layoutWith makes its layout current without telling the palette. A palette that is already
    // open has to be told through this call before its pane, rows and page selection are compared.
    void switchedDocument() { pagesPaletteDocumentSwitched(kSwitchedLayout | kSwitchedView); }
    // A layout with the two templates, masters A and B, and pages in spreads of the sizes.
    DocumentRecord& layoutWith(std::initializer_list<int16_t> spreads, FourCharCode kind = kDefaultLayoutKind) {
        DocumentRecord& layout = record(addLayout(project, "Layout"));
        // The first list gives the page counts of the master spreads: numbers 1 and 2 are the
        // one-page and facing templates, 3 is A with one page and 4 is B with two. The user
        // masters are listed from position 1, so number m stands at position m - 2 and in row m -
        // 3.
        giveSpreads(layout, {1, 2, 1, 2}, spreads);
        layout.settings.fileTypeCode = static_cast<int32_t>(kind);
        for (int32_t m = 3; m <= 4; ++m) {
            setMasterListPosition(layout, m, m - 2);
            setMasterName(layout, m, m == 3 ? "A-Body" : "B-Spread");
        }
        switchToDocumentIndex(layout.documentIndex);
        return layout;
    }
    // Every stored field of the user masters (in list order: number, letter, name, page
    // count) and the master of each spread's first page.
    static std::string masterState(DocumentRecord& layout) {
        // The count includes the two templates, which the loop then leaves out. With B alone left
        // and three pages on masters 1, 3 and 1 the result is "3 3:<letter>:B-Spread:2 p1 p3 p1".
        // Comparing two such strings shows a change in any of these fields, so undo can be checked
        // as a whole.
        std::string out = std::to_string(layout.settings.masterSpreadCount);
        for (int32_t p = 1; p <= layout.settings.masterSpreadCount - 2; ++p) {
            const int32_t m = masterAtListPosition(layout, p);
            out += " " + std::to_string(m) + ":" + std::to_string(masterLetter(layout, m)) + ":" + masterName(layout, m) + ":" +
                   std::to_string(spreadPageCount(*masterSpreadAt(layout, m)));
        }
        for (int32_t s = 1; s <= spreadCountOf(layout, false); ++s)
            out += " p" + std::to_string(spreadPageEntry(*documentSpreadAt(layout, s), 0)->masterPage);
        return out;
    }
    // Two pages and a third master C (one page, listed last) in the open palette: its
    // layout pane and the master list's rectangle, or null when the palette did not show
    // the three rows.
    PageLayoutPane* paletteWithThreeMasters(DocumentRecord** layout, IntRect* list) {
        *layout = &layoutWith({1, 1});
        // C has to be in the layout before the palette opens, so that the list is built with three
        // rows. It gets number 5 and list position 3. When the insertion fails the palette is not
        // opened at all.
        if (insertMasterSpread(**layout, 1, 3) != 0 || showPagesPalette() != 0) return nullptr;
        auto* pane = paneAt<PageLayoutPane>(1);
        if (!pane) return nullptr;
        // The scope ends with this function, so the caller opens one of its own before it uses the
        // pane's item numbers.
        DlgPaneScope scope(pane);
        DlgGetItemRect(3, list);
        return DlgListRowCount(3) == 3 ? pane : nullptr;
    }
    // The open palette's layout pane, or null when the palette could not show it.
    PageLayoutPane* shownLayoutPane() { return showPagesPalette() == 0 ? paneAt<PageLayoutPane>(1) : nullptr; }
    // A press on a master row, as the list reports it; the input script moves the mouse.
    static void pressMasterRow(PageLayoutPane* pane, int32_t row) {
        // The pane follows the mouse inside this call and returns once the scripted button is up.
        // The input script and the virtual clock therefore have to be set before it.
        WindowMessage m{};
        m.code = kPaletteEventListNotice;
        m.param1 = kListRowPress;
        m.param2 = row;
        pane->eventFunction(m);
    }
};

TEST_F(PagesPaletteTest, ThePaneFollowsTheLayoutsArrangement) {
    setCurrentDocument(nullptr);
    EXPECT_FALSE(notifyPagesPalette(PaneNotice{kNoticeSelectMasterRow, -1, 0, 0})) << "no palette yet";
    ASSERT_EQ(showPagesPalette(), 0);
    ASSERT_NE(pagesPaletteDialog, nullptr);
    EXPECT_TRUE(appPreferenceByte(kPrefPagesPaletteByte) & kPrefPagesPaletteBit);
    EXPECT_EQ(shownPane(), 0) << "no layout: the empty pane";
    std::array<int32_t, 2> size = minimumSize();
    EXPECT_EQ(size[0], kPaletteMinimumWidth);
    EXPECT_EQ(size[1], kPaletteMinimumHeight) << "the empty pane needs less";

    layoutWith({1, 2, 2});
    ASSERT_NE(pageSelection, nullptr);
    // Selects page 2, as a PageSelection counts pages from 0. The switch that follows has to clear
    // it.
    pageSelection->selectPage(1);
    switchedDocument();
    EXPECT_EQ(shownPane(), 1) << "single and facing pages";
    EXPECT_EQ(pageSelection->count(), 0) << "a layout new to the area starts with no page selected";
    DocumentRecord& single = layoutWith({1, 1}, kSingleKind);
    switchedDocument();
    EXPECT_EQ(shownPane(), 2) << "arrangement 1: the single pages pane";
    // No record in the preset table has this kind, so the arrangement cannot be looked up. The
    // pane has to change from 2 back to 1, which tells the fallback from a palette that merely
    // stayed as it was.
    single.settings.fileTypeCode = static_cast<int32_t>(fourCC("NONE"));
    switchedDocument();
    EXPECT_EQ(shownPane(), 1) << "a kind without a record is shown as the default kind";

    EXPECT_EQ(hidePagesPalette(), 0);
    EXPECT_EQ(pagesPaletteDialog, nullptr);
    EXPECT_EQ(pagesPaletteObject, nullptr);
    EXPECT_FALSE(appPreferenceByte(kPrefPagesPaletteByte) & kPrefPagesPaletteBit);
    EXPECT_FALSE(notifyPagesPalette(PaneNotice{kNoticeSelectMasterRow, -1, 0, 0}));
    const int32_t refreshes = pagesPaletteRefreshCount();
    refreshPalettePane3();
    EXPECT_EQ(pagesPaletteRefreshCount(), refreshes) << "a closed palette redraws nothing";
}

TEST_F(PagesPaletteTest, TheLayoutPaneListsMastersAndEnablesItsButtons) {
    DocumentRecord& layout = layoutWith({1, 2, 2});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    // The item numbers of this pane as the tests use them: 3 is the master list, 4 duplicates and
    // 5 deletes the chosen masters, 6 is the field a name is typed in, 7 the page area, 8 the
    // splitter, 9 the status line and 14 the icon of a blank one-page master.
    EXPECT_EQ(DlgListRowCount(3), 2);
    EXPECT_EQ(DlgListGetRowText(3, 0), "A-Body");
    EXPECT_EQ(DlgGetItemText(9), "5 Pages");
    EXPECT_EQ(DlgGetItemState(4), kItemDisabled) << "no master row selected";
    EXPECT_EQ(DlgGetItemHelp(4), 1214);
    EXPECT_EQ(DlgGetItemHelp(5), 1215);
    EXPECT_EQ(DlgGetItemHelp(11), 1216);
    // DlgChooseRow stands for a choice made by the person, and the buttons follow it by
    // themselves. After DlgListSelectRow, further down, updateControls() is called before the
    // button states are read.
    DlgChooseRow(3, 1);
    EXPECT_EQ(DlgGetItemState(4), kItemEnabled);
    DlgClickItem(4);
    // Four masters, two of them templates, become five.
    EXPECT_EQ(layout.settings.masterSpreadCount, 5) << "duplicated after its row";
    ASSERT_EQ(DlgListRowCount(3), 3);
    // List rows count from 0 and list positions from 1, so row 2 shows the master at position 3.
    EXPECT_EQ(DlgListGetRowText(3, 2), masterName(layout, masterAtListPosition(layout, 3)));
    EXPECT_EQ(DlgListGetRowText(3, 2).substr(1), "-Spread") << "a copy of B under a letter of its own";
    // 129 master spreads disable duplicating.
    while (layout.settings.masterSpreadCount < kMasterSpreadLimit + 1) ASSERT_EQ(insertMasterSpread(layout, 1, 1), 0);
    DlgListSelectRow(3, 0);
    pane->updateControls();
    EXPECT_EQ(DlgGetItemState(4), kItemDisabled);

    const int32_t refreshes = pagesPaletteRefreshCount();
    interfaceRefreshPagesPalette();
    EXPECT_EQ(pagesPaletteRefreshCount(), refreshes + 1) << "the model's seam reaches the open palette";
}

// Each master row holds two cells: the picture of a one- or two-page master, and the
// name with mark 2 on the master the layout view shows, which follows the view.
TEST_F(PagesPaletteTest, MasterRowsShowTheirPictureAndMarkTheShownMaster) {
    DocumentRecord& layout = layoutWith({1, 2});
    ASSERT_NE(layout.layoutView, nullptr);
    auto* pane = shownLayoutPane();
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    ASSERT_EQ(DlgListRowCount(3), 2);
    auto cellData = [](int32_t row, int32_t column) {
        // A cell is a menu whose entry 1 holds the text, the style and the number read here. The
        // start value of -1 differs from the numbers expected, 0 included, so a cell that could
        // not be read is not taken for an unmarked one.
        int64_t data = -1;
        HMENU cell = DlgListGetCell(3, row, column);
        EXPECT_NE(cell, HMENU(0));
        if (cell) {
            EXPECT_TRUE(MenuGetItemData(cell, 1, &data));
        }
        return data;
    };
    auto cellName = [](int32_t row) {
        std::string text;
        if (HMENU cell = DlgListGetCell(3, row, 1)) MenuGetItemText(cell, 1, &text);
        return text;
    };
    auto checked = [](int32_t row) {
        HMENU cell = DlgListGetCell(3, row, 1);
        return cell && (MenuGetItemStyle(cell, 1) & kMenuItemChecked) != 0;
    };
    EXPECT_EQ(cellData(0, 0), 1200) << "A holds one page";
    EXPECT_EQ(cellData(1, 0), 1201) << "B holds two";
    EXPECT_EQ(cellName(0), "A-Body");
    EXPECT_EQ(cellName(1), "B-Spread");
    EXPECT_EQ(DlgListGetRowText(3, 1), "B-Spread");
    EXPECT_EQ(cellData(0, 1), 0);
    EXPECT_EQ(cellData(1, 1), 0);
    // The arguments are the item, the row and the column. A click on column 0, the picture, makes
    // the view show that master, while a click on column 1, the name, begins an edit of it, as the
    // test of the edited name does.
    DlgClickCell(3, 1, 0);
    ASSERT_TRUE(layout.layoutView->showsMasterPages());
    EXPECT_EQ(cellData(1, 1), 2) << "the view shows B";
    EXPECT_TRUE(checked(1));
    EXPECT_EQ(cellData(0, 1), 0);
    EXPECT_FALSE(checked(0));
    DlgClickCell(3, 0, 0);
    EXPECT_EQ(cellData(0, 1), 2);
    EXPECT_EQ(cellData(1, 1), 0) << "the mark moved to A";
    // Master 0 sends the view back to its pages. The view is changed directly here and not through
    // the list, so the palette has to be told before its marks are read.
    ASSERT_EQ(showMasterPage(*layout.layoutView, 0, false), 0);
    switchedDocument();
    EXPECT_EQ(cellData(0, 1), 0);
    EXPECT_EQ(cellData(1, 1), 0) << "pages shown: no mark";
}

// A name typed over a master row is stored when the edit ends, unless the pane was told
// to show its items afresh in between: the edit is then forgotten. The window being
// raised is taken and changes nothing.
TEST_F(PagesPaletteTest, ARefreshOfThePaneForgetsTheMasterNameBeingEdited) {
    DocumentRecord& layout = layoutWith({1});
    auto* pane = shownLayoutPane();
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    // Sends one event to the pane and returns whether the pane took it. The message is zeroed for
    // each call, so nothing of an earlier event is left in it.
    const auto send = [&](uint32_t code, int16_t item) {
        WindowMessage m{};
        m.code = code;
        m.item = item;
        pane->eventFunction(m);
        return m.handled;
    };
    const auto typeName = [&](const std::string& text) {
        // The click on the name cell begins the edit. editedRow is then the row whose master gets
        // the text of item 6 when the edit ends, and -1 means that no edit is open.
        DlgClickCell(3, 0, 1);
        ASSERT_EQ(pane->editedRow, 0);
        DlgSetItemText(6, text);
    };
    typeName("A-Kept");
    EXPECT_EQ(send(kDlgEventWindowRaised, 0), 1);
    EXPECT_EQ(pane->editedRow, 0) << "raising the window keeps the edit";
    EXPECT_EQ(send(31, 6), 1);
    EXPECT_EQ(masterName(layout, 3), "A-Kept");
    typeName("A-Dropped");
    EXPECT_EQ(send(kPaletteEventRefreshItems, 0), 1);
    EXPECT_EQ(pane->editedRow, -1);
    // The event that ends an edit is still taken when none is open, but with editedRow at -1 there
    // is no master to store the text in.
    EXPECT_EQ(send(31, 6), 1);
    EXPECT_EQ(masterName(layout, 3), "A-Kept") << "the forgotten edit stores nothing";
}

// The pane's state word: a layout without a window enables only what the master rows
// allow and shows no layout, no icons and no page dialog; a windowless layout is not
// counted as having a window; the change flags' bar on the page dialog holds.
TEST_F(PagesPaletteTest, TheStateWordFollowsTheLayoutsWindowAndChangeFlags) {
    DocumentRecord& layout = layoutWith({1, 1, 1});
    layout.settings.layoutFlags |= kFacingPagesFlag;
    auto* pane = shownLayoutPane();
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    ASSERT_NE(pageSelection, nullptr);
    pageSelection->selectPage(1);
    constexpr uint32_t kAllShown = kPaneHasWindow | kPaneOnePageIcon | kPaneFacingIcon | kPaneShowsLayout | kPanePageDialog;
    auto word = [&] {
        // Starts with every bit set, so a bit that computeControlFlags fails to clear shows up in
        // the comparison. The mask leaves out the bits this test does not set up.
        uint32_t w = 0xFFFFFFFF;
        pane->computeControlFlags(&w);
        return w & (kAllShown | kPaneDuplicateAllowed | kPaneDeleteAllowed);
    };
    // kPaneDuplicateAllowed is missing because no master row is selected. Deleting is allowed for
    // the selected page, since two others would remain.
    EXPECT_EQ(word(), kAllShown | kPaneDeleteAllowed) << "one of three pages selected";
    LayoutView* view = layout.layoutView;
    // The view is only taken off the layout, not destroyed, and is put back right after the check,
    // as the layout still owns the window the pane works with.
    layout.layoutView = nullptr;
    EXPECT_EQ(word(), uint32_t(kPaneDeleteAllowed)) << "no window";
    layout.layoutView = view;
    StandaloneViewState standalone{};
    // The state lives on this function's stack, so the pointer to it has to be cleared before the
    // test ends and the fixture takes the layout down.
    layout.standaloneView = &standalone;
    EXPECT_EQ(word(), (kAllShown & ~uint32_t(kPaneHasWindow)) | kPaneDeleteAllowed) << "windowless";
    layout.standaloneView = nullptr;
    // The bit bars the page dialog and nothing else: the window, the icons and the deletion stay
    // as they were.
    layout.typeSettings.flags2[3] |= 0x04;
    EXPECT_EQ(word(), (kAllShown & ~uint32_t(kPanePageDialog)) | kPaneDeleteAllowed) << "the page dialog barred";
    layout.typeSettings.flags2[3] = 0;
}

// The status line of one selected page: its number after text 312 with the mark of a
// marked page, or in a layout of the labelled kind the page's label alone; of none, the
// page count.
TEST_F(PagesPaletteTest, TheStatusLineNamesTheSelectedPageByNumberOrLabel) {
    DocumentRecord& layout = layoutWith({1, 1, 1});
    auto* pane = shownLayoutPane();
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    ASSERT_NE(pageSelection, nullptr);
    EXPECT_EQ(pane->statusText(), "3 Pages");
    pageSelection->selectPage(1);
    const std::string second = pane->statusText();
    EXPECT_EQ(second, InterfaceStringText(312) + "2");
    // Each spread holds one page here, so entry 0 of spread 2 is page 2, the one selected. The
    // flag is added with an or, because the same word also holds the page's selected bit.
    spreadPageEntry(*documentSpreadAt(layout, 2), 0)->flags |= kPageInRun;
    EXPECT_EQ(pane->statusText(), second + "*") << "a marked page";
    ASSERT_EQ(setPageLabel(layout, 2, "Back"), 0);
    layout.typeSettings.flags2[8] = 1;
    // The page still has kPageInRun, yet neither the number nor the asterisk is shown: in this
    // kind the label replaces the whole line.
    EXPECT_EQ(pane->statusText(), "Back") << "the labelled kind";
    layout.typeSettings.flags2[8] = 0;
}

// A switch of the view that shows pages before and after keeps the master rows and
// their selection; another layout becoming current writes its own rows.
TEST_F(PagesPaletteTest, AViewSwitchAmongPagesKeepsTheSelectedMasterRows) {
    DocumentRecord& layout = layoutWith({1, 1});
    auto* pane = shownLayoutPane();
    ASSERT_NE(pane, nullptr);
    {
        DlgPaneScope scope(pane);
        DlgChooseRow(3, 1);
        ASSERT_EQ(DlgListSelectedRows(3), std::vector<int32_t>{1});
        // Changes where the view stands among the pages. No master is shown before or after, so
        // the palette has no cause to write its rows again, and writing them would lose the
        // selected row.
        layout.layoutView->setScrollPage(2);
        switchedDocument();
        EXPECT_EQ(DlgListSelectedRows(3), std::vector<int32_t>{1}) << "nothing about the masters changed";
        EXPECT_EQ(pane->masterSelection().firstSelectedRow(), 1);
    }
    DocumentRecord& other = record(addLayout(project, "Other"));
    giveSpreads(other, {1, 2, 1}, {1});
    // Masters 1 and 2 of the new layout are its templates, so number 3 is its one user master and
    // the list has a single row.
    setMasterListPosition(other, 3, 1);
    setMasterName(other, 3, "A-Only");
    switchToDocumentIndex(other.documentIndex);
    switchedDocument();
    DlgPaneScope scope(pane);
    ASSERT_EQ(DlgListRowCount(3), 1);
    EXPECT_EQ(DlgListGetRowText(3, 0), "A-Only");
    // Row 1 was selected for the first layout and does not exist here; nothing of that selection
    // may carry over to the new rows.
    EXPECT_TRUE(DlgListSelectedRows(3).empty());
}

TEST_F(PagesPaletteTest, PageSelectionRunsAndCollections) {
    layoutWith({1, 2, 2, 1});  // pages 1..6
    // A PageSelection keeps its pages as the kPagePaletteSelected bit in the page entries of the
    // current layout, as the flags compared at the end show. The layout therefore has to be
    // current before the selection is used.
    PageSelection selection;
    struct Case { std::vector<int32_t> pages; std::vector<int16_t> numbers; bool contiguous; };
    // Pages are selected by index from 0 and collected as numbers from 1, so indexes 1, 2 and 4
    // give pages 2, 3 and 5. The gap at page 4 makes them not contiguous, a single page is
    // contiguous, and an empty selection is not.
    const Case cases[] = {
        {{1, 2, 4}, {2, 3, 5}, false},
        {{1, 2}, {2, 3}, true},
        {{}, {}, false},
        {{5}, {6}, true},
    };
    for (const Case& c : cases) {
        selection.clearAll();
        for (int32_t p : c.pages) selection.selectPage(p);
        std::vector<int16_t> numbers;
        // Set to true beforehand, so the broken and the empty selection show that collect() writes
        // the answer itself.
        bool contiguous = true;
        selection.collect(&numbers, &contiguous);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(contiguous, c.contiguous);
    }
    selection.clearAll();
    for (int32_t p : {1, 2, 5}) selection.selectPage(p);
    int32_t high = 0, low = 0;
    // Runs come from the end of the layout towards its start. Indexes 1, 2 and 5 are pages 2, 3
    // and 6, so the first run is 6 to 6, the second 3 to 2, and the third call finds none. In this
    // order a run that is deleted does not shift the numbers of those still to come.
    ASSERT_TRUE(selection.nextRun(currentDocument(), &high, &low, true));
    EXPECT_EQ(high, 6);
    EXPECT_EQ(low, 6);
    ASSERT_TRUE(selection.nextRun(currentDocument(), &high, &low, true));
    EXPECT_EQ(high, 3);
    EXPECT_EQ(low, 2);
    EXPECT_FALSE(selection.nextRun(currentDocument(), &high, &low, true));

    // A range across a spread boundary keeps the other flag bits.
    SpreadRecord* second = documentSpreadAt(*currentDocument(), 2);
    // The first page of spread 2 is page 2, index 1, which lies inside the range set next. The
    // plain assignment also removes any selected bit, so the bit found afterwards was put there by
    // setRange.
    spreadPageEntry(*second, 0)->flags = kPageInRun;
    selection.setRange(0, 2, true);
    EXPECT_EQ(spreadPageEntry(*second, 0)->flags, kPageInRun | kPagePaletteSelected);
    EXPECT_EQ(selection.firstSelected(), 0);
    EXPECT_EQ(selection.lastSelected(), 2);
    EXPECT_EQ(selection.count(), 3);
}

// deleteSelected returns 0 when the pages went and 1 when nothing was deleted, whether it refused,
// was cancelled or found nothing selected. With kModifierNoConfirm the refusal to delete every
// page still raises its message.
TEST_F(PagesPaletteTest, DeletingSelectedPagesRefusesEveryPageAndTheOnlyPage) {
    DocumentRecord& layout = layoutWith({1, 1, 1});
    PageSelection selection;
    selection.setRange(0, 2, true);
    EXPECT_EQ(selection.deleteSelected(kModifierNoConfirm), 1);
    EXPECT_EQ(documentPageCount(layout), 3);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kMessageCannotDeletePages);
    selection.clearAll();
    EXPECT_EQ(selection.deleteSelected(kModifierNoConfirm), 1) << "nothing selected";

    // The responder answers the alert in place of a person: 2 cancels and 1 agrees. It stays in
    // force for later alerts until it is replaced or set to null.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 2; });
    selection.selectPage(1);
    EXPECT_EQ(selection.deleteSelected(), 1) << "cancelled";
    EXPECT_TRUE(selection.isSelected(1)) << "the selection stays";
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    // Page 2 is still selected after the cancelled deletion, so pages 2 and 3 go together and one
    // of three is left.
    selection.selectPage(2);
    EXPECT_EQ(selection.deleteSelected(), 0);
    EXPECT_EQ(documentPageCount(layout), 1);
    AlertSetResponder(nullptr);

    selection.selectPage(0);
    EXPECT_EQ(selection.deleteSelected(kModifierNoConfirm), 1) << "the only page stays";
    EXPECT_EQ(documentPageCount(layout), 1);
}

TEST_F(PagesPaletteTest, MasterRowsFollowTheLayout) {
    layoutWith({1});
    MasterSelection rows;
    // Takes the number of rows from the current layout: its master spreads without the two
    // templates, here A and B. It has to be called again when another layout becomes current.
    rows.resetRows();
    EXPECT_EQ(rows.rowCount(), 2);
    rows.selectRow(0);
    rows.selectRow(1);
    rows.selectRow(5);  // past the rows: ignored
    EXPECT_EQ(rows.selectedCount(), 2);
    int32_t first = 0, last = 0;
    // Rows 0 and 1 are both selected, so the run around row 0 reaches to row 1. Toggling row 0
    // afterwards takes it out, and row 1 becomes the first selected.
    ASSERT_TRUE(rows.runAround(0, &first, &last, true));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    rows.toggleRow(0);
    EXPECT_EQ(rows.firstSelectedRow(), 1);
    DocumentRecord& two = record(addLayout(project, "Two"));
    giveSpreads(two, {1, 2}, {1});
    switchToDocumentIndex(two.documentIndex);
    rows.resetRows();
    EXPECT_EQ(rows.rowCount(), 0) << "only the templates: no rows";
}

TEST_F(PagesPaletteTest, AResizeMovesThePanesItemsByTheDelta) {
    layoutWith({1, 2});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    const IntRect list = itemRect(3), area = itemRect(7), status = itemRect(9);
    // The content grows from 152 by 400 to 200 by 460, so the deltas are 48 across and 60 down.
    // The message carries the addresses of the new size first and of the old one second.
    SysPoint was{152, 400}, now{200, 460};
    WindowMessage m{};
    m.code = kPaletteEventResized;
    m.param1 = reinterpret_cast<intptr_t>(&now);
    m.param2 = reinterpret_cast<intptr_t>(&was);
    pane->eventFunction(m);
    EXPECT_EQ(m.handled, 0);
    EXPECT_EQ(itemRect(3).bottom, list.bottom) << "the master list keeps its height";
    EXPECT_EQ(itemRect(3).right, list.right + 48);
    // The page area takes the whole extra height. The list above it is widened only, and the
    // status line below it moves down by the same 60.
    EXPECT_EQ(itemRect(7).bottom, area.bottom + 60);
    EXPECT_EQ(itemRect(7).right, area.right + 48);
    EXPECT_EQ(itemRect(9).top, status.top + 60);
    EXPECT_EQ(pane->pageArea()->rect().bottom, area.bottom + 60) << "the page area follows its item";

    // A re-fit to a content rectangle whose bottom is the status line's moves nothing down.
    const IntRect fitted = itemRect(9);
    // The bottom equals that of the status line, so the vertical delta comes out as 0. The right
    // edge is 10 pixels past the list's, and the list has to be widened to meet it exactly.
    IntRect content{0, 0, static_cast<int16_t>(itemRect(3).right + 10), fitted.bottom};
    m = WindowMessage{};
    m.code = kPaletteEventRefit;
    m.param1 = reinterpret_cast<intptr_t>(&content);
    pane->eventFunction(m);
    EXPECT_EQ(itemRect(9).top, fitted.top);
    EXPECT_EQ(itemRect(3).right, content.right);
}

TEST_F(PagesPaletteTest, MasterRowsDragToNewPlacesAndOntoPages) {
    DocumentRecord* made = nullptr;
    IntRect list{};
    auto* pane = paletteWithThreeMasters(&made, &list);
    ASSERT_NE(pane, nullptr);
    DocumentRecord& layout = *made;
    DlgPaneScope scope(pane);
    // 8 pixels into row 2, the row of C.
    const int32_t rowY = list.top + 2 * PageLayoutPane::kMasterRowHeight + 8;

    // Row 3 (C) dragged to the top edge of row 1, with page 2 selected.
    pageSelection->selectPage(1);
    ClockSetVirtual(true);
    // A step is a time in milliseconds, a point, the state of the button and, if given, the
    // modifiers held. The mouse goes down on C, moves 20 pixels so that the press becomes a drag,
    // reaches the top edge of the list and is released there. The times count from the moment the
    // virtual clock is switched on.
    InputScriptSet({{0, {40, rowY}, 1}, {30, {40, rowY - 20}, 1}, {90, {40, list.top + 1}, 1}, {150, {40, list.top + 1}, 0}});
    undoCommitCount = 0;
    WindowMessage m{};
    m.code = kPaletteEventListNotice;
    m.param1 = kListRowPress;
    m.param2 = 2;
    pane->eventFunction(m);
    // C is number 5 and A is number 3. A move changes list positions only: the numbers, by which
    // pages refer to their masters, stay the same.
    EXPECT_EQ(masterListPosition(layout, 5), 1);
    EXPECT_EQ(masterListPosition(layout, 3), 2);
    // C was given no name, so its row shows a letter and the dash.
    EXPECT_EQ(DlgListGetRowText(3, 0).substr(1), "-") << "C's row comes first";
    EXPECT_EQ(DlgListSelectedRows(3), std::vector<int32_t>{0}) << "the moved row stays selected";
    EXPECT_EQ(pageSelection->count(), 0) << "the page selection gives way to the rows";
    ASSERT_TRUE(undoHistoryOf(&layout)->undoSteps(1, 1));
    EXPECT_EQ(masterListPosition(layout, 5), 3);

    // A press that does not move selects its row only.
    ClockSetVirtual(false);
    // Switching the virtual clock off and on starts it at 0 again, where the next script begins.
    ClockSetVirtual(true);
    InputScriptSet({{0, {40, list.top + 4}, 1}, {20, {40, list.top + 4}, 0}});
    m.param2 = 1;
    pane->eventFunction(m);
    EXPECT_EQ(DlgListSelectedRows(3), std::vector<int32_t>{1});

    // Row 1 (A) dropped onto page 1 of the page area applies it.
    const IntRect area = pane->pageArea()->rect();
    ClockSetVirtual(false);
    ClockSetVirtual(true);
    InputScriptSet({{0, {40, list.top + 4}, 1}, {30, {30, area.top + 10}, 1}, {90, {30, area.top + 10}, 1},
                    {150, {30, area.top + 10}, 0}});
    m.param2 = 0;
    pane->eventFunction(m);
    // Page 1 now has A, master number 3. A drop on a page applies the master and leaves the order
    // of the list alone.
    EXPECT_EQ(spreadPageEntry(*documentSpreadAt(layout, 1), 0)->masterPage, 3);
    EXPECT_TRUE(DlgListSelectedRows(3).empty());

    // Rows 1 and 3 (A and C), apart, dragged below the rows: both go to the end in their
    // order, B comes first, and they stay selected.
    DlgListSelectRow(3, 0);
    DlgListSetRowSelected(3, 2, true);
    ClockSetVirtual(false);
    ClockSetVirtual(true);
    // 4 pixels below the third and last row, where a drop means the end of the list.
    const int32_t below = list.top + 3 * PageLayoutPane::kMasterRowHeight + 4;
    InputScriptSet({{0, {40, rowY}, 1}, {30, {40, below}, 1}, {90, {40, below}, 1}, {150, {40, below}, 0}});
    undoCommitCount = 0;
    m.param2 = 2;
    // The press is on C, which is already selected, so A goes along with it. From A, B, C the
    // order becomes B, A, C, with the moved pair in rows 1 and 2.
    pane->eventFunction(m);
    EXPECT_EQ(masterListPosition(layout, 4), 1);
    EXPECT_EQ(masterListPosition(layout, 3), 2);
    EXPECT_EQ(masterListPosition(layout, 5), 3);
    EXPECT_EQ(DlgListSelectedRows(3), (std::vector<int32_t>{1, 2}));
    ASSERT_TRUE(undoHistoryOf(&layout)->undoSteps(1, 1));
    EXPECT_EQ(masterListPosition(layout, 3), 1) << "one step puts the order back";
    EXPECT_EQ(masterListPosition(layout, 5), 3);
    InputScriptClear();
    ClockSetVirtual(false);
}

// Where rows may be targets, a drag that passes over another row and ends with no
// target leaves that row unselected and the dragged rows selected, and changes nothing;
// one that ends on the row bases that row's master on the dragged one.
TEST_F(PagesPaletteTest, ARowDraggedOverAnotherAndReleasedWithNoTargetDeselectsThatRow) {
    DocumentRecord* made = nullptr;
    IntRect list{};
    PageLayoutPane* pane = paletteWithThreeMasters(&made, &list);
    ASSERT_TRUE(pane && made);
    // With this preference the middle of a row is a target of its own. Without it a drag over the
    // list finds places between rows only, and there would be no target row to deselect or to base
    // on another.
    setPreferenceByte(kPrefDropOntoPagesByte, kPrefDropOntoPagesBit);
    DlgPaneScope scope(pane);
    DocumentRecord& layout = *made;
    const int32_t h = PageLayoutPane::kMasterRowHeight;
    const SysPoint onA{40, static_cast<int16_t>(list.top + h / 2)}, onB{40, static_cast<int16_t>(list.top + h + h / 2)};
    const SysPoint away{static_cast<int16_t>(list.right + 300), onB.y};
    const std::string before = masterState(layout);
    DlgListSelectRow(3, 0);
    DlgListSetRowSelected(3, 2, true);
    const auto dragA = [&](SysPoint end) {
        ClockSetVirtual(true);
        // The mouse rests on B from 30 to 90, long enough for B to be taken as the target, and
        // then goes to the given end. With away as the end the target is lost before the release;
        // with onB the release falls on it.
        InputScriptSet({{0, onA, 1}, {30, onB, 1}, {90, onB, 1}, {120, end, 1}, {150, end, 1}, {180, end, 0}});
        undoCommitCount = 0;
        pressMasterRow(pane, 0);
        InputScriptClear();
        ClockSetVirtual(false);
    };
    dragA(away);
    EXPECT_EQ(DlgListSelectedRows(3), (std::vector<int32_t>{0, 2})) << "B deselected, A and C selected again";
    EXPECT_EQ(masterState(layout), before);
    EXPECT_EQ(undoCommitCount, 0);

    // Basing a master on another asks first, so the alert is answered with 1.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    dragA(onB);
    AlertSetResponder(nullptr);
    EXPECT_EQ(DlgListSelectedRows(3), std::vector<int32_t>{1}) << "the selection moves to the target row";
    EXPECT_NE(masterState(layout), before) << "B is based on A";
    // Put back, because the preference outlasts the palette and changes where later drags over the
    // list find their targets.
    setPreferenceByte(kPrefDropOntoPagesByte, 0);
}

TEST_F(PagesPaletteTest, ARowPressedWithEachModifierUnderEachPreferenceSelectsAndDragsAsItShould) {
    DocumentRecord* made = nullptr;
    IntRect list{};
    auto* pane = paletteWithThreeMasters(&made, &list);
    ASSERT_NE(pane, nullptr);
    DocumentRecord& layout = *made;
    DlgPaneScope scope(pane);
    const SysPoint onA{40, static_cast<int16_t>(list.top + 4)};
    const SysPoint onC{40, static_cast<int16_t>(list.top + 2 * PageLayoutPane::kMasterRowHeight + 8)};
    const SysPoint top{40, static_cast<int16_t>(list.top + 1)};
    // Row A chosen plainly, then row C pressed with the modifier and dragged to the top.
    const auto press = [&](uint8_t modifiers) {
        // A plain click on A comes first. It brings the selection back to one known row, whatever
        // the case before left behind, and gives shift the row to extend from.
        ClockSetVirtual(true);
        InputScriptSet({{0, onA, 1}, {20, onA, 0}});
        DlgDragRow(3, 0);
        // Each script runs on a clock of its own from 0.
        ClockSetVirtual(false);
        ClockSetVirtual(true);
        InputScriptSet({{0, onC, 1, modifiers}, {30, {40, static_cast<int16_t>(onC.y - 20)}, 1, modifiers},
                        {90, top, 1, modifiers}, {150, top, 0, modifiers}});
        undoCommitCount = 0;
        DlgDragRow(3, 2);
        InputScriptClear();
        ClockSetVirtual(false);
    };
    struct Case { uint8_t swap, modifiers; std::vector<int32_t> rows; bool dragged; const char* why; };
    const std::vector<Case> cases = {
        {0, 0, {0}, true, "no modifier: C is dragged before A and stays selected"},
        {0, kModShift, {0, 1, 2}, false, "shift extends from A"},
        {0, kModControl, {0, 2}, false, "control toggles C in"},
        {kPrefSwapModifiersBit, 0, {0}, true, "swapped, no modifier: still a drag"},
        {kPrefSwapModifiersBit, kModShift, {0, 2}, false, "swapped: shift toggles"},
        {kPrefSwapModifiersBit, kModControl, {0, 1, 2}, false, "swapped: control extends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setPreferenceByte(kPrefSwapModifiersByte, c.swap);
        press(c.modifiers);
        EXPECT_EQ(DlgListSelectedRows(3), c.rows);
        // A press with a modifier that changes the selection must not start a drag, though the
        // mouse moves just as far. C then keeps position 3, and goes to 1 only in the two cases
        // without a modifier.
        EXPECT_EQ(masterListPosition(layout, 5), c.dragged ? 1 : 3) << "C's place";
        std::vector<int32_t> chosen;
        // The list and the pane's master selection each keep their own record of the selected
        // rows, so both are compared.
        for (int32_t r = 0; r < 3; ++r)
            if (pane->masterSelection().isRowSelected(r)) chosen.push_back(r);
        EXPECT_EQ(chosen, c.rows) << "the master selection follows the list";
        if (c.dragged) {
            ASSERT_TRUE(undoHistoryOf(&layout)->undoSteps(1, 1));
            // The undo step puts the layout's order back; the rows are then written again so that
            // the next case starts from A, B, C in the list as well.
            pane->updateMasterRows(-1);
        }
        ASSERT_EQ(masterListPosition(layout, 5), 3);
    }
}

TEST_F(PagesPaletteTest, AMasterInsertedByAnAddOnKeepsTheSelectedRowsOnTheirMasters) {
    DocumentRecord& layout = layoutWith({1, 1});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    ASSERT_EQ(DlgListRowCount(3), 2);
    // A and B selected; a blank facing master comes in at position 2, between them.
    DlgListSelectRow(3, -1);
    // Rows are kept in two places, the list and masterSelection(), and the list calls used here do
    // not go through the pane. Both are cleared, -1 standing for all rows, and both are then given
    // the same rows.
    pane->masterSelection().clearRows(-1);
    for (int32_t row : {0, 1}) {
        DlgListSetRowSelected(3, row, true);
        pane->masterSelection().selectRow(row);
    }
    // Position 2 is row 1, where B stood. B moves on to row 2, and the selection has to move with
    // it: keeping the old row numbers would select the new master in its place.
    ASSERT_EQ(apiInsertMasterSpread(layout.documentId, kBlankFacingMaster, 2), 0);
    EXPECT_EQ(DlgListRowCount(3), 3) << "the rows follow the layout";
    EXPECT_EQ(DlgListSelectedRows(3), (std::vector<int32_t>{0, 2})) << "B's row moved on and stays selected";
    EXPECT_TRUE(pane->masterSelection().isRowSelected(2));
    EXPECT_FALSE(pane->masterSelection().isRowSelected(1)) << "the new row is not selected";
    EXPECT_EQ(masterName(layout, masterAtListPosition(layout, 3)), "B-Spread") << "row 3 is B";
    // A layout that may take no more master spreads refuses, and says so.
    const uint8_t count = layout.settings.masterSpreadCount;
    // Raises the count alone, with no spreads behind it, so it is put back straight after the
    // refusal, before anything walks through the masters.
    layout.settings.masterSpreadCount = kMasterSpreadLimit + 1;
    EXPECT_EQ(pane->insertMasterFromPalette(kBlankOnePageMaster, 1, false), kMasterErrBadLayout);
    layout.settings.masterSpreadCount = count;
    EXPECT_EQ(DlgListRowCount(3), 3);
}

TEST_F(PagesPaletteTest, ABlankPageDraggedClearsBothSelectionsAtItsFirstMove) {
    DocumentRecord& layout = layoutWith({1, 1});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    const IntRect icon = itemRect(14), list = itemRect(3);
    // Without this bit the icon would not start a drag, and the checks below could fail for that
    // reason.
    ASSERT_TRUE(pane->stateWord() & kPaneOnePageIcon);
    pageSelection->selectPage(1);
    DlgListSelectRow(3, 0);
    pane->masterSelection().clearRows(-1);
    pane->masterSelection().selectRow(0);

    // From the one-page icon over row A and on out of the palette, released there: no
    // drop, but the selections went as the page passed over the list.
    const SysPoint from{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    const SysPoint onRow{list.left + 40, list.top + 8}, away{list.right + 300, list.top + 8};
    ClockSetVirtual(true);
    InputScriptSet({{0, from, 1}, {30, onRow, 1}, {60, onRow, 1}, {90, away, 1}, {120, away, 1}, {150, away, 0}});
    // The whole drag runs inside this call, from the press on the icon to the release outside the
    // palette, so both selections can be compared as soon as it returns.
    DlgSendUserItemEvent(14, kUserItemMouseDown, from, 0);
    InputScriptClear();
    ClockSetVirtual(false);
    EXPECT_EQ(pageSelection->count(), 0) << "the page selection is cleared";
    EXPECT_TRUE(DlgListSelectedRows(3).empty()) << "and the list's";
    EXPECT_EQ(pane->masterSelection().selectedCount(), 0);
    // The two templates with A and B: the release outside the palette adds none.
    EXPECT_EQ(layout.settings.masterSpreadCount, 4) << "no master is made";
    EXPECT_EQ(documentPageCount(layout), 2) << "and no page inserted";

    // A drag that never passes over the list clears them as well, at its first move.
    pageSelection->selectPage(1);
    DlgListSelectRow(3, 0);
    pane->masterSelection().selectRow(0);
    ClockSetVirtual(true);
    InputScriptSet({{0, from, 1}, {30, away, 1}, {60, away, 1}, {90, away, 0}});
    DlgSendUserItemEvent(14, kUserItemMouseDown, from, 0);
    InputScriptClear();
    ClockSetVirtual(false);
    EXPECT_EQ(pageSelection->count(), 0);
    EXPECT_TRUE(DlgListSelectedRows(3).empty());
    EXPECT_EQ(pane->masterSelection().selectedCount(), 0);
}

// While a drag runs, each poll of the input notes whether the list shows its square.
struct ListFeedbackWatch {
    // The live source is installed as a plain function, which can carry no state of its own, so
    // the pane watched and the count are statics behind accessors. A null pane makes poll() count
    // nothing.
    static PageLayoutPane*& pane() {
        static PageLayoutPane* p = nullptr;
        return p;
    }
    static int32_t& seen() {
        static int32_t n = 0;
        return n;
    }
    static void poll(bool) {
        if (pane() && pane()->listFeedback()) ++seen();
    }
};

TEST_F(PagesPaletteTest, APageDraggedOverTheMasterListIsFollowedThereAndStillMoves) {
    DocumentRecord& layout = layoutWith({1, 1, 1});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    PageArea& area = *pane->pageArea();
    const IntRect list = itemRect(3);
    IntRect first{}, last{};
    // pageCellRects takes a page number from 1, while the hit test below answers with an index
    // from 0, so page 1 is hit as 0. Null is passed for the rectangles not wanted.
    area.pageCellRects(1, &first, nullptr, nullptr);
    area.pageCellRects(3, &last, nullptr, nullptr);
    const SysPoint from{static_cast<int16_t>(first.left + 4), static_cast<int16_t>(first.top + 4)};
    const SysPoint nudged{static_cast<int16_t>(from.x + 1), from.y};
    const SysPoint onRow{static_cast<int16_t>(list.left + 40), static_cast<int16_t>(list.top + 8)};
    const SysPoint away{static_cast<int16_t>(list.right + 300), static_cast<int16_t>(list.top + 8)};
    int32_t hit = -1;
    ASSERT_EQ(area.hitTestPage(from, &hit), 1);
    ASSERT_EQ(hit, 0);
    // A place past the last page where the first page can go.
    PageDrag grabbed;
    grabbed.pages = true;
    grabbed.grabbedPage = 0;
    SysPoint drop{};
    bool found = false;
    // Walks across the last page's cell at half its height until the page area accepts a drop past
    // the first page. Asking resolvePageDrop itself keeps the test free of fixed coordinates,
    // which would depend on the size of the icons. drop keeps the accepted point when the loop
    // ends.
    for (int16_t x = last.left; x <= last.right + 8 && !found; ++x) {
        PageDrop d;
        drop = SysPoint{x, static_cast<int16_t>((last.top + last.bottom) / 2)};
        found = area.resolvePageDrop(drop, grabbed, &d) && d.target >= 1;
    }
    ASSERT_TRUE(found);
    // Presses on page 1, visits the given points 30 milliseconds apart and releases at the last
    // one: two points make steps at 0, 30 and 60 and a release at 90. The list of points must not
    // be empty. The result is the number of input polls during which the list showed its square.
    const auto drag = [&](std::vector<SysPoint> points) {
        std::vector<InputEvent> steps{{0, from, 1}};
        uint32_t t = 0;
        for (SysPoint p : points) steps.push_back({t += 30, p, 1});
        steps.push_back({t + 30, points.back(), 0});
        pageSelection->clearAll();
        pageSelection->selectPage(0);
        ListFeedbackWatch::pane() = pane;
        ListFeedbackWatch::seen() = 0;
        // In place before the script starts, so that the first poll is seen as well. It is taken
        // off and the pane forgotten after the drag, so no later poll reaches a pane that may be
        // closed by then.
        InputSetLiveSource(&ListFeedbackWatch::poll, nullptr);
        ClockSetVirtual(true);
        InputScriptSet(steps);
        DlgSendUserItemEvent(7, kUserItemMouseDown, from, 0);
        InputScriptClear();
        ClockSetVirtual(false);
        InputSetLiveSource(nullptr, nullptr);
        ListFeedbackWatch::pane() = nullptr;
        return ListFeedbackWatch::seen();
    };
    // The spread itself is remembered, not its number, so a changed order shows as another record
    // at place 1.
    SpreadRecord* moved = documentSpreadAt(layout, 1);
    // Over row A and out of the palette: the list's square is gone at the end, the
    // dragged page stays selected and nothing moves.
    EXPECT_GT(drag({nudged, onRow, onRow, away}), 0) << "the list shows its square while the page is over it";
    EXPECT_EQ(pane->listFeedback(), nullptr) << "nothing is left on the list";
    EXPECT_TRUE(pageSelection->isSelected(0)) << "the pages being dragged stay selected";
    EXPECT_EQ(documentSpreadAt(layout, 1), moved);
    EXPECT_EQ(layout.settings.masterSpreadCount, 4);
    // Over the list and back into the area: the page still moves where it is dropped.
    EXPECT_GT(drag({nudged, onRow, onRow, drop, drop}), 0);
    EXPECT_EQ(pane->listFeedback(), nullptr);
    // Without the detour over the list the count has to stay at 0, which shows that the counts
    // above came from the list and not from dragging as such.
    EXPECT_EQ(drag({nudged, drop}), 0) << "a drag within the area shows nothing on the list";
    EXPECT_NE(documentSpreadAt(layout, 1), moved) << "the first page moved on";
    EXPECT_EQ(documentPageCount(layout), 3);
}

// Sets the layout's busy flag once master C has been based on B (its two pages and its own
// name back), so that the next master to be based fails.
struct BusyAfterFirstRebase {
    static DocumentRecord*& layout() {
        static DocumentRecord* l = nullptr;
        return l;
    }
    static int32_t onGroup(void* block, void*) {
        DocumentRecord* l = layout();
        // A group is reported at its start and at its end. At the start C is not changed yet, so
        // the check waits for the end, when the first rebase is complete and the flag can stop
        // only the next one.
        if (!l || !static_cast<UndoGroupBlock*>(block)->atEnd) return 0;
        const int32_t c = masterAtListPosition(*l, 3);
        if (c > 0 && spreadPageCount(*masterSpreadAt(*l, c)) == 2 && masterName(*l, c) == "C-Third") l->busyFlags |= 1;
        return 0;
    }
};

TEST_F(PagesPaletteTest, MastersBasedBeforeAFailureStayChangedAsOneStepAndTheViewsFollow) {
    DocumentRecord& layout = layoutWith({1, 1});
    ASSERT_EQ(insertMasterSpread(layout, 1, 3), 0);
    const int32_t third = masterAtListPosition(layout, 3);
    ASSERT_GT(third, 0);
    setMasterName(layout, third, "C-Third");
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    const auto pages = [&] {
        std::string out;
        for (int32_t p = 1; p <= 3; ++p) out += std::to_string(spreadPageCount(*masterSpreadAt(layout, masterAtListPosition(layout, p))));
        return out;
    };
    // The page counts of A, B and C in list order. After C is based on B they read "122", and
    // "222" would mean that A had been changed too.
    ASSERT_EQ(pages(), "121");
    const auto state = [&] { return masterState(layout); };
    const std::string before = state();

    // A and C based on the two-page B: C goes first, then A fails.
    pane->masterSelection().clearRows(-1);
    pane->masterSelection().selectRow(0);
    pane->masterSelection().selectRow(2);
    // Agrees to the question, so that what stops the work is the busy flag and not a cancelled
    // alert.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookUndoGroup, &BusyAfterFirstRebase::onGroup, kHookModeInTurn,
                                  kHookPriorityFirst, &handle, nullptr),
              0);
    BusyAfterFirstRebase::layout() = &layout;
    const int32_t refreshes = pagesPaletteRefreshCount();
    // Returns the number of masters changed. The work goes from the last selected row to the
    // first, so C is done when A fails, and the result is 1 and not an error that would hide the
    // change.
    const int32_t changed = pane->applyMasterToMasters(masterAtListPosition(layout, 2));
    // With no layout set the handler returns at once, so the groups that end later cannot set the
    // flag again.
    BusyAfterFirstRebase::layout() = nullptr;
    unregisterHookHandler(kHookUndoGroup, handle);
    AlertSetResponder(nullptr);
    ASSERT_TRUE(layout.busyFlags & 1) << "the second master met a busy layout";
    // Cleared before the undo, as a busy layout takes no master changes.
    layout.busyFlags &= ~1;
    EXPECT_EQ(changed, 1) << "C was based on B";
    EXPECT_EQ(pages(), "122") << "A is as it was";
    EXPECT_GT(pagesPaletteRefreshCount(), refreshes) << "the palette follows the change";
    EXPECT_EQ(pane->masterSelection().selectedCount(), 0) << "the rows were rebuilt";
    EXPECT_EQ(DlgListGetRowText(3, 2), "C-Third");
    ASSERT_TRUE(undoHistoryOf(&layout)->undoSteps(1, 1));
    EXPECT_EQ(pages(), "121");
    EXPECT_EQ(masterName(layout, masterAtListPosition(layout, 3)), "C-Third");
    EXPECT_EQ(state(), before) << "the undo step gives every field back";
}

TEST_F(PagesPaletteTest, ARowPressedWithTheDialogModifierAppliesItsMasterToTheSelection) {
    DocumentRecord& layout = layoutWith({1, 1, 1});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    IntRect list{};
    DlgGetItemRect(3, &list);
    const auto masters = [&] {
        // One digit for each spread, the master of its first page. As the numbers here have a
        // single digit, index s - 1 of the string belongs to spread s, and one page's master can
        // be replaced in it.
        std::string out;
        for (int32_t s = 1; s <= layout.settings.documentSpreadCount; ++s)
            out += std::to_string(spreadPageEntry(*documentSpreadAt(layout, s), 0)->masterPage);
        return out;
    };
    const std::string before = masters();
    // No page may have master 4 at the start, or the change to B would not show.
    ASSERT_EQ(before.find('4'), std::string::npos);
    // Pages 1 and 3 selected; B's row pressed with the modifier held.
    pageSelection->clearAll();
    pageSelection->selectPage(0);
    pageSelection->selectPage(2);
    ClockSetVirtual(true);
    const SysPoint onB{40, list.top + PageLayoutPane::kMasterRowHeight + 8};
    // Pressed and released at the same point: with this modifier the press applies the master and
    // starts no drag, so the order of the list stays.
    InputScriptSet({{0, onB, 1, kModAlt}, {20, onB, 0, kModAlt}});
    pressMasterRow(pane, 1);
    std::string applied = before;
    applied[0] = applied[2] = '4';
    EXPECT_EQ(masters(), applied) << "the selected pages take B, the other keeps its master";
    EXPECT_EQ(masterListPosition(layout, 4), 2) << "no row moved";
    ASSERT_TRUE(undoHistoryOf(&layout)->undoSteps(1, 1));
    EXPECT_EQ(masters(), before);
    ASSERT_TRUE(undoHistoryOf(&layout)->redoSteps(1));
    EXPECT_EQ(masters(), applied);

    // No pages selected and A's row selected: A is based on B once agreed.
    pageSelection->clearAll();
    DlgListSelectRow(3, 0);
    pane->masterSelection().clearRows(-1);
    pane->masterSelection().selectRow(0);
    ASSERT_EQ(spreadPageCount(*masterSpreadAt(layout, 3)), 1);
    int32_t asked = 0;
    // The comma counts the question first and then answers 1. The count shows that the one master
    // concerned is asked about once.
    AlertSetResponder([&](const AlertRecord&) -> int16_t { return ++asked, 1; });
    ClockSetVirtual(false);
    ClockSetVirtual(true);
    InputScriptSet({{0, onB, 1, kModAlt}, {20, onB, 0, kModAlt}});
    pressMasterRow(pane, 1);
    AlertSetResponder(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(spreadPageCount(*masterSpreadAt(layout, 3)), 2) << "A is a copy of the two-page B";
    // The pages of B replace those of A, from one page to two, while number, place and name remain
    // A's.
    EXPECT_EQ(masterName(layout, 3), "A-Body");
    ASSERT_TRUE(undoHistoryOf(&layout)->undoSteps(1, 1));
    EXPECT_EQ(spreadPageCount(*masterSpreadAt(layout, 3)), 1);
    InputScriptClear();
    ClockSetVirtual(false);
}

TEST_F(PagesPaletteTest, MasterListHitTestsFollowTheDropPreference) {
    layoutWith({1});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    DlgPaneScope scope(pane);
    IntRect list{};
    DlgGetItemRect(3, &list);
    // There are two rows. In row 0 without the preference the upper half gives place 0 and the
    // lower half place 1. With it, the middle gives the row itself, and a strip at the edge still
    // counts as a place between rows. Below the rows the answer is 2, the number of rows, meaning
    // after the last.
    const int32_t h = PageLayoutPane::kMasterRowHeight;
    struct Case { int32_t y; bool onto; int32_t target; bool between; const char* why; };
    const Case cases[] = {
        {list.top + h / 2 - 1, false, 0, true, "without the preference the middle of a row is between rows"},
        {list.top + h / 2 + 1, false, 1, true, "the lower half: before the next row"},
        {list.top + h / 2, true, 0, false, "with it the middle is the row"},
        {list.top + 1, true, 0, true, "within 2 pixels of the top"},
        {list.top + 3 * h, true, 2, true, "below the rows: after the last"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setPreferenceByte(216, c.onto ? 0x10 : 0);
        int32_t target = 0;
        bool between = false;
        ASSERT_TRUE(pane->hitTestMasterList({10, c.y}, &target, &between));
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(between, c.between);
    }
    int32_t target = 0;
    bool between = false;
    // A point outside the list's rectangle is no hit, even though a point below the last row but
    // still inside it is one.
    EXPECT_FALSE(pane->hitTestMasterList({10, list.bottom + 1}, &target, &between));
}

TEST_F(PagesPaletteTest, TheSplitterMovesByRowsWithinItsRange) {
    layoutWith({1, 2});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    const int16_t h = PageLayoutPane::kMasterRowHeight;
    const IntRect list = itemRect(3);
    const int16_t height = masterListHeight;
    EXPECT_EQ(height, list.bottom - list.top);
    // The arguments after the item are the part hit and the distance in pixels. The list moves by
    // whole rows, so it keeps the remainder of its height: a height of 4 * h + r shrinks to 3 * h
    // + r and no further, however far the mouse went.
    DlgCallItemHit(8, 3, -100);
    EXPECT_EQ(itemRect(3).bottom - itemRect(3).top, 3 * h + (list.bottom - list.top) % h) << "three rows stay";
    EXPECT_EQ(masterListHeight, itemRect(3).bottom - itemRect(3).top);
    EXPECT_EQ(itemRect(7).top, itemRect(3).bottom + 8) << "the page area follows";
    DlgCallItemHit(8, 3, 7);
    // The list started one row above its least height, so one row is gone after the first drag,
    // and 7 pixels are too few to bring it back.
    EXPECT_EQ(itemRect(3).bottom, list.bottom - h) << "less than a row does not move";
    DlgCallItemHit(8, 3, 1000);
    EXPECT_GE(itemRect(7).bottom - itemRect(7).top, PageLayoutPane::kPageAreaMinimumHeight) << "the page area keeps its least height";
    // Since the list grows in whole rows, it stops at the last one that fits, and less than a
    // row's height is left over above the page area's least height.
    EXPECT_LT(itemRect(7).bottom - itemRect(7).top, PageLayoutPane::kPageAreaMinimumHeight + h) << "within a row of it";
    EXPECT_GT(paletteMinimumHeight, kPaletteMinimumHeight) << "a taller list asks for a taller palette";
    EXPECT_EQ(minimumSize()[1], paletteMinimumHeight);
    int32_t low = 0, high = 0;
    // Asks for the range instead of moving: the lowest place leaves the list three rows, the
    // highest leaves the page area its least height.
    pane->splitterEvent(2, 0, &low, &high);
    EXPECT_EQ(low, list.top + 3 * h);
    EXPECT_EQ(high, itemRect(7).bottom - PageLayoutPane::kPageAreaMinimumHeight);
}

TEST_F(PagesPaletteTest, TheAddOnInsertionGoesThroughTheOpenPalette) {
    DocumentRecord& layout = layoutWith({1});
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(apiInsertMasterSpread(layout.documentId, kBlankFacingMaster, 1), 0);
    EXPECT_EQ(layout.settings.masterSpreadCount, 5);
    {
        // The scope is confined to this block, so it has ended before the palette is closed and
        // the pane it refers to goes away.
        DlgPaneScope scope(pane);
        EXPECT_EQ(DlgListRowCount(3), 3) << "the list shows the new master at once";
        // The master inserted at position 1 takes row 0, so A moves to row 1.
        EXPECT_EQ(DlgListGetRowText(3, 1), "A-Body");
    }
    hidePagesPalette();
    ASSERT_EQ(apiInsertMasterSpread(layout.documentId, kBlankOnePageMaster, 1), 0) << "closed: inserted directly";
    EXPECT_EQ(layout.settings.masterSpreadCount, 6);
}

TEST_F(PagesPaletteTest, TheDeleteButtonAsksBeforeAUsedMasterGoes) {
    DocumentRecord& layout = layoutWith({1, 1});
    // A master that a page uses is not deleted without a question. Page 2 is given A so that the
    // alert comes up.
    spreadPageEntry(*documentSpreadAt(layout, 2), 0)->masterPage = 3;
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    DlgChooseRow(3, 0);
    ASSERT_EQ(DlgGetItemState(5), kItemEnabled);
    AlertLogClear();
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 2; });
    DlgClickItem(5);
    EXPECT_EQ(layout.settings.masterSpreadCount, 4) << "cancelled";
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, 19);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    DlgChooseRow(3, 0);
    DlgClickItem(5);
    AlertSetResponder(nullptr);
    EXPECT_EQ(layout.settings.masterSpreadCount, 3);
    // Master 1 is the one-page template. B had number 4 and moves up to 3, so the page would show
    // B if it had simply kept its old number.
    EXPECT_EQ(spreadPageEntry(*documentSpreadAt(layout, 2), 0)->masterPage, 1) << "the page keeps a blank one-page master";
    EXPECT_EQ(DlgListRowCount(3), 1);
    EXPECT_EQ(DlgListGetRowText(3, 0), "B-Spread");
}

// Text waiting to be composed is composed at the end of a deletion that had to send a
// view back to its pages, and left for the next flush when no view had to switch.
// Giving pages a master, and basing a master on another, end with the text of the
// layout composed: the pages' text flows round the items of their new master.
TEST_F(PagesPaletteTest, ApplyingAndRebasingMastersComposeTheWaitingTextAtTheEnd) {
    DocumentRecord& layout = layoutWith({1, 1});
    ItemObject* box = waitingTextBox(layout);
    ASSERT_TRUE(isRecompositionPending(box));
    // Page 1 gets master 4, which is B. Pages are given by number from 1 here, unlike the indexes
    // of a PageSelection.
    ASSERT_EQ(applyMasterToPages(layout, {1}, 4), 0);
    EXPECT_EQ(spreadPageEntry(*documentSpreadAt(layout, 1), 0)->masterPage, 4);
    EXPECT_FALSE(isRecompositionPending(box)) << "composed after the master was applied";
    // The composition took the box off the queue, so part of its text is queued again. Otherwise
    // the next check would pass without the rebase composing anything.
    queueBoxRecomposition(box, 0, 0, 4, kChangeInPlace);
    ASSERT_EQ(rebaseMasters(layout, 3, {4}), 1);
    EXPECT_FALSE(isRecompositionPending(box)) << "composed after the rebase";
    // A refusal composes nothing.
    queueBoxRecomposition(box, 0, 0, 4, kChangeInPlace);
    // The layout has two pages, so page 9 is refused before anything changes, and the text stays
    // queued.
    EXPECT_NE(applyMasterToPages(layout, {9}, 3), 0);
    EXPECT_TRUE(isRecompositionPending(box));
}

TEST_F(PagesPaletteTest, DeletingAMasterAViewShowedComposesTheWaitingTextAtTheEnd) {
    DocumentRecord& layout = layoutWith({1, 1});
    ItemObject* box = waitingTextBox(layout);
    LayoutView* view = layout.layoutView;
    ASSERT_NE(view, nullptr);
    auto* pane = shownLayoutPane();
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    // The rows are written afresh first, because the deletion before changed the masters and their
    // numbers. The responder agrees in case the master is used, and is taken off again after the
    // click.
    const auto deleteRow = [&](int32_t row) {
        pane->updateMasterRows(-1);
        DlgChooseRow(3, row);
        AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
        DlgClickItem(5);
        AlertSetResponder(nullptr);
    };
    // No view shows B: the text stays queued.
    ASSERT_TRUE(isRecompositionPending(box));
    // Row 1 is B. The count goes from 4 to 3, and no view has to leave a master, so nothing
    // composes the text.
    deleteRow(1);
    ASSERT_EQ(layout.settings.masterSpreadCount, 3);
    EXPECT_TRUE(isRecompositionPending(box)) << "no view had to switch";
    // The layout's view shows A: it goes back to its pages and the text is composed.
    ASSERT_EQ(showMasterPage(*view, 3, false), 0);
    queueBoxRecomposition(box, 0, 0, 4, kChangeInPlace);
    ASSERT_TRUE(isRecompositionPending(box));
    // A is the one user master left, and the view shows it. Once it is gone only the two templates
    // remain.
    deleteRow(0);
    ASSERT_EQ(layout.settings.masterSpreadCount, 2);
    EXPECT_FALSE(view->showsMasterPages());
    EXPECT_FALSE(isRecompositionPending(box)) << "composed at the end";
}

TEST_F(PagesPaletteTest, TheDeleteButtonDeletesTheChosenMastersWhateverTheirListOrder) {
    // Three user masters listed in the order opposite to their numbers.
    DocumentRecord& layout = layoutWith({1, 1});
    ASSERT_EQ(insertMasterSpread(layout, 1, 3), 0);
    setMasterName(layout, 5, "C-Third");
    // 6 - m turns the order round: A, number 3, gets position 3, B gets 2 and C, number 5, gets 1.
    // The rows then read C, B, A.
    for (int32_t m = 3; m <= 5; ++m) setMasterListPosition(layout, m, 6 - m);
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    pane->updateMasterRows(-1);
    ASSERT_EQ(DlgListGetRowText(3, 0), "C-Third");
    DlgListSelectRow(3, 0);
    DlgListSetRowSelected(3, 2, true);
    ASSERT_EQ(DlgListSelectedRows(3).size(), 2u);
    pane->updateControls();
    ASSERT_EQ(DlgGetItemState(5), kItemEnabled);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    DlgClickItem(5);
    AlertSetResponder(nullptr);
    // Rows 0 and 2 are C and A, numbers 5 and 3. A deleted master shifts the numbers above it
    // down, so taking 3 first would turn 5 into 4 and a deletion of 5 would miss C. B moves from
    // number 4 to 3 and has to be the one that is left.
    EXPECT_EQ(layout.settings.masterSpreadCount, 3);
    EXPECT_EQ(masterName(layout, 3), "B-Spread") << "the master of the middle row stays";
    EXPECT_EQ(masterListPosition(layout, 3), 1);
}

TEST_F(PagesPaletteTest, DeletingSeveralMastersIsOneStepThatSendsTheirViewsBackAndUndoesEveryField) {
    // Masters A (one page), B (facing) and C (one page); pages on A, B and C; the layout's
    // view and a second one show C, a third shows B. Rows A and C are deleted with the
    // button.
    DocumentRecord& layout = layoutWith({1, 1, 1});
    ASSERT_EQ(insertMasterSpread(layout, 1, 3), 0);
    const int32_t third = masterAtListPosition(layout, 3);
    setMasterName(layout, third, "C-Third");
    spreadPageEntry(*documentSpreadAt(layout, 1), 0)->masterPage = 3;
    spreadPageEntry(*documentSpreadAt(layout, 2), 0)->masterPage = 4;
    spreadPageEntry(*documentSpreadAt(layout, 3), 0)->masterPage = static_cast<int16_t>(third);
    LayoutView* view = layout.layoutView;
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(showMasterPage(*view, third, false), 0);
    ASSERT_TRUE(view->showsMasterPages());
    // Two more views of the same layout, so that several views have to leave one master in a
    // single deletion and another view has to follow the new number of its own. They are destroyed
    // at the end of the test.
    LayoutView* second = createLayoutViewOf(viewRegistry(), layout);
    LayoutView* ofB = createLayoutViewOf(viewRegistry(), layout);
    ASSERT_EQ(showMasterPage(*second, third, false), 0);
    ASSERT_EQ(showMasterPage(*ofB, 4, false), 0);
    const auto state = [&] { return masterState(layout); };
    const std::string before = state();
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<PageLayoutPane>(1);
    ASSERT_NE(pane, nullptr);
    DlgPaneScope scope(pane);
    pane->updateMasterRows(-1);
    DlgListSelectRow(3, 0);
    DlgListSetRowSelected(3, 2, true);
    pane->updateControls();
    ASSERT_EQ(DlgGetItemState(5), kItemEnabled);
    AlertLogClear();
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    DlgClickItem(5);
    AlertSetResponder(nullptr);
    EXPECT_EQ(AlertLog().size(), 2u) << "each used master is asked about";
    EXPECT_FALSE(view->showsMasterPages()) << "the views of C went back to their pages";
    EXPECT_FALSE(second->showsMasterPages());
    // B had number 4. With A, number 3, gone it is number 3, and a view still on 4 would show a
    // master that does not exist.
    EXPECT_EQ(ofB->masterPage, 3) << "the view of B follows its new number";
    const std::string deleted = state();
    EXPECT_EQ(deleted, "3 3:" + std::to_string(masterLetter(layout, 3)) + ":B-Spread:2 p1 p3 p1")
        << "B is left; the pages of A and C take the one-page template";
    EXPECT_EQ(DlgListRowCount(3), 1);
    ASSERT_TRUE(undoHistoryOf(&layout)->undoSteps(1, 1));
    EXPECT_EQ(state(), before) << "one step gives both masters back, every field";
    EXPECT_EQ(masterName(layout, ofB->masterPage), "B-Spread") << "the view still shows B";
    // The undo brought C back under its old number, and the second view is put on it again so that
    // redoing the deletion has a view to send away.
    ASSERT_EQ(showMasterPage(*second, third, false), 0);
    ASSERT_TRUE(undoHistoryOf(&layout)->redoSteps(1));
    EXPECT_EQ(state(), deleted) << "and redoing takes both again";
    EXPECT_FALSE(second->showsMasterPages()) << "no view is left on a master that went";
    EXPECT_EQ(masterName(layout, ofB->masterPage), "B-Spread");

    // Cancelled at the second question: nothing goes.
    ASSERT_TRUE(undoHistoryOf(&layout)->undoSteps(1, 1));
    pane->updateMasterRows(-1);
    DlgListSelectRow(3, 0);
    DlgListSetRowSelected(3, 2, true);
    // Static, so that the responder can count without capturing anything. It keeps its value
    // between runs of the test, so it is set to 0 on a line of its own.
    static int32_t asked;
    asked = 0;
    // Agrees to the first master and cancels at the second. As the layout is then unchanged, the
    // questions must come before any master is deleted.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return ++asked == 1 ? 1 : 2; });
    DlgClickItem(5);
    AlertSetResponder(nullptr);
    EXPECT_EQ(state(), before);
    destroyLayoutView(viewRegistry(), second);
    destroyLayoutView(viewRegistry(), ofB);
}

int16_t gClaimedCommand = 0;
int32_t gMenuBuilds = 0;
int32_t claimCommand(void* block) {
    auto* b = static_cast<ClaimCommandHookBlock*>(block);
    // Notes the command and claims it, so the test can tell that the hook was asked and with which
    // number.
    gClaimedCommand = b->commandId;
    b->claimed = 1;
    return 0;
}
int32_t countMenuBuild(void* block) {
    const auto* b = static_cast<const PageMenuBlock*>(block);
    // Adds the number of selected pages and not 1, so the total shows both that the hook ran and
    // that it was given the right selection: for pages 2 and 4 it is 2.
    gMenuBuilds += b->selected;
    return 0;
}

bool entryEnabled(HMENU menu, int32_t entry) { return !(MenuGetItemStyle(menu, entry) & kMenuItemDisabled); }

TEST_F(PagesPaletteTest, PageCommandsFollowTheSelection) {
    DocumentRecord& layout = layoutWith({1, 1, 1, 1});
    PageSelection selection;
    PageCommandTarget target(layout.layoutView, 0, &selection);
    HMENU menu = MenuNew();
    // Insert is enabled in all cases. Delete needs at least one page selected and one left over,
    // Move needs the selected pages to be contiguous as well, and the page dialog needs exactly
    // one page.
    struct Case { std::vector<int32_t> pages; bool remove, move, dialog; const char* why; };
    const Case cases[] = {
        {{0, 1, 2, 3}, false, false, false, "every page selected"},
        {{1, 3}, true, false, false, "pages 2 and 4: not contiguous"},
        {{1, 2}, true, true, false, "pages 2 and 3"},
        {{2}, true, true, true, "one page: the page dialog too"},
        {{}, false, false, false, "none"},
    };
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPageMenuBuild, countMenuBuild, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        selection.clearAll();
        for (int32_t p : c.pages) selection.selectPage(p);
        // The same menu is built again for each case, so the counter starts from 0 each time and
        // the entries must be enabled as well as disabled by the build.
        gMenuBuilds = 0;
        target.buildPageMenu(menu);
        EXPECT_TRUE(entryEnabled(menu, kPageEntryInsert));
        EXPECT_EQ(entryEnabled(menu, kPageEntryDelete), c.remove);
        EXPECT_EQ(entryEnabled(menu, kPageEntryMove), c.move);
        EXPECT_EQ(entryEnabled(menu, kPageEntryDialog), c.dialog);
        EXPECT_TRUE(MenuGetItemStyle(menu, kPageEntrySeparator) & kMenuItemSeparator);
        EXPECT_EQ(gMenuBuilds, static_cast<int32_t>(c.pages.size())) << "modules are asked with the selection";
    }
    unregisterHookHandler(kHookPageMenuBuild, handle);
    MenuDispose(menu);

    // A command that is not the palette's own reaches modules and does nothing else.
    ASSERT_EQ(registerHookHandler(kHookClaimCommand, claimCommand, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    gClaimedCommand = 0;
    const int32_t pages = documentPageCount(layout);
    // 9 is none of the palette's own page commands. It reaches the hook, the call returns 0, and
    // the number of pages shows that nothing was inserted or deleted.
    EXPECT_EQ(target.runPageCommand(9), 0);
    EXPECT_EQ(gClaimedCommand, 9);
    EXPECT_EQ(documentPageCount(layout), pages);
    unregisterHookHandler(kHookClaimCommand, handle);
}

// Popup 100 of the layout pane over two user masters, rows 0 "A-Body" and 1 "B-Spread":
// the responder notes what the menu offers and where, and chooses `chosen`.
class MasterPopupTest : public PagesPaletteTest {
protected:
    void SetUp() override {
        PagesPaletteTest::SetUp();
        layout_ = &layoutWith({1, 1});
        ASSERT_EQ(showPagesPalette(), 0);
        pane_ = paneAt<PageLayoutPane>(1);
        ASSERT_NE(pane_, nullptr);
        // The scope has to begin here and end in TearDown, which a local variable could not do;
        // the optional holds it between the two.
        scope_.emplace(pane_);
        MenuSetResponder([this](HMENU menu, SysPoint at) {
            // The popup's constants count from 0 and menu entries from 1, hence the + 1. With
            // chosen at -1 the responder returns 0, which closes the menu without a choice.
            duplicateEnabled = entryEnabled(menu, kPopupDuplicate + 1);
            deleteEnabled = entryEnabled(menu, kPopupDelete + 1);
            MenuGetItemText(menu, kPopupDuplicate + 1, &duplicateText);
            shownAt = at;
            return chosen + 1;
        });
    }
    void TearDown() override {
        // The responder holds a pointer to this fixture and must be gone before it is destroyed.
        // The scope ends next, before the base class closes the palette with its pane.
        MenuSetResponder(nullptr);
        scope_.reset();
        PagesPaletteTest::TearDown();
    }
    DocumentRecord* layout_ = nullptr;
    PageLayoutPane* pane_ = nullptr;
    std::optional<DlgPaneScope> scope_;
    int32_t chosen = -1;
    // Both start as true, so a false read by a test shows that the responder really ran and found
    // the entry disabled.
    bool duplicateEnabled = true, deleteEnabled = true;
    std::string duplicateText;
    SysPoint shownAt{0, 0};
};

// The right button on the master list builds the popup for the row under the mouse,
// whichever rows are selected, and leaves the selection as it was; below the rows the
// master entries are off. Only the shown pane answers, so its command runs once.
TEST_F(MasterPopupTest, TheListPopupIsBuiltForTheRowOfTheRequestByTheShownPaneOnly) {
    DocumentRecord& layout = *layout_;
    DlgListSelectRow(3, 1);
    // The request is for row 0 while row 1 is selected, so a popup built from the selection would
    // name B and not A.
    DlgPopUpListRow(3, 0, SysPoint{321, 654});
    EXPECT_EQ(pane_->popupValue, 0);
    EXPECT_TRUE(duplicateEnabled);
    EXPECT_NE(duplicateText.find("A-Body"), std::string::npos) << duplicateText;
    EXPECT_EQ(duplicateText.find("B-Spread"), std::string::npos) << "not the selected row";
    EXPECT_EQ(DlgListSelectedRows(3), std::vector<int32_t>{1}) << "the selection stays";
    EXPECT_EQ(shownAt, (SysPoint{321, 654})) << "at the point of the request";
    EXPECT_EQ(layout.settings.masterSpreadCount, 4) << "closed without a choice";

    // Duplicating and deleting take the row of the request, not the selected one.
    chosen = kPopupDuplicate;
    DlgPopUpListRow(3, 1, SysPoint{321, 654});
    ASSERT_EQ(layout.settings.masterSpreadCount, 5) << "one pane answers, once";
    EXPECT_EQ(masterName(layout, masterAtListPosition(layout, 3)).substr(1), "-Spread") << "the copy follows row 1";
    EXPECT_EQ(masterName(layout, masterAtListPosition(layout, 2)), "B-Spread");
    DlgListSelectRow(3, 0);
    chosen = kPopupDelete;
    // Row 2 is the copy made just before, while row 0, A, is selected. A deletion that went by the
    // selection would take A.
    DlgPopUpListRow(3, 2, SysPoint{1, 1});
    ASSERT_EQ(layout.settings.masterSpreadCount, 4);
    EXPECT_EQ(masterName(layout, masterAtListPosition(layout, 1)), "A-Body") << "the selected master stays";
    EXPECT_EQ(masterName(layout, masterAtListPosition(layout, 2)), "B-Spread");

    // Below the rows (and with no row at all selected) the master entries are off.
    chosen = -1;
    DlgListSetMultiple(3, true);
    DlgListSelectRow(3, 0);
    DlgListSetRowSelected(3, 1, true);
    DlgPopUpListRow(3, -1, SysPoint{1, 1});
    EXPECT_EQ(pane_->popupValue, -1) << "below the rows";
    EXPECT_FALSE(duplicateEnabled);
    EXPECT_FALSE(deleteEnabled);
    // With the selection empty, a request for row 1 still enables the entries: the row of the
    // request is enough.
    DlgListSelectRow(3, -1);
    DlgPopUpListRow(3, 1, SysPoint{1, 1});
    EXPECT_EQ(pane_->popupValue, 1) << "no row selected";
    EXPECT_TRUE(duplicateEnabled);
}

// A view that cannot leave its master (a group crosses the master's two pages): the
// delete button stops at it, while the popup's Delete goes on and the deletion takes the
// view back to its pages, so that no view is left on a master that went.
TEST_F(MasterPopupTest, ThePopupsDeleteTakesOffAViewThatCannotLeaveItsMaster) {
    DocumentRecord& layout = *layout_;
    SpreadRecord& b = *masterSpreadAt(layout, 4);
    ASSERT_EQ(spreadPageCount(b), 2);
    // A point on each of B's pages.
    std::vector<Fixed> lefts;
    // Moves across the spread in steps of one point. The number of points found so far is also the
    // index of the page looked for, so the first point on page 0 is taken, then the first on page
    // 1. The limit of 4000 points ends the search should a page not be found.
    for (Fixed x = 0; lefts.size() < 2 && x < (4000 << 16); x += 1 << 16)
        if (spreadPageAt(b, x) == static_cast<int16_t>(lefts.size())) lefts.push_back(x);
    ASSERT_EQ(lefts.size(), 2u);
    auto* group = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
    group->documentId = layout.documentId;
    registerItemId(group, layout.documentId, 80);
    b.appendItem(group);
    int32_t id = 81;
    for (Fixed left : lefts) {
        ItemObject* member = newItemOfKind(kItemLine);
        member->documentId = layout.documentId;
        member->shapeCode = 5;
        // A line half a point wide at the left edge of its page, from 10 to 11 points down. One
        // member on each page makes the group cross from one page to the other.
        const int32_t outline[5] = {10 << 16, left, 11 << 16, left + (1 << 15), 0};
        std::copy_n(outline, 5, member->outline);
        registerItemId(member, layout.documentId, id++);
        // The members are tied to the group and the spread by hand, as only the group itself is
        // appended to the spread's items.
        member->parent = group;
        member->spreadLink = &b;
        group->members.push_back(member);
    }
    // Makes sure that the obstacle is really there before the two ways of deleting are compared.
    ASSERT_EQ(findMasterCrossing(layout, 4).error, kMasterGroupCrossesPages);
    LayoutView* view = layout.layoutView;
    ASSERT_NE(view, nullptr);
    // The view's fields are set directly to show B. Leaving B through showMasterPage is then
    // refused, which is the state both deletions start from.
    view->masterPage = 4;
    view->showingMaster = 1;
    ASSERT_NE(showMasterPage(*view, 0, false), 0) << "the view cannot leave B";
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    DlgChooseRow(3, 1);
    DlgClickItem(5);
    EXPECT_EQ(layout.settings.masterSpreadCount, 4) << "the button stops at the view";
    EXPECT_TRUE(view->showsMasterPages());
    EXPECT_EQ(view->masterPage, 4);
    chosen = kPopupDelete;
    DlgPopUpListRow(3, 1, SysPoint{1, 1});
    AlertSetResponder(nullptr);
    EXPECT_EQ(layout.settings.masterSpreadCount, 3) << "the popup's Delete goes on";
    EXPECT_FALSE(view->showsMasterPages());
    // The deletion resets the master number along with the flag. A number left behind would refer
    // to no master, or to another one, after the renumbering.
    EXPECT_EQ(view->masterPage, 0) << "no view stays on the number of a master that went";
    ASSERT_TRUE(undoHistoryOf(&layout)->undoSteps(1, 1));
    EXPECT_EQ(layout.settings.masterSpreadCount, 4);
    EXPECT_EQ(masterName(layout, masterAtListPosition(layout, 2)), "B-Spread");
}

TEST_F(MasterPopupTest, PopupEntriesInsertDuplicateAndDeleteMasters) {
    DocumentRecord& layout = *layout_;
    PageLayoutPane* pane = pane_;
    chosen = kPopupNewOnePage;
    // With -1 as the row the popup goes by the selected row. None is selected yet, so the entries
    // for an existing master are off, and a new master goes to the end of the list.
    pane->showMasterPopup({10, 10}, -1);
    EXPECT_FALSE(duplicateEnabled) << "below the rows";
    EXPECT_FALSE(deleteEnabled);
    EXPECT_EQ(layout.settings.masterSpreadCount, 5) << "a new blank master after the last row";
    EXPECT_EQ(masterListPosition(layout, 5), 3);
    EXPECT_EQ(DlgListRowCount(3), 3);

    DlgListSelectRow(3, 0);
    chosen = kPopupDuplicate;
    // The row is -1 again, but now row 0 is selected, so the entries are on and the copy of A is
    // placed right after it, at position 2.
    pane->showMasterPopup({10, 10}, -1);
    EXPECT_TRUE(duplicateEnabled);
    EXPECT_EQ(layout.settings.masterSpreadCount, 6);
    EXPECT_EQ(masterName(layout, masterAtListPosition(layout, 2)).substr(1), "-Body") << "the copy follows its row";

    // Deleting a used master asks first; its pages fall back to the blank template.
    spreadPageEntry(*documentSpreadAt(layout, 1), 0)->masterPage = 3;
    DlgListSelectRow(3, 0);
    chosen = kPopupDelete;
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    pane->showMasterPopup({10, 10}, -1);
    AlertSetResponder(nullptr);
    // The six masters were the two templates, A, its copy, B and the blank one. A goes, and the
    // other three keep their rows.
    EXPECT_EQ(layout.settings.masterSpreadCount, 5);
    EXPECT_EQ(spreadPageEntry(*documentSpreadAt(layout, 1), 0)->masterPage, 1);
    EXPECT_EQ(DlgListRowCount(3), 3);
}

// A layout opened read-only, or one whose items are being moved, takes no master change
// from the palette: neither the popup's entries nor the buttons' handlers make one.
TEST_F(MasterPopupTest, ALockedOrBusyLayoutTakesNoMasterChange) {
    DocumentRecord& layout = *layout_;
    PageLayoutPane* pane = pane_;
    spreadPageEntry(*documentSpreadAt(layout, 1), 0)->masterPage = 3;
    const std::string before = masterState(layout);
    // Every alert is agreed to, so a master that stays was kept by the state of the layout and not
    // by a cancelled question.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    struct Case { uint8_t readOnly, busy; const char* why; };
    for (const Case& c : {Case{1, 0, "read-only"}, Case{0, 1, "busy"}}) {
        SCOPED_TRACE(c.why);
        // One flag is set at a time, so each has to be enough by itself to hold the layout as it
        // is.
        layout.readOnly = c.readOnly;
        layout.busyFlags = c.busy;
        for (int32_t entry : {kPopupNewOnePage, kPopupNewFacing, kPopupDuplicate, kPopupDelete}) {
            SCOPED_TRACE(entry);
            DlgListSelectRow(3, 0);
            chosen = entry;
            pane->showMasterPopup({10, 10}, -1);
            EXPECT_FALSE(duplicateEnabled);
            EXPECT_FALSE(deleteEnabled);
            EXPECT_EQ(masterState(layout), before);
        }
        DlgListSelectRow(3, 0);
        // The handlers are called directly, not through clicks, so the refusal has to come from
        // them and cannot rest on a disabled button.
        pane->deleteSelectedMasters();
        pane->duplicateMasterButton();
        EXPECT_EQ(masterState(layout), before);
        EXPECT_EQ(DlgListRowCount(3), 2);
    }
    AlertSetResponder(nullptr);
    // Both flags are cleared before the fixture takes down the layout.
    layout.readOnly = 0;
    layout.busyFlags = 0;
}

TEST_F(PagesPaletteTest, SinglePagesEditLabelsInPlace) {
    DocumentRecord& layout = layoutWith({1, 1, 1}, kSingleKind);
    ASSERT_EQ(showPagesPalette(), 0);
    auto* pane = paneAt<SinglePagesPane>(2);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(shownPane(), 2);
    DlgPaneScope scope(pane);
    // Pages are given to the label editor by index, so 0 is page 1, and editedPage() is -1 while
    // no label is being edited. The label is typed in item 16.
    pane->beginLabelEdit(0);
    EXPECT_EQ(DlgFocusItem(), 16);
    // The length is limited while typing: 27 of the 40 characters stay in the field.
    DlgTypeText(16, std::string(40, 'x'));
    EXPECT_EQ(DlgGetItemText(16).size(), 27u) << "at most 27 characters";
    DlgSetItemText(16, "Cover");
    pane->beginLabelEdit(1);  // commits the first
    EXPECT_EQ(pane->editedPage(), 1);
    char label[kPageTextSize] = {};
    // The label is read by page number, so 1 is the page edited as index 0.
    pageLabelText(layout, 1, label, false);
    EXPECT_STREQ(label, "Cover");
    layout.typeSettings.flags1 |= 0x10;  // labels unique within the layout
    DlgSetItemText(16, "Cover");
    // Page 2 is being edited and page 1 already has this label. The refused label is not kept open
    // for another try: the edit ends, and editedPage() is -1.
    EXPECT_NE(pane->commitLabelEdit(), 0) << "a label another page has is refused";
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kLabelNotUnique);
    EXPECT_EQ(pane->editedPage(), -1);
    // In a layout of the labelled kind a press on a label beside its icon edits it.
    layout.typeSettings.flags2[8] = 1;
    IntRect icon{}, beside{};
    // Page number 3, with its icon in the first rectangle and its label in the last. Both are read
    // from the page area, so the presses below land inside them whatever the palette's width.
    pane->pageArea()->pageCellRects(3, &icon, nullptr, &beside);
    EXPECT_GT(beside.left, icon.right) << "single pages show their labels beside the icons";
    // 2 pixels inside the label, which begins the edit of page 3, index 2.
    DlgSendUserItemEvent(7, kUserItemMouseDown, {beside.left + 2, beside.top + 2}, 0);
    EXPECT_EQ(pane->editedPage(), 2);
    DlgSetItemText(16, "Back");
    // The icon belongs to the same page, yet a press on it ends the edit and stores the label: it
    // is the place pressed that counts, not the page.
    DlgSendUserItemEvent(7, kUserItemMouseDown, {icon.left + 2, icon.top + 2}, 0);
    EXPECT_EQ(pane->editedPage(), -1) << "a press elsewhere commits the label";
    char text[kPageTextSize] = {};
    pageLabelText(layout, 3, text, false);
    EXPECT_STREQ(text, "Back");
}

}  // namespace

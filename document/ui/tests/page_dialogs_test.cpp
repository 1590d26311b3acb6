// The page dialogs. Insert Pages: where a choice puts the pages and which master they take
// (each insertion one undo step), the refusals, the dialog run through the pages palette's
// Insert entry and the menu command, and a master drop that starts it. Move Pages: where a
// choice moves whole spreads (one undo step each), its refusals, and the dialog run from
// the palette's Move entry with the selected pages.
#include "document/ui/page_dialogs.h"

#include <string>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/page_area_clicks.h"
#include "document/ui/page_commands.h"
#include "document/ui/page_selection.h"
#include "document/ui/tests/pages_palette_test_support.h"
#include "shell/commands/run_command.h"
#include "toolbox/alerts.h"
#include "undo/master_spread_operations.h"
#include "undo/page_undo_records.h"

namespace {

class PageDialogsTest : public PagesPaletteFixture {
protected:
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
        AlertLogClear();
        insertPagesPrefill = {};
        PagesPaletteFixture::TearDown();
    }
    // Three single pages, each its own spread, of no master; master 3 is "A-Body".
    DocumentRecord& threePages() {
        DocumentRecord& layout = record(addLayout(project, "Layout"));
        giveSpreads(layout, {1, 2, 1}, {1, 1, 1});
        setMasterListPosition(layout, 3, 1);
        setMasterName(layout, 3, "A-Body");
        switchToDocumentIndex(layout.documentIndex);
        return layout;
    }
    // The master of each page, in page order.
    static std::string masters(const DocumentRecord& layout) {
        std::string out;
        for (int32_t p = 1; p <= documentPageCount(layout); ++p) {
            SpreadRecord* s = spreadOfPage(layout, p);
            out += std::to_string(spreadPageEntry(*s, static_cast<int16_t>(p - s->firstPageNumber))->masterPage);
        }
        return out;
    }
    UndoHistory& historyOf(const DocumentRecord& layout) { return *undoHistoryOf(&layout); }
    // The document spreads in table order.
    static std::vector<ItemObject*> order(const DocumentRecord& layout) {
        std::vector<ItemObject*> out;
        for (int32_t s = 1; s <= layout.settings.documentSpreadCount; ++s) out.push_back(documentSpreadAt(layout, s));
        return out;
    }
};

TEST_F(PageDialogsTest, AChoicePutsItsPagesWithTheirMasterAsOneUndoStep) {
    struct Case {
        InsertPagesChoice choice;
        int32_t result;
        const char* masters;  // afterwards ("" when the choice is refused)
        const char* why;
    };
    const Case cases[] = {
        {{1, kInsertAtEnd, 1, 0}, 0, "0000", "one blank page at the end"},
        {{2, kInsertBeforePage, 1, 3}, 0, "33000", "two pages of A-Body before the first"},
        {{1, kInsertAfterPage, 2, 3}, 0, "0030", "after page 2"},
        {{1, kInsertAfterPage, 3, 0}, 0, "0000", "after the last page is the end"},
        {{kInsertPagesMaximum, kInsertAtEnd, 1, 0}, 0, nullptr, "the most pages at once"},
        {{0, kInsertAtEnd, 1, 0}, -50, "", "no pages"},
        {{kInsertPagesMaximum + 1, kInsertAtEnd, 1, 0}, -50, "", "more than one insertion adds"},
        {{1, kInsertBeforePage, 0, 0}, -50, "", "page 0"},
        {{1, kInsertAfterPage, 4, 0}, -50, "", "past the last page"},
        {{1, kInsertAtEnd, 1, 9}, -50, "", "a master the layout lacks"},
    };
    DocumentRecord& layout = threePages();
    const std::string before = masters(layout);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int32_t steps = historyOf(layout).entryCount();
        const bool couldUndo = historyOf(layout).canUndo();
        EXPECT_EQ(insertChosenPages(layout, c.choice), c.result);
        if (c.result != 0) {
            EXPECT_EQ(masters(layout), before);
            EXPECT_EQ(historyOf(layout).entryCount(), steps) << "a refusal leaves no step";
            EXPECT_EQ(historyOf(layout).canUndo(), couldUndo);
            continue;
        }
        if (c.masters) {
            EXPECT_EQ(masters(layout), c.masters);
        }
        EXPECT_EQ(documentPageCount(layout), 3 + c.choice.count);
        // One step takes the pages and their master back.
        const std::string after = masters(layout);
        ASSERT_TRUE(historyOf(layout).undoSteps(1, 1));
        EXPECT_EQ(masters(layout), before);
        ASSERT_TRUE(historyOf(layout).redoSteps(1));
        EXPECT_EQ(masters(layout), after);
        ASSERT_TRUE(historyOf(layout).undoSteps(1, 1));
    }
}

// A place inside a spread of two pages puts the new pages beside that whole spread, as the
// move does: before or after it, never refused for the spread's sake.
TEST_F(PageDialogsTest, AChoiceInsideASpreadInsertsBesideTheWholeSpread) {
    DocumentRecord& layout = record(addLayout(project, "Facing"));
    giveSpreads(layout, {1}, {1, 2, 1});
    switchToDocumentIndex(layout.documentIndex);
    struct Case {
        InsertPagesChoice choice;
        int32_t firstNew;  // the first new page
    };
    const Case cases[] = {
        {{1, kInsertAfterPage, 2, 0}, 4},   // after page 2: after its spread (pages 2 and 3)
        {{2, kInsertBeforePage, 3, 0}, 2},  // before page 3: before its spread
        {{1, kInsertAfterPage, 3, 0}, 4},
        {{1, kInsertBeforePage, 2, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.choice.place << " " << c.choice.page);
        ASSERT_EQ(insertChosenPages(layout, c.choice), 0);
        EXPECT_EQ(documentPageCount(layout), 4 + c.choice.count);
        const SpreadRecord* made = spreadOfPage(layout, c.firstNew);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->firstPageNumber, c.firstNew);
        EXPECT_EQ(spreadPageCount(*made), 1) << "a new spread";
        ASSERT_TRUE(historyOf(layout).undoSteps(1, 1));
        EXPECT_EQ(documentPageCount(layout), 4);
    }
}

TEST_F(PageDialogsTest, ThePalettesInsertEntryRunsTheDialogAndItsFieldsAreChecked) {
    DocumentRecord& layout = threePages();
    // First an OK with no pages: refused with the field's message, the dialog stays; then
    // two pages of A-Body before page 2.
    DialogScriptPush({kInsertPagesDialogId, [] {
                          EXPECT_EQ(DlgGetItemValue(kInsertPlacePopup), kInsertAfterPage) << "after the popup's page";
                          EXPECT_EQ(DlgGetItemState(kInsertPageField) & kItemDisabled, 0);
                          EXPECT_EQ(DlgListGetRowText(kInsertMasterPopup, 1), "A-Body");
                          DlgTypeText(kInsertCountField, "0");
                      }});
    DialogScriptPush({kInsertPagesDialogId, [] {
                          DlgTypeText(kInsertCountField, "2");
                          DlgChooseRow(kInsertPlacePopup, kInsertBeforePage);
                          EXPECT_EQ(DlgGetItemState(kInsertPageField) & kItemDisabled, 0);
                          DlgTypeText(kInsertPageField, "2");
                          DlgChooseRow(kInsertMasterPopup, 1);
                      }});
    EXPECT_EQ(runPageCommandOnce(kPageEntryInsert, 0), 0);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].refusals, 1);
    EXPECT_EQ(DialogLog()[0].endItem, 1);
    bool shown = false;
    for (const AlertRecord& r : AlertLog()) shown |= r.message == 26;
    EXPECT_TRUE(shown) << "the count out of range is named";
    EXPECT_EQ(masters(layout), "03300");

    // A page past the layout's last, or a fraction, is refused too; Cancel inserts nothing.
    for (const char* page : {"6", "1.5"}) {
        DialogLogClear();
        DialogScriptPush({kInsertPagesDialogId, [page] {
                              DlgChooseRow(kInsertPlacePopup, kInsertAfterPage);
                              DlgTypeText(kInsertPageField, page);
                          }});
        DialogScriptPush({kInsertPagesDialogId, nullptr, 2});
        EXPECT_EQ(chooseCommand(kCommandInsertPages), 0);
        ASSERT_EQ(DialogLog().size(), 1u);
        EXPECT_EQ(DialogLog()[0].refusals, 1) << page;
        EXPECT_EQ(masters(layout), "03300");
    }

    // A read-only layout takes no pages: a beep, no dialog.
    layout.readOnly = 1;
    DialogLogClear();
    AlertLogClear();
    EXPECT_EQ(chooseCommand(kCommandInsertPages), 0);
    EXPECT_TRUE(DialogLog().empty());
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().kind, AlertKind::beep);
    layout.readOnly = 0;
}

// The palette's Insert entry starts the dialog after the page its popup was opened on;
// opened on no page, or chosen from the menu afterwards, at the end.
TEST_F(PageDialogsTest, ThePalettesInsertEntryStartsAfterThePageOfItsPopup) {
    threePages();
    struct Case {
        int32_t page;  // the popup's page (0-based, -1 none)
        int32_t place, field;
    };
    const Case cases[] = {{0, kInsertAfterPage, 1}, {2, kInsertAfterPage, 3}, {-1, kInsertAtEnd, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        DialogScriptPush({kInsertPagesDialogId, [&c] {
                              EXPECT_EQ(DlgGetItemValue(kInsertPlacePopup), c.place);
                              EXPECT_EQ(DlgGetItemText(kInsertPageField), std::to_string(c.field));
                          },
                          2});
        EXPECT_EQ(runPageCommandOnce(kPageEntryInsert, c.page), 0);
        EXPECT_EQ(DialogScriptPending(), 0u);
        DialogScriptPush({kInsertPagesDialogId, [] { EXPECT_EQ(DlgGetItemValue(kInsertPlacePopup), kInsertAtEnd); }, 2});
        EXPECT_EQ(chooseCommand(kCommandInsertPages), 0);
        EXPECT_EQ(DialogScriptPending(), 0u);
    }
}

// An insertion refused after OK (here its master went while the dialog was open) is
// signalled with a beep, not left without a word.
TEST_F(PageDialogsTest, AnInsertionRefusedAfterOkBeeps) {
    DocumentRecord& layout = threePages();
    DialogScriptPush({kInsertPagesDialogId, [&layout] {
                          DlgChooseRow(kInsertMasterPopup, 1);
                          setMasterListPosition(layout, 3, 0);
                      }});
    AlertLogClear();
    EXPECT_EQ(chooseCommand(kCommandInsertPages), -50);
    EXPECT_EQ(documentPageCount(layout), 3);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().kind, AlertKind::beep);
}

TEST_F(PageDialogsTest, AMasterDropStartsTheDialogWhereItWasOnce) {
    DocumentRecord& layout = threePages();
    struct Case {
        InsertPagesPrefill prefill;
        int32_t place, page;
        const char* why;
    };
    const Case cases[] = {
        {{1, kDropModeCheckB | kDropModeBeforeFirst, 3, kDropNewSpread}, kInsertBeforePage, 1, "before the first page"},
        {{2, kDropModeCheckB, 3, kDropNewSpread}, kInsertAfterPage, 2, "the boundary after spread 2"},
        {{2, kDropModeCheckB, 3, kDropBefore}, kInsertBeforePage, 3, "before page 3"},
        {{0, kDropModeCheckB, 3, kDropAfter}, kInsertAfterPage, 1, "after page 1"},
        {{7, kDropModeCheckB, 3, kDropAfter}, kInsertAtEnd, 3, "a page the layout lacks: the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        insertPagesPrefill = c.prefill;
        const InsertPagesChoice choice = startingInsertChoice(layout);
        EXPECT_EQ(choice.place, c.place);
        EXPECT_EQ(choice.page, c.page);
        EXPECT_EQ(choice.master, 3);
        EXPECT_EQ(choice.count, 1);
        EXPECT_EQ(insertPagesPrefill.cursor, kDropNone) << "used up";
        EXPECT_EQ(startingInsertChoice(layout).place, kInsertAtEnd) << "the next run starts afresh";
    }
    // The layout's master to insert is where an unprefilled run starts.
    layout.pageInsertion.masterPageToInsert = 3;
    EXPECT_EQ(startingInsertChoice(layout).master, 3);
    layout.pageInsertion.masterPageToInsert = 5;
    EXPECT_EQ(startingInsertChoice(layout).master, 0) << "no such master";
}

TEST_F(PageDialogsTest, AMoveTakesWholeSpreadsBeforeOrAfterASpreadAsOneUndoStep) {
    DocumentRecord& layout = threePages();
    ASSERT_EQ(insertChosenPages(layout, {1, kInsertAtEnd, 1, 0}), 0);  // four one-page spreads
    const std::vector<ItemObject*> s = order(layout);
    struct Case {
        MovePagesChoice choice;
        int32_t result;
        std::vector<int> order;  // the spreads afterwards, by their place before (empty: unchanged)
        const char* why;
    };
    const Case cases[] = {
        {{1, 1, kInsertAtEnd, 1}, 0, {1, 2, 3, 0}, "the first page to the end"},
        {{3, 4, kInsertBeforePage, 1}, 0, {2, 3, 0, 1}, "the last two before the first"},
        {{1, 2, kInsertAfterPage, 3}, 0, {2, 0, 1, 3}, "the first two after page 3"},
        {{2, 2, kInsertAfterPage, 1}, 0, {}, "where it is already: nothing moves"},
        {{0, 1, kInsertAtEnd, 1}, -50, {}, "page 0"},
        {{3, 2, kInsertAtEnd, 1}, -50, {}, "the last before the first"},
        {{4, 5, kInsertAtEnd, 1}, -50, {}, "past the last page"},
        {{1, 2, kInsertBeforePage, 2}, -50, {}, "before one of the moved pages"},
        {{1, 1, kInsertAfterPage, 5}, -50, {}, "after a page the layout lacks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const bool couldUndo = historyOf(layout).canUndo();
        EXPECT_EQ(moveChosenPages(layout, c.choice), c.result);
        if (c.order.empty()) {
            EXPECT_EQ(order(layout), s);
            EXPECT_EQ(historyOf(layout).canUndo(), couldUndo) << "no step";
            continue;
        }
        std::vector<ItemObject*> expected;
        for (int i : c.order) expected.push_back(s[i]);
        EXPECT_EQ(order(layout), expected);
        EXPECT_EQ(documentSpreadAt(layout, 1)->firstPageNumber, 1) << "pages numbered again";
        ASSERT_TRUE(historyOf(layout).undoSteps(1, 1));
        EXPECT_EQ(order(layout), s);
        ASSERT_TRUE(historyOf(layout).redoSteps(1));
        EXPECT_EQ(order(layout), expected);
        ASSERT_TRUE(historyOf(layout).undoSteps(1, 1));
    }
    // Part of a spread cannot move on its own.
    DocumentRecord& facing = record(addLayout(project, "Facing"));
    giveSpreads(facing, {1}, {2, 1});
    switchToDocumentIndex(facing.documentIndex);
    const std::vector<ItemObject*> spreads = order(facing);
    EXPECT_EQ(moveChosenPages(facing, {1, 1, kInsertAtEnd, 1}), -50);
    EXPECT_EQ(order(facing), spreads);
    EXPECT_EQ(moveChosenPages(facing, {1, 2, kInsertAtEnd, 1}), 0);
    EXPECT_EQ(order(facing), (std::vector<ItemObject*>{spreads[1], spreads[0]}));
}

TEST_F(PageDialogsTest, ThePalettesMoveEntryStartsFromTheSelectedPages) {
    DocumentRecord& layout = threePages();
    ASSERT_EQ(insertChosenPages(layout, {1, kInsertAtEnd, 1, 0}), 0);
    const std::vector<ItemObject*> s = order(layout);
    PageSelection own;
    PageSelection* saved = pageSelection;
    pageSelection = &own;
    own.setRange(1, 2, true);  // pages 2 and 3
    // A last page past the layout's is refused with the field's message; then before page 1.
    DialogScriptPush({kMovePagesDialogId, [] {
                          EXPECT_EQ(DlgGetItemText(kMoveFirstField), "2");
                          EXPECT_EQ(DlgGetItemText(kMoveLastField), "3");
                          EXPECT_EQ(DlgGetItemValue(kMovePlacePopup), kInsertAtEnd);
                          DlgTypeText(kMoveLastField, "5");
                      }});
    DialogScriptPush({kMovePagesDialogId, [] {
                          DlgTypeText(kMoveLastField, "3");
                          DlgChooseRow(kMovePlacePopup, kInsertBeforePage);
                          DlgTypeText(kMovePageField, "1");
                      }});
    EXPECT_EQ(runPageCommandOnce(kPageEntryMove, 1), 0);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].refusals, 1);
    EXPECT_EQ(order(layout), (std::vector<ItemObject*>{s[1], s[2], s[0], s[3]}));
    // A move the pages refuse beeps and leaves them.
    DialogScriptPush({kMovePagesDialogId, [] {
                          DlgTypeText(kMoveFirstField, "1");
                          DlgTypeText(kMoveLastField, "2");
                          DlgChooseRow(kMovePlacePopup, kInsertAfterPage);
                          DlgTypeText(kMovePageField, "2");
                      }});
    AlertLogClear();
    chooseCommand(kCommandMovePages);
    EXPECT_EQ(order(layout), (std::vector<ItemObject*>{s[1], s[2], s[0], s[3]}));
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().kind, AlertKind::beep);
    pageSelection = saved;
}

}  // namespace

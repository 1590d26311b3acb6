/*
 * Runs the print summary page in a dialog over a job's settings and checks the outline rows it
 * builds. The tests change the settings record directly, which the page does not notice by itself,
 * and then send a refresh command or switch the page in, after which the rows are read back as
 * text. A helper keeps a second, empty page beside the summary, so that hiding and showing it can
 * be tested along with the count of rebuilds. One test works on the outline list's row references
 * alone, and the last adds a row through the hook bus.
 */
#include "output/ui/print_summary_pane.h"

#include <gtest/gtest.h>

#include "modules/hook_bus.h"
#include "output/ui/outline_rows.h"
#include "output/ui/placement_preview.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/tests/print_page_fixture.h"

namespace {

// The dialog's pane area with a second page, so that the summary can be shown and hidden.
struct Summary {
    // The assignment inside the initialiser keeps a pointer to the pane that goes to the dialog;
    // summary is declared before opened, so it is there to be assigned.
    explicit Summary(OutputJob* job) : opened(summary = new PrintSummaryPane(job)) {
        other = new DialogPane(4003);
        DlgAddPane(10, other);
        show(false);  // the dialog opens on another page
    }
    // OpenedPage added the summary first, which makes it pane 0; the empty page is pane 1.
    void show(bool on) { DlgSetPane(10, on ? 0 : 1); }
    std::vector<std::string> rows() {
        std::vector<std::string> t;
        for (int32_t i = 0; i < opened.rows(PrintSummaryPane::kList); ++i) t.push_back(opened.rowText(PrintSummaryPane::kList, i));
        return t;
    }
    PrintSummaryPane* summary;
    OpenedPage<PrintSummaryPane> opened;
    DialogPane* other;
};

// Matches a part of the row's text, so a caller can leave out whatever stands before the title,
// such as the "- " of an open heading.
bool hasRow(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& r : rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

TEST(OutlineRowReferences, IndexesAndCopies) {
    OutlineListControl list;
    ItemHandleList root, first;
    makeItemHandleList(list, root);
    EXPECT_EQ(root.row, &list.root);
    OutlineListAddTopRows(list, first, root, noOutlineRow(), 4);
    // Four rows have the indexes 0 to 3, so these lie just outside and further out on both sides;
    // each must clear the row, not keep the copied one.
    for (int32_t index : {-1, 4, -2, 5}) {
        ItemHandleList r(first);
        itemHandleListAtIndex(list, r, index);
        EXPECT_EQ(r.row, nullptr) << index;
    }
    ItemHandleList zero;
    EXPECT_EQ(itemHandleListAtIndex(list, zero, 0).row, first.row);
    ItemHandleList copy(first);
    EXPECT_EQ(copy.row, first.row);
    EXPECT_EQ(copy.owner, nullptr);
    EXPECT_EQ(copy.count, 0u);
    ItemHandleList walk(first), out;
    int visited = 0;
    // Each step puts the row being left into out and moves walk on: the first pass yields id 1,
    // the fourth id 4, and then walk is null while out still holds the last row.
    while (walk.row) {
        nextOutlineSibling(walk, out);
        EXPECT_EQ(out.row->id, static_cast<uint32_t>(++visited));
    }
    EXPECT_EQ(visited, 4);
    EXPECT_EQ(out.row->nextSibling, nullptr);
}

TEST(PrintSummaryPane, RebuildsOnlyWhileShownAndKeepsTheOpenSections) {
    SettingsJob job;
    Summary s(&job);
    s.show(false);
    const int before = s.summary->rebuilds();
    s.opened.send(kDlgEventRefresh + 1);
    EXPECT_EQ(s.summary->rebuilds(), before);  // hidden: nothing
    s.show(true);
    EXPECT_EQ(s.summary->rebuilds(), before + 1);
    EXPECT_TRUE(s.summary->visible());
    // Eight sections, every one open at first.
    int tops = 0;
    for (OutlineRow* r = s.summary->list().root.firstChild; r; r = r->nextSibling) {
        ++tops;
        EXPECT_TRUE(r->open);
    }
    EXPECT_EQ(tops, 8);
    // Close the second section (row index of its heading) and rebuild.
    const std::vector<std::string> all = s.rows();
    // An open heading is drawn with "- " before its title; choosing that row closes the section
    // and takes its rows out of the list.
    int32_t printerRow = -1;
    for (size_t i = 0; i < all.size() && printerRow < 0; ++i)
        if (all[i] == "- " + printDialogText(128)) printerRow = static_cast<int32_t>(i);
    ASSERT_GE(printerRow, 0);
    s.opened.choose(PrintSummaryPane::kList, printerRow);
    const size_t closed = s.rows().size();
    EXPECT_LT(closed, all.size());
    // The refresh rebuilds the rows from the changed settings; an equal row count shows that the
    // closed section was not opened again.
    job.s().resolution = 1200;
    s.opened.send(kDlgEventRefresh + 3);
    EXPECT_EQ(s.rows().size(), closed);
    OutlineRow* second = s.summary->list().root.firstChild->nextSibling;
    EXPECT_FALSE(second->open);
    EXPECT_TRUE(second->nextSibling->open);
    s.show(false);
    EXPECT_FALSE(s.summary->visible());
}

TEST(PrintSummaryPane, ADialogOpeningOnTheSummaryShowsItsRows) {
    SettingsJob job;
    auto* summary = new PrintSummaryPane(&job);
    OpenedPage<PrintSummaryPane> opened(summary);
    EXPECT_TRUE(summary->visible());
    EXPECT_EQ(summary->rebuilds(), 1);
    // More than the eight headings, so the sections have rows under them.
    EXPECT_GT(opened.rows(PrintSummaryPane::kList), 8);
}

TEST(PrintSummaryPane, RowsFollowTheSettingsAndThePlacement) {
    SettingsJob job;
    job.document = true;
    Summary s(&job);
    s.show(true);
    // Before a placement: the imageable width does not apply.
    EXPECT_TRUE(hasRow(s.rows(), printDialogText(107) + ": " + printDialogText(35)));
    SheetPlacement p{};
    // Sizes are points in 16.16 fixed form. The imageable width is 612 - 18 - 18 = 576, the row
    // expected below.
    p.paperWidth = 612 << 16;
    p.paperHeight = 792 << 16;
    p.leftMargin = p.rightMargin = 18 << 16;
    // With the automatic length flag set, the length row shows a text in place of 792 pt, as the
    // later step checks.
    job.s().extraFlags &= ~kExtraAutomaticPaperLength;
    s.opened.send(kDlgCommandPlacement, reinterpret_cast<intptr_t>(&p));
    EXPECT_TRUE(hasRow(s.rows(), printDialogText(107) + ": 576 pt"));
    EXPECT_TRUE(hasRow(s.rows(), printDialogText(111) + ": 792 pt"));
    job.s().extraFlags |= kExtraAutomaticPaperLength;
    s.opened.send(kDlgEventRefresh + 1);
    EXPECT_TRUE(hasRow(s.rows(), printDialogText(111) + ": " + printDialogText(19)));
    // Marks off: only the mode row under the marks section.
    job.s().outputFlags &= ~kOutputMarkStyleMask;
    s.opened.send(kDlgEventRefresh + 1);
    EXPECT_FALSE(hasRow(s.rows(), printDialogText(149)));
    job.s().outputFlags |= 1u << kOutputMarkStyleShift;
    s.opened.send(kDlgEventRefresh + 1);
    EXPECT_TRUE(hasRow(s.rows(), printDialogText(149)));
}

int32_t addModuleRow(void* block) {
    auto* b = static_cast<SummaryRowsBlock*>(block);
    OutlineRow* row = OutlineListAddRows(*b->list, nullptr, nullptr, 1, false);
    OutlineListSetRowText(*b->list, row, "Module row");
    return 0;
}

TEST(PrintSummaryPane, ModulesAddRowsThroughTheHook) {
    startHookBus();
    uint16_t handle = 0;
    // Registered before the page is shown, because the rebuild on showing is what calls the
    // handler.
    ASSERT_EQ(registerHookHandler(kHookSummaryRows, addModuleRow, 1, 100, &handle), 0);
    {
        // The inner block closes the dialog before the handler is unregistered and the bus
        // stopped.
        SettingsJob job;
        Summary s(&job);
        s.show(true);
        EXPECT_TRUE(hasRow(s.rows(), "Module row"));
    }
    unregisterHookHandler(kHookSummaryRows, handle);
    stopHookBus();
}

}  // namespace

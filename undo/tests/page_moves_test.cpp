// Moving whole spreads of pages and deleting pages with their items, each one undo step
// compared with the layout's serialised form before and after.
#include "undo/page_moves.h"

#include <algorithm>

#include "document/document_pages.h"
#include "undo/page_undo_records.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

// Each operation of a test is a gesture of its own: commits of one gesture fold into
// one step.
void nextGesture() { undoCommitCount = 0; }

// Spread index and page number coincide here: index 0 is the master spread and index s holds page
// s with item 70 + s. An item id in an expected string therefore tells which page it started on.
class PageMovesTest : public ItemUndoTest {
protected:
    // One master spread, then four pages each with an item of its own (ids 71 to 74).
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(5);
        layout().settings.masterSpreadCount = 1;
        layout().settings.documentSpreadCount = 4;
        for (int s = 1; s < 5; ++s) {
            spread(s).firstPageNumber = static_cast<int16_t>(s);
            put(s, kItemPlain, 70 + s);
        }
    }
    std::string label(int32_t page) {
        char text[kPageTextSize] = {};
        pageLabelText(layout(), page, text, false);
        return text;
    }
    // What a save writes: the label tags kept under the page numbers, as "page:label".
    std::string stored() {
        std::string out;
        // Pages without a label tag are skipped, and each entry ends in a space that expected
        // strings must include. The label bytes are read up to a terminating zero.
        for (const auto& [page, tags] : layout().pageTags)
            if (Handle h = tags.get(kPageLabelTag)) out += std::to_string(page) + ":" + reinterpret_cast<const char*>(*h) + " ";
        return out;
    }
    std::string pageItems() {
        std::string out;
        // Starting at 1 leaves out the master spread. A spread without items still adds its bar,
        // so an empty first page shows as a leading "|".
        for (int s = 1; s < static_cast<int>(spreadList().size()); ++s) out += order(s) + "|";
        return out;
    }
};

TEST_F(PageMovesTest, WholeSpreadsMoveToABoundaryAndBack) {
    const std::string before = serialise();
    // The last argument is a boundary counted in pages: 1 means after page 1, and 0 before them
    // all. Pages 3 and 4 therefore go between items 71 and 72.
    EXPECT_EQ(movePageSpreads(layout(), 3, 4, 1), 0);
    EXPECT_EQ(pageItems(), "71|73|74|72|");
    EXPECT_EQ(spread(4).firstPageNumber, 4) << "pages are numbered again";
    expectUndoRedoCycles(before);
    // The result tells three cases apart: 0 for a move made, 1 for a valid request that changes
    // nothing, -50 for a bad range or boundary. Pages 0 and 5 lie outside pages 1 to 4.
    EXPECT_EQ(movePageSpreads(layout(), 3, 4, 3), 1) << "a boundary inside the pages changes nothing";
    EXPECT_EQ(movePageSpreads(layout(), 3, 4, 4), 1) << "nor directly after them";
    EXPECT_EQ(movePageSpreads(layout(), 0, 1, 2), -50);
    EXPECT_EQ(movePageSpreads(layout(), 1, 5, 0), -50);
    EXPECT_EQ(movePageSpreads(layout(), 1, 1, 5), -50) << "a boundary past the spreads";
}

TEST_F(PageMovesTest, DeletedPagesComeBackWithTheirItems) {
    const std::string before = serialise();
    ASSERT_EQ(deletePagesWithUndo(2, 3, 0), 0);
    EXPECT_EQ(documentPageCount(layout()), 2);
    EXPECT_EQ(item(72), nullptr);
    expectUndoRedoCycles(before);
    // The cycles leave the deletion done, so one undo brings back all four pages. Pages 4 to 5 are
    // then refused because there is no page 5.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(pageItems(), "71|72|73|74|");
    EXPECT_EQ(deletePagesWithUndo(4, 5, 0), -50);
}

TEST_F(PageMovesTest, PageLabelsTravelWithTheirPages) {
    ASSERT_EQ(setPageLabel(layout(), 1, "One"), 0);
    ASSERT_EQ(setPageLabel(layout(), 3, "Three"), 0);
    // Hides the fixture's stored() within this test and reads a single page. Looking up with find
    // adds no entry for the page asked about; a missing entry and an entry without a label both
    // give an empty string.
    const auto stored = [&](int16_t page) {
        const auto found = layout().pageTags.find(page);
        Handle h = found == layout().pageTags.end() ? nullptr : found->second.get(kPageLabelTag);
        return h ? std::string(reinterpret_cast<const char*>(*h)) : std::string();
    };
    // Page 1 goes to the end and the others come down by one, so Three passes from page 3 to 2 and
    // the unlabelled page 4 becomes 3.
    ASSERT_EQ(movePageSpreads(layout(), 1, 1, 4), 0);
    EXPECT_EQ(label(4), "One");
    EXPECT_EQ(stored(4), "One") << "the moved page's label is kept under its new number";
    EXPECT_EQ(stored(2), "Three");
    EXPECT_EQ(stored(3), "");
    EXPECT_EQ(stored(1), "");
    EXPECT_EQ(label(3), "") << "the page that came up has no label";
    ASSERT_EQ(setPageLabel(layout(), 2, "Two"), 0);
    EXPECT_EQ(label(2), "Two");
    EXPECT_EQ(label(4), "One") << "labelling a page leaves the moved page's label alone";
    // Without a new gesture the second move would fold into the first, and the single undo below
    // would go back past both instead of leaving One on page 4.
    nextGesture();
    ASSERT_EQ(movePageSpreads(layout(), 4, 4, 0), 0);
    EXPECT_EQ(stored(1), "One");
    EXPECT_EQ(stored(3), "Two");
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(stored(4), "One");
    EXPECT_EQ(stored(2), "Two");
    EXPECT_EQ(label(4), "One");
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(stored(1), "One");
    EXPECT_EQ(stored(3), "Two");
    EXPECT_EQ(label(1), "One");
}

TEST_F(PageMovesTest, DeletedPagesTakeTheirLabelsAlongAndBringThemBack) {
    for (int32_t p = 1; p <= 4; ++p) ASSERT_EQ(setPageLabel(layout(), p, ("L" + std::to_string(p)).c_str()), 0);
    const std::string before = stored();
    ASSERT_EQ(deletePagesWithUndo(2, 2, 0), 0);
    EXPECT_EQ(stored(), "1:L1 2:L3 3:L4 ") << "later pages' labels follow them down";
    ASSERT_EQ(setPageLabel(layout(), 3, "New"), 0);
    EXPECT_EQ(label(2), "L3") << "labelling one page leaves the others' labels alone";
    EXPECT_EQ(label(3), "New");
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    // The undo takes back the deletion but not the label set after it. New was put on page 3,
    // which had been page 4, and it goes back up to 4 in place of L4.
    EXPECT_EQ(stored(), "1:L1 2:L2 3:L3 4:New ");
    EXPECT_EQ(label(2), "L2") << "the deleted page comes back with its label";
    EXPECT_EQ(label(4), "New");
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(stored(), "1:L1 2:L3 3:New ");
    nextGesture();
    // Two pages go in after page 1, so pages 2 and 3 become 4 and 5.
    ASSERT_EQ(insertPagesWithUndo(1, 2, 0), 0);
    EXPECT_EQ(stored(), "1:L1 4:L3 5:New ") << "inserted pages push later labels up";
    EXPECT_EQ(label(4), "L3");
}

TEST_F(PageMovesTest, SeveralRunsMoveTogetherInTheirOrder) {
    const std::string before = serialise();
    EXPECT_EQ(movePageRuns(layout(), {{1, 1}, {3, 3}}, 4), 0);
    EXPECT_EQ(pageItems(), "72|74|71|73|") << "before the last page, which stays";
    expectUndoRedoCycles(before);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    // Boundary 1 keeps page 1 ahead; pages 2 and 4 follow it together, and page 3 comes behind
    // them.
    EXPECT_EQ(movePageRuns(layout(), {{2, 2}, {4, 4}}, 1), 0);
    EXPECT_EQ(pageItems(), "71|72|74|73|") << "a boundary inside the runs counts among the pages that stay";
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(movePageRuns(layout(), {{1, 1}, {2, 2}}, 0), 1) << "already in place";
    EXPECT_EQ(movePageRuns(layout(), {{1, 1}, {5, 5}}, 0), -50) << "a run past the pages";
    EXPECT_EQ(movePageRuns(layout(), {}, 0), -50);
}

TEST_F(PageMovesTest, ADeletedFacingSpreadComesBackWhole) {
    // Spread 2 holds pages 2 and 3 side by side.
    layout().settings.spreadMargin = 0;
    layout().settings.pageWidth = 0x10000;
    setSpreadPages(spread(2), 2, 0, 0x10000);
    spreadPageEntry(spread(2), 1)->masterPage = 7;
    // Spread 2 now takes two page numbers, so spreads 3 and 4 start at pages 4 and 5: five pages
    // in four spreads.
    for (int s = 3; s < 5; ++s) spread(s).firstPageNumber = static_cast<int16_t>(s + 1);
    const std::string before = serialise();
    nextGesture();
    EXPECT_EQ(deletePagesWithUndo(3, 3, 0), -50) << "half of a spread is not deleted";
    EXPECT_EQ(serialise(), before);
    EXPECT_FALSE(history(a_).canUndo()) << "the refusal left no step";
    ASSERT_EQ(deletePagesWithUndo(2, 3, 0), 0);
    EXPECT_EQ(documentPageCount(layout()), 3);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(documentPageCount(layout()), 5);
    EXPECT_EQ(layout().settings.documentSpreadCount, 4);
    ASSERT_EQ(spreadPageCount(spread(2)), 2) << "the pages stand side by side again";
    EXPECT_EQ(spreadPageEntry(spread(2), 1)->masterPage, 7) << "the right page's entry comes back";
    EXPECT_EQ(pageItems(), "71|72|73|74|");
    EXPECT_EQ(serialise(), before);
    // The cycles start from the done state, so the step undone above is redone first.
    ASSERT_TRUE(history(a_).redoSteps(1));
    expectUndoRedoCycles(before);
}

TEST_F(PageMovesTest, AMoveRedoneAfterItsSpreadsWereMadeAgainUsesTheLayoutsSpreads) {
    const std::string start = serialise();
    ASSERT_EQ(insertPagesWithUndo(4, 1, 0), 0);
    nextGesture();
    ASSERT_EQ(movePageSpreads(layout(), 5, 5, 0), 0);
    const std::string moved = serialise();
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(serialise(), start);
    // Redoing the insertion makes the new page's spread again, as a new object (the
    // place the old one had is taken meanwhile).
    auto hold = std::make_unique<SpreadRecord>(layoutId());
    ASSERT_TRUE(history(a_).redoSteps(1));
    // Taken between the two redos, once the insertion has made its spread again. The move changes
    // the order of the spreads but not which ones there are, so both lists are sorted before the
    // pointers are compared; a pointer kept from the first insertion would show as a difference.
    const std::vector<SpreadRecord*> spreads = spreadList();
    ASSERT_TRUE(history(a_).redoSteps(1));
    std::vector<SpreadRecord*> now = spreadList();
    std::vector<SpreadRecord*> want = spreads;
    std::sort(now.begin(), now.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(now, want) << "the move puts back only spreads the layout holds";
    EXPECT_EQ(serialise(), moved);
    EXPECT_EQ(pageItems(), "|71|72|73|74|") << "the new page first";
}

}  // namespace

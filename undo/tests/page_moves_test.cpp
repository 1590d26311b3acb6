// Moving whole spreads of pages and deleting pages with their items, each one undo step
// compared with the layout's serialised form before and after.
#include "undo/page_moves.h"

#include "document/document_pages.h"
#include "undo/page_undo_records.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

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
    std::string pageItems() {
        std::string out;
        for (int s = 1; s < static_cast<int>(spreadList().size()); ++s) out += order(s) + "|";
        return out;
    }
};

TEST_F(PageMovesTest, WholeSpreadsMoveToABoundaryAndBack) {
    const std::string before = serialise();
    EXPECT_EQ(movePageSpreads(layout(), 3, 4, 1), 0);
    EXPECT_EQ(pageItems(), "71|73|74|72|");
    EXPECT_EQ(spread(4).firstPageNumber, 4) << "pages are numbered again";
    expectUndoRedoCycles(before);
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
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(pageItems(), "71|72|73|74|");
    EXPECT_EQ(deletePagesWithUndo(4, 5, 0), -50);
}

}  // namespace

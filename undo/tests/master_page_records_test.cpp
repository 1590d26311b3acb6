// The master page deletion record: a master page used by pages is deleted and the step
// undone and redone several times, with the layout compared against its serialised form;
// the master items, the page items copied from them and the pages' master numbers come
// back on undo and go again on redo.
#include "undo/master_page_records.h"
#include "undo/page_undo_records.h"
#include "undo/tests/item_undo_fixture.h"

#include "toolbox/interface_requests.h"

namespace {

class MasterPageUndoTest : public ItemUndoTest {
protected:
    // Two master pages and three pages. Pages 1 and 3 use master page 1, page 2 uses
    // master page 2; each page holds copies of its master's items and an item of its own.
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(5);
        layout().settings.masterSpreadCount = 2;
        layout().settings.documentSpreadCount = 3;
        for (int i = 0; i < 5; ++i) spread(i).firstPageNumber = static_cast<int16_t>(i < 2 ? i + 1 : i - 1);
        spreadPageEntry(spread(0), 0)->numberingCode = 3;
        numbered(0, 50, 1);
        numbered(0, 51, 2);
        numbered(1, 60, 1);
        setMaster(2, 1);
        setMaster(3, 2);
        setMaster(4, 1);
        numbered(2, 70, 1);
        numbered(2, 71, 2);
        put(2, kItemPlain, 72);
        numbered(3, 73, 1);
        numbered(4, 74, 1);
    }
    void numbered(int s, int32_t id, int16_t number) { put(s, kItemPlain, id)->masterItemNumber = number; }
    void setMaster(int s, int16_t master) { spreadPageEntry(spread(s), 0)->masterPage = master; }
    std::string masters() {
        std::string out;
        for (int s = layout().settings.masterSpreadCount; s < static_cast<int>(spreadList().size()); ++s)
            out += std::to_string(spreadPageEntry(spread(s), 0)->masterPage);
        return out;
    }
};

TEST_F(MasterPageUndoTest, DeletingAUsedMasterPageUndoesAndRedoesWithItsItemsAndPages) {
    const std::string before = serialise();
    ASSERT_EQ(beginUndoAction(kMasterPageDeleteKind, 0), 1);
    ASSERT_EQ(deleteMasterPageWithUndo(1), 0);
    endUndoAction();

    EXPECT_EQ(layout().settings.masterSpreadCount, 1);
    EXPECT_EQ(masters(), "010") << "the pages of master 1 use none, master 2 is now master 1";
    EXPECT_EQ(order(0), "60");
    EXPECT_EQ(order(1), "72") << "only the page's own item stays";
    EXPECT_EQ(order(2), "73");
    EXPECT_EQ(order(3), "");
    EXPECT_EQ(item(50), nullptr);

    expectUndoRedoCycles(before);

    InterfaceRequestLogClear();
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(layout().settings.masterSpreadCount, 2);
    bool updated = false;
    for (const InterfaceRequest& r : InterfaceRequestLog())
        updated |= r.kind == InterfaceRequestKind::refresh && r.value == 4;
    EXPECT_TRUE(updated) << "the interface is told of the master page that came back";
    EXPECT_EQ(masters(), "121");
    EXPECT_EQ(order(0), "50 51");
    EXPECT_EQ(order(1), "60");
    EXPECT_EQ(order(2), "70 71 72");
    EXPECT_EQ(order(4), "74");
    EXPECT_EQ(spreadPageEntry(spread(0), 0)->numberingCode, 3) << "the master's page table comes back";
    EXPECT_EQ(spread(0).firstPageNumber, 1);
    EXPECT_EQ(spread(1).firstPageNumber, 2);
    ASSERT_NE(item(71), nullptr);
    EXPECT_EQ(item(71)->masterItemNumber, 2);
    EXPECT_EQ(item(51)->masterItemNumber, 2);
}

TEST_F(MasterPageUndoTest, DeletingTheLastMasterPageComesBackInItsPlace) {
    const std::string before = serialise();
    ASSERT_EQ(beginUndoAction(kMasterPageDeleteKind, 0), 1);
    ASSERT_EQ(deleteMasterPageWithUndo(2), 0);
    endUndoAction();
    EXPECT_EQ(masters(), "101");
    EXPECT_EQ(order(2), "");
    expectUndoRedoCycles(before);
}

TEST_F(MasterPageUndoTest, MasterPageServicesRefuseNumbersOutsideTheMasterPages) {
    for (int16_t bad : {0, 3, -1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(deleteMasterPage(layout(), bad, 1), -50);
        EXPECT_EQ(moveMasterPage(layoutId(), bad, 1), -50);
        EXPECT_EQ(moveMasterPage(layoutId(), 1, bad), -50);
    }
    EXPECT_EQ(layout().settings.masterSpreadCount, 2);
}

TEST_F(MasterPageUndoTest, MovingAMasterPageKeepsEachPageOnItsMaster) {
    ASSERT_EQ(moveMasterPage(layoutId(), 1, 2), 0);
    EXPECT_EQ(masters(), "212");
    EXPECT_EQ(order(0), "60");
    EXPECT_EQ(order(1), "50 51");
    ASSERT_EQ(moveMasterPage(layoutId(), 2, 1), 0);
    EXPECT_EQ(masters(), "121");
    EXPECT_EQ(order(0), "50 51");
}

}  // namespace

// The records of text links and of page insertion: each change undone and redone several
// times with the layout compared against its serialised form; the pages a link added go
// with its undo; page entries and the items on inserted pages come back with redo.
#include <cstring>

#include "document/document_pages.h"
#include "undo/page_undo_records.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/text_link_records.h"

namespace {

class LayoutUndoTest : public ItemUndoTest {
protected:
    // Three pages: box 40 on the first, the chain 41 -> 42 on the second and third.
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(3);
        put(0, kItemTextBox, 40);
        put(0, kItemPlain, 10);
        link(put(1, kItemTextBox, 41), put(2, kItemTextBox, 42));
        put(2, kItemLine, 30);
    }
    std::string chain(int32_t firstId) {
        std::string out;
        for (ItemObject* box = item(firstId); box; box = box->nextBox)
            out += (out.empty() ? "" : ">") + std::to_string(box->itemId);
        return out;
    }
};

TEST_F(LayoutUndoTest, LinkAndUnlinkUndoAndRedoBackToTheSameLayout) {
    const std::string beforeLink = serialise();
    breakUndoMerge(1);
    linkTextBoxesWithUndo(item(40), item(41));
    EXPECT_EQ(chain(40), "40>41>42");
    expectUndoRedoCycles(beforeLink);

    const std::string beforeUnlink = serialise();
    breakUndoMerge(1);
    unlinkTextBoxWithUndo(item(42));
    EXPECT_EQ(chain(40), "40>41");
    EXPECT_EQ(chain(42), "42");
    expectUndoRedoCycles(beforeUnlink);

    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(serialise(), beforeLink) << "both undone in turn";
    EXPECT_EQ(chain(40), "40");
    EXPECT_EQ(chain(41), "41>42");
}

TEST_F(LayoutUndoTest, UnlinkingInTheMiddleUndoesToOneChain) {
    link(item(40), item(41));
    const std::string before = serialise();
    breakUndoMerge(1);
    unlinkTextBoxWithUndo(item(41));
    EXPECT_EQ(chain(40), "40");
    EXPECT_EQ(chain(41), "41>42");
    expectUndoRedoCycles(before);
}

TEST_F(LayoutUndoTest, UndoingALinkDeletesThePagesItsTextAdded) {
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoGroup(kTextLinkKind, 0, item(40)), 1);
    auto* record = dynamic_cast<TextLinkRecord*>(currentUndoRecord());
    ASSERT_NE(record, nullptr);
    record->capture({nullptr, item(40), item(41), nullptr});
    linkTextBoxes(item(40), item(41));
    // The linked text overflows: composition adds a page behind the chain's last box.
    ASSERT_EQ(InsertPages(layout(), 3, 1, 0), 0);
    endUndoGroup();
    ASSERT_EQ(documentPageCount(layout()), 4);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(documentPageCount(layout()), 3);
    EXPECT_EQ(chain(41), "41>42");
    EXPECT_NE(item(30), nullptr) << "the items of the pages that were there stay";
}

TEST_F(LayoutUndoTest, PageInsertionUndoesAndRedoesWithTheEntriesAndItemsOfTheNewPages) {
    const std::string before = serialise();
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoAction(kPageInsertKind, 0), 1);
    ASSERT_EQ(insertPagesWithUndo(1, 2, 0), 0);
    // The pages get items and settings of their own within the same operation.
    put(1, kItemPlain, 80);
    put(2, kItemTextBox, 81);
    put(2, kItemPlain, 82);
    spreadPageEntry(spread(2), 0)->numberingCode = 7;
    endUndoAction();
    ASSERT_EQ(documentPageCount(layout()), 5);
    EXPECT_EQ(order(3), "41");

    expectUndoRedoCycles(before);
    EXPECT_EQ(order(2), "81 82");
    EXPECT_EQ(spreadPageEntry(spread(2), 0)->numberingCode, 7);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(documentPageCount(layout()), 3);
    EXPECT_EQ(item(80), nullptr);
    EXPECT_EQ(order(1), "41");
}

TEST_F(LayoutUndoTest, PageServicesRefuseRangesOutsideTheLayout) {
    struct Case {
        bool insert;
        int32_t a, b;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {true, 0, 1, 0, "before the first page"},
        {true, 4, 1, 0, "after the last page"},
        {true, 6, 1, -50, "past the last page"},
        {true, 1, 0, -50, "no pages"},
        {false, 0, 1, -50, "page 0"},
        {false, 3, 2, -50, "last before first"},
        {false, 4, 8, -50, "past the end"},
        {false, 2, 3, 0, "two pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int32_t pages = documentPageCount(layout());
        const int32_t got = c.insert ? InsertPages(layout(), c.a, c.b, 0) : DeletePages(layout(), c.a, c.b, 0);
        EXPECT_EQ(got, c.want);
        const int32_t change = got != 0 ? 0 : c.insert ? c.b : -(c.b - c.a + 1);
        EXPECT_EQ(documentPageCount(layout()), pages + change);
    }
    ASSERT_TRUE(setSpreadPages(spread(0), 2, 0, 0x10000));
    EXPECT_EQ(InsertPages(layout(), 1, 1, 0), -50) << "between two pages of one spread";
}

TEST_F(LayoutUndoTest, ClipRecordCopiesOwnTheirHandles) {
    Handle table = HandleNewClear(kElementTableHead + kElementSize);
    HandleAs<int16_t>(table)[0] = 1;
    uint8_t* element = *table + kElementTableHead;
    element[kElementKind] = 3;
    Handle owned = HandleNewClear(3);
    std::memcpy(element + kElementHandle, &owned, sizeof owned);
    Handle copy = duplicateClipRecords(table);
    ASSERT_TRUE(copy);
    Handle copied;
    std::memcpy(&copied, *copy + kElementTableHead + kElementHandle, sizeof copied);
    EXPECT_TRUE(copied);
    EXPECT_NE(copied.ref(), owned.ref());
    EXPECT_EQ(HandleSize(copied), 3);
    disposeElementTable(&table);
    disposeElementTable(&copy);
}

}  // namespace

// Clear, Cut and the copy of box contents: the picture of a box cut and pasted through
// the in-process clipboard, undone and redone; a module's veto that leaves the clipboard
// and the undo history alone; clipboard records whose lengths do not fit; the item tool's
// cut into the scrap document; locks.
#include "undo/box_contents.h"

#include <cstring>

#include "items/current_item.h"
#include "items/picture_box_item.h"
#include "toolbox/api_error.h"
#include "toolbox/clipboard.h"
#include "undo/picture_clipboard_record.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

class BoxContentsTest : public ItemUndoTest {
protected:
    void SetUp() override {
        ItemUndoTest::SetUp();
        ClipboardReset();
        makeSpreads(1);
        put(0, kItemPlain, 10);
        auto* box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 60));
        auto content = std::make_unique<PictureContent>(nullptr, 77);
        content->data = HandleNewClear(6);
        std::memcpy(*content->data, "pixels", 6);
        content->value32 = 9;
        setPictureContent(box, std::move(content), true);
        box->pictureByte1 = 3;
        put(0, kItemPictureBox, 61);
    }
    void TearDown() override {
        pendingTool = 0;
        storeCurrentItem(nullptr);
        ClipboardReset();
        ItemUndoTest::TearDown();
    }
    PictureBoxItem* box(int32_t id) { return static_cast<PictureBoxItem*>(item(id)); }
    bool canUndo() { return history(a_).canUndo(); }
    // Puts a handle of the bytes on the clipboard under the private record's format.
    static void offer(const std::vector<uint8_t>& bytes) {
        Handle h = HandleNewClear(static_cast<int32_t>(bytes.size()));
        if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
        ASSERT_TRUE(OpenClipboard(0));
        EmptyClipboard();
        ASSERT_TRUE(SetClipboardData(pictureRecordFormat(), h));
        CloseClipboard();
    }
};

TEST_F(BoxContentsTest, CutAndPasteOfAPictureUndoAndRedoThroughTheClipboard) {
    const std::string start = serialise();
    pendingTool = kContentTool;
    storeCurrentItem(item(60));
    breakUndoMerge(1);
    ASSERT_EQ(cutSelection(false, 0), 0);
    EXPECT_FALSE(box(60)->content()->hasPicture());
    ASSERT_NE(GetClipboardData(pictureRecordFormat()), nullptr);
    const std::string cut = serialise();
    breakUndoMerge(1);
    ASSERT_EQ(pastePictureContents(item(61)), 0);
    ASSERT_NE(pictureContentOf(item(61)), nullptr);
    EXPECT_EQ(pictureContentOf(item(61))->sourceValue, 77);
    EXPECT_EQ(box(61)->pictureByte1, 3);
    const std::string pasted = serialise();
    EXPECT_NE(pasted.find("61(p0 <0 >0 r1 s1 m1 pic77:pixels)"), std::string::npos) << pasted;

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(serialise(), cut) << "the paste undone";
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(serialise(), start) << "the cut undone: the picture is back";
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(serialise(), cut);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(serialise(), pasted);
    }
}

int32_t refuse(void* block, void*) {
    static_cast<BoxContentsHookBlock*>(block)->veto = 1;
    return 0;
}

TEST_F(BoxContentsTest, AVetoedCutLeavesThePictureTheClipboardAndTheHistoryAlone) {
    offer({1, 2, 3});
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookContentsWillGo, &refuse, kHookModeInTurn,
                                  kHookPriorityFirst, &handle, nullptr),
              0);
    pendingTool = kContentTool;
    storeCurrentItem(item(60));
    const std::string before = serialise();
    EXPECT_EQ(cutSelection(false, 0), kApiStorageFailure);
    EXPECT_EQ(deleteSelection(false, 0), kApiStorageFailure);
    unregisterHookHandler(kHookContentsWillGo, handle);
    EXPECT_EQ(serialise(), before);
    Handle held = GetClipboardData(pictureRecordFormat());
    ASSERT_TRUE(held);
    EXPECT_EQ(HandleSize(held), 3) << "the clipboard was not touched";
    EXPECT_FALSE(canUndo());
}

TEST_F(BoxContentsTest, APastedRecordIsCheckedBeforeItsLengthsAreUsed) {
    PictureClipboardHeader header{};
    header.layout = kPictureRecordLayout;
    std::memcpy(header.type, kPictureRecordType, 4);
    std::vector<uint8_t> bytes(sizeof header);
    struct Case {
        int32_t partLength;
        size_t size;
        const char* why;
    };
    const Case cases[] = {
        {1000, sizeof header, "a part past the block"},
        {-4, sizeof header, "a negative length"},
        {0, 40, "shorter than its header"},
    };
    const std::string before = serialise();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        header.partLength1 = c.partLength;
        std::memcpy(bytes.data(), &header, sizeof header);
        offer(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.size)));
        EXPECT_EQ(pastePictureContents(item(61)), paramErr);
        EXPECT_EQ(serialise(), before);
        EXPECT_FALSE(canUndo());
    }
    ClipboardReset();
    EXPECT_NE(pastePictureContents(item(61)), 0) << "nothing on the clipboard";
    EXPECT_EQ(pastePictureContents(item(10)), kApiNoObject) << "no picture box";
}

TEST_F(BoxContentsTest, TheItemToolCutsTheItemIntoTheScrapDocument) {
    const std::string before = serialise();
    storeCurrentItem(item(10));
    breakUndoMerge(1);
    ASSERT_EQ(cutSelection(false, 0), 0);
    EXPECT_EQ(item(10), nullptr);
    DocumentRecord& scrap = *documentTable().documentAtIndex(scrapDocumentIndex);
    ItemObject* held = itemById(scrap.documentId, 10);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->rotation, 10 * 0x10000);
    expectUndoRedoCycles(before);
    clearScrapItemOfDocument();
    EXPECT_EQ(itemById(scrap.documentId, 10), nullptr);
}

TEST_F(BoxContentsTest, LockedItemsAndPicturesAnswer13AndRecordNothing) {
    item(10)->deleteLock.setState(1, 0);
    storeCurrentItem(item(10));
    EXPECT_EQ(deleteSelection(false, 0), kApiLocked);
    EXPECT_EQ(cutSelection(false, 0), kApiLocked);
    EXPECT_NE(item(10), nullptr);
    pendingTool = kContentTool;
    storeCurrentItem(item(60));
    box(60)->content()->registry.setLocked(true);
    EXPECT_EQ(deleteSelection(false, 0), kApiLocked);
    EXPECT_EQ(cutSelection(false, 0), kApiLocked);
    EXPECT_TRUE(box(60)->content()->hasPicture());
    EXPECT_FALSE(canUndo());
    box(60)->content()->registry.setLocked(false);
    item(10)->deleteLock.setState(0, 0);
}

TEST_F(BoxContentsTest, ClearingAPictureAndDeletingAnItemUndo) {
    const std::string before = serialise();
    pendingTool = kContentTool;
    storeCurrentItem(item(60));
    breakUndoMerge(1);
    ASSERT_EQ(deleteSelection(false, 0), 0);
    EXPECT_FALSE(box(60)->content()->hasPicture());
    expectUndoRedoCycles(before);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));

    breakUndoMerge(1);
    deleteItemRemovingAnchor(item(60));
    EXPECT_EQ(item(60), nullptr);
    expectUndoRedoCycles(before);

    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(clearBoxContents(nullptr, nullptr), kApiNoObject);
    breakUndoMerge(1);
    ASSERT_EQ(clearBoxContents(item(60), nullptr), 0);
    expectUndoRedoCycles(before);
}

}  // namespace

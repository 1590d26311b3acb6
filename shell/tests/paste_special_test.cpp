// Paste Special: the clipboard's picture forms offered in order, the chosen one pasted
// into the current picture box, Cancel and an empty clipboard changing nothing.
#include "shell/ole/paste_special.h"

#include <gtest/gtest.h>

#include "items/current_item.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/ole_object_record.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "shell/tests/ole_link_fixtures.h"
#include "fileformat/handle_guard.h"
#include "shell/commands/command_switch.h"
#include "toolbox/alerts.h"
#include "toolbox/clipboard.h"
#include "undo/undo_stack.h"

namespace {

// The clipboard, the dialog script, the logs and the current item are global, so they are reset on
// both sides of a test. The undo checks sit in TearDown so that cancelled and refused pastes are
// held to them too.
class PasteSpecialTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClipboardReset();
        DialogScriptClear();
        DialogLogClear();
        // The command finds its target through the current item, not through an argument. TearDown
        // must store null again because this address dies with the fixture.
        storeCurrentItem(&box);
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        ClipboardReset();
        DialogScriptClear();
        AlertLogClear();
        EXPECT_EQ(pendingUndoRecord, nullptr) << "no undo action is left behind";
        EXPECT_EQ(undoNesting, 0) << "every undo group the paste opened was closed";
        EXPECT_TRUE(undoGroupStack.empty());
    }
    // A 2 by 3 white bitmap on the clipboard, as a packed bitmap.
    static void putBitmap() { ASSERT_TRUE(putBitmapOnClipboard(whiteBitmap(2, 3))); }
    PictureBoxItem box;
    CommandRequest request{};
};

TEST_F(PasteSpecialTest, TheChosenPictureFormIsPastedIntoTheBox) {
    putBitmap();
    const std::vector<PasteSpecialEntry> entries = pasteSpecialEntries();
    ASSERT_EQ(entries.size(), 1u) << "only the forms on the clipboard";
    EXPECT_EQ(entries[0].format, uint32_t(kClipDib));
    EXPECT_EQ(entries[0].nameString, 507);
    // An entry names the dialog expected, the actions to run while it is open and the item that
    // closes it: 1 accepts, 2 cancels.
    DialogScriptPush({kPasteSpecialDialogId, [] { DlgListSelectRow(kPasteSpecialList, 0); }, 1});
    EXPECT_EQ(pasteSpecialCommand(request), 0);
    EXPECT_EQ(DialogScriptPending(), 0u);
    ASSERT_TRUE(box.content() && box.content()->hasPicture());
    // The bitmap was asked for as 2 by 3 but the rectangle ends in 3, 2, so the two take their
    // sizes in opposite order.
    EXPECT_EQ(box.pictureRect, (PictureRect{0, 0, 3, 2}));
}

TEST_F(PasteSpecialTest, CancelAndAnEmptyClipboardChangeNothing) {
    putBitmap();
    DialogScriptPush({kPasteSpecialDialogId, nullptr, 2});
    pasteSpecialCommand(request);
    EXPECT_FALSE(box.content() && box.content()->hasPicture()) << "cancelled";
    ClipboardReset();
    // The entry would accept the dialog if one opened. That it is still pending afterwards is the
    // proof that none did.
    DialogScriptPush({kPasteSpecialDialogId, nullptr, 1});
    pasteSpecialCommand(request);
    EXPECT_EQ(DialogScriptPending(), 1u) << "no dialog without a picture on the clipboard";
    // The unused entry has to go, or the next push would leave two pending and the count of 1
    // below would fail.
    DialogScriptClear();
    // The bitmap is put back so that the missing current item is the one reason left for not
    // opening the dialog.
    putBitmap();
    storeCurrentItem(nullptr);
    DialogScriptPush({kPasteSpecialDialogId, nullptr, 1});
    pasteSpecialCommand(request);
    EXPECT_EQ(DialogScriptPending(), 1u) << "nor without a current picture box";
}

}  // namespace

namespace {

TEST_F(PasteSpecialTest, APastedPictureTakesThePlaceOfTheBoxsObjectOnlyOnceItIsIn) {
    newObjectRecord(box);
    HandleDispose(loadObjectFromGlobal(box, linkBytes()));
    ASSERT_NE(oleRecordOf(&box), nullptr);
    // A packed bitmap too short to be one is refused: the object stays.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    SetClipboardData(kClipDib, HandleNewClear(4));
    CloseClipboard();
    DialogScriptPush({kPasteSpecialDialogId, nullptr, 1});
    pasteSpecialCommand(request);
    EXPECT_NE(oleRecordOf(&box), nullptr) << "a refused picture leaves the object";
    // A picture that goes in replaces it.
    putBitmap();
    DialogScriptPush({kPasteSpecialDialogId, nullptr, 1});
    pasteSpecialCommand(request);
    ASSERT_TRUE(box.content() && box.content()->hasPicture());
    EXPECT_EQ(box.oleObject, nullptr) << "the static picture took the object's place";
}

TEST_F(PasteSpecialTest, AnObjectOnTheOleClipboardIsOfferedFirstAndPastedAsACopyOfItsBytes) {
    PictureBoxItem source;
    newObjectRecord(source);
    HandleDispose(loadObjectFromGlobal(source, linkBytes()));
    // The bytes are taken from the source before anything is copied, so the comparison below is
    // with the original and not with what the clipboard gave back.
    HandleGuard bytes(storedObjectData(source));
    ASSERT_TRUE(bytes.h);
    ASSERT_TRUE(copyObjectToClipboard(source, nullptr, 0));
    const std::vector<PasteSpecialEntry> entries = pasteSpecialEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].format, uint32_t(embedSourceFormat()));
    EXPECT_EQ(entries[0].nameString, 503);
    DialogScriptPush({kPasteSpecialDialogId, [] { DlgListSelectRow(kPasteSpecialList, 0); }, 1});
    pasteSpecialCommand(request);
    ASSERT_NE(box.oleObject, nullptr);
    EXPECT_NE(box.oleObject, source.oleObject) << "a copy of its own";
    HandleGuard pasted(storedObjectData(box));
    ASSERT_TRUE(pasted.h);
    // The sizes must agree before memcmp runs, since it reads the source's length from both
    // blocks.
    ASSERT_EQ(HandleSize(pasted.h), HandleSize(bytes.h));
    EXPECT_EQ(std::memcmp(*pasted.h, *bytes.h, size_t(HandleSize(bytes.h))), 0) << "byte for byte";
    releaseClipboardObject();
    EXPECT_FALSE(canCreateObjectFromClipboard());
    // Source and pasted box hold separate objects, so discarding one does not cover the other.
    discardItemObject(source);
    discardItemObject(box);
}

}  // namespace

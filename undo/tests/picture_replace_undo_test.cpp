#include <gtest/gtest.h>

#include "document/document_operations.h"
#include "items/picture_content.h"
#include "pictures/content/picture_replace_undo.h"
#include "pictures/picture_registry.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/undo_commands.h"

namespace {

class PictureReplaceUndoTest : public ItemUndoTest {
protected:
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(1);
        box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 7));
        registry = documentPictureRegistry(layout());
        ASSERT_NE(registry, nullptr);
        first = registry->createContent(kReasonDocumentBox, box, nullptr);
        first->scaleAcross = 0x20000;
        second = registry->createContent(kReasonUndo, nullptr, nullptr);
        second->scaleAcross = 0x30000;
    }
    PictureBoxItem* box = nullptr;
    PictureRegistry* registry = nullptr;
    PictureContent* first = nullptr;
    PictureContent* second = nullptr;
};

TEST_F(PictureReplaceUndoTest, AReplacementIsUndoneAndRedoneTenTimes) {
    ASSERT_EQ(pictureContentOf(box), first);
    ASSERT_TRUE(registry->replaceBoxContent(second, box));
    // The creation's own hold goes: the box and the record keep the new content.
    registry->releaseReference(*second, kReasonUndo, nullptr);
    ASSERT_EQ(pictureContentOf(box), second);
    EXPECT_TRUE(registry->isHeld(first));
    EXPECT_TRUE(registry->isOnlyReason(*first, kReasonUndo));
    for (int i = 0; i < 10; ++i) {
        undoCommand(1);
        // The same content object comes back, with its parameters.
        ASSERT_EQ(pictureContentOf(box), first) << i;
        EXPECT_EQ(first->scaleAcross, 0x20000);
        EXPECT_TRUE(registry->isHeld(second));
        EXPECT_TRUE(registry->isBoxRegistered(box));
        redoCommand();
        ASSERT_EQ(pictureContentOf(box), second) << i;
        EXPECT_EQ(second->scaleAcross, 0x30000);
        EXPECT_TRUE(registry->isHeld(first));
    }
    // Undo and redo recorded nothing of their own, which would have ended the redo.
    undoCommand(1);
    redoCommand();
    EXPECT_EQ(pictureContentOf(box), second);
}

TEST_F(PictureReplaceUndoTest, TheRecordLetsGoOfBothAndTouchesNoDeletedContent) {
    ASSERT_TRUE(registry->replaceBoxContent(second, box));
    registry->releaseReference(*second, kReasonUndo, nullptr);
    const int32_t firstId = first->contentId;
    const int32_t secondId = second->contentId;
    // The box's new content goes elsewhere (its box takes another).
    setPictureContent(box, std::make_unique<PlainPictureContent>(), true);
    EXPECT_EQ(registry->findContent(secondId), nullptr);
    // Dropping the history drops the record: it passes over the content that went and
    // lets go of the first, which undo alone held.
    clearUndoAndHistory();
    EXPECT_EQ(registry->findContent(firstId), nullptr);
    EXPECT_TRUE(registry->contents().empty());
}

TEST_F(PictureReplaceUndoTest, UndoPutsThePreviousContentBackWhateverTheBoxShowsNow) {
    ASSERT_TRUE(registry->replaceBoxContent(second, box));
    registry->releaseReference(*second, kReasonUndo, nullptr);
    setPictureContent(box, std::make_unique<PlainPictureContent>(), true);
    undoCommand(1);
    EXPECT_EQ(pictureContentOf(box), first);
    EXPECT_TRUE(registry->isBoxRegistered(box));
    // The new content is gone: redo finds nothing to put in and changes nothing.
    redoCommand();
    EXPECT_EQ(pictureContentOf(box), first);
}

TEST_F(PictureReplaceUndoTest, AReplacementByNothingOrTheSameContentChangesNothing) {
    EXPECT_FALSE(registry->replaceBoxContent(nullptr, box));
    EXPECT_FALSE(registry->replaceBoxContent(first, box));
    EXPECT_EQ(pictureContentOf(box), first);
}

}  // namespace

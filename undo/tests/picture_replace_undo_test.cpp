/*
 * Checks that swapping the content of a picture box, or deleting the box, can be undone and redone
 * repeatedly without losing a content or keeping one too long. A content stays in the registry
 * while some reason holds it, either a box that shows it or an undo record, and leaves when the
 * last hold goes. The replacement tests start with one content in the box and a second held for
 * undo only; replaceBoxContent exchanges them and records the step. The tests then move back and
 * forth through the history, looking at both what the box shows and which holds remain.
 */
#include <gtest/gtest.h>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/picture_content.h"
#include "pictures/content/picture_replace_undo.h"
#include "pictures/picture_registry.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/item_replace_records.h"
#include "undo/undo_commands.h"

namespace {

// Sets up both sides of a replacement before a test begins. The scales 0x20000 and 0x30000 serve
// as marks that tell the contents apart, even when a rebuilt box shows a different object.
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
        // Created with no box, so the undo reason given here is the one hold it has. A test
        // releases that hold after the replacement; releasing it earlier would leave the content
        // with nothing to keep it.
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
    // The box has let go of the old content and the record holds it now. That hold lets undo put
    // back the same object and not a copy.
    EXPECT_TRUE(registry->isOnlyReason(*first, kReasonUndo));
    // Ten rounds, because a hold gained or lost in each direction would build up and not show on
    // the first pass.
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
        // The holds on the document and the contents while the box changed over are let go.
        EXPECT_EQ(documentOfItem(box)->lockRegistry.busy, 0);
        EXPECT_EQ(first->registry.busy, 0);
        EXPECT_EQ(second->registry.busy, 0);
    }
    // Undo and redo recorded nothing of their own, which would have ended the redo.
    undoCommand(1);
    redoCommand();
    EXPECT_EQ(pictureContentOf(box), second);
}

TEST_F(PictureReplaceUndoTest, TheRecordKeepsBothContentsWhileItLivesAndThenLetsGoOfThem) {
    ASSERT_TRUE(registry->replaceBoxContent(second, box));
    registry->releaseReference(*second, kReasonUndo, nullptr);
    // Both ids are read while the contents are alive, since the lookups after the history is
    // cleared can no longer go through the pointers.
    const int32_t firstId = first->contentId;
    const int32_t secondId = second->contentId;
    // The box takes another content: the record's hold keeps the new one in the registry.
    setPictureContent(box, std::make_unique<PlainPictureContent>(), true);
    ASSERT_EQ(registry->findContent(secondId), second);
    EXPECT_TRUE(registry->isOnlyReason(*second, kReasonUndo));
    // Dropping the history drops the record: it lets go of both, which undo alone held.
    clearUndoAndHistory();
    EXPECT_EQ(registry->findContent(firstId), nullptr);
    // The registry is empty and not merely without these two: the box shows plain content, which
    // is not entered there.
    EXPECT_TRUE(registry->contents().empty());
}

TEST_F(PictureReplaceUndoTest, UndoAndRedoPutTheirContentBackWhateverTheBoxShowsNow) {
    ASSERT_TRUE(registry->replaceBoxContent(second, box));
    registry->releaseReference(*second, kReasonUndo, nullptr);
    setPictureContent(box, std::make_unique<PlainPictureContent>(), true);
    // The plain content was put in without a step of its own, so this undo reaches the replacement
    // and restores the content from before it.
    undoCommand(1);
    EXPECT_EQ(pictureContentOf(box), first);
    EXPECT_TRUE(registry->isBoxRegistered(box));
    // The record kept the new content: redo puts it back.
    redoCommand();
    EXPECT_EQ(pictureContentOf(box), second);
    EXPECT_EQ(second->scaleAcross, 0x30000);
}

TEST_F(PictureReplaceUndoTest, AReplacementByNothingOrTheSameContentChangesNothing) {
    // Neither call is a change, so both return false. Null gives the box nothing to show, and the
    // content it shows already would replace itself.
    EXPECT_FALSE(registry->replaceBoxContent(nullptr, box));
    EXPECT_FALSE(registry->replaceBoxContent(first, box));
    EXPECT_EQ(pictureContentOf(box), first);
}

}  // namespace

namespace {

// Has no contents prepared in advance: the test makes one itself, which allows it to demand an
// empty registry at the end.
class PictureBoxDeletionTest : public ItemUndoTest {};

TEST_F(PictureBoxDeletionTest, UndoingTheDeletionBringsTheContentBackFieldByField) {
    makeSpreads(1);
    auto* box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 7));
    PictureRegistry* registry = documentPictureRegistry(layout());
    PictureContent* c = registry->createContent(kReasonDocumentBox, box, nullptr);
    // The fields get values that differ from their neighbours where mixing them up would be easy,
    // such as scale 0x20000 across and 0x30000 down, so a swapped or skipped field shows in the
    // comparisons below.
    c->colourKind = 2;
    c->colourSub = {5, 3, 0x8000};
    c->backgroundColour.colourId = 6;
    c->backgroundColour.shade = 0x4000;
    c->backgroundColour.opacity = 0x2000;
    c->pictureOpacity = 0x7000;
    c->scaleAcross = 0x20000;
    c->scaleDown = 0x30000;
    c->sizeFactorAcross = 0x18000;
    c->sizeFactorDown = 0x28000;
    c->pictureAngle = 0x50000;
    c->pictureSkew = 0x60000;
    c->offsetAcross = 0x70000;
    c->offsetDown = 0x80000;
    c->pictureOption = 1;
    c->maskIndex = 4;
    c->maskOrigin[0] = 4;
    c->maskOrigin[1] = 9;
    c->dataFormat = 3;
    Handle tag = HandleNewClear(3);
    // The literal is split because a hex escape takes in every hex digit that follows, and a and b
    // are hex digits. The count of 3 leaves out the terminating zero.
    std::memcpy(*tag, "\x02" "ab", 3);
    ASSERT_EQ(c->contentTags.set(0x4A464344, 0, tag), noErr);
    // Deleting the box ends the use of both box and c; the checks below work from this number and
    // from a fresh lookup of item 7.
    const int32_t id = c->contentId;
    deleteItemWithUndo(box, 0);
    ASSERT_EQ(item(7), nullptr);
    // Several rounds, since the copy kept by the record must survive being used and has to serve
    // each later undo equally well.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        ItemObject* back = item(7);
        ASSERT_NE(back, nullptr);
        // May be a different object from the one deleted, so the fields are compared and not the
        // pointer.
        PictureContent* r = pictureContentOf(back);
        ASSERT_NE(r, nullptr);
        // The box's content is one of the registry's, shown by the box.
        EXPECT_TRUE(registry->isBoxRegistered(back));
        EXPECT_EQ(registry->findContent(r->contentId), r);
        // Exactly one hold for the box: a rebuilt box that registered twice would leave a content
        // behind when it is deleted again.
        EXPECT_EQ(registry->reasonCount(*r, kReasonDocumentBox), 1);
        EXPECT_EQ(r->colourKind, 2);
        EXPECT_EQ(r->colourSub, (PictureColourSub{5, 3, 0x8000}));
        EXPECT_EQ(r->backgroundColour.colourId, 6);
        EXPECT_EQ(r->backgroundColour.shade, 0x4000);
        EXPECT_EQ(r->backgroundColour.opacity, 0x2000);
        EXPECT_EQ(r->pictureOpacity, 0x7000);
        EXPECT_EQ(r->scaleAcross, 0x20000);
        EXPECT_EQ(r->scaleDown, 0x30000);
        EXPECT_EQ(r->sizeFactorAcross, 0x18000);
        EXPECT_EQ(r->sizeFactorDown, 0x28000);
        EXPECT_EQ(r->pictureAngle, 0x50000);
        EXPECT_EQ(r->pictureSkew, 0x60000);
        EXPECT_EQ(r->offsetAcross, 0x70000);
        EXPECT_EQ(r->offsetDown, 0x80000);
        EXPECT_EQ(r->pictureOption, 1);
        EXPECT_EQ(r->maskIndex, 4);
        EXPECT_EQ(r->maskOrigin[0], 4);
        EXPECT_EQ(r->maskOrigin[1], 9);
        EXPECT_EQ(r->dataFormat, 3);
        Handle got = r->contentTags.get(0x4A464344, 0);
        ASSERT_NE(got, nullptr) << "the colour definition tag is lost";
        ASSERT_EQ(HandleSize(got), 3);
        EXPECT_EQ(std::memcmp(*got, "\x02" "ab", 3), 0);
        EXPECT_EQ(r->contentId, id) << "the box comes back under its content id";
        ASSERT_TRUE(history(a_).redoSteps(1));
        ASSERT_EQ(item(7), nullptr);
    }
    // The last round ended with a redo, so the box is deleted at this point and the history alone
    // can still be holding a content.
    clearUndoAndHistory();
    EXPECT_TRUE(registry->contents().empty()) << "a content outlived every box and record";
}

}  // namespace

namespace {

// A replacement, then the box deleted: undoing both and redoing both gives back each
// content in turn.
TEST_F(PictureReplaceUndoTest, AReplacedBoxDeletedAndBroughtBackStillUndoesItsReplacement) {
    ASSERT_TRUE(registry->replaceBoxContent(second, box));
    registry->releaseReference(*second, kReasonUndo, nullptr);
    deleteItemWithUndo(box, 0);
    ASSERT_EQ(item(7), nullptr);
    // A round starts with the box deleted. The first undo brings it back at 0x30000, the second
    // undoes the replacement to 0x20000, and the two redos go through 0x30000 to the deletion
    // again.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        undoCommand(1);
        ASSERT_NE(item(7), nullptr);
        // Looked up through item(7) every time, because the deletion makes the fixture's box
        // pointer unusable. The scale says which content is shown.
        PictureContent* shown = pictureContentOf(item(7));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->scaleAcross, 0x30000);
        undoCommand(1);
        shown = pictureContentOf(item(7));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->scaleAcross, 0x20000);
        redoCommand();
        shown = pictureContentOf(item(7));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->scaleAcross, 0x30000) << "the replacement is redone";
        redoCommand();
        EXPECT_EQ(item(7), nullptr);
    }
}

}  // namespace

namespace {

// A box put back takes only the content that box itself let go of, not another held one
// that came to have the same id.
TEST_F(PictureReplaceUndoTest, ABoxPutBackTakesNoOtherHeldContentOfItsId) {
    auto* other = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 8));
    auto copy = std::make_unique<PictureContent>(registry, 0);
    // Forces the clash: the registry already keeps the second content under this id, held for
    // undo, when a different content arrives with the same number.
    copy->contentId = second->contentId;
    PictureContent* own = copy.get();
    other->setContent(std::move(copy));
    // Enters the box's content in the registry. On a clash the newcomer keeps its place in the box
    // and gets a fresh id, and the held content stays as it was.
    countPictureContentsOf(other);
    EXPECT_EQ(pictureContentOf(other), own);
    EXPECT_NE(own->contentId, second->contentId);
    EXPECT_TRUE(registry->isBoxRegistered(other));
    EXPECT_TRUE(registry->isHeld(second));
}

}  // namespace

namespace {

TEST_F(PictureReplaceUndoTest, RedoGivesTheNewContentItsSettingsOfTheReplacement) {
    // Set before the replacement, so these values and the scale of 0x30000 from SetUp are what the
    // record must bring back.
    second->maskIndex = 3;
    second->offsetAcross = 0x50000;
    second->backgroundColour.colourId = 4;
    ASSERT_TRUE(registry->replaceBoxContent(second, box));
    registry->releaseReference(*second, kReasonUndo, nullptr);
    undoCommand(1);
    // Changed while the box did not show it.
    second->scaleAcross = 0x70000;
    second->maskIndex = 0;
    second->offsetAcross = 0;
    second->backgroundColour.colourId = 9;
    // Redo writes back the settings from the time of the replacement, not those the content had
    // when the box lost it or later: the mask goes from 0 to 3 and the colour from 9 to 4.
    redoCommand();
    ASSERT_EQ(pictureContentOf(box), second);
    EXPECT_EQ(second->scaleAcross, 0x30000);
    EXPECT_EQ(second->maskIndex, 3);
    EXPECT_EQ(second->offsetAcross, 0x50000);
    EXPECT_EQ(second->backgroundColour.colourId, 4);
}

}  // namespace

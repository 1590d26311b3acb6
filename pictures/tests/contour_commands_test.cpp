// The runaround and clipping commands of item lists (saved and restored exactly, with the
// skip bits and the follows-shape bit), the reset of traced runaround paths and its alert,
// the copy of picture settings from box to box, duplicating a box with its picture, and
// Duplicate keeping a box's clipping path; a new picture resetting the clipping to the box.
#include "pictures/records/contour_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "geometry/shape_handle.h"
#include "document/document_listener.h"
#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "items/current_item.h"
#include "items/item_runaround.h"
#include "items/item_copy.h"
#include "items/item_paste.h"
#include "items/item_registry.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "toolbox/alerts.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/undo_commands.h"
#include "undo/undo_stack.h"

namespace {

// Fixed counts 65536 to the point, so pts(100) is 100 * 65536 = 0x640000.
constexpr Fixed pts(double v) { return Fixed(v * 65536); }

// The bytes of a set-up, for exact comparison.
std::vector<uint8_t> bytesOf(const ContourSpec& s) {
    // The whole struct is copied, so fields that no check names still count: a restore that loses
    // one of them fails the comparison.
    std::vector<uint8_t> out(sizeof s);
    std::memcpy(out.data(), &s, sizeof s);
    return out;
}

// The four rectangle values are consecutive, so a side that is lost or swapped shows in the bytes:
// first = 0x10000 gives 0x10000, 0x10001, 0x10002 and 0x10003. auxData[0], the path reference,
// stays 0 from the empty initialiser; a test that wants one writes it afterwards.
ContourSpec setUp(uint8_t type, uint16_t flags, int32_t first) {
    ContourSpec s{};
    s.type = type;
    s.pruneFlag = 1;
    s.flags = flags;
    setContourSpecRect(&s, first, first + 1, first + 2, first + 3);
    s.outlineFlags = 0x1234;
    s.auxData[1] = 17;  // a path number
    s.auxData[2] = 0x8000;
    return s;
}

// The restores (the undo) of each command in order, as the undo of the operation runs them.
template <class Command>
void restoreAll(std::vector<std::unique_ptr<Command>>& commands) {
    // The commands stay in the vector, so a list can be restored, run and restored again; the
    // tests end it with destroyCommandList.
    for (auto& command : commands) command->undoIt();
}

// Adds a single spread and an empty alert log to the undo fixture, with helpers that read and
// write a box's clipping set-up directly, outside undo.
class ContourCommandsTest : public ItemUndoTest {
protected:
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(1);
        AlertLogClear();  // alerts an earlier test raised are not this test's
    }
    void TearDown() override {
        AlertLogClear();
        ItemUndoTest::TearDown();
    }
    // The clipping set-up is the first sizeof(ContourSpec) bytes of pictureState. This returns a
    // copy, so a change to it reaches the box only through setClipping.
    static ContourSpec clipping(PictureBoxItem* box) {
        ContourSpec s;
        std::memcpy(&s, box->pictureState, sizeof s);
        return s;
    }
    // Writes the set-up only. The path itself is a separate handle in the box's parts, so a test
    // that wants a real embedded path must also set pictureBlock.
    static void setClipping(PictureBoxItem* box, const ContourSpec& s) { std::memcpy(box->pictureState, &s, sizeof s); }
    // The box, 100 by 200 points, holding a 40 by 20 point picture, clipped to a path of its
    // own, with a runaround made from the picture's bounds; null when the paste failed.
    static PictureBoxItem* withPaths(PictureBoxItem* box) {
        // The differences give the size: 200 - 100 = 100 points one way and 300 - 100 = 200 the
        // other.
        const int32_t outline[5] = {pts(100), pts(100), pts(200), pts(300), 0};
        std::copy_n(outline, 5, box->outline);
        if (!pasteWhitePicture(box, 40, 20)) return nullptr;
        // The clipping is set after the paste, since pasting a new picture resets the clipping to
        // the box and drops its path.
        setClipping(box, setUp(kContourEmbeddedPath, 0, 0x10000));
        pictureBoxParts(box)->pictureBlock = newOneContourShape(7);
        // Starts from the item's present set-up and changes just the type, so its other values
        // stay as they are. The rebuild comes last because it has to see both the new clipping and
        // the new runaround type.
        ContourSpec runaround = itemRunaroundContour(*box);
        runaround.type = kContourPictureBounds;
        setItemRunaroundContour(*box, runaround);
        rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
        return box;
    }
};

// Works through three rounds on one list: a plain restore, a restore after the path references
// have changed, and a restore after the list has been run once more.
TEST_F(ContourCommandsTest, ACommandListPutsRunaroundAndClippingBackExactly) {
    auto* box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 3));
    ItemObject* plain = put(0, kItemPlain, 4);
    const ContourSpec runaround = setUp(kContourItemShape, 0, 0x30000);
    // Type 2 is saved with flag 0x20 on, so that the restore has a bit to clear; with 0 here the
    // check on the flags below would prove nothing.
    const ContourSpec clip = setUp(kContourPictureBounds, 0x20, 0x50000);
    setItemRunaroundContour(*box, runaround);
    setItemRunaroundContour(*plain, setUp(0, 0, 0x70000));
    setClipping(box, clip);
    ContourCommandList list;
    // The null entry still gets a command, so commands[i] belongs to items[i] throughout.
    list.items = {box, plain, nullptr};
    EXPECT_EQ(buildContourCommands(list), 1);
    ASSERT_EQ(list.commands.size(), 3u);
    EXPECT_TRUE(list.commands[0]->runaround.hasSaved());
    EXPECT_TRUE(list.commands[0]->clipping.hasSaved());
    EXPECT_FALSE(list.commands[1]->clipping.hasSaved()) << "only a picture box has a clipping set-up";
    EXPECT_FALSE(list.commands[2]->runaround.hasSaved()) << "a command for no item does nothing";
    // The operation changes both set-ups; the restores bring them back byte for byte.
    setItemRunaroundContour(*box, setUp(kContourNone, 3, 0x90000));
    // The new values differ from the saved ones in type and rectangle, so a restore that did
    // nothing could not pass.
    setItemRunaroundContour(*plain, setUp(kContourItemShape, 0, 0));
    setClipping(box, setUp(kContourItemShape, 0, 0));
    restoreAll(list.commands);
    EXPECT_EQ(bytesOf(itemRunaroundContour(*box)), bytesOf(runaround));
    EXPECT_EQ(bytesOf(itemRunaroundContour(*plain)), bytesOf(setUp(0, 0, 0x70000)));
    ContourSpec clipWithBit = clip;
    // The saved 0x20 comes back as 0, while type, rectangle and the other fields return as they
    // were.
    clipWithBit.flags = 0;  // a saved type 2 does not follow the item's shape
    EXPECT_EQ(bytesOf(clipping(box)), bytesOf(clipWithBit));
    EXPECT_EQ(undoNestingDepth(), 0);
    destroyCommandList(list.commands);
    EXPECT_TRUE(list.commands.empty());

    // The restores keep the path references the items have now (the path and its number),
    // and put the rest back.
    buildContourCommands(list);
    // The saved references are 0 and 17, the present ones 0x4444 and 23. After the restore, type,
    // flags and rectangle are the saved ones again, but 0x4444 and 23 remain.
    ContourSpec changed = setUp(kContourNone, 3, 0x90000);
    changed.auxData[0] = 0x4444, changed.auxData[1] = 23;
    setItemRunaroundContour(*box, changed);
    setClipping(box, changed);
    restoreAll(list.commands);
    ContourSpec expected = runaround;
    expected.auxData[0] = 0x4444, expected.auxData[1] = 23;
    EXPECT_EQ(bytesOf(itemRunaroundContour(*box)), bytesOf(expected));
    expected = clipWithBit;
    expected.auxData[0] = 0x4444, expected.auxData[1] = 23;
    EXPECT_EQ(bytesOf(clipping(box)), bytesOf(expected));
    setItemRunaroundContour(*box, runaround);
    destroyCommandList(list.commands);

    // Running a list saves each set-up again: its restores then give the newer set-ups.
    buildContourCommands(list);
    // The build saved the original runaround, and the run then saves this changed one over it. The
    // original is put back before the restore, so only the second saving can bring the changed
    // set-up back.
    setItemRunaroundContour(*box, changed);
    runCommandList(list.commands);
    EXPECT_EQ(undoNestingDepth(), 0);
    setItemRunaroundContour(*box, runaround);
    restoreAll(list.commands);
    expected = changed;
    // The references are again those the item holds at the restore, here 0 and 17 from the
    // original set-up, not the 0x4444 and 23 that were saved with the changed one.
    expected.auxData[0] = runaround.auxData[0], expected.auxData[1] = runaround.auxData[1];
    EXPECT_EQ(bytesOf(itemRunaroundContour(*box)), bytesOf(expected));
    destroyCommandList(list.commands);
}

// Each case saves both set-ups subject to the skip bits, changes both, restores, and then checks
// which of them came back.
TEST_F(ContourCommandsTest, SkipBitsSaveOnlyOnePartAndTheFollowsShapeBitTracksTheSavedType) {
    auto* box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 3));
    struct Case {
        const char* what;
        uint32_t options;
        uint8_t savedClipType;
        // runaroundBack and clippingBack say which saved set-ups the restore must return; bit is
        // the follows-shape bit expected on the clipping afterwards, whether or not the clipping
        // was saved.
        bool runaroundBack, clippingBack, bit;
    } cases[] = {
        {"skip the runaround, saved type 5", kContourSkipRunaround, kContourTraced, false, true, true},
        {"skip the runaround, saved type 1", kContourSkipRunaround, kContourItemShape, false, true, true},
        {"skip the clipping", kContourSkipClipping, kContourPictureBounds, true, false, false},
        {"both, saved type 2", 0, kContourPictureBounds, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContourSpec runaround = setUp(kContourItemShape, 0, 0x10000);
        // The flags go in opposite to what a restore must give: type 2 is saved with 0x20 on and
        // comes back with it off, types 5 and 1 the other way round. A plain copy of the saved
        // flags would therefore fail.
        const ContourSpec clip = setUp(c.savedClipType, c.savedClipType == kContourPictureBounds ? 0x21 : 0x01, 0x20000);
        setItemRunaroundContour(*box, runaround);
        setClipping(box, clip);
        ContourCommandList list;
        list.items = {box};
        list.options = c.options;
        buildContourCommands(list);
        const ContourSpec changedRunaround = setUp(kContourNone, 0, 0x40000);
        // This has 0x20 on and bit 1 off. When the clipping is skipped, the box keeps this set-up,
        // apart from the follows-shape bit, which the restore still clears.
        const ContourSpec changedClip = setUp(kContourItemShape, 0x20, 0x40000);
        setItemRunaroundContour(*box, changedRunaround);
        setClipping(box, changedClip);
        restoreAll(list.commands);
        EXPECT_EQ(bytesOf(itemRunaroundContour(*box)), bytesOf(c.runaroundBack ? runaround : changedRunaround));
        const ContourSpec now = clipping(box);
        const uint16_t flags = now.flags;
        EXPECT_EQ(now.type, c.clippingBack ? c.savedClipType : uint8_t(kContourItemShape));
        EXPECT_EQ(bool(flags & kClipFollowsItemShape), c.bit) << "without a saved copy the bit is cleared";
        // Each saved clipping has bit 1 set and the changed one has not, so this bit tells which
        // of the two is on the box.
        EXPECT_EQ(flags & 1, c.clippingBack ? 1 : 0);
        destroyCommandList(list.commands);
    }
}

// confirmRunaroundReset asks once for the whole list. Answers 1 and 2 leave the items untouched; 3
// resets the traced paths at once and returns holders that can undo and redo the reset.
TEST_F(ContourCommandsTest, ResettingATracedRunaroundAsksAndIsRevertedWhole) {
    ItemObject* traced = put(0, kItemPictureBox, 3);
    ItemObject* own = put(0, kItemPlain, 4);
    ContourSpec path = setUp(kContourTraced, 0x5, 0x10000);
    // With the 17 from setUp, the item now has both a path reference and a path number, so the
    // reset has two things to clear.
    path.auxData[0] = 0xABCD;  // the path the item owns
    setItemRunaroundContour(*traced, path);
    traced->flagsWord |= 1;
    setItemRunaroundContour(*own, setUp(kContourNone, 0, 0));
    own->flagsWord |= 1;
    std::vector<std::unique_ptr<RunaroundResetHolder>> made;

    // Items that only follow a clipping path, or have none, ask nothing.
    ContourSpec fromClip = path;
    // The reference 0xABCD is still there, so it is the type that keeps the question from being
    // asked.
    fromClip.type = kContourFromClipping;
    setItemRunaroundContour(*traced, fromClip);
    // The 1 returned here equals the first cancel answer below; the empty alert log is what shows
    // that nothing was asked.
    EXPECT_EQ(confirmRunaroundReset({traced, own}, &made), 1);
    EXPECT_TRUE(AlertLog().empty());
    EXPECT_TRUE(made.empty());
    setItemRunaroundContour(*traced, path);

    // The log is cleared on each pass so that its size counts the alerts of this answer alone: one
    // alert, though the list has two items.
    for (int16_t cancel : {1, 2}) {
        AlertLogClear();
        AlertSetResponder([cancel](const AlertRecord&) { return cancel; });
        EXPECT_EQ(confirmRunaroundReset({traced, own}, &made), cancel);
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].alertId, 540);
        EXPECT_TRUE(made.empty()) << "a cancel makes nothing";
        EXPECT_EQ(bytesOf(itemRunaroundContour(*traced)), bytesOf(path));
    }
    AlertSetResponder([](const AlertRecord&) { return int16_t(3); });
    EXPECT_EQ(confirmRunaroundReset({traced, own}, &made), 3);
    ASSERT_EQ(made.size(), 2u) << "every item of the list has a holder";
    // The reset has already happened when the call returns; the holders are not run first.
    const ContourSpec reset = itemRunaroundContour(*traced);
    EXPECT_EQ(reset.type, kContourItemShape);
    EXPECT_EQ(reset.auxData[0], 0u);
    EXPECT_EQ(reset.auxData[1], 0u) << "both references go";
    // This item keeps its number 17 as well, since the whole set-up is compared.
    EXPECT_EQ(bytesOf(itemRunaroundContour(*own)), bytesOf(setUp(kContourNone, 0, 0))) << "type 0: nothing to reset";
    // These restores bring the references back too, 0xABCD and 17, whereas the restores of the
    // contour commands leave the item's present references in place.
    restoreAll(made);
    EXPECT_EQ(bytesOf(itemRunaroundContour(*traced)), bytesOf(path));
    EXPECT_EQ(bytesOf(itemRunaroundContour(*own)), bytesOf(setUp(kContourNone, 0, 0)));
    // Running the list does the resets again, and they are undone as before.
    runCommandList(made);
    EXPECT_EQ(itemRunaroundContour(*traced).type, kContourItemShape);
    EXPECT_EQ(undoNestingDepth(), 0);
    restoreAll(made);
    EXPECT_EQ(bytesOf(itemRunaroundContour(*traced)), bytesOf(path));
    destroyCommandList(made);
    // A path known only by its number in a store asks too.
    ContourSpec numbered = path;
    // The reference is 0 but the number is still 17, and either one is enough for a traced
    // runaround to be asked about.
    numbered.auxData[0] = 0;
    setItemRunaroundContour(*traced, numbered);
    AlertLogClear();
    AlertSetResponder([](const AlertRecord&) { return int16_t(3); });
    EXPECT_EQ(confirmRunaroundReset({traced}, &made), 3);
    EXPECT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(itemRunaroundContour(*traced).auxData[1], 0u);
    restoreAll(made);
    EXPECT_EQ(bytesOf(itemRunaroundContour(*traced)), bytesOf(numbered));
    destroyCommandList(made);
    // The flags go from 0x5 to 0x1, so only bit 0x4 is lost. Without it the holder, which does its
    // reset on construction, leaves the path alone and saves nothing.
    path.flags = 0x1;
    setItemRunaroundContour(*traced, path);
    RunaroundResetHolder kept(traced);
    EXPECT_EQ(bytesOf(itemRunaroundContour(*traced)), bytesOf(path));
    EXPECT_FALSE(kept.reset.hasSaved());
}

// Settings are copied in two strengths: a single copy with false leaves the content's scale
// behind, and the copy of pairs brings it along for the first box.
TEST_F(ContourCommandsTest, PictureSettingsGoFromBoxToBoxWithACopyOfTheClippingPath) {
    PictureBoxItem* from = putPicture(0, 3);
    PictureBoxItem* to = putPicture(0, 4);
    from->pictureByte1 = 7, from->pictureByte2 = 8;
    // The largest and smallest 32-bit values would show any rounding or narrowing on the way.
    from->pictureFixed1 = 0x7FFFFFFF, from->pictureFixed2 = int32_t(0x80000000);
    // All bits are on in the source and none in the target, so the result is exactly the set of
    // bits copied: 0x00FF + 0x0100 + 0x0400 + 0x1000 + 0x4000 = 0x55FF.
    from->pictureFlags = 0xFFFF;
    to->pictureFlags = 0x0000;
    from->pictureKindByte = 5;
    pictureContentOf(from)->offsetAcross = 0x123456;
    pictureContentOf(from)->offsetDown = -0x10000;
    pictureContentOf(from)->scaleAcross = 0x20000;
    setClipping(from, setUp(kContourEmbeddedPath, 0x20, 0x30000));
    ShapeHandle path = newOneContourShape(5);
    ASSERT_TRUE(path);
    pictureBoxParts(from)->pictureBlock = path;

    copyPictureBoxSettings(from, to, false);
    EXPECT_EQ(to->pictureByte1, 7);
    EXPECT_EQ(to->pictureByte2, 8);
    EXPECT_EQ(to->pictureFixed1, 0x7FFFFFFF);
    EXPECT_EQ(to->pictureFixed2, int32_t(0x80000000));
    EXPECT_EQ(to->pictureFlags, 0x55FF) << "the low byte and bits 8, 10, 12 and 14 only";
    EXPECT_EQ(to->pictureKindByte, 5);
    EXPECT_EQ(pictureContentOf(to)->offsetAcross, 0x123456);
    EXPECT_EQ(pictureContentOf(to)->offsetDown, -0x10000);
    EXPECT_EQ(pictureContentOf(to)->scaleAcross, 0x10000) << "the content's values only for the first box";
    ContourSpec expected = clipping(from);
    // The source's number 17 must not reach the target, which gets a path of its own.
    expected.auxData[1] = 0;  // the source's second handle stays the source's
    EXPECT_EQ(bytesOf(clipping(to)), bytesOf(expected));
    Handle copy = pictureBoxParts(to)->pictureBlock;
    ASSERT_TRUE(copy);
    // Different references with equal bytes mean a real copy. The sizes are asserted equal before
    // memcmp, which would otherwise read past the shorter handle.
    EXPECT_NE(copy.ref(), path.ref());
    ASSERT_EQ(HandleSize(copy), HandleSize(path));
    EXPECT_EQ(std::memcmp(*copy, *path, size_t(HandleSize(path))), 0);
    // The first pair takes the content's values as well, so the scale goes from 0x10000 (100 %) to
    // 0x20000 (200 %).
    copyPictureSettingsOfPairs({{from, to}});
    EXPECT_EQ(pictureContentOf(to)->scaleAcross, 0x20000);
}

// A plain item gives no pairs, while a picture box gives one pair, the source first and the new
// box second.
TEST_F(ContourCommandsTest, ABoxOfItsOwnIsDuplicatedWithItsPictureAndSettings) {
    EXPECT_TRUE(duplicateSharedPictureBoxes(put(0, kItemPlain, 2)).empty());
    PictureBoxItem* box = putPicture(0, 3);
    pictureContentOf(box)->offsetAcross = 0x50000;
    box->pictureByte1 = 9;
    const PictureBoxPairs pairs = duplicateSharedPictureBoxes(box);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, box);
    auto* made = static_cast<PictureBoxItem*>(pairs[0].second);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->itemId, box->itemId);
    EXPECT_EQ(made->pictureByte1, 9);
    PictureContent* content = pictureContentOf(made);
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content, pictureContentOf(box)) << "the new box has its own copy";
    ASSERT_TRUE(content->data);
    EXPECT_EQ(std::memcmp(*content->data, "pixels", 6), 0);
    EXPECT_EQ(content->offsetAcross, 0x50000);
    // The test disposes of the new box itself; destroyItemList also empties the vector, so no
    // pointer to the destroyed box stays in it.
    std::vector<ItemObject*> going = {made};
    destroyItemList(going);
    EXPECT_TRUE(going.empty());
}

TEST_F(ContourCommandsTest, DuplicateGivesTheCopyItsOwnClippingPath) {
    PictureBoxItem* box = putPicture(0, 3);
    setClipping(box, setUp(kContourEmbeddedPath, 0, 0));
    ShapeHandle path = newOneContourShape(5);
    ASSERT_TRUE(path);
    pictureBoxParts(box)->pictureBlock = path;
    // duplicateItem returns only an error code, 0 for success. The copy becomes the current item,
    // and that is how the test finds it.
    storeCurrentItem(box);
    ASSERT_EQ(duplicateItem(box, 1), 0);
    auto* copy = static_cast<PictureBoxItem*>(currentItem());
    ASSERT_NE(copy, box);
    ASSERT_EQ(copy->kind, kItemPictureBox);
    Handle copied = pictureBoxParts(copy)->pictureBlock;
    ASSERT_TRUE(copied) << "the copy clips as its source does";
    EXPECT_NE(copied.ref(), path.ref());
    EXPECT_EQ(HandleSize(copied), HandleSize(path));
    EXPECT_EQ(bytesOf(clipping(copy)), bytesOf(clipping(box)));
}

// Records the boxes whose clipping area a notice asks the views to redraw.
class ClipNoticeListener : public DocumentListener {
public:
    // One entry is added for each notice, so a box told of twice would appear twice and fail an
    // exact comparison.
    std::vector<ItemObject*> boxes;
    void applyNotification(const DocumentNotification& notification) override {
        // A notification of another kind gives null here and is ignored.
        if (const auto* notice = dynamic_cast<const PictureBoxChangedNotice*>(&notification))
            boxes.push_back(notice->box);
    }
};

// The type is reset in each case, but the notice goes out only if there was a path or a path
// number to drop.
TEST_F(ContourCommandsTest, ANewPictureResetsTheClippingToTheBoxAndTellsTheViews) {
    ClipNoticeListener listener;
    // The listener lives on the stack and must be removed before the test returns. Checks between
    // here and the removal should stay EXPECT, because a failing ASSERT would return early and
    // leave a dangling listener registered.
    addDocumentListener(layout(), &listener);
    PictureBoxItem* box = putPicture(0, 3);
    struct Case {
        const char* what;
        uint8_t type;
        bool path;
        int32_t number;
        bool notice;
    } cases[] = {
        {"a saved path", kContourEmbeddedPath, true, 0, true},
        {"only the number of one", kContourTraced, false, -7, true},
        {"type 0 and no path", kContourNone, false, 0, false},
        {"type 2 without a path", kContourPictureBounds, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Putting the picture into the box, or the case before, may have left notices; only those
        // of this reset are to count.
        listener.boxes.clear();
        setClipping(box, setUp(c.type, 0, 0x10000));
        PictureBoxParts* parts = pictureBoxParts(box);
        // The handle is disposed of before a new one is stored, or a path left from an earlier
        // step would make a case without a path send a notice.
        HandleDisposeClear(&parts->pictureBlock);
        if (c.path) parts->pictureBlock = newOneContourShape(5);
        parts->blockNumber = c.number;
        resetClippingAndNotify(box);
        EXPECT_EQ(clipping(box).type, kContourItemShape);
        EXPECT_FALSE(parts->pictureBlock);
        // The condition is read as (path or number) ? 0 : number, which comes to 0 in every case:
        // -7 is cleared to 0, and a number that was 0 stays 0.
        EXPECT_EQ(parts->blockNumber, c.path || c.number ? 0 : c.number);
        EXPECT_EQ(listener.boxes, c.notice ? std::vector<ItemObject*>{box} : std::vector<ItemObject*>{});
    }
    ItemObject* plain = put(0, kItemPlain, 4);
    // An item that is no picture box, and no item at all, are accepted and ignored.
    resetClippingAndNotify(plain);
    resetClippingAndNotify(nullptr);
    EXPECT_EQ(apiPictureDisplayColourInfo(nullptr), 0);
    EXPECT_EQ(apiPictureDisplayColourInfo(plain), 0);
    EXPECT_FALSE(apiPictureBoxIsActive(nullptr));
    apiPictureNoOperation();
    removeDocumentListener(layout(), &listener);
}

TEST_F(ContourCommandsTest, PastingANewPictureDropsTheOldClippingPathAndUndoBringsItBack) {
    auto* box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 3));
    ASSERT_NE(pasteWhitePicture(box, 20, 10), nullptr);
    const ContourSpec clip = setUp(kContourEmbeddedPath, 0, 0x10000);
    setClipping(box, clip);
    ShapeHandle path = newOneContourShape(5);
    ASSERT_TRUE(path);
    pictureBoxParts(box)->pictureBlock = path;
    // The size is noted now because the next paste takes the path off the box.
    const int32_t pathSize = HandleSize(path);
    // Keeps the second paste from joining the first in one undo step, so that undoCommand(1) takes
    // back the second alone.
    breakUndoMerge(1);
    ASSERT_NE(pasteWhitePicture(box, 30, 40), nullptr);
    EXPECT_EQ(clipping(box).type, kContourItemShape);
    EXPECT_FALSE(pictureBoxParts(box)->pictureBlock);
    undoCommand(1);
    EXPECT_EQ(clipping(box).type, kContourEmbeddedPath);
    Handle back = pictureBoxParts(box)->pictureBlock;
    ASSERT_TRUE(back) << "undo gives the path back";
    EXPECT_EQ(HandleSize(back), pathSize);
}

// The runaround is made from the picture's bounds, so its width shows whether undo rebuilt it for
// the old scale or left it at the fitted size.
TEST_F(ContourCommandsTest, UndoingAFitBringsBackTheRunaroundOfThePictureWhereItWas) {
    auto* box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 3));
    const int32_t outline[5] = {pts(100), pts(100), pts(200), pts(300), 0};
    std::copy_n(outline, 5, box->outline);
    ASSERT_NE(pasteWhitePicture(box, 40, 20), nullptr);
    ContourSpec runaround = itemRunaroundContour(*box);
    runaround.type = kContourPictureBounds;
    setItemRunaroundContour(*box, runaround);
    rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
    auto wrapWidth = [&] {
        RunaroundRequest request;
        request.item = box;
        request.wanted = kRegionFlagShape;
        RegionRef wrap = itemRunaroundRegion(request);
        // Any other kind of region has no shape to measure; -1 then fails the lower limit of 40
        // points below.
        if (wrap.kind != kRegionShape) return Fixed(-1);
        FixedRect b;
        shapeBounds(regionRefShape(wrap), &b);
        // The region is disposed of only after its bounds have been copied out of its shape.
        disposeRegionRef(&wrap);
        return Fixed(b.right - b.left);
    };
    const Fixed before = wrapWidth();
    EXPECT_GE(before, pts(40)) << "the picture's 40 points and the runaround's outsets";
    EXPECT_LT(before, pts(50));
    breakUndoMerge(1);
    // The box is 200 by 100 points and the picture 40 by 20, so both directions give a factor of 5
    // and the fitted picture is 200 points wide.
    ASSERT_EQ(fitPictureAndBox(box, kFitProportional, true), 0);
    EXPECT_GT(wrapWidth(), pts(190)) << "the fitted picture at 500 %";
    undoCommand(1);
    EXPECT_EQ(pictureContentOf(box)->scaleAcross, 0x10000);
    EXPECT_NEAR(wrapWidth(), before, pts(1)) << "the wrap follows the picture back";
}

}  // namespace

namespace {

// The bytes a handle holds (empty for none).
std::vector<uint8_t> handleBytes(Handle h) {
    // No handle and a handle of size 0 both give an empty vector, so a test that needs a path must
    // check for it separately.
    if (!h) return {};
    const int32_t size = HandleSize(h);
    const auto* p = static_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(p, p + size);
}

// The box's clipping path and runaround path, as bytes, with the two set-ups.
struct PathState {
    std::vector<uint8_t> clipPath, runaroundPath, clipSetup, runaroundSetup;
    // The defaulted comparison covers all four vectors, and != follows from it, which ASSERT_NE
    // relies on.
    bool operator==(const PathState&) const = default;
};

}  // namespace

// Undo and redo of a paste, a fit and a duplicate, ten times over: each undo gives back
// the paths the box had before, byte for byte, and each redo the paths it had after.
TEST_F(ContourCommandsTest, TenUndoRedoCyclesOfPasteFitAndDuplicateKeepThePathsBytes) {
    PictureBoxItem* box = withPaths(static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 3)));
    ASSERT_TRUE(box && pictureBoxParts(box)->pictureBlock);
    auto state = [](PictureBoxItem* b) {
        PathState s;
        s.clipPath = handleBytes(pictureBoxParts(b)->pictureBlock);
        s.runaroundPath = handleBytes(runaroundPathOfItem(b));
        s.clipSetup = bytesOf(clipping(b));
        s.runaroundSetup = bytesOf(itemRunaroundContour(*b));
        // The path references differ from copy to copy; the bytes they hold must not.
        s.clipSetup.erase(s.clipSetup.begin() + 24, s.clipSetup.begin() + 28);
        // Four bytes, at offsets 24 to 27, are cut from each set-up. The offsets are fixed
        // numbers, so they must be changed if the reference moves within ContourSpec.
        s.runaroundSetup.erase(s.runaroundSetup.begin() + 24, s.runaroundSetup.begin() + 28);
        return s;
    };
    // Ten undos and redos, each followed by its check.
    auto cycles = [](const std::function<void()>& undone, const std::function<void()>& redone) {
        // Each cycle ends with a redo, so the box is left as the step made it and the next step
        // builds on that. An ASSERT that fails in a callback leaves only the callback; the
        // remaining cycles still run.
        for (int cycle = 0; cycle < 10; ++cycle) {
            SCOPED_TRACE(cycle);
            undoCommand(1);
            undone();
            redoCommand();
            redone();
        }
    };
    // The steps run in this order on the same box, so the paste starts from the fitted box.
    struct Step {
        const char* what;
        std::function<void()> run;
    } steps[] = {
        {"fit", [&] { ASSERT_EQ(fitPictureAndBox(box, kFitProportional, true), 0); }},
        {"paste", [&] { ASSERT_NE(pasteWhitePicture(box, 30, 50), nullptr); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const PathState before = state(box);
        breakUndoMerge(1);
        step.run();
        const PathState after = state(box);
        // With an empty path the byte comparisons below would hold without proving anything about
        // the runaround.
        ASSERT_FALSE(before.runaroundPath.empty());
        ASSERT_NE(before, after) << "the step changes a path";
        cycles([&] { ASSERT_EQ(state(box), before); }, [&] { ASSERT_EQ(state(box), after); });
    }
    // Duplicate: the copy clips and wraps as the box does; undo takes it away, redo brings
    // it back with the same bytes.
    setClipping(box, setUp(kContourEmbeddedPath, 0, 0x10000));
    // The paste step reset the clipping, so the box needs a path again before it is duplicated;
    // the set-up alone holds only the type.
    pictureBoxParts(box)->pictureBlock = newOneContourShape(6);
    const PathState source = state(box);
    storeCurrentItem(box);
    breakUndoMerge(1);
    ASSERT_EQ(duplicateItem(box, 1), 0);
    auto* copy = static_cast<PictureBoxItem*>(currentItem());
    ASSERT_NE(copy, box);
    EXPECT_EQ(state(copy), source);
    // The copy is looked up on the spread each time, since the pointer from before the undo need
    // not be valid once the copy has gone and come back.
    auto copies = [&] {
        std::vector<PictureBoxItem*> out;
        for (ItemObject* i : spreadItemsInOrder(spread(0)))
            if (i != box && i->kind == kItemPictureBox) out.push_back(static_cast<PictureBoxItem*>(i));
        return out;
    };
    cycles(
        [&] {
            ASSERT_EQ(state(box), source);
            ASSERT_TRUE(copies().empty());
        },
        [&] {
            ASSERT_EQ(state(box), source);
            ASSERT_EQ(copies().size(), 1u) << "redo brings the copy back";
            ASSERT_EQ(state(copies()[0]), source);
        });
}

// A picture box copied into another document, with a clipping path and a runaround path
// of its own and without them: the copy has its own copies of both, which stay when the
// source goes.
TEST_F(ContourCommandsTest, ACopyIntoAnotherDocumentHasItsOwnClippingAndRunaroundPaths) {
    DocumentRecord& other = record(b_);
    // Gives the second document one spread by hand: room for one pointer, the spread stored in it,
    // and a count of 1 to match.
    HandleSetSize(other.spreads, int32_t(sizeof(ItemObject*)));
    auto* there = new SpreadRecord(other.documentId);
    setSpreadPages(*there, 1, 0, 0x10000);
    HandleAs<ItemObject*>(other.spreads)[0] = there;
    other.settings.documentSpreadCount = 1;
    // This variable hides the fixture's helper of the same name, hence the this-> in the call
    // below.
    for (const bool withPaths : {true, false}) {
        SCOPED_TRACE(withPaths ? "with paths" : "without paths");
        auto* box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, withPaths ? 11 : 12));
        if (withPaths) ASSERT_TRUE(this->withPaths(box) && runaroundPathOfItem(box));
        else ASSERT_NE(pasteWhitePicture(box, 40, 20), nullptr);
        // The bytes are taken while the source still exists, for comparison after it has been
        // destroyed.
        const std::vector<uint8_t> clipBytes = handleBytes(pictureBoxParts(box)->pictureBlock);
        const std::vector<uint8_t> wrapBytes = handleBytes(runaroundPathOfItem(box));
        ItemObject* made = nullptr;
        ASSERT_EQ(copyItemToDocument(layoutId(), box, other.documentId, there, &made, 1, 1), 0);
        auto* copy = static_cast<PictureBoxItem*>(made);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(bytesOf(clipping(copy)), bytesOf(clipping(box)));
        const Handle copyClip = pictureBoxParts(copy)->pictureBlock;
        const Handle copyWrap = runaroundPathOfItem(copy);
        EXPECT_EQ(bool(copyClip), withPaths);
        EXPECT_EQ(bool(copyWrap), withPaths);
        if (withPaths) {
            EXPECT_NE(copyClip.ref(), pictureBoxParts(box)->pictureBlock.ref());
            EXPECT_NE(copyWrap.ref(), runaroundPathOfItem(box).ref()) << "the copy's own runaround path";
            EXPECT_EQ(copy->ownedRunaroundPath.ref(), copyWrap.ref());
        }
        // If the copy shared a handle with the source, the path would go here and the two
        // comparisons after it would fail.
        destroyItem(box);
        EXPECT_EQ(handleBytes(pictureBoxParts(copy)->pictureBlock), clipBytes);
        EXPECT_EQ(handleBytes(runaroundPathOfItem(copy)), wrapBytes);
    }
}

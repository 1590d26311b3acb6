// Clear, Cut and the copy of box contents: the picture of a box cut and pasted through
// the in-process clipboard, undone and redone; a module's veto that leaves the clipboard
// and the undo history alone; clipboard records whose lengths do not fit; the item tool's
// cut into the scrap document; locks.
#include "undo/box_contents.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "geometry/shape_boolean.h"
#include "items/current_item.h"
#include "items/item_geometry.h"
#include "items/line_frame_geometry.h"
#include "items/ole_object_record.h"
#include "pictures/boxes/picture_import.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "document/document_listener.h"
#include "document/item_notification.h"
#include "document/startup_stage.h"
#include "fileformat/handle_guard.h"
#include "toolbox/compound_file.h"
#include "toolbox/ole_clipboard.h"
#include "items/item_geometry_services.h"
#include "items/picture_content.h"
#include "items/item_anchoring.h"
#include "items/item_runaround_update.h"
#include "items/item_delete.h"
#include "items/item_stories.h"
#include "text/stories/format_records.h"
#include "document/document_operations.h"
#include "items/picture_box_item.h"
#include "items/text_box_item.h"
#include "text/composition/line_state.h"
#include "text/editing/text_selection.h"
#include "text/stories/text_buffer.h"
#include "undo/item_snapshot.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/clipboard.h"
#include "undo/picture_clipboard_record.h"
#include "undo/text_changes.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

class BoxContentsTest : public ItemUndoTest {
protected:
    void SetUp() override {
        ItemUndoTest::SetUp();
        ClipboardReset();
        makeSpreads(1);
        put(0, kItemPlain, 10);
        PictureBoxItem* box = putPicture(0, 60);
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
    const auto scrapItem = [&scrap] {
        const ItemObject* spread = HandleAs<ItemObject*>(scrap.spreads)[0];
        return spread ? static_cast<const SpreadRecord*>(spread)->firstItem : nullptr;
    };
    ItemObject* held = scrapItem();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->rotation, 10 * 0x10000);
    expectUndoRedoCycles(before);
    clearScrapItemOfDocument();
    EXPECT_EQ(scrapItem(), nullptr);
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

// A new frame width: a frozen box keeps its outer edge (the frame lies outside the outline,
// which is inset by the frame's growth), a free one keeps its outline; either way the
// picture, when it may move, keeps its place on the page, and one undo puts back all.
TEST_F(BoxContentsTest, ANewFrameWidthKeepsAFrozenBoxsEdgeAndThePicture) {
    struct Case {
        const char* why;
        bool frozen;
        Fixed from, width;
        bool locked;  // the picture's registry refuses changes
        int32_t answer;
        Fixed top, left;     // of the outline afterwards
        Fixed across, down;  // the picture's offsets afterwards
    };
    const Case cases[] = {
        {"a wider frame insets a frozen outline; the picture stays", true, 0, 4 << 16, false, 0, 14 << 16, 14 << 16,
         3 << 16, 1 << 16},
        {"a narrower one outsets it", true, 6 << 16, 2 << 16, false, 0, 6 << 16, 6 << 16, 11 << 16, 9 << 16},
        {"a locked picture moves with the outline", true, 0, 4 << 16, true, 0, 14 << 16, 14 << 16, 7 << 16, 5 << 16},
        {"a frame that fills a frozen box is refused", true, 0, 60 << 16, false, 42, 10 << 16, 10 << 16, 7 << 16,
         5 << 16},
        {"a box that is not frozen keeps its outline and picture", false, 0, 4 << 16, false, 0, 10 << 16, 10 << 16,
         7 << 16, 5 << 16},
        {"the widest frame on a free box", false, 1 << 16, kMaxLineWidth, false, 0, 10 << 16, 10 << 16, 7 << 16,
         5 << 16},
        {"beyond the widest is refused", false, 0, kMaxLineWidth + 1, false, paramErr, 10 << 16, 10 << 16, 7 << 16,
         5 << 16},
        {"a negative width is refused", true, 0, -1, false, paramErr, 10 << 16, 10 << 16, 7 << 16, 5 << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PictureBoxItem* pictureBox = box(60);
        const int32_t square[5] = {10 << 16, 10 << 16, 110 << 16, 110 << 16, 0};
        std::copy_n(square, 5, pictureBox->outline);
        pictureBox->rotation = 0;
        pictureBox->frozen = c.frozen;
        pictureBox->geometry.words[0] = c.from;
        PictureContent* picture = pictureContentOf(pictureBox);
        ASSERT_NE(picture, nullptr);
        picture->offsetAcross = 7 << 16;
        picture->offsetDown = 5 << 16;
        picture->registry.setLocked(c.locked);
        FixedRect edge;
        ItemGetBounds(pictureBox, &edge);
        const std::string before = serialise();
        breakUndoMerge(1);

        EXPECT_EQ(setItemFrameWidth(pictureBox, c.width), c.answer);
        EXPECT_EQ(pictureBox->geometry.words[0], c.answer == 0 ? c.width : c.from);
        EXPECT_EQ(pictureBox->outline[0], c.top);
        EXPECT_EQ(pictureBox->outline[1], c.left);
        EXPECT_EQ(pictureBox->outline[2], (110 << 16) - (c.top - (10 << 16)));
        EXPECT_EQ(picture->offsetAcross, c.across);
        EXPECT_EQ(picture->offsetDown, c.down);
        if (c.frozen) {
            FixedRect now;
            ItemGetBounds(pictureBox, &now);
            EXPECT_EQ(now, edge) << "the outer edge stays";
        }
        if (c.answer == 0) {
            // The picture's place on the page: the outline's corner plus its offsets.
            if (!c.locked) {
                EXPECT_EQ(pictureBox->outline[1] + picture->offsetAcross, (10 << 16) + (7 << 16));
                EXPECT_EQ(pictureBox->outline[0] + picture->offsetDown, (10 << 16) + (5 << 16));
            }
            expectUndoRedoCycles(before);
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
            EXPECT_EQ(serialise(), before) << "undo puts back the width, the outline and the offsets";
        } else {
            EXPECT_EQ(serialise(), before);
        }
        // Undo and redo put copies of the box back: the picture is found again.
        pictureContentOf(box(60))->registry.setLocked(false);
    }
    EXPECT_EQ(setItemFrameWidth(nullptr, 0), 4);
}

// A frozen free shape is inset as a whole; its outer edge stays too.
TEST_F(BoxContentsTest, ANewFrameWidthInsetsAFrozenFreeShape) {
    ItemObject* shaped = item(61);
    shaped->rotation = 0;
    shaped->frozen = 1;
    ShapeHandle shape = newRectShape(FixedRect{10 << 16, 10 << 16, 110 << 16, 110 << 16});
    shaped->outline[0] = static_cast<int32_t>(shape.ref());
    shaped->shapeCode = 10;
    ASSERT_EQ(setItemFrameWidth(shaped, 4 << 16), 0);
    FixedRect r;
    itemBounds(*shaped, &r);
    EXPECT_EQ(r, (FixedRect{14 << 16, 14 << 16, 106 << 16, 106 << 16}));
}

}  // namespace

// The text paths: Cut puts the selected text on the clipboard and takes it out, Clear
// takes it out, clearing the box's contents empties it; each undoes and redoes, and a
// locked story answers 13 and records nothing.
class TextContentsTest : public BoxContentsTest {
protected:
    void SetUp() override {
        BoxContentsTest::SetUp();
        box_ = put(0, kItemTextBox, 70);
        TextAttributeTables* tables = documentTextAttributeTables(layout());
        story_ = storyOf(tables->createStory(false, kReasonBoxChain, box_, nullptr));
        ASSERT_NE(story_, nullptr);
        suspendUndo(1);
        const std::u16string text = u"hello world";
        story_->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        suspendUndo(0);
        pendingTool = kContentTool;
        storeCurrentItem(box_);
    }
    std::u16string text() const {
        std::u16string out(size_t(story_->characterCount()), u'\0');
        copyStoryText(story_->buffer(), 0, story_->characterCount(), reinterpret_cast<uint16_t*>(out.data()));
        return out;
    }
    void select(int32_t from, int32_t to) {
        story_->buffer()->registry()->setSelection(story_->buffer(), from, to, false);
    }
    // A new item anchored in the box's text by an anchor character at position 5.
    ItemObject* anchorAtFive(int32_t id) {
        ItemObject* anchored = put(0, kItemPlain, id);
        // The anchor character goes into the text with the item.
        suspendUndo(1);
        const int32_t result = anchorItemInText(box_, anchored, 5, false);
        suspendUndo(0);
        return result != 0 || anchored->anchorNumber == 0 ? nullptr : anchored;
    }
    ItemObject* box_ = nullptr;
    Story* story_ = nullptr;
};

TEST_F(TextContentsTest, CutClearAndClearContentsOfTextUndoAndRedo) {
    struct Case {
        int32_t (*command)(ItemObject*);
        std::u16string after;
        const char16_t* clipboard;  // null: the clipboard is left alone
        const char* why;
    };
    const Case cases[] = {
        {[](ItemObject*) { return cutSelection(false, 0); }, u"hello", u" world", "cut"},
        {[](ItemObject*) { return deleteSelection(false, 0); }, u"hello", nullptr, "clear"},
        {[](ItemObject* box) { return clearBoxContents(box, nullptr); }, u"", nullptr, "clear the box's contents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ClipboardReset();
        select(5, 11);
        breakUndoMerge(1);
        ASSERT_EQ(c.command(box_), 0);
        EXPECT_EQ(text(), c.after);
        Handle clip = GetClipboardData(kClipUnicodeText);
        if (c.clipboard) {
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(*clip)), c.clipboard);
        } else {
            EXPECT_EQ(clip, nullptr);
        }
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
            EXPECT_EQ(text(), u"hello world");
            ASSERT_TRUE(history(a_).redoSteps(1));
            EXPECT_EQ(text(), c.after);
        }
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        ASSERT_EQ(text(), u"hello world");
    }
}

// An anchored item deleted with its anchor: the anchor character leaves the text (the
// selection behind it moves back) and the host counts one item less; undo brings the
// item, its anchor number and its anchor character back, redo takes them out again.
TEST_F(TextContentsTest, AnAnchoredItemPutsItsAnchorCharacterIntoTheText) {
    struct Case {
        int32_t position, selectionStart, selectionEnd;
        std::u16string before, after;  // around the anchor
        int32_t caret;                 // -1: the selection stays where it was
        const char* why;
    } const cases[] = {
        {5, 0, 0, u"hello", u" world", -1, "at a position"},
        {-1, 6, 11, u"hello ", u"", 7, "in place of the selection, the caret after it"},
        {-1, 2, 2, u"he", u"llo world", 3, "at the caret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        select(c.selectionStart, c.selectionEnd);
        const uint32_t typingClass = story_->typingAttributes().values16[3];
        ItemObject* anchored = put(0, kItemPlain, 71);
        ASSERT_EQ(anchorItemInText(box_, anchored, c.position, false), 0);
        const int16_t number = anchored->anchorNumber;
        EXPECT_EQ(text(), c.before + std::u16string(1, char16_t(number)) + c.after);
        const int32_t at = int32_t(c.before.size());
        EXPECT_EQ(anchorNumberAt(story_, at), number);
        EXPECT_EQ(anchorPositionInStory(story_, anchored), at);
        EXPECT_EQ(anchorNumberAt(story_, at + 1), 0) << "the text after it is no anchor";
        EXPECT_EQ(story_->typingAttributes().values16[3], typingClass) << "typing goes on as it was";
        if (c.caret >= 0) {
            EXPECT_EQ(story_->selectionStart(), c.caret);
            EXPECT_EQ(story_->selectionEnd(), c.caret);
        }
    }
}

// Redrawing the current item after a change, when it is anchored in text: its anchor is
// selected in the host's story; once the host's text was asked to flow again (a change
// that reaches text wrap) the item is deselected; a change of its colour alone leaves it
// current. A change made while a composition runs redraws nothing.
TEST_F(TextContentsTest, RedrawingAnAnchoredCurrentItemFollowsItsHostText) {
    ItemObject* anchored = anchorAtFive(71);
    ASSERT_NE(anchored, nullptr);
    pendingTool = 0;
    struct Case {
        int32_t event;
        bool given;  // the area it covered before the change
        int16_t flush;
        bool stillCurrent;
        int32_t selectionStart, selectionEnd;
        const char* why;
    } const cases[] = {
        {kItemCompositionEvent, false, 1, true, 5, 6, "colour only: the anchor is selected, the item stays"},
        {kItemChangedEvent, true, 1, false, 5, 6, "resized: its host's text flows again, it is deselected"},
        {kItemChangedEvent, true, 0, true, 0, 0, "without flush nothing follows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        select(0, 0);
        anchored->anchorReflowMark = 0;
        storeCurrentItem(anchored);
        RegionRef before = c.given ? itemChangeArea(anchored) : RegionRef{};
        redrawItem(anchored, c.event, c.given ? &before : nullptr, c.flush, 0, 0, 0);
        disposeRegionRef(&before);
        EXPECT_EQ(currentItem() == anchored, c.stillCurrent);
        EXPECT_EQ(story_->selectionStart(), c.selectionStart);
        EXPECT_EQ(story_->selectionEnd(), c.selectionEnd);
    }
    // A flow redrawn earlier, while the item was not current or without a flush, or one
    // an undo asked for without a redraw, does not take the item away at a later change
    // of its colour.
    struct Earlier {
        ItemObject* current;
        int16_t flush;
        bool redrawn;
        const char* why;
    } const earlier[] = {
        {box_, 1, true, "changed while another item was current"},
        {anchored, 0, true, "changed without a flush"},
        {anchored, 1, false, "its host's text flowed without a redraw"},
    };
    for (const Earlier& e : earlier) {
        SCOPED_TRACE(e.why);
        storeCurrentItem(e.current);
        RegionRef before = itemChangeArea(anchored);
        if (e.redrawn) {
            redrawItem(anchored, kItemChangedEvent, &before, e.flush, 0, 0, 0);
            EXPECT_EQ(anchored->anchorReflowMark, 0) << "cleared once redrawn";
        } else {
            updateItemRunaround(anchored, &before, 1, 0, 0);
        }
        disposeRegionRef(&before);
        storeCurrentItem(anchored);
        redrawItem(anchored, kItemCompositionEvent, nullptr, 1, 0, 0, 0);
        EXPECT_EQ(currentItem(), anchored);
        EXPECT_EQ(anchored->anchorReflowMark, 0);
    }
    // Not anchored, or no current item: nothing to follow.
    storeCurrentItem(box_);
    EXPECT_FALSE(reselectAnchoredCurrentItem(nullptr, true));
    storeCurrentItem(nullptr);
    EXPECT_FALSE(reselectAnchoredCurrentItem(nullptr, true));
    // During a composition the redraw is left to it: the item stays current.
    storeCurrentItem(anchored);
    select(0, 0);
    ++compositionDepth;
    redrawItem(anchored, kItemChangedEvent, nullptr, 1, 0, 0, 0);
    --compositionDepth;
    EXPECT_EQ(currentItem(), anchored);
    EXPECT_EQ(story_->selectionStart(), 0);
}

// A host whose text no longer holds the item's anchor (the character taken out behind
// the item's back) gives the follow step nothing to select: the host's selection stays
// where the user left it and the item stays current, whether the step runs on its own or
// from a redraw that asked the text to flow again.
TEST_F(TextContentsTest, AnAnchoredCurrentItemWhoseAnchorIsMissingLeavesTheHostSelection) {
    ItemObject* anchored = anchorAtFive(71);
    ASSERT_NE(anchored, nullptr);
    pendingTool = 0;
    suspendUndo(1);
    story_->deleteText(5, 1);
    suspendUndo(0);
    ASSERT_NE(anchorNumberAt(story_, 5), anchored->anchorNumber);
    for (const bool viaRedraw : {false, true}) {
        SCOPED_TRACE(viaRedraw ? "from a redraw" : "on its own");
        select(1, 2);
        storeCurrentItem(anchored);
        anchored->anchorReflowMark = 1;
        if (viaRedraw) {
            RegionRef before = itemChangeArea(anchored);
            redrawItem(anchored, kItemChangedEvent, &before, 1, 0, 0, 0);
            disposeRegionRef(&before);
        } else {
            EXPECT_FALSE(reselectAnchoredCurrentItem(nullptr, true));
        }
        EXPECT_EQ(currentItem(), anchored);
        EXPECT_EQ(anchored->anchorReflowMark, 0);
        EXPECT_EQ(story_->selectionStart(), 1);
        EXPECT_EQ(story_->selectionEnd(), 2);
    }
}

// A change of an item anchored in text redraws its own area only when it is an anchored
// group in a layout of format revision 13 or later; a lone anchored item and the groups
// of older layouts leave it to their host's text.
TEST_F(TextContentsTest, AnAnchoredGroupRedrawsItsAreaFromFormatRevision13) {
    class Regions : public DocumentListener {
    public:
        void itemRegionChanged(ItemObject*, const RegionRef*, int32_t) override { ++count; }
        int count = 0;
    } listener;
    GroupItem* group = putGroup(0, 80, {81});
    ItemObject* lone = put(0, kItemPlain, 82);
    suspendUndo(1);
    ASSERT_EQ(anchorItemInText(box_, group, 5, false), 0);
    ASSERT_EQ(anchorItemInText(box_, lone, 3, false), 0);
    suspendUndo(0);
    ASSERT_NE(group->anchorNumber, 0);
    ASSERT_NE(lone->anchorNumber, 0);
    const int16_t stage = startupStage;
    startupStage = kStartupFinished;
    const int16_t revision = layout().settings.formatRevision;
    addDocumentListener(layout(), &listener);
    struct Case {
        ItemObject* item;
        int16_t revision;
        int redrawn;
        const char* why;
    } const cases[] = {
        {group, 13, 1, "an anchored group, revision 13"},
        {group, 12, 0, "the same in a layout of revision 12"},
        {lone, 13, 0, "an anchored item of its own"},
        {item(81), 12, 1, "a member is not itself anchored: redrawn in any revision"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        layout().settings.formatRevision = c.revision;
        listener.count = 0;
        RegionRef before = itemChangeArea(c.item);
        updateItemRunaround(c.item, &before, 0, 0, 0);
        disposeRegionRef(&before);
        EXPECT_EQ(listener.count, c.redrawn);
    }
    removeDocumentListener(layout(), &listener);
    layout().settings.formatRevision = revision;
    startupStage = stage;
}

// An anchored current item brought back by undo follows its host's text: its anchor is
// selected there and it stays current; a current item that is not anchored keeps the
// host's selection as it was.
TEST_F(TextContentsTest, AnAnchoredCurrentItemBroughtBackByUndoFollowsItsHostText) {
    ItemObject* anchored = anchorAtFive(71);
    ASSERT_NE(anchored, nullptr);
    put(0, kItemPlain, 72);
    pendingTool = 0;
    struct Case {
        int32_t id;
        int32_t selectionStart, selectionEnd;
        const char* why;
    } const cases[] = {
        {71, 5, 6, "anchored: its anchor character is selected"},
        {72, 1, 2, "not anchored: the host's selection stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        select(1, 2);
        SpreadItemSnapshot snapshot(item(c.id), 0, false);
        snapshot.capture();
        storeCurrentItem(item(c.id));
        ItemObject* back = snapshot.restore(false, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(currentItem(), item(c.id)) << "the restored item is current again";
        EXPECT_EQ(back->anchorReflowMark, 0);
        EXPECT_EQ(story_->selectionStart(), c.selectionStart);
        EXPECT_EQ(story_->selectionEnd(), c.selectionEnd);
    }
}

// An anchored text box edited with the content tool and deselected once its host's text
// flowed: the host's story, whose selection now holds the anchor, is shown again and the
// caret is off.
TEST_F(TextContentsTest, DeselectingAnAnchoredTextBoxShowsItsHostSelection) {
    ItemObject* anchored = put(0, kItemTextBox, 73);
    suspendUndo(1);
    ASSERT_EQ(anchorItemInText(box_, anchored, 5, false), 0);
    suspendUndo(0);
    ASSERT_NE(anchored->anchorNumber, 0);
    pendingTool = kContentTool;
    storeCurrentItem(anchored);
    select(0, 0);
    hideTextSelection(box_);
    ASSERT_TRUE(textSelectionHidden(story_));
    anchored->anchorReflowMark = 1;
    EXPECT_TRUE(reselectAnchoredCurrentItem(nullptr, true));
    EXPECT_EQ(currentItem(), nullptr);
    EXPECT_FALSE(textSelectionHidden(story_)) << "the host's story is shown";
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    EXPECT_EQ(story_->selectionStart(), 5);
    EXPECT_EQ(story_->selectionEnd(), 6);
}

TEST_F(TextContentsTest, UndoingAnAnchoringTakesTheAnchorCharacterOutAndRedoPutsItBack) {
    ItemObject* anchored = put(0, kItemPlain, 71);
    const std::u16string plain = text();
    breakUndoMerge(1);
    ASSERT_EQ(anchorItemInText(box_, anchored, 5, true), 0);
    const int16_t number = anchored->anchorNumber;
    const std::u16string anchoredText = text();
    ASSERT_EQ(anchoredText.size(), plain.size() + 1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(text(), plain);
        ASSERT_NE(item(71), nullptr);
        EXPECT_EQ(item(71)->anchorNumber, 0);
        EXPECT_EQ(box_->anchoredCount, 0);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(text(), anchoredText);
        EXPECT_EQ(item(71)->anchorNumber, number);
        EXPECT_EQ(anchorNumberAt(story_, 5), number);
        EXPECT_EQ(box_->anchoredCount, 1);
    }
}

TEST_F(TextContentsTest, DeletingAnAnchoredItemTakesItsAnchorOutOfTheTextAndUndoPutsItBack) {
    ItemObject* anchored = anchorAtFive(71);
    ASSERT_NE(anchored, nullptr);
    const int16_t number = anchored->anchorNumber;
    const std::u16string anchoredText = u"hello" + std::u16string(1, char16_t(number)) + u" world";
    ASSERT_EQ(text(), anchoredText);
    const std::string stacked = order(0);
    ASSERT_NE(stacked.find("71 70"), std::string::npos) << stacked;
    const std::string before = serialise();
    select(8, 10);

    breakUndoMerge(1);
    deleteItemRemovingAnchor(anchored);
    EXPECT_EQ(item(71), nullptr);
    EXPECT_EQ(text(), u"hello world");
    EXPECT_EQ(box_->anchoredCount, 0);
    EXPECT_EQ(story_->selectionStart(), 7);
    EXPECT_EQ(story_->selectionEnd(), 9);

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        ASSERT_NE(item(71), nullptr);
        EXPECT_EQ(text(), anchoredText);
        EXPECT_EQ(anchorNumberAt(story_, 5), number) << "the character is an anchor again";
        EXPECT_EQ(item(71)->anchorNumber, number);
        EXPECT_EQ(anchorPositionInStory(story_, item(71)), 5);
        EXPECT_EQ(box_->anchoredCount, 1);
        EXPECT_EQ(order(0), stacked) << "the item stands before its host again";
        EXPECT_EQ(serialise(), before);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(item(71), nullptr);
        EXPECT_EQ(text(), u"hello world");
        EXPECT_EQ(box_->anchoredCount, 0);
    }
}

// A deletion that leaves the anchor character in the text (the item layer's own) is
// undone and redone without touching the text.
TEST_F(TextContentsTest, RedoingADeletionThatLeftTheAnchorLeavesTheText) {
    ItemObject* anchored = anchorAtFive(71);
    ASSERT_NE(anchored, nullptr);
    const std::u16string anchoredText = text();
    breakUndoMerge(1);
    ASSERT_EQ(deleteAnchoredItem(anchored), 0);
    ASSERT_EQ(item(71), nullptr);
    ASSERT_EQ(text(), anchoredText);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_NE(item(71), nullptr);
        EXPECT_EQ(text(), anchoredText);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(item(71), nullptr);
        EXPECT_EQ(text(), anchoredText);
    }
}

// The anchor of a deleted item lay in the chain's first box; by the time the deletion is
// undone the text has moved on, and the second box shows the anchor: the item comes back
// in that box's run, counted there.
TEST_F(TextContentsTest, AnUndoneAnchorComesBackBeforeTheBoxThatShowsItNow) {
    ItemObject* second = put(0, kItemTextBox, 72);
    documentTextAttributeTables(layout())->linkItem(second, story_->ref());
    box_->nextBox = second;
    second->previousBox = box_;
    ItemObject* anchored = anchorAtFive(71);
    ASSERT_NE(anchored, nullptr);
    ASSERT_EQ(box_->anchoredCount, 1);
    breakUndoMerge(1);
    deleteItemRemovingAnchor(anchored);
    ASSERT_EQ(item(71), nullptr);

    // The first box now shows three characters, the second the rest.
    const int32_t starts[2] = {0, 3};
    const int32_t counts[2] = {3, 9};
    ItemObject* chain[2] = {box_, second};
    for (int i = 0; i < 2; ++i) {
        LineItemList& lines = asTextBox(chain[i])->lines;
        lines.reset();
        lines.settingWord = starts[i];
        lines.state = 1;
        LineRecord line;
        line.length = counts[i];
        lines.appendLine(line);
        LineRecord end;
        end.position = counts[i];
        end.kind = lineKindBoxEnd;
        lines.appendLine(end);
    }
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    ASSERT_NE(item(71), nullptr);
    EXPECT_EQ(anchorPositionInStory(story_, item(71)), 5);
    EXPECT_EQ(box_->anchoredCount, 0);
    EXPECT_EQ(second->anchoredCount, 1);
    EXPECT_EQ(item(71)->next, second) << "the item stands in the second box's run";
    box_->nextBox = nullptr;
    second->previousBox = nullptr;
}

TEST_F(TextContentsTest, ALockedStoryAnswers13AndRecordsNothing) {
    select(0, 5);
    story_->buffer()->listeners().setLocked(true);
    story_->listeners().setLocked(true);
    ASSERT_TRUE(story_->isLocked());
    const bool couldUndo = canUndo();
    breakUndoMerge(1);
    EXPECT_EQ(cutSelection(false, 0), 13);
    EXPECT_EQ(deleteSelection(false, 0), 13);
    EXPECT_EQ(clearBoxContents(box_, nullptr), 13);
    EXPECT_EQ(text(), u"hello world");
    EXPECT_EQ(GetClipboardData(kClipUnicodeText), nullptr);
    EXPECT_EQ(canUndo(), couldUndo);
    story_->buffer()->listeners().setLocked(false);
    story_->listeners().setLocked(false);
}

// Kind 3 for a text box in the content tool makes the text-edit record, which keeps the
// whole story for the edits of its group.
TEST_F(TextContentsTest, KindThreeOnATextBoxInTheContentToolKeepsTheWholeStory) {
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoGroup(kTextEditUndoKind, 0, box_), 1);
    auto* record = dynamic_cast<TextEditRecord*>(currentUndoRecord());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->story(), story_);
    suspendUndo(1);
    story_->deleteText(0, 6);
    suspendUndo(0);
    endUndoGroup();
    EXPECT_EQ(text(), u"world");
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(text(), u"hello world");
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(text(), u"world");
}

// The scratch text box: an empty box with a story of its own on the scrap document's
// spread of the id, taken out of the recomposition queue.
TEST_F(BoxContentsTest, AScratchTextBoxLiesOnTheScrapSpreadWithAnEmptyStory) {
    DocumentRecord& scrap = *documentTable().documentAtIndex(scrapDocumentIndex);
    EXPECT_EQ(makeScratchTextBox(1), nullptr) << "no spread yet";
    HandleSetSize(scrap.spreads, static_cast<int32_t>(2 * sizeof(ItemObject*)));
    for (int i = 0; i < 2; ++i) {
        auto* s = new SpreadRecord(scrap.documentId);
        s->itemId = 7 + i;
        HandleAs<ItemObject*>(scrap.spreads)[i] = s;
    }
    ItemObject* box = makeScratchTextBox(8);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, kItemTextBox);
    EXPECT_EQ(box->spreadLink, HandleAs<ItemObject*>(scrap.spreads)[1]);
    EXPECT_EQ(box->itemDocumentId(), scrap.documentId);
    Story* story = textBoxStory(box);
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story->characterCount(), 0);
    EXPECT_EQ(currentDocumentIndex, a_) << "the current document comes back";
}

namespace {

// The bytes of a small embedded object: a native stream and no cached picture.
Handle objectBytes(uint8_t seed) {
    StorageNode root;
    root.isStorage = true;
    root.makeChild(u"CONTENTS", false).bytes = {seed, 2, 3};
    root.makeChild(u"Sub", true).makeChild(u"x", false).bytes.assign(5000, seed);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writeCompoundFile(root, bytes));
    Handle h = HandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

std::vector<uint8_t> storedBytes(const PictureBoxItem& box) {
    HandleGuard h(storedObjectData(box));
    return h.h ? std::vector<uint8_t>(*h.h, *h.h + HandleSize(h.h)) : std::vector<uint8_t>{};
}

}  // namespace

// Copying a box with an embedded object puts the object, its picture and the box's record
// on the OLE clipboard; pasting gives another box a copy of the object with the picture,
// and undo takes both back. A later plain copy ends the OLE clipboard's turn.
TEST_F(BoxContentsTest, AnEmbeddedObjectIsCopiedAndPastedThroughTheOleClipboard) {
    HandleDispose(loadObjectIntoItem(*box(60), objectBytes(7)));
    // The box's picture: a metafile record.
    const uint8_t metafile[24] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    PictureContent* shown = pictureContentOf(item(60));
    ASSERT_NE(shown, nullptr);
    HandleDispose(shown->data);
    shown->data = pictureDataFromMetafile(metafile, sizeof metafile, 1440, 1440, 720);
    shown->dataSize = HandleSize(shown->data);
    ASSERT_TRUE(shown->data);
    HandleDispose(loadObjectIntoItem(*box(61), objectBytes(9)));
    const std::vector<uint8_t> object = storedBytes(*box(60)), other = storedBytes(*box(61));
    ASSERT_FALSE(object.empty());
    ASSERT_TRUE(copyPictureBoxToClipboard(item(60)));
    OleDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    FormatEtc embed;
    embed.format = embedSourceFormat();
    embed.tymed = TYMED_ISTORAGE;
    EXPECT_EQ(data->QueryGetData(&embed), S_OK);
    FormatEtc pict;
    pict.format = 3;
    pict.tymed = TYMED_MFPICT;
    EXPECT_EQ(data->QueryGetData(&pict), S_OK) << "the box's picture as a metafile picture";
    data->Release();
    Handle own = readClipboardDataThroughOle(uint16_t(pictureRecordFormat()));
    EXPECT_NE(own, nullptr) << "the box's own record";
    HandleDispose(own);
    // A second copy leaves one clipboard storage in the root storage.
    ASSERT_TRUE(copyPictureBoxToClipboard(item(60)));
    EXPECT_EQ(std::count_if(objectStorageRoot()->node().children.begin(), objectStorageRoot()->node().children.end(),
                            [](const StorageNode& c) { return c.name == u"Clipboard"; }),
              1);

    breakUndoMerge(1);
    ASSERT_EQ(pastePictureContents(item(61)), 0);
    EXPECT_EQ(storedBytes(*box(61)), object);
    EXPECT_NE(box(61)->oleObject, box(60)->oleObject);
    EXPECT_TRUE(pictureContentOf(item(61)) && pictureContentOf(item(61))->hasPicture());
    undoCommand(1);
    EXPECT_EQ(storedBytes(*box(61)), other) << "undo gives the box its own object back";
    EXPECT_EQ(storedBytes(*box(60)), object);

    // A plain copy by another owner ends the OLE clipboard's turn.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(OleGetClipboard(&data), E_FAIL);
    EXPECT_FALSE(createFromClipboard(*box(61), false));
    EXPECT_EQ(storedBytes(*box(61)), other) << "a failed paste keeps the box's object";
    releaseClipboardObject();
}

// Another program's picture pasted into a box that holds an object takes the object's
// place in the same step: undo gives the object back with the old picture, redo takes it again.
TEST_F(BoxContentsTest, AnotherProgramsPicturePastedOverAnObjectReplacesItAsOneStep) {
    HandleDispose(loadObjectIntoItem(*box(61), objectBytes(9)));
    const std::vector<uint8_t> object = storedBytes(*box(61));
    ASSERT_FALSE(object.empty());
    const std::string before = serialise();
    ASSERT_TRUE(putBitmapOnClipboard(whiteBitmap(2, 3)));
    storeCurrentItem(item(61));
    breakUndoMerge(1);
    ASSERT_EQ(pasteClipboardPicture(false, false), kPastePictureDone);
    EXPECT_TRUE(pictureContentOf(item(61)) && pictureContentOf(item(61))->hasPicture());
    EXPECT_EQ(box(61)->oleObject, nullptr);
    const std::string pasted = serialise();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(storedBytes(*box(61)), object) << "one undo brings the object back";
        EXPECT_EQ(serialise(), before);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(box(61)->oleObject, nullptr);
        EXPECT_EQ(serialise(), pasted);
    }
}

namespace {

// A copied picture carries its file's record to the clipboard, and the pasted picture
// gets a record of its own that describes the same file.
TEST_F(BoxContentsTest, APastedPictureKeepsWhatItsFileRecordKnew) {
    DocumentRecord* document = documentOfItem(item(60));
    PictureRegistry* registry = document ? documentPictureRegistry(*document) : nullptr;
    ASSERT_NE(registry, nullptr);
    PictureFileTable& table = registry->fileTable();
    table.undoSuppressed = 1;
    auto made = std::make_unique<PictureContent>(registry, 78);
    made->data = HandleNewClear(6);
    std::memcpy(*made->data, "pixels", 6);
    PictureContent* source = made.get();
    setPictureContent(item(60), std::move(made), true);
    PictureFileRecord* file = table.addNewRecord(nullptr);
    source->useFileRecord(file);
    table.removeUser(file, nullptr);
    file->fileType = 0x54494646;
    file->flag80 = 1;
    file->flag4000 = 1;
    file->isRaster = 1;
    file->referenceKind = 1;
    file->bounds = {0, 0, 0x480000, 0x900000};
    file->typeInfo = 0x01020304;
    file->resolution = 300;
    file->typeInfoByte = 7;
    file->modificationTime = 0xC0DEF00D;
    file->setPath("/pictures/Spring garden.tif");
    file->setChannelNames({defaultChannelName(), "Alpha 1", "Spot"});
    Handle extra = HandleNewClear(3);
    std::memcpy(*extra, "\x01\x02\x03", 3);
    file->setExtraData(extra);
    const uint32_t entry = registry->entryMap().addEntry(9, nullptr);
    source->useDataEntry(int32_t(entry));
    registry->entryMap().releaseEntry(entry);

    ASSERT_TRUE(copyPictureBoxToClipboard(item(60)));
    breakUndoMerge(1);
    ASSERT_EQ(pastePictureContents(item(61)), 0);
    PictureContent* pasted = pictureContentOf(item(61));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->sourceValue, 78);
    ASSERT_NE(pasted->data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(*pasted->data), 6), "pixels");
    PictureFileRecord* copy = pasted->fileRecord();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, file);
    EXPECT_EQ(table.userCount(copy), 1);
    EXPECT_TRUE(copy->equals(*file));
    EXPECT_STREQ(copy->path, "/pictures/Spring garden.tif");
    ASSERT_EQ(copy->channelNames.size(), 3u);
    EXPECT_EQ(copy->channelNames[2], "Spot");
    ASSERT_NE(copy->extraData, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(*copy->extraData), 3), "\x01\x02\x03");
    EXPECT_NE(copy->extraData, file->extraData);
    const PictureEntry* shown = registry->entryMap().findEntry(uint32_t(pasted->entryNumber));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->entryKind, 9);
    EXPECT_EQ(registry->entryMap().entryRefCount(uint32_t(pasted->entryNumber)), 1);

    // Undone, the box is as it was and the pasted picture's record goes with it once
    // nothing holds the picture any more.
    undoCommand(1);
    EXPECT_FALSE(pictureContentOf(item(61)) && pictureContentOf(item(61))->hasPicture());
    // Redone, the picture comes back with its file's record.
    ASSERT_TRUE(history(a_).redoSteps(1));
    PictureContent* again = pictureContentOf(item(61));
    ASSERT_TRUE(again && again->fileRecord());
    EXPECT_STREQ(again->fileRecord()->path, "/pictures/Spring garden.tif");
    EXPECT_TRUE(again->fileRecord()->equals(*file)) << "every field of the record comes back";
    ASSERT_NE(again->fileRecord()->extraData, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(*again->fileRecord()->extraData), 3), "\x01\x02\x03");
}

// A picture whose file is not known yet pastes without file values, and an empty name
// list does not travel.
TEST_F(BoxContentsTest, APictureOfNoKnownFilePastesWithoutFileValues) {
    ASSERT_TRUE(copyPictureBoxToClipboard(item(60)));
    Handle held = GetClipboardData(pictureRecordFormat());
    ASSERT_NE(held, nullptr);
    PictureClipboardHeader header;
    std::memcpy(&header, *held, sizeof header);
    const int32_t parts[] = {header.partLength1, header.partLength3, header.partLength6, header.partLength7};
    const int16_t referenceKind = header.contentValue108;
    EXPECT_EQ(parts[0], 0);
    EXPECT_EQ(parts[1], 0);
    EXPECT_EQ(parts[2], 6);
    EXPECT_EQ(parts[3], 0);
    EXPECT_EQ(referenceKind, -1);
    EXPECT_EQ(HandleSize(held), int32_t(sizeof header) + 6);
}

}  // namespace

namespace {

// A private record from outside: a legacy file-information part whose path is the given
// bytes (no zero added), and a channel-name list of one name of the given length.
std::vector<uint8_t> outsideRecord(const std::string& pathBytes, size_t nameLength) {
    PictureClipboardHeader header{};
    header.layout = kPictureRecordLayout;
    std::memcpy(header.type, kPictureRecordType, sizeof header.type);
    header.contentValue100 = 300;
    header.contentValue108 = 1;
    std::vector<uint8_t> legacy(kLegacyInfoPathOffset + pathBytes.size(), 0);
    std::memcpy(legacy.data() + kLegacyInfoPathOffset, pathBytes.data(), pathBytes.size());
    // Names in 'II' order: the count less one, then each length (with its zero) and text.
    std::vector<uint8_t> names = {0, 0, 0, 0};
    const auto length = static_cast<uint32_t>(nameLength + 1);
    for (int i = 0; i < 4; ++i) names.push_back(static_cast<uint8_t>(length >> (8 * i)));
    names.insert(names.end(), nameLength, 'n');
    names.push_back(0);
    header.partLength1 = static_cast<int32_t>(legacy.size());
    header.partLength7 = static_cast<int32_t>(names.size());
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    bytes.insert(bytes.end(), legacy.begin(), legacy.end());
    bytes.insert(bytes.end(), names.begin(), names.end());
    return bytes;
}

// Paths and names from outside are taken whole up to their limits (259 characters and a
// zero; 255 characters) and refused beyond them, never cut.
// Each pasted list stands in for the new record's default entry.
TEST_F(BoxContentsTest, APastedRecordsPathAndNamesAreBoundedAndNeverCut) {
    struct Case {
        std::string path;
        size_t nameLength;
        const char* wantPath;
        size_t wantNames;
    };
    const std::string longest(259, 'p');
    const std::string over(300, 'p');
    const Case cases[] = {
        {longest + '\0', 255, longest.c_str(), 1},
        {std::string("/a.tif") + '\0', 0, "/a.tif", 1},
        {over, 256, "", 1},
        {over + '\0', 1, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        offer(outsideRecord(c.path, c.nameLength));
        ASSERT_EQ(pastePictureContents(item(61)), 0);
        PictureContent* pasted = pictureContentOf(item(61));
        ASSERT_TRUE(pasted && pasted->fileRecord());
        EXPECT_STREQ(pasted->fileRecord()->path, c.wantPath);
        EXPECT_EQ(pasted->fileRecord()->resolution, 300);
        ASSERT_EQ(pasted->fileRecord()->channelNames.size(), c.wantNames);
        // A damaged list leaves the record its default entry.
        EXPECT_EQ(pasted->fileRecord()->channelNames[0].size(), c.nameLength > 255 ? defaultChannelName().size() : c.nameLength);
    }
}

}  // namespace

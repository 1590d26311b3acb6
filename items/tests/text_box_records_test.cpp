/*
 * Writes text boxes into their stored forms and reads them back, checking what survives, what each
 * form leaves out and which values are refused or replaced. Most tests start from filledBox, write
 * it into a record or byte buffer, and read that into a new TextBoxItem holding only defaults.
 * expectSameSettings then compares the two boxes, partly through a settings record and partly
 * against literals that repeat filledBox's values. The remaining tests cover the packed flag word,
 * links between boxes, and copying. Every test builds its own boxes, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "geometry/shape_boolean.h"
#include "items/item_geometry.h"
#include "items/text_box_item.h"
#include "items/text_box_records.h"

namespace {

// A box whose every setting differs from the defaults.
std::unique_ptr<TextBoxItem> filledBox() {
    auto box = std::make_unique<TextBoxItem>();
    // Several values set here reappear as literals in the tests, such as id 41, rotation 0x30000,
    // three columns, links 7 and 6, and tails 13 and 37. Changing one here means changing it there
    // too.
    box->itemId = 41;
    box->rotation = 0x30000;
    box->shapeCode = 5;
    box->outline[2] = 0x100000;
    box->textBoxFlags = 0xF807;
    box->field28Value = 2;
    box->individualInsets = 1;
    box->field31Flag = 1;
    box->field32Flag = 1;
    box->lines.flag = 1;
    box->lines.settingWord = 0x01020304;
    box->lines.state = kLineListFirstOfChain;
    box->lines.linesMovedBack = 6;
    box->lines.composerValue = -0x0708;
    box->gutterWidth = 0x90000;
    box->textInsets = {{1, 2, 3, 4}};
    box->textAngle = 0x2D0000;
    box->field24Value = 11;
    box->columnCount = 3;
    box->field25Value = 12;
    box->field25Tail = 13;
    box->field26Value = -14;
    box->field27Value = 15;
    // A link can hold a box number in place of a pointer until it is resolved; boxLinkNumber gets
    // the number back.
    box->nextBox = boxLinkFromNumber(7);
    box->previousBox = boxLinkFromNumber(6);
    box->anchoredCount = 2;
    box->field33Value = 33, box->field34Value = 34, box->field35Value = 35, box->field36Value = 36;
    box->field36Tail = 37;
    return box;
}

// Works only for boxes that come from filledBox, because the literals below are its values. The
// literals catch a mistake that the settings writer and the matcher might share, since they pass
// through neither. Pass withTails as false for a form that does not carry the two tail fields.
void expectSameSettings(const TextBoxItem& read, const TextBoxItem& written, bool withTails) {
    TextBoxSettingsRecord record;
    writeTextBoxSettings(written, record);
    EXPECT_TRUE(textBoxMatchesSettings(read, record));
    EXPECT_EQ(read.individualInsets, 1);
    EXPECT_EQ(read.field28Value, 2);
    EXPECT_EQ(read.field31Flag, 1);
    EXPECT_EQ(read.field32Flag, 1);
    EXPECT_EQ(boxLinkNumber(read.nextBox), 7u);
    EXPECT_EQ(read.lines.textStart(), written.lines.textStart());
    EXPECT_EQ(read.lines.state, written.lines.state);
    EXPECT_EQ(read.lines.linesMovedBack, written.lines.linesMovedBack);
    EXPECT_EQ(read.lines.flag, written.lines.flag);
    EXPECT_EQ(read.lines.composerValue, written.lines.composerValue);
    if (withTails) {
        EXPECT_EQ(read.field25Tail, 13);
        EXPECT_EQ(read.field36Tail, 37);
    }
}

TEST(TextBoxRecords, EveryFormRestoresTheSettings) {
    auto box = filledBox();
    {
        SCOPED_TRACE("old form");
        OldStoredTextBoxRecord record{};
        writeOldTextBoxRecord(*box, record);
        TextBoxItem read;
        // The last argument asks for the item part as well, which is why the rotation comes back
        // here but stays 0 in the full form below, read with false.
        ASSERT_TRUE(readOldTextBoxRecord(read, record, true));
        expectSameSettings(read, *box, true);
        EXPECT_EQ(read.rotation, 0x30000);
        EXPECT_EQ(read.itemId, 0) << "the item part is read without its id";
    }
    {
        SCOPED_TRACE("full form");
        StoredTextBoxRecord record{};
        writeFullTextBoxRecord(*box, record);
        TextBoxItem read;
        ASSERT_TRUE(readFullTextBoxRecord(read, record, false));
        expectSameSettings(read, *box, true);
        EXPECT_EQ(read.itemId, 0) << "without the base the item part is not read";
        EXPECT_EQ(read.rotation, 0);
    }
    {
        SCOPED_TRACE("image form, through the stored-form operations");
        box->compositionFlags = 0x0102;
        box->pathStamp = 77;
        // Gives the box a live handle, so that the 0 found in the stored bytes comes from the
        // writer and not from an empty field.
        box->auxHandle = HandleNewClear(4);
        std::vector<uint8_t> bytes(box->storedFormSize(ItemForm::image));
        ASSERT_EQ(bytes.size(), 495u);
        ASSERT_TRUE(box->writeStoredForm(ItemForm::image, bytes.data(), bytes.size()));
        // One byte short, 494, is refused. The buffer must keep the record written just before,
        // because the checks and the read below still use it.
        EXPECT_FALSE(box->writeStoredForm(ItemForm::image, bytes.data(), bytes.size() - 1));
        uint32_t storedAux;
        // Offset 470 is not a multiple of 4 (4 * 117 + 2), so the word is copied out bytewise
        // rather than read through a cast pointer.
        std::memcpy(&storedAux, bytes.data() + 470, 4);
        EXPECT_EQ(storedAux, 0u) << "an in-memory handle is written as 0";
        TextBoxItem read;
        ASSERT_TRUE(read.readStoredForm(ItemForm::image, bytes.data(), bytes.size(), true));
        expectSameSettings(read, *box, true);
        // Unlike the old form, the image form does bring the item's id back.
        EXPECT_EQ(read.itemId, 41);
        EXPECT_EQ(read.compositionFlags, 0x0102);
        EXPECT_EQ(read.pathStamp, 77);
        EXPECT_FALSE(read.auxHandle) << "a stored handle is never taken";
        HandleDisposeClear(&box->auxHandle);
    }
    {
        SCOPED_TRACE("aligned form");
        AlignedTextBoxRecord record{};
        writeAlignedTextBoxRecord(*box, record);
        TextBoxItem read;
        ASSERT_TRUE(readAlignedTextBoxRecord(read, record, true));
        expectSameSettings(read, *box, false);
        EXPECT_EQ(read.rotation, 0x30000);
        EXPECT_EQ(read.field25Tail, 0) << "the settings record does not carry it";
    }
}

// The image form keeps the list's two keep-together counts in its line-list bytes (462
// and 463), written and not read back; a count wider than a byte is refused.
TEST(TextBoxRecords, TheImageFormKeepsTheKeepTogetherCountsInAByteEach) {
    struct Case {
        int32_t a, b;
        bool written;
        const char* why;
    };
    // The rows sit on both sides of the byte's limits: 255 is written and 256 refused, for each
    // count separately. Cut to a byte, 256 would be stored as 0 and -1 as 255, both looking like
    // valid counts.
    const Case cases[] = {
        {0, 0, true, "none"},
        {3, 1, true, "the counts of a pending keep"},
        {255, 255, true, "full scale of a byte"},
        {256, 0, false, "the first count does not fit"},
        {0, 256, false, "the second count does not fit"},
        {-1, 0, false, "a negative count"},
        {INT32_MAX, 0, false, "huge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto box = filledBox();
        box->lines.overflowLinesA = c.a;
        box->lines.overflowLinesB = c.b;
        // The 0xEE filling shows whether a refused write touched the buffer: the range check has
        // to come before the first byte is stored.
        std::vector<uint8_t> bytes(box->storedFormSize(ItemForm::image), 0xEE);
        ASSERT_EQ(box->writeStoredForm(ItemForm::image, bytes.data(), bytes.size()), c.written);
        if (!c.written) {
            EXPECT_EQ(bytes[462], 0xEE) << "nothing is written";
            EXPECT_EQ(bytes[0], 0xEE);
            continue;
        }
        EXPECT_EQ(bytes[462], uint8_t(c.a));
        EXPECT_EQ(bytes[463], uint8_t(c.b));
        TextBoxItem read;
        // 9 and 8 differ from the counts in every accepted row, so finding them after the read
        // proves that the stored bytes were ignored.
        read.lines.overflowLinesA = 9;
        read.lines.overflowLinesB = 8;
        ASSERT_TRUE(read.readStoredForm(ItemForm::image, bytes.data(), bytes.size(), true));
        EXPECT_EQ(read.lines.overflowLinesA, 9) << "the reader does not take them back";
        EXPECT_EQ(read.lines.overflowLinesB, 8);
        // A copy of the box takes them with the list's state.
        TextBoxItem copy;
        copyTextBoxFields(copy, *box);
        EXPECT_EQ(copy.lines.overflowLinesA, c.a);
        EXPECT_EQ(copy.lines.overflowLinesB, c.b);
    }
}

TEST(TextBoxRecords, AStoredLineListStateOutsideTheKnownOnesReadsAsToRecompose) {
    struct Case {
        uint8_t stored;
        int16_t want;
    };
    // Stored values 0 to 4 each have a state of their own, and the larger ones tried all become
    // kLineListToRecompose. 0x80 and 0xFF would turn negative if the byte were taken as signed,
    // and a check of the upper limit alone would then let them through.
    const Case cases[] = {{0, 0}, {1, kLineListComposed}, {2, kLineListMoved}, {3, kLineListToRecompose},
                          {4, kLineListFirstOfChain}, {5, kLineListToRecompose}, {0x80, kLineListToRecompose},
                          {0xFF, kLineListToRecompose}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stored));
        EXPECT_EQ(lineListStateFromStored(c.stored), c.want);
        StoredTextBoxRecord record{};
        writeFullTextBoxRecord(TextBoxItem(), record);
        // The state byte is patched after writing, as this puts values into the record that no
        // known state stands for. The read still succeeds; only the state is replaced.
        record.box.lineListState = c.stored;
        TextBoxItem read;
        ASSERT_TRUE(readFullTextBoxRecord(read, record, false));
        EXPECT_EQ(read.lines.state, c.want);
    }
}

TEST(TextBoxRecords, ThePackedWordPlacesEachFlag) {
    TextBoxItem box;
    box.field31Flag = 1;
    EXPECT_EQ(packTextBoxFlags(box), 0x0008);
    box.field31Flag = 0;
    box.field28Value = 3;
    box.individualInsets = 1;
    // 0x04C0 is bits 10, 7 and 6, which together hold the value 3 and the insets flag. Bit 3 is
    // gone because field31Flag was cleared.
    EXPECT_EQ(packTextBoxFlags(box), 0x04C0);
    box.textBoxFlags = 0x0020;  // bit 5 of the box's own word is not stored
    EXPECT_EQ(packTextBoxFlags(box), 0x04C0);
    unpackTextBoxFlags(box, 0x0000);
    EXPECT_EQ(box.textBoxFlags, 0x0020) << "unpacking leaves bit 5 as it was";
    unpackTextBoxFlags(box, 0x8030);
    // Bit 5 was already in the box's word from the assignment above; bits 4 and 15 arrive with the
    // unpacked word.
    EXPECT_EQ(box.textBoxFlags, 0x8030);
    EXPECT_EQ(box.lines.flag, 1);
    EXPECT_EQ(box.field32Flag, 1);
}

TEST(TextBoxRecords, AnEditLockedBoxKeepsItsInsetsAndTakesTheRest) {
    auto box = filledBox();
    StoredTextBoxRecord record{};
    writeFullTextBoxRecord(*box, record);
    TextBoxItem read;
    // The lock is on the box being read into, not on the one that was written. The read still
    // reports success, although the insets are skipped.
    read.editLock.registry.setLocked(true);
    read.textInsets = {{9, 9, 9, 9}};
    ASSERT_TRUE(readFullTextBoxRecord(read, record, false));
    // The extra parentheses are needed: the preprocessor does not group by braces, so the commas
    // inside would split the macro's arguments.
    EXPECT_EQ(read.textInsets, (TextInsets{{9, 9, 9, 9}}));
    EXPECT_EQ(read.gutterWidth, box->gutterWidth);
    EXPECT_EQ(read.columnCount, 3);
}

TEST(TextBoxRecords, MatchingComparesEveryField) {
    auto box = filledBox();
    TextBoxSettingsRecord record;
    writeTextBoxSettings(*box, record);
    EXPECT_TRUE(textBoxMatchesSettings(*box, record));
    record.insets[1] += 1;
    EXPECT_FALSE(textBoxMatchesSettings(*box, record)) << "only the second inset differs";
    // Undoes the first change, so that the flipped flag bit is the only difference in the checks
    // that follow.
    record.insets[1] -= 1;
    record.flags ^= 0x0400;
    EXPECT_FALSE(textBoxFlagsMatch(*box, record));
    EXPECT_FALSE(textBoxMatchesSettings(*box, record));
}

TEST(TextBoxRecords, StoredLinksAreBoxNumbersNeverPointers) {
    TextBoxItem other;
    auto box = filledBox();
    box->nextBox = &other;  // a resolved link
    TextBoxSettingsRecord record;
    writeTextBoxSettings(*box, record);
    // A resolved link has no number to store, so it is written as 0, while the previous link,
    // still a number, is stored as 6.
    EXPECT_EQ(record.nextBox, 0u);
    EXPECT_EQ(record.previousBox, 6u);
    AlignedTextBoxRecord aligned{};
    aligned.settings = record;
    // Replaces only the next link; the previous link 6 stays in the copied settings and alone
    // accounts for the unresolved link reported at the end.
    aligned.settings.nextBox = 0x12345678;
    TextBoxItem read;
    readAlignedTextBoxRecord(read, aligned, false);
    EXPECT_EQ(read.nextBox, nullptr) << "a value that is no box number is no link";
    EXPECT_EQ(boxLinkNumber(read.previousBox), 6u);
    EXPECT_TRUE(hasUnresolvedBoxLinks(read));
}

TEST(TextBoxRecords, DefaultsAndCopies) {
    TextBoxItem fresh(3);
    EXPECT_EQ(fresh.kind, kItemTextBox);
    EXPECT_EQ(fresh.documentId, 3);
    EXPECT_EQ(fresh.columnCount, 0);
    EXPECT_EQ(fresh.textInsets, TextInsets{});
    EXPECT_EQ(fresh.nextBox, nullptr);
    EXPECT_EQ(fresh.previousBox, nullptr);
    EXPECT_EQ(fresh.resetMarker, -1);

    auto box = filledBox();
    box->auxHandle = HandleNewClear(6);
    (*box->auxHandle)[0] = 8;
    box->resetMarker = 4;
    TextBoxItem copy(*box);
    TextBoxSettingsRecord record;
    writeTextBoxSettings(*box, record);
    EXPECT_FALSE(textBoxFlagsMatch(copy, record)) << "the field 31 and 32 flags are the copy's own";
    // Once the two flags that the copy constructor does not carry over are set by hand, the rest
    // of the settings must match.
    copy.field31Flag = copy.field32Flag = 1;
    EXPECT_TRUE(textBoxMatchesSettings(copy, record));
    EXPECT_EQ(copy.resetMarker, 4);
    ASSERT_TRUE(copy.auxHandle);
    EXPECT_NE(copy.auxHandle, box->auxHandle) << "each box disposes its own handle";
    EXPECT_EQ((*copy.auxHandle)[0], 8);

    ItemObject picture(kItemPictureBox, 2);
    picture.shapeCode = 10;
    ShapeHandle shape = newRectShape({0, 0, 0x10000, 0x10000});
    // With this shape code the first outline word holds a reference to a shape, not a coordinate,
    // so copying the word alone would leave two items sharing one shape.
    picture.outline[0] = static_cast<int32_t>(shape.ref());
    picture.rotation = 0x50000;
    {
        // Builds a text box from an item of another kind: the item's fields are taken over, but
        // the kind becomes that of a text box.
        TextBoxItem converted(RecordCopyOf{picture});
        EXPECT_EQ(converted.kind, kItemTextBox);
        EXPECT_EQ(converted.rotation, 0x50000);
        EXPECT_EQ(converted.documentId, 2);
        ShapeHandle copied = itemShapeHandle(converted);
        ASSERT_TRUE(copied);
        EXPECT_NE(copied, shape) << "each item owns the shape of its outline";
        // The sizes must agree before the bytes are compared, since the comparison runs over the
        // original's size and would read past the end of a smaller copy.
        ASSERT_EQ(HandleSize(copied), HandleSize(shape));
        EXPECT_EQ(std::memcmp(*copied, *shape, static_cast<size_t>(HandleSize(shape))), 0);
    }
    // Disposes the picture's own shape, after the block has ended and the converted box is gone.
    disposeItemShapeHandle(picture);
}

}  // namespace

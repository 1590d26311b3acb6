/*
 * Checks the bounded copies of item, text box and picture property records, the picture index
 * answered for a box or a group, the character changes a text box record causes, and the scope
 * that takes a temporary item record back. The property tables are globals, built with the hook
 * bus before each test and freed after it, so an index is good only within the test that appended
 * it. The group and module tests hang appended picture records on items, then read the combined
 * result from the shared record at pictureScratchIndex.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "items/group_item.h"
#include "items/picture_box_item.h"
#include "items/property_record_access.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"

namespace {

class PropertyRecordAccess : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        initItemPropertyTable();
        initTextBoxPropertyTable();
        initPicturePropertyTable();
    }
    void TearDown() override {
        freeItemPropertyTable();
        freeTextBoxPropertyTable();
        freePicturePropertyTable();
        stopHookBus();
    }
    // Words past the second stay zero. The index starts at -1, so an append that stores none is
    // not mistaken for record 0.
    static int16_t addPictureRecord(uint32_t first, uint32_t second) {
        PicturePropertyRecord record{};
        record.words[0] = first;
        record.words[1] = second;
        int16_t index = -1;
        appendPicturePropertyRecord(&record, &index);
        return index;
    }
};

TEST_F(PropertyRecordAccess, CopyEntriesRefuseBadIndexesAndOutputs) {
    ItemPropertyRecord item{};
    TextBoxPropertyRecord box{};
    PicturePropertyRecord picture{};
    const uint16_t items = static_cast<uint16_t>(itemPropertyTable->size());
    EXPECT_TRUE(copyItemPropertyRecord(0, &item));
    EXPECT_FALSE(copyItemPropertyRecord(0, nullptr));
    // The table's size is the first index past its end.
    EXPECT_FALSE(copyItemPropertyRecord(items, &item));
    // Read as a signed 16-bit index, 0x8000 is -32768.
    EXPECT_FALSE(copyItemPropertyRecord(0x8000, &item));
    EXPECT_TRUE(copyTextBoxPropertyRecord(0, &box));
    EXPECT_EQ(box.words[3], kTextBoxDefaultBit);
    EXPECT_FALSE(copyTextBoxPropertyRecord(0x8001, &box));

    const int16_t own = addPictureRecord(0xABCD, 2);
    struct Case {
        uint16_t index;
        bool withOut;
        int32_t code;
    };
    // The index is judged before the output: 0x8000 with no output gives 4, and 5 needs a valid
    // index.
    for (const Case c : {Case{0x8000, false, 4}, Case{0x8000, true, 4}, Case{500, true, 4},
                         Case{static_cast<uint16_t>(own), false, 5}, Case{static_cast<uint16_t>(own), true, 0}}) {
        EXPECT_EQ(copyPicturePropertyRecord(c.index, c.withOut ? &picture : nullptr), c.code) << c.index;
        // Success stores its 0 too, replacing the 5 left by the case before it.
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_EQ(picture.words[0], 0xABCDu);
}

TEST_F(PropertyRecordAccess, PictureOrGroupValueArguments) {
    uint16_t index = 7;
    TextBoxItem text;
    PictureBoxItem box;
    box.pictureBoxPropertyIndex = addPictureRecord(1, 0);
    EXPECT_EQ(apiPictureOrGroupValue(nullptr, &index), 4);
    EXPECT_EQ(apiPictureOrGroupValue(&text, &index), 4);
    EXPECT_EQ(apiPictureOrGroupValue(&box, nullptr), 5);
    EXPECT_EQ(apiPictureOrGroupValue(&box, &index), 0);
    EXPECT_EQ(index, box.pictureBoxPropertyIndex);

    GroupItem empty;
    // Set to 7 again so that the 0 expected below must have been written by the call.
    index = 7;
    EXPECT_EQ(apiPictureOrGroupValue(&empty, &index), 0);
    EXPECT_EQ(lastErrorCode(), kApiStorageFailure) << "stored, not answered";
    EXPECT_EQ(index, 0);
}

TEST_F(PropertyRecordAccess, GroupCombinesFirstRecordWithLaterLowBits) {
    auto* first = new PictureBoxItem;
    auto* second = new PictureBoxItem;
    first->pictureBoxPropertyIndex = addPictureRecord(0xF0F0F0F0, 0x1234);
    second->pictureBoxPropertyIndex = addPictureRecord(0x00000003, 0x9999);
    GroupItem group;
    group.members = {first, second};
    uint16_t index = 0;
    ASSERT_EQ(apiPictureOrGroupValue(&group, &index), 0);
    EXPECT_EQ(index, pictureScratchIndex);
    const PicturePropertyRecord& scratch = (*picturePropertyTable)[pictureScratchIndex];
    // 0xF0F0F0F0 combined with the second record's 0x00000003; word 1 stays the first record's
    // 0x1234, with nothing of 0x9999.
    EXPECT_EQ(scratch.words[0], 0xF0F0F0F3u);
    EXPECT_EQ(scratch.words[1], 0x1234u);

    // A group inside a group combines its own members first.
    GroupItem outer;
    outer.members = {&group};
    ASSERT_EQ(apiPictureOrGroupValue(&outer, &index), 0);
    EXPECT_EQ((*picturePropertyTable)[pictureScratchIndex].words[0], 0xF0F0F0F3u);
    // The inner group lives on the stack, so outer must let go of it before outer is destroyed.
    outer.members.clear();
}

// Answers through the block, not the return value: a 4-byte handle holding one reference, the
// queried item's own, and the answered mark.
int32_t answerWithItself(void* block) {
    auto* b = static_cast<PropertyIndexHookBlock*>(block);
    Handle items = HandleNew(4);
    *HandleAs<uint32_t>(items) = b->item;
    b->items = items.ref();
    b->answered = 1;
    return 0;
}

TEST_F(PropertyRecordAccess, ModuleAnswerNamingTheItemItselfEnds) {
    PictureBoxItem box;
    box.pictureBoxPropertyIndex = addPictureRecord(0x55, 0);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPropertyIndex, answerWithItself, kHookModeInTurn, kHookPriorityFirst, &handle),
              0);
    uint16_t index = 0;
    EXPECT_EQ(apiPictureOrGroupValue(&box, &index), 0);
    unregisterHookHandler(kHookPropertyIndex, handle);
    // Without a handler a picture box answers its own index; a module's answer goes through the
    // scratch record, here with the box's own 0x55.
    EXPECT_EQ(index, pictureScratchIndex);
    EXPECT_EQ((*picturePropertyTable)[pictureScratchIndex].words[0], 0x55u);
}

TEST_F(PropertyRecordAccess, TextBoxRecordChangesComposedCharacters) {
    // Each record has a single bit set, so a changed character can be put down to that bit.
    auto recordWith = [](int word, uint32_t bits) {
        TextBoxPropertyRecord r{};
        r.words[word] = bits;
        return static_cast<uint16_t>(appendTextBoxPropertyRecord(&r));
    };
    // Bit 1 of byte 15: word 3 covers bytes 12 to 15, the highest byte last.
    const uint16_t hidden = recordWith(3, 1u << 25);
    const uint16_t breaks = recordWith(3, 1u << 24);  // bit 0 of byte 15
    const uint16_t spaces = recordWith(10, 1u << 16);  // bit 0 of byte 42
    struct Case {
        uint16_t index;
        uint32_t in, out;
    };
    // The hidden bit stars 'a' and 13 but leaves 4; the breaks bit turns 13 and 7 into spaces; the
    // spaces bit does so for 9 and 0x2006, not 0x2009. Record 0 and index 999 change nothing.
    const Case cases[] = {
        {hidden, 'a', '*'}, {hidden, 4, 4},         {hidden, 13, '*'},  {breaks, 13, ' '},    {breaks, 7, ' '},
        {breaks, 'a', 'a'}, {spaces, 9, ' '},       {spaces, 0x2006, ' '}, {spaces, 0x2009, 0x2009},
        {spaces, 13, 13},   {0, 'x', 'x'},          {999, 'y', 'y'},
    };
    for (const Case& c : cases) {
        uint32_t ch = c.in;
        adjustCharacterForTextBox(c.index, &ch);
        EXPECT_EQ(ch, c.out) << c.index << " " << c.in;
    }
}

TEST_F(PropertyRecordAccess, TemporaryRecordScopeTakesBackOnlyWhenAppended) {
    const size_t before = itemPropertyTable->size();
    {
        TemporaryItemRecordScope scope;
        ItemPropertyRecord r{};
        appendItemPropertyRecord(&r);
        // The append does not tell the scope; whoever appends sets this mark, and without it the
        // record stays.
        scope.appended = 1;
    }
    EXPECT_EQ(itemPropertyTable->size(), before);
    ItemPropertyRecord r{};
    EXPECT_EQ(appendItemPropertyRecord(&r), static_cast<int32_t>(before)) << "the counter went back too";
    { TemporaryItemRecordScope scope; }
    // The one extra record is the append just above, which the unmarked scope left in place.
    EXPECT_EQ(itemPropertyTable->size(), before + 1);
}

}  // namespace

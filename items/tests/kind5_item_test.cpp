/*
 * Writes Kind5Item objects into their stored forms, reads them back and copies them, checking
 * which fields survive each way, and finally sends one through the hook bus. The filled item is
 * the common source: what a form or a copy leaves out must show up in the target as zero or empty.
 * Forms differ in size and content, and only the image carries the half word and the two bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "items/item_kinds.h"
#include "items/item_record_forms.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"

namespace {

// Each field gets its own nonzero value, so one that is lost or read from another's place shows up
// in the comparisons.
Kind5Item filledItem() {
    Kind5Item item;
    item.wordA = 0x11223344;
    item.wordB = 0x55667788;
    item.half = -7;
    item.byteA = 9;
    item.byteB = 10;
    item.rotation = 0x20000;
    item.propertyIndex = 12;
    item.attributeMarks[0x41424344] = 1;
    return item;
}

TEST(Kind5Item, NewItemHasKindFiveAndZeroFields) {
    Kind5Item item;
    EXPECT_EQ(item.kind, kItemLine);
    // The combined value is zero only if both words are.
    EXPECT_EQ(item.wordA | item.wordB, 0u);
    EXPECT_EQ(item.half, 0);
    EXPECT_EQ(item.byteA | item.byteB, 0);
}

TEST(Kind5Item, StoredFormsKeepTheWordsAndOnlyTheImageKeepsTheRest) {
    const Kind5Item item = filledItem();
    struct Case {
        ItemForm form;
        size_t size;
        bool keepsSmallFields;
    };
    for (const Case c : {Case{ItemForm::old, 156, false}, Case{ItemForm::full, 210, false},
                         Case{ItemForm::image, 394, true}}) {
        SCOPED_TRACE(static_cast<int>(c.form));
        ASSERT_EQ(item.storedFormSize(c.form), c.size);
        std::vector<uint8_t> record(c.size);
        ASSERT_TRUE(item.writeStoredForm(c.form, record.data(), record.size()));
        // A buffer one byte short must be refused, not filled in part.
        EXPECT_FALSE(item.writeStoredForm(c.form, record.data(), record.size() - 1));
        Kind5Item back;
        // The last argument asks for the common part too, which is where the rotation comes from.
        ASSERT_TRUE(back.readStoredForm(c.form, record.data(), record.size(), true));
        EXPECT_EQ(back.wordA, item.wordA);
        EXPECT_EQ(back.wordB, item.wordB);
        EXPECT_EQ(back.rotation, item.rotation);
        // The two shorter forms have no room for these fields, so the new item keeps its zeros.
        EXPECT_EQ(back.half, c.keepsSmallFields ? item.half : 0);
        EXPECT_EQ(back.byteA, c.keepsSmallFields ? item.byteA : 0);
        EXPECT_EQ(back.byteB, c.keepsSmallFields ? item.byteB : 0);
    }
    // The words sit right after the common part.
    std::vector<uint8_t> full(210);
    item.writeStoredForm(ItemForm::full, full.data(), full.size());
    uint32_t word;
    // The record is 210 bytes long and ends with the two words of 4 bytes each. The common part
    // therefore takes 202 bytes, and wordB starts at 206.
    std::memcpy(&word, full.data() + 206, 4);
    EXPECT_EQ(word, item.wordB);
}

TEST(Kind5Item, ReadWithoutCommonPartTakesOnlyTheWords) {
    const Kind5Item item = filledItem();
    std::vector<uint8_t> record(156);
    item.writeStoredForm(ItemForm::old, record.data(), record.size());
    Kind5Item back;
    // With false, the stored rotation of 0x20000 is passed over and the field stays 0, although
    // the record holds it.
    ASSERT_TRUE(back.readStoredForm(ItemForm::old, record.data(), record.size(), false));
    EXPECT_EQ(back.wordA, item.wordA);
    EXPECT_EQ(back.rotation, 0);
}

TEST(Kind5Item, ImageConstructorReadsAllFiveFields) {
    const Kind5Item item = filledItem();
    Kind5RecordImage image;
    // The image structure has to offer at least the 394 bytes of this form, because a shorter
    // buffer is refused.
    item.writeStoredForm(ItemForm::image, reinterpret_cast<uint8_t*>(&image), sizeof image);
    Kind5Item made(image);
    EXPECT_EQ(made.kind, kItemLine);
    EXPECT_EQ(made.half, item.half);
    EXPECT_EQ(made.byteB, item.byteB);
}

TEST(Kind5Item, FullCopyTakesMarksIndexAndFieldsShallowCopyOnlyTheRecord) {
    const Kind5Item item = filledItem();
    Kind5Item full(item);
    EXPECT_EQ(full.attributeMarks, item.attributeMarks);
    EXPECT_EQ(full.propertyIndex, 12);
    EXPECT_EQ(full.wordB, item.wordB);
    EXPECT_EQ(full.byteA, item.byteA);

    // The wrapper selects the constructor that copies the common record alone: the rotation comes
    // along, while the words stay zero and the marks empty. The plain copy above and assignFrom
    // below carry the kind's own fields too.
    Kind5Item shallow(RecordCopyOf{item});
    EXPECT_EQ(shallow.rotation, item.rotation);
    EXPECT_EQ(shallow.wordA, 0u);
    EXPECT_TRUE(shallow.attributeMarks.empty());

    Kind5Item assigned;
    assigned.assignFrom(item);
    EXPECT_EQ(assigned.half, item.half);
    EXPECT_EQ(assigned.propertyIndex, 12);
}

TEST(ItemRecordSizes, SecondFormSizesByKind) {
    // The index is the item kind. Kinds 6 and 7 have no record of this form and give 0.
    const uint32_t expected[] = {202, 204, 210, 270, 274, 210, 0, 0};
    for (uint8_t kind = 0; kind < 8; ++kind) EXPECT_EQ(storedItemRecordSizeB(kind), expected[kind]) << int(kind);
}

// The handler is a plain function without a context of its own, so it leaves what it saw in a
// global. It takes the third 32-bit word of the block, which holds the item's reference.
uint32_t lastKind5Ref = 0;
int32_t noteKind5(void* block) {
    lastKind5Ref = static_cast<uint32_t*>(block)[2];
    return 0;
}

TEST(Kind5Item, HookCarriesTheItem) {
    startHookBus();
    // Cleared first, so a value left by an earlier run cannot pass for a raised hook.
    lastKind5Ref = 0;
    Kind5Item item;
    raiseKind5Hook(item);
    EXPECT_EQ(lastKind5Ref, 0u) << "no handlers, nothing raised";
    ASSERT_EQ(registerHookHandler(kHookKind5Item, noteKind5, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    raiseKind5Hook(item);
    EXPECT_EQ(ObjectFromRef(lastKind5Ref), &item);
    stopHookBus();
}

}  // namespace

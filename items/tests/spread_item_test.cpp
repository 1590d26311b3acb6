/*
 * Checks a SpreadRecord through its free functions and its own methods: pages and their accessors,
 * the stored forms, and assignment. Records are built with index -1 and filled by hand, then read
 * back through a second record or from the raw page table. The thread through the cases is which
 * fields travel with a spread and which belong to one record, as its index and handles do.
 */
#include "items/spread_item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "items/item_kinds.h"

namespace {

TEST(SpreadItem, ANewSpreadHasNoPagesCompanionOrAccessors) {
    SpreadRecord spread(-1);
    setSpreadDefaults(spread);
    EXPECT_EQ(spread.kind, kItemSpread);
    EXPECT_EQ(spreadPageCount(spread), 0);
    EXPECT_EQ(spread.spreadIndex, -1);
    EXPECT_EQ(companionOf(spread), nullptr);
    EXPECT_TRUE(spread.pageAccessors.empty());
    EXPECT_EQ(pageAccessorOf(spread, 0), nullptr) << "no page, no accessor";
}

TEST(SpreadItem, APageAccessorIsMadeOnceAndWritesItsPagesEntry) {
    SpreadRecord spread(-1);
    ASSERT_TRUE(setSpreadPages(spread, 3, 0, 0x10000));
    PageAccessor* accessor = pageAccessorOf(spread, 1);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(pageAccessorOf(spread, 1), accessor);
    accessor->setValue(0x12345678);
    // Reading the table's bytes directly shows that the accessor writes through to it: page 1's
    // value starts at byte 24 + 1 * 100 = 124.
    int32_t stored;
    // Offset 24 of the page table's data plus 100 per page.
    std::memcpy(&stored, *spread.pageTable + 24 + 100, 4);
    EXPECT_EQ(stored, 0x12345678);
    EXPECT_EQ(accessor->value(), 0x12345678);
    accessor->setValue(0);
}

TEST(SpreadItem, StoredFormsCarryTheSpreadFields) {
    SpreadRecord spread(-1);
    spread.itemId = 9;
    spread.spreadFlags = 0xA55A;
    spread.spreadValue = 7;
    spread.spreadScrapMark = 2;
    spread.firstPageNumber = 5;
    for (ItemForm form : {ItemForm::full, ItemForm::old}) {
        std::vector<uint8_t> bytes(spread.storedFormSize(form));
        ASSERT_TRUE(spread.writeStoredForm(form, bytes.data(), bytes.size()));
        SpreadRecord back(-1);
        ASSERT_TRUE(back.readStoredForm(form, bytes.data(), bytes.size(), true));
        EXPECT_EQ(back.spreadFlags, 0xA55A) << "the only spread field these forms store";
        EXPECT_EQ(back.spreadValue, 0);
        // One byte too few, 203 of 204 or 149 of 150, must make the read fail.
        EXPECT_FALSE(back.readStoredForm(form, bytes.data(), bytes.size() - 1, true)) << "short buffer";
    }
    EXPECT_EQ(spread.storedFormSize(ItemForm::full), 204u);
    EXPECT_EQ(spread.storedFormSize(ItemForm::old), 150u);
    std::vector<uint8_t> image(spread.storedFormSize(ItemForm::image));
    // Set so that the -1 expected below shows the image does not hand its index on.
    spread.spreadIndex = 4;
    ASSERT_TRUE(spread.writeStoredForm(ItemForm::image, image.data(), image.size()));
    SpreadRecord back(-1);
    // Starts at 1 so that the 0 expected below can only come from the read.
    back.companionFlag = 1;
    ASSERT_TRUE(back.readStoredForm(ItemForm::image, image.data(), image.size(), true));
    EXPECT_EQ(back.itemId, 9);
    EXPECT_EQ(back.spreadValue, 7);
    EXPECT_EQ(back.spreadScrapMark, 2);
    EXPECT_EQ(back.firstPageNumber, 5);
    EXPECT_EQ(back.spreadIndex, -1);
    EXPECT_EQ(back.companionFlag, 0);
}

TEST(SpreadItem, ACopyTakesTheValuesAndLeavesEachSpreadItsOwnHandles) {
    SpreadRecord from(-1), to(-1);
    ASSERT_TRUE(setSpreadPages(from, 2, 0, 0x10000));
    from.spreadFlags = 3;
    from.spreadValue = 4;
    from.spreadIndex = 6;
    // Gives the source a real handle; otherwise the null check on the copy would prove nothing.
    from.spreadData = HandleNew(4);
    to.assignFrom(from);
    EXPECT_EQ(to.spreadFlags, 3);
    EXPECT_EQ(to.spreadValue, 4);
    EXPECT_EQ(to.spreadIndex, -1);
    EXPECT_FALSE(to.pageTable) << "both would dispose a shared table";
    EXPECT_FALSE(to.spreadData);
    // A source that is no spread has no spread fields to give, so spreadFlags keeps the 3 from the
    // first assignment while rotation, 5.0 in 16.16 fixed point, is taken.
    PlainItem other;
    other.rotation = 0x50000;
    to.assignFrom(other);
    EXPECT_EQ(to.rotation, 0x50000) << "another kind gives the common part";
    EXPECT_EQ(to.spreadFlags, 3);
}

}  // namespace

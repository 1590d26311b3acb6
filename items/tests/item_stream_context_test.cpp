/*
 * Checks that a stream context destroys the items it still holds, leaves a taken item to the
 * caller, and that item blocks are reused by size or refused with an ApiError. Live items are
 * counted in the shared pool registry, so the test compares with a count taken just before.
 */
#include <gtest/gtest.h>

#include "items/item_allocator.h"
#include "items/item_object.h"
#include "items/item_pool.h"
#include "items/item_stream_context.h"
#include "toolbox/api_error.h"

namespace {

TEST(ItemStreamContext, DestroysTheItemsItStillHoldsInEveryVersion) {
    for (uint8_t version : {uint8_t{'B'}, uint8_t{'C'}, uint8_t{'D'}}) {
        SCOPED_TRACE(version);
        const size_t before = itemPoolRegistry().handedOutCount();
        ItemObject* adopted = nullptr;
        {
            ItemStreamContext context(static_cast<DocumentModel*>(nullptr), nullptr, 0, 0, version, 0, kLittleEndianOrder);
            EXPECT_FALSE(context.swapsFields());
            context.itemEntries[1].item = new ItemObject;
            context.itemEntries[2].item = new ItemObject;
            context.itemEntries[3].item = nullptr;
            // Taking entry 2 passes ownership to the test, which deletes the item after the
            // context is gone.
            adopted = context.takeItem(2);
            EXPECT_EQ(context.takeItem(9), nullptr);
            EXPECT_EQ(itemPoolRegistry().handedOutCount(), before + 2);
        }
        // Entry 1 went with the context, so of the two items made one is left.
        EXPECT_EQ(itemPoolRegistry().handedOutCount(), before + 1) << "only the adopted item lives on";
        delete adopted;
    }
    ItemStreamContext swapped(static_cast<DocumentRecord*>(nullptr), nullptr, 0, 0, 'D', 0x4D4D);
    EXPECT_TRUE(swapped.swapsFields());
    EXPECT_EQ(swapped.model, nullptr);
}

TEST(ItemAllocator, HandsOutBlocksOfAPoolPerSizeAndReportsFailureAsOneError) {
    const uint32_t size = 652;
    void* a = allocateItemObject(&size);
    EXPECT_TRUE(isLiveItemBlock(a));
    // The block is returned with the same size it was requested with, which lets the next request
    // of 652 bytes find it.
    releaseItemBlock(a, size);
    void* b = allocateItemObject(&size);
    EXPECT_EQ(b, a) << "the block given back is handed out again";
    releaseItemBlock(b, size);
    try {
        allocateItemObject(nullptr);
        ADD_FAILURE() << "no size";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), kItemAllocationFailed);
    }
}

}  // namespace

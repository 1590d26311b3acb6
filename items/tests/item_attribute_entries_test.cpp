// The add-on entries over handler sets: their argument checks in order, and a set made,
// grown, shrunk and dissolved through them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "attributes/attribute_list.h"
#include "attributes/handler_set.h"
#include "attributes/tests/linked_items_fixture.h"
#include "items/item_attribute_entries.h"
#include "toolbox/object_refs.h"

namespace {

// Builds the handle arguments the entries take. Each handle is kept in the fixture and disposed of
// at the end, so a test can pass entries(...) straight into a call and the handle stays valid
// afterwards.
class ItemAttributeEntriesTest : public LinkedItemsTest {
protected:
    std::vector<Handle> handles;
    ~ItemAttributeEntriesTest() override {
        for (Handle h : handles) HandleDispose(h);
    }
    Handle entries(std::vector<ItemObject*> items, uint32_t mask) {
        // An entry is written as two 32-bit words, the item's reference and its mask, so
        // HandlerSetEntry has to be 8 bytes for size and stride to agree. An empty list gives a
        // handle of length 0, which createAttributeSet accepts where it refuses a null one.
        Handle h = HandleNew(static_cast<int32_t>(items.size() * sizeof(HandlerSetEntry)));
        for (size_t i = 0; i < items.size(); ++i) {
            const uint32_t words[2] = {ObjectRefOf(items[i]), mask};
            std::memcpy(*h + i * sizeof words, words, sizeof words);
        }
        handles.push_back(h);
        return h;
    }
    Handle kinds(int32_t bit) {
        Handle h = HandleNew(static_cast<int32_t>(sizeof(AttributeListRecord)));
        // Only the first word is filled, so bit must be 0 to 31. Bit 3 gives 1 << 3 = 8, the mask
        // the tests give their members.
        const uint32_t words[4] = {1u << bit, 0, 0, 0};
        std::memcpy(*h, words, sizeof words);
        handles.push_back(h);
        return h;
    }
};

TEST_F(ItemAttributeEntriesTest, EachEntryChecksItsArgumentsInOrder) {
    ItemObject* p = newItem();
    Handle items = entries({p}, 8), list = kinds(3);
    // A recognisable non-null value that is never dereferenced; it only shows that a failing call
    // overwrites the output.
    auto* stale = reinterpret_cast<AttributeSetCore*>(0x1);
    // Each of the first three rows leaves out one argument fewer, and the error must name the
    // first one missing. The last row has all three handles, so the family is what gets refused.
    struct Create { Handle first, second, list; int32_t family; int32_t want; };
    for (const Create& c : {Create{nullptr, nullptr, nullptr, 9, kApiMissingArgument1},
                            Create{items, nullptr, nullptr, 9, 7}, Create{items, items, nullptr, 9, 8},
                            Create{items, items, list, 2, kApiOutOfRange}}) {
        AttributeSetCore* out = stale;
        EXPECT_EQ(createAttributeSet(0, c.family, c.first, c.second, c.list, nullptr, &out), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        EXPECT_EQ(out, nullptr) << "out is cleared before the checks";
    }
    EXPECT_EQ(addToAttributeSet(nullptr, 1, nullptr), kApiNoObject) << "the set is tested first";
    EXPECT_EQ(removeFromAttributeSet(nullptr, nullptr), kApiNoObject);

    AttributeSetCore* set = nullptr;
    ASSERT_EQ(createAttributeSet(7, 0, items, entries({}, 0), list, nullptr, &set), 0);
    ASSERT_NE(set, nullptr);
    // A zeroed entry has item reference 0 and is refused with the same code as a null entry
    // pointer. A null item on removal gives kApiOutOfRange instead.
    const AttributeSetMemberEntry noItem{};
    EXPECT_EQ(addToAttributeSet(set, 1, nullptr), kApiMissingArgument1);
    EXPECT_EQ(addToAttributeSet(set, 1, &noItem), kApiMissingArgument1);
    EXPECT_EQ(removeFromAttributeSet(set, nullptr), kApiOutOfRange);
    EXPECT_EQ(deleteHandlerSetEntry(set), 0);
}

TEST_F(ItemAttributeEntriesTest, ASetIsMadeGrownShrunkAndDissolvedThroughTheEntries) {
    ItemObject* p = newItem();
    ItemObject* q = newItem();
    ItemObject* r = newItem();
    AttributeSetCore* set = nullptr;
    ASSERT_EQ(createAttributeSet(0x424F5401, 0, entries({p, q}, 8), entries({}, 0), kinds(3), nullptr, &set), 0);
    ASSERT_NE(set, nullptr);
    uint32_t value = 0;
    EXPECT_EQ(attributeSetRegisteredValueEntry(set, &value), 0);
    EXPECT_EQ(value, 0x424F5401u);
    // The set is found again from its registered value, its family and one of its members.
    AttributeSetCore* found = nullptr;
    EXPECT_EQ(attributeSetOfItemEntry(0x424F5401, 0, q, &found), 0);
    EXPECT_EQ(found, set);

    // Collection flag 1 is the first collection; any other value the second.
    AttributeSetMemberEntry joining{};
    joining.item = ObjectRefOf(r);
    joining.low = 8;
    EXPECT_EQ(addToAttributeSet(set, 2, &joining), 0);
    EXPECT_TRUE(set->second.find(r));
    EXPECT_FALSE(set->first.find(r));
    // The item's mark for a set records its collection: 0 stands for the second.
    EXPECT_EQ(handlerSetMark(SetFamily::record, r, set->setId), 0);

    EXPECT_EQ(removeFromAttributeSet(set, q), 0);
    EXPECT_FALSE(set->first.find(q));
    EXPECT_TRUE(q->attributeMarks.empty());
    EXPECT_EQ(removeFromAttributeSet(set, q), kMembershipRefused) << "no longer a member";

    EXPECT_EQ(deleteHandlerSetEntry(set), 0);
    // q lost its mark when it was removed; p and r lose theirs only when the set is dissolved.
    for (ItemObject* item : {p, q, r}) EXPECT_TRUE(item->attributeMarks.empty());
}

}  // namespace

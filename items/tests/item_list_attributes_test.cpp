// The shared attribute set of item lists: founded by a sharing list's first member in a
// document, joined by the others, carrying the geometry fields between them, released
// member by member, and founded again when a 'C' block is read.
#include "items/item_list_attributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "attributes/attribute_dispatcher.h"
#include "attributes/handler_set.h"
#include "document/document_model.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_list.h"
#include "items/item_object.h"
#include "items/item_reference.h"

namespace {

// Items of a document, whose model offers the dispatchers. The items go before the
// document, as when a document closes.
class SharedListTest : public ::testing::Test {
protected:
    ScopedTestDocument document;
    std::vector<std::unique_ptr<ItemObject>> items;

    AttributeDispatcher& records() { return *document.record().model->dispatcher1; }
    // Registers the item under its id as well as keeping it, since the 'C' block test names its
    // members by these ids. The raw pointer stays good while the vector grows, because each item
    // has its own allocation.
    ItemObject* make(int32_t id, int32_t rotation) {
        items.push_back(std::make_unique<ItemObject>(kItemPlain, document.id()));
        ItemObject* item = items.back().get();
        item->shapeCode = 5;
        item->rotation = rotation;
        registerItemId(item, document.id(), id);
        return item;
    }
    // A list that shares its geometry (key A bit 1).
    static ItemOwnerBlock* sharingList() { return new ItemOwnerBlock(0x2, 7); }
    // An id of -1 means that the list has no set. It becomes null here, before the cast would turn
    // it into 0xFFFFFFFF and look that up.
    HandlerSet* setOf(const ItemOwnerBlock& list) {
        return list.attributeSetId == -1 ? nullptr : records().handlerSetOfId(static_cast<uint32_t>(list.attributeSetId));
    }
    // Marks are keyed by set id, so the list must have a set when this is called. An entry with a
    // value other than 1 counts as unmarked.
    bool marked(const ItemObject* item, const ItemOwnerBlock& list) {
        auto found = item->attributeMarks.find(static_cast<uint32_t>(list.attributeSetId));
        return found != item->attributeMarks.end() && found->second == 1;
    }
    // Several items can point at one list. Destroying it clears ownerBlock in its members, so the
    // loop meets each list once; it has to run while the items still exist.
    void TearDown() override {
        for (auto& item : items)
            if (ItemOwnerBlock* list = item->ownerBlock) destroyItemList(list);
        items.clear();
    }
};

TEST_F(SharedListTest, MembersKeepTheirGeometryFieldsInStepUntilTheyLeave) {
    ItemObject *leader = make(1, 30 << 16), *second = make(2, 0), *third = make(3, 0);
    ItemOwnerBlock* list = sharingList();
    // Position -1 appends, so leader comes first and its rotation of 30 (30 << 16 in 16.16 fixed
    // point) replaces the 0 of the two that follow.
    addToItemList(*list, leader, -1);
    HandlerSet* set = setOf(*list);
    ASSERT_NE(set, nullptr) << "the first member founds the set";
    EXPECT_EQ(leader->rotation, 30 << 16);
    EXPECT_TRUE(marked(leader, *list));
    addToItemList(*list, second, -1);
    addToItemList(*list, third, -1);
    EXPECT_EQ(second->rotation, 30 << 16) << "a later member takes the leader's geometry";
    EXPECT_EQ(set->core.first.entries.size(), 3u);
    EXPECT_TRUE(marked(third, *list));

    // A rotation and a skew given to any member reach the others.
    const Fixed rotation = 45 << 16, skew = 10 << 16;
    // The changes come from two different members, neither of them the leader: sharing is not
    // one-way, and the skew call leaves the new rotation as it is.
    second->setItemField0(&rotation, nullptr);
    third->setItemField1(&skew, nullptr);
    for (ItemObject* item : {leader, second, third}) {
        EXPECT_EQ(item->rotation, rotation);
        EXPECT_EQ(item->skew, skew);
    }

    // A member that leaves keeps its own values from then on and loses the mark.
    const uint32_t id = static_cast<uint32_t>(list->attributeSetId);
    EXPECT_EQ(unlinkItemFromList(third), 0);
    EXPECT_EQ(third->attributeMarks.count(id), 0u);
    const Fixed later = 90 << 16;
    leader->setItemField0(&later, nullptr);
    EXPECT_EQ(second->rotation, later);
    EXPECT_EQ(third->rotation, rotation);
    EXPECT_EQ(set->core.first.entries.size(), 2u);

    // The last member out gives back the set.
    unlinkItemFromList(second);
    // This unlink empties the list and so destroys it. The checks below go by the id saved earlier
    // and touch neither list nor set.
    unlinkItemFromList(leader);
    EXPECT_EQ(records().handlerSetOfId(id), nullptr);
    EXPECT_TRUE(records().handlerSets.empty());
}

TEST_F(SharedListTest, AListThatSharesNothingMakesNoSet) {
    ItemObject *a = make(1, 5 << 16), *b = make(2, 0);
    auto* list = new ItemOwnerBlock(0, 7);
    // Key A is 0, so no sharing bit is preset: b keeps its 0 beside a's 5.
    addToItemList(*list, a, -1);
    addToItemList(*list, b, -1);
    EXPECT_EQ(list->attributeSetId, -1);
    EXPECT_EQ(b->rotation, 0);
    EXPECT_TRUE(records().handlerSets.empty());
}

TEST_F(SharedListTest, ACBlockFoundsTheSetOnItsLeaderAndTheOthersKeepTheirValues) {
    ItemObject *a = make(1, 5 << 16), *b = make(2, 8 << 16);
    // The words are the count 2, the ids 1 and 2, key A 0x2, key B 7 and flag words 0 to 2, with
    // the sharing bit in word 1. There is no place for a set id, so the reader has to found a new
    // set.
    const std::vector<uint32_t> words = {2, 1, 2, 0x2, 7, 0, kListSharesGeometry, 0};
    Handle h = HandleNew(static_cast<int32_t>(words.size() * 4));
    std::memcpy(*h, words.data(), words.size() * 4);
    auto* list = new ItemOwnerBlock(0, 0);
    ASSERT_EQ(readItemList(*list, document.id(), h, 'C', kHostByteOrderWord), 0);
    HandleDispose(h);
    ASSERT_NE(setOf(*list), nullptr);
    EXPECT_EQ(setOf(*list)->core.first.entries.size(), 2u);
    EXPECT_EQ(b->rotation, 8 << 16) << "joining changes no value";
    EXPECT_TRUE(marked(a, *list));
    EXPECT_TRUE(marked(b, *list));
    const Fixed rotation = 1 << 16;
    a->setItemField0(&rotation, nullptr);
    EXPECT_EQ(b->rotation, rotation);
}

TEST_F(SharedListTest, MakingOneMemberIndependentReleasesThePartnersOfADeletingList) {
    for (bool deletes : {false, true}) {
        SCOPED_TRACE(deletes);
        ItemObject *a = make(10, 0), *b = make(11, 0), *c = make(12, 0);
        ItemOwnerBlock* list = sharingList();
        if (deletes) list->flagWords[0] |= kListDeletesPartners;
        for (ItemObject* item : {a, b, c}) addToItemList(*list, item, -1);
        const uint32_t id = static_cast<uint32_t>(list->attributeSetId);
        // The second argument is the member to keep. For a deleting list the call unlinks b and c
        // and leaves a in a list of one, which keeps the set alive; otherwise the three stay
        // linked.
        releaseAttributeSetFromOthers(*list, a);
        if (!deletes) {
            EXPECT_EQ(list->members.size(), 3u) << "only a list whose members go together";
            continue;
        }
        EXPECT_EQ(list->members, (std::vector<ItemObject*>{a}));
        for (ItemObject* item : {b, c}) {
            EXPECT_EQ(item->ownerBlock, nullptr);
            EXPECT_EQ(item->attributeMarks.count(id), 0u);
        }
        ASSERT_NE(records().handlerSetOfId(id), nullptr) << "a still holds the set";
        EXPECT_EQ(records().handlerSetOfId(id)->core.first.entries.size(), 1u);
        EXPECT_EQ(ownerBlocksBypassed, 0) << "the bypass ends with the walk";
    }
}

}  // namespace

/*
 * Drives the functions that ask a list about its members, mark the ones not shown, change its flag
 * words, reset related numbers and hand members out as object references or stored blocks. The
 * fixture builds a new list for each test with flag word 0 at 0x2, and tests write that word
 * directly to switch between answers from the whole list and answers from the item alone. Calls
 * that take just an item reach its partners through the item's link to its list. The current item,
 * the registration service and the bypass flag are global, so they are put back after use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "items/current_item.h"
#include "items/group_item.h"
#include "items/item_list.h"
#include "items/item_list_queries.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/types.h"
namespace {

// A list of three items whose flag word 0 says the list answers for its members; the
// second member lies in a group that holds one more item.
class ItemListQueries : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& item : items) item = std::make_unique<ItemObject>(kItemPlain, 0);
        group = std::make_unique<GroupItem>();
        inner = new ItemObject(kItemPlain, 0);
        group->members = {items[1].get(), inner};
        items[1]->parent = group.get();
        inner->parent = group.get();
        list = new ItemOwnerBlock(0u, 5u);
        for (auto& item : items) addToItemList(*list, item.get(), -1);
        list->flagWords[0] = 0x2;
        storeCurrentItem(nullptr);
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        destroyItemList(list);
        // The second member belongs to the items array, so the group must not still hold it when
        // both are destroyed. The inner item has no other owner in the fixture and stays in the
        // group.
        group->members = {inner};
    }
    ItemObject* at(int i) { return items[i].get(); }

    std::unique_ptr<ItemObject> items[3];
    std::unique_ptr<GroupItem> group;
    ItemObject* inner = nullptr;
    ItemOwnerBlock* list = nullptr;
};

TEST_F(ItemListQueries, ListAnswersParentAndConstrainForItsMembers) {
    EXPECT_EQ(itemListCount(*list), 3);
    EXPECT_EQ(itemListAt(*list, 2), at(2));
    EXPECT_EQ(itemListIndexOf(*list, at(1)), 1);
    EXPECT_EQ(itemListIndexOf(*list, inner), -1);

    EXPECT_EQ(itemListParent(*list, at(0)), group.get()) << "the second member's group";
    // The first member has no parent of its own. The source is the member whose parent was used
    // for the answer, here the second.
    EXPECT_EQ(itemListParentSource(*list, at(0)), at(1));
    at(1)->constrained = 1;
    EXPECT_TRUE(itemListIsConstrained(*list, at(0)));

    GroupItem other;
    // The call refuses the new parent and returns the one already found through the second member;
    // the first member's own field stays null.
    EXPECT_EQ(itemListSetParent(*list, &other, at(0)), group.get()) << "another member has a parent";
    EXPECT_EQ(at(0)->parent, nullptr);

    list->flagWords[0] = 0;
    EXPECT_EQ(itemListParent(*list, at(0)), nullptr);
    EXPECT_EQ(itemListParentSource(*list, at(0)), at(0));
    EXPECT_FALSE(itemListIsConstrained(*list, at(0)));
    EXPECT_EQ(itemListShownMember(*list), nullptr);
    EXPECT_EQ(itemListSetParent(*list, &other, at(0)), &other);
    // The group is a local that ends with this test, while the item lives on until the fixture
    // goes, so the pointer is cleared first.
    at(0)->parent = nullptr;
}

TEST_F(ItemListQueries, ShowingOneMemberMarksTheOthersAndTheirGroupMembers) {
    // The third member is about to be marked as hidden. Making it current first shows that the
    // current item then moves to the member that stays visible.
    storeCurrentItem(at(2));
    markOtherListItems(*list, at(0), true);
    EXPECT_FALSE(at(0)->thirdFlags & kListMarkBit);
    EXPECT_TRUE(at(1)->thirdFlags & kListMarkBit);
    EXPECT_TRUE(at(2)->thirdFlags & kListMarkBit);
    EXPECT_EQ(currentItem(), at(0)) << "the current item was hidden";
    EXPECT_EQ(itemListShownMember(*list), at(0));

    // The 0 asks for no hiding: the second member loses its mark and the first stays unmarked, so
    // two members are now visible at once.
    EXPECT_EQ(showListItem(at(1), 0), 0);
    EXPECT_FALSE(at(1)->thirdFlags & kListMarkBit);
    EXPECT_TRUE(at(2)->thirdFlags & kListMarkBit) << "without hiding the others stay as they are";
    EXPECT_FALSE(at(0)->thirdFlags & kListMarkBit);

    // Marking a member's tree reaches inside its group.
    markItemTree(group.get(), 1);
    EXPECT_TRUE(inner->thirdFlags & kListMarkBit);
    EXPECT_TRUE(group->thirdFlags & kListMarkBit);
}

TEST_F(ItemListQueries, WalkStopsAtAGroupInsideItself) {
    // The group becomes its own third member, after the inner item. A walk without a guard would
    // never end; the entry is taken out again before teardown.
    group->members.push_back(group.get());
    markItemTree(group.get(), 1);
    group->members.pop_back();
    EXPECT_TRUE(inner->thirdFlags & kListMarkBit);
}

struct RecordingService : ItemListRegistrationService {
    std::vector<std::pair<ItemObject*, uint32_t>> added, removed;
    void addItem(ItemObject* m, uint32_t bits) override { added.push_back({m, bits}); }
    void removeItem(ItemObject* m, uint32_t bits) override { removed.push_back({m, bits}); }
};

TEST_F(ItemListQueries, FlagWordThreeTellsTheRegistrationServiceOnlyOfChanges) {
    RecordingService service;
    setItemListRegistrationService(&service);
    itemListSetFlags(*list, 3, 0x5);
    EXPECT_EQ(list->flagWords[3], 0x5u);
    EXPECT_EQ(service.added.size(), 3u);
    // Word 3 is 0x5, which already contains 0x4, so no member is announced a second time.
    itemListSetFlags(*list, 3, 0x4);
    EXPECT_EQ(service.added.size(), 3u) << "bits already set change nothing";
    // 0x6 is 0x4 and 0x2, and 0x2 is not set. The request is dropped as a whole, so even 0x4
    // stays; the later request for 0x1 is met in full and leaves 0x4.
    itemListClearFlags(*list, 3, 0x6);
    EXPECT_EQ(list->flagWords[3], 0x5u) << "not all of the bits are set";
    EXPECT_TRUE(service.removed.empty());
    itemListClearFlags(*list, 3, 0x1);
    EXPECT_EQ(list->flagWords[3], 0x4u);
    ASSERT_EQ(service.removed.size(), 3u);
    EXPECT_EQ(service.removed[0], std::make_pair(at(0), 0x1u));
    itemListSetFlags(*list, 1, 0x8);
    EXPECT_EQ(list->flagWords[1], 0x8u);
    EXPECT_EQ(service.added.size(), 3u) << "other words register nothing";
    setItemListRegistrationService(nullptr);
}

TEST_F(ItemListQueries, ResettingARelatedNumberReachesTheOthersOnlyWhenTheListSaysSo) {
    // Bit 0x2 or bit 0x4 in word 0 is enough to carry a reset to the other members; bit 0x1 is
    // not.
    const struct {
        uint32_t flagWord0;
        bool othersReset;
    } cases[] = {{0x0, false}, {0x2, true}, {0x4, true}, {0x1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flagWord0);
        list->flagWords[0] = c.flagWord0;
        for (auto& item : items) {
            item->relatedNumber = 9;
            // 0x0013 is 0x10, 0x2 and 0x1 together. The reset takes away 0x2, which leaves 0x0011.
            item->firstFlags = 0x0013;
        }
        resetRelatedNumber(at(0));
        EXPECT_EQ(at(0)->relatedNumber, 0);
        EXPECT_EQ(at(0)->firstFlags, 0x0011) << "only the related-state bit goes";
        for (int i : {1, 2}) {
            EXPECT_EQ(at(i)->relatedNumber, c.othersReset ? 0 : 9);
            EXPECT_EQ(at(i)->firstFlags, c.othersReset ? 0x0011 : 0x0013);
        }
        EXPECT_EQ(ownerBlocksBypassed, 0);
        ownerBlocksBypassed = 1;
        at(1)->relatedNumber = 9;
        resetRelatedNumber(at(0));
        EXPECT_EQ(at(1)->relatedNumber, 9) << "bypassed owner blocks reset the item alone";
        // Left at 1, the flag would keep the following cases from reaching the other members.
        ownerBlocksBypassed = 0;
    }
}

TEST_F(ItemListQueries, AGroupResetsItsMembersAndATextBoxItsAnchoredFollowers) {
    // With word 0 at 0 the list passes nothing on, so the second member can be reset here only as
    // a member of the group.
    list->flagWords[0] = 0;
    at(1)->relatedNumber = inner->relatedNumber = group->relatedNumber = 4;
    resetRelatedNumber(group.get());
    EXPECT_EQ(group->relatedNumber, 0);
    EXPECT_EQ(at(1)->relatedNumber, 0);
    EXPECT_EQ(inner->relatedNumber, 0);

    // A chain of four boxes whose third is not anchored: the walk ends there.
    std::unique_ptr<ItemObject> boxes[4];
    for (int i = 0; i < 4; ++i) {
        boxes[i] = std::make_unique<ItemObject>(kItemTextBox, 0);
        boxes[i]->relatedNumber = 7;
        // The anchor numbers are 1, 1, 0, 1. The walk resets boxes 0 and 1 and stops before box 2,
        // so box 3 keeps its 7 although it is anchored.
        boxes[i]->anchorNumber = i == 2 ? 0 : 1;
        if (i > 0) boxes[i - 1]->nextBox = boxes[i].get();
    }
    resetRelatedNumber(boxes[0].get());
    const uint16_t expected[4] = {0, 0, 7, 7};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(boxes[i]->relatedNumber, expected[i]) << i;
    for (auto& box : boxes) box->nextBox = nullptr;
}

TEST_F(ItemListQueries, StoredForms) {
    removeFromItemList(*list, at(2));
    // Both stored forms seed the item-list fuzz target (bit 0 the 'C' form, bit 1 the
    // host order).
    auto seed = [](Handle h, uint8_t options, const char* name) {
        std::vector<uint8_t> input{options};
        input.insert(input.end(), *h, *h + HandleSize(h));
        EXPECT_TRUE(writeSeedIfAsked("items/fuzz/seeds", "item_blocks_fuzz", name, input));
    };
    Handle c = storeItemList(*list, 'C');
    ASSERT_TRUE(c);
    // Two members give 4 bytes for the count, 8 for the ids, 8 for the keys and 12 for three flag
    // words. The 'D' form adds a word count, a fourth flag word and the set id, which makes 44.
    EXPECT_EQ(HandleSize(c), 32);
    seed(c, 3, "C");
    HandleDispose(c);
    Handle d = storeItemList(*list, 'D');
    ASSERT_TRUE(d);
    seed(d, 2, "D");
    EXPECT_EQ(HandleSize(d), 4 + 8 + 8 + 4 + 16 + 4);
    HandleDispose(d);
    EXPECT_FALSE(storeItemList(*list, 'E'));
    addToItemList(*list, at(2), -1);
}

TEST_F(ItemListQueries, AddOnEntriesAndTheirErrors) {
    ItemObject alone(kItemPlain, 0);
    EXPECT_FALSE(itemListMembers(nullptr));
    EXPECT_FALSE(itemListMembers(&alone));
    Handle all = itemListMembers(at(1));
    ASSERT_TRUE(all);
    ASSERT_EQ(HandleSize(all), 12);
    EXPECT_EQ(ObjectFromRef(HandleAs<uint32_t>(all)[2]), at(2));
    HandleDispose(all);

    Handle shown;
    struct Case {
        ItemObject* item;
        Handle* out;
        int32_t code;
    };
    // A missing item and an item without a list both give 4, a missing result pointer gives 5, and
    // the same code is kept as the last error.
    for (const Case& c : {Case{nullptr, &shown, 4}, Case{&alone, &shown, 4}, Case{at(0), nullptr, 5}}) {
        EXPECT_EQ(itemListShownMembers(c.item, c.out), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    markOtherListItems(*list, at(1), true);
    // The question goes through a hidden member and still returns the visible one, as a single
    // reference of 4 bytes.
    ASSERT_EQ(itemListShownMembers(at(0), &shown), 0);
    ASSERT_EQ(HandleSize(shown), 4);
    EXPECT_EQ(ObjectFromRef(HandleAs<uint32_t>(shown)[0]), at(1));
    HandleDispose(shown);

    EXPECT_EQ(showListItem(nullptr, 1), paramErr);
    EXPECT_EQ(showListItem(&alone, 1), paramErr);
}

}  // namespace

/*
 * Checks that an item reference finds its item by owner and id instead of by address, so it still
 * works after the item is deleted and made again. For a flagged group the reference also records
 * the member ids, from which regroupMembers can rebuild the group. The fixture registers items in
 * document 0 and chains them on one spread, and groups are filled by making them the current item
 * first. The last tests count pool blocks and try to dissolve groups that have no place for their
 * members.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/group_item.h"
#include "items/item_deletion.h"
#include "items/item_kinds.h"
#include "items/item_pool.h"
#include "items/item_reference.h"
#include "items/item_teardown.h"
#include "items/picture_box_item.h"
#include "items/text_box_item.h"

namespace {

// A spread of document 0 (the item table's own) whose items are registered by id; it
// owns its chain and the chain's groups own their members.
struct SpreadFixture : ::testing::Test {
    std::unique_ptr<SpreadRecord> spread = std::make_unique<SpreadRecord>(0);

    template <class Kind = PlainItem>
    ItemObject* place(int32_t id) {
        // Made with new because the chain takes ownership on append. A test that deletes such an
        // item itself must take it off the chain first.
        auto* item = new Kind;
        registerItemId(item, 0, id);
        spread->appendItem(item);
        return item;
    }
    GroupItem* flaggedGroupOf(int32_t id, const std::vector<int32_t>& memberIds) {
        GroupItem* group = nullptr;
        EXPECT_EQ(newGroupOnSpread(spread.get(), &group), 0);
        registerItemId(group, 0, id);
        // The switch ends with this function and puts the former current item back. Nested
        // building relies on that: once the inner group is built, the outer one is current again
        // and can receive it.
        CurrentItemSwitch building(group);
        // place puts the member on the spread's chain first; adding it to the group then takes it
        // off again.
        for (int32_t m : memberIds) EXPECT_EQ(addItemToCurrentGroup(place(m), false), 0);
        return group;
    }
    std::vector<int32_t> memberIdsOf(ItemObject* group) {
        std::vector<int32_t> ids;
        for (ItemObject* m : group->members) ids.push_back(m->itemId);
        return ids;
    }
    std::vector<int32_t> chainIds() {
        std::vector<int32_t> ids;
        for (ItemObject* i = spread->firstItem; i; i = i->next) ids.push_back(i->itemId);
        return ids;
    }
};

TEST_F(SpreadFixture, ANewGroupOnASpreadIsAFlaggedOpaqueGroup) {
    // An opacity of 0 would make the group and all its members clear when drawn.
    GroupItem* group = flaggedGroupOf(9, {10});
    EXPECT_TRUE(group->groupFlags & kGroupFlagged);
    EXPECT_EQ(group->backgroundOpacity, kFixedOne);
    EXPECT_EQ(group->spreadLink, spread.get());
}

TEST_F(SpreadFixture, AnEmptyReferenceNamesNothing) {
    ItemReference empty(nullptr);
    EXPECT_EQ(empty.resolve(), nullptr);
    EXPECT_TRUE(empty.refersTo(nullptr));
    EXPECT_TRUE(empty.refersToOrEncloses(ItemKey{}));
    ItemObject* item = place(5);
    EXPECT_FALSE(empty.refersTo(item));
    ItemReference unregistered(spread.get());
    EXPECT_EQ(unregistered.resolve(), nullptr) << "an item no table holds cannot be found again";
}

TEST_F(SpreadFixture, AnItemDeletedAndMadeAgainUnderItsIdIsFoundAgain) {
    ItemObject* box = place<PictureBoxItem>(20);
    ItemObject* group = place<GroupItem>(21);
    ItemReference toBox(box), toGroup(group);
    EXPECT_FALSE(toGroup.isGroupReference()) << "an unflagged group records no members";
    EXPECT_EQ(toBox.resolve(), box);
    EXPECT_EQ(ungroupItem(group), 0);
    // With the group dissolved, box is the last item in the chain. Emptying the chain drops the
    // spread's claim on it before the delete.
    spread->firstItem = nullptr;
    delete box;
    EXPECT_EQ(toBox.resolve(), nullptr);
    EXPECT_EQ(toGroup.resolve(), nullptr);
    ItemObject* again = place<PictureBoxItem>(20);
    ItemObject* groupAgain = place<GroupItem>(21);
    EXPECT_EQ(toBox.resolve(), again);
    EXPECT_EQ(toGroup.resolve(), groupAgain);
    EXPECT_TRUE(toBox.refersTo(again));
    EXPECT_FALSE(toBox.refersTo(groupAgain));
}

TEST_F(SpreadFixture, AFlaggedGroupIsRebuiltFromItsRecordedMembers) {
    GroupItem* group = flaggedGroupOf(30, {31, 32, 33});
    ItemReference ref(group);
    ASSERT_TRUE(ref.isGroupReference());
    EXPECT_EQ(ref.memberIds(), (std::vector<int32_t>{31, 32, 33}));
    EXPECT_TRUE(ref.membersIntact());
    EXPECT_TRUE(ref.refersToOrEncloses(ItemKey{ref.owner(), 32})) << "a member of the group";
    ItemObject* loose = place(40);
    EXPECT_FALSE(ref.refersToOrEncloses(itemKeyOf(loose)));

    ItemObject* moved = itemById(0, 32);
    removeMember(*group, moved, false);
    spread->appendItem(moved);
    EXPECT_FALSE(ref.membersIntact());
    // Item 30 is still registered at this point, but a group whose members differ from the
    // recorded ones does not count as found.
    EXPECT_EQ(ref.resolve(), nullptr);

    ref.regroupMembers();
    ItemObject* rebuilt = ref.resolve();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->itemId, 30);
    EXPECT_EQ(memberIdsOf(rebuilt), (std::vector<int32_t>{31, 32, 33}));
    // The chain was 30, 40, 32 before the rebuild. The new group goes to the end and takes 32 in
    // again, which leaves 40, 30.
    EXPECT_EQ(chainIds(), (std::vector<int32_t>{40, 30}));
    EXPECT_EQ(currentItem(), nullptr) << "nothing is left current by the rebuild";
    ref.regroupMembers();
    EXPECT_EQ(ref.resolve(), rebuilt) << "an intact group is left as it is";
}

TEST_F(SpreadFixture, RegroupingStopsWhenAMemberHasBecomeAFlaggedGroup) {
    GroupItem* group = flaggedGroupOf(50, {51, 52});
    ItemReference ref(group);
    ItemObject* first = itemById(0, 51);
    removeMember(*group, first, false);
    delete first;
    // Id 51 now names a flagged group instead of the plain member. Regrouping still dissolves 50,
    // so 52 takes its place in the chain, ahead of 51.
    flaggedGroupOf(51, {53});
    ref.regroupMembers();
    EXPECT_EQ(itemById(0, 50), nullptr) << "the referenced group is dissolved";
    EXPECT_EQ(chainIds(), (std::vector<int32_t>{52, 51}));
    EXPECT_EQ(ref.resolve(), nullptr);
}

TEST_F(SpreadFixture, TheSelectingFormPutsTheSelectionBack) {
    GroupItem* group = flaggedGroupOf(60, {61, 62});
    storeCurrentItem(group);
    ItemObject* other = place(63);
    // This form notes the current group 60 before it makes other the current item.
    ItemReference saved(ItemReference::Selecting{}, other);
    EXPECT_EQ(currentItem(), other);
    ungroupItemOrCurrent(group);
    saved.restoreSelection();
    ASSERT_NE(currentItem(), nullptr);
    EXPECT_EQ(currentItem()->itemId, 60) << "the dissolved group is built again and selected";
    saved.freeMembers();
    // The current item is shared state that outlasts the test, so it must not go on pointing at a
    // group the spread is about to free.
    storeCurrentItem(nullptr);
}

TEST_F(SpreadFixture, ItemsOfEveryKindGoBackToThePoolWhateverWasDoneToThem) {
    const size_t alive = itemPoolRegistry().handedOutCount();
    {
        auto local = std::make_unique<SpreadRecord>(0);
        // place and flaggedGroupOf work on the fixture's spread, so the local one is swapped in
        // and, at the end, out again to be freed with its items. Being declared first, it is
        // destroyed last, after the reference and the current-item switch.
        spread.swap(local);
        place<TextBoxItem>(70);
        place<PictureBoxItem>(71);
        place<Kind5Item>(72);
        GroupItem* outer = flaggedGroupOf(73, {74, 75});
        CurrentItemSwitch intoOuter(outer);
        addItemToCurrentGroup(itemById(0, 70), false);
        GroupItem* inner = flaggedGroupOf(76, {77});
        addItemToCurrentGroup(inner, false);
        ItemReference ref(outer);
        ItemObject* leaving = itemById(0, 74);
        detachItem(leaving);
        deleteItem(leaving, 0);
        ref.regroupMembers();
        ungroupItem(itemById(0, 76));
        spread.swap(local);
    }
    EXPECT_EQ(itemPoolRegistry().handedOutCount(), alive);
    for (int32_t id = 70; id <= 77; ++id) EXPECT_EQ(itemById(0, id), nullptr) << id;
}

TEST(Ungrouping, AGroupWithNowhereForItsMembersKeepsThem) {
    GroupItem loose;
    auto* member = new PlainItem;
    // The group is on no spread and in no other group, so ungrouping has nowhere to put the member
    // and returns 4.
    ASSERT_EQ(addMember(loose, member, false), 0);
    EXPECT_EQ(ungroupItem(&loose), 4);
    ASSERT_EQ(loose.memberCount(), 1) << "no member is destroyed";
    PlainItem plain;
    EXPECT_EQ(ungroupItem(&plain), 4);
}

}  // namespace

/*
 * Exercises a group's member list, its iterator, the choice of its edit lock, its stored forms and
 * its copying. Tests that need real members get them from addPlainMembers, which hands heap items
 * to addMember; from then on the group frees them. A member taken out with removeMember belongs to
 * the test again, which deletes it. The count limit test instead fills the list directly with
 * items it owns, and has to empty the list before the group goes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "items/group_item.h"
#include "items/item_kinds.h"
#include "items/text_box_item.h"

namespace {

// A group owns its members, so the tests' members live on the heap.
std::vector<ItemObject*> addPlainMembers(GroupItem& group, int count) {
    std::vector<ItemObject*> added;
    for (int i = 0; i < count; ++i) {
        auto* item = new PlainItem;
        // Numbering restarts at 100 on each call, so members from two calls on one group share
        // ids; the tests tell them apart by pointer.
        item->itemId = 100 + i;
        EXPECT_EQ(addMember(group, item, false), 0);
        added.push_back(item);
    }
    return added;
}

TEST(GroupItem, MembersComeAndGoInOrder) {
    GroupItem group;
    auto m = addPlainMembers(group, 1);
    EXPECT_EQ(group.memberCount(), 1);
    EXPECT_EQ(m[0]->parent, &group);
    auto more = addPlainMembers(group, 2);
    EXPECT_EQ(addMember(group, m[0], false), -50) << "a member is not added twice";
    EXPECT_EQ(addMember(group, &group, false), -50);

    PlainItem stranger;
    // Removing an item that is not a member is no error: it returns 0 and the count stays 3.
    EXPECT_EQ(removeMember(group, &stranger, false), 0);
    EXPECT_EQ(group.memberCount(), 3);
    EXPECT_EQ(removeMember(group, more[0], false), 0);
    EXPECT_EQ(more[0]->parent, nullptr);
    ASSERT_EQ(group.memberCount(), 2);
    EXPECT_EQ(group.members[0], m[0]);
    EXPECT_EQ(group.members[1], more[1]);
    delete more[0];  // no longer the group's
}

TEST(GroupItem, AGroupHoldsNoMoreMembersThanItsStoredCountCanSay) {
    GroupItem group;
    // Sized once and never grown, so the pointers put into the group stay valid. Pushing them
    // directly bypasses addMember and leaves their parent unset.
    std::vector<PlainItem> held(INT16_MAX);
    for (PlainItem& item : held) group.members.push_back(&item);
    PlainItem one_more;
    EXPECT_EQ(addMember(group, &one_more, false), -108);
    EXPECT_EQ(one_more.parent, nullptr);
    EXPECT_EQ(group.memberCount(), INT16_MAX);
    // The vector is declared after the group and so destroyed first; without this the group would
    // be left with pointers to dead items.
    group.members.clear();  // the group does not own these
}

TEST(GroupItem, TheIteratorFindsItsPlaceAgainAfterAMemberLeaves) {
    GroupItem group;
    auto m = addPlainMembers(group, 4);
    GroupMemberIterator it(group, 2);
    EXPECT_EQ(it.current(), m[2]);
    // The iterator keeps an index, not a pointer: without m[0] the list is m[1], m[2], m[3], so
    // index 2 now gives m[3]. After the next two removals one member is left and index 2 is past
    // the end.
    removeMember(group, m[0], false);
    EXPECT_EQ(it.current(), m[3]) << "the member now at index 2";
    removeMember(group, m[3], false);
    removeMember(group, m[2], false);
    EXPECT_TRUE(it.atEnd());
    EXPECT_EQ(it.current(), nullptr);
    // m[1] is left out because it is still in the group, which frees it.
    for (int i : {0, 2, 3}) delete m[i];
}

TEST(GroupItem, TheEditLockOfAGroupAsAWhole) {
    GroupItem unflagged, flagged;
    flagged.groupFlags = kGroupFlagged;
    TextBoxItem box;
    EXPECT_EQ(&itemEditLockOf(unflagged), &unflagged.groupEditLock);
    EXPECT_EQ(&itemEditLockOf(flagged), &flagged.editLock.registry);
    EXPECT_EQ(&itemEditLockOf(box), &box.editLock.registry);

    const Fixed half = 0x8000;
    unflagged.groupEditLock.setLocked(true);
    EXPECT_EQ(unflagged.setItemField11(&half, nullptr), 13) << "the group's edit lock guards its opacity";
    EXPECT_EQ(unflagged.setItemField4(&half, nullptr), 0) << "other fields follow the common rule";
    // A flagged group answers with editLock.registry, so locking groupEditLock does not stop its
    // opacity from being set.
    flagged.groupEditLock.setLocked(true);
    EXPECT_EQ(flagged.setItemField11(&half, nullptr), 0);
}

TEST(GroupItem, StoredFormsCarryTheGroupPart) {
    GroupItem group;
    addPlainMembers(group, 2);
    // The top bit of the flags and the negative value below would expose a field read back with
    // the wrong sign or width.
    group.groupFlags = 0x8003;
    group.groupValue1 = -7;
    group.groupValue2 = 12;
    struct Case {
        ItemForm form;
        size_t size;
        bool value2;
    };
    const Case cases[] = {{ItemForm::image, 394, true}, {ItemForm::full, 210, false}, {ItemForm::old, 156, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.form));
        ASSERT_EQ(group.storedFormSize(c.form), c.size);
        std::vector<uint8_t> bytes(c.size);
        EXPECT_FALSE(group.writeStoredForm(c.form, bytes.data(), c.size - 1));
        ASSERT_TRUE(group.writeStoredForm(c.form, bytes.data(), c.size));
        // A fresh group for each form, so a value read from the previous form cannot hide a field
        // this one fails to restore.
        GroupItem back;
        EXPECT_FALSE(back.readStoredForm(c.form, bytes.data(), c.size - 1, true)) << "a short record is refused";
        ASSERT_TRUE(back.readStoredForm(c.form, bytes.data(), c.size, true));
        EXPECT_EQ(back.storedMemberCount, 2);
        EXPECT_EQ(back.groupFlags, 0x8003);
        EXPECT_EQ(back.groupValue1, -7);
        EXPECT_EQ(back.groupValue2, c.value2 ? 12 : 0) << "only the image keeps the second value";
        EXPECT_EQ(back.memberCount(), 0) << "the members are made by the document reader";
    }
    EXPECT_EQ(group.storedFormSize(ItemForm::aligned), 192u);
}

TEST(GroupItem, AFullCopyTakesTheRegistriesButNotTheMembers) {
    GroupItem group;
    addPlainMembers(group, 2);
    group.groupEditLock.setLocked(true);
    group.groupValue1 = 3;
    GroupItem copy(group);
    EXPECT_EQ(copy.groupValue1, 3);
    EXPECT_TRUE(copy.groupEditLock.isLocked());
    // The copied registry must name the copy as its owner; a plain memberwise copy would still
    // point at the source group.
    EXPECT_EQ(copy.groupEditLock.ownerAndNumber(), std::make_pair(14, static_cast<ItemObject*>(&copy)));
    EXPECT_EQ(copy.groupRegistry.ownerAndNumber().first, 5);
    EXPECT_EQ(copy.memberCount(), 0) << "two groups never own one member";
}

}  // namespace

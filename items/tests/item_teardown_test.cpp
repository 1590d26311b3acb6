/*
 * Takes single items off a spread and checks both the item and what stays behind: the chain, the
 * group, the list, the text chain and the anchor host. The helpers build letter-named items and
 * groups, and order() reads the chain back as a string, so a dissolved group shows as its members'
 * letters. Detaching does not free an item. Where a test detaches one, a unique_ptr therefore
 * holds it, and it must still be alive when its fields are checked afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "geometry/shape_boolean.h"
#include "items/group_item.h"
#include "items/item_accessors.h"
#include "items/item_geometry.h"
#include "items/item_list.h"
#include "items/item_list_attributes.h"
#include "items/item_object.h"
#include "items/item_owner_block.h"
#include "items/item_runaround.h"
#include "items/item_teardown.h"
#include "items/keyed_registry.h"
#include "toolbox/object_refs.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/stacking_order.h"

namespace {

// Makes a rectangle of 16 by 16 points (0x100000 in 16.16) that is not on any spread yet. The
// caller has to append it or put it into a group.
ItemObject* newItem(char name, uint8_t kind = kItemPictureBox) {
    auto* item = new ItemObject(kind, -1);
    item->itemId = name;
    item->shapeCode = 5;
    item->outline[2] = item->outline[3] = 0x100000;
    return item;
}

std::string order(const SpreadRecord& spread) {
    std::string out;
    for (ItemObject* at = spread.firstItem; at; at = at->next) out += static_cast<char>(at->itemId);
    return out;
}

// A group that owns its members, on the spread or (spread null) inside another group.
GroupItem* newGroup(SpreadRecord* spread, char name, std::initializer_list<ItemObject*> members) {
    auto* group = new GroupItem;
    group->documentId = -1;
    group->itemId = name;
    if (spread) spread->appendItem(group);
    for (ItemObject* m : members) {
        // addMember is called directly, without the item having been in the chain, so the spread
        // link is set by hand first. For a group without a spread this stores null, and the caller
        // must set the links later.
        m->spreadLink = spread;
        addMember(*group, m, false);
    }
    return group;
}

TEST(ItemTeardown, DetachingOneOfTwoMembersUngroupsTheGroup) {
    SpreadRecord spread;
    spread.appendItem(newItem('x'));
    ItemObject* a = newItem('a');
    ItemObject* b = newItem('b');
    newGroup(&spread, 'G', {a, b});
    std::unique_ptr<ItemObject> detached(b);
    detachItem(b);
    // G would be left with one member, so a takes its place after x and the group is deleted.
    EXPECT_EQ(order(spread), "xa") << "the group is gone and its other member is top-level";
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(b->next, nullptr);
}

TEST(ItemTeardown, AGroupThatMayNotBeDeletedOnlyLosesTheItem) {
    SpreadRecord spread;
    ItemObject* a = newItem('a');
    ItemObject* b = newItem('b');
    GroupItem* group = newGroup(&spread, 'G', {a, b});
    // The lock forbids deleting the group, so the rule that dissolves a group with one member left
    // does not apply, and G stays with a alone.
    group->deleteLock.registry.setLocked(true);
    std::unique_ptr<ItemObject> detached(b);
    detachItem(b);
    EXPECT_EQ(group->members, std::vector<ItemObject*>{a});
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(order(spread), "G");
}

TEST(ItemTeardown, DetachingOneOfThreeMembersLeavesAGroupOfTwo) {
    SpreadRecord spread;
    ItemObject* a = newItem('a');
    ItemObject* b = newItem('b');
    ItemObject* c = newItem('c');
    GroupItem* group = newGroup(&spread, 'G', {a, b, c});
    std::unique_ptr<ItemObject> detached(b);
    detachItem(b);
    // Two members are still a group, so nothing is dissolved and the others keep their order.
    EXPECT_EQ(group->members, (std::vector<ItemObject*>{a, c}));
    EXPECT_EQ(order(spread), "G");
}

TEST(ItemTeardown, AGroupOfTwoInsideAnotherMergesIntoIt) {
    SpreadRecord spread;
    ItemObject* a = newItem('a');
    ItemObject* b = newItem('b');
    ItemObject* c = newItem('c');
    ItemObject* d = newItem('d');
    GroupItem* inner = newGroup(nullptr, 'I', {a, b});
    GroupItem* outer = newGroup(&spread, 'O', {c, inner, d});
    // The inner group was built without a spread, which left its members' links null. Building the
    // outer group set the link only for its own members, the inner group included.
    for (ItemObject* m : {a, b}) m->spreadLink = &spread;
    std::unique_ptr<ItemObject> detached(b);
    detachItem(b);
    // Losing b leaves the inner group with one member, so it is dissolved into the outer one. a is
    // added at the end, not where the inner group stood: c, I, d becomes c, d, a.
    EXPECT_EQ(outer->members, (std::vector<ItemObject*>{c, d, a}));
    EXPECT_EQ(a->parent, outer);
}

// One member of a list is made independent: it leaves its list, its anchor and its
// group; in a list whose members go together the partners do too.
TEST(ItemTeardown, AnItemMadeIndependentLeavesItsListAnchorAndGroup) {
    for (bool together : {false, true}) {
        SCOPED_TRACE(together);
        SpreadRecord spread;
        ItemObject* a = newItem('a');
        ItemObject* x = newItem('x');
        ItemObject* b = newItem('b');
        ItemObject* y = newItem('y');
        ItemObject* z = newItem('z');
        newGroup(&spread, 'G', {a, x});
        GroupItem* h = newGroup(&spread, 'H', {b, y, z});
        ItemObject* c = newItem('c');
        ItemObject* host = newItem('T', kItemTextBox);
        spread.appendItem(c);
        spread.appendItem(host);
        // c stands directly before the text box and the box counts one item, so c is its anchored
        // run. Both the number and the count must be set for that.
        c->anchorNumber = 3;
        host->anchoredCount = 1;
        auto* list = new ItemOwnerBlock(0u, 7u);
        if (together) list->flagWords[0] |= kListDeletesPartners;
        for (ItemObject* item : {a, b, c}) addToItemList(*list, item, -1);

        makeItemIndependent(a);
        EXPECT_EQ(a->ownerBlock, nullptr);
        EXPECT_EQ(a->parent, nullptr);
        // a stands on the spread beside x, the member that was left over. H and the anchored c
        // keep their places in the chain in both passes, whether or not b and c leave the list.
        EXPECT_EQ(order(spread), "axHcT") << "the group of two is dissolved";
        // The counter does not belong to this spread or list, so a count left standing would carry
        // over into the next pass and the other tests.
        EXPECT_EQ(ownerBlocksBypassed, 0);
        if (together) {
            EXPECT_EQ(b->ownerBlock, nullptr);
            EXPECT_EQ(c->ownerBlock, nullptr);
            EXPECT_EQ(h->members, (std::vector<ItemObject*>{y, z}));
            EXPECT_EQ(b->parent, nullptr);
            EXPECT_EQ(c->anchorNumber, 0);
            EXPECT_EQ(host->anchoredCount, 0) << "the host counts one anchored item less";
            // b has left H, which lives on with y and z, and it is not in the chain either, as the
            // order above shows. Nothing else holds it, so the test frees it.
            delete b;
        } else {
            ASSERT_EQ(b->ownerBlock, list);
            EXPECT_EQ(list->members, (std::vector<ItemObject*>{b, c}));
            EXPECT_EQ(h->members, (std::vector<ItemObject*>{b, y, z}));
            EXPECT_EQ(c->anchorNumber, 3);
            // Two members remain here, so the list still exists and has to be destroyed. In the
            // other pass no member is left in it, and the pointer is not used again.
            destroyItemList(list);
        }
    }
}

TEST(ItemTeardown, TheSpreadsFirstItemGivesWayToItsNext) {
    SpreadRecord spread;
    ItemObject* a = newItem('a');
    spread.appendItem(a);
    spread.appendItem(newItem('b'));
    spread.appendItem(newItem('c'));
    // a is the spread's firstItem, so detaching has to move that pointer on to b; there is no
    // previous item whose link could be changed instead.
    std::unique_ptr<ItemObject> detached(a);
    detachItem(a);
    EXPECT_EQ(order(spread), "bc");
}

TEST(ItemTeardown, APictureBoxIsLeftARectangleWithoutShapeOrContent) {
    SpreadRecord spread;
    auto* box = new PictureBoxItem;
    box->documentId = -1;
    box->itemId = 'p';
    spread.appendItem(box);
    box->shapeCode = 10;
    // For this shape the first outline word holds a reference to a shape, not the top edge.
    // Detaching must therefore clear the word and set the code to 5 together, or the reference
    // would be read as a coordinate.
    box->outline[0] = static_cast<int32_t>(newRectShape({0, 0, 0x10000, 0x10000}).ref());
    ASSERT_TRUE(setPictureContentFrom(box, 3));
    pictureContentOf(box)->data = HandleNewClear(16);
    // A lock against moving does not keep the box from being detached.
    box->moveLock.registry.setLocked(true);
    std::unique_ptr<ItemObject> detached(box);
    detachItem(box);
    EXPECT_EQ(box->shapeCode, 5);
    EXPECT_FALSE(itemShapeHandle(*box));
    EXPECT_EQ(box->outline[0], 0);
    EXPECT_EQ(itemRunaroundContour(*box).type, kRunaroundItem);
    EXPECT_TRUE(pictureContentIsEmpty(box));
    EXPECT_EQ(order(spread), "");
}

TEST(ItemTeardown, TheOtherMembersOfTheOwnerBlockGoToo) {
    SpreadRecord spread;
    ItemObject* a = newItem('a');
    ItemObject* b = newItem('b');
    spread.appendItem(a);
    spread.appendItem(newItem('x'));
    spread.appendItem(b);
    auto* block = new ItemOwnerBlock(ItemOwnerBlock::kKeepTogether);
    block->join(a);
    block->join(b);
    // Only a is passed to detachItem, but the block keeps its members together, so b leaves the
    // spread too and also needs an owner here.
    std::unique_ptr<ItemObject> first(a), second(b);
    detachItem(a);
    EXPECT_EQ(order(spread), "x");
    EXPECT_EQ(a->ownerBlock, nullptr);
    EXPECT_EQ(b->ownerBlock, nullptr) << "the emptied block is gone";
}

TEST(ItemTeardown, ABoxLeavesItsTextChainAndAGroupReleasesItsMembers) {
    SpreadRecord spread;
    ItemObject* one = newItem('1', kItemTextBox);
    ItemObject* two = newItem('2', kItemTextBox);
    ItemObject* three = newItem('3', kItemTextBox);
    for (ItemObject* box : {one, two, three}) spread.appendItem(box);
    // The links go both ways, so closing the gap takes two changes: one's next box becomes three,
    // and three's previous box becomes one.
    one->nextBox = two, two->previousBox = one, two->nextBox = three, three->previousBox = two;
    two->textBoxFlags = 0x0004;
    std::unique_ptr<ItemObject> detached(two);
    detachItem(two);
    EXPECT_EQ(one->nextBox, three);
    EXPECT_EQ(three->previousBox, one);
    EXPECT_EQ(two->textBoxFlags, 0);

    ItemObject* a = newItem('a');
    ItemObject* b = newItem('b');
    ItemObject* group = newGroup(&spread, 'G', {a, b});
    group->groupFlags = 0x0003;
    std::unique_ptr<ItemObject> gone(group);
    detachItem(group);
    EXPECT_TRUE(group->members.empty());
    // Of the two bits set before, only 0x0002 is cleared; detaching does not reset the whole flag
    // word.
    EXPECT_EQ(group->groupFlags, 0x0001);
    EXPECT_EQ(a->parent, nullptr);
    // The members take the group's place at the end of the chain in their own order. Box 2 is
    // missing because it was detached above.
    EXPECT_EQ(order(spread), "13ab") << "the released members stay on the spread";
}

TEST(ItemTeardown, FirstUseObjectsAreMadeOnceAndFreedWithTheItem) {
    auto item = std::make_unique<ItemObject>(kItemPictureBox, -1);
    // The access object is made by the first call and kept by the item, so later calls must return
    // the same pointer. The item stands on no spread, and detachItem accepts that.
    ItemRecordAccess* access = itemRecordAccess(item.get());
    EXPECT_EQ(itemRecordAccess(item.get()), access);
    EXPECT_EQ(itemDataObject(item.get()), itemDataObject(item.get()));
    Handle data = HandleNewClear(4);
    access->setThirdContentRef(data);
    EXPECT_EQ(item->contentRefs[2], data);
    detachItem(item.get());
    EXPECT_FALSE(access->thirdContentRef()) << "detaching disposes the item's own data";
    item->contentRefs[0] = HandleNewClear(4);  // freed by the destructor
    // The key is taken while the item is alive, because after the reset there is no object left to
    // ask for its reference.
    const auto key = static_cast<int32_t>(ObjectRefOf(item.get()));
    documentKeyedRegistry().add(key, kKeyedRegistryItemKind, 1);
    item.reset();
    EXPECT_EQ(documentKeyedRegistry().count(key, kKeyedRegistryItemKind), 0u) << "the item's entries go with it";
}

}  // namespace

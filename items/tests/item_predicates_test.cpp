// Item predicates and group upkeep: why an item is blocked, whether a tracker may
// start, selection state from members, nested groups merged into their parents, and
// items moved to another container.
#include "items/item_predicates.h"

#include "document/document_operations.h"
#include "items/document_items.h"
#include "items/item_commands.h"
#include "items/group_item.h"
#include "items/item_owner_block.h"
#include "items/item_structure.h"
#include "undo/item_snapshot.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

// Places one spread in the fixture's document before each test, so the tests below work on spread
// 0 and order(0) describes the whole arrangement, with a group's members in brackets after its id.
class ItemPredicatesTest : public ItemUndoTest {
protected:
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(1);
    }
};

TEST_F(ItemPredicatesTest, BlockReasonsInTheirOrder) {
    GroupItem* group = putGroup(0, 20, {21, 22});
    EXPECT_EQ(itemBlockReason(group), 0);
    item(22)->kind = kItemTextBox;
    item(22)->anchoredCount = 1;
    EXPECT_EQ(itemBlockReason(group), 45) << "the second member holds anchored items";
    item(21)->anchorNumber = 2;
    // Member 22 would still answer 45 here; the walk stops at member 21's 36, so a later reason
    // does not replace an earlier one.
    EXPECT_EQ(itemBlockReason(group), 36) << "the first member's answer wins";
    group->groupFlags |= kGroupFlagged;
    item(21)->anchorNumber = 0;
    // With member 21 cleared, the members alone would give 45 from member 22. The 36 therefore
    // comes from the group's own flag, which is tested before any member.
    EXPECT_EQ(itemBlockReason(group), 36) << "a selection";
    ItemObject* listed = put(0, kItemPlain, 30);
    ItemOwnerBlock list(1, 2);
    list.itemList = true;
    listed->ownerBlock = &list;
    EXPECT_EQ(itemBlockReason(listed), 36);
    // The block is a local of this test while the item stays on the spread after the body ends, so
    // the pointer is cleared before it would dangle.
    listed->ownerBlock = nullptr;
}

TEST_F(ItemPredicatesTest, TrackingOfLinesAndLockedItems) {
    ItemObject* line = put(0, kItemLine, 10);
    line->shapeCode = 1;
    ItemObject* box = put(0, kItemPlain, 11);
    // The line gets a move lock and the box a resize lock, so the two mode 1 rows show that either
    // kind of lock is enough to refuse.
    line->moveLock.setState(1, 0);
    box->resizeLock.setState(1, 0);
    struct Case {
        ItemObject* item;
        uint8_t mode;
        bool want;
        const char* why;
    };
    // Mode and kind decide together: the locked line is refused in modes 0 and 1 and passes in 4,
    // while the locked box is refused in 1 and passes in 0.
    const Case cases[] = {
        {line, 4, true, "a line in mode 4 whatever its locks"},
        {line, 0, false, "a locked line"},
        {line, 1, false, "mode 1 tests the locks"},
        {box, 1, false, "mode 1 with a locked box"},
        {box, 0, true, "a box in another mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(trackingAllowed(c.item, c.mode), c.want);
    }
}

TEST_F(ItemPredicatesTest, ASelectionTakesItsStateFromItsMembers) {
    GroupItem* group = putGroup(0, 20, {21, 22});
    group->groupFlags |= kGroupFlagged;
    struct Case {
        uint16_t first, second, want;
        const char* why;
    };
    // Bits 11 and 12 hold a two-bit value: 0x0800 is 1, 0x1000 is 2 and 0x1800 is 3. Members that
    // disagree give 2, whereas bit 13 (0x2000) is simply ANDed over the members.
    const Case cases[] = {
        {0x0800, 0x0800, 0x0800, "1 and 1 give 1"},
        {0x0800, 0x1800, 0x1000, "1 and 3 give 2"},
        {0x2000, 0x2000, 0x2000, "bit 13 when every member has it"},
        {0x2000, 0x0000, 0x0000, "not when one lacks it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        item(21)->firstFlags = c.first;
        item(22)->firstFlags = c.second;
        // All three bits start set, so a result of 0 in the last row has to be written by the sync
        // and cannot be left over from the row before.
        group->firstFlags = 0x3800;
        syncSelectionGroupState(group);
        EXPECT_EQ(group->firstFlags & 0x3800, c.want);
    }
}

TEST_F(ItemPredicatesTest, AMergedGroupHandsItsMembersToItsParentInOrder) {
    GroupItem* outer = putGroup(0, 20, {21});
    auto* inner = make<GroupItem>(kItemGroup, 30);
    inner->spreadLink = &spread(0);
    // The inner group becomes the last member of the outer one, after 21, and its own members are
    // added afterwards. The merge has to put 31, 32 and 33 where 30 stood.
    addMember(*outer, inner, false);
    for (int32_t id : {31, 32, 33}) {
        ItemObject* m = make(kItemPlain, id);
        m->spreadLink = &spread(0);
        addMember(*inner, m, false);
    }
    // The pointer inner must not be used after this call because the group goes away with the
    // merge; the checks below look items up by id instead.
    mergeGroupIntoParent(inner);
    EXPECT_EQ(order(0), "20[21 31 32 33]");
    EXPECT_EQ(item(30), nullptr) << "the emptied group is gone";
    EXPECT_EQ(item(32)->parent, outer);
    mergeGroupIntoParent(outer);
    EXPECT_EQ(order(0), "20[21 31 32 33]") << "a group without a parent stays";
}

TEST_F(ItemPredicatesTest, ReleasingMembersLeavesNoLinksBehind) {
    GroupItem* group = putGroup(0, 20, {21, 22});
    ItemObject* loose = put(0, kItemPlain, 30);
    // An item that is no group has no members to release, so the call has to leave the spread as
    // it was.
    releaseGroupMembers(loose);
    EXPECT_EQ(order(0), "20[21 22] 30");
    // Both pointers are taken while the group still lists its members; after the release the group
    // gives no way to reach them, and they still have to be discarded.
    ItemObject* first = item(21);
    ItemObject* second = item(22);
    releaseGroupMembers(group);
    EXPECT_TRUE(group->members.empty());
    EXPECT_EQ(first->parent, nullptr);
    EXPECT_EQ(second->parent, nullptr);
    // They are the test's now.
    discardItem(first);
    discardItem(second);
}

// The answer of adoptItem tells three outcomes apart: null when there is nothing to do, the item
// that already holds the id when the move is refused, and the container itself when the item has
// moved.
TEST_F(ItemPredicatesTest, AdoptingMovesAnItemToAnotherContainerUnderItsNewId) {
    ItemObject* a = put(0, kItemPlain, 10);
    ItemObject* b = put(0, kItemPlain, 11);
    DocumentItems* mine = layout().documentItemSet();
    EXPECT_EQ(adoptItem(mine, a, 10), nullptr) << "already there under that id";
    EXPECT_EQ(adoptItem(mine, a, 11), b) << "the id is taken: the holder is answered";
    DocumentItems* other = record(b_).documentItemSet();
    EXPECT_EQ(adoptItem(other, a, 40), other);
    EXPECT_EQ(a->itemId, 40);
    EXPECT_EQ(a->documentId, record(b_).documentId);
    // A move has two sides: the old container no longer finds the item under 10, and the new one
    // finds it under 40, with the item's document id changed to match.
    EXPECT_EQ(item(10), nullptr);
    EXPECT_EQ(other->itemById(40), a);
    // Back home, so that its spread destroys a registered item.
    EXPECT_EQ(adoptItem(mine, a, 10), mine);
}

// One property's texts by value.
class OneProperty : public NamedReferenceService {
public:
    // Reading through operator[] gives an empty text for a value that was not set, and adds an
    // entry for it.
    std::map<int32_t, std::string> texts;
    // The comparison itself serves as the reference: true for the item number property and false,
    // so no reference, for other names. The other two arguments play no part.
    Reference lookup(const std::string& name, int32_t, int16_t) override { return name == kItemNumberProperty; }
    bool accepts(Reference, int32_t) override { return true; }
    std::string textOf(Reference, int32_t value) override { return texts[value]; }
    void setText(Reference, int32_t value, const std::string& text) override { texts[value] = text; }
    void release(Reference) override {}
};

TEST_F(ItemPredicatesTest, NumberSettingsGoThroughTheItemCommands) {
    OneProperty property;
    setNamedReferenceService(&property);
    ItemObject* a = put(0, kItemPlain, 10);
    // The property's texts are filed under the reference of the document's name string, so this
    // key finds what the commands wrote.
    const String& key = *documentNameString(layout());
    // A setting of -1 is left alone: {a, 5, -1} stores "5" from the first number, and {a, -1, 9}
    // stores "9" from the second.
    EXPECT_EQ(applyItemNumberSettings({a, 5, -1}), 0);
    EXPECT_EQ(property.texts[static_cast<int32_t>(key.ref())], "5");
    EXPECT_EQ(applyItemNumberSettings({a, -1, 9}), 0);
    EXPECT_EQ(property.texts[static_cast<int32_t>(key.ref())], "9") << "the text form";
    EXPECT_EQ(applyItemNumberSettings({nullptr, 1, 1}), 4);
    a->editLock.setState(1, 0);
    // The edit lock refuses the change with 13 before anything is written, so the text stays "9"
    // and does not become "7".
    EXPECT_EQ(applyItemNumberSettings({a, 7, -1}), 13);
    EXPECT_EQ(property.texts[static_cast<int32_t>(key.ref())], "9");
    // The service is a local object, so the global pointer to it is reset before the object is
    // destroyed.
    setNamedReferenceService(nullptr);
}

}  // namespace

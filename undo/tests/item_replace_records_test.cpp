// Item snapshots and the records that replace, delete, rebuild and create whole items:
// each change undone and redone several times, the layout compared with its serialised
// form before and after; merging; groups rebuilt under their old id; closed documents.
#include "undo/item_replace_records.h"

#include <functional>

#include "attributes/attribute_dispatcher.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/group_structure.h"
#include "items/item_copy.h"
#include "items/item_delete.h"
#include "items/item_paste.h"
#include "items/item_property_tables.h"
#include "items/item_accessors.h"
#include "items/item_owner_block.h"
#include "items/item_runaround.h"
#include "items/stacking_order.h"
#include "items/item_structure.h"
#include "items/text_box_item.h"
#include "items/text_wrap_region.h"
#include "toolbox/system_memory.h"
#include "undo/box_contents.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/text_link_records.h"

namespace {

class ItemReplaceTest : public ItemUndoTest {
protected:
    // An item on the one spread of layout B.
    ItemObject* putInOtherLayout() {
        auto* other = new SpreadRecord(record(b_).documentId);
        HandleSetSize(record(b_).spreads, static_cast<int32_t>(sizeof(ItemObject*)));
        HandleAs<ItemObject*>(record(b_).spreads)[0] = other;
        ItemObject* item = newItemOfKind(kItemPlain);
        item->documentId = record(b_).documentId;
        registerItemId(item, record(b_).documentId, 5);
        other->appendItem(item);
        return item;
    }

    // Spread 0: 10, group 20 [21 22 23], 30, text boxes 40 -> 41 (41 on spread 1), 50.
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(2);
        put(0, kItemPlain, 10);
        putGroup(0, 20, {21, 22, 23});
        put(0, kItemLine, 30);
        ItemObject* first = put(0, kItemTextBox, 40);
        put(0, kItemPlain, 50);
        ItemObject* second = put(1, kItemTextBox, 41);
        put(1, kItemPictureBox, 60);
        link(first, second);
    }
};

// Inside an open group each change makes no record of its own, yet ends the group it
// began: the nesting comes back, so the changes after the outer group are recorded.
TEST_F(ItemReplaceTest, ChangesInsideAnOpenGroupLeaveTheNestingAsTheyFoundIt) {
    const std::pair<std::function<void()>, const char*> changes[] = {
        {[&] { deleteItemWithUndo(item(30), 0); }, "a deletion"},
        {[&] { unlinkTextBoxWithUndo(item(41)); }, "an unlink"},
        {[&] { linkTextBoxesWithUndo(item(40), item(41)); }, "a link"},
        {[&] { deleteItemRemovingAnchor(item(50)); }, "a deletion taking its anchor"},
    };
    for (const auto& [change, why] : changes) {
        SCOPED_TRACE(why);
        breakUndoMerge(1);
        const size_t entries = history(a_).ownEntryCount();
        beginUndoGroup(kItemReplaceKind, 0, item(10));
        change();
        endUndoGroup();
        EXPECT_EQ(undoNestingDepth(), 0);
        EXPECT_EQ(history(a_).ownEntryCount(), entries + 1) << "the outer group's step";
    }
    // And a change after them is a step of its own.
    breakUndoMerge(1);
    const size_t entries = history(a_).ownEntryCount();
    deleteItemWithUndo(item(10), 0);
    EXPECT_EQ(history(a_).ownEntryCount(), entries + 1);
}

TEST_F(ItemReplaceTest, DeletionsUndoAndRedoBackToTheSameLayout) {
    struct Case {
        int32_t id;
        const char* why;
    };
    const Case cases[] = {
        {30, "an item in the middle of the list keeps its place"},
        {10, "the backmost item"},
        {22, "a member goes back to its place among the members"},
        {20, "a group comes back with its members under their ids"},
        {41, "a text box goes back into its chain"},
        {40, "the first box of a chain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string before = serialise();
        breakUndoMerge(1);
        deleteItemWithUndo(item(c.id), 0);
        EXPECT_EQ(item(c.id), nullptr);
        expectUndoRedoCycles(before);
        // Leave the item there for the next case.
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        ASSERT_EQ(serialise(), before);
    }
    EXPECT_EQ(order(0), "10 20[21 22 23] 30 40 50");
}

// Without the memory for the held copy an undo changes nothing: the item it would replace
// stays as it is, and so does every other.
TEST_F(ItemReplaceTest, AnUndoWithoutMemoryForTheCopyLeavesTheLayoutAsItIs) {
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoGroup(kItemReplaceKind, 0, item(22)), 1);
    item(22)->rotation = 0x5A0000;
    endUndoGroup();
    const std::string changed = serialise();
    const int64_t scarce = 0;
    SetScratchFreeSpaceForTesting(&scarce);
    EXPECT_FALSE(history(a_).undoSteps(1, 1));
    SetScratchFreeSpaceForTesting(nullptr);
    ASSERT_NE(item(22), nullptr) << "the live item was not given up";
    EXPECT_EQ(item(22)->rotation, 0x5A0000);
    EXPECT_EQ(serialise(), changed);
}

TEST_F(ItemReplaceTest, GroupingUndoesToLooseItemsAndRedoesToTheSameGroup) {
    const std::string before = serialise();
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoGroup(kItemCreateKind, 0, nullptr), 1);
    auto* record = dynamic_cast<ItemCreateRecord*>(currentUndoRecord());
    ASSERT_NE(record, nullptr);
    GroupItem* group = nullptr;
    ASSERT_EQ(newGroupOnSpread(&spread(0), &group), 0);
    group->groupFlags = 0;
    registerItemId(group, layoutId(), 70);
    record->addCreatedItem(group, false);
    for (int32_t id : {30, 50}) {
        ItemObject* member = item(id);
        addItemToUndoRecord(member, record);
        ItemObject** link = &spread(0).firstItem;
        while (*link != member) link = &(*link)->next;
        *link = member->next;
        member->next = nullptr;
        addMember(*group, member, false);
    }
    // The new group's bounds are its members', as grouping leaves them.
    recalcGroupBounds(group, true, false);
    endUndoGroup();
    EXPECT_EQ(order(0), "10 20[21 22 23] 40 70[30 50]");

    expectUndoRedoCycles(before);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(order(0), "10 20[21 22 23] 30 40 50");
    EXPECT_EQ(item(70), nullptr) << "the group made by the change is gone";
}

TEST_F(ItemReplaceTest, AReplacementTakesTheAfterStateAtTheFirstUndo) {
    const std::string before = serialise();
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoGroup(kItemReplaceKind, 0, item(22)), 1);
    item(22)->rotation = 0x5A0000;
    // The change also deletes another member; the record is told of it first.
    addItemToUndoRecord(item(23), currentUndoRecord());
    discardItem(item(23));
    // The group follows its members, as the change leaves it.
    recalcGroupBounds(item(20), true, false);
    endUndoGroup();
    EXPECT_EQ(order(0), "10 20[21 22] 30 40 50");
    expectUndoRedoCycles(before);
    EXPECT_EQ(item(22)->rotation, 0x5A0000);
    EXPECT_EQ(item(23), nullptr) << "the item the change deleted is deleted again by redo";
}

TEST_F(ItemReplaceTest, ARebuildUndoesAndNamesTheItemBeforeTheChangeAfterwards) {
    const std::string before = serialise();
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoGroup(kItemRebuildKind, 0, item(10)), 1);
    auto* record = dynamic_cast<ItemRebuildRecord*>(currentUndoRecord());
    ASSERT_NE(record, nullptr);
    item(10)->backgroundColour = 77;
    endUndoGroup();
    expectUndoRedoCycles(before);
    EXPECT_FALSE(itemKeysDiffer(record->afterReference(), record->beforeReference()));
}

TEST_F(ItemReplaceTest, ChangesOfOneItemInOneActionMergeUnlessTheirDetailForbidsIt) {
    struct Case {
        int16_t detail;
        int16_t otherDetail;
        int32_t otherId;
        bool merges;
        const char* why;
    };
    const Case cases[] = {
        {5, 5, 10, true, "the same item and detail"},
        {5, 5, 30, false, "another item"},
        {kNeverMergeDetail, kNeverMergeDetail, 10, false, "the never-merge detail"},
        {5, kNeverMergeDetail, 10, false, "an incoming never-merge detail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(beginUndoAction(kItemReplaceKind, c.detail), 1);
        ItemReplaceRecord first(kItemReplaceKind, c.detail, item(10));
        UndoRecord* second = new ItemReplaceRecord(kItemReplaceKind, c.otherDetail, item(c.otherId));
        EXPECT_EQ(first.absorb(second), c.merges);
        EXPECT_EQ(second == nullptr, c.merges);
        delete second;
        endUndoAction();
        clearUndoAndHistory();
    }
    ItemReplaceRecord outside(kItemReplaceKind, 5, item(10));
    UndoRecord* same = new ItemReplaceRecord(kItemReplaceKind, 5, item(10));
    EXPECT_FALSE(outside.absorb(same)) << "no action is open";
    delete same;
}

TEST_F(ItemReplaceTest, AMemberOfAGroupThatIsGoneComesBackInANewGroupOfTheOldId) {
    item(20)->attributeMarks[0x999] = 2;
    SpreadItemSnapshot snapshot(item(22), 0, false);
    snapshot.capture();
    const Fixed groupValue = item(20)->backgroundOpacity;
    // The whole group goes without undo; one member of it comes back loose first.
    ItemObject* loose = make(kItemPlain, 23);
    spread(0).appendItem(loose);
    discardItem(item(20));
    registerItemId(loose, layoutId(), 23);
    ASSERT_EQ(item(20), nullptr);

    ItemObject* restored = snapshot.restore(false, nullptr);
    ASSERT_NE(restored, nullptr);
    ItemObject* group = item(20);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->kind, kItemGroup);
    EXPECT_EQ(group->backgroundOpacity, groupValue);
    EXPECT_FALSE(isFlaggedGroup(group));
    EXPECT_EQ(group->attributeMarks.count(0x999), 1u) << "the parent's marks come back with the member";
    EXPECT_EQ(order(0), "10 20[22 23] 30 40 50") << "the saved members that still exist, in the saved place";
    const std::string rebuilt = serialise();
    recalcGroupBounds(group, true, false);
    EXPECT_EQ(serialise(), rebuilt) << "the group made again takes its members' bounds";
}

TEST_F(ItemReplaceTest, AFlaggedGroupIsRestoredAndDissolvedAgain) {
    item(20)->groupFlags |= kGroupFlagged;
    SpreadItemSnapshot snapshot(item(20), 0, false);
    snapshot.capture();
    discardItem(item(20));
    ASSERT_EQ(order(0), "10 30 40 50");
    EXPECT_EQ(snapshot.restore(false, nullptr), nullptr);
    EXPECT_EQ(item(20), nullptr);
    EXPECT_EQ(order(0), "10 21 22 23 30 40 50") << "its members in its place, under their ids";
}

TEST_F(ItemReplaceTest, SnapshotsRefuseSpreadsAndGiveNothingBackForAClosedDocument) {
    EXPECT_THROW(SpreadItemSnapshot(&spread(0), 0, true), SpreadSnapshotRefused);

    ItemObject* elsewhere = putInOtherLayout();
    SpreadItemSnapshot snapshot(elsewhere, 0, false);
    snapshot.capture();
    documentTable().closeDocument(b_);
    EXPECT_EQ(snapshot.restore(false, nullptr), nullptr);
}

TEST_F(ItemReplaceTest, ADeletedMemberOfAnOwnerBlockJoinsItsBlockAgain) {
    auto* block = new ItemOwnerBlock(ItemOwnerBlock::kKeepTogether);
    block->attributeMark = 0x55;
    for (int32_t id : {10, 30, 50}) block->join(item(id));
    breakUndoMerge(1);
    deleteItemWithUndo(item(30), 0);
    ASSERT_EQ(item(10)->ownerBlock->members.size(), 2u) << "the others stay in their block";
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        ItemOwnerBlock* back = item(30)->ownerBlock;
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back, item(10)->ownerBlock);
        EXPECT_EQ(back, item(50)->ownerBlock);
        EXPECT_EQ(back->members, (std::vector<ItemObject*>{item(10), item(30), item(50)}));
        EXPECT_TRUE(back->keepsTogether());
        EXPECT_EQ(back->attributeMark, 0x55u);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(item(30), nullptr);
    }
}

TEST_F(ItemReplaceTest, AnItemThatNoOwnerFindsIsNotSnapshotted) {
    ItemObject* loose = newItemOfKind(kItemPlain);
    {
        ItemReplaceRecord r(kItemReplaceKind, 0, loose);
        EXPECT_NO_THROW(r.afterPush());
        r.addItem(loose);
        EXPECT_EQ(r.addedCount(), 0u);
    }
    delete loose;
}

TEST_F(ItemReplaceTest, ForgettingAHistoryDropsTheSnapshotsOfItsItems) {
    ItemObject* elsewhere = putInOtherLayout();

    ItemReplaceRecord r(kItemReplaceKind, 0, item(10));
    r.afterPush();
    r.addItem(item(30));
    r.addItem(elsewhere);
    r.addItem(item(30));
    ASSERT_EQ(r.addedCount(), 2u) << "an item is added once";
    EXPECT_TRUE(r.forgetHistory(&history(b_)));
    EXPECT_EQ(r.addedCount(), 1u);
    EXPECT_TRUE(r.isLive());
    EXPECT_FALSE(r.forgetHistory(&history(a_))) << "its own history: nothing remains";
    EXPECT_FALSE(r.isLive());
}

}  // namespace

namespace {

// Hook 277's handler: the current item's id, which is all a handler is told.
std::vector<int32_t>* restoredLog = nullptr;
int32_t onItemRestored(void* block, void*) {
    EXPECT_EQ(block, nullptr);
    if (restoredLog) restoredLog->push_back(currentItem() ? currentItem()->itemId : 0);
    return 0;
}

}  // namespace

// An item that text flows around is put back by undo: the text behind it is composed
// again around it, and modules hear of it and of every member that came back with it.
TEST_F(ItemReplaceTest, AnItemPutBackRecomposesTheTextAroundItAndIsAnnounced) {
    // 50 lies over text box 40, which stands behind it; 41 is on the other spread.
    ItemObject* front = item(50);
    const int32_t over[5] = {39 << 16, -(1 << 16), 43 << 16, 3 << 16, 0};
    std::copy_n(over, 5, front->outline);
    front->rotation = 0;
    ContourSpec runaround = itemRunaroundContour(*front);
    runaround.type = kRunaroundItem;
    setItemRunaroundContour(*front, runaround);
    ASSERT_TRUE(itemAffectsTextWrap(front));

    std::vector<int32_t> restored;
    restoredLog = &restored;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookItemRestored, &onItemRestored, kHookModeInTurn,
                                  kHookPriorityFirst, nullptr, nullptr),
              0);

    breakUndoMerge(1);
    deleteItemWithUndo(item(50), 0);
    const int32_t behind = item(40)->recomposeCount, elsewhere = item(41)->recomposeCount;
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_GT(item(40)->recomposeCount, behind) << "the box behind is composed around the item again";
    EXPECT_EQ(item(41)->recomposeCount, elsewhere) << "a box of another spread is left alone";
    EXPECT_EQ(restored, std::vector<int32_t>{50});

    restored.clear();
    breakUndoMerge(1);
    deleteItemWithUndo(item(20), 0);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(restored, (std::vector<int32_t>{20, 21, 22, 23})) << "the group, then each member";
    EXPECT_EQ(currentItem(), nullptr) << "the current item is given back";
    restoredLog = nullptr;
}

namespace {

// A flagged item (one whose property record hides it from item lists) stands behind its
// partner; a snapshot keeps the partner's id, and the restored item and its partner stand
// together again wherever the partner went meanwhile.
TEST_F(ItemReplaceTest, ARestoredItemAndItsPartnerStandTogetherAgain) {
    std::vector<ItemPropertyRecord> table(1);
    table[0].flagByte = kPropertyHidden;
    itemPropertyTable = &table;
    struct Case {
        int32_t snapshotOf;
        bool throughSet;  // the partner shares an attribute set instead of standing before
        bool gone;        // the item is deleted before the restore, else replaced
        int32_t moved;    // the item that goes to the back meanwhile
        const char* order;
        const char* why;
    };
    const Case cases[] = {
        {50, false, false, 50, "10 20[21 22 23] 30 40 50", "a flagged item goes behind the item it stood behind"},
        {10, true, true, 50, "10 50 20[21 22 23] 30 40", "the flagged member of the item's set goes behind it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        SetUp();
        item(50)->propertyIndex = 0;
        if (c.throughSet) {
            AttributeKindBits bits;
            bits.set(3);
            const uint32_t set = linkItemToNewHandlerSet(SetFamily::record, -1, -1, item(10), 0x424F5401, bits, true);
            linkItemToHandlerSet(SetFamily::record, set, item(50), bits, false);
            EXPECT_EQ(findMarkedPartner(item(10)), item(50));
            EXPECT_EQ(findMarkedPartner(item(50)), nullptr) << "no flagged item other than itself";
        }
        SpreadItemSnapshot snapshot(item(c.snapshotOf), 0, false);
        snapshot.capture();
        if (c.gone) discardItem(item(c.snapshotOf));
        ASSERT_EQ(placeItemAfter(item(c.moved), &spread(0)), 0);
        ASSERT_NE(snapshot.restore(false, nullptr), nullptr);
        EXPECT_EQ(order(0), c.order);
    }
    itemPropertyTable = nullptr;
}

TEST_F(ItemReplaceTest, TheOrderPutBackMakesTheWrapOfTheBoxesStale) {
    // Box 40 over 100 points; item 10 wraps where it lies.
    const int32_t boxOutline[5] = {0, 0, 100 << 16, 100 << 16, 0};
    std::copy_n(boxOutline, 5, item(40)->outline);
    const int32_t outline[5] = {10 << 16, 10 << 16, 30 << 16, 30 << 16, 0};
    std::copy_n(outline, 5, item(10)->outline);
    item(40)->rotation = item(10)->rotation = 0;
    ContourSpec contour{};
    contour.type = kRunaroundItem;
    setItemRunaroundContour(*item(10), contour);
    const auto wrapsAt20 = [&] {
        RegionRef r = textBoxRunaroundRegion(item(40));
        const FixedPoint p{20 << 16, 20 << 16};
        const bool in = regionRefContainsPoint(&p, &r);
        disposeRegionRef(&r);
        return in;
    };
    // A member goes; item 10 comes in front of the box; the member comes back, and with it
    // the order of the spread, with item 10 behind the box again.
    SpreadItemSnapshot snapshot(item(22), 0, false);
    snapshot.capture();
    discardItem(item(22));
    EXPECT_FALSE(wrapsAt20()) << "item 10 lies behind the box";
    ASSERT_EQ(placeItemAfter(item(10), item(50)), 0);
    EXPECT_TRUE(wrapsAt20()) << "placed in front of the box";
    ASSERT_NE(snapshot.restore(false, nullptr), nullptr);
    ASSERT_EQ(order(0), "10 20[21 22 23] 30 40 50");
    EXPECT_FALSE(wrapsAt20()) << "the box's wrap is computed again";
}

}  // namespace

// Several selected items moved together in one record of their selection group: undo
// puts each back, redo moves them again, and no copy of a member is left beside it, also
// when the selection was dissolved between the two.
TEST_F(ItemReplaceTest, ASelectionGroupMovedInOneRecordUndoesAndRedoesEachMemberOnce) {
    struct Case {
        std::vector<int32_t> memberIds;
        bool dissolveBeforeRedo;
        const char* why;
    };
    const Case cases[] = {
        {{10, 30}, false, "two selected items"},
        {{10, 30, 50}, false, "three selected items"},
        {{10, 20, 50}, false, "a group among the selected items"},
        {{10, 30, 50}, true, "the selection dissolved after the undo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GroupItem* selection = nullptr;
        ASSERT_EQ(newGroupOnSpread(&spread(0), &selection), 0);
        registerItemId(selection, layoutId(), 90);
        {
            CurrentItemSwitch building(selection);
            for (int32_t id : c.memberIds) ASSERT_EQ(addItemToCurrentGroup(item(id), false), 0);
        }
        recalcGroupBounds(selection, true, false);
        const std::string before = serialise();

        breakUndoMerge(1);
        beginUndoAction(kItemReplaceKind, 0);
        ASSERT_EQ(beginUndoGroup(kItemReplaceKind, 0, selection), 1);
        ASSERT_EQ(moveItemBy(selection, 0x30000, 0x50000, true), 0);
        // The selection's bounds follow its members, as the moves of the program leave them.
        recalcGroupBounds(selection, true, false);
        endUndoGroup();
        endUndoAction();
        const std::string after = serialise();
        ASSERT_NE(before, after);

        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
            EXPECT_EQ(serialise(), before) << "undo " << i;
            if (c.dissolveBeforeRedo && item(90)) ungroupItemOrCurrent(item(90));
            ASSERT_TRUE(history(a_).redoSteps(1));
            EXPECT_EQ(serialise(), after) << "redo " << i;
        }
        size_t count = 0;
        for (ItemObject* at = spread(0).firstItem; at; at = at->next) ++count;
        EXPECT_EQ(count, 5u - c.memberIds.size() + 1) << "each member once, in the selection";
        ungroupItemOrCurrent(item(90));
        clearUndoAndHistory();
    }
}

namespace {

// Moves, deletions and duplications of an item, a group and a member, and the deletion of
// every member of a group, each one undo step: ten undos and redos give back the layout before and after
// the change, every stored field of every item (the group's bounds among them) equal and
// each item once.
TEST_F(ItemReplaceTest, MovesDeletionsAndDuplicationsUndoAndRedoTenTimesToTheSameLayout) {
    // Items selected together, as the program gathers a selection: its id.
    const auto select = [this](std::initializer_list<int32_t> ids) {
        GroupItem* selection = nullptr;
        EXPECT_EQ(newGroupOnSpread(&spread(0), &selection), 0);
        registerItemId(selection, layoutId(), 90);
        {
            CurrentItemSwitch building(selection);
            for (int32_t id : ids) EXPECT_EQ(addItemToCurrentGroup(item(id), false), 0);
        }
        recalcGroupBounds(selection, true, false);
    };
    const auto moved = [this](int32_t id) {
        beginUndoAction(kItemReplaceKind, 0);
        ASSERT_EQ(beginUndoGroup(kItemReplaceKind, 0, item(id)), 1);
        ASSERT_EQ(moveItemBy(item(id), 0x30000, 0x50000, true), 0);
        // The groups around the item follow it, as the moves of the program leave them.
        ItemObject* around = item(id)->kind == kItemGroup ? item(id) : item(id)->parent;
        if (around) recalcGroupBounds(around, true, false);
        endUndoGroup();
        endUndoAction();
    };
    struct Case {
        std::function<void()> change;
        size_t items;  // on spread 0 after the change, members counted
        const char* why;
        bool ofSelection = false;  // of items 10 and 30 selected together (90)
    };
    const Case cases[] = {
        {[&] { moved(10); }, 8, "an item moved"},
        {[&] { moved(20); }, 8, "a group moved"},
        {[&] { moved(22); }, 8, "a member moved: its group's bounds follow it back"},
        {[&] { EXPECT_EQ(deleteItemWithUndo(item(10)), 0); }, 7, "an item deleted"},
        {[&] { EXPECT_EQ(deleteItemWithUndo(item(20)), 0); }, 4, "a group deleted"},
        {[&] { EXPECT_EQ(deleteItemWithUndo(item(22)), 0); }, 7, "a member deleted: it goes back into the group"},
        {[&] {
             beginUndoAction(kItemDeleteKind, 0);
             for (int32_t id : {21, 22, 23}) EXPECT_EQ(deleteItemWithUndo(item(id)), 0);
             endUndoAction();
         },
         5, "every member deleted, the group left empty"},
        {[&] { EXPECT_EQ(duplicateItem(item(10), 1), 0); }, 9, "an item duplicated"},
        {[&] { EXPECT_EQ(duplicateItem(item(20), 1), 0); }, 12, "a group duplicated"},
        {[&] { EXPECT_EQ(duplicateItem(item(22), 1), 0); }, 9, "a member duplicated: the copy stands loose"},
        {[&] { moved(90); }, 9, "a selection moved", true},
        {[&] { EXPECT_EQ(deleteItemWithUndo(item(90)), 0); }, 6, "a selection deleted", true},
        {[&] { EXPECT_EQ(duplicateItem(item(90), 1), 0); }, 12, "a selection duplicated", true},
    };
    const auto itemsOnSpread = [this] {
        size_t count = 0;
        const std::function<void(const ItemObject*)> countIn = [&](const ItemObject* at) {
            ++count;
            for (const ItemObject* m : at->members) countIn(m);
        };
        for (ItemObject* at = spread(0).firstItem; at; at = at->next) countIn(at);
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.ofSelection) select({10, 30});
        const std::string before = serialise();
        breakUndoMerge(1);
        c.change();
        EXPECT_EQ(itemsOnSpread(), c.items);
        expectUndoRedoCycles(before, 10);
        EXPECT_EQ(itemsOnSpread(), c.items) << "each item once after redo";
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        ASSERT_EQ(serialise(), before);
        if (ItemObject* selection = item(90)) ungroupItemOrCurrent(selection);
        // Gathering the selection brought its items to the front.
        EXPECT_EQ(order(0), c.ofSelection ? "20[21 22 23] 40 50 10 30" : "10 20[21 22 23] 30 40 50");
        clearUndoAndHistory();
    }
}

}  // namespace

// Structure changes undone and redone through the document's history: grouping,
// ungrouping with members pulled back onto the spread, and stacking moves.
#include "items/item_structure_undo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/tests/layout_fixtures.h"
#include "items/current_item.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "document/item_notification.h"
#include "items/item_accessors.h"
#include "items/item_delete.h"
#include "items/item_geometry.h"
#include "items/item_key.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/item_structure.h"
#include "items/selection_group.h"
#include "toolbox/object_refs.h"
#include "undo/tests/undo_test_support.h"
#include "undo/item_replace_records.h"
#include "undo/undo_commands.h"

namespace {

constexpr Fixed pt(int v) { return v << 16; }
constexpr int16_t kCreationKind = 15;

class StructureUndo : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        DocumentRecord& r = record(a_);
        giveSpreads(r, {}, {1});
        spread = documentSpreadAt(r, 1);
        const int32_t words[5] = {0, 0, pt(200), pt(300), 0};
        std::memcpy(spread->outline, words, sizeof words);
        spread->shapeCode = 5;
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        UndoTest::TearDown();
    }
    ItemObject* add(char name, int top, int left, int bottom, int right) {
        // A true picture box: the undo records keep whole copies of what they take away.
        ItemObject* item = newItemOfKind(kItemPictureBox);
        item->documentId = spread->documentId;
        registerItemId(item, spread->documentId, name);
        const int32_t words[5] = {pt(top), pt(left), pt(bottom), pt(right), 0};
        std::memcpy(item->outline, words, sizeof words);
        item->shapeCode = 5;
        spread->appendItem(item);
        return item;
    }
    std::string order() const {
        std::string out;
        for (ItemObject* at = spread->firstItem; at; at = at->next) out += static_cast<char>(at->itemId);
        return out;
    }
    SpreadRecord* spread = nullptr;
};

TEST_F(StructureUndo, GroupingAndUngroupingAreUndoneAndRedone) {
    ItemObject* a = add('a', 20, 20, 80, 120);
    ItemObject* b = add('b', 100, 150, 180, 280);
    ASSERT_TRUE(addItemToSelection(a));
    ASSERT_TRUE(addItemToSelection(b));
    ItemObject* group = currentItem();
    ASSERT_NE(group, nullptr);
    registerItemId(group, spread->documentId, 'g');

    ASSERT_EQ(groupSelection(group), 0);
    EXPECT_FALSE(isFlaggedGroup(group));
    undoCommand(1);
    EXPECT_TRUE(isFlaggedGroup(group)) << "a selection group again";
    redoCommand();
    EXPECT_FALSE(isFlaggedGroup(group));

    // b lies off the spread; ungrouping pulls it back and undo puts it out again.
    moveItemOutlineBy(*b, 0, pt(200));
    group->groupFlags |= kLeadMemberGroup;
    group->backgroundShade = 0x8000;
    group->firstFlags |= 0x2800;
    group->propertyIndex = 3;
    ASSERT_EQ(ungroup(group), 0);
    // What the members took of the group meanwhile comes back with it.
    group->backgroundShade = 0x10000;
    group->firstFlags &= ~0x3800;
    group->propertyIndex = 0;
    FixedRect r;
    itemBounds(*b, &r);
    EXPECT_EQ(r.left, pt(290));
    EXPECT_TRUE(isFlaggedGroup(group));
    undoCommand(1);
    itemBounds(*b, &r);
    EXPECT_EQ(r.left, pt(350));
    EXPECT_FALSE(isFlaggedGroup(group));
    EXPECT_TRUE(group->groupFlags & kLeadMemberGroup);
    EXPECT_EQ(group->backgroundShade, 0x8000);
    EXPECT_EQ(group->firstFlags & 0x3800, 0x2800) << "two-bit state 1, one-bit state set";
    EXPECT_EQ(group->propertyIndex, 3);
    redoCommand();
    itemBounds(*b, &r);
    EXPECT_EQ(r.left, pt(290));
    EXPECT_FALSE(group->groupFlags & kLeadMemberGroup);
}

TEST_F(StructureUndo, StackingMovesAreUndoneAndRedone) {
    add('a', 0, 0, 10, 10);
    ItemObject* b = add('b', 0, 0, 10, 10);
    add('c', 0, 0, 10, 10);
    ASSERT_EQ(bringToFrontOrBack(b, true), 0);
    EXPECT_EQ(order(), "acb");
    breakUndoMerge(1);  // each move its own entry
    ASSERT_EQ(bringForwardOrBackward(b, false), 0);
    EXPECT_EQ(order(), "abc");
    breakUndoMerge(1);
    ASSERT_EQ(bringToFrontOrBack(b, false), 0);
    EXPECT_EQ(order(), "bac");
    undoCommand(1);
    EXPECT_EQ(order(), "abc");
    undoCommand(1);
    EXPECT_EQ(order(), "acb");
    redoCommand();
    EXPECT_EQ(order(), "abc");

    // An item made meanwhile keeps its place behind the known ones.
    add('d', 0, 0, 10, 10);
    redoCommand();
    EXPECT_EQ(order(), "bacd");
}

// An item made by a change goes with undo and comes back with redo, as it stood at the
// undo; an item a change takes away comes back with undo, in its place and under its id.
TEST_F(StructureUndo, MadeAndRemovedItemsComeAndGoWithUndoAndRedo) {
    add('a', 0, 0, 10, 10);
    ItemObject* made = add('b', 20, 20, 40, 60);
    add('c', 0, 0, 10, 10);
    const int32_t documentId = spread->documentId;
    UndoRecord* record = new ItemCreationRecord(kCreationKind, made);
    pushUndoRecord(record);
    endUndoGroup();
    made->rotation = pt(15);
    undoCommand(1);
    EXPECT_EQ(order(), "ac");
    EXPECT_EQ(itemById(documentId, 'b'), nullptr);
    redoCommand();
    EXPECT_EQ(order(), "abc");
    made = itemById(documentId, 'b');
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->rotation, pt(15)) << "as it stood when the creation was undone";
    FixedRect r;
    itemBounds(*made, &r);
    EXPECT_EQ(r.right, pt(60));

    breakUndoMerge(1);
    ItemObject* gone = itemById(documentId, 'a');
    gone->skew = pt(3);
    auto* removal = new ItemStructureRecord(kCreationKind, gone);
    removal->addRemovedItem(gone);
    record = removal;
    pushUndoRecord(record);
    EXPECT_TRUE(removeItemQuietly(gone));
    endUndoGroup();
    EXPECT_EQ(order(), "bc");
    undoCommand(1);
    EXPECT_EQ(order(), "abc") << "back behind the others";
    ASSERT_NE(itemById(documentId, 'a'), nullptr);
    EXPECT_EQ(itemById(documentId, 'a')->skew, pt(3));
    redoCommand();
    EXPECT_EQ(order(), "bc");
    EXPECT_FALSE(removeItemQuietly(nullptr));
}

// An item in front moved from one text box to another and the move undone: the box it
// leaves and the box it comes back to both compose their text again, as after the move.
TEST_F(StructureUndo, UndoingAMoveRecomposesTheBoxesItLeavesAndReturnsTo) {
    auto box = [&](char name, int top) {
        ItemObject* item = newItemOfKind(kItemTextBox);
        item->documentId = spread->documentId;
        registerItemId(item, spread->documentId, name);
        const int32_t words[5] = {pt(top), pt(10), pt(top + 60), pt(110), 0};
        std::memcpy(item->outline, words, sizeof words);
        item->shapeCode = 5;
        spread->appendItem(item);
        return item;
    };
    ItemObject* upper = box('u', 10);
    ItemObject* lower = box('l', 200);
    ItemObject* front = add('f', 20, 20, 50, 60);
    ContourSpec contour{};
    contour.type = 1;
    setItemRunaroundContour(*front, contour);
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoAction(kItemReplaceKind, 0), 1);
    beginUndoGroup(kItemReplaceKind, 0, front);
    int32_t upperCount = upper->recomposeCount, lowerCount = lower->recomposeCount;
    ASSERT_EQ(moveItemAndRedraw(front, 0, pt(190), true), 0);
    endUndoGroup();
    endUndoAction();
    EXPECT_GT(upper->recomposeCount, upperCount) << "the box it left";
    EXPECT_GT(lower->recomposeCount, lowerCount) << "the box it moved onto";
    upperCount = upper->recomposeCount, lowerCount = lower->recomposeCount;
    undoCommand(1);
    FixedRect r;
    itemBounds(*itemById(spread->documentId, 'f'), &r);
    EXPECT_EQ(r.top, pt(20)) << "back where it was";
    EXPECT_GT(upper->recomposeCount, upperCount) << "the box it came back to";
    EXPECT_GT(lower->recomposeCount, lowerCount) << "the box it left by the undo";
    // Deleted, it pushes no text away any more.
    upperCount = upper->recomposeCount;
    ASSERT_EQ(deleteItemWithUndo(itemById(spread->documentId, 'f')), 0);
    EXPECT_GT(upper->recomposeCount, upperCount) << "the box it was deleted from";

    // A group whose member pushes the text away, deleted as a whole.
    ItemObject* member = add('m', 20, 20, 50, 60);
    setItemRunaroundContour(*member, contour);
    ItemObject* other = add('o', 400, 20, 420, 60);
    ASSERT_TRUE(addItemToSelection(member));
    ASSERT_TRUE(addItemToSelection(other));
    ItemObject* group = currentItem();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(groupSelection(group), 0);
    upperCount = upper->recomposeCount;
    ASSERT_EQ(deleteItemWithUndo(group), 0);
    EXPECT_GT(upper->recomposeCount, upperCount) << "the box the group's member was deleted from";
}

// Modules hear which item a structure change is about: the end of its group (hook 487)
// and the undo and redo that follow (hooks 664 and 665) name the group.
std::vector<std::string>* groupLog = nullptr;
ObjectRef loggedGroup = 0;
int32_t onStructureHook(void* block, void* user) {
    if (!groupLog) return 0;
    const auto hook = static_cast<int16_t>(reinterpret_cast<intptr_t>(user));
    ObjectRef item = 0;
    if (hook == kHookUndoGroup) {
        const auto* b = static_cast<UndoGroupBlock*>(block);
        if (!b->atEnd) return 0;
        item = b->item;
    } else {
        item = static_cast<UndoPhaseBlock*>(block)->item;
    }
    groupLog->push_back(std::to_string(hook) + (item == loggedGroup ? " group" : " item " + std::to_string(item)));
    return 0;
}

// Registers the handler for the undo group's messages and the undo and redo phases; the
// hook comes as the user word.
void listenToStructureHooks(int32_t (*handler)(void*, void*)) {
    for (int16_t hook : {kHookUndoGroup, kHookWillUndo, kHookWillRedo})
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hook, handler, kHookModeInTurn, kHookPriorityFirst, nullptr,
                                      reinterpret_cast<void*>(intptr_t{hook})),
                  0);
}

TEST_F(StructureUndo, GroupingUngroupingAndTheirUndoNameTheGroup) {
    add('a', 20, 20, 80, 120);
    add('b', 100, 150, 180, 280);
    ASSERT_TRUE(addItemToSelection(itemById(spread->documentId, 'a')));
    ASSERT_TRUE(addItemToSelection(itemById(spread->documentId, 'b')));
    ItemObject* group = currentItem();
    ASSERT_NE(group, nullptr);
    registerItemId(group, spread->documentId, 'g');
    std::vector<std::string> log;
    groupLog = &log;
    loggedGroup = ObjectRefOf(group);
    listenToStructureHooks(&onStructureHook);

    ASSERT_EQ(groupSelection(group), 0);
    undoCommand(1);
    redoCommand();
    breakUndoMerge(1);
    ASSERT_EQ(ungroup(group), 0);
    undoCommand(1);
    groupLog = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"487 group", "664 group", "665 group", "487 group", "664 group"}));
}

// An item joining a group (add-on entries 4015 and 581) is told to modules as a kind-8
// step on the group: the begin and the end of its undo group name the group, and its
// undo and redo do too.
std::vector<std::string>* joinLog = nullptr;
int32_t onJoinHook(void* block, void* user) {
    if (!joinLog) return 0;
    const auto hook = static_cast<int16_t>(reinterpret_cast<intptr_t>(user));
    std::string line = std::to_string(hook);
    ObjectRef item = 0;
    if (hook == kHookUndoGroup) {
        const auto* b = static_cast<UndoGroupBlock*>(block);
        line += b->atEnd ? " end " : " begin ";
        line += std::to_string(b->kind) + "/" + std::to_string(b->detail);
        item = b->item;
    } else {
        item = static_cast<UndoPhaseBlock*>(block)->item;
    }
    joinLog->push_back(line + (item == loggedGroup ? " group" : " item " + std::to_string(item)));
    return 0;
}

TEST_F(StructureUndo, AnItemJoiningAGroupIsToldToModulesAsAStepOnTheGroup) {
    add('a', 20, 20, 80, 120);
    add('b', 100, 150, 180, 280);
    ItemObject* c = add('c', 300, 20, 340, 60);
    ItemObject* d = add('d', 400, 20, 440, 60);
    ASSERT_TRUE(addItemToSelection(itemById(spread->documentId, 'a')));
    ASSERT_TRUE(addItemToSelection(itemById(spread->documentId, 'b')));
    ItemObject* group = currentItem();
    ASSERT_NE(group, nullptr);
    registerItemId(group, spread->documentId, 'g');
    ASSERT_EQ(groupSelection(group), 0);
    breakUndoMerge(1);
    std::vector<std::string> log;
    joinLog = &log;
    loggedGroup = ObjectRefOf(group);
    listenToStructureHooks(&onJoinHook);
    ASSERT_EQ(addItemToGroup(group, c, true), 0);
    undoCommand(1);
    redoCommand();
    breakUndoMerge(1);
    ASSERT_EQ(addItemToGroupAt(group, d, c, true), 0);
    joinLog = nullptr;
    const std::vector<std::string> step = {"487 begin 8/0 group", "487 end 8/0 group"};
    EXPECT_EQ(log, (std::vector<std::string>{step[0], step[1], "664 group", "665 group", step[0], step[1]}));
    EXPECT_EQ(c->parent, group);
    EXPECT_EQ(d->parent, group);
}

// A change that leaves another item than it found names it for redo; the current items
// the record remembers forget it then.
TEST_F(StructureUndo, TheRedoItemReplacesTheCurrentItemsThatNameIt) {
    ItemObject* before = add('a', 0, 0, 10, 10);
    ItemObject* after = add('b', 0, 0, 10, 10);
    storeCurrentItem(after);
    ItemStructureRecord record(kCreationKind, before);
    EXPECT_EQ(record.undoItem().itemId(), 'a');
    EXPECT_EQ(record.redoItem().itemId(), 'a');
    EXPECT_EQ(record.currentAtStart().itemId(), 'b');
    record.finish();
    EXPECT_EQ(record.currentAtEnd().itemId(), 'b');
    record.setRedoItem(after);
    EXPECT_EQ(record.redoItem().itemId(), 'b');
    EXPECT_EQ(record.currentAtStart().itemId(), 0);
    EXPECT_EQ(record.currentAtEnd().itemId(), 0);
    EXPECT_TRUE(record.hasRecordedItem());

    storeCurrentItem(spread);
    ItemStructureRecord ofNothing(kCreationKind, nullptr);
    EXPECT_EQ(ofNothing.currentAtStart().itemId(), 0) << "a spread is no current item to remember";
    EXPECT_FALSE(ofNothing.hasRecordedItem());
    EXPECT_EQ(ofNothing.recordedItem(true), nullptr);
}

TEST_F(StructureUndo, ATextBoxSnapshotHoldsTheItemsAnchoredInIt) {
    ItemObject* anchored = add('a', 10, 10, 20, 20);
    anchored->anchorNumber = 1;
    ItemObject* box = newItemOfKind(kItemTextBox);
    box->documentId = spread->documentId;
    registerItemId(box, spread->documentId, 'b');
    spread->appendItem(box);
    box->anchoredCount = 1;
    anchored->rotation = pt(10);
    const ItemTreeSnapshot s = snapshotTree(box);
    ASSERT_EQ(s.children.size(), 1u);
    EXPECT_FALSE(itemKeysDiffer(s.children[0].key, itemKeyOf(anchored)));
    anchored->rotation = pt(50);
    EXPECT_EQ(restoreTree(s), 2) << "the box and its anchored item";
    EXPECT_EQ(anchored->rotation, pt(10));
    box->anchoredCount = 0;
    EXPECT_TRUE(snapshotTree(box).children.empty()) << "a box without anchored items";
}

TEST(ItemTreeSnapshot, RestoresOnlyTheItemsThatStillExist) {
    GroupItem group;
    registerItemId(&group, 0, 1);
    auto* m = new ItemObject(kItemPictureBox, 0);
    registerItemId(m, 0, 2);
    addMember(group, m, false);
    m->rotation = pt(10);
    const ItemTreeSnapshot s = snapshotTree(&group);
    ASSERT_EQ(s.children.size(), 1u);
    m->rotation = pt(50);
    EXPECT_EQ(restoreTree(s), 2);
    EXPECT_EQ(m->rotation, pt(10));
    removeMember(group, m, false);
    delete m;
    EXPECT_EQ(restoreTree(s), 1) << "the member is gone";
}

}  // namespace

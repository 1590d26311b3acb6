// The item operations over whole layouts: deleting with list partners and anchored
// items, copying between documents, pasting and duplicating, anchoring and changing an
// item's kind, each undone and redone back to the same layout.
#include <cstring>
#include <functional>

#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/selection_group.h"
#include "items/item_anchoring.h"
#include "items/item_chains.h"
#include "items/item_copy.h"
#include "items/item_delete.h"
#include "items/item_flag_restore.h"
#include "items/item_geometry.h"
#include "items/item_kind_change.h"
#include "items/item_list.h"
#include "items/item_operation_entries.h"
#include "items/item_paste.h"
#include "items/item_pool.h"
#include "items/stacking_order.h"
#include "items/item_registry.h"
#include "items/item_stories.h"
#include "items/output_names.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/text_box_item.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_reader.h"
#include "attributes/attribute_dispatcher.h"
#include "document/document_model.h"
#include "document/document_operations.h"
#include "document/layout_view.h"
#include "text/editing/text_box_functions.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "undo/item_replace_records.h"
#include "undo/kind_undo_record.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

// A handler that runs the test's function on the hook's block.
struct HookProbe {
    // May be left empty: the probe then just counts, which is enough for a test that asks whether
    // a hook was raised at all. A test can swap or clear it between calls without registering
    // again, since handle() looks it up each time.
    std::function<void(void*)> onCall;
    int calls = 0;
    // Registration takes a plain function and one pointer, so the probe travels as that pointer
    // and comes back as self. The result is 0 whatever the test's function does; a veto or another
    // answer is written into the hook's block instead.
    static int32_t handle(void* block, void* self) {
        auto* probe = static_cast<HookProbe*>(self);
        ++probe->calls;
        if (probe->onCall) probe->onCall(block);
        return 0;
    }
};

// While it lives, the nth request for an item block (1: the next) fails.
class ItemBlockFault {
public:
    // Passing 0 arms nothing, which lets a table of cases hold entries without a failure. The
    // fault is set in the registry that the item code shares, so the destructor has to disarm it.
    // Copying is ruled out because the end of a copy would disarm the fault while the first object
    // still lives.
    explicit ItemBlockFault(int64_t nth) { itemPoolRegistry().failRequest(nth, false); }
    ~ItemBlockFault() { itemPoolRegistry().failRequest(0, false); }
    ItemBlockFault(const ItemBlockFault&) = delete;
    ItemBlockFault& operator=(const ItemBlockFault&) = delete;
    // Whether the failing request came.
    bool struck(int64_t nth) const { return itemPoolRegistry().requestCount() >= nth; }
};

class ItemOperationsTest : public ItemUndoTest {
protected:
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(2);
    }
    void listen(int16_t hook, HookProbe& probe) {
        // The probe's address goes into the registration, so a probe must live as long as the hook
        // may still be raised in its test.
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hook, &HookProbe::handle, kHookModeInTurn, kHookPriorityFirst,
                                      nullptr, &probe),
                  0);
    }

    ItemObject* member(GroupItem* group, uint8_t kind, int32_t id) {
        ItemObject* item = make(kind, id);
        // The link is taken from the group, so the member counts as standing on the same spread.
        // addMember() appends, so members stand in the order of these calls.
        item->spreadLink = group->spreadLink;
        addMember(*group, item, false);
        return item;
    }
    void listTogether(std::initializer_list<int32_t> ids, bool deletesPartners) {
        auto it = ids.begin();
        ItemObject* first = item(*it);
        // Each later item is linked to the first, so all of them end up sharing one owner block.
        // That is why the flag set through first holds for the whole list.
        for (++it; it != ids.end(); ++it) ASSERT_EQ(linkItems(first, item(*it), 1, 2), 0);
        if (deletesPartners) first->ownerBlock->flagWords[0] |= kListDeletesPartners;
    }

    // What serialise() leaves out: anchors, anchored counts and lists, by id.
    static std::string structureOf(const std::vector<SpreadRecord*>& spreads) {
        // Anchor numbers and counts of zero are left out: a host 25 with one anchored item adds
        // its id, its kind and c1, a loose item just id and kind. Lists are written with the ids
        // of their members and not with addresses, so the text stays the same if undo brings an
        // item back as another object.
        std::string out;
        for (SpreadRecord* s : spreads) {
            out += "|";
            for (ItemObject* at : spreadItemsInOrder(*s)) {
                out += " " + std::to_string(at->itemId) + ":" + std::to_string(at->kind);
                if (at->anchorNumber) out += " a" + std::to_string(at->anchorNumber);
                if (at->anchoredCount) out += " c" + std::to_string(at->anchoredCount);
                if (at->ownerBlock) {
                    out += " l[";
                    const ItemOwnerBlock& list = *at->ownerBlock;
                    for (ItemObject* m : list.members) out += std::to_string(m->itemId) + ",";
                    out += "] k" + std::to_string(list.itemList) + "/" + std::to_string(list.keyA) + "/" +
                           std::to_string(list.keyB) + "/" + std::to_string(list.flagWords[0]);
                }
            }
        }
        return out;
    }
    std::string state() { return serialise() + structureOf(spreadList()); }

    // The state is passed as a function because it has to be read after each step. Two rounds show
    // that a redone step can be undone again. The last thing done is a redo, so the change stands
    // when this returns, and a test that wants the old layout has to undo once more. A single undo
    // must lead back to before, so callers break undo merging ahead of the change.
    void expectUndoRedo(DocumentIndex index, const std::function<std::string()>& now, const std::string& before,
                        int cycles = 2) {
        const std::string after = now();
        ASSERT_NE(before, after) << "the change changed nothing";
        for (int i = 0; i < cycles; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(history(index).undoSteps(1, 1));
            EXPECT_EQ(now(), before);
            ASSERT_TRUE(history(index).redoSteps(1));
            EXPECT_EQ(now(), after);
        }
    }
};

// Spread 0: 10, group 20 [group 21 [22 23], anchored picture box 24, text box 25 (its
// host)], 30; spread 1: 31. 22, 30 and 31 form a list that deletes partners.
class DeleteNestedGroup : public ItemOperationsTest {
protected:
    void SetUp() override {
        ItemOperationsTest::SetUp();
        put(0, kItemPlain, 10);
        GroupItem* outer = putGroup(0, 20, {});
        auto* inner = static_cast<GroupItem*>(member(outer, kItemGroup, 21));
        member(inner, kItemPlain, 22);
        member(inner, kItemPlain, 23);
        // The anchoring is set up by hand here, so its parts have to agree: 24 stands directly
        // before its host 25 and carries a number other than 0, and the host's count is 1. The
        // first test checks the run with anchoredRunOf() before it relies on it.
        member(outer, kItemPictureBox, 24)->anchorNumber = 1;
        member(outer, kItemTextBox, 25)->anchoredCount = 1;
        put(0, kItemPlain, 30);
        put(1, kItemPlain, 31);
        listTogether({22, 30, 31}, true);
        // The groups take their members' bounds, as the program leaves them.
        recalcGroupBounds(outer, false, true);
    }
};

TEST_F(DeleteNestedGroup, TheGroupItsPartnersAndAnchoredBoxGoAndComeBackIdentically) {
    ASSERT_EQ(item(24)->parent, item(20));
    ASSERT_EQ(anchoredRunOf(item(25)), std::vector<ItemObject*>{item(24)});
    const std::string before = state();
    breakUndoMerge(1);
    // The deletion spreads out from the group. 21 to 25 go as its contents, and the list of 22
    // deletes partners, which takes 30 on the same spread and 31 on the other. 10 has no tie to
    // the group and stays.
    EXPECT_EQ(deleteItemWithUndo(item(20)), 0);
    for (int32_t id : {20, 21, 22, 23, 24, 25, 30, 31}) EXPECT_EQ(item(id), nullptr) << id;
    EXPECT_EQ(order(0), "10");
    EXPECT_EQ(order(1), "");
    expectUndoRedo(a_, [&] { return state(); }, before);
    // The helper leaves the deletion redone, so one more undo is needed before the restored
    // objects can be looked at.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(order(0), "10 20[21 24 25] 30");
    EXPECT_EQ(order(1), "31");
    EXPECT_EQ(item(21)->members.size(), 2u);
    ASSERT_NE(item(22)->ownerBlock, nullptr);
    EXPECT_EQ(item(22)->ownerBlock, item(31)->ownerBlock) << "the list holds its partners again";
    EXPECT_EQ(item(24)->anchorNumber, 1);
}

TEST_F(DeleteNestedGroup, AListThatKeepsItsPartnersLosesOnlyTheDeletedMember) {
    // Without the flag the list just shrinks from three members to two, and 30 and 31 stay on
    // their spreads. The flag word is in the shared block, so clearing it through 22 is enough.
    item(22)->ownerBlock->flagWords[0] &= ~kListDeletesPartners;
    const std::string before = state();
    breakUndoMerge(1);
    EXPECT_EQ(deleteItemWithUndo(item(22)), 0);
    EXPECT_EQ(order(0), "10 20[21 24 25] 30");
    EXPECT_EQ(item(21)->members, std::vector<ItemObject*>{item(23)});
    ASSERT_NE(item(30)->ownerBlock, nullptr);
    EXPECT_EQ(item(30)->ownerBlock->members.size(), 2u);
    expectUndoRedo(a_, [&] { return state(); }, before);
}

TEST_F(DeleteNestedGroup, RefusedDeletionsChangeNothingAndSayWhy) {
    HookProbe veto;
    veto.onCall = [](void* block) { static_cast<DeleteHookBlock*>(block)->veto = 1; };
    listen(kHookDeleteVeto, veto);
    const std::string before = state();
    EXPECT_EQ(deleteItemWithUndo(item(10)), 12) << "a module vetoes";
    EXPECT_EQ(state(), before);
    // The codes tell the reasons apart: 12 for a module's veto, 13 for a lock, 4 for an item that
    // cannot be deleted through this call. The vetoing module is asked by the undoable deletion
    // above, while the calls from here on go to deleteDocumentItem().
    item(30)->deleteLock.setState(1, 0);
    EXPECT_EQ(deleteDocumentItem(item(30), false), 13);
    EXPECT_EQ(deleteDocumentItem(nullptr, false), 4);
    EXPECT_EQ(deleteDocumentItem(&spread(1), false), 4) << "a spread stays in its table";
    EXPECT_EQ(deleteDocumentItem(item(24), false), 0) << "a member of a group that is not anchored";
    // The anchored group is 20, while the parent of 23 is 21, so the refusal has to come from
    // looking further up than the direct parent. Deleting 24 just before worked because 20 had no
    // anchor number yet.
    item(20)->anchorNumber = 3;
    EXPECT_EQ(deleteDocumentItem(item(23), false), 4) << "a member of an anchored group";
    EXPECT_EQ(deleteAnchoredItem(item(10)), 4) << "not anchored";
}

TEST_F(ItemOperationsTest, DeletingAHostTakesItsAnchoredItemsAndUndoBringsThemBack) {
    put(0, kItemPlain, 10);
    put(0, kItemPictureBox, 11);
    ItemObject* box = put(0, kItemTextBox, 12);
    ASSERT_EQ(anchorItemInText(box, item(11), 0, false), 0);
    ASSERT_EQ(firstAnchoredItem(box), item(11));
    const std::string before = state();
    breakUndoMerge(1);
    // The picture box is not named in this call; it goes because it is anchored in the text of 12.
    // One undo has to bring back both, the anchor number and the host's count included.
    EXPECT_EQ(deleteItemWithUndo(item(12)), 0);
    EXPECT_EQ(order(0), "10");
    expectUndoRedo(a_, [&] { return state(); }, before);
}

// A text box that joins a group (a selection group too, as a shift-click makes) takes the
// items anchored in its text along, just before it; leaving the group it puts them back
// before it on the spread. Before, the anchored items fell out of the document.
TEST_F(ItemOperationsTest, AHostJoiningAndLeavingAGroupTakesItsAnchoredItemsAlong) {
    put(0, kItemPlain, 10);
    put(0, kItemPictureBox, 11);
    ItemObject* box = put(0, kItemTextBox, 12);
    ASSERT_EQ(anchorItemInText(box, item(11), 0, false), 0);
    GroupItem* g = putGroup(0, 20, {});
    member(g, kItemPlain, 21);
    member(g, kItemPlain, 22);

    EXPECT_EQ(addItemToGroup(g, box, false), 0);
    EXPECT_EQ(order(0), "10 20[21 22 11 12]");
    EXPECT_EQ(item(11)->parent, g);
    // Leaving the group puts the pair behind it on the spread, 11 before 12, since an anchored
    // item has to stand directly before its host.
    EXPECT_EQ(removeItemFromGroup(box, true), 0);
    EXPECT_EQ(order(0), "10 20[21 22] 11 12");
    EXPECT_EQ(item(11)->parent, nullptr);
    EXPECT_EQ(firstAnchoredItem(box), item(11));
    // The anchored item moves with the box to the given place: the members read 21 11 12 22.
    EXPECT_EQ(addItemToGroupAt(g, box, item(22), false), 0) << "placed before a member";
    EXPECT_EQ(order(0), "10 20[21 11 12 22]");
    EXPECT_EQ(removeItemFromGroup(box, true), 0);

    // Into a group within a group and out into the outer one; then a selection group.
    GroupItem* inner = static_cast<GroupItem*>(member(g, kItemGroup, 23));
    member(inner, kItemPlain, 24);
    EXPECT_EQ(addItemToGroup(inner, box, false), 0);
    EXPECT_EQ(order(0), "10 20[21 22 23]");
    EXPECT_EQ(inner->members, (std::vector<ItemObject*>{item(24), item(11), box}));
    // No removal is called in between. Joining g takes the box and its anchored item out of inner,
    // which is left with 24 alone.
    EXPECT_EQ(addItemToGroup(g, box, false), 0) << "from one group straight into another";
    EXPECT_EQ(inner->members, std::vector<ItemObject*>{item(24)});
    EXPECT_EQ(removeItemFromGroup(box, true), 0);
    EXPECT_EQ(order(0), "10 20[21 22 23] 11 12");
    ItemObject* selection = nullptr;
    ASSERT_EQ(newSelectionGroup(&spread(0), &selection), 0);
    EXPECT_EQ(addItemToGroup(selection, box, false), 0);
    EXPECT_EQ(selection->members, (std::vector<ItemObject*>{item(11), box}));
    EXPECT_EQ(removeItemFromGroup(box, true), 0);
    EXPECT_EQ(firstAnchoredItem(box), item(11));
    EXPECT_EQ(item(11)->next, box);

    // A group anchored in the box's own text, or one within it, cannot take the box.
    GroupItem* anchored = putGroup(0, 30, {});
    GroupItem* within = static_cast<GroupItem*>(member(anchored, kItemGroup, 31));
    member(within, kItemPlain, 32);
    // This makes group 30 part of the box's text. If the box were then put into 30, or into 31
    // inside it, the group would contain the text it hangs in, which is a loop. Both calls must
    // refuse and leave the order alone.
    ASSERT_EQ(anchorItemInText(box, anchored, 0, false), 0);
    const std::string held = order(0);
    EXPECT_EQ(addItemToGroup(anchored, box, false), kApiOutOfRange);
    EXPECT_EQ(addItemToGroup(within, box, false), kApiOutOfRange);
    EXPECT_EQ(order(0), held);
}

// Undoing an item's joining a group (entry 4015, as a module calls it) puts the item back
// where it stood, every stored field and the chain order as before, and redo makes it
// join again. Before, undo put back only the group, and the item fell out of the layout.
TEST_F(ItemOperationsTest, UndoingAnItemJoiningAGroupPutsItBackWhereItStood) {
    ModuleCallbackTable table{};
    fillModuleCallbackTable(&table);
    // The join is fetched from the table that modules are given, so the cases using it run the
    // path of a module's call.
    const auto join = moduleSlotFunction<moduleSlot::addItemToGroup>(table);
    put(0, kItemPlain, 10);
    put(0, kItemPictureBox, 11);
    ItemObject* box = put(0, kItemTextBox, 12);
    ASSERT_EQ(anchorItemInText(box, item(11), 0, false), 0);
    GroupItem* g = putGroup(0, 20, {21, 22});
    GroupItem* outer = putGroup(0, 30, {31});
    auto* nested = static_cast<GroupItem*>(member(outer, kItemGroup, 32));
    member(nested, kItemPlain, 33);
    recalcGroupBounds(outer, false, true);
    put(0, kItemPictureBox, 40);
    const std::string start = order(0);
    ASSERT_EQ(start, "10 11 12 20[21 22] 30[31 32] 40");
    struct Case {
        const char* what;
        std::function<int32_t()> change;
        const char* after;
    };
    // The functions look items up by id when they run, not when the table is built. The cases
    // differ in where the item comes from: either end of the chain, beside its anchored item,
    // another group, or the group it already belongs to. Undo has to find each of these places
    // again.
    const Case cases[] = {
        {"the chain's first item", [&] { return join(g, item(10), true); }, "11 12 20[21 22 10] 30[31 32] 40"},
        {"a text box with its anchored item", [&] { return join(g, box, true); }, "10 20[21 22 11 12] 30[31 32] 40"},
        {"placed before a member", [&] { return addItemToGroupAt(g, box, item(22), true); },
         "10 20[21 11 12 22] 30[31 32] 40"},
        {"the chain's last item", [&] { return join(g, item(40), false); }, "10 11 12 20[21 22 40] 30[31 32]"},
        {"a whole group", [&] { return join(g, outer, true); }, "10 11 12 20[21 22 30] 40"},
        {"a group nested in another", [&] { return join(g, nested, true); }, "10 11 12 20[21 22 32] 30[31] 40"},
        {"into a nested group", [&] { return join(nested, item(10), true); }, "11 12 20[21 22] 30[31 32] 40"},
        {"a member joining its own group again", [&] { return join(g, item(21), true); },
         "10 11 12 20[22 21] 30[31 32] 40"},
        {"a member placed before another of its group", [&] { return addItemToGroupAt(g, item(22), item(21), true); },
         "10 11 12 20[22 21] 30[31 32] 40"},
    };
    // Each case has to start from the same layout, so the one before it must be undone completely.
    // The helper ends with the change redone; the undo after it brings back start. Comparing the
    // state at that point keeps a failure in one case from showing up in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = state();
        breakUndoMerge(1);
        ASSERT_EQ(c.change(), 0);
        EXPECT_EQ(order(0), c.after);
        expectUndoRedo(a_, [&] { return state(); }, before);
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(order(0), start);
        EXPECT_EQ(state(), before);
    }
    EXPECT_EQ(firstAnchoredItem(box), item(11));
    EXPECT_EQ(item(11)->next, box);

    // From one group into another: undo puts it back at its place in the first.
    const std::string before = state();
    breakUndoMerge(1);
    // Item 31 stands ahead of nested in outer. The check after the undo is on the member list
    // itself: the item must return to the first place and not to the end.
    ASSERT_EQ(join(g, item(31), true), 0);
    EXPECT_EQ(outer->members, std::vector<ItemObject*>{nested});
    expectUndoRedo(a_, [&] { return state(); }, before);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(outer->members, (std::vector<ItemObject*>{item(31), nested}));
}

// The Group command's group, which has no id of its own, takes an item through the entry;
// undo and redo find it again through its members.
TEST_F(ItemOperationsTest, UndoingAJoinIntoAGroupMadeByTheGroupCommand) {
    ModuleCallbackTable table{};
    fillModuleCallbackTable(&table);
    put(0, kItemPlain, 10);
    put(0, kItemPlain, 11);
    put(0, kItemPictureBox, 12);
    // With two items selected the current item is the group that holds them, and groupSelection()
    // is given that group. The pointer is kept in group, because the current item is cleared
    // before the join.
    ASSERT_TRUE(addItemToSelection(item(10)));
    ASSERT_TRUE(addItemToSelection(item(11)));
    ItemObject* group = currentItem();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(groupSelection(group), 0);
    storeCurrentItem(nullptr);
    const std::string before = state();
    breakUndoMerge(1);
    ASSERT_EQ(moduleSlotFunction<moduleSlot::addItemToGroup>(table)(group, item(12), true), 0);
    EXPECT_EQ(group->members, (std::vector<ItemObject*>{item(10), item(11), item(12)}));
    expectUndoRedo(a_, [&] { return state(); }, before);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(item(12)->parent, nullptr);
    EXPECT_EQ(item(12)->spreadLink, &spread(0));
}

TEST_F(ItemOperationsTest, DeletingAnAnchoredItemLowersItsHostsCountAsOneStep) {
    put(0, kItemPictureBox, 11);
    ItemObject* box = put(0, kItemTextBox, 12);
    ASSERT_EQ(anchorItemInText(box, item(11), 0, false), 0);
    const std::string before = state();
    breakUndoMerge(1);
    // Two things change, the item and the count of its host. One step has to hold both, or the
    // undone layout would show an item without the count that goes with it.
    EXPECT_EQ(deleteItemWithUndo(item(11)), 0);
    EXPECT_EQ(item(12)->anchoredCount, 0);
    expectUndoRedo(a_, [&] { return state(); }, before);
}

// Layout B: one spread.
class CopyBetweenDocuments : public ItemOperationsTest {
protected:
    void SetUp() override {
        ItemOperationsTest::SetUp();
        // The table is resized before a pointer into it is taken, because resizing a handle can
        // move its block. The new spread takes B's document id and goes into slot 0, and the
        // spread count is set to match.
        HandleSetSize(record(b_).spreads, static_cast<int32_t>(sizeof(ItemObject*)));
        auto* other = new SpreadRecord(record(b_).documentId);
        setSpreadPages(*other, 1, 0, 0x10000);
        HandleAs<ItemObject*>(record(b_).spreads)[0] = other;
        record(b_).settings.documentSpreadCount = 1;
        // Group 40 [picture box 43 anchored in text box 41, which chains to 42; 44 and
        // 45, a list], then 50.
        GroupItem* group = putGroup(0, 40, {});
        member(group, kItemPictureBox, 43)->anchorNumber = 1;
        member(group, kItemTextBox, 41)->anchoredCount = 1;
        member(group, kItemTextBox, 42);
        member(group, kItemPlain, 44);
        member(group, kItemPlain, 45);
        link(item(41), item(42));
        listTogether({44, 45}, false);
        put(0, kItemPlain, 50);
    }
    // The table holds ItemObject pointers. The cast down is right because SetUp() put a
    // SpreadRecord into this slot.
    SpreadRecord& spreadB() { return *static_cast<SpreadRecord*>(HandleAs<ItemObject*>(record(b_).spreads)[0]); }
    // Unlike state(), this leaves out serialise(), so comparisons for B cover ids, kinds, order,
    // anchors and lists but not positions.
    std::string stateB() { return structureOf({&spreadB()}); }
    int32_t idA() { return record(a_).documentId; }
    int32_t idB() { return record(b_).documentId; }
};

TEST_F(CopyBetweenDocuments, TheCopyKeepsChainsAnchorsAndListsAmongTheCopies) {
    const std::string sourceBefore = state();
    ItemObject* copy = nullptr;
    ASSERT_EQ(copyItemToDocument(idA(), item(40), idB(), &spreadB(), &copy, 1, 1), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(state(), sourceBefore) << "the source is untouched";
    EXPECT_EQ(copy->documentId, idB());
    EXPECT_EQ(spreadB().firstItem, copy);
    ASSERT_EQ(copy->members.size(), 5u);
    // The copies stand in the order in which SetUp() added the members: index 0 is the copy of 43,
    // 1 of 41, 2 of 42, 3 of 44 and 4 of 45. Later tests use the same indexes, since the ids of
    // the copies are not known beforehand.
    const std::vector<uint8_t> kinds{kItemPictureBox, kItemTextBox, kItemTextBox, kItemPlain, kItemPlain};
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(copy->members[i]->kind, kinds[i]) << i;
        EXPECT_EQ(copy->members[i]->parent, copy);
        EXPECT_EQ(itemById(idB(), copy->members[i]->itemId), copy->members[i]) << "registered in B";
    }
    ItemObject* box = copy->members[1];
    // The copied box must point at the copied next box, and that one back at it. A link left over
    // from the source would join the chains of two documents.
    EXPECT_EQ(box->nextBox, copy->members[2]);
    EXPECT_EQ(copy->members[2]->previousBox, box);
    EXPECT_EQ(item(41)->nextBox, item(42)) << "the source chain stays";
    for (ItemObject* at : {box, copy->members[2], item(41), item(42)})
        EXPECT_FALSE(hasUnresolvedBoxLinks(*asTextBox(at))) << "links are pointers, never stored numbers";
    EXPECT_EQ(copy->members[0]->anchorNumber, 1);
    EXPECT_EQ(box->anchoredCount, 1);
    EXPECT_EQ(anchoredRunOf(box), std::vector<ItemObject*>{copy->members[0]});
    ASSERT_NE(copy->members[3]->ownerBlock, nullptr);
    EXPECT_EQ(copy->members[3]->ownerBlock, copy->members[4]->ownerBlock);
    EXPECT_NE(copy->members[3]->ownerBlock, item(44)->ownerBlock) << "a list of its own";
    EXPECT_TRUE(copy->attributeMarks.empty()) << "a copy carries no attribute marks";
}

void giveOutputName(ItemObject* item, const std::string& file) {
    OutputNames names;
    names.header.recordKind = kOutputNameKind;
    names.header.choiceWord = kFormatChoiceBuiltIn;
    names.header.moduleId = 5;
    names.fileName = file;
    names.folder = "Pics";
    Handle record = makeOutputNameRecord(names);
    ASSERT_EQ(storeOutputName(item, record), noErr);
    HandleDispose(record);
}

std::string outputFileNameOf(ItemObject* item) {
    // The buffer has room for the longest name and its closing zero, and it is cleared first, so
    // it is a valid empty string if nothing is written.
    char name[kOutputFileNameLimit + 1] = {};
    EXPECT_EQ(getOutputFileName(item, name), 0);
    return name;
}

TEST_F(CopyBetweenDocuments, CopiesTakeAnOutputFileNameNoOtherItemOfTheirDocumentUses) {
    // Within one document the copy's name is taken by its source.
    giveOutputName(item(50), "Cover");
    ItemObject* copy = nullptr;
    // The name is made unique by adding the copy's own id: a copy with the id 77 would be called
    // Cover77. The source keeps its name.
    ASSERT_EQ(makeItemCopy(a_, a_, item(50), &copy, &spread(1), false), 0);
    EXPECT_EQ(outputFileNameOf(copy), "Cover" + std::to_string(copy->itemId));
    EXPECT_EQ(outputFileNameOf(item(50)), "Cover");

    // In another document only the members whose names are taken there change.
    giveOutputName(item(44), "Cover");
    giveOutputName(item(45), "Back");
    ItemObject* there = nullptr;
    // The order of the two copies matters. The copy of 50 comes first and takes Cover in B, where
    // the name is free. The copy of 44 then finds it taken and gets its id added, while Back is
    // still free and stays as it is.
    ASSERT_EQ(copyItemToDocument(idA(), item(50), idB(), &spreadB(), &there, 1, 1), 0);
    EXPECT_EQ(outputFileNameOf(there), "Cover") << "free in B";
    ItemObject* group = nullptr;
    ASSERT_EQ(copyItemToDocument(idA(), item(40), idB(), &spreadB(), &group, 1, 1), 0);
    ASSERT_EQ(group->members.size(), 5u);
    EXPECT_EQ(outputFileNameOf(group->members[3]), "Cover" + std::to_string(group->members[3]->itemId));
    EXPECT_EQ(outputFileNameOf(group->members[4]), "Back");
}

TEST_F(CopyBetweenDocuments, TheHeadBoxOfACopiedChainTakesACopyOfTheText) {
    TextAttributeTables* tables = record(a_).model->textAttributeTables;
    Story* text = storyOf(tables->createStory(false, kReasonBoxChain, item(41), nullptr));
    ASSERT_NE(text, nullptr);
    const std::u16string hello = u"Hello";
    // The length is given in 16-bit characters and not in bytes: five for Hello.
    text->insertText(0, 5, reinterpret_cast<const uint16_t*>(hello.data()));
    ItemObject* copy = nullptr;
    ASSERT_EQ(copyItemToDocument(idA(), item(40), idB(), &spreadB(), &copy, 1, 1), 0);
    TextAttributeTables* target = record(b_).model->textAttributeTables;
    // The text is looked up in B's tables and not in A's. Both boxes of the copied chain must lead
    // to the same story there, and it must not be the source's.
    Story* copied = storyOf(target->storyOfItem(copy->members[1]));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, text);
    ASSERT_EQ(copied->characterCount(), 5);
    EXPECT_EQ(copied->characterAt(0), u'H');
    EXPECT_EQ(copied->characterAt(4), u'o');
    EXPECT_EQ(storyOf(target->storyOfItem(copy->members[2])), copied) << "the next box shows the same text";

    // Within one document shared text stays one text.
    static bool sharing;
    // The test function is a plain function pointer, and a lambda converts to one only without
    // captures. A static variable can still be read from it.
    sharing = true;
    SharedContentTests tests;
    tests.apiSharedTextTest = [](void*, const ItemObject*, bool* out, int32_t) -> int32_t {
        *out = sharing;
        return 0;
    };
    setSharedContentTests(tests);
    ItemObject* local = nullptr;
    ASSERT_EQ(copyItemToDocument(idA(), item(40), idA(), &spread(1), &local, 1, 1), 0);
    // The replacement is taken away before the checks, so the text tests that follow are not told
    // to share. The copy has a Story object of its own over the source's buffer, so both read the
    // same characters.
    setSharedContentTests({});
    Story* view = storyOf(tables->storyOfItem(local->members[1]));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view, text);
    EXPECT_EQ(view->buffer(), text->buffer()) << "a view of the same characters";
}

// Across documents the head box's text comes with its character formats and its anchor
// characters, whose numbers the copied anchored items keep.
int16_t fontOfRunAt(Story* story, int32_t position) {
    // Receives the beginning of the run and is not used further. If the run has no format to read
    // the function answers -1, so a comparison with a real font number fails.
    int32_t start = 0;
    CharacterFormatRecord format;
    if (!story->characterFormatOfRun(story->runAtPosition(position, &start, true), &format)) return -1;
    return format.attributes.fontNumber;
}

TEST_F(CopyBetweenDocuments, ACopiedBoxsTextKeepsItsFormatsAndItsAnchors) {
    TextAttributeTables* tables = record(a_).model->textAttributeTables;
    Story* text = storyOf(tables->createStory(false, kReasonBoxChain, item(41), nullptr));
    ASSERT_NE(text, nullptr);
    const std::u16string hello = u"Hello";
    text->insertText(0, 5, reinterpret_cast<const uint16_t*>(hello.data()));
    // Picture box 43 is anchored (number 1) after "He".
    const uint16_t anchor = 1;
    // What marks an anchor is the class of its run, not the character, which is just the number 1.
    // The class is switched on for this one insertion and then put back, so that text inserted
    // later is plain. The story now reads H, e, anchor, l, l, o: six characters.
    const int32_t plainClass = text->typingAttributes().values16[3];
    text->typingAttributes().values16[3] = int32_t(kRunClassAnchoredItem);
    text->insertText(2, 1, &anchor);
    text->typingAttributes().values16[3] = plainClass;
    const int16_t plainFont = fontOfRunAt(text, 4);
    // The range from 0 to 2 covers H and e and ends before the anchor. Position 4 is the second l
    // and keeps the plain font, so the copy can be checked on both sides of the format change.
    ASSERT_EQ(apiApplyCharacterAttribute(text->ref(), 0, 2, kCharacterFont, plainFont + 4, nullptr, 0), 0);
    ASSERT_EQ(fontOfRunAt(text, 0), plainFont + 4);

    ItemObject* copy = nullptr;
    ASSERT_EQ(copyItemToDocument(idA(), item(40), idB(), &spreadB(), &copy, 1, 1), 0);
    Story* copied = storyOf(record(b_).model->textAttributeTables->storyOfItem(copy->members[1]));
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->characterCount(), 6);
    EXPECT_EQ(copied->characterAt(0), u'H');
    EXPECT_EQ(copied->characterAt(5), u'o');
    EXPECT_EQ(fontOfRunAt(copied, 0), plainFont + 4) << "the format comes along";
    EXPECT_EQ(fontOfRunAt(copied, 4), plainFont);
    EXPECT_EQ(anchorNumberAt(copied, 2), 1) << "the anchor is an anchor in the copy too";
    EXPECT_EQ(copy->members[0]->anchorNumber, 1);
    // The picture box is reached in two ways, as a member of the copied group and through the
    // anchor in the copied text. A count of 1 and a run of one item show that both lead to the
    // same copy.
    EXPECT_EQ(copy->members[1]->anchoredCount, 1) << "the anchored item is copied once";
    EXPECT_EQ(anchoredRunOf(copy->members[1]), std::vector<ItemObject*>{copy->members[0]});
}

// A copied box starts its composition again: it shows none of the source's lines.
TEST_F(CopyBetweenDocuments, CopiedBoxesAreComposedAfresh) {
    for (ItemObject* box : {item(41), item(42)}) {
        LineItemList& lines = asTextBox(box)->lines;
        // State 1 with a line in the list is what a composed box looks like, so there is something
        // a copy could wrongly carry over. The copies must have no line and a state other than 1.
        lines.state = 1;
        lines.settingWord = box == item(42) ? 4 : 0;
        LineRecord line;
        line.length = 4;
        lines.appendLine(line);
    }
    ItemObject* copy = nullptr;
    ASSERT_EQ(copyItemToDocument(idA(), item(40), idB(), &spreadB(), &copy, 1, 1), 0);
    for (ItemObject* box : {copy->members[1], copy->members[2]}) {
        const LineItemList& lines = asTextBox(box)->lines;
        EXPECT_EQ(lines.lineCount(), 0);
        EXPECT_NE(lines.lineListState(), 1) << "not composed";
    }
    EXPECT_EQ(asTextBox(item(42))->lines.lineCount(), 1) << "the source keeps its lines";
}

TEST_F(CopyBetweenDocuments, CopyPasteAndThreeDuplicatesUndoStepByStep) {
    const std::string empty = stateB();
    ItemObject* copy = nullptr;
    breakUndoMerge(1);
    ASSERT_EQ(copyItemToDocument(idA(), item(40), idB(), &spreadB(), &copy, 1, 1), 0);
    const std::string copied = stateB();
    // The copy was recorded in B's history, and the paste and the duplicates go there too, so the
    // undo and redo calls below all run on B.
    switchToDocumentIndex(b_);
    breakUndoMerge(1);
    // Fixed numbers have 16 fraction bits, and the vertical value comes first here: 5 points down
    // and 6 across.
    const FixedPoint at{0x50000, 0x60000};
    ItemObject* pasted = pasteItemOntoSpread(b_, 1, copy, &spreadB(), &at, false, true);
    ASSERT_NE(pasted, nullptr);
    FixedRect bounds;
    itemBounds(*pasted, &bounds);
    EXPECT_EQ(bounds.top, at.v);
    EXPECT_EQ(bounds.left, at.h);
    const std::string afterPaste = stateB();
    // The first value is the step to the right, 2 points, and the second the step down, 3 points.
    // Each duplicate is measured from the one before it, so the third stands 6 points right of the
    // pasted item and 9 below it.
    duplicateOffset = {0x20000, 0x30000};
    breakUndoMerge(1);
    ASSERT_EQ(duplicateItem(pasted, 3), 0);
    ItemObject* previous = pasted;
    FixedRect last = bounds;
    for (int i = 0; i < 3; ++i) {
        ItemObject* next = previous->next;
        ASSERT_NE(next, nullptr) << i;
        FixedRect r;
        itemBounds(*next, &r);
        EXPECT_EQ(r.left - last.left, 0x20000) << i;
        EXPECT_EQ(r.top - last.top, 0x30000) << i;
        EXPECT_EQ(next->members.size(), 5u);
        EXPECT_EQ(next->members[1]->nextBox, next->members[2]) << "each duplicate has its own chain";
        last = r;
        previous = next;
    }
    EXPECT_EQ(currentItem(), previous) << "the last copy is current";
    const std::string afterDuplicates = stateB();

    // The steps are undone one at a time and then redone together. Ids are part of the compared
    // text, so redo has to give the items their former ids as well as their places.
    ASSERT_TRUE(history(b_).undoSteps(1, 1));
    EXPECT_EQ(stateB(), afterPaste) << "the three duplicates are one step";
    ASSERT_TRUE(history(b_).undoSteps(1, 1));
    EXPECT_EQ(stateB(), copied);
    ASSERT_TRUE(history(b_).undoSteps(1, 1));
    EXPECT_EQ(stateB(), empty);
    ASSERT_TRUE(history(b_).redoSteps(3));
    EXPECT_EQ(stateB(), afterDuplicates);
}

// A paste into a view lands on the spread under its scroll position: the row's document
// spread (the last one for a row past them), the master page's own while it shows one.
TEST_F(CopyBetweenDocuments, APasteIntoAViewLandsOnTheSpreadUnderItsScrollPosition) {
    // Document B: master spread 1, then document spreads 2 and 3.
    DocumentRecord& b = record(b_);
    // Slot 0 still holds the spread made in SetUp(), which becomes the master spread once
    // masterSpreadCount is 1. The loop fills slots 1 and 2 with the document spreads. Masters come
    // first in the table, so row r of the document is found at index 1 + r.
    HandleSetSize(b.spreads, 3 * static_cast<int32_t>(sizeof(ItemObject*)));
    for (int i = 1; i < 3; ++i) {
        auto* s = new SpreadRecord(idB());
        setSpreadPages(*s, 1, 0, 0x10000);
        s->firstPageNumber = static_cast<int16_t>(i);
        HandleAs<ItemObject*>(b.spreads)[i] = s;
    }
    b.settings.masterSpreadCount = 1;
    b.settings.documentSpreadCount = 2;
    auto spreadOfB = [&](int i) { return static_cast<SpreadRecord*>(HandleAs<ItemObject*>(b.spreads)[i]); };
    // With rows 100 high a scroll of 150 is in row 1, which is index 2. A scroll of 100000 would
    // be row 1000 and is held to the last row. While a master page is shown, the same 150 has no
    // influence and index 0 is used.
    const struct {
        uint8_t showingMaster;
        int16_t masterPage;
        int32_t verticalScroll;
        int target;  // index in B's spread table
        const char* why;
    } cases[] = {
        {0, 0, 0, 1, "the first row: document spread 1"},
        {0, 0, 150, 2, "the second row"},
        {0, 0, 100000, 2, "past the last row: the last document spread"},
        {1, 1, 150, 0, "a master page shown: its spread"},
    };
    LayoutView view(idB(), &b);
    view.rowHeight = 100;
    switchToDocumentIndex(b_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        view.showingMaster = c.showingMaster;
        view.masterPage = c.masterPage;
        view.verticalScroll = c.verticalScroll;
        const FixedPoint at{0x50000, 0x60000};
        ItemObject* pasted = pasteItemIntoView(a_, 1, item(50), true, &view, &at, false);
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(spreadOfItem(pasted), spreadOfB(c.target));
        EXPECT_EQ(currentItem(), pasted) << "selected";
    }
    EXPECT_EQ(pasteItemIntoView(a_, 1, item(50), true, nullptr, nullptr, false), nullptr) << "no view";
    view.showingMaster = 0;
    // A position above the first row is not moved to the first row, although one past the end is
    // moved to the last: the paste gives nothing.
    view.verticalScroll = -500;
    EXPECT_EQ(pasteItemIntoView(a_, 1, item(50), true, &view, nullptr, false), nullptr) << "above the first row";
}

TEST_F(CopyBetweenDocuments, RefusedCopiesAnswerTheirCodes) {
    // Starts with a value that is not null, so the checks below prove that each refusal clears the
    // output. The value is compared and not followed.
    ItemObject* copy = reinterpret_cast<ItemObject*>(1);
    struct Case {
        int32_t source;
        ItemObject* item;
        int32_t target;
        ItemObject* after;
        int32_t want;
        const char* why;
    };
    // Each argument has a code of its own, from 4 for the source to 8 for the output, in the order
    // of the parameters. 12 means that the arguments are present but do not belong together.
    const Case cases[] = {
        {0, item(40), idB(), &spreadB(), 4, "no source document"},
        {idA(), nullptr, idB(), &spreadB(), 5, "no item"},
        {idA(), item(40), -1, &spreadB(), 6, "no target document"},
        {idA(), item(40), idB(), nullptr, 7, "nowhere to place it"},
        {idB(), item(40), idB(), &spreadB(), 12, "the item is not of the source"},
        {idA(), item(40), idB(), &spread(0), 12, "placeAfter is not of the target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(copyItemToDocument(c.source, c.item, c.target, c.after, &copy, 1, 1), c.want);
        EXPECT_EQ(copy, nullptr);
    }
    EXPECT_EQ(copyItemToDocument(idA(), item(40), idB(), &spreadB(), nullptr, 1, 1), 8);
    EXPECT_EQ(spreadB().firstItem, nullptr);
}

// A copy that runs out of memory at any item takes away everything it made, the copies
// already standing in the target's chain too, and answers the memory error.
TEST_F(CopyBetweenDocuments, ACopyThatRunsOutOfMemoryHalfWayLeavesTheTargetAsItWas) {
    // Host 60 with 61 and 62 anchored before it: their copies are linked into the target
    // before the host's copy is asked for.
    put(0, kItemPlain, 61);
    put(0, kItemPlain, 62);
    ItemObject* host = put(0, kItemTextBox, 60);
    ASSERT_EQ(anchorItemInText(host, item(61), 0, false), 0);
    ASSERT_EQ(anchorItemInText(host, item(62), 0, false), 0);
    ASSERT_EQ(anchoredRunOf(host).size(), 2u);
    struct Case {
        ItemObject* item;
        // The number has to match what the copy asks for. The group and its five members make 6;
        // the host and its two anchored items make 3. The loop fails each request in turn, so the
        // work to take back differs every time, from nothing to all but the last item.
        int64_t items;  // the items a copy makes, each in turn the one without memory
        const char* why;
    };
    const Case cases[] = {
        {item(40), 6, "a group with a chain, an anchored box and a list"},
        {host, 3, "a host with its anchored items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string source = state();
        const std::string target = stateB();
        // The pool counts the items it has handed out, so an item that left the chain but was not
        // released shows here, where the text of the layout would not reveal it.
        const size_t alive = itemPoolRegistry().handedOutCount();
        const int32_t steps = history(b_).undoStepCount();
        for (int64_t nth = 1; nth <= c.items; ++nth) {
            SCOPED_TRACE(nth);
            ItemObject* copy = reinterpret_cast<ItemObject*>(1);
            ItemBlockFault fault(nth);
            EXPECT_EQ(copyItemToDocument(idA(), c.item, idB(), &spreadB(), &copy, 1, 1), memFullErr);
            // An operation that asks for fewer than nth blocks succeeds with the fault still
            // waiting. This check makes a case with an outdated count fail with a clear cause.
            ASSERT_TRUE(fault.struck(nth));
            EXPECT_EQ(copy, nullptr);
            EXPECT_EQ(lastErrorCode(), memFullErr);
            EXPECT_EQ(stateB(), target) << "nothing of the copy stays in the target";
            EXPECT_EQ(state(), source);
            EXPECT_EQ(itemPoolRegistry().handedOutCount(), alive) << "every item made went again";
            EXPECT_EQ(history(b_).undoStepCount(), steps) << "no step for a copy that did not happen";
        }
    }
}

// The copy is made, but the snapshot of its undo step cannot be: the copy stays, the
// histories go and the user is told, and no exception leaves the copy.
TEST_F(CopyBetweenDocuments, ACopyWhoseStepCannotBeRecordedStandsWithoutHistory) {
    // Both documents get a step of their own first, so that the two empty histories at the end are
    // the result of the failed recording and not the starting state.
    commit("before");
    ASSERT_EQ(history(b_).undoStepCount(), 0);
    switchToDocumentIndex(b_);
    commit("in B");
    switchToDocumentIndex(a_);
    ASSERT_EQ(history(b_).undoStepCount(), 1);
    const std::string target = stateB();
    const int64_t copies = 6;  // the group and its five members
    ItemObject* copy = nullptr;
    int32_t code = 0;
    {
        // The copy makes six items, so the seventh request is the first one after it, the snapshot
        // for the undo step. The inner scope disarms the fault before the checks run.
        ItemBlockFault fault(copies + 1);
        ASSERT_NO_THROW(code = copyItemToDocument(idA(), item(40), idB(), &spreadB(), &copy, 1, 1));
        ASSERT_TRUE(fault.struck(copies + 1));
    }
    EXPECT_EQ(code, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(spreadB().firstItem, copy);
    EXPECT_EQ(copy->members.size(), 5u);
    EXPECT_NE(stateB(), target);
    EXPECT_EQ(history(b_).undoStepCount(), 0) << "no step that would not take the copy away";
    EXPECT_EQ(history(a_).undoStepCount(), 0);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].message, memFullErr);
}

TEST_F(CopyBetweenDocuments, ModulesVetoWatchAndReplaceTheCopy) {
    HookProbe veto, before, after;
    listen(kHookCopyToDocumentVeto, veto);
    listen(kHookCopyToDocumentBefore, before);
    // The veto is the byte at +16.
    veto.onCall = [](void* block) { static_cast<DocumentCopyHookBlock*>(block)->answer = 1; };
    ItemObject* copy = nullptr;
    EXPECT_EQ(copyItemToDocument(idA(), item(40), idB(), &spreadB(), &copy, 1, 1), 12);
    EXPECT_EQ(before.calls, 0) << "a vetoed copy raises no further hook";
    // With onCall empty the handler stays registered but answers nothing, so the next copy goes
    // through. One field of the block serves two purposes: a 1 in the veto hook stops the copy,
    // while in the after hook an object reference replaces the item that is handed back.
    veto.onCall = nullptr;
    ItemObject* replacement = item(50);
    after.onCall = [&](void* block) { static_cast<DocumentCopyHookBlock*>(block)->answer = ObjectRefOf(replacement); };
    listen(kHookCopyToDocumentAfter, after);
    EXPECT_EQ(copyItemToDocument(idA(), item(40), idB(), &spreadB(), &copy, 1, 1), 0);
    EXPECT_EQ(copy, replacement);
    EXPECT_EQ(before.calls, 1);
}

TEST_F(ItemOperationsTest, MovingAsksModulesWhichMayRefuseOrChangeTheOffset) {
    ItemObject* a = put(0, kItemPlain, 10);
    HookProbe probe;
    listen(kHookItemMoving, probe);
    probe.onCall = [](void* block) { static_cast<MoveHookBlock*>(block)->veto = 1; };
    EXPECT_EQ(moveItemBy(a, 0x10000, 0x10000, false), 12);
    EXPECT_EQ(a->outline[0], 10 << 16) << "a vetoed move leaves the item";
    // The module changes dx alone. 1 point was asked for and 3 are used, while the 2 points down
    // still apply. The top goes from 10 to 12, because the vetoed move before added nothing.
    probe.onCall = [](void* block) { static_cast<MoveHookBlock*>(block)->dx = 0x30000; };
    EXPECT_EQ(moveItemBy(a, 0x10000, 0x20000, false), 0);
    EXPECT_EQ(a->outline[1], 0x30000) << "the module's dx";
    EXPECT_EQ(a->outline[0], (10 << 16) + 0x20000);
    a->moveLock.setState(1, 0);
    EXPECT_EQ(moveItemBy(a, 1, 1, false), 13);
}

// Hook 127 tells modules the count of line duplicates in a 16-bit word (+10): a count
// wider than that is refused before the hook, never told cut.
TEST_F(ItemOperationsTest, ALineDuplicateCountPastTheHooksWordIsRefused) {
    ItemObject* line = put(0, kItemLine, 10);
    HookProbe probe;
    listen(kHookDuplicateKind5, probe);
    uint16_t told = 0;
    // The handler reads the count at +10 and writes a refusal at +8, so all cases end in code 12
    // without a new line. The number of calls is what tells the two refusals apart: it is 0 if the
    // count was turned down before the hook.
    probe.onCall = [&](void* block) {
        std::memcpy(&told, static_cast<uint8_t*>(block) + 10, 2);
        const uint16_t refuse = 1;
        std::memcpy(static_cast<uint8_t*>(block) + 8, &refuse, 2);
    };
    struct Case {
        int32_t count;
        int calls;
    };
    // 0xFFFF is the largest count that fits the word and is still told. Cut to 16 bits, 0x10000
    // would read as 0 and -1 as 0xFFFF, so both have to be stopped before the hook.
    const Case cases[] = {{0, 1}, {1, 1}, {0xFFFF, 1}, {0x10000, 0}, {INT32_MAX, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        probe.calls = 0;
        // None of the cases uses this pattern, so a count that was not read from the block cannot
        // pass for a real one.
        told = 0xAAAA;
        EXPECT_EQ(duplicateItem(line, c.count), 12);
        EXPECT_EQ(probe.calls, c.calls);
        if (c.calls) {
            EXPECT_EQ(told, static_cast<uint16_t>(c.count));
        }
        EXPECT_EQ(line->next, nullptr) << "no copy";
    }
}

TEST_F(ItemOperationsTest, ASingleCopyOfAnAnchoredItemIsNotAnchored) {
    put(0, kItemPictureBox, 11);
    ItemObject* box = put(0, kItemTextBox, 12);
    ASSERT_EQ(anchorItemInText(box, item(11), 0, false), 0);
    ItemObject* copy = nullptr;
    // The copy goes to spread 1 without its host. An anchor number needs a text box behind the
    // item that carries it, so the copy is left with 0, while the original keeps its place in the
    // text.
    ASSERT_EQ(makeItemCopy(a_, a_, item(11), &copy, &spread(1), false), 0);
    EXPECT_EQ(copy->anchorNumber, 0) << "nothing follows it on spread 1";
    EXPECT_EQ(spread(1).firstItem, copy);
    EXPECT_EQ(makeItemCopy(a_, a_, nullptr, &copy, nullptr, false), 6);
    EXPECT_EQ(makeItemCopy(a_, a_, item(11), nullptr, nullptr, false), 7);
}

// Spread 0: 52, picture box 51, text box 50, 53; 52, 51 and 53 are a list.
class AnchorAndChangeKind : public ItemOperationsTest {
protected:
    void SetUp() override {
        ItemOperationsTest::SetUp();
        put(0, kItemPlain, 52);
        put(0, kItemPictureBox, 51);
        put(0, kItemTextBox, 50);
        put(0, kItemPlain, 53);
        listTogether({52, 51, 53}, false);
        // Locks against moving and deleting do not stand in the way of a change of kind, so 51 can
        // be changed with both of them on. An edit lock on the box would refuse the change with
        // 13; here it sits on 53, which is not the item being changed.
        item(51)->moveLock.setState(1, 0);
        item(51)->deleteLock.setState(1, 0);
        item(53)->editLock.setState(1, 0);
    }
};

TEST_F(AnchorAndChangeKind, TheNewBoxKeepsIdAnchorListPlaceAndLocks) {
    ASSERT_EQ(anchorItemInText(item(50), item(51), -1, true), 0);
    EXPECT_EQ(item(51)->anchorNumber, 1);
    EXPECT_EQ(item(50)->anchoredCount, 1);
    const std::string before = state();
    ItemObject* old = item(51);
    ItemObject* made = nullptr;
    breakUndoMerge(1);
    // The change makes a new object and gives it the old one's place in the id table, the chain,
    // the list and the host's run. The checks come from outside, through item(51),
    // firstAnchoredItem() and the list's members, so a reference that still leads to the old
    // object is noticed.
    ASSERT_EQ(changeItemKind(old, &made, kItemTextBox, true), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, kItemTextBox);
    EXPECT_EQ(asTextBox(made)->lines.state, kLineListToRecompose) << "a replaced box is composed when next asked";
    EXPECT_EQ(made->itemId, 51);
    EXPECT_EQ(item(51), made);
    EXPECT_EQ(made->anchorNumber, 1);
    EXPECT_EQ(firstAnchoredItem(item(50)), made) << "it stands where the old box stood";
    EXPECT_EQ(item(50)->anchoredCount, 1);
    ASSERT_NE(made->ownerBlock, nullptr);
    const std::vector<ItemObject*> members{item(52), made, item(53)};
    EXPECT_EQ(made->ownerBlock->members, members);
    EXPECT_TRUE(made->moveLock.locked());
    EXPECT_TRUE(made->deleteLock.locked());
    EXPECT_FALSE(made->editLock.locked());
    EXPECT_TRUE(item(53)->editLock.locked()) << "the others keep their locks";
    EXPECT_EQ(order(0), "52 51 50 53");
    expectUndoRedo(a_, [&] { return state(); }, before);
}

// Modules hear of a change of kind as a replacement (509 before, 510 after, the new item
// under the old id) around the edit hook (377 with the old item before, the new after).
TEST_F(AnchorAndChangeKind, AChangeOfKindIsAnnouncedAsAReplacementAroundTheEditHook) {
    ItemObject* old = item(52);
    std::vector<std::string> heard;
    HookProbe willReplace, edit, replaced;
    auto replacement = [&](const char* name) {
        // The inner function is used after this call has ended, so it takes name by value. heard
        // is the test's own vector and is taken by reference, which lets all three probes write
        // into one list and so records their order.
        return [&heard, name](void* block) {
            const auto* b = static_cast<const ItemReplacementBlock*>(block);
            std::string line = name;
            line += " " + std::to_string(b->count);
            // The arrays are read only when they hold at least one entry. Before the change there
            // is no new item yet, so its reference is 0 and the line ends in none.
            if (b->count > 0) {
                line += " id " + std::to_string(ObjectFromRefAs<int32_t>(b->ids)[0]);
                const uint32_t after = ObjectFromRefAs<uint32_t>(b->afterItems)[0];
                line += after ? " to " + std::to_string(ObjectFromRefAs<ItemObject>(after)->kind) : " to none";
            }
            heard.push_back(line);
        };
    };
    willReplace.onCall = replacement("509");
    replaced.onCall = replacement("510");
    edit.onCall = [&](void* block) {
        // This block is read by position: the third 32-bit word names the item, and the byte at 20
        // is 1 before the change and 0 after it.
        const auto* words = static_cast<const uint32_t*>(block);
        const ItemObject* named = ObjectFromRefAs<ItemObject>(words[2]);
        heard.push_back("377 " + std::string(named == old ? "old" : "new") + " " +
                        std::to_string(static_cast<const uint8_t*>(block)[20]));
    };
    listen(kHookItemsWillBeReplaced, willReplace);
    listen(kHookPictureBoxEdit, edit);
    listen(kHookItemsReplaced, replaced);
    ItemObject* made = nullptr;
    ASSERT_EQ(changeItemKind(old, &made, kItemTextBox, false), 0);
    // The order is what counts: both calls of 377 lie between 509 and 510. The id is 52 in both
    // replacement lines, although the object behind it is another one at the end.
    const std::vector<std::string> expected{"509 1 id 52 to none", "377 old 1", "377 new 0",
                                            "510 1 id 52 to " + std::to_string(kItemTextBox)};
    EXPECT_EQ(heard, expected);
}

TEST_F(AnchorAndChangeKind, AChangeThatCannotHappenLeavesTheItem) {
    ItemObject* box = item(51);
    ItemObject* out = nullptr;
    HookProbe veto;
    listen(kHookKindChangeVeto, veto);
    // Asking for the kind the box already has is a success with the box itself in out, so a caller
    // can go on with out without looking whether anything changed.
    EXPECT_EQ(changeItemKind(box, &out, kItemPictureBox, true), 0);
    EXPECT_EQ(out, box) << "its own kind";
    EXPECT_EQ(veto.calls, 0) << "and no module is asked";
    // The veto is the 16-bit word at +12 of this hook's block. The old box comes back in out along
    // with code 12.
    veto.onCall = [](void* block) { reinterpret_cast<int16_t*>(static_cast<uint8_t*>(block) + 12)[0] = 1; };
    EXPECT_EQ(changeItemKind(box, &out, kItemPlain, true), 12);
    EXPECT_EQ(out, box);
    EXPECT_EQ(item(51), box);
    // The module goes on vetoing from here, yet the codes are 4 and 13 and not 12: the kind and
    // the lock decide before a module's answer does.
    EXPECT_EQ(changeItemKind(box, &out, kItemSpread, true), 4);
    EXPECT_EQ(changeItemKind(box, &out, kItemGroup, true), 4) << "a group takes its kind from members";
    GroupItem* group = putGroup(0, 20, {21});
    EXPECT_EQ(changeItemKind(group, &out, kItemPlain, true), 4) << "its members would be lost";
    EXPECT_EQ(item(21)->parent, group);
    box->editLock.setState(1, 0);
    EXPECT_EQ(changeItemKind(box, &out, kItemPlain, true), 13);
    EXPECT_EQ(item(51), box);
    EXPECT_EQ(box->kind, kItemPictureBox);
    EXPECT_EQ(changeItemKindEntry(box, nullptr, kItemPlain), 5);
}

// The new item is made before anything changes: without memory for it the old box stays
// under its id, current, in its chain, list and anchor, and nothing is announced or kept
// for undo.
TEST_F(AnchorAndChangeKind, AChangeWithoutMemoryForTheNewItemLeavesTheOldOne) {
    ASSERT_EQ(anchorItemInText(item(50), item(51), -1, true), 0);
    ItemObject* box = item(51);
    storeCurrentItem(box);
    HookProbe replacing, changing;
    listen(kHookItemsWillBeReplaced, replacing);
    listen(kHookKindChanging, changing);
    const std::string before = state();
    breakUndoMerge(1);
    // Both numbers are taken after the setup, so the step made by the anchoring is not counted.
    // The depth is compared as well, because a group left open by the failure would take in the
    // changes that follow.
    const int32_t steps = history(a_).undoStepCount();
    const int32_t depth = undoNestingDepth();
    struct Form {
        std::function<int32_t(ItemObject**)> change;
        const char* why;
    };
    const Form forms[] = {
        {[&](ItemObject** out) { return changeItemKind(box, out, kItemTextBox, false); }, "without undo"},
        {[&](ItemObject** out) { return changeItemKind(box, out, kItemTextBox, true); }, "with undo"},
        {[&](ItemObject** out) { return changeItemKindEntry(box, out, kItemPlain); }, "the add-on entry"},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.why);
        ItemObject* out = nullptr;
        // The fault is armed afresh for each form and disarmed at the end of the round, so the
        // change after the loop has memory again.
        ItemBlockFault fault(1);
        ASSERT_EQ(f.change(&out), memFullErr);
        ASSERT_TRUE(fault.struck(1));
        EXPECT_EQ(out, box) << "the unchanged item, as for a veto";
        EXPECT_EQ(item(51), box);
        EXPECT_EQ(box->kind, kItemPictureBox);
        EXPECT_EQ(currentItem(), box);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(replacing.calls + changing.calls, 0) << "modules hear of no change";
        EXPECT_EQ(undoNestingDepth(), depth) << "no undo group is left open";
        EXPECT_EQ(history(a_).undoStepCount(), steps);
    }
    // The last form run is changeItemKindEntry(), so the stored error is the one it left.
    EXPECT_EQ(lastErrorCode(), memFullErr) << "the entry reports it";
    ItemObject* made = nullptr;
    ASSERT_EQ(changeItemKind(box, &made, kItemTextBox, true), 0) << "with memory the change goes through";
    EXPECT_EQ(item(51), made);
}

// The new item is made, but the undo step cannot take its snapshot of the old one: the
// change goes on without undo, the histories go and the user is told.
TEST_F(AnchorAndChangeKind, AChangeWhoseStepCannotBeRecordedGoesOnWithoutHistory) {
    // The history has to hold a step before the change; an empty history at the end would
    // otherwise prove nothing.
    commit("before");
    ASSERT_GT(history(a_).undoStepCount(), 0);
    ItemObject* made = nullptr;
    int32_t code = -1;
    {
        ItemBlockFault fault(2);  // the first for the new item, the next for the snapshot
        ASSERT_NO_THROW(code = changeItemKind(item(51), &made, kItemTextBox, true));
        ASSERT_TRUE(fault.struck(2));
    }
    EXPECT_EQ(code, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(item(51), made);
    EXPECT_EQ(made->kind, kItemTextBox);
    EXPECT_EQ(order(0), "52 51 50 53");
    EXPECT_EQ(history(a_).undoStepCount(), 0) << "no step that would not give the old box back";
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].message, memFullErr);
}

// A copied picture box shows the picture too, from data of its own.
TEST_F(ItemOperationsTest, ACopiedPictureBoxHoldsItsOwnCopyOfThePicture) {
    PictureBoxItem* box = putPicture(0, 60);
    ItemObject* copy = nullptr;
    ASSERT_EQ(makeItemCopy(a_, a_, box, &copy, &spread(1), false), 0);
    const PictureContent* copied = pictureContentOf(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->hasPicture());
    EXPECT_EQ(copied->value32, 9);
    ASSERT_NE(copied->data, nullptr);
    EXPECT_NE(copied->data, pictureContentOf(box)->data) << "data of its own";
    EXPECT_EQ(std::memcmp(*copied->data, "pixels", 6), 0);
    // The two boxes were compared by address and by content, and this is the third test: with
    // shared data, removing the source's picture would take away the copy's too.
    removePicture(*box);
    EXPECT_TRUE(pictureContentOf(copy)->hasPicture()) << "the copy keeps its picture";
}

TEST_F(ItemOperationsTest, AnchorNumbersRiseAndNeverWrapToNotAnchored) {
    ItemObject* box = put(0, kItemTextBox, 12);
    put(0, kItemPlain, 10);
    put(0, kItemPlain, 11);
    ASSERT_EQ(anchorItemInText(box, item(10), 0, false), 0);
    ASSERT_EQ(anchorItemInText(box, item(11), 0, false), 0);
    EXPECT_EQ(item(10)->anchorNumber, 1);
    EXPECT_EQ(item(11)->anchorNumber, 2) << "the second anchored item";
    EXPECT_EQ(box->anchoredCount, 2);
    // The numbers in use are now 1 and 0x7FFF. One more than the highest would not be a positive
    // 16-bit number any more, so the lowest free one is looked for: 1 is taken, 2 is free. Once
    // item 10 gives up the 1 for 0x7FFE, the answer is 1. 0 is never a result, as it means not
    // anchored.
    item(11)->anchorNumber = 0x7FFF;
    EXPECT_EQ(nextStoryAnchorNumber(box), 2) << "past the last number the lowest free one";
    item(10)->anchorNumber = 0x7FFE;
    EXPECT_EQ(nextStoryAnchorNumber(box), 1);
}

TEST_F(ItemOperationsTest, AnchoringIsRefusedWithTheMessageToShow) {
    ItemObject* box = put(0, kItemTextBox, 12);
    ItemObject* plain = put(0, kItemPlain, 10);
    GroupItem* group = putGroup(0, 20, {21, 22});
    EXPECT_EQ(anchorRefusal(plain, box), 0);
    EXPECT_EQ(anchorRefusal(box, box), 307) << "a box into its own text";
    // Angles are fixed numbers too, so this is a turn of one degree, and even that is enough to
    // keep a group out. The plain item is still accepted.
    box->rotation = 0x10000;
    EXPECT_EQ(anchorRefusal(group, box), 294) << "a group into a turned box";
    EXPECT_EQ(anchorRefusal(plain, box), 0);
    box->rotation = 0;
    ItemObject* next = put(1, kItemTextBox, 13);
    // The box itself is straight again and the skewed one is its successor, so the refusal shows
    // that the chain is followed beyond the box that was asked about.
    link(box, next);
    next->skew = 0x10000;
    EXPECT_EQ(anchorRefusal(group, box), 317) << "a special frame further down the chain";
    group->anchorNumber = 4;
    EXPECT_EQ(anchorRefusal(plain, item(21)), 45) << "a box in an anchored group";
}

TEST_F(ItemOperationsTest, TheExtentOfATurnedBoxIsTheBoundsOfItsCorners) {
    ItemObject* box = put(0, kItemPlain, 10);
    // The outline reads top, left, bottom, right: 2 high and 4 wide, with its centre 1 down.
    // Turned by 90 degrees it is 4 high and 2 wide about the same centre, so it runs from about -1
    // to 3 vertically. Dividing the raw sum of top and bottom by 131072 halves it and removes the
    // fraction bits, which gives the 1 checked below.
    const int32_t outline[5] = {0, 0, 2 << 16, 4 << 16, 0};
    std::copy_n(outline, 5, box->outline);
    box->rotation = 90 << 16;
    const FixedRect turned = itemExtentRect(box, 0);
    EXPECT_NEAR((turned.bottom - turned.top) / 65536.0, 4.0, 0.2) << "its width stands upright";
    EXPECT_NEAR((turned.right - turned.left) / 65536.0, 2.0, 0.2);
    EXPECT_NEAR((turned.top + turned.bottom) / 131072.0, 1.0, 0.01) << "about its centre";
    GroupItem* group = putGroup(0, 20, {21, 22});
    const FixedRect a = itemExtentRect(item(21), 0), b = itemExtentRect(item(22), 0);
    const FixedRect all = itemExtentRect(group, 0);
    EXPECT_EQ(all.top, std::min(a.top, b.top)) << "a group's is the union of its members'";
    EXPECT_EQ(all.bottom, std::max(a.bottom, b.bottom));
}

TEST_F(ItemOperationsTest, RecordedOriginsKeepTheFirstPositionOfEachItem) {
    ItemObject* a = put(0, kItemPlain, 10);
    recordItemOrigin(false, a);
    EXPECT_EQ(recordedItemOrigins(), nullptr) << "nothing without a table";
    // A table exists from this reset until it is disposed of, and outside that time recording does
    // nothing. Within it an item has one entry: recording it again adds none, and passing true
    // puts kOriginNotCounted in place of the entry's top.
    resetRecordedItemOrigins();
    const Fixed top = itemExtentRect(a, 0).top;
    recordItemOrigin(false, a);
    moveItemBy(a, 0x50000, 0, false);
    recordItemOrigin(false, a);
    ASSERT_EQ(recordedItemOrigins()->size(), 1u);
    EXPECT_EQ(recordedItemOrigins()->front().top, top) << "where it was first";
    recordItemOrigin(true, a);
    EXPECT_EQ(recordedItemOrigins()->front().top, kOriginNotCounted);
    disposeRecordedItemOrigins();
    EXPECT_EQ(recordedItemOrigins(), nullptr);
}

TEST_F(ItemOperationsTest, AnchoredItemsCopiedIntoAnotherBoxKeepTheirOrderAndNumbers) {
    put(0, kItemPictureBox, 10);
    put(0, kItemPlain, 11);
    ItemObject* source = put(0, kItemTextBox, 12);
    ItemObject* target = put(1, kItemTextBox, 13);
    ASSERT_EQ(anchorItemInText(source, item(10), 0, false), 0);
    ASSERT_EQ(anchorItemInText(source, item(11), 0, false), 0);
    // The item anchored later stands first in the run, so the order is 11 with number 2, then 10
    // with number 1. The copies have to keep both, because an anchor character in the text names
    // its item by number.
    ASSERT_EQ(anchoredRunOf(source), (std::vector<ItemObject*>{item(11), item(10)}));
    EXPECT_EQ(copyItemContent(target, source), 0);
    const std::vector<ItemObject*> run = anchoredRunOf(target);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(target->anchoredCount, 2);
    EXPECT_EQ(run[0]->kind, kItemPlain);
    EXPECT_EQ(run[0]->anchorNumber, item(11)->anchorNumber);
    EXPECT_EQ(run[1]->kind, kItemPictureBox);
    EXPECT_EQ(run[1]->anchorNumber, item(10)->anchorNumber);
    EXPECT_EQ(anchoredRunOf(source).size(), 2u) << "the source keeps its own";
    EXPECT_EQ(copyItemContent(target, item(11)), 5) << "a source of another kind";
    EXPECT_EQ(copyItemContent(nullptr, source), 4);
}

TEST_F(ItemOperationsTest, TheListEntriesAnswerForTheListOfAnItem) {
    put(0, kItemPlain, 10);
    put(0, kItemPlain, 11);
    ItemObject* loose = put(0, kItemPlain, 12);
    listTogether({10, 11}, false);
    EXPECT_EQ(ownerListCount(item(11)), 2);
    EXPECT_EQ(ownerListCount(loose), -50);
    EXPECT_EQ(ownerListMember(item(10), 1), item(11));
    EXPECT_EQ(ownerListMember(item(10), 2), nullptr);
    // Flags are set through one member and read through the other, which works because both point
    // to one block. Setting 0x30 and then clearing 0x10 leaves 0x20. The words are numbered 0 to
    // 3, so 4 is refused with the same -50 as an item without a list.
    EXPECT_EQ(setOwnerListFlags(item(10), 2, 0x30), 0);
    EXPECT_EQ(item(11)->ownerBlock->flagWords[2] & 0x30, 0x30u);
    EXPECT_EQ(clearOwnerListFlags(item(10), 2, 0x10), 0);
    EXPECT_EQ(item(11)->ownerBlock->flagWords[2] & 0x30, 0x20u);
    EXPECT_EQ(setOwnerListFlags(item(10), 4, 1), -50) << "there are four words";
    EXPECT_EQ(ownerListRepresentative(item(11)), item(11));
}

// The scrap document of the table (index 25), given one spread.
class ScrapTest : public ItemOperationsTest {
protected:
    void SetUp() override {
        ItemOperationsTest::SetUp();
        // The scrap gets the single spread that the tests name as number 1, which sits in slot 0.
        // Number 2 is then a spread that does not exist, and the tests use it for refusals.
        DocumentRecord& scrap = record(scrapDocumentIndex);
        HandleSetSize(scrap.spreads, static_cast<int32_t>(sizeof(ItemObject*)));
        auto* s = new SpreadRecord(scrap.documentId);
        setSpreadPages(*s, 1, 0, 0x10000);
        HandleAs<ItemObject*>(scrap.spreads)[0] = s;
        scrap.settings.documentSpreadCount = 1;
    }
    int32_t scrapId() { return record(scrapDocumentIndex).documentId; }
    SpreadRecord& scrapSpread() {
        return *static_cast<SpreadRecord*>(HandleAs<ItemObject*>(record(scrapDocumentIndex).spreads)[0]);
    }
};

TEST_F(ScrapTest, CopyingReplacesTheScrapAndPastingInPlacePutsTheItemBack) {
    ItemObject* first = put(0, kItemPlain, 10);
    ItemObject* second = put(0, kItemPictureBox, 11);
    EXPECT_EQ(copyItemToScrap(first, layoutId(), scrapId(), 1), 0);
    EXPECT_EQ(copyItemToScrap(second, layoutId(), scrapId(), 1), 0);
    ItemObject* held = scrapSpread().firstItem;
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->next, nullptr) << "the second copy replaced the first";
    EXPECT_EQ(held->kind, kItemPictureBox);
    FixedRect r;
    itemBounds(*held, &r);
    // A copy is moved to the top left corner in the scrap, and the place it came from is kept
    // apart in scrapOrigin. A paste in place uses that origin, which is why the bounds of the
    // pasted item can be compared with those of the original.
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    FixedRect original;
    itemBounds(*second, &original);
    EXPECT_EQ(scrapOrigin.v, original.top);

    const std::string before = state();
    breakUndoMerge(1);
    // No item and no point are given: the paste takes what the scrap holds on its spread 1, and
    // the first true asks for the original place.
    ItemObject* pasted = pasteItemOntoSpread(scrapDocumentIndex, 1, nullptr, &spread(1), nullptr, true, true);
    ASSERT_NE(pasted, nullptr);
    FixedRect at;
    itemBounds(*pasted, &at);
    EXPECT_EQ(at.top, original.top) << "in place: where it was before it was copied";
    EXPECT_EQ(at.left, original.left);
    EXPECT_EQ(currentItem(), pasted);
    expectUndoRedo(a_, [&] { return state(); }, before);

    EXPECT_EQ(copyItemToScrap(first, -1, scrapId(), 1), 5);
    EXPECT_EQ(copyItemToScrap(first, layoutId(), scrapId(), 2), 7) << "no second spread";
    EXPECT_EQ(copyItemToScrap(first, record(b_).documentId, scrapId(), 1), 4) << "not of the source";
}

// A paste that does not happen (no memory for the copy, a module's veto) leaves the
// layout as it was and no step to undo.
TEST_F(ScrapTest, APasteThatDoesNotHappenLeavesNoStep) {
    put(0, kItemPlain, 10);
    ItemObject* box = put(0, kItemTextBox, 12);
    ASSERT_EQ(copyItemToScrap(item(10), layoutId(), scrapId(), 1), 0);
    HookProbe paste;
    listen(kHookPasteItem, paste);
    constexpr size_t kVetoByte = 28;  // of hook 713's block
    bool veto = false;
    // The byte is written on each call with the current value of veto, so the loop can switch the
    // veto on for one case and off for the others without registering again.
    paste.onCall = [&](void* block) { static_cast<uint8_t*>(block)[kVetoByte] = veto; };
    struct Case {
        int64_t failingItem;  // the item made without memory; 0: none
        bool veto;
        std::function<bool()> paste;  // true when the paste happened
        const char* why;
    };
    const Case cases[] = {
        {1, false, [&] { return pasteItemOntoSpread(scrapDocumentIndex, 1, nullptr, &spread(1), nullptr, true, true); },
         "onto a spread, without memory"},
        {0, true, [&] { return pasteItemOntoSpread(scrapDocumentIndex, 1, nullptr, &spread(1), nullptr, true, true); },
         "onto a spread, vetoed"},
        // The first item made there is the box's snapshot for undo, the second the copy.
        {2, false, [&] { return pasteScrapIntoTextBox(scrapId(), 1) == 0; }, "into a text box, without memory"},
    };
    breakUndoMerge(1);
    const std::string before = state();
    const int32_t steps = history(a_).undoStepCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        veto = c.veto;
        // The paste into a text box works on the current item, so the box is made current before
        // each case.
        storeCurrentItem(box);
        ItemBlockFault fault(c.failingItem);
        EXPECT_FALSE(c.paste());
        if (c.failingItem) { EXPECT_TRUE(fault.struck(c.failingItem)); }
        EXPECT_EQ(state(), before);
        EXPECT_EQ(history(a_).undoStepCount(), steps) << "no step for a paste that did not happen";
    }
}

TEST_F(ScrapTest, AnItemOfTheScrapIsDeletedWhateverItsLock) {
    ASSERT_EQ(copyItemToScrap(put(0, kItemPlain, 10), layoutId(), scrapId(), 1), 0);
    ItemObject* held = scrapSpread().firstItem;
    held->deleteLock.setState(1, 0);
    // In a layout the same lock refuses the deletion with 13. In the scrap a lock that counted
    // would also stand in the way of the next copy, which has to replace the item held there.
    EXPECT_EQ(deleteDocumentItem(held, false), 0);
    EXPECT_EQ(scrapSpread().firstItem, nullptr);
}

TEST_F(ScrapTest, PastingTheScrapIntoATextBoxAnchorsItAsOneStep) {
    put(0, kItemPlain, 10);
    ItemObject* box = put(0, kItemTextBox, 12);
    ASSERT_EQ(copyItemToScrap(item(10), layoutId(), scrapId(), 1), 0);
    storeCurrentItem(box);
    const std::string before = state();
    breakUndoMerge(1);
    // The target is not a parameter but the current item, which is why the call with item 10
    // current answers 12 further down. The other two codes are 4 for a document that is not the
    // scrap and 5 for a spread it does not have.
    EXPECT_EQ(pasteScrapIntoTextBox(scrapId(), 1), 0);
    ASSERT_EQ(anchoredRunOf(box).size(), 1u);
    EXPECT_EQ(anchoredRunOf(box)[0]->anchorNumber, 1);
    expectUndoRedo(a_, [&] { return state(); }, before);
    EXPECT_EQ(pasteScrapIntoTextBox(layoutId(), 1), 4);
    EXPECT_EQ(pasteScrapIntoTextBox(scrapId(), 2), 5);
    storeCurrentItem(item(10));
    EXPECT_EQ(pasteScrapIntoTextBox(scrapId(), 1), 12) << "no text box";
    storeCurrentItem(nullptr);
}

// Files detached items and destroys them at the end.
struct HeldItems : DetachedItemFactory {
    std::vector<ItemObject*> items;
    // cloneItem() hands the new item to this function, and from then on the factory owns it, since
    // no document holds it. The pointer that the caller also gets in clone must not be deleted a
    // second time.
    void fileItem(ItemObject* item) override { items.push_back(item); }
    ~HeldItems() override {
        for (ItemObject* item : items) delete item;
    }
};

TEST_F(ItemOperationsTest, AClonedItemIsDetachedAndTakesTheRecord) {
    GroupItem* group = putGroup(0, 20, {21});
    ItemObject* source = item(21);
    source->rotation = 0x2D0000;
    HeldItems held;
    ItemObject* clone = nullptr;
    ASSERT_EQ(cloneItem(source, &clone, held), 0);
    ASSERT_EQ(held.items, std::vector<ItemObject*>{clone});
    // A document id of -1 stands for no document. The rotation comes over with the record, while
    // what ties the source to its place, such as parent, spread link and attribute marks, is left
    // empty in the clone.
    EXPECT_EQ(clone->documentId, -1);
    EXPECT_EQ(clone->rotation, 0x2D0000);
    EXPECT_EQ(clone->parent, nullptr);
    EXPECT_EQ(clone->spreadLink, nullptr);
    EXPECT_TRUE(clone->attributeMarks.empty());
    EXPECT_EQ(group->members, std::vector<ItemObject*>{source}) << "the source stays in its group";
    EXPECT_EQ(cloneItem(nullptr, &clone, held), 4);
    EXPECT_EQ(cloneItem(source, nullptr, held), 5);
}

TEST_F(ItemOperationsTest, RecordedItemsAreDeletedWhileTheyExist) {
    put(0, kItemPlain, 10);
    put(0, kItemPlain, 11);
    // The keys are taken while both items exist. By the time they are used 11 is gone, and a key
    // that finds no item is passed over, so the call still reaches 10.
    const std::vector<ItemKey> keys{itemKeyOf(item(10)), itemKeyOf(item(11))};
    deleteItemWithUndo(item(11));
    deleteRecordedItems(keys);
    EXPECT_EQ(order(0), "");
}

TEST_F(ItemOperationsTest, UngroupingPutsTheMembersInTheGroupsPlace) {
    put(0, kItemPlain, 10);
    GroupItem* locked = putGroup(0, 20, {21, 22});
    put(0, kItemPlain, 30);
    GroupItem* selection = putGroup(0, 40, {41, 42});
    locked->deleteLock.setState(1, 0);
    selection->deleteLock.setState(1, 0);
    // Both groups are locked against deletion, so this flag alone makes the difference between 13
    // and 0. The members of the second group then stand where it stood, 41 and 42 after 30.
    selection->groupFlags |= kGroupFlagged;
    EXPECT_EQ(ungroupItemWithUndo(locked), 13);
    EXPECT_EQ(ungroupItemWithUndo(selection), 0) << "a locked selection ungroups";
    EXPECT_EQ(order(0), "10 20[21 22] 30 41 42");
    EXPECT_EQ(item(40), nullptr);
    EXPECT_EQ(ungroupItemWithUndo(item(10)), 4);
    EXPECT_EQ(ungroupItemInView(nullptr, locked), 4);
    EXPECT_EQ(ungroupCurrentItemOfDocument(-1), 4);
}

TEST_F(ItemOperationsTest, ALockedMemberGoesWithItsGroup) {
    putGroup(0, 20, {21, 22});
    item(21)->deleteLock.setState(1, 0);
    const std::string before = state();
    breakUndoMerge(1);
    // The lock that counts is that of the item asked for, not that of something which goes along
    // with it. Deleting 21 by itself would be a different request.
    EXPECT_EQ(deleteItemWithUndo(item(20)), 0);
    EXPECT_EQ(item(21), nullptr) << "nothing is left outside every group and chain";
    EXPECT_EQ(order(0), "");
    expectUndoRedo(a_, [&] { return state(); }, before);
}

// The layout view keeps a current item of its own, which every switch back to its
// document makes the program's current item again: a deleted item must leave it.
TEST_F(ItemOperationsTest, ADeletedItemIsNoViewsCurrentItem) {
    // Each case has items of its own: a plain item b and a group b + 10 of b + 11 to 13.
    struct Case {
        const char* why;
        // Added to b to name the item: in the first round b is 100, so an offset of 11 means item
        // 111, a member of group 110.
        int32_t shown;  // the view's current item, from b
        std::function<void(int32_t b)> change;
    };
    const Case cases[] = {
        {"the item deleted", 0, [&](int32_t b) { deleteItemWithUndo(item(b)); }},
        {"a member of the group deleted", 11, [&](int32_t b) { deleteItemWithUndo(item(b + 10)); }},
        {"the group ungrouped", 10, [&](int32_t b) { ungroupItemWithUndo(item(b + 10)); }},
        {"the deletion redone", 0, [&](int32_t b) {
             deleteItemWithUndo(item(b));
             ASSERT_TRUE(history(a_).undoSteps(1, 1));
             // The undo brought the item back. It is made current again in the view and in the
             // program, because the redo is what this case tests, and the first deletion has
             // already cleared both.
             layout().layoutView->setCurrentItem(item(b));
             storeCurrentItem(item(b));
             ASSERT_TRUE(history(a_).redoSteps(1));
         }},
    };
    ASSERT_NE(layout().layoutView, nullptr);
    resetStandaloneView(layout());  // a switch to the layout then takes its view's item
    int32_t b = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case gets ids of its own, since the ones before it have deleted or ungrouped the
        // items they used.
        b += 100;
        put(0, kItemPlain, b);
        putGroup(0, b + 10, {b + 11, b + 12, b + 13});
        ItemObject* shown = item(b + c.shown);
        // The view and the program each hold a current item. Both are set, so the deletion has two
        // references to clear.
        layout().layoutView->setCurrentItem(shown);
        storeCurrentItem(shown);
        breakUndoMerge(1);
        c.change(b);
        ASSERT_EQ(item(b + c.shown), nullptr);
        EXPECT_EQ(layout().layoutView->currentItem(), nullptr);
        switchToDocumentIndex(b_);
        switchToDocumentIndex(a_);
        EXPECT_EQ(currentItem(), nullptr) << "the switch back takes the view's current item";
    }
}

}  // namespace

// Hook 99 follows hook 43 and tells modules what goes: a single item, or one that takes
// others with it. An answer takes over the effects of the deletion but never stops it.
TEST_F(ItemOperationsTest, TheDeletionNoticeSaysWhetherTheItemGoesAlone) {
    put(0, kItemPlain, 10);
    putGroup(0, 20, {21, 22, 23});
    ItemObject* host = put(0, kItemTextBox, 30);
    put(0, kItemPictureBox, 31);
    ASSERT_EQ(anchorItemInText(host, item(31), 0, false), 0);
    put(0, kItemPictureBox, 32);
    ASSERT_EQ(anchorItemInText(host, item(32), 0, false), 0);
    ItemObject* chained = put(0, kItemTextBox, 40);
    put(0, kItemPictureBox, 41);
    ASSERT_EQ(anchorItemInText(chained, item(41), 0, false), 0);
    // The link to 42 is what makes 40 differ from 30. Both have anchored items, but the text of 40
    // goes on in another box, and its notice says that the box goes alone.
    link(chained, put(0, kItemTextBox, 42));

    std::vector<std::string> heard;
    HookProbe veto, notice;
    veto.onCall = [&](void* block) { heard.push_back("43 " + std::to_string(static_cast<DeleteHookBlock*>(block)->item)); };
    notice.onCall = [&](void* block) {
        auto* b = static_cast<DeletionNoticeBlock*>(block);
        heard.push_back("99 " + std::to_string(b->item) + " " + std::to_string(b->one) + std::to_string(b->whole));
        b->answer = 1;
    };
    listen(kHookDeleteVeto, veto);
    listen(kHookDeletionNotice, notice);

    struct Case {
        int32_t id;
        uint8_t whole;
        const char* why;
    };
    // The order of the cases is part of the setup. 22 goes before its group. 31 goes before its
    // host, which still has 32 and so counts as having anchored items when its turn comes. Nothing
    // here takes 42, which is left for the veto at the end.
    const Case cases[] = {
        {10, 0, "a loose item"},
        {22, 1, "a member of a group"},
        {31, 0, "an anchored item"},
        {30, 1, "a text box with anchored items of its own"},
        {40, 0, "a box of a chain with anchored items"},
        {20, 1, "a group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        heard.clear();
        // The reference is taken before the deletion, because afterwards there is no item to take
        // it from. The expected text ends in the digits of one and whole, so a group gives 11 and
        // a loose item 10.
        const std::string ref = std::to_string(ObjectRefOf(item(c.id)));
        EXPECT_EQ(deleteItemWithUndo(item(c.id)), 0);
        EXPECT_EQ(heard, (std::vector<std::string>{"43 " + ref, "99 " + ref + " 1" + std::to_string(c.whole)}));
        EXPECT_EQ(item(c.id), nullptr) << "the answer does not keep the item";
    }

    heard.clear();
    veto.onCall = [](void* block) { static_cast<DeleteHookBlock*>(block)->veto = 1; };
    EXPECT_EQ(deleteItemWithUndo(item(42)), 12);
    // Six calls are the six cases above. The veto is answered in hook 43, so hook 99 is not raised
    // a seventh time.
    EXPECT_EQ(notice.calls, 6) << "a vetoed deletion tells nothing more";
}

// 10, 11 and 12 share one handler set; a module answers hook 813 for 11 alone. Deleting 10
// gives 11 the flag, and undo takes the flag back with the deletion.
TEST_F(ItemOperationsTest, ADeletionGivesTheFlagToTheSetMembersAModuleAnswersFor) {
    for (int32_t id : {10, 11, 12, 13}) put(0, kItemPlain, id);
    AttributeKindBits bits;
    bits.set(3);
    // 0x7A67 is 31335, the tag in the expected lines, and the 3 behind uses matches the three
    // items in the set. Item 12 is linked with false as the last argument and is offered to
    // modules all the same.
    const uint32_t set = linkItemToNewHandlerSet(SetFamily::record, -1, -1, item(10), 0x7A67, bits, true);
    ASSERT_NE(set, kNoSetId);
    linkItemToHandlerSet(SetFamily::record, set, item(11), bits, true);
    linkItemToHandlerSet(SetFamily::record, set, item(12), bits, false);

    std::vector<std::string> heard;
    HookProbe target;
    target.onCall = [&](void* raw) {
        auto* block = static_cast<AttributeMarkTargetBlock*>(raw);
        auto* other = ObjectFromRefAs<ItemObject>(block->item);
        heard.push_back(std::to_string(other->itemId) + " tag" + std::to_string(block->markValue) + " uses" +
                        std::to_string(block->secondValue) + " flag" + std::to_string(block->flag));
        // Each offer is written down but just one is answered, so the test can tell being offered
        // from being given the flag.
        if (other->itemId == 11) block->answer = 1;
    };
    listen(kHookAttributeMarkTarget, target);

    const std::string before = state();
    breakUndoMerge(1);
    EXPECT_EQ(deleteItemWithUndo(item(10)), 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"11 tag31335 uses3 flag1", "12 tag31335 uses3 flag1"}))
        << "every other member of either side is offered, the deleted item and 13 are not";
    EXPECT_EQ(item(11)->field18Flag, 1);
    EXPECT_EQ(item(12)->field18Flag, 0) << "no module answered for it";
    EXPECT_EQ(item(13)->field18Flag, 0);

    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    ASSERT_NE(item(10), nullptr);
    EXPECT_EQ(item(11)->field18Flag, 0) << "undo takes the flag back";
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(item(10), nullptr);
    EXPECT_EQ(item(11)->field18Flag, 1);
}

// Without the undo layer's delete: a bypass of owner blocks offers nothing, the flag
// follows the deletion's updateWrap, and an answered item that is gone by the end is
// passed over.
TEST_F(ItemOperationsTest, TheFlagGivenBackFollowsTheDeletionAndSkipsItemsThatWent) {
    for (int32_t id : {10, 11, 12, 13}) put(0, kItemPlain, id);
    AttributeKindBits bits;
    bits.set(3);
    const uint32_t set = linkItemToNewHandlerSet(SetFamily::record, -1, -1, item(11), 1, bits, true);
    for (int32_t id : {10, 12, 13}) linkItemToHandlerSet(SetFamily::record, set, item(id), bits, true);
    item(11)->field18Flag = 1;
    HookProbe target;
    target.onCall = [](void* raw) { static_cast<AttributeMarkTargetBlock*>(raw)->answer = 1; };
    listen(kHookAttributeMarkTarget, target);

    {
        // The bypass lasts until the end of this scope. Item 12 is deleted within it and so plays
        // no part in the count further down: deleting 10 asks about 11 and 13, which makes 2.
        OwnerBlocksBypass bypass;
        EXPECT_EQ(deleteDocumentItem(item(12), true), 0);
    }
    EXPECT_EQ(target.calls, 0) << "no module is asked while owner blocks are bypassed";

    // The second argument decides the value that answered items are given. It is false here, so
    // 11, which had the flag set to 1 beforehand, ends with 0.
    EXPECT_EQ(deleteDocumentItem(item(10), false), 0);
    EXPECT_EQ(target.calls, 2);
    EXPECT_EQ(item(11)->field18Flag, 0) << "a deletion without wrap update gives 0";
    EXPECT_EQ(item(13)->field18Flag, 0);

    // The map is built for 11, so the member left to offer is 13. The second call brings flag 0,
    // but an entry that is already there is kept and the 1 stays. Deleting 13 before the restore
    // leaves an entry whose item is gone; it is passed over and the map ends empty.
    ItemFlagRestoreMap map(item(11));
    notifyAttributeMarkTargets(map, 1);
    notifyAttributeMarkTargets(map, 0);
    ASSERT_EQ(map.entries().size(), 1u) << "13 is recorded once, with the first flag";
    EXPECT_EQ(map.entries().begin()->second, 1);
    EXPECT_EQ(deleteDocumentItem(item(13), false), 0);
    restoreReferencedItemFlags(map);
    EXPECT_TRUE(map.entries().empty());
}

// An item kind that describes its removal: its id and a mark word.
class DescribingItem : public PlainItem {
public:
    using PlainItem::PlainItem;
    void describeRemoval(ItemDeletionRecord& record) override {
        // Word 1 is left alone and stays 0, so the record of item 70 reads {70, 0, 0xBEEF}.
        record.words[0] = static_cast<uint32_t>(itemId);
        record.words[2] = 0xBEEF;
    }
};

std::vector<std::vector<uint32_t>> removalDescriptions() {
    std::vector<std::vector<uint32_t>> out;
    // Without an open action the list comes back empty. The cast picks out the removal
    // descriptions and passes over nodes that hold another type of record.
    if (UndoAction* action = openUndoAction())
        for (UndoActionNode* node = action->head(); node; node = node->nextNode())
            if (auto* r = dynamic_cast<ItemDeletionRecord*>(node->nodeRecord()))
                out.push_back({r->words[0], r->words[1], r->words[2]});
    return out;
}

// A filled description joins the open undo action and undoes with it; an empty one, or one
// made while undo is suspended, is not kept.
TEST_F(ItemOperationsTest, AnItemsDescriptionOfItsRemovalJoinsTheOpenUndoAction) {
    // put() makes items from a kind number and cannot make this class, so the item is set up by
    // hand: it needs a document id, an entry under its own id and a place in the chain of the
    // spread.
    auto* describing = new DescribingItem();
    describing->documentId = layoutId();
    registerItemId(describing, layoutId(), 70);
    spread(0).appendItem(describing);
    put(0, kItemPlain, 71);
    auto* second = new DescribingItem();
    second->documentId = layoutId();
    registerItemId(second, layoutId(), 72);
    spread(0).appendItem(second);

    ASSERT_EQ(beginUndoAction(kItemDeleteKind, 0), 1);
    EXPECT_EQ(deleteDocumentItem(item(70), false), 0);
    EXPECT_EQ(deleteDocumentItem(item(71), false), 0);
    // Item 72 describes itself just as 70 does, so it is the suspension that keeps its record out,
    // while 71 has nothing to describe. That leaves one record. It has to be read before
    // endUndoAction(), since the helper looks at the action that is open.
    suspendUndo(1);
    EXPECT_EQ(deleteDocumentItem(item(72), false), 0);
    suspendUndo(0);
    EXPECT_EQ(removalDescriptions(), (std::vector<std::vector<uint32_t>>{{70, 0, 0xBEEF}}));
    endUndoAction();
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_NE(item(70), nullptr) << "the description undoes with the deletion";
    EXPECT_NE(item(71), nullptr);
}

namespace {

// A box of layout A whose picture's file record and entry (kind 3) are those of A's
// registry.
PictureBoxItem* showFileOfRegistry(PictureBoxItem* box, PictureRegistry* registry) {
    PictureContent* content = pictureContentOf(box);
    content->pictureRegistry = registry;
    PictureFileRecord* record = registry->fileTable().addNewRecord(nullptr);
    record->setPath("/no-such-folder-of-galley/cover.tif");
    record->fileType = kTiffFileType;
    record->referenceKind = 1;
    content->useFileRecord(record);
    // The record begins with a null user that keeps it in the table until the content has taken
    // it. The other way round it would have no user for a moment, and a record without users
    // leaves the table. Afterwards the content is its one user, which the tests check as a use
    // count of 1.
    registry->fileTable().removeUser(record, nullptr);
    content->entryNumber = int32_t(registry->entryMap().addEntry(3, nullptr));
    return box;
}

TEST_F(CopyBetweenDocuments, ACopiedPictureGoesOverToTheRecordsOfItsNewDocument) {
    PictureRegistry* here = documentPictureRegistry(record(a_));
    PictureRegistry* there = documentPictureRegistry(record(b_));
    ASSERT_TRUE(here && there);
    ASSERT_NE(here, there);
    PictureBoxItem* box = showFileOfRegistry(putPicture(0, 60), here);
    PictureFileRecord* source = pictureContentOf(box)->fileRecord();
    // The source's record has not been refreshed, so its resolution is 0. The copy's record in B
    // is refreshed and gets 72. That the source still has 0 at the end shows that the two records
    // are separate.
    ASSERT_EQ(source->resolution, 0);

    ItemObject* copy = nullptr;
    ASSERT_EQ(copyItemToDocument(idA(), box, idB(), &spreadB(), &copy, 1, 1), 0);
    PictureContent* copied = pictureContentOf(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->pictureRegistry, there);
    EXPECT_EQ(std::memcmp(*copied->data, "pixels", 6), 0);
    PictureFileRecord* theirs = copied->fileRecord();
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->table, &there->fileTable());
    EXPECT_STREQ(theirs->path, source->path);
    // Refreshed from a file that is not there: resolution 72, reached by path.
    EXPECT_EQ(theirs->resolution, 72);
    EXPECT_EQ(theirs->referenceKind, 1);
    EXPECT_EQ(theirs->storedData, 0);
    EXPECT_EQ(source->resolution, 0) << "the source's record is left as it was";
    EXPECT_EQ(here->fileTable().useCount(source), 1);
    const PictureEntry* entry = there->entryMap().findEntry(uint32_t(copied->entryNumber));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->entryKind, 3);

    // A second copy of the file shares the record the first one made.
    ItemObject* again = nullptr;
    ASSERT_EQ(copyItemToDocument(idA(), box, idB(), &spreadB(), &again, 1, 1), 0);
    EXPECT_EQ(pictureContentOf(again)->fileRecord(), theirs);
    EXPECT_EQ(there->fileTable().records().size(), 1u);
    // Within one document the copy shares the source's record.
    ItemObject* local = nullptr;
    ASSERT_EQ(makeItemCopy(a_, a_, box, &local, &spread(1), false), 0);
    EXPECT_EQ(pictureContentOf(local)->fileRecord(), source);
    EXPECT_EQ(pictureContentOf(local)->pictureRegistry, here);
}

// What a copy leaves in the other document's picture registry goes with the last box
// that shows it: the box, the step that can bring it back, or a copy that failed.
TEST_F(CopyBetweenDocuments, ACopiedPicturesRecordAndEntryGoWithTheLastBoxThatShowsThem) {
    PictureRegistry* here = documentPictureRegistry(record(a_));
    PictureRegistry* there = documentPictureRegistry(record(b_));
    ASSERT_TRUE(here && there);
    PictureBoxItem* box = showFileOfRegistry(putPicture(0, 60), here);
    const uint32_t sourceEntry = uint32_t(pictureContentOf(box)->entryNumber);

    ItemObject* copy = nullptr;
    ASSERT_EQ(copyItemToDocument(idA(), box, idB(), &spreadB(), &copy, 1, 1), 0);
    const uint32_t entry = uint32_t(pictureContentOf(copy)->entryNumber);
    const int32_t copyId = copy->itemId;
    // The copy, and the step's picture of it.
    EXPECT_EQ(there->entryMap().entryRefCount(entry), 2);
    EXPECT_EQ(here->entryMap().entryRefCount(sourceEntry), 1) << "the source's entry is the source's alone";
    ASSERT_TRUE(history(b_).undoSteps(1, 1));
    // The copy and the snapshot in its undo step each held the entry, which made 2. Undoing
    // removes the copy and leaves 1. Clearing the history after the second undo drops the last
    // one, and at 0 the entry and the file record leave B's registry.
    EXPECT_EQ(there->entryMap().entryRefCount(entry), 1) << "the step keeps what it brings back";
    ASSERT_TRUE(history(b_).redoSteps(1));
    // The redone item is looked up by its id, because the pointer from before the undo need not
    // name it any more. It must carry the same entry number and not a new one.
    ItemObject* back = itemById(idB(), copyId);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(uint32_t(pictureContentOf(back)->entryNumber), entry);
    ASSERT_NE(there->entryMap().findEntry(entry), nullptr);
    EXPECT_EQ(there->entryMap().findEntry(entry)->entryKind, 3);
    ASSERT_TRUE(history(b_).undoSteps(1, 1));
    history(b_).clear();
    EXPECT_TRUE(there->entryMap().entries().empty());
    EXPECT_TRUE(there->fileTable().records().empty());
    EXPECT_EQ(here->entryMap().entryRefCount(sourceEntry), 1);
    EXPECT_EQ(here->fileTable().useCount(pictureContentOf(box)->fileRecord()), 1);
}

TEST_F(CopyBetweenDocuments, ACopyThatFailsPartWayLeavesNothingInTheOtherDocumentsPictures) {
    PictureRegistry* here = documentPictureRegistry(record(a_));
    PictureRegistry* there = documentPictureRegistry(record(b_));
    ASSERT_TRUE(here && there);
    // Group 62 [picture box 61, plain item 63]: the plain item's copy is the one to fail.
    GroupItem* group = putGroup(0, 62, {});
    auto* box = static_cast<PictureBoxItem*>(member(group, kItemPictureBox, 61));
    auto content = std::make_unique<PictureContent>(here, 77);
    content->data = HandleNewClear(6);
    setPictureContent(box, std::move(content), true);
    showFileOfRegistry(box, here);
    member(group, kItemPlain, 63);
    // The loop fails request 1, then 2, and so on until a copy comes back, so it needs no count of
    // the items made. The limit of 10 ends a loop that never succeeds. The round in which the copy
    // of 63 fails matters most: by then the picture box before it has its copy, and what that copy
    // entered in B's registry has to be taken out again.
    for (int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        ItemObject* copy = nullptr;
        int32_t code = 0;
        {
            ItemBlockFault fault(nth);
            code = copyItemToDocument(idA(), group, idB(), &spreadB(), &copy, 1, 1);
        }
        if (copy) break;
        EXPECT_EQ(code, memFullErr);
        EXPECT_TRUE(there->entryMap().entries().empty());
        EXPECT_TRUE(there->fileTable().records().empty());
        EXPECT_EQ(here->fileTable().useCount(pictureContentOf(box)->fileRecord()), 1);
        ASSERT_LT(nth, 10);
    }
    EXPECT_EQ(there->entryMap().entries().size(), 1u);
    EXPECT_EQ(there->fileTable().records().size(), 1u);
}

}  // namespace

// A paste from the scrap is centred on the spread, or, when the view shows only part of
// it, on the visible part kept within the spread: it always ends meeting what is seen.
TEST(PastePlacement, APasteLandsCentredOnWhatTheViewShows) {
    const Fixed p = kFixedOne;
    const FixedRect spread{0, 0, 800 * p, 1200 * p};
    const FixedRect box{0, 0, 100 * p, 200 * p};
    // Rectangles read top, left, bottom, right. The position is half of the space left over: (800
    // - 100) / 2 = 350 down and (1200 - 200) / 2 = 500 across.
    EXPECT_EQ(centredPastePosition(box, spread), (FixedPoint{350 * p, 500 * p}));
    // The copy is centred on the visible part and then held inside the spread. First case: (200 -
    // 100) / 2 = 50 down and (300 - 200) / 2 = 50 across. Second: the middle at 1150 less half the
    // width gives 1050, which would end at 1250, so it is held at 1200 - 200 = 1000. Last: 0.5 -
    // 50 is negative and becomes 0.
    struct Case {
        FixedRect visible;
        FixedPoint want;
        const char* why;
    } cases[] = {
        {{0, 0, 200 * p, 300 * p}, {50 * p, 50 * p}, "the top left corner shows"},
        {{700 * p, 1100 * p, 800 * p, 1200 * p}, {700 * p, 1000 * p}, "the bottom right corner: held in the spread"},
        {{300 * p, 400 * p, 500 * p, 800 * p}, {350 * p, 500 * p}, "the middle shows: the centre"},
        {{0, 0, 1 * p, 1 * p}, {0, 0}, "a point of the corner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const FixedPoint at = searchPastePosition(box, spread, c.visible);
        EXPECT_EQ(at, c.want);
        const FixedRect placed{at.v, at.h, at.v + 100 * p, at.h + 200 * p};
        const Fixed vt = c.visible.top, vl = c.visible.left, vb = c.visible.bottom, vr = c.visible.right;
        // The comparisons are strict, so a copy that just touches the visible part along an edge
        // does not count as meeting it.
        EXPECT_TRUE(placed.left < vr && vl < placed.right && placed.top < vb && vt < placed.bottom)
            << "the copy meets the visible part";
    }
    // A copy of 2000 by 3000 cannot be held at both ends of the spread. The top left limit wins:
    // the result is 0 and not 800 - 2000 = -1200.
    const FixedRect huge{0, 0, 2000 * p, 3000 * p};
    const FixedPoint at = searchPastePosition(huge, spread, {0, 0, 10 * p, 10 * p});
    EXPECT_EQ(at, (FixedPoint{0, 0})) << "a copy larger than the spread starts at its top left";
}

// A plain paste from the scrap into a view whose window shows nothing (no control gives it
// a content rectangle) lands centred on the spread under the scroll position.
TEST_F(ScrapTest, APlainPasteIntoAViewIsCentredOnItsSpread) {
    ItemObject* original = put(0, kItemPictureBox, 10);
    ASSERT_EQ(copyItemToScrap(original, layoutId(), scrapId(), 1), 0);
    LayoutView view(layoutId(), &record(a_));
    view.rowHeight = 100;
    switchToDocumentIndex(a_);
    // Neither an item nor a point is given, so the place has to be worked out. The view has no
    // visible part to go by, and the expected corner comes from the bounds of the spread itself.
    ItemObject* pasted = pasteItemIntoView(scrapDocumentIndex, 1, nullptr, true, &view, nullptr, false);
    ASSERT_NE(pasted, nullptr);
    FixedRect at{}, onSpread{};
    itemBounds(*pasted, &at);
    itemBounds(*spreadOfItem(pasted), &onSpread);
    const FixedPoint want = centredPastePosition(at, onSpread);
    EXPECT_EQ(at.top, want.v);
    EXPECT_EQ(at.left, want.h);
    const FixedPoint given{0x50000, 0x60000};
    pasted = pasteItemIntoView(scrapDocumentIndex, 1, nullptr, true, &view, &given, false);
    ASSERT_NE(pasted, nullptr);
    itemBounds(*pasted, &at);
    EXPECT_EQ(at.top, given.v) << "a given point is kept";
    EXPECT_EQ(at.left, given.h);
}

// A copy wider or taller than the spread under the scroll position is refused with a
// message: 34 from the scrap, 33 from another document; the spread gets nothing.
TEST_F(ScrapTest, ACopyLargerThanTheSpreadIsRefusedWithItsMessage) {
    ItemObject* original = put(0, kItemPictureBox, 10);
    // The spread 300 points across and 200 down.
    ItemObject* spread = spreadOfItem(original);
    ASSERT_NE(spread, nullptr);
    spread->shapeCode = 5;
    spread->outline[0] = 0, spread->outline[1] = 0;
    spread->outline[2] = 200 << 16, spread->outline[3] = 300 << 16;
    // One point wider than the spread, 301 against 300, while the height of 1 is far below 200.
    // Being too large in one direction is enough for the refusal.
    const Fixed wide = (300 << 16) + 0x10000;
    original->shapeCode = 5;
    original->outline[0] = 0, original->outline[1] = 0;
    original->outline[2] = 0x10000, original->outline[3] = wide;
    ASSERT_EQ(copyItemToScrap(original, layoutId(), scrapId(), 1), 0);
    LayoutView view(layoutId(), &record(a_));
    view.rowHeight = 100;
    switchToDocumentIndex(a_);
    struct Case { DocumentIndex source; ItemObject* item; int32_t message; };
    // Both rounds are refused alike, and the message tells where the copy came from. The log is
    // cleared in each round, so one entry means one message for this paste.
    for (const Case& c : {Case{scrapDocumentIndex, nullptr, 34}, Case{a_, original, 33}}) {
        SCOPED_TRACE(c.message);
        AlertLogClear();
        EXPECT_EQ(pasteItemIntoView(c.source, 1, c.item, true, &view, nullptr, false), nullptr);
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].message, c.message);
    }
    // One point narrower fits exactly and is pasted.
    original->outline[3] = wide - 0x10000;
    AlertLogClear();
    // The scrap still holds the copy that is 301 wide, so this paste takes the narrowed original
    // straight from A. At 300 it is exactly as wide as the spread.
    EXPECT_NE(pasteItemIntoView(a_, 1, original, true, &view, nullptr, false), nullptr);
    EXPECT_TRUE(AlertLog().empty());
}

// An item that joined a group, then the group deleted: undoing both brings back the
// group, and then the item where it stood; redoing both takes them away again.
TEST_F(ItemOperationsTest, UndoingAJoinAndTheGroupsDeleteBringsBothBack) {
    put(0, kItemPlain, 10);
    ItemObject* box = put(0, kItemTextBox, 12);
    put(0, kItemPictureBox, 11);
    ASSERT_EQ(anchorItemInText(box, item(11), 0, false), 0);
    GroupItem* g = putGroup(0, 20, {21, 22});
    put(0, kItemPictureBox, 40);
    const std::string start = state();
    for (ItemObject* joining : {item(10), box}) {
        SCOPED_TRACE(joining == box ? "text box" : "plain box");
        breakUndoMerge(1);
        ASSERT_EQ(addItemToGroup(g, joining, true), 0);
        const std::string joined = state();
        // Merging is broken between the join and the deletion so that they are two steps. As one
        // step, a single undo would pass over the joined state that is checked below.
        breakUndoMerge(1);
        ASSERT_EQ(deleteItemWithUndo(g), 0);
        const std::string deleted = state();
        // The layout moves between three recorded states: start, joined and deleted. Undoing the
        // join has to work on the group that the undo before it brought back, so the state is
        // compared after each single step. The second round starts from redone steps.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
            EXPECT_EQ(state(), joined);
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
            EXPECT_EQ(state(), start);
            ASSERT_TRUE(history(a_).redoSteps(1));
            EXPECT_EQ(state(), joined);
            ASSERT_TRUE(history(a_).redoSteps(1));
            EXPECT_EQ(state(), deleted);
        }
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        ASSERT_EQ(state(), start);
        // The deletion and its undo may have put another object in the group's place, so the old
        // pointer is not used again. The group is reached through its member 21, and the box is
        // looked up by its id.
        g = static_cast<GroupItem*>(item(21)->parent);
        box = item(12);
    }
}

/*
 * Checks the commands that create, change and delete handler sets, which link items so that
 * setting a field on one member reaches the others. Each command returns a change record that can
 * be undone and redone, and both members and records count as uses of the set's id; the set
 * disappears when the count reaches zero. The tests therefore follow the use count through each
 * step. The entry functions are called with bad arguments to check their result codes, and
 * text-box sets are followed through their separate marks and owner.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "attributes/attribute_list.h"
#include "attributes/handler_set_commands.h"
#include "attributes/tests/linked_items_fixture.h"
#include "items/prototype_items.h"
#include "toolbox/object_refs.h"

namespace {

// A handle of item entries, and one of attribute-list records naming kinds without
// values; the handle goes with the scope.
struct Owned {
    Handle handle = nullptr;
    ~Owned() {
        if (handle) HandleDispose(handle);
    }
};

// Each entry is two 32-bit words, the item's reference and its bits. The handle is stored in the
// owner passed in, which must be unused, since an earlier handle there would be overwritten
// without being disposed of.
Handle entryList(Owned& owned, std::vector<std::pair<ItemObject*, uint32_t>> entries) {
    owned.handle = HandleNew(static_cast<int32_t>(entries.size() * sizeof(HandlerSetEntry)));
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t words[2] = {ObjectRefOf(entries[i].first), entries[i].second};
        std::memcpy(*owned.handle + i * sizeof words, words, sizeof words);
    }
    return owned.handle;
}

Handle kindList(Owned& owned, std::vector<int32_t> bits) {
    owned.handle = HandleNew(static_cast<int32_t>(bits.size() * sizeof(AttributeListRecord)));
    for (size_t i = 0; i < bits.size(); ++i) {
        // Only the flag word is filled. State 0 and no value make each record an applier of its
        // kind; bit 3 gives kind 3 in a record set, and bit 1 gives kind 22 in a text-box set.
        const uint32_t words[4] = {1u << bits[i], 0, 0, 0};
        std::memcpy(*owned.handle + i * sizeof words, words, sizeof words);
    }
    return owned.handle;
}

using HandlerSetCommandsTest = LinkedItemsTest;

TEST_F(HandlerSetCommandsTest, CreateAddRemoveAndDeleteUndoAndRedoWithExactUseCounts) {
    ItemObject* p = newItem();
    ItemObject* q = newItem();
    ItemObject* r = newItem();
    ItemObject* s = newItem();
    Owned first, second, list;
    HandlerSet* set = nullptr;
    // The entries' bits 8 are 1 << 3, matching the one kind in the attribute list.
    auto created = createHandlerSetChange(SetFamily::record, 0x424F5401, entryList(first, {{p, 8}, {q, 8}, {p, 8}}),
                                          entryList(second, {{r, 8}}), kindList(list, {3}), nullptr, &set);
    ASSERT_TRUE(created && set);
    const uint32_t id = set->core.setId;
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(set->core.second.collectionId, -1) << "no second attribute list";
    EXPECT_EQ(created->children.size(), 3u) << "the repeated entry of P joins once";
    EXPECT_EQ(records.useCount(id), 6) << "three members, three records";
    // Ids of the second side are negated, so one list shows both the members and the side they are
    // on.
    auto members = [&] {
        std::vector<int32_t> ids;
        for (bool side : {true, false})
            for (const auto& [key, bits] : set->core.side(side).entries) ids.push_back(side ? key.itemId : -key.itemId);
        return ids;
    };
    const auto all = std::vector<int32_t>{p->itemId, q->itemId, -r->itemId};
    EXPECT_EQ(members(), all);

    EXPECT_TRUE(created->undo(0));
    EXPECT_TRUE(members().empty());
    EXPECT_TRUE(p->attributeMarks.empty());
    // Undoing takes away the three members' uses, while the three child records keep theirs, so
    // the set survives and can be redone.
    EXPECT_EQ(records.useCount(id), 3);
    EXPECT_TRUE(created->redo());
    EXPECT_EQ(members(), all);
    EXPECT_EQ(records.useCount(id), 6);
    const int16_t colour = 4;
    p->setItemField3(&colour, nullptr);
    EXPECT_EQ(q->backgroundColour, 4);
    EXPECT_EQ(r->backgroundColour, 4) << "through the first list's applier";

    auto added = addHandlerSetMemberChange(*set, false, 8, 0, s);
    // The new member and its record add two uses to the six.
    EXPECT_EQ(records.useCount(id), 8);
    EXPECT_TRUE(added->undo(0));
    EXPECT_FALSE(set->core.second.find(s));
    EXPECT_TRUE(added->redo());
    // The mark tells the side: 1 for the first, 0 for the second and -1 for an item that is not in
    // the set.
    EXPECT_EQ(handlerSetMark(SetFamily::record, s, id), 0);

    EXPECT_EQ(membershipCode([&] { removeHandlerSetMemberChange(*set, newItem()); }), kMembershipRefused);
    auto removed = removeHandlerSetMemberChange(*set, q);
    // Q's use as a member goes and the removal's record brings one, so the count stays at 8.
    EXPECT_EQ(records.useCount(id), 8);
    EXPECT_FALSE(q->hasFieldListeners(3));
    EXPECT_TRUE(removed->undo(0));
    EXPECT_TRUE(set->core.first.find(q));
    EXPECT_TRUE(removed->redo());
    EXPECT_FALSE(set->core.first.find(q));

    auto deleted = deleteHandlerSetChange(*set);
    EXPECT_TRUE(members().empty());
    // Three records from the creation, one each from the addition and the removal, and three for
    // the members P, R and S deleted now.
    EXPECT_EQ(records.useCount(id), 8) << "only the records keep the set";
    EXPECT_EQ(records.handlerSetTag(id), 0x424F5401u);
    for (ItemObject* item : {p, q, r, s}) EXPECT_TRUE(item->listeners.empty() && item->attributeMarks.empty());
    EXPECT_TRUE(deleted->undo(0));
    // Q does not return, because it had left the set before the deletion.
    EXPECT_EQ(members(), (std::vector<int32_t>{p->itemId, -r->itemId, -s->itemId}));
    EXPECT_TRUE(deleted->redo());
    EXPECT_TRUE(members().empty());

    deleted.reset();
    removed.reset();
    added.reset();
    // With the last record the last use goes and the set is destroyed, so the pointer to it must
    // not be used below.
    created.reset();
    EXPECT_EQ(records.useCount(id), 0);
    EXPECT_EQ(records.handlerSetOfId(id), nullptr);
    Owned again;
    // The attribute list from the first call is passed again; the command does not take the handle
    // over, so its owner can still dispose of it.
    auto next = createHandlerSetChange(SetFamily::record, 1, entryList(again, {{q, 8}}), nullptr, list.handle,
                                       nullptr, nullptr);
    EXPECT_EQ(next->children.front()->setId, id) << "the id is reused";
}

// A member whose owner no longer offers a dispatcher is not detached, but removing it
// still takes its mark away.
TEST_F(HandlerSetCommandsTest, RemovingAMemberWithoutADispatcherStillDropsItsMark) {
    ItemObject* p = newItem();
    ItemObject* q = newItem();
    Owned first, list;
    HandlerSet* set = nullptr;
    auto created = createHandlerSetChange(SetFamily::record, 1, entryList(first, {{p, 8}, {q, 8}}), nullptr,
                                          kindList(list, {3}), nullptr, &set);
    ASSERT_TRUE(created && set);
    const uint32_t id = set->core.setId;
    ASSERT_EQ(handlerSetMark(SetFamily::record, q, id), 1);
    // The dispatcher is missing only during the removal and is put back at once, because dropping
    // the records at the end of the scope needs it to return their uses.
    items.dispatcher = nullptr;
    auto removed = removeHandlerSetMemberChange(*set, q);
    items.dispatcher = &records;
    EXPECT_EQ(handlerSetMark(SetFamily::record, q, id), -1);
    EXPECT_TRUE(set->core.first.find(q)) << "not detached: the item reached no dispatcher";
    EXPECT_EQ(handlerSetMark(SetFamily::record, p, id), 1);
}

TEST_F(HandlerSetCommandsTest, TheEntriesCheckTheirArgumentsAndPushedRecordsGiveTheirUsesBack) {
    ItemObject* p = newItem();
    Owned first, list;
    EXPECT_EQ(createHandlerSetEntry(2, 0, entryList(first, {{p, 1}}), nullptr, kindList(list, {0}), nullptr, nullptr),
              kApiOutOfRange);
    EXPECT_EQ(addHandlerSetMemberEntry(nullptr, 1, 1, 0, p), kApiNoObject);
    AttributeSetCore* handle = nullptr;
    // Without a current document the undo stack drops the record at once.
    EXPECT_EQ(createHandlerSetEntry(0, 0, first.handle, nullptr, list.handle, nullptr, &handle), 0);
    ASSERT_TRUE(handle);
    // With the record already gone, only P's membership holds the set.
    EXPECT_EQ(records.useCount(handle->setId), 1);
    EXPECT_EQ(removeHandlerSetMemberEntry(handle, newItem()), kMembershipRefused);
    EXPECT_EQ(addHandlerSetMemberEntry(handle, 1, 1, 0, p), kMembershipRefused) << "P is on the first side";
    // The refused removal and addition must not leave uses behind.
    EXPECT_EQ(records.useCount(handle->setId), 1);

    // The outputs start with values other than the expected answers, so a call that writes nothing
    // is noticed.
    uint8_t has = 9;
    EXPECT_EQ(attributeSetHasKindEntry(handle, 1, &has), 0);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(attributeSetHasKindEntry(handle, 1, nullptr), kApiMissingArgument1);
    uint32_t tag = 1;
    EXPECT_EQ(attributeSetRegisteredValueEntry(handle, &tag), 0);
    EXPECT_EQ(tag, 0u);
    EXPECT_EQ(attributeSetRegisteredValueEntry(nullptr, &tag), kApiNoObject);
    AttributeSetCore* found = nullptr;
    struct Case { int32_t family; ItemObject* item; AttributeSetCore** out; int32_t want; };
    for (const Case& c : {Case{0, p, nullptr, 7}, Case{0, nullptr, &found, kApiMissingArgument1},
                          Case{2, p, &found, kApiOutOfRange}, Case{-1, p, &found, 0}})
        EXPECT_EQ(attributeSetOfItemEntry(0, c.family, c.item, c.out), c.want);
    EXPECT_EQ(found, nullptr) << "family -1 does nothing";
    EXPECT_EQ(attributeSetOfItemEntry(0, 0, p, &found), 0);
    EXPECT_EQ(found, handle);
    // P is the only member and the removal's record is dropped at once, so this ends the set and
    // the handle is dead afterwards.
    EXPECT_EQ(removeHandlerSetMemberEntry(handle, p), 0);
    EXPECT_EQ(records.handlerSetOfId(0), nullptr);
}

TEST_F(HandlerSetCommandsTest, TextBoxSetsLinkBoxesThroughTheirTextOwner) {
    TextBoxItem* a = newBox();
    TextBoxItem* b = newBox();
    Owned first, second, list;
    HandlerSet* set = nullptr;
    auto created = createHandlerSetChange(SetFamily::textBox, 0, entryList(first, {{a, 2}}),
                                          entryList(second, {{b, 2}}), kindList(list, {1}), nullptr, &set);
    ASSERT_TRUE(set);
    // Two members and two records, counted by the text boxes' dispatcher and not by the one for
    // records.
    EXPECT_EQ(boxes.useCount(set->core.setId), 4);
    EXPECT_EQ(a->textAttributeMarks.count(set->core.setId), 1u);
    const uint8_t columns = 3;
    a->setTextBoxColumns(&columns, nullptr);
    EXPECT_EQ(b->columnCount, 3);
}

TEST_F(HandlerSetCommandsTest, TextBoxSetsActOnTheDefaultTextBoxForAnyDefaultItem) {
    PrototypeItems& defaults = prototypeItems();
    TextBoxItem& defaultBox = defaults.textBox;
    ItemOwner* const ownerBefore = defaultBox.textOwner;
    // The default items are shared by the whole program, so the owner is replaced for this test
    // and restored at its end.
    defaultBox.textOwner = &text;
    TextBoxItem* b = newBox();
    Owned first, second, list;
    HandlerSet* set = nullptr;
    auto created = createHandlerSetChange(SetFamily::textBox, 0, entryList(first, {{&defaults.group, 2}}),
                                          entryList(second, {{b, 2}}), kindList(list, {1}), nullptr, &set);
    ASSERT_TRUE(set);
    const uint32_t id = set->core.setId;
    EXPECT_EQ(defaultBox.textAttributeMarks.count(id), 1u) << "the default text box joined for the default group";
    EXPECT_TRUE(set->core.first.find(&defaultBox));
    EXPECT_TRUE(defaults.group.attributeMarks.empty());

    // Any default item stands for the default text box when it leaves.
    removeHandlerSetMemberChange(*set, &defaults.pictureBox);
    EXPECT_EQ(defaultBox.textAttributeMarks.count(id), 0u);
    EXPECT_FALSE(set->core.first.find(&defaultBox));
    // The creation's record is dropped while the default box still has the fixture's text owner,
    // before the earlier owner is put back.
    created.reset();
    defaultBox.textOwner = ownerBefore;
}

}  // namespace

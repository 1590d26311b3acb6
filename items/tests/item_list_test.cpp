// Item lists: linking rules, the leader's geometry taken by sharing members, the stored
// forms in both letters and byte orders, and damaged blocks refused.
#include "items/item_list.h"
#include "items/document_items.h"
#include "items/item_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "items/item_list_queries.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/item_teardown.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"

namespace {

// Document id 0: the item registry's own container, which needs no open document.
constexpr int32_t kDocument = 0;

// Owns the items of one test. Its destructor ends the lists first, while their members still
// exist; destroying a list clears ownerBlock in its members, so a shared list is not destroyed
// twice.
struct Items {
    std::vector<std::unique_ptr<ItemObject>> items;
    // The id is registered because stored blocks name their members by id, and reading one back
    // has to find these items.
    ItemObject* make(int32_t id) {
        items.push_back(std::make_unique<ItemObject>(kItemPictureBox, kDocument));
        registerItemId(items.back().get(), kDocument, id);
        return items.back().get();
    }
    ~Items() {
        for (auto& item : items)
            if (ItemOwnerBlock* list = item->ownerBlock) destroyItemList(list);
    }
};

TEST(ItemList, LinkingFollowsTheKeysOfTheListsInvolved) {
    Items s;
    ItemObject *a = s.make(1), *b = s.make(2), *c = s.make(3), *d = s.make(4);
    EXPECT_EQ(linkItems(a, b, 10, 20), 0);
    ItemOwnerBlock* ab = a->ownerBlock;
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(b->ownerBlock, ab);
    // Key B is 21 where the list has 20. The call fails without making a list for c or adding it
    // anywhere.
    EXPECT_EQ(linkItems(a, c, 10, 21), paramErr) << "other keys than a's list";
    EXPECT_EQ(c->ownerBlock, nullptr);
    // The argument order does not decide who joins: c comes first in the call but is appended
    // behind a and b.
    EXPECT_EQ(linkItems(c, b, 10, 20), 0) << "only b in a list: c joins it";
    EXPECT_EQ(ab->members, (std::vector<ItemObject*>{a, b, c}));
    EXPECT_EQ(linkItems(d, s.make(5), 10, 20), 0);
    EXPECT_EQ(linkItems(a, d, 10, 20), paramErr) << "two different lists";
    EXPECT_EQ(linkItems(nullptr, a, 10, 20), paramErr);
    // Linking two members of the same list again succeeds and adds no second entry, so the count
    // stays at 3.
    EXPECT_EQ(linkItems(a, b, 10, 20), 0) << "already linked together";
    EXPECT_EQ(ab->members.size(), 3u);
}

TEST(ItemList, TheLastMemberToLeaveDestroysTheList) {
    Items s;
    ItemObject *a = s.make(1), *b = s.make(2);
    ASSERT_EQ(linkItems(a, b, 1, 2), 0);
    EXPECT_EQ(unlinkItemFromList(b), 0);
    ASSERT_NE(a->ownerBlock, nullptr);
    EXPECT_EQ(a->ownerBlock->members.size(), 1u);
    // b has left and is in no list, which is an error and not a silent success.
    EXPECT_EQ(unlinkItemFromList(b), paramErr);
    // a is the last member, so its leaving destroys the list and clears its pointer. The old list
    // must not be used after this.
    EXPECT_EQ(unlinkItemFromList(a), 0);
    EXPECT_EQ(a->ownerBlock, nullptr);
    EXPECT_EQ(unlinkItemFromList(nullptr), paramErr);

    ItemObject *c = s.make(3);
    // Both items have left their old list, so the same pair can be linked again and gets a new
    // one.
    ASSERT_EQ(linkItems(a, b, 1, 2), 0);
    ASSERT_EQ(linkItems(a, c, 1, 2), 0);
    // The list is reached through b, its second member, and destroying it frees a and c as well.
    destroyItemList(b->ownerBlock);
    for (ItemObject* item : {a, b, c}) EXPECT_EQ(item->ownerBlock, nullptr);
}

TEST(ItemList, KeyBitsPresetTheFlagWords) {
    struct Case { uint32_t keyA; uint32_t words[4]; };
    // Bit 1 of key A presets word 1 to 7, bit 2 presets word 2 to 1 and bit 3 presets word 3 to 7;
    // bit 0 presets nothing. 0xE holds the upper three bits, so it fills three words, and word 0
    // stays 0 in each case.
    const Case cases[] = {{0x1, {0, 0, 0, 0}}, {0x2, {0, 7, 0, 0}}, {0x4, {0, 0, 1, 0}}, {0xE, {0, 7, 1, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyA);
        ItemOwnerBlock list(c.keyA, 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(list.flagWords[i], c.words[i]);
        EXPECT_EQ(list.attributeSetId, -1);
    }
    ItemOwnerBlock source(0x2, 5);
    source.attributeSetId = 44;
    // The second argument tells whether the copy takes over the source's set id. Without it the
    // copy starts at -1, as a list with no set.
    EXPECT_EQ(ItemOwnerBlock(source, false).attributeSetId, -1);
    EXPECT_EQ(ItemOwnerBlock(source, true).attributeSetId, 44);
    EXPECT_EQ(ItemOwnerBlock(source, true).flagWords[1], 7u);
}

struct HookLog {
    std::vector<ItemListHookBlock> blocks;
};
HookLog* hookLog = nullptr;
// The handler gets no context pointer, so it finds the log through a global and does nothing while
// that is null. The block is copied, so the log does not depend on how long the caller keeps it.
int32_t logJoin(void* block) {
    if (hookLog) hookLog->blocks.push_back(*static_cast<ItemListHookBlock*>(block));
    return 0;
}

TEST(ItemList, ASharingMemberTakesTheLeadersGeometryBeforeTheHook) {
    Items s;
    ItemObject *leader = s.make(1), *item = s.make(2);
    const int32_t words[5] = {10 << 16, 20 << 16, 50 << 16, 80 << 16, 0};
    std::memcpy(leader->outline, words, sizeof words);
    leader->shapeCode = 5;
    leader->rotation = 30 << 16;
    leader->skew = 5 << 16;
    item->shapeCode = 5;
    startHookBus();
    HookLog log;
    hookLog = &log;
    uint16_t handle = 0;
    // The bus has to be running before a handler is registered, and the handler is taken off
    // before the log pointer is cleared and the bus stopped.
    ASSERT_EQ(registerHookHandler(kHookItemListJoined, logJoin, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    ItemOwnerBlock* list = new ItemOwnerBlock(0x2, 99);
    addToItemList(*list, leader, -1);
    // Position 0 puts the item in front of the leader, yet the geometry still comes from the
    // member that was there before it.
    addToItemList(*list, item, 0);
    unregisterHookHandler(kHookItemListJoined, handle);
    hookLog = nullptr;
    stopHookBus();
    EXPECT_EQ(item->rotation, 30 << 16);
    EXPECT_EQ(item->skew, 5 << 16);
    // 16 bytes are the first four of the five words, the values 10, 20, 50 and 80 in 16.16 fixed
    // point.
    EXPECT_EQ(std::memcmp(item->outline, words, 16), 0);
    EXPECT_EQ(list->members.front(), item) << "inserted at position 0";
    // The leader's own joining is reported too, so the item's block is the second. Its count of 2
    // already includes the item.
    ASSERT_EQ(log.blocks.size(), 2u);
    EXPECT_EQ(log.blocks[1].keyB, 99u);
    EXPECT_EQ(log.blocks[1].count, 2);
    EXPECT_EQ(log.blocks[1].position, 0);
    EXPECT_EQ(ObjectFromRefAs<ItemObject>(log.blocks[1].item), item);
}

// Records what the list hands to the registration service.
struct RecordingRegistrations : ItemListRegistrationService {
    // Additions and removals go into one sequence, so a test can check their order across both
    // kinds of call.
    std::vector<std::tuple<char, ItemObject*, uint32_t>> calls;
    void addItem(ItemObject* member, uint32_t bits) override { calls.emplace_back('+', member, bits); }
    void removeItem(ItemObject* member, uint32_t bits) override { calls.emplace_back('-', member, bits); }
    // Installs itself for its own lifetime. Declared after the items in the test, it is gone
    // before their destructor ends the remaining lists, so no call reaches a dead service.
    RecordingRegistrations() { setItemListRegistrationService(this); }
    ~RecordingRegistrations() override { setItemListRegistrationService(nullptr); }
};

TEST(ItemList, MembersAreRegisteredUnderFlagWordThreeAndLeaveUnmarked) {
    Items s;
    ItemObject *a = s.make(1), *b = s.make(2);
    RecordingRegistrations service;
    auto* list = new ItemOwnerBlock(0x8, 5);  // key A bit 3: registration kind 7
    addToItemList(*list, a, -1);
    addToItemList(*list, b, -1);
    using Call = std::tuple<char, ItemObject*, uint32_t>;
    EXPECT_EQ(service.calls, (std::vector<Call>{{'+', a, 7u}, {'+', b, 7u}}));
    b->thirdFlags |= kListMarkBit;
    removeFromItemList(*list, b);
    EXPECT_EQ(b->thirdFlags & kListMarkBit, 0) << "leaving the list clears the mark";
    // b joins again at the end, so the block stores a before b and the calls after reading come in
    // that order.
    addToItemList(*list, b, -1);
    Handle stored = writeItemList(*list, 'D', kHostByteOrderWord);
    // The items must be out of the old list before the block is read, since reading links them to
    // another one.
    destroyItemList(list);
    service.calls.clear();
    ItemOwnerBlock back(0, 0);
    ASSERT_EQ(readItemList(back, kDocument, stored, 'D', kHostByteOrderWord), 0);
    HandleDispose(stored);
    EXPECT_EQ(service.calls, (std::vector<Call>{{'+', a, 7u}, {'+', b, 7u}})) << "read members are registered";
    service.calls.clear();
    while (!back.members.empty()) removeFromItemList(back, back.members.front());
    // Taking the front member each time gives the order a, b. Removing members this way leaves the
    // emptied list itself standing, unlike unlinking the last one, which suits a list on the
    // stack.
    EXPECT_EQ(service.calls, (std::vector<Call>{{'-', a, 7u}, {'-', b, 7u}}));
}

TEST(ItemList, BothStoredFormsRoundTripInEitherByteOrder) {
    struct Case { char version; uint16_t order; };
    // 0x4D4D is "MM", the big-endian mark, so each letter is tried in host order and with that
    // word.
    const Case cases[] = {{'C', kHostByteOrderWord}, {'C', 0x4D4D}, {'D', kHostByteOrderWord}, {'D', 0x4D4D}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.version) + (c.order == kHostByteOrderWord ? " II" : " MM"));
        Items s;
        ItemObject *a = s.make(11), *b = s.make(12), *c3 = s.make(13);
        auto* list = new ItemOwnerBlock(0x8, 0x1234);
        list->flagWords[0] = kListDeletesPartners;
        list->flagWords[1] = 0x40;  // no sharing bit: the members keep their geometry
        list->flagWords[2] = 9;
        // The number is written by hand and names no real set: the test is about whether the field
        // survives storing.
        list->attributeSetId = 321;
        for (ItemObject* item : {a, b, c3}) addToItemList(*list, item, -1);
        Handle stored = writeItemList(*list, c.version, c.order);
        ASSERT_TRUE(stored);
        destroyItemList(list);

        ItemOwnerBlock back(0, 0);
        ASSERT_EQ(readItemList(back, kDocument, stored, c.version, c.order), 0);
        HandleDispose(stored);
        EXPECT_EQ(back.members, (std::vector<ItemObject*>{a, b, c3}));
        EXPECT_EQ(b->ownerBlock, &back);
        EXPECT_EQ(back.keyA, 0x8u);
        EXPECT_EQ(back.keyB, 0x1234u);
        EXPECT_EQ(back.flagWords[0], kListDeletesPartners);
        EXPECT_EQ(back.flagWords[1], 0x40u);
        EXPECT_EQ(back.flagWords[2], 9u);
        // The 'C' form has room for three flag words, so word 3 has to come back from bit 3 of key
        // A, while 'D' stores it.
        EXPECT_EQ(back.flagWords[3], kListRegistrationKind);
        EXPECT_EQ(back.attributeSetId, c.version == 'D' ? 321 : -1) << "'C' stores no set";
    }
}

// Copies the words in host order, so the block has to be read with the host's order word. The
// caller disposes of the handle.
Handle wordsHandle(const std::vector<uint32_t>& words) {
    Handle h = HandleNew(static_cast<int32_t>(words.size() * 4));
    std::memcpy(*h, words.data(), words.size() * 4);
    return h;
}

TEST(ItemList, StoredBlocksAreCheckedAgainstTheirSize) {
    Items s;
    // The program's own container keeps its ids from test to test: the items get the ids
    // it gives them, and an id above its counter names no item.
    const uint32_t a = static_cast<uint32_t>(s.make(1)->itemId);
    const uint32_t b = static_cast<uint32_t>(s.make(2)->itemId);
    const uint32_t none = static_cast<uint32_t>(itemIdRegistry().ownItems()->idCounter()) + 1;
    struct Case { const char* why; char version; std::vector<uint32_t> words; int32_t want; size_t members; };
    // 'C' with count 3 needs 4 + 12 + 8 + 12 = 36 bytes, but the block has 32. The huge counts
    // guard the size check itself: 0x40000000 times 4 wraps to 0 in 32 bits and would seem to fit.
    // In the 'D' row with word count 3 no flag words are read, so the 77 that follows is the set
    // id.
    const Case cases[] = {
        {"'C' complete", 'C', {2, a, b, 0, 0, 0, 0, 0}, 0, 2},
        {"'C' count beyond the block", 'C', {3, a, b, 0, 0, 0, 0, 0}, eofErr, 0},
        {"'C' huge count", 'C', {0xFFFFFFFF, a, b}, eofErr, 0},
        {"'C' ids that name no item are skipped", 'C', {2, a, none, 0, 0, 0, 0, 0}, 0, 1},
        {"'C' an id given twice counts once", 'C', {2, a, a, 0, 0, 0, 0, 0}, 0, 1},
        {"'D' word count other than 4: no flag words", 'D', {1, b, 5, 6, 3, 77}, 0, 1},
        {"'D' four words cut short", 'D', {1, 2, 5, 6, 4, 1, 1}, eofErr, 0},
        {"'D' no set id", 'D', {1, 2, 5, 6, 0}, eofErr, 0},
        {"'D' huge count", 'D', {0x40000000, 2, 5, 6, 0, 0}, eofErr, 0},
        {"empty block", 'D', {}, eofErr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle h = c.words.empty() ? HandleNew(0) : wordsHandle(c.words);
        ItemOwnerBlock list(0, 0);
        EXPECT_EQ(readItemList(list, kDocument, h, c.version, kHostByteOrderWord), c.want);
        // A refused block leaves the list without members, even where its first ids could be read.
        EXPECT_EQ(list.members.size(), c.members);
        if (c.version == 'D' && c.want == 0) {
            EXPECT_EQ(list.flagWords[0], 0u);
            EXPECT_EQ(list.attributeSetId, 77);
        }
        while (!list.members.empty()) removeFromItemList(list, list.members.front());
        HandleDispose(h);
    }
    ItemOwnerBlock list(0, 0);
    EXPECT_EQ(readItemList(list, kDocument, nullptr, 'E', kHostByteOrderWord), paramErr);
}

TEST(ItemList, CopiesAreLinkedAmongThemselvesInTheSourceOrder) {
    Items s;
    ItemObject *a = s.make(1), *b = s.make(2), *c = s.make(3);
    ItemObject *a2 = s.make(11), *c2 = s.make(13), *x = s.make(20), *y = s.make(21);
    ASSERT_EQ(linkItems(a, b, 3, 4), 0);
    ASSERT_EQ(linkItems(a, c, 3, 4), 0);
    a->ownerBlock->attributeSetId = 5;
    // This list ends up as c2, x, y. Relinking must take c2 out of it and leave x and y linked.
    ASSERT_EQ(linkItems(c2, x, 9, 9), 0) << "c2 is in a list of its own before";
    ASSERT_EQ(linkItems(y, x, 9, 9), 0);
    // The pairs come with c before a, but the copies follow the source list, so a2 is first. b has
    // no pair and is passed over.
    relinkCopiedItems({{c, c2}, {a, a2}});
    ItemOwnerBlock* copy = a2->ownerBlock;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a->ownerBlock);
    EXPECT_EQ(copy->members, (std::vector<ItemObject*>{a2, c2})) << "the source order, b not copied";
    EXPECT_EQ(copy->keyA, 3u);
    EXPECT_EQ(copy->attributeSetId, -1) << "no attribute set";
    EXPECT_EQ(x->ownerBlock->members, (std::vector<ItemObject*>{x, y}));
    EXPECT_EQ(a->ownerBlock->members.size(), 3u) << "the source list stays";
}

TEST(ItemList, LockStatesTravelToAReplacingItem) {
    ItemObject from(kItemPictureBox), to(kItemTextBox);
    from.moveLock.setState(1, 0);
    from.editLock.setState(1, 0);
    const ItemLockSnapshot snapshot(from);
    // This lock is set on the target and not on the source, which shows whether applying the
    // snapshot replaces states or merely adds locks.
    to.resizeLock.setState(1, 0);
    applyLockSnapshot(snapshot, to);
    EXPECT_TRUE(to.moveLock.locked());
    EXPECT_FALSE(to.resizeLock.locked()) << "the snapshot's state replaces the item's";
    EXPECT_FALSE(to.deleteLock.locked());
    EXPECT_TRUE(to.editLock.locked());
}

TEST(ItemList, DetachingAMemberTakesItsPartnersOnlyWhenTheListSaysSo) {
    for (bool deletes : {false, true}) {
        SCOPED_TRACE(deletes);
        Items s;
        ItemObject *a = s.make(1), *b = s.make(2);
        ASSERT_EQ(linkItems(a, b, 1, 2), 0);
        // Kept before the detach, which clears a's pointer. It is compared and read only in the
        // case where b still holds the list.
        ItemOwnerBlock* list = a->ownerBlock;
        if (deletes) list->flagWords[0] |= kListDeletesPartners;
        detachItem(a);
        EXPECT_EQ(a->ownerBlock, nullptr);
        if (deletes) {
            // b's object still exists, since the test owns it; going with a means here that it has
            // left the list.
            EXPECT_EQ(b->ownerBlock, nullptr) << "the partner went with it";
        } else {
            ASSERT_EQ(b->ownerBlock, list) << "the partner stays, still in its list";
            EXPECT_EQ(list->members, (std::vector<ItemObject*>{b}));
        }
    }
}

TEST(ItemList, DeletingPartnersHoldsOnlyWhileOwnerBlocksAreHeard) {
    ItemOwnerBlock list(0, 0);
    EXPECT_FALSE(deletesPartners(list));
    list.flagWords[0] = kListDeletesPartners;
    EXPECT_TRUE(deletesPartners(list));
    const uint8_t saved = ownerBlocksBypassed;
    // The flag word still holds the bit, but a nonzero bypass makes the answer false. The flag is
    // global, so its old value is put back for the tests that follow.
    ownerBlocksBypassed = 1;
    EXPECT_FALSE(deletesPartners(list));
    ownerBlocksBypassed = saved;
}

}  // namespace

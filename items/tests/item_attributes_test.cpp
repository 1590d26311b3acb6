/*
 * Tests the marks and slot data an item carries, and the calls it makes around an attribute
 * change. ServiceOwner and OwnedItem stand in for the document side: one can withhold the
 * attribute service, the other counts tracker and bounds calls. The hook tests register HookSpy on
 * the hook bus, call the item's batch methods directly and read what the spy saw. The bus must be
 * started and the module added before a handler is registered, and handlers are taken off before
 * the bus stops.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"

namespace {

struct ServiceOwner : ItemOwner {
    bool offers = true;
    int service = 0;
    ItemObject* itemOfId(int32_t) const override { return nullptr; }
    // Any non-null pointer will do as a service here, so the address of an int is returned; the
    // cast is needed because the method is const.
    void* attributeService() const override { return offers ? const_cast<int*>(&service) : nullptr; }
};

struct OwnedItem : ItemObject {
    explicit OwnedItem(ServiceOwner* owner, uint8_t kind = kItemPictureBox) : ItemObject(kind, 1), owner(owner) {}
    ItemOwner* itemOwner() const override { return owner; }
    int32_t trackedItemCode() override {
        ++trackerAsked;
        return trackerAnswer;
    }
    void recalcGroupBounds() override { ++boundsRecomputed; }
    ServiceOwner* owner;
    int trackerAsked = 0;
    int32_t trackerAnswer = 0;
    int boundsRecomputed = 0;
};

TEST(ItemAttributes, MarksNeedTheOwnersServiceAndKeepTheFirstFlag) {
    ServiceOwner owner;
    OwnedItem item(&owner);
    addItemAttributeMark(&item, 0x80000001, 1);
    // The id is already marked, so this second flag is ignored and the mark keeps 1.
    addItemAttributeMark(&item, 0x80000001, 2);
    EXPECT_EQ(item.attributeMarks, (std::map<uint32_t, uint8_t>{{0x80000001, 1}}));
    EXPECT_EQ(removeItemAttributeMark(&item, 7), 0);
    owner.offers = false;
    addItemAttributeMark(&item, 7, 1);
    EXPECT_EQ(removeItemAttributeMark(&item, 0x80000001), 0) << "no service: nothing changes";
    EXPECT_EQ(item.attributeMarks.size(), 1u);
    owner.offers = true;
    EXPECT_EQ(removeItemAttributeMark(&item, 0x80000001), 1);
    EXPECT_TRUE(item.attributeMarks.empty());
}

TEST(ItemAttributes, SlotDataOwnerAndRoundTripThroughFieldThirteen) {
    ItemObject item(kItemLine, 1);
    // With no slot data the owner is 0. That differs from data whose first four bytes are 0, which
    // is reported below as kProgramSlotOwner.
    EXPECT_EQ(itemSlotDataOwner(&item), 0u);
    ItemSlotData data{};
    data.present = 1;
    // Byte 26 lies outside the four owner bytes, so it can show that the payload survives both
    // changes of owner.
    data.bytes[26] = 9;
    ASSERT_EQ(item.setItemField13(&data, nullptr), 0);
    EXPECT_TRUE(hasItemSlotData(&item));
    EXPECT_EQ(itemSlotDataOwner(&item), kProgramSlotOwner) << "owner code 0 is the program";
    const uint32_t module = 0x54535431;
    std::memcpy(data.bytes, &module, 4);
    ASSERT_EQ(item.setItemField13(&data, nullptr), 0);
    EXPECT_EQ(itemSlotDataOwner(&item), module);
    std::memcpy(data.bytes, "JVCB", 4);
    ASSERT_EQ(item.setItemField13(&data, nullptr), 0);
    EXPECT_EQ(itemSlotDataOwner(&item), kProgramSlotOwner) << "the program's code as its bytes spell it";
    uint8_t copy[42];
    ASSERT_TRUE(itemSlotData(&item, copy));
    EXPECT_EQ(copy[26], 9);
    // Setting the field with present at 0 removes the data, whatever the bytes still hold.
    data.present = 0;
    ASSERT_EQ(item.setItemField13(&data, nullptr), 0);
    EXPECT_FALSE(hasItemSlotData(&item));
}

struct HookSpy {
    uint64_t bits = 0;
    int calls = 0;
    bool refuse = false;
    static int32_t handle(void* block, void* self) {
        auto* spy = static_cast<HookSpy*>(self);
        auto* b = static_cast<AttributeHookBlock*>(block);
        const uint8_t* bytes = HandleAs<uint8_t>(b->changedFields);
        spy->bits = 0;
        // The changed fields arrive as eight bytes, lowest first. Field 36 is bit 4 of byte 4, so
        // 0x10 shifted by 32 gives 1 << 36. The cast must come before the shift, since an int
        // cannot be shifted that far.
        for (int i = 0; i < 8; ++i) spy->bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
        ++spy->calls;
        // A refusal travels in the block; the handler's return value is 0 either way.
        if (spy->refuse) b->refuse = 1;
        return 0;
    }
};

class AttributeHooks : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        moduleTable().add(fourCC("TSTi"), kModuleApiLevel);
    }
    void listen(int16_t hook) {
        uint16_t handle = 0;
        // A failed ASSERT leaves only this helper, so a handler that was not registered is never
        // put on the list for TearDown.
        ASSERT_EQ(registerCodeHandler(fourCC("TSTi"), hook, HookSpy::handle, kHookModeInTurn, kHookPriorityFirst,
                                      &handle, &spy),
                  0);
        handles.push_back({hook, handle});
    }
    void TearDown() override {
        // The bus holds a pointer to spy, a member of this fixture, so the handlers must go before
        // it does.
        for (auto [hook, handle] : handles) unregisterHookHandler(hook, handle);
        stopHookBus();
    }
    HookSpy spy;
    std::vector<std::pair<int16_t, uint16_t>> handles;
};

TEST_F(AttributeHooks, TheChangeSetReachesTheHooksAsOneSixtyFourBitValue) {
    listen(kHookAttributeBatchBegins);
    ServiceOwner owner;
    OwnedItem item(&owner);
    ChangeSet set;
    set.add(36);
    item.attributeBatchBegins(set);
    EXPECT_EQ(spy.calls, 1);
    EXPECT_EQ(spy.bits, uint64_t{1} << 36);
    OwnedItem loose(&owner);
    loose.documentId = -1;
    loose.attributeBatchBegins(set);
    EXPECT_EQ(spy.calls, 1) << "an item in no document raises nothing";
}

TEST_F(AttributeHooks, WillApplyIsRefusedByAModuleOrTheTracker) {
    listen(kHookAttributesWillApply);
    ServiceOwner owner;
    OwnedItem item(&owner);
    ChangeSet size;
    size.add(kFieldSize);
    spy.refuse = true;
    EXPECT_FALSE(item.attributesWillApply(size));
    spy.refuse = false;
    // With the module no longer refusing, a non-zero tracker answer is enough to refuse the size
    // change.
    item.trackerAnswer = 1;
    EXPECT_FALSE(item.attributesWillApply(size));
    // Inside an anchored group a size change is allowed without asking the tracker.
    ItemObject group(kItemGroup, 1);
    group.anchorNumber = 3;
    item.parent = &group;
    // Reset because the calls above may have asked the tracker; trackerAnswer stays 1, so asking
    // it now would refuse the change.
    item.trackerAsked = 0;
    EXPECT_TRUE(item.attributesWillApply(size));
    EXPECT_EQ(item.trackerAsked, 0);
}

TEST_F(AttributeHooks, GeometryChangesQueueTheAncestorsBoundsUntilTheBatchEnds) {
    ServiceOwner owner;
    OwnedItem outer(&owner, kItemGroup), inner(&owner, kItemGroup), item(&owner), receiver(&owner);
    inner.parent = &outer;
    item.parent = &inner;
    ChangeSet colour;
    colour.add(3);
    // The receiver, not the changed item, collects the groups whose bounds are to be recomputed.
    item.attributesApplied(&receiver, colour);
    EXPECT_TRUE(receiver.pendingBounds.empty()) << "a colour alone moves no bounds";
    ChangeSet position;
    position.add(kFieldPosition);
    item.attributesApplied(&receiver, position);
    EXPECT_EQ(receiver.pendingBounds, (std::set<ItemObject*>{&inner, &outer}));
    // The end of the batch recomputes each queued group once and empties the queue. Both the
    // direct parent and the group around it are reached.
    receiver.attributeBatchEnds(position);
    EXPECT_TRUE(receiver.pendingBounds.empty());
    EXPECT_EQ(inner.boundsRecomputed, 1);
    EXPECT_EQ(outer.boundsRecomputed, 1);
}

}  // namespace

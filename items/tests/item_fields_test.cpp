/*
 * Checks that every setter called here obeys the item's locks, tells the field's listeners before
 * writing, and records the change in a group that can commit or revert it. A setter first asks the
 * locks, then notifies listeners, then leaves a record; the value reaches the item when the group
 * commits, or at once when no group is passed. One table drives the common path for most fields,
 * and the later tests take up vetoes, owners, bypass counters, suspended listeners and shape
 * rules. The last error and ownerBlocksBypassed are shared by all tests, so the fixture resets
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "items/item_object.h"
#include "items/item_structure.h"
#include "toolbox/api_error.h"

namespace {

// A rectangle 10 x 20 at (0, 0), radius 0, in document 1.
ItemObject* makeRect(uint8_t kind = kItemPictureBox) {
    // The caller owns the result: tests hold it in a unique_ptr or hand it to a group's members.
    // Outline words are fixed point with 16 fraction bits, in the order left, top, right, bottom,
    // radius, so a right edge of 10 is stored as 655360.
    auto* item = new ItemObject(kind, 1);
    item->shapeCode = 5;
    item->outline[2] = 10 << 16;
    item->outline[3] = 20 << 16;
    return item;
}

// Counts its calls and remembers whether the item still held the old value then.
struct CountingListener : ItemListener {
    // May stay empty; then only calls and lastGroup are of use and sawNewValue stays false.
    std::function<bool(const ItemObject&)> isNew;
    int calls = 0;
    bool sawNewValue = false;
    ItemChangeGroup* lastGroup = nullptr;
    void itemFieldChanged(ItemChangeGroup* group, ItemObject* item, const void*) override {
        ++calls;
        lastGroup = group;
        // Looks at the item during the call itself, since once the setter has returned nobody
        // could tell whether the write came before or after the notification.
        if (isNew && isNew(*item)) sawNewValue = true;
    }
};

// One row of the field matrix. The id has to match the setter, because the same number registers
// the listener and is looked up in the group's change marks.
struct FieldCase {
    const char* name;
    uint32_t id;
    ItemLock ItemObject::*lock;  // the lock that refuses the field; null: none does
    std::function<int32_t(ItemObject&, ItemChangeGroup*)> set;
    // Tells whether the item holds the value that set writes. It must be false for a fresh
    // makeRect() item, or the checks before the commit and after the revert fail; the row with id
    // 19 is the exception handled in the test.
    std::function<bool(const ItemObject&)> isNew;
};

const Fixed kTwo = 2 << 16;
const ItemGeometry kGeometry = {{7, 1, 2, 3}};
const FixedPoint kPoint = {3 << 16, 4 << 16};
const ItemSize kSize = {30 << 16, 40 << 16};
const LineEndPoints kLine = {1, 2, 3, 4, 0};
// Runs from (1, 1) to (5, 5), so it is 4 wide. Applied to an item at the origin it is expected to
// give a left edge of 0 and a right edge of 4, not 5.
const ItemShapeBlock kBlock = {{1 << 16, 1 << 16, 5 << 16, 5 << 16, 0}, 8};
const ItemLockState kLockOn = {9, 0x0101};
const uint8_t kOne = 1;
const int16_t kColour = 12;

// Everything but the first byte and the present mark is zero, so finding 0xAB in byte 0 of the
// module data shows that the slot was really stored.
ItemSlotData slotData() {
    ItemSlotData d{};
    d.bytes[0] = 0xAB;
    d.present = 1;
    return d;
}

// Rows whose lock is null are still run with the edit lock on, and must then succeed. A new field
// gets the whole matrix by adding a row. Some rows also pin side effects: position keeps the size,
// size keeps the origin, and a corner radius turns shape code 5 into 6.
std::vector<FieldCase> fieldCases() {
    return {
        {"rotation", 0, &ItemObject::moveLock, [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField0(&kTwo, g); },
         [](const ItemObject& i) { return i.rotation == kTwo; }},
        {"skew", 1, &ItemObject::editLock, [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField1(&kTwo, g); },
         [](const ItemObject& i) { return i.skew == kTwo; }},
        {"shape block", 2, nullptr, [](ItemObject& i, ItemChangeGroup* g) { return i.setItemShapeBlock(&kBlock, g); },
         // A new rectangle-like shape stays at the origin the item had.
         [](const ItemObject& i) { return i.shapeCode == 8 && i.outline[0] == 0 && i.outline[2] == (4 << 16); }},
        {"background colour", 3, &ItemObject::editLock,
         [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField3(&kColour, g); },
         [](const ItemObject& i) { return i.backgroundColour == kColour; }},
        {"shade", 4, &ItemObject::editLock, [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField4(&kTwo, g); },
         [](const ItemObject& i) { return i.backgroundShade == kTwo; }},
        {"position", 5, &ItemObject::moveLock, [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField5(&kPoint, g); },
         [](const ItemObject& i) { return itemOrigin(i) == kPoint && itemSize(i) == ItemSize{10 << 16, 20 << 16}; }},
        {"size", 6, &ItemObject::resizeLock, [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField6(&kSize, g); },
         [](const ItemObject& i) { return itemSize(i) == kSize && itemOrigin(i) == FixedPoint{0, 0}; }},
        {"corner radius", 7, &ItemObject::editLock,
         [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField7(&kTwo, g); },
         [](const ItemObject& i) { return i.outline[4] == kTwo && i.shapeCode == 6; }},
        {"field 8 flag", 8, &ItemObject::editLock, [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField8(&kOne, g); },
         [](const ItemObject& i) { return i.field8Flag == 1; }},
        {"flip horizontal", 9, &ItemObject::editLock,
         [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField9(&kOne, g); },
         [](const ItemObject& i) { return i.flipHorizontal == 1; }},
        {"flip vertical", 10, &ItemObject::editLock,
         [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField10(&kOne, g); },
         [](const ItemObject& i) { return i.flipVertical == 1; }},
        {"opacity", 11, &ItemObject::editLock, [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField11(&kTwo, g); },
         [](const ItemObject& i) { return i.backgroundOpacity == kTwo; }},
        {"geometry", 12, &ItemObject::editLock,
         [](ItemObject& i, ItemChangeGroup* g) { return i.setItemGeometry(&kGeometry, g); },
         [](const ItemObject& i) { return i.geometry.words[0] == 7; }},
        {"slot data", 13, nullptr,
         [](ItemObject& i, ItemChangeGroup* g) {
             // This local dies when the lambda returns, while a grouped run commits only
             // afterwards. The row therefore also shows that the setter keeps the data and not the
             // pointer.
             const ItemSlotData d = slotData();
             return i.setItemField13(&d, g);
         },
         [](const ItemObject& i) { return i.moduleData.count(kSlotDataKey) && i.moduleData.at(kSlotDataKey)[0] == 0xAB; }},
        {"move lock state", 14, nullptr, [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField14(&kLockOn, g); },
         [](const ItemObject& i) { return i.moveLock.lockState() == 1; }},
        {"delete lock state", 16, nullptr,
         [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField16(&kLockOn, g); },
         [](const ItemObject& i) { return i.deleteLock.lockState() == 1; }},
        {"field 18 flag", 18, &ItemObject::editLock,
         [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField18(&kOne, g); },
         [](const ItemObject& i) { return i.field18Flag == 1; }},
        {"line end points on a rectangle", 19, nullptr,
         [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField19(&kLine, g); },
         // A rectangle is left alone: the value stays the old one whatever happens.
         [](const ItemObject& i) { return i.outline[0] == 0 && i.outline[2] == (10 << 16); }},
        {"field 20 value", 20, nullptr, [](ItemObject& i, ItemChangeGroup* g) { return i.setItemField20(&kColour, g); },
         [](const ItemObject& i) { return i.field20Value == kColour; }},
    };
}

// Cleanup sits in TearDown because it runs even when an ASSERT leaves a test early; a bypass count
// left above zero would silence listeners in the tests that follow.
class ItemFieldsTest : public ::testing::Test {
protected:
    void SetUp() override { clearLastError(); }
    void TearDown() override {
        clearLastError();
        ownerBlocksBypassed = 0;
    }
};

// Runs 19 rows through 8 combinations of locked, listened and grouped, 152 runs in all, each on a
// fresh item so that no lock or value leaks from one into the next.
TEST_F(ItemFieldsTest, EveryFieldByLockListenerAndGroup) {
    for (const FieldCase& c : fieldCases()) {
        for (bool locked : {false, true}) {
            for (bool listening : {false, true}) {
                for (bool given : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << c.name << (locked ? " locked" : "") << (listening ? " listened" : "")
                                                      << (given ? " in a group" : ""));
                    std::unique_ptr<ItemObject> item(makeRect());
                    // A lock that does not concern the field: the edit lock for lock-free fields.
                    if (locked) (item.get()->*(c.lock ? c.lock : &ItemObject::editLock)).registry.setLocked(true);
                    // A rectangle ignores line end points, so for id 19 isNew describes the old
                    // value and is true throughout. Comparing with this flag instead of plain
                    // false lets the row share the checks below.
                    const bool unchangedField = c.id == 19;
                    CountingListener listener;
                    listener.isNew = c.isNew;
                    if (listening) addItemListener(*item, c.id, &listener);
                    // Declared after the item, so it is destroyed first and its records never
                    // point into a freed item.
                    ItemChangeGroup group(item.get());
                    clearLastError();
                    const int32_t answer = c.set(*item, given ? &group : nullptr);
                    // A lock counts only when the row names it: skew with its edit lock on is
                    // refused, slot data with the edit lock on is not.
                    const bool refused = locked && c.lock;
                    if (refused) {
                        EXPECT_EQ(answer, kApiLocked);
                        EXPECT_EQ(lastErrorCode(), kApiLocked);
                        EXPECT_EQ(lastErrorSecondary(), 0);
                        EXPECT_EQ(listener.calls, 0);
                        // A refusal has to come before any side effect: no listener hears of it,
                        // no record is left in the group, and the value stays as it was.
                        EXPECT_TRUE(group.changes.empty());
                        EXPECT_EQ(c.isNew(*item), unchangedField);
                        continue;
                    }
                    EXPECT_EQ(answer, 0);
                    EXPECT_EQ(listener.calls, listening ? 1 : 0);
                    EXPECT_FALSE(listener.sawNewValue && !unchangedField) << "listener ran after the write";
                    if (given) {
                        ASSERT_EQ(group.changes.size(), 1u);
                        // The setter leaves exactly one record and marks the item under the
                        // field's own id. The ASSERT on the size stops the run before later steps
                        // work with a group in an unexpected state.
                        EXPECT_TRUE(group.changedItems[item.get()].has(c.id));
                        if (listening) { EXPECT_EQ(listener.lastGroup, &group); }
                        EXPECT_EQ(c.isNew(*item), unchangedField) << "written before the commit";
                        group.commit();
                    }
                    // Reached on both paths: with a group after the explicit commit, without one
                    // straight after the setter, which then has to commit by itself.
                    EXPECT_TRUE(c.isNew(*item));
                    if (given) {
                        // Reverting a group that is already committed must put the old value back,
                        // so the records keep it beyond the commit.
                        group.revert();
                        EXPECT_EQ(c.isNew(*item), unchangedField) << "revert did not restore";
                    }
                    // Taking the last listener away must also drop the field's entry from the map,
                    // since the check below wants the map itself empty, not a key with an empty
                    // set.
                    if (listening) removeItemListener(*item, c.id, &listener);
                    EXPECT_TRUE(item->listeners.empty());
                }
            }
        }
    }
}

// Vetoes the commit when asked.
struct VetoItem : ItemObject {
    VetoItem(bool veto, std::vector<VetoItem*>* asked) : ItemObject(kItemLine, 1), veto(veto), asked(asked) {}
    bool acceptsChanges(const ChangeSet&) override {
        // Logged before the answer, so an item that vetoes appears in the list too.
        asked->push_back(this);
        return !veto;
    }
    void itemDidChange(ItemObject*, const ChangeSet&) override { ++didChange; }
    void changesWillCommit(const ChangeSet& set) override { willCommit.push_back(set); }
    void changesDidCommit(const ChangeSet& set) override { didCommit.push_back(set); }
    bool veto;
    // Shared by all items of a test to record the order across them; it has to outlive the items.
    std::vector<VetoItem*>* asked;
    int didChange = 0;
    std::vector<ChangeSet> willCommit, didCommit;
};

// The items are asked in address order and the asking stops at the first veto: the first agrees,
// the second refuses, the third is never asked. All three still end with background colour 0,
// including the one that had agreed.
TEST_F(ItemFieldsTest, AVetoByOneOfThreeItemsRevertsAllThree) {
    std::vector<VetoItem*> asked;
    // Keyed by address, so sort the three to know which is asked second.
    std::vector<std::unique_ptr<VetoItem>> items;
    for (int i = 0; i < 3; ++i) items.push_back(std::make_unique<VetoItem>(false, &asked));
    std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.get() < b.get(); });
    items[1]->veto = true;

    // The owner is the item with the highest address, so it is the one not asked, yet it must
    // still receive both owner calls.
    ItemChangeGroup group(items[2].get());
    for (auto& item : items) ASSERT_EQ(item->setItemField3(&kColour, &group), 0);
    ASSERT_EQ(group.changedItems.size(), 3u);
    group.commit();
    for (auto& item : items) {
        EXPECT_EQ(item->backgroundColour, 0);
        // Each item hears of the change once even though the commit was vetoed, and that includes
        // the item that was not asked.
        EXPECT_EQ(item->didChange, 1);
    }
    EXPECT_EQ(asked, (std::vector<VetoItem*>{items[0].get(), items[1].get()})) << "the third is not asked";
    // Field 3 is bit 3 of the first word, 1 << 3 = 0x8. Both calls carry the marks of the owner's
    // own entry, veto or not.
    EXPECT_EQ(items[2]->willCommit, (std::vector<ChangeSet>{{0x8, 0}}));
    EXPECT_EQ(items[2]->didCommit, (std::vector<ChangeSet>{{0x8, 0}}));
}


// Removes another listener when called, destroys it and wipes its storage, so that a
// later call of it would crash.
struct RemovingListener : ItemListener {
    ItemObject* item = nullptr;
    CountingListener* victim = nullptr;
    int calls = 0;
    void itemFieldChanged(ItemChangeGroup*, ItemObject*, const void*) override {
        ++calls;
        // Changes the listener set while the setter is still going through it, so the notifying
        // code must not rely on a copy or an iterator taken before this call.
        removeItemListener(*item, 3, victim);
        // The destructor is called by hand because the victim was built in a raw buffer; nothing
        // destroys it again later.
        victim->~CountingListener();
        std::memset(static_cast<void*>(victim), 0, sizeof(CountingListener));
    }
};

TEST_F(ItemFieldsTest, AListenerRemovedDuringANotificationIsNotCalledAfterwards) {
    std::unique_ptr<ItemObject> item(makeRect());
    // The remover lies below the victim, so it is called first.
    struct Slots {
        RemovingListener remover;
        // Raw storage, so that leaving the test does not run the victim's destructor a second
        // time. It must stay below the remover in this struct: listeners are called by address,
        // and in the other order the victim would be called before its removal and the test would
        // show nothing.
        alignas(CountingListener) unsigned char victim[sizeof(CountingListener)];
    } slots;
    auto* victim = new (slots.victim) CountingListener;
    slots.remover.item = item.get();
    slots.remover.victim = victim;
    addItemListener(*item, 3, &slots.remover);
    addItemListener(*item, 3, victim);
    ASSERT_EQ(item->setItemField3(&kColour, nullptr), 0);
    EXPECT_EQ(slots.remover.calls, 1);
    EXPECT_EQ(item->backgroundColour, kColour);
    removeItemListener(*item, 3, &slots.remover);
    EXPECT_TRUE(item->listeners.empty());
}

// The item's mayChangeField refuses everything, so a success proves it was not asked. With the
// bypass count at 1, field 3 goes through unasked, while the lock state in field 14 is still asked
// for and refused.
TEST_F(ItemFieldsTest, LockBypassSkipsAllButTheLockStateTests) {
    struct RefusingItem : ItemObject {
        RefusingItem() : ItemObject(kItemLine, 1) {}
        std::vector<uint32_t> askedFor;
        bool mayChangeField(uint32_t id) const override {
            // The override has to be const, so the log is reached through a cast; that is allowed
            // because the item itself is not a const object.
            const_cast<RefusingItem*>(this)->askedFor.push_back(id);
            return false;
        }
    } item;
    item.lockBypassCount = 1;
    EXPECT_EQ(item.setItemField3(&kColour, nullptr), 0);
    EXPECT_EQ(item.backgroundColour, kColour);
    EXPECT_EQ(item.setItemField14(&kLockOn, nullptr), kApiLocked);
    EXPECT_EQ(item.askedFor, (std::vector<uint32_t>{14}));
    EXPECT_EQ(item.moveLock.lockState(), 0);
}

// With the bypass up, the listener on field 3 hears nothing but the one on lock state 14 is still
// called. Only the notification is dropped: both values are written.
TEST_F(ItemFieldsTest, OwnerBlockBypassSilencesAllButTheLockStateListeners) {
    std::unique_ptr<ItemObject> item(makeRect());
    CountingListener colour, lock;
    addItemListener(*item, 3, &colour);
    addItemListener(*item, 14, &lock);
    ownerBlocksBypassed = 1;
    EXPECT_EQ(item->setItemField3(&kColour, nullptr), 0);
    EXPECT_EQ(item->setItemField14(&kLockOn, nullptr), 0);
    ownerBlocksBypassed = 0;
    EXPECT_EQ(colour.calls, 0);
    EXPECT_EQ(lock.calls, 1);
    EXPECT_EQ(item->backgroundColour, kColour) << "the change is still written";
    EXPECT_TRUE(item->moveLock.locked());
    removeItemListener(*item, 3, &colour);
    removeItemListener(*item, 14, &lock);
}

TEST_F(ItemFieldsTest, ALockHeldFromAboveRefusesANewStateAndKeepsItsRecord) {
    std::unique_ptr<ItemObject> item(makeRect());
    PlainListenerRegistry above;
    // Links the item's edit lock under a second registry, so that locking the upper one makes the
    // item's own lock count as locked.
    ASSERT_TRUE(attachRegistry(item->editLock.registry, above, kRegistryModeItem));
    above.setLocked(true);
    ItemChangeGroup group(item.get());
    const ItemLockState off = {0, 0x0000};
    // Answers 0 although the lock cannot be released: with a group the setter only records, and
    // the refusal shows when the record is applied.
    ASSERT_EQ(item->setItemField17(&off, &group), 0);
    ASSERT_EQ(group.changes.size(), 1u);
    auto* record = static_cast<ItemChangeRecord*>(group.changes[0]);
    EXPECT_FALSE(record->apply());
    // The record counts as done even though apply() returned false, so the two must not be taken
    // for the same thing.
    EXPECT_TRUE(record->done);
    EXPECT_TRUE(item->editLock.locked());
    // The upper registry is declared after the item and so dies first; the link has to be cut
    // while both still exist.
    detachRegistry(item->editLock.registry, above);
}

// Apply and revert take turns: the value goes 1, 2, 1, and a call out of turn returns false and
// leaves the value alone.
TEST_F(ItemFieldsTest, ARecordWritesOnceAndRevertsOnce) {
    Fixed value = 1;
    StoredFieldRecord<Fixed> record(&value, 2);
    EXPECT_FALSE(record.revert()) << "not applied yet";
    EXPECT_TRUE(record.apply());
    EXPECT_FALSE(record.apply());
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(record.revert());
    EXPECT_FALSE(record.revert());
    EXPECT_EQ(value, 1);
}

// Marks are bits in two 32-bit words: fields 12 and 5 give 0x1000 + 0x20 = 0x1020, and field 33
// gives bit 33 - 32 = 1 of the second word, 0x2. Marking field 5 twice sets its bit once but keeps
// both records. All four records write the rotation, so the value left after the commit, 4, is
// that of the last one marked.
TEST_F(ItemFieldsTest, ChangeMarksSetOneBitPerFieldAndKeepEveryRecord) {
    std::unique_ptr<ItemObject> item(makeRect());
    ItemChangeGroup group(nullptr);
    markItemChanged(&group, item.get(), 12, new StoredFieldRecord<Fixed>(&item->rotation, 1));
    markItemChanged(&group, item.get(), 5, new StoredFieldRecord<Fixed>(&item->rotation, 2));
    markItemChanged(&group, item.get(), 5, new StoredFieldRecord<Fixed>(&item->rotation, 3));
    EXPECT_EQ(group.changedItems[item.get()], (ChangeSet{0x1020, 0}));
    markItemChanged(&group, item.get(), 33, new StoredFieldRecord<Fixed>(&item->rotation, 4));
    EXPECT_EQ(group.changedItems[item.get()], (ChangeSet{0x1020, 0x2}));
    EXPECT_EQ(group.changes.size(), 4u);
    group.commit();
    EXPECT_EQ(item->rotation, 4) << "records written in the order of marking";
}

// An owner that has no change of its own in the group skips the call before the commit but still
// gets the one after it, with an empty set. A group without an owner makes neither call, so the
// owner's count stays at 1 even though its own colour changed.
TEST_F(ItemFieldsTest, OwnerCallsFollowTheOwnersEntry) {
    std::vector<VetoItem*> asked;
    VetoItem owner(false, &asked), other(false, &asked);
    ItemChangeGroup group(&owner);
    ASSERT_EQ(other.setItemField3(&kColour, &group), 0);
    group.commit();
    EXPECT_TRUE(owner.willCommit.empty()) << "the owner changed nothing";
    EXPECT_EQ(owner.didCommit, (std::vector<ChangeSet>{{0, 0}}));
    ItemChangeGroup ownerless(nullptr);
    ASSERT_EQ(owner.setItemField3(&kColour, &ownerless), 0);
    ownerless.commit();
    EXPECT_TRUE(owner.willCommit.empty());
    EXPECT_EQ(owner.didCommit.size(), 1u);
    EXPECT_EQ(owner.backgroundColour, kColour);
}

// Adds a change of its own to whatever group it is given.
struct CollectingListener : ItemListener {
    Fixed* target;
    explicit CollectingListener(Fixed* target) : target(target) {}
    void itemFieldChanged(ItemChangeGroup* group, ItemObject* item, const void*) override {
        // Only adds a record and leaves the target alone; the new value 5 lands when the group it
        // was given is applied.
        markItemChanged(group, item, 0, new StoredFieldRecord<Fixed>(target, 5));
    }
};

// Passing no group still gives the listener one: the setter makes its own, and what the listener
// adds is written along with the colour. The second half registers the same listener for the
// collect event, where its record goes into the caller's list.
TEST_F(ItemFieldsTest, ListenerChangesCommitWithTheFieldAndAreCollected) {
    std::unique_ptr<ItemObject> item(makeRect());
    CollectingListener dependent(&item->rotation);
    addItemListener(*item, 3, &dependent);
    ASSERT_EQ(item->setItemField3(&kColour, nullptr), 0);
    EXPECT_EQ(item->rotation, 5) << "the dependent change landed in the setter's group";
    removeItemListener(*item, 3, &dependent);

    addItemListener(*item, itemEventCollectChanges, &dependent);
    ItemChangeList list;
    item->collectChanges(list);
    ASSERT_EQ(list.changes.size(), 1u);
    // The rotation already holds 5 from the first half, so it is reset to make the effect of
    // apply() visible.
    item->rotation = 0;
    EXPECT_TRUE(list.apply());
    EXPECT_EQ(item->rotation, 5);
    removeItemListener(*item, itemEventCollectChanges, &dependent);
}

// The suspension takes the listeners of one field from the item and from the groups above it, here
// inner and outer. One added meanwhile is called as usual, and the end of the scope merges the old
// ones back beside it.
TEST_F(ItemFieldsTest, ASuspensionSilencesAnItemAndItsGroupsAndGivesTheListenersBack) {
    ItemObject outer(kItemGroup, 1), inner(kItemGroup, 1);
    std::unique_ptr<ItemObject> item(makeRect());
    inner.parent = &outer;
    item->parent = &inner;
    CountingListener a, b, late;
    addItemListener(*item, 6, &a);
    addItemListener(outer, 6, &b);
    {
        ListenerSuspension quiet(item.get(), 6);
        EXPECT_FALSE(item->hasFieldListeners(6));
        EXPECT_EQ(outer.listeners.count(6), 0u);
        EXPECT_EQ(inner.listeners.count(6), 0u);
        addItemListener(*item, 6, &late);
        ItemChangeGroup group(item.get());
        // The group is never committed: listeners run when the field is set, so the calls can be
        // counted without writing the size.
        ASSERT_EQ(item->setItemField6(&kSize, &group), 0);
        EXPECT_EQ(a.calls, 0);
        EXPECT_EQ(late.calls, 1);
    }
    EXPECT_EQ(item->listeners[6], (ListenerSet{&a, &late}));
    EXPECT_EQ(outer.listeners[6], (ListenerSet{&b}));
    // A group that had no listeners for the field must not be left with an empty entry.
    EXPECT_EQ(inner.listeners.count(6), 0u) << "nothing was taken from it";
    item->parent = nullptr;
}

// A mute may outlive what it holds: a listener unregistered while muted stays away when the
// mute ends, and an item destroyed while muted (a group's members with it) leaves its mutes
// nothing to give back.
TEST_F(ItemFieldsTest, AMuteGivesBackNeitherAnUnregisteredListenerNorADestroyedItem) {
    std::unique_ptr<ItemObject> item(makeRect());
    CountingListener stays, goes;
    addItemListener(*item, 12, &stays);
    addItemListener(*item, 12, &goes);
    {
        ItemListenerMute mute(item.get(), 12);
        ASSERT_TRUE(mute.active());
        removeItemListener(*item, 12, &goes);
    }
    EXPECT_EQ(item->listeners[12], (ListenerSet{&stays})) << "the unregistered listener stays away";

    auto* group = new ItemObject(kItemGroup, 1);
    ItemObject* member = makeRect();
    member->parent = group;
    // From here the group owns the member: deleting the group destroys both, so neither is held by
    // a unique_ptr.
    group->members.push_back(member);
    addItemListener(*group, 12, &stays);
    addItemListener(*member, 8, &stays);
    // On the heap so that the mutes can end after the item they watch is gone, which a scoped
    // object could not show as plainly. One watches the group, the other its member, for different
    // fields.
    auto groupMute = std::make_unique<ItemListenerMute>(group, 12);
    auto memberMute = std::make_unique<ItemListenerMute>(member, 8);
    delete group;
    EXPECT_FALSE(groupMute->active());
    EXPECT_FALSE(memberMute->active());
    groupMute.reset();  // under ASan a mute writing into its freed item fails here
    memberMute.reset();
}

// A lock refuses only what it stands for: the move lock a new position, the resize lock new
// measurements, the edit lock a new radius or shape code. In the table want is the setter's
// answer, 0 for taken and 13 for refused.
TEST_F(ItemFieldsTest, ShapeLockTests) {
    struct Case {
        const char* why;
        uint16_t code;
        ItemLock ItemObject::*lock;
        ItemShapeBlock block;
        bool withCode;
        int32_t want;
    };
    // The moved rectangles shift every edge by 1, so width and height stay the same. The line runs
    // from (10, 20) to (0, 0) instead of the other way round: its length is unchanged, so the
    // resize lock lets it pass, but its start has moved. Rectangle to line is refused by the
    // resize lock even with equal words, while rectangle to oval is not.
    const Case cases[] = {
        {"a moved rectangle against the move lock", 5, &ItemObject::moveLock, {{1, 1, (10 << 16) + 1, (20 << 16) + 1, 0}, 5}, false, 13},
        {"a moved rectangle against the resize lock", 5, &ItemObject::resizeLock, {{1, 1, (10 << 16) + 1, (20 << 16) + 1, 0}, 5}, false, 0},
        {"a resized rectangle", 5, &ItemObject::resizeLock, {{0, 0, 11 << 16, 20 << 16, 0}, 5}, false, 13},
        {"a new corner radius", 5, &ItemObject::editLock, {{0, 0, 10 << 16, 20 << 16, 9}, 5}, false, 13},
        {"a line moved at its length, resize lock", 1, &ItemObject::resizeLock, {{10 << 16, 20 << 16, 0, 0, 0}, 1}, false, 0},
        {"a line moved at its length, move lock", 1, &ItemObject::moveLock, {{10 << 16, 20 << 16, 0, 0, 0}, 1}, false, 13},
        {"rectangle to line, resize lock", 5, &ItemObject::resizeLock, {{0, 0, 10 << 16, 20 << 16, 0}, 1}, true, 13},
        {"rectangle to oval, resize lock", 5, &ItemObject::resizeLock, {{0, 0, 10 << 16, 20 << 16, 0}, 7}, true, 0},
        {"rectangle to oval, edit lock", 5, &ItemObject::editLock, {{0, 0, 10 << 16, 20 << 16, 0}, 7}, true, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<ItemObject> item(makeRect());
        // Written straight into the field, before the lock goes on, so that the starting shape
        // does not depend on the setter under test.
        item->shapeCode = c.code;
        (item.get()->*c.lock).registry.setLocked(true);
        // setItemShape takes the five words alone and must leave the shape code as it is; the
        // variant with a code takes the whole block.
        const int32_t answer = c.withCode ? item->setItemShapeWithCode(&c.block, nullptr) : item->setItemShape(c.block.words, nullptr);
        EXPECT_EQ(answer, c.want);
        if (answer == 0) { EXPECT_EQ(item->outline[0], c.block.words[0]); }
        if (answer == 0) { EXPECT_EQ(item->shapeCode, c.withCode ? c.block.shapeCode : c.code); }
    }
}

// For an item of shape code 1 with its resize lock on, document 1 gives a refusal, while ids 0 and
// -1 count as no document and let the geometry through.
TEST_F(ItemFieldsTest, GeometryAsksTheResizeLockOnlyInADocument) {
    for (int32_t documentId : {1, 0, -1}) {
        SCOPED_TRACE(documentId);
        std::unique_ptr<ItemObject> item(makeRect());
        item->documentId = documentId;
        item->shapeCode = 1;
        item->resizeLock.registry.setLocked(true);
        EXPECT_EQ(item->setItemGeometry(&kGeometry, nullptr), documentId == 1 ? kApiLocked : 0);
    }
}

}  // namespace

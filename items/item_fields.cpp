/*
 * Changes an item's fields under its locks and keeps each change reversible. A setter first tests
 * the locks, then passes through recordFieldChange, which either stores the value directly or
 * wraps it in a change record, tells the listeners and commits a group it made itself. Records
 * reverse themselves by swapping their stored value with the item's. Shape setters compare old and
 * new outlines to decide which lock applies before handing the block on. lockBypassCount turns
 * most of these tests off, while ownerBlocksBypassed silences notifications for fields other than
 * the locks.
 */
#include "items/item_fields.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "items/geometry_changes.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/text_wrap_region.h"
#include "toolbox/api_error.h"

// While nonzero, recordFieldChange still records changes but tells listeners only about the lock
// fields.
uint8_t ownerBlocksBypassed = 0;

// Clears its own flag for a moment so that isLocked answers only for what holds the lock from
// elsewhere. If that is the case the flag is put back and the change is refused, even when it
// would unlock. Otherwise just the low byte of stateWord counts: 0x0100 unlocks, 0x0102 stores 1.
int32_t ItemLock::setState(uint16_t stateWord, int32_t value) {
    const uint8_t own = registry.lockedFlag;
    registry.lockedFlag = 0;
    const bool heldAbove = registry.isLocked();
    registry.lockedFlag = own;
    if (heldAbove) return kApiLocked;
    registry.lockedFlag = static_cast<uint8_t>(stateWord & 0xFF) ? 1 : 0;
    stateValue = value;
    return 0;
}

namespace {

// Exchanges the item's slot data with the stored copy, so a second swap undoes the first. Absence
// is a state too: swapping in a record without data erases the key. The item is held by reference
// and must outlive the record.
class SlotDataRecord final : public ItemChangeRecord {
public:
    SlotDataRecord(ItemObject& item, const ItemSlotData& data) : item(item), stored(data) {}
    bool swap() override {
        ItemSlotData current{};
        auto found = item.moduleData.find(kSlotDataKey);
        if (found != item.moduleData.end()) {
            current.present = 1;
            // Bounded by both sizes: longer data is cut at kSlotDataSize, and shorter data leaves
            // the zeros set above in the remainder.
            std::copy_n(found->second.begin(), std::min(found->second.size(), kSlotDataSize), current.bytes);
        }
        if (stored.present) item.moduleData[kSlotDataKey].assign(stored.bytes, stored.bytes + kSlotDataSize);
        else item.moduleData.erase(kSlotDataKey);
        // Replaced only after the item has taken the old stored value, since current would
        // otherwise overwrite it.
        stored = current;
        return true;
    }
    ItemObject& item;
    ItemSlotData stored;
};

// One record class for all four locks; the member pointer chooses which lock of the item it swaps.
template <ItemLock ItemObject::*lock>
class LockRecord final : public ItemChangeRecord {
public:
    LockRecord(ItemObject& item, const ItemLockState& state) : item(item), stored(state) {}
    bool swap() override {
        ItemLock& l = item.*lock;
        const uint8_t previous = l.lockState();
        // A refused change returns before stored is touched, so the record still holds the state
        // it was asked to set.
        if (l.setState(stored.stateWord, stored.value) != 0) return false;
        // Only the low byte carries the lock state, so the high byte is kept: 0x0301 with a
        // previous state of 0 becomes 0x0300.
        stored.stateWord = static_cast<uint16_t>((stored.stateWord & 0xFF00) | previous);
        return true;
    }
    ItemObject& item;
    ItemLockState stored;
};
using MoveLockRecord = LockRecord<&ItemObject::moveLock>;
using ResizeLockRecord = LockRecord<&ItemObject::resizeLock>;
using DeleteLockRecord = LockRecord<&ItemObject::deleteLock>;
using EditLockRecord = LockRecord<&ItemObject::editLock>;

int32_t refuseLocked() {
    setLastError(kApiLocked, 0);
    reportApiError();
    return kApiLocked;
}

// Relies on the four lock field ids being contiguous, from the move lock to the edit lock.
bool isLockStateField(uint32_t id) { return id >= kFieldMoveLock && id <= kFieldEditLock; }

// Steps 2 to 6 of every setter: store at once when nobody listens and no group is
// given, else record the change in the group, tell the listeners, and commit a group of
// the setter's own.
template <class Value, class Record, class StoreNow>
int32_t recordFieldChange(ItemObject& item, uint32_t id, const Value* value, ItemChangeGroup* group,
                          StoreNow storeNow, Record* (*makeRecord)(ItemObject&, const Value&)) {
    ItemChangeGroup* local = nullptr;
    if (!group) {
        // Stored at once, without a group to commit: the text boxes it can push text of
        // compute their wrap region again, as after a committed change.
        if (!item.hasFieldListeners(id)) {
            storeNow();
            textWrapNeighbourChanged(&item);
            return 0;
        }
        // Without memory for a group the value is still stored, but listeners are not told.
        local = new (std::nothrow) ItemChangeGroup(&item);
        if (!local) {
            storeNow();
            textWrapNeighbourChanged(&item);
            return 0;
        }
        group = local;
    }
    // Frees only a group made here; with a caller's group this pointer is null, and committing
    // stays with the caller.
    std::unique_ptr<ItemChangeGroup> owned(local);
    // Recording comes before notifying, so the group already contains this change when listeners
    // receive it and can add their own.
    markItemChanged(group, &item, id, makeRecord(item, *value));
    if (!ownerBlocksBypassed || isLockStateField(id)) notifyItemListeners(id, &item, group, value);
    if (local) local->commit();
    return 0;
}

template <class T>
StoredFieldRecord<T>* makeStored(T* member, const T& value) {
    return new StoredFieldRecord<T>(member, value);
}

}  // namespace

// A field whose listener list has become empty counts as having none, which lets the setter store
// directly.
bool ItemObject::hasFieldListeners(uint32_t fieldId) const {
    auto found = listeners.find(fieldId);
    return found != listeners.end() && !found->second.empty();
}

// Maps each field to the locks that guard it. Rotation and skew need both the edit and the move
// lock open, whereas size and position each depend on a single lock.
bool ItemObject::mayChangeField(uint32_t fieldId) const {
    switch (fieldId) {
    case kFieldSize: return !resizeLock.locked();
    case kFieldPosition: return !moveLock.locked();
    case kFieldRotation:
    case kFieldSkew: return !editLock.locked() && !moveLock.locked();
    case 3: case 4: case 7: case 8: case 9: case 10: case 11: case 18: return !editLock.locked();
    default: return true;  // 2, 12 to 17, above 18
    }
}

// Setter for a field that is a plain member. The lock test is chosen by overload on the value's
// type, so ItemGeometry gets its own test and other types the general one.
#define ITEM_STORED_FIELD(id, setter, type, member)                                          \
    int32_t ItemObject::setter(const type* value, ItemChangeGroup* group) {                  \
        if (int32_t refused = storedFieldLockTest(*this, id, *value)) return refused;        \
        return recordFieldChange<type, StoredFieldRecord<type>>(                             \
            *this, id, value, group, [&] { member = *value; },                               \
            +[](ItemObject& item, const type& v) { return makeStored(&item.member, v); });   \
    }
// Setter for a field whose change needs work beyond an assignment. The direct path applies a
// temporary record, so both paths share the same code. Lock fields are tested even while
// lockBypassCount is nonzero.
#define ITEM_ACTING_FIELD(id, setter, type, record)                                          \
    int32_t ItemObject::setter(const type* value, ItemChangeGroup* group) {                  \
        if (isLockStateField(id) || lockBypassCount == 0)                                    \
            if (!mayChangeField(id)) return refuseLocked();                                  \
        return recordFieldChange<type, record>(                                              \
            *this, id, value, group,                                                         \
            [&] {                                                                            \
                record once(*this, *value);                                                  \
                once.apply();                                                                \
            },                                                                               \
            +[](ItemObject& item, const type& v) { return new record(item, v); });           \
    }

namespace {
template <class T>
int32_t storedFieldLockTest(const ItemObject& item, uint32_t id, const T&) {
    return item.lockBypassCount == 0 && !item.mayChangeField(id) ? refuseLocked() : 0;
}

// The geometry asks the locks itself instead of mayChangeField.
int32_t storedFieldLockTest(const ItemObject& item, uint32_t, const ItemGeometry& value) {
    if (item.lockBypassCount != 0) return 0;
    if (item.editLock.locked()) return refuseLocked();
    const bool inDocument = item.documentId != 0 && item.documentId != -1;
    // A change of the first geometry word answers to the resize lock only for an item in a
    // document that has a line shape or is frozen.
    if (inDocument && value.words[0] != item.geometry.words[0] && (hasLineShape(&item) || isItemFrozen(&item)) &&
        item.resizeLock.locked())
        return refuseLocked();
    return 0;
}
}  // namespace

#include "items/item_fields.def"

namespace {
// The outline lock test (same shape code): 13 when the change resizes, moves or edits
// the item against its lock.
int32_t outlineLockTest(const ItemObject& item, const int32_t* words) {
    const int32_t* now = item.outline;
    bool resized = false, moved = false, edited = false;
    switch (item.shapeCode & kShapeCodeMask) {
    case 1:
    case 2: {
        // Compares squared lengths, which avoids roots and rounding. Turning a line from
        // (0,0)-(3,4) to (0,0)-(5,0) gives 25 both times, so it is not a resize. Differences can
        // need 33 bits, so the sum of squares needs more than 64.
        auto squared = [](const int32_t* w) {
            const int64_t dv = static_cast<int64_t>(w[2]) - w[0], dh = static_cast<int64_t>(w[3]) - w[1];
            return static_cast<__int128>(dv) * dv + static_cast<__int128>(dh) * dh;
        };
        resized = squared(words) != squared(now);
        moved = words[0] != now[0] || words[1] != now[1];
        break;
    }
    case 5: case 6: case 7: case 8: case 9:
        // Widened before subtracting so that far apart edges cannot overflow. Dragging just the
        // first corner changes both extent and origin, and so answers to the resize and the move
        // lock.
        resized = static_cast<int64_t>(words[2]) - words[0] != static_cast<int64_t>(now[2]) - now[0] ||
                  static_cast<int64_t>(words[3]) - words[1] != static_cast<int64_t>(now[3]) - now[1];
        moved = words[0] != now[0] || words[1] != now[1];
        edited = words[4] != now[4];
        break;
    default:
        // Shapes kept in a shape handle are compared by the geometry layer; without one
        // (and for other codes) nothing is refused here.
        return 0;
    }
    if ((resized && item.resizeLock.locked()) || (moved && item.moveLock.locked()) ||
        (edited && item.editLock.locked()))
        return refuseLocked();
    return 0;
}
}  // namespace

int32_t ItemObject::setItemShape(const int32_t* words, ItemChangeGroup* group) {
    if (lockBypassCount == 0)
        if (int32_t refused = outlineLockTest(*this, words)) return refused;
    ItemShapeBlock block;
    std::memcpy(block.words, words, sizeof block.words);
    // The item keeps its present shape code, so this path changes only the outline words.
    block.shapeCode = shapeCode & kShapeCodeMask;
    return setItemShapeBlock(&block, group);
}

int32_t ItemObject::setItemShapeWithCode(const ItemShapeBlock* block, ItemChangeGroup* group) {
    if (lockBypassCount == 0) {
        const uint16_t now = shapeCode & kShapeCodeMask, next = block->shapeCode & kShapeCodeMask;
        if (now == next) {
            if (int32_t refused = outlineLockTest(*this, block->words)) return refused;
        } else {
            // Codes 1 to 4 count as lines. Going from 5 to 6 needs only the edit lock open, but
            // going from 1 to 5 crosses the line boundary and needs the resize lock open as well.
            auto isLine = [](uint16_t c) { return c >= 1 && c <= 4; };
            if (editLock.locked()) return refuseLocked();
            if (isLine(now) != isLine(next) && resizeLock.locked()) return refuseLocked();
        }
    }
    return setItemShapeBlock(block, group);
}

int32_t setItemShapeAndKind(ItemObject* item, const int32_t* words, uint8_t shapeCode, ItemChangeGroup* group) {
    ItemShapeBlock block;
    std::memcpy(block.words, words, sizeof block.words);
    block.shapeCode = shapeCode;
    return item->setItemShapeWithCode(&block, group);
}

// Lets listeners fill a temporary group that is never committed, then appends its changes to the
// caller's list, keeping what the list already held.
void ItemObject::collectChanges(ItemChangeList& list) {
    ItemChangeGroup group(nullptr);
    notifyItemListeners(itemEventCollectChanges, this, &group, nullptr);
    list.changes.reserve(list.changes.size() + group.changes.size());
    list.changes.insert(list.changes.end(), group.changes.begin(), group.changes.end());
    // Emptied before the group is destroyed, so that the list alone holds the changes.
    group.changes.clear();
}

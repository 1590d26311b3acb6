// Reversible changes of page items: one record per changed field, plain lists of them,
// and the change group that collects the records of one user-level change and commits
// them with the items' consent. A list or group owns the records it holds.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class ItemObject;

// The change bits of one item: field id N (0 to 31) is bit N of `low`, 32 to 36 bit
// N - 32 of `high`.
struct ChangeSet {
    uint32_t low = 0;
    uint32_t high = 0;
    void add(uint32_t id) {
        if (id < 32) low |= 1u << id;
        else high |= 1u << (id - 32);
    }
    bool has(uint32_t id) const { return id < 32 ? (low >> id) & 1 : (high >> (id - 32)) & 1; }
    uint64_t bits() const { return (static_cast<uint64_t>(high) << 32) | low; }
    friend bool operator==(const ChangeSet&, const ChangeSet&) = default;
};

class ItemChange {
public:
    virtual ~ItemChange() = default;
    // Makes the change take effect; false when it did not (already applied, or refused).
    virtual bool apply() = 0;
    // Takes it back; false when it did not (not applied, or refused).
    virtual bool revert() = 0;
};

// The change of one field of one item. `swap` exchanges the item's current value with
// the kept one, so the record can be applied and reverted alternately any number of
// times.
class ItemChangeRecord : public ItemChange {
public:
    bool apply() override {
        if (done) return false;
        done = true;
        return swap();
    }
    bool revert() override {
        if (!done) return false;
        done = false;
        return swap();
    }
    virtual bool swap() = 0;

    bool done = false;
};

// The record of a field stored as a plain member: target points at the member, stored
// holds the new value before apply and the replaced value after it.
template <class T>
class StoredFieldRecord final : public ItemChangeRecord {
public:
    StoredFieldRecord(T* target, const T& value) : target(target), stored(value) {}
    bool swap() override {
        std::swap(*target, stored);
        return true;
    }
    T* target;
    T stored;
};

class ItemChangeList : public ItemChange {
public:
    ItemChangeList() = default;
    ItemChangeList(const ItemChangeList&) = delete;
    ItemChangeList& operator=(const ItemChangeList&) = delete;
    ~ItemChangeList() override;
    // First to last, stopping at the first that does not apply.
    bool apply() override;
    // Last to first, stopping at the first that does not revert.
    bool revert() override;

    std::vector<ItemChange*> changes;
};

class ItemChangeGroup : public ItemChangeList {
public:
    explicit ItemChangeGroup(ItemObject* owner = nullptr) : owner(owner) {}
    // Tells the owner and every changed item, writes every record, and takes them all
    // back when one item refuses the result.
    virtual void commit();

    std::map<ItemObject*, ChangeSet> changedItems;
    ItemObject* owner;
    // Per handler set (by the address of its core), the kinds whose linked-field
    // propagation has run in this group.
    std::map<const void*, ChangeSet> propagationMarks;
};

// The only way records enter a group: sets the field's bit for the item and appends the
// record, which the group owns from then on.
void markItemChanged(ItemChangeGroup* group, ItemObject* item, uint32_t fieldId, ItemChangeRecord* record);

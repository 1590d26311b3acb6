// Maps of dialog item numbers to states, applied to their dialog all at once. Window
// thread only.
#pragma once

#include <cstdint>
#include <map>

#include "resources/root_classes.h"

class DialogRecord;

// A map of keys to values applied all at once through the virtual apply, in ascending
// key order, optionally when the map is destroyed.
class DeferredIntMap : public RootObject {
public:
    DeferredIntMap(bool applyOnDestroy, DialogRecord** dialogRef, int32_t defaultValue);
    // The key's value, the default inserted first when absent.
    int32_t& valueRef(int32_t key);
    // Makes the referenced dialog current when there is one, applies every entry in key
    // order and restores the previous dialog. Entries stay in the map.
    void applyAll();
    const std::map<int32_t, int32_t>& entries() const { return map_; }

protected:
    virtual void apply(int32_t key, int32_t value) = 0;
    bool applyOnDestroy() const { return applyOnDestroy_; }

private:
    DialogRecord** dialogRef_;
    std::map<int32_t, int32_t> map_;
    int32_t defaultValue_;
    bool applyOnDestroy_;
};

// The dialog item state map: item number to state (4 enabled, 2 disabled), applied to the
// dialog when the map goes away.
class IntMap : public DeferredIntMap {
public:
    static constexpr int32_t kEnabled = 4;
    static constexpr int32_t kDisabled = 2;
    IntMap(bool applyOnDestroy, DialogRecord** dialogRef);
    ~IntMap() override;
    IntMap(const IntMap&) = delete;
    IntMap& operator=(const IntMap&) = delete;

protected:
    void apply(int32_t key, int32_t value) override;
};

// Gives every id from first to last (inclusive) the value, inserting the absent ones;
// answers the value of the last id, null (and nothing changes) when first > last.
int32_t* insertIdRange(DeferredIntMap& map, int32_t first, int32_t last, int32_t value);

// Control and row states gathered while a dialog works out what may be used, and set in
// one go when the map is destroyed: a map from a control (or row) number to a state (2
// disabled, 4 enabled), applied with the dialog current at construction made current.
// Window thread only.
#pragma once

#include <cstdint>
#include <map>

class DialogRecord;

class DeferredStateMap {
public:
    // value: a word the owner keeps with the map; newState: the state of keys entered
    // through state(); applyOnDestroy: whether destruction applies the entries.
    DeferredStateMap(int32_t value, uint8_t newState, bool applyOnDestroy);
    virtual ~DeferredStateMap();
    DeferredStateMap(const DeferredStateMap&) = delete;
    DeferredStateMap& operator=(const DeferredStateMap&) = delete;

    // The key's state, entered with the new-entry state when it is not in the map yet.
    uint8_t& state(int32_t key);
    const std::map<int32_t, uint8_t>& entries() const { return entries_; }
    int32_t value() const { return value_; }

protected:
    // Sets one entry: the base sets the state of the control with the number.
    virtual void apply(int32_t key, uint8_t state);
    // Applies every entry once (when the flag is set) with the map's dialog current. Each
    // class's destructor calls it so that its own apply operation is the one used.
    void applyEntries();

private:
    friend void setDeferredStates(DeferredStateMap& map, int32_t first, int32_t last, uint8_t state);
    int32_t value_;
    std::map<int32_t, uint8_t> entries_;
    uint8_t newState_;
    bool applyOnDestroy_;
    DialogRecord* dialog_;
};

// The list form: the keys are rows of the list item, enabled for state 4, disabled else.
class DeferredListStateMap : public DeferredStateMap {
public:
    DeferredListStateMap(int32_t value, int16_t listItem, uint8_t newState);
    ~DeferredListStateMap() override;
    int16_t listItem() const { return listItem_; }

protected:
    void apply(int32_t key, uint8_t state) override;

private:
    int16_t listItem_;
};

// Enters the keys first to last (nothing when last < first) with the state.
void setDeferredStates(DeferredStateMap& map, int32_t first, int32_t last, uint8_t state);

/*
 * Gathers item or row states in a map and sets them together when the map goes out of scope. The
 * dialog current at construction is remembered and made current again for the setting, so that
 * dialog must outlive the map.
 */
#include "colour/ui/deferred_states.h"

#include "toolbox/ui/dialog_manager.h"

DeferredStateMap::DeferredStateMap(int32_t value, uint8_t newState, bool applyOnDestroy)
    : value_(value), newState_(newState), applyOnDestroy_(applyOnDestroy), dialog_(DlgGetCurrentRecord()) {}

// For the list form the entries are already gone here, because the derived destructor applied them
// and the swap left the map empty; otherwise they would be set again as item states.
DeferredStateMap::~DeferredStateMap() { applyEntries(); }

uint8_t& DeferredStateMap::state(int32_t key) { return entries_.try_emplace(key, newState_).first->second; }

void DeferredStateMap::apply(int32_t key, uint8_t state) { DlgSetItemState(int16_t(key), state); }

void DeferredStateMap::applyEntries() {
    if (!applyOnDestroy_ || entries_.empty()) return;
    std::map<int32_t, uint8_t> pending;
    pending.swap(entries_);
    DialogRecord* previous = dialog_ ? DlgSetCurrent(dialog_) : nullptr;
    for (const auto& [key, state] : pending) apply(key, state);
    if (dialog_) DlgRestoreCurrent(previous);
}

DeferredListStateMap::DeferredListStateMap(int32_t value, int16_t listItem, uint8_t newState)
    : DeferredStateMap(value, newState, true), listItem_(listItem) {}

DeferredListStateMap::~DeferredListStateMap() { applyEntries(); }

void DeferredListStateMap::apply(int32_t key, uint8_t state) {
    DlgListSetRowEnabled(listItem_, key, state == kItemEnabled);
}

// Overwrites keys already entered, unlike state().
void setDeferredStates(DeferredStateMap& map, int32_t first, int32_t last, uint8_t state) {
    // 64-bit so that a range ending at the largest key ends.
    for (int64_t key = first; key <= last; ++key) map.entries_[int32_t(key)] = state;
}

/*
 * Collects item states in an ordered map and hands them over in one pass, with the referenced
 * dialog made current meanwhile; IntMap can do so from its destructor.
 */
#include "resources/ui/dialog_state_maps.h"

#include "toolbox/ui/dialog_manager.h"

DeferredIntMap::DeferredIntMap(bool applyOnDestroy, DialogRecord** dialogRef, int32_t defaultValue)
    : dialogRef_(dialogRef), defaultValue_(defaultValue), applyOnDestroy_(applyOnDestroy) {}

int32_t& DeferredIntMap::valueRef(int32_t key) { return map_.try_emplace(key, defaultValue_).first->second; }

int32_t* insertIdRange(DeferredIntMap& map, int32_t first, int32_t last, int32_t value) {
    int32_t* node = nullptr;
    // The 64-bit counter lets last be the largest int32_t without the increment overflowing.
    for (int64_t id = first; id <= last; ++id) {
        node = &map.valueRef(static_cast<int32_t>(id));
        *node = value;
    }
    return node;
}

void DeferredIntMap::applyAll() {
    DialogRecord* const dialog = dialogRef_ ? *dialogRef_ : nullptr;
    DialogRecord* previous = nullptr;
    if (dialog) previous = DlgSetCurrent(dialog);
    for (const auto& [key, value] : map_) apply(key, value);
    if (dialog) DlgRestoreCurrent(previous);
}

IntMap::IntMap(bool applyOnDestroy, DialogRecord** dialogRef) : DeferredIntMap(applyOnDestroy, dialogRef, kEnabled) {}

IntMap::~IntMap() {
    // Called here because in the base destructor the virtual apply would no longer reach IntMap's.
    if (applyOnDestroy()) applyAll();
}

void IntMap::apply(int32_t key, int32_t value) { DlgSetItemState(static_cast<int16_t>(key), value); }

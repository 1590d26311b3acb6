/*
 * Keeps drawing objects in the slots of one shared table and hands out numbers that encode a slot
 * and its generation. Adding reuses a freed slot before growing the table, and deleting empties
 * the slot, advances its generation and puts it on the free list. The kind query and the delete
 * both go through the lookup, so they turn down the same handles.
 */
#include "toolbox/gdi_objects.h"

#include <vector>

namespace {
// A handle is the slot index in its low 20 bits and the slot's generation above, so
// that a stale handle of a deleted object names nothing.
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

struct Slot {
    std::unique_ptr<GdiObject> object;
    uint32_t generation = 1;
};
struct Table {
    std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 is never used
    std::vector<uint32_t> freeSlots;
    int32_t live = 0;
};
Table& table() {
    static Table t;
    return t;
}
}  // namespace

HGDIOBJ GdiObjectAdd(std::unique_ptr<GdiObject> object) {
    if (!object) return 0;
    Table& t = table();
    uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        if (t.slots.size() > kIndexMask) return 0;
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    Slot& s = t.slots[index];
    // Counted by the stock flag as it stands here, so the flag must be set before the object is
    // added.
    if (!object->stock) ++t.live;
    s.object = std::move(object);
    // Slot 5 in generation 1 gives 0x00100005; once deleted and reused, it gives 0x00200005.
    return (s.generation << kIndexBits) | index;
}

GdiObject* GdiObjectGet(HGDIOBJ h, GdiKind kind) {
    Table& t = table();
    uint32_t index = h & kIndexMask;
    if (index == 0 || index >= t.slots.size()) return nullptr;
    Slot& s = t.slots[index];
    if (!s.object || (s.generation & ((1u << (32 - kIndexBits)) - 1)) != (h >> kIndexBits)) return nullptr;
    if (kind != GdiKind::none && s.object->kind != kind) return nullptr;
    return s.object.get();
}

GdiKind GdiObjectKind(HGDIOBJ h) {
    GdiObject* o = GdiObjectGet(h);
    return o ? o->kind : GdiKind::none;
}

bool DeleteObject(HGDIOBJ h) {
    GdiObject* o = GdiObjectGet(h);
    if (!o) return false;
    if (o->stock) return true;
    if (o->selectedCount > 0) return false;
    Table& t = table();
    uint32_t index = h & kIndexMask;
    Slot& s = t.slots[index];
    s.object.reset();
    // Twelve bits remain above the index, so generations run from 1 to 4095 and then start at 1
    // again.
    s.generation = (s.generation + 1) & ((1u << (32 - kIndexBits)) - 1);
    if (s.generation == 0) s.generation = 1;
    t.freeSlots.push_back(index);
    --t.live;
    return true;
}

int32_t GdiObjectLiveCount() { return table().live; }

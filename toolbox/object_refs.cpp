#include "toolbox/object_refs.h"

#include <unordered_map>
#include <vector>

namespace {
struct Named {
    const void* object = nullptr;
    uint32_t kind = 0;
    uint32_t generation = 0;  // counts the objects the slot has named
};
// A reference is a slot index in its low 24 bits and the slot's generation in the high 8,
// so that a reference kept after its object went does not name the next object the slot
// is given. A slot whose generations are used up is retired instead of coming round
// again, so a kept reference never names a later object.
constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kLastGeneration = 0xFF;
ObjectRef refOf(uint32_t index, uint32_t generation) { return index | (generation & 0xFF) << kIndexBits; }
struct Table {
    std::vector<Named> objects{Named{}};  // reference 0 is null
    std::vector<ObjectRef> freeRefs;
    std::unordered_map<const void*, ObjectRef> refs;
};
Table& table() {
    static Table t;
    return t;
}
}  // namespace

ObjectRef ObjectRefOf(const void* object, uint32_t kind) {
    if (!object) return 0;
    Table& t = table();
    auto [it, added] = t.refs.try_emplace(object, 0);
    if (!added) {
        Named& held = t.objects[it->second & kIndexMask];
        if (kind == 0 || held.kind == kind) return it->second;
        // A reference made without a kind takes the kind first asked for, so that it
        // resolves for that kind (it would else name nothing).
        if (held.kind == 0) {
            held.kind = kind;
            return it->second;
        }
        // A reference of another kind at this address was left by an object that went
        // without releasing it: it is retired, so that it names nothing, and the new
        // object gets a reference of its own.
        held.object = nullptr;
        held.kind = 0;
        if (held.generation < kLastGeneration) t.freeRefs.push_back(it->second & kIndexMask);
    }
    uint32_t index;
    if (!t.freeRefs.empty()) {
        index = t.freeRefs.back();
        t.freeRefs.pop_back();
    } else if (t.objects.size() <= kIndexMask) {
        index = static_cast<uint32_t>(t.objects.size());
        t.objects.push_back(Named{});
    } else {
        t.refs.erase(it);  // every slot is in use: no reference
        return 0;
    }
    Named& slot = t.objects[index];
    slot.object = object;
    slot.kind = kind;
    ++slot.generation;
    it->second = refOf(index, slot.generation);
    return it->second;
}

namespace {
const Named* namedOf(ObjectRef ref) {
    Table& t = table();
    const uint32_t index = ref & kIndexMask;
    if (index == 0 || index >= t.objects.size()) return nullptr;
    const Named& n = t.objects[index];
    return n.object && refOf(index, n.generation) == ref ? &n : nullptr;
}
}  // namespace

void* ObjectFromRef(ObjectRef ref) {
    const Named* n = namedOf(ref);
    return n ? const_cast<void*>(n->object) : nullptr;
}

void* ObjectFromRefOfKind(ObjectRef ref, uint32_t kind) {
    const Named* n = namedOf(ref);
    return n && n->kind == kind ? const_cast<void*>(n->object) : nullptr;
}

bool ObjectHasRef(const void* object) { return object && table().refs.count(object) != 0; }

void ObjectRefRelease(const void* object) {
    Table& t = table();
    auto it = t.refs.find(object);
    if (it == t.refs.end()) return;
    const uint32_t index = it->second & kIndexMask;
    Named& slot = t.objects[index];
    slot.object = nullptr;
    slot.kind = 0;
    if (slot.generation < kLastGeneration) t.freeRefs.push_back(index);
    t.refs.erase(it);
}

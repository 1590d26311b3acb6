#include "toolbox/object_refs.h"

#include <unordered_map>
#include <vector>

namespace {
struct Named {
    const void* object = nullptr;
    uint32_t kind = 0;
};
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
    if (!added) return it->second;
    ObjectRef ref;
    if (!t.freeRefs.empty()) {
        ref = t.freeRefs.back();
        t.freeRefs.pop_back();
        t.objects[ref] = Named{object, kind};
    } else {
        ref = static_cast<ObjectRef>(t.objects.size());
        t.objects.push_back(Named{object, kind});
    }
    it->second = ref;
    return ref;
}

void* ObjectFromRef(ObjectRef ref) {
    Table& t = table();
    if (ref >= t.objects.size()) return nullptr;
    return const_cast<void*>(t.objects[ref].object);
}

void* ObjectFromRefOfKind(ObjectRef ref, uint32_t kind) {
    Table& t = table();
    if (ref >= t.objects.size() || t.objects[ref].kind != kind) return nullptr;
    return const_cast<void*>(t.objects[ref].object);
}

bool ObjectHasRef(const void* object) { return object && table().refs.count(object) != 0; }

void ObjectRefRelease(const void* object) {
    Table& t = table();
    auto it = t.refs.find(object);
    if (it == t.refs.end()) return;
    t.objects[it->second] = Named{};
    t.freeRefs.push_back(it->second);
    t.refs.erase(it);
}

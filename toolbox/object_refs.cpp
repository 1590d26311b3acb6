#include "toolbox/object_refs.h"

#include <unordered_map>
#include <vector>

namespace {
struct Table {
    std::vector<const void*> objects{nullptr};  // reference 0 is null
    std::vector<ObjectRef> freeRefs;
    std::unordered_map<const void*, ObjectRef> refs;
};
Table& table() {
    static Table t;
    return t;
}
}  // namespace

ObjectRef ObjectRefOf(const void* object) {
    if (!object) return 0;
    Table& t = table();
    auto [it, added] = t.refs.try_emplace(object, 0);
    if (!added) return it->second;
    ObjectRef ref;
    if (!t.freeRefs.empty()) {
        ref = t.freeRefs.back();
        t.freeRefs.pop_back();
        t.objects[ref] = object;
    } else {
        ref = static_cast<ObjectRef>(t.objects.size());
        t.objects.push_back(object);
    }
    it->second = ref;
    return ref;
}

void* ObjectFromRef(ObjectRef ref) {
    Table& t = table();
    if (ref >= t.objects.size()) return nullptr;
    return const_cast<void*>(t.objects[ref]);
}

void ObjectRefRelease(const void* object) {
    Table& t = table();
    auto it = t.refs.find(object);
    if (it == t.refs.end()) return;
    t.objects[it->second] = nullptr;
    t.freeRefs.push_back(it->second);
    t.refs.erase(it);
}

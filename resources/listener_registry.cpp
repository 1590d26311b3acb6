#include "resources/listener_registry.h"

#include <cassert>

RegistryInterface::~RegistryInterface() = default;

ListenerRegistry::~ListenerRegistry() {
    for (auto& [parent, mode] : parents) parent->children.erase(this);
    for (ListenerRegistry* child : children) child->parents.erase(this);
}

namespace {
bool isAncestorOrSelf(const ListenerRegistry& candidate, const ListenerRegistry& of) {
    if (&candidate == &of) return true;
    for (const auto& [parent, mode] : of.parents)
        if (isAncestorOrSelf(candidate, *parent)) return true;
    return false;
}
}  // namespace

bool registryPermits(const ListenerRegistry& registry, int32_t mode) {
    if (registry.lockedFlag) return false;
    for (const auto& [parent, attachedMode] : registry.parents)
        if (!registryPermits(*parent, mode)) return false;
    return true;
}

void registryCopy(ListenerRegistry& destination, const ListenerRegistry& source) {
    destination.lockedFlag = source.lockedFlag;
}

void registryAssign(ListenerRegistry& destination, const ListenerRegistry& source) {
    destination.lockedFlag = source.lockedFlag;
}

bool attachRegistry(ListenerRegistry& child, ListenerRegistry& parent, int32_t mode) {
    if (isAncestorOrSelf(child, parent)) return false;
    child.parents[&parent] = mode;
    parent.children.insert(&child);
    return true;
}

void detachRegistry(ListenerRegistry& child, ListenerRegistry& parent) {
    child.parents.erase(&parent);
    parent.children.erase(&child);
}

void ListenerRegistryAssign(ListenerRegistry& target, ListenerRegistry& source) {
    if (&target == &source) return;
    const auto parents = source.parents;
    const auto children = source.children;
    for (const auto& [parent, mode] : parents) {
        detachRegistry(source, *parent);
        attachRegistry(target, *parent, mode);
    }
    for (ListenerRegistry* child : children) {
        detachRegistry(*child, source);
        attachRegistry(*child, target, kRegistryModeChange);
    }
}

void ValueCopy(const ListenerRegistry& source, ListenerRegistry& destination, int32_t) {
    for (const auto& [parent, mode] : source.parents) attachRegistry(destination, *parent, mode);
}

void ScopedValueOpen(ListenerRegistry& registry, const void* value) {
    ++registry.busy;
    registry.holders.insert(value);
}

void ScopedValueClose(ListenerRegistry& registry, const void* value) {
    assert(registry.busy > 0);
    if (registry.busy > 0) --registry.busy;
    registry.holders.erase(value);
}

OwnerBoundRegistry::OwnerBoundRegistry(void* newOwner, const OwnerBoundRegistry& source)
    : owner_(newOwner), ownerKind_(source.ownerKind_) {
    registryCopy(*this, source);
}

void OwnerBoundRegistry::describeOwner(OwnerDescription& out) const { out.ownerKind = ownerKind(); }

/*
 * Keeps one entry per accepted name in a map; registerName adds entries and find only looks them
 * up.
 */
#include "undo/name_registry.h"

#include <cstring>

namespace {
// The names the program enters itself, numbered 1, 2 and 3 in this order.
constexpr const char* kProgramNames[] = {"Galley", "Document", "Project"};
}  // namespace

NameRegistry::NameRegistry() {
    int32_t number = 0;
    for (const char* name : kProgramNames) registerName(name, ++number);
}

NameRegistryEntry* NameRegistry::registerName(const std::string& name, int32_t number) {
    if (name.size() > kMaxNameLength) return nullptr;
    auto found = entries_.find(name);
    // A known name keeps its first number; the one passed now is ignored.
    if (found != entries_.end()) return &found->second;
    NameRegistryEntry& entry = entries_[name];
    // With 0 the counter rises first, so the first such name gets 100001.
    entry.number = number != 0 ? number : ++counter_;
    // A name of 40 characters fills the array and leaves no closing zero.
    std::memcpy(entry.name, name.data(), name.size());
    return &entry;
}

const NameRegistryEntry* NameRegistry::find(const std::string& name) const {
    auto found = entries_.find(name);
    return found != entries_.end() ? &found->second : nullptr;
}

NameRegistry* nameRegistry() {
    static auto* registry = new NameRegistry;
    return registry;
}

NameRegistryEntry* registerName(const std::string& name, int32_t number) {
    return nameRegistry()->registerName(name, number);
}

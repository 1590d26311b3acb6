// The lock registry that documents, projects, items, stories and resources carry: it
// answers whether its owner is locked and keeps the holders of the lock. Its owner
// embeds it.
#pragma once

#include <cstdint>
#include <set>

class ListenerRegistry {
public:
    // Owner kinds: 5 item, 6 text buffer, 7 story, 10 resource list, 11 resource,
    // 12 document, 13 project.
    ListenerRegistry(void* owner, int16_t ownerKind) : owner_(owner), ownerKind_(ownerKind) {}
    virtual ~ListenerRegistry();
    ListenerRegistry(const ListenerRegistry&) = delete;
    ListenerRegistry& operator=(const ListenerRegistry&) = delete;

    void* owner() const { return owner_; }
    int16_t ownerKind() const { return ownerKind_; }

    // The yes/no state: whether the owner is locked.
    bool isLocked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }

    // The change marks: whether the owner changed and the keys of what changed.
    uint8_t changed = 0;
    std::set<int32_t> changedKeys;
    void clearChangeMarks() {
        changed = 0;
        changedKeys.clear();
    }

    // Set while the registry is in the middle of a notification or held by a guard.
    uint8_t busy = 0;
    std::set<const void*> holders;

private:
    void* owner_;
    int16_t ownerKind_;
    bool locked_ = false;
};

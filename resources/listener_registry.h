// Lock registries: the registry that every lockable object (an item, a text buffer, a
// story, a resource list, a resource, a document, a project, the resource tables) carries
// as a member, and the registry service that joins registries into a hierarchy (a
// resource under its list, a list under its tables) so that a lock one level up holds
// below. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "resources/root_classes.h"

// The interface part of a registry; its only operation is the destructor.
class RegistryInterface {
public:
    virtual ~RegistryInterface();
};

// Owner kinds of the owner-bound registries.
enum class RegistryOwnerKind : int32_t {
    item = 5,
    textBuffer = 6,
    story = 7,
    pictureFileRecord = 8,
    resourceList = 10,
    resource = 11,
    document = 12,
    project = 13,
};

// Permission modes: items ask for mode 0, everything else for mode 2 (the mode every
// attachment of the resource code is made with).
constexpr int32_t kRegistryModeItem = 0;
constexpr int32_t kRegistryModeChange = 2;

// Who owns a registry: owner kind first, then what the owner adds (a resource: its kind,
// its id and its list's tables; a list: its kind and its tables).
struct OwnerDescription {
    int32_t ownerKind = 0;
    int32_t kind = 0;
    int32_t id = 0;
    const void* tables = nullptr;
};

class ListenerRegistry : public RegistryInterface, public RootObject {
public:
    ListenerRegistry() = default;
    ListenerRegistry(const ListenerRegistry&) = delete;
    ListenerRegistry& operator=(const ListenerRegistry&) = delete;
    // Detaches the registry from every parent and every child.
    ~ListenerRegistry() override;

    // The base answer: the registry's own lock flag.
    virtual bool isLocked() const { return lockedFlag != 0; }

    // The registry's own lock; a lock of a registry this one is attached under holds too.
    uint8_t lockedFlag = 0;
    void setLocked(bool locked) { lockedFlag = locked ? 1 : 0; }

    // The change marks: whether the owner changed and the keys of what changed.
    uint8_t changed = 0;
    std::set<int32_t> changedKeys;
    void clearChangeMarks() {
        changed = 0;
        changedKeys.clear();
    }


    // The registry service's bookkeeping: the registries this one is attached under (with
    // the attachment's mode) and those attached under it.
    std::map<ListenerRegistry*, int32_t> parents;
    std::set<ListenerRegistry*> children;

    // Scoped holds (ScopedValueOpen): their number and the values held. A hold does not
    // lock the registry.
    uint8_t busy = 0;
    std::set<const void*> holders;
};

// The test behind every isLocked: true when neither the registry nor any registry it is
// attached under, at any height, is locked. Modes 0 and 2 are asked; every attachment
// holds for both.
bool registryPermits(const ListenerRegistry& registry, int32_t mode);
// Copy construction of the registry part: the lock state, not the attachments (a copy is
// attached where its owner is placed).
void registryCopy(ListenerRegistry& destination, const ListenerRegistry& source);
// Makes the destination's lock state equal to the source's.
void registryAssign(ListenerRegistry& destination, const ListenerRegistry& source);
// Attaches child under parent (again: the mode is replaced). A registry is never attached
// under itself or under one of its own descendants: that would make a cycle, and the
// call then does nothing and answers false.
bool attachRegistry(ListenerRegistry& child, ListenerRegistry& parent, int32_t mode);
void detachRegistry(ListenerRegistry& child, ListenerRegistry& parent);
// The target takes over the source's attachments (those under parents and those of its
// children); the source keeps none.
void ListenerRegistryAssign(ListenerRegistry& target, ListenerRegistry& source);
// Carries the attachments under parents of one registry over to another (a resource's
// copy); the third argument is reserved and passed 0.
void ValueCopy(const ListenerRegistry& source, ListenerRegistry& destination, int32_t reserved);

// A scoped hold on a registry, opened and closed in strict nesting order.
void ScopedValueOpen(ListenerRegistry& registry, const void* value);
void ScopedValueClose(ListenerRegistry& registry, const void* value);

// A registry without owner: the resource tables, page items and shared content hold one.
class PlainListenerRegistry : public ListenerRegistry {
public:
    // The further operation of the plain registry: ignores its arguments and answers 12.
    virtual int32_t notifyOwner(int32_t, int32_t) { return 12; }
};

// The registry of a resource edit session; the session writes its lock flag.
class EditSessionRegistry : public ListenerRegistry {};

// A registry that knows its owner. The classes below are one per owner kind.
class OwnerBoundRegistry : public ListenerRegistry {
public:
    OwnerBoundRegistry(void* owner, RegistryOwnerKind ownerKind) : owner_(owner), ownerKind_(ownerKind) {}
    // A copy for a new owner: the source's lock state and owner kind.
    OwnerBoundRegistry(void* newOwner, const OwnerBoundRegistry& source);

    void* owner() const { return owner_; }
    int32_t ownerKind() const { return static_cast<int32_t>(ownerKind_); }
    // The owner kind, then what the owner adds.
    virtual void describeOwner(OwnerDescription& out) const;
    // Locked when the registry does not permit mode 2.
    bool isLocked() const override { return !registryPermits(*this, kRegistryModeChange); }

private:
    void* owner_;
    RegistryOwnerKind ownerKind_;
};

// An item's registry: locked when it does not permit mode 0.
class ItemRegistry : public OwnerBoundRegistry {
public:
    explicit ItemRegistry(void* item) : OwnerBoundRegistry(item, RegistryOwnerKind::item) {}
    bool isLocked() const override { return !registryPermits(*this, kRegistryModeItem); }
};

// The registries of a text buffer and of a story ask their owner's lock test.
class OwnerTestRegistry : public OwnerBoundRegistry {
public:
    using LockTest = bool (*)(const void* owner, int32_t ownerKind, const ListenerRegistry& registry);
    OwnerTestRegistry(void* owner, RegistryOwnerKind kind, LockTest test) : OwnerBoundRegistry(owner, kind), test_(test) {}
    bool isLocked() const override { return test_ ? test_(owner(), ownerKind(), *this) : ListenerRegistry::isLocked(); }

private:
    LockTest test_;
};

class DocumentRegistry : public OwnerBoundRegistry {
public:
    explicit DocumentRegistry(void* document) : OwnerBoundRegistry(document, RegistryOwnerKind::document) {}
};

// A project's registry is document/project_object.h's ProjectListenerRegistry.

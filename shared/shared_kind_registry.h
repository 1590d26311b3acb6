// The program-wide table of the kinds of shared items: the seven built-in kinds, entered
// at start-up, and the kinds that add-on modules register under their own codes. Each
// record keeps the owner, a display name, an icon and a test of page items.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "toolbox/text_string.h"

class ItemObject;

// The program's own owner code.
constexpr uint32_t kSharedProgramOwner = 0x564B5654;  // VKVT

struct SharedKindRecord {
    uint32_t owner = 0;
    String name;
    bool (*accepts)(const ItemObject*) = nullptr;
    // Makes the kind's display name anew; may be null.
    String (*nameProvider)() = nullptr;
    uint32_t icon = 0;
    // A module's tests, through their object references: bool (page item) and
    // void (out StringRef).
    uint32_t moduleAccepts = 0;
    uint32_t moduleNameProvider = 0;
};

// The record an add-on module registers a kind with (slot 3507).
#pragma pack(push, 1)
struct SharedKindRegistration {
    uint32_t owner;         // the module's id; not 0
    StringRef name;         // the kind's display name
    uint32_t kindCode;      // the key
    uint32_t icon;          // an icon handle
    uint32_t accepts;       // bool (ItemObject*)
    uint32_t nameProvider;  // void (StringRef*)
};
#pragma pack(pop)
static_assert(sizeof(SharedKindRegistration) == 24);
using ModuleKindAccepts = bool (*)(ItemObject*);
using ModuleKindNameProvider = void (*)(StringRef*);

class SharedKindRegistry {
public:
    // A second registration of a key replaces its record.
    void registerKind(int32_t key, uint32_t owner, const String& name, uint32_t icon,
                      bool (*accepts)(const ItemObject*), String (*nameProvider)());
    // A module's record: its name becomes a String of the registry. A second registration
    // of the code replaces the record.
    void registerModuleKind(const SharedKindRegistration& record);
    // Forgets a module kind (tests, and a module that leaves).
    void unregisterKind(int32_t key) { records_.erase(key); }
    bool isRegisteredKind(int32_t key) const { return records_.count(key) != 0; }
    // False for -1 and the built-in keys 0 to 6.
    bool isRegisteredModuleKind(int32_t key) const;
    uint32_t kindOwner(int32_t key) const;
    String kindName(int32_t key) const;
    uint32_t kindIcon(int32_t key) const;
    // False for no item and for items of kinds 1 and 2; else some record's test accepts it.
    bool anyKindAccepts(const ItemObject* item) const;
    // The names of module kinds made anew; the second form also the built-in ones.
    void refreshKindNames();
    void refreshAllKindNames();
    // The built-in records (start-up).
    void registerBuiltInKinds();
    size_t size() const { return records_.size(); }

private:
    void refresh(bool builtInToo);
    std::map<int32_t, SharedKindRecord> records_;
};

// The registry, made on the first call.
SharedKindRegistry& sharedKindRegistry();

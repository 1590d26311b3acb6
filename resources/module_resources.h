// The resources of kinds that add-on modules register: the module holds them, the program
// holds a ModuleResourceRef {owner tables, kind code, id} for each one it has met, in the
// kind's ModuleResourceList. Every question about such a resource is a message to the module
// whose code is the kind code. The list owns its references. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resources/resource_list.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"

class ResourceTables;

// The messages the program sends to the module that owns a kind.
constexpr int16_t kModuleResourceCountMessage = 436;
constexpr int16_t kModuleResourceNextMessage = 710;
constexpr int16_t kModuleResourceMayAddMessage = 711;
constexpr int16_t kModuleResourceRemoveMessage = 712;
constexpr int16_t kModuleResourceNameMessage = 714;
constexpr int16_t kModuleResourceStoreMessage = 715;
constexpr int16_t kModuleResourceSameMessage = 733;
constexpr int16_t kModuleResourceDescribeMessage = 734;
constexpr int16_t kModuleResourceSaveDefaultsMessage = 735;
constexpr int16_t kModuleResourceRemovableMessage = 748;
constexpr int16_t kModuleResourceReferencedMessage = 749;
constexpr int16_t kModuleResourceSetNameMessage = 791;
constexpr int16_t kModuleResourceInUseMessage = 878;
constexpr int16_t kModuleResourceRefreshMessage = 929;
constexpr int16_t kModuleResourceReadDataMessage = 889;
constexpr int16_t kModuleResourceHandDataMessage = 890;

// The block of every such message, zeroed before it is filled. tables words are object
// references (toolbox/object_refs.h). Beyond kind, tables and id, the words at 24 and 28
// carry what the message gives: 710 answers the next id at 24 (-1 at the end); 714 and
// 734 answer a StringRef at 24 that the program takes over; 733 gives the second
// reference's tables and id at 24 and 28; 791 the new name's StringRef at 24; 711 the
// source's tables at 20, the source id at 24 and the new id at 28; 712 the replacement at
// 24; 715 the resource's tables at 20, the source id at 24 and the resource id at 28; 929
// the caller's value at 24 and the program's at 10 (the 16 bits of answerByte and pad11).
// 889 gives a new empty handle at 24 that the module may fill, 890 a handle of the
// resource's data at 24; both answer the byte at 28.
// 436 answers the count at 20. answer (0 yes) belongs to 711 and 712, answerByte to 733,
// 748, 749 and 878.
#define MODULE_RESOURCE_MESSAGE_FIELDS(FIELD) \
    FIELD(reserved0, 0, uint32_t, swap)       \
    FIELD(answer, 4, int32_t, swap)           \
    FIELD(reserved8, 8, uint16_t, swap)       \
    FIELD(answerByte, 10, uint8_t, keep)      \
    FIELD(pad11, 11, uint8_t, keep)           \
    FIELD(kind, 12, int32_t, swap)            \
    FIELD(tables, 16, uint32_t, swap)         \
    FIELD(id, 20, int32_t, swap)              \
    FIELD(word24, 24, uint32_t, swap)         \
    FIELD(word28, 28, uint32_t, swap)
GALLEY_RECORD(ModuleResourceMessage, 32, MODULE_RESOURCE_MESSAGE_FIELDS)

// The refresh message puts a 16-bit value at 10.
#define MODULE_REFRESH_MESSAGE_FIELDS(FIELD)  \
    FIELD(reserved0, 0, uint32_t[2], swap)    \
    FIELD(reserved8, 8, uint16_t, swap)       \
    FIELD(programValue, 10, uint16_t, swap)   \
    FIELD(kind, 12, int32_t, swap)            \
    FIELD(tables, 16, uint32_t, swap)         \
    FIELD(id, 20, int32_t, swap)              \
    FIELD(callerValue, 24, uint16_t, swap)    \
    FIELD(reserved26, 26, uint16_t, swap)     \
    FIELD(reserved28, 28, uint32_t, swap)
GALLEY_RECORD(ModuleRefreshMessage, 32, MODULE_REFRESH_MESSAGE_FIELDS)

// Sends a message to the module of the kind: the send's result (0x51000410 when no
// callable module has the code).
int32_t sendModuleResourceMessage(int32_t kindCode, int16_t message, void* block);
// A String from a reference a module answered, which is then released; "" for none.
std::string takeModuleString(StringRef ref);

// One resource of a registered kind.
class ModuleResourceRef : public ResourceObject {
public:
    ModuleResourceRef(ResourceTables* owner, int32_t kindCode, int32_t resourceId);
    ModuleResourceRef(const ModuleResourceRef& source);

    ResourceKind kind() const override { return static_cast<ResourceKind>(kindCode_); }
    int32_t kindCode() const { return kindCode_; }
    ResourceTables* owner() const { return owner_; }
    // Equal when the module gives both the same name.
    bool recordEquals(const ResourceObject& other) const override;
    bool keyEquals(const ResourceObject& other) const override { return recordEquals(other); }
    // The module's name for the resource (714).
    std::string name() const override;
    ResourceObject* copy() const override { return new ModuleResourceRef(*this); }

    // 791: the send's result.
    int32_t setModuleResourceName(const std::string& name) const;
    // 733: never for another kind; both ids -1 are the same, one -1 never.
    bool sameModuleResource(const ModuleResourceRef& other) const;
    // 734: the module's description ("" when it gives none).
    std::string moduleDescription() const;
    // 748 and 878 (with the project id), 749: the answer bytes.
    bool moduleMayRemove() const;
    bool moduleInUse(int32_t projectId) const;
    bool moduleReferenced() const;
    // 929 with the program's and the caller's values.
    int32_t moduleRefresh(uint16_t programValue, uint16_t callerValue) const;

    // The block of a message about this resource, kind, tables and id filled.
    ModuleResourceMessage messageBlock() const;

private:
    ResourceTables* owner_;
    int32_t kindCode_;
};

class ModuleResourceList;

// A position in a registered kind's list, whose resources exist only in the module: the
// resource under it, from which the module's order (710) steps on. Id -1 is the end. A
// copy is a position of its own.
class ModuleResourceCursor {
public:
    ModuleResourceCursor(const ModuleResourceList& list, int32_t id);
    // At the module's first resource (the end for an empty list).
    static ModuleResourceCursor atFirst(const ModuleResourceList& list);
    // Not at the end, and the list is not going.
    bool isValid() const;
    int32_t id() const { return current.id; }
    const ModuleResourceRef& resource() const { return current; }
    void next();

private:
    const ModuleResourceList* list_;
    ModuleResourceRef current;
};

// The list of a registered kind. Its order and count are the module's; it keeps the
// references it hands out until the resource is removed or the list goes, so pointers from
// resourceAtIndex stay valid meanwhile.
class ModuleResourceList : public ResourceList {
public:
    ModuleResourceList(ResourceTables* owner, int32_t kindCode);
    ~ModuleResourceList() override;
    // 436, at most the number of resources the module's order reaches; 0 when the module
    // does not answer.
    int32_t count() const override;
    // Steps from the first resource (710) index times; null past the end.
    ResourceObject* resourceAtIndex(int32_t index) const override;
    int32_t resourceIndexOfId(int32_t id) const override;
    // The module's ids in its order. A walk that meets an id again ends there, so that a
    // module answering a loop cannot hold the program.
    std::vector<int32_t> moduleIds() const;
    // The reference of an id the module holds, or null.
    ModuleResourceRef* refOfId(int32_t id) const;

    int32_t kindCode() const { return kindCode_; }
    uint8_t closing() const { return closing_; }

    // Adds a copy of another reference of the kind under an id (711 asks the module; 12
    // when it refuses). addRawRecord takes a {tables, kind, id} record of three words.
    int32_t addResource(const ResourceObject& source, int32_t requestedId, int32_t* out) override;
    int32_t addRawRecord(const void* record, int32_t requestedId, int32_t* out) override;
    // Removes the resource with a replacement (712): 13 when the list or a handler refuses,
    // 12 when the module does; handlers hear of it and the tables are marked changed.
    int32_t removeModuleResource(int32_t id, int32_t replacementId);
    // The resource takes over the contents of the source (715): 12 when the id names none,
    // 13 when a handler or its lock refuses.
    int32_t storeModuleResource(int32_t id, const ModuleResourceRef& source);
    // 735.
    void saveModuleDefaults();

protected:
    void insertEntry(ResourceObject* entry) override;
    void eraseEntry(int32_t) override {}
    int32_t setRecordData(int32_t, const void*) override { return kResourceRefused; }
    ResourceObject* makeFromRawRecord(const void* record) const override;
    ResourceObject* makeEmptyEntry() const override { return nullptr; }
    // The kind word of hook 831 of a registered kind is 0.
    int32_t hookKind() const override { return 0; }
    int32_t rawRecordSize() const override { return 0; }

private:
    friend class ModuleResourceCursor;
    int32_t nextId(int32_t id) const;
    ModuleResourceRef* cached(int32_t id) const;
    int32_t addReference(std::unique_ptr<ModuleResourceRef> made, int32_t requestedId, int32_t* out);

    int32_t kindCode_;
    uint8_t closing_ = 0;
    mutable std::map<int32_t, std::unique_ptr<ModuleResourceRef>> refs_;
};

// The raw record of a registered kind's addRawRecord.
#define MODULE_RESOURCE_TRIPLE_FIELDS(FIELD) \
    FIELD(tables, 0, uint32_t, swap)         \
    FIELD(kind, 4, int32_t, swap)            \
    FIELD(id, 8, int32_t, swap)
GALLEY_RECORD(ModuleResourceTriple, 12, MODULE_RESOURCE_TRIPLE_FIELDS)

// A working copy of the registered kind's resource with the id (the reference's clone), or
// null when the tables lack the kind or the module holds no such id. The caller owns it.
std::unique_ptr<ModuleResourceRef> moduleResourceCopy(ResourceTables* tables, int32_t id, int32_t kind);
// Brings a working copy and the module's stored data together: the copy reads the data
// the module supplies (889), else hands its own to the module (890). Then the copy is
// attached under its list while the list still holds its id; answers whether it was.
bool syncModuleResourceCopy(ModuleResourceRef& copy);

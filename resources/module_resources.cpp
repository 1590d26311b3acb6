#include "resources/module_resources.h"

#include <algorithm>
#include <set>

#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"
#include "modules/hook_bus.h"
#include "resources/resource_tables.h"
#include "toolbox/object_refs.h"

int32_t sendModuleResourceMessage(int32_t kindCode, int16_t message, void* block) {
    // A kind code is the owning module's id: its three id characters in bits 24 to 8.
    return moduleSend(static_cast<uint32_t>(kindCode), message, block, 0, 0);
}

std::string takeModuleString(StringRef ref) {
    const String* answered = String::fromRef(ref);
    if (!answered) return {};
    std::string text = answered->str();
    delete answered;
    return text;
}

// References.

ModuleResourceRef::ModuleResourceRef(ResourceTables* owner, int32_t kindCode, int32_t resourceId)
    : owner_(owner), kindCode_(kindCode) {
    id = resourceId;
}

ModuleResourceRef::ModuleResourceRef(const ModuleResourceRef& source)
    : ResourceObject(source), owner_(source.owner_), kindCode_(source.kindCode_) {}

ModuleResourceMessage ModuleResourceRef::messageBlock() const {
    ModuleResourceMessage block;
    block.kind = kindCode_;
    block.tables = ObjectRefOf(owner_);
    block.id = id;
    return block;
}

std::string ModuleResourceRef::name() const {
    ModuleResourceMessage block = messageBlock();
    sendModuleResourceMessage(kindCode_, kModuleResourceNameMessage, &block);
    return takeModuleString(block.word24);
}

bool ModuleResourceRef::recordEquals(const ResourceObject& other) const {
    const auto* ref = dynamic_cast<const ModuleResourceRef*>(&other);
    return ref && name() == ref->name();
}

int32_t ModuleResourceRef::setModuleResourceName(const std::string& name) const {
    const String text(name);
    ModuleResourceMessage block = messageBlock();
    block.word24 = text.ref();
    return sendModuleResourceMessage(kindCode_, kModuleResourceSetNameMessage, &block);
}

bool ModuleResourceRef::sameModuleResource(const ModuleResourceRef& other) const {
    if (kindCode_ != other.kindCode_) return false;
    if (id == -1 || other.id == -1) return id == other.id;
    ModuleResourceMessage block = messageBlock();
    block.word24 = ObjectRefOf(other.owner_);
    block.word28 = static_cast<uint32_t>(other.id);
    sendModuleResourceMessage(kindCode_, kModuleResourceSameMessage, &block);
    return block.answerByte == 1;
}

std::string ModuleResourceRef::moduleDescription() const {
    ModuleResourceMessage block = messageBlock();
    sendModuleResourceMessage(kindCode_, kModuleResourceDescribeMessage, &block);
    return takeModuleString(block.word24);
}

bool ModuleResourceRef::moduleMayRemove() const {
    ModuleResourceMessage block = messageBlock();
    sendModuleResourceMessage(kindCode_, kModuleResourceRemovableMessage, &block);
    return block.answerByte != 0;
}

bool ModuleResourceRef::moduleInUse(int32_t projectId) const {
    ModuleResourceMessage block = messageBlock();
    block.tables = static_cast<uint32_t>(projectId);
    sendModuleResourceMessage(kindCode_, kModuleResourceInUseMessage, &block);
    return block.answerByte != 0;
}

bool ModuleResourceRef::moduleReferenced() const {
    ModuleResourceMessage block = messageBlock();
    sendModuleResourceMessage(kindCode_, kModuleResourceReferencedMessage, &block);
    return block.answerByte != 0;
}

int32_t ModuleResourceRef::moduleRefresh(uint16_t programValue, uint16_t callerValue) const {
    ModuleRefreshMessage block;
    block.programValue = programValue;
    block.kind = kindCode_;
    block.tables = ObjectRefOf(owner_);
    block.id = id;
    block.callerValue = callerValue;
    return sendModuleResourceMessage(kindCode_, kModuleResourceRefreshMessage, &block);
}

// The list.

ModuleResourceList::ModuleResourceList(ResourceTables* owner, int32_t kindCode)
    : ResourceList(static_cast<ResourceKind>(kindCode),
                   std::make_unique<IdAllocator>(1, 0x7FFFFFFE, -1, -1, ReservedNames{})),
      kindCode_(kindCode) {
    setTables(owner);
}

ModuleResourceList::~ModuleResourceList() {
    // The module sees its order walked once more as the list goes.
    moduleIds();
    closing_ = 1;
    // The references go before the list's registry, under which they are attached.
    refs_.clear();
}

int32_t ModuleResourceList::count() const {
    ModuleResourceMessage block;
    block.kind = kindCode_;
    block.tables = ObjectRefOf(tables());
    if (sendModuleResourceMessage(kindCode_, kModuleResourceCountMessage, &block) != 0 || block.id <= 0) return 0;
    // Never more than the module's order reaches, so that every index below the count
    // names a resource.
    return std::min(block.id, static_cast<int32_t>(moduleIds().size()));
}

int32_t ModuleResourceList::nextId(int32_t id) const {
    if (closing_) return -1;
    ModuleResourceMessage block;
    block.kind = kindCode_;
    block.tables = ObjectRefOf(tables());
    block.id = id;
    block.word24 = static_cast<uint32_t>(-1);
    if (sendModuleResourceMessage(kindCode_, kModuleResourceNextMessage, &block) != 0) return -1;
    return static_cast<int32_t>(block.word24);
}

std::vector<int32_t> ModuleResourceList::moduleIds() const {
    std::vector<int32_t> ids;
    std::set<int32_t> seen;
    for (ModuleResourceCursor at = ModuleResourceCursor::atFirst(*this); at.isValid() && seen.insert(at.id()).second;
         at.next())
        ids.push_back(at.id());
    return ids;
}

ModuleResourceCursor::ModuleResourceCursor(const ModuleResourceList& list, int32_t id)
    : list_(&list), current(list.tables(), list.kindCode(), id) {}

ModuleResourceCursor ModuleResourceCursor::atFirst(const ModuleResourceList& list) {
    return ModuleResourceCursor(list, list.nextId(-1));
}

bool ModuleResourceCursor::isValid() const { return current.id != -1 && !list_->closing(); }

void ModuleResourceCursor::next() {
    if (current.id != -1) current.id = list_->nextId(current.id);
}

ModuleResourceRef* ModuleResourceList::cached(int32_t id) const {
    auto& slot = refs_[id];
    if (!slot) {
        slot = std::make_unique<ModuleResourceRef>(tables(), kindCode_, id);
        slot->list = const_cast<ModuleResourceList*>(this);
        attachRegistry(slot->listeners, const_cast<ModuleResourceList*>(this)->listeners(), kRegistryModeChange);
    }
    return slot.get();
}

ResourceObject* ModuleResourceList::resourceAtIndex(int32_t index) const {
    if (index < 0) return nullptr;
    const std::vector<int32_t> ids = moduleIds();
    if (static_cast<size_t>(index) >= ids.size()) return nullptr;
    return cached(ids[static_cast<size_t>(index)]);
}

int32_t ModuleResourceList::resourceIndexOfId(int32_t id) const {
    const std::vector<int32_t> ids = moduleIds();
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return static_cast<int32_t>(i);
    return -1;
}

ModuleResourceRef* ModuleResourceList::refOfId(int32_t id) const {
    if (id == -1 || resourceIndexOfId(id) < 0) return nullptr;
    return cached(id);
}

void ModuleResourceList::insertEntry(ResourceObject* entry) {
    std::unique_ptr<ResourceObject> owned(entry);
    if (auto* ref = dynamic_cast<ModuleResourceRef*>(entry)) {
        owned.release();
        refs_[ref->id].reset(ref);
    }
}

ResourceObject* ModuleResourceList::makeFromRawRecord(const void* record) const {
    const auto triple = readRecord<ModuleResourceTriple>(static_cast<const uint8_t*>(record), false);
    return new ModuleResourceRef(ObjectFromRefAs<ResourceTables>(triple.tables), triple.kind, triple.id);
}

int32_t ModuleResourceList::addReference(std::unique_ptr<ModuleResourceRef> made, int32_t requestedId, int32_t* out) {
    if (out) *out = end();
    if (made->kindCode() != kindCode_ || !mayAdd()) return kResourceRefused;
    int32_t id = idAllocator().assignId(made->name(), requestedId, *this);
    // The pool knows only the ids the program gave; skip those the module already holds.
    const std::vector<int32_t> held = moduleIds();
    const std::set<int32_t> taken(held.begin(), held.end());
    while (id != -1 && taken.count(id)) id = idAllocator().assignId(std::string(), -1, *this);
    if (id == -1) return kResourceNoId;
    ModuleResourceMessage block;
    block.kind = kindCode_;
    block.tables = ObjectRefOf(tables());
    block.id = static_cast<int32_t>(ObjectRefOf(made->owner()));
    block.word24 = static_cast<uint32_t>(made->id);
    block.word28 = static_cast<uint32_t>(id);
    sendModuleResourceMessage(kindCode_, kModuleResourceMayAddMessage, &block);
    if (block.answer != 0) {
        idAllocator().release(id);
        return kResourceModuleRefused;
    }
    tellHandlers([&](ResourceListHandler* h) { h->added(*this, id); });
    if (tables()) tables()->setChangeState(kTablesChanged);
    if (out) *out = resourceIndexOfId(id);
    return kResourceDone;
}

int32_t ModuleResourceList::addResource(const ResourceObject& source, int32_t requestedId, int32_t* out) {
    const auto* ref = dynamic_cast<const ModuleResourceRef*>(&source);
    if (!ref) {
        if (out) *out = end();
        return kResourceRefused;
    }
    return addReference(std::make_unique<ModuleResourceRef>(*ref), requestedId, out);
}

int32_t ModuleResourceList::addRawRecord(const void* record, int32_t requestedId, int32_t* out) {
    std::unique_ptr<ModuleResourceRef> made(static_cast<ModuleResourceRef*>(makeFromRawRecord(record)));
    return addReference(std::move(made), requestedId, out);
}

int32_t ModuleResourceList::removeModuleResource(int32_t id, int32_t replacementId) {
    ModuleResourceRef* ref = refOfId(id);
    if (!ref) return kResourceDone;
    if (!mayRemove(*ref)) return kResourceRefused;
    if (replacementId == -1) replacementId = 0;
    tellHandlers([&](ResourceListHandler* h) { h->willRemove(*this, id, replacementId); });
    ModuleResourceMessage block;
    block.kind = kindCode_;
    block.tables = ObjectRefOf(tables());
    block.id = id;
    block.word24 = static_cast<uint32_t>(replacementId);
    sendModuleResourceMessage(kindCode_, kModuleResourceRemoveMessage, &block);
    if (block.answer != 0) return kResourceModuleRefused;
    idAllocator().release(id);
    refs_.erase(id);
    if (countHookHandlers(kResourceRemovedHook) > 0) {
        ResourceRemovedBlock removed;
        removed.tables = ObjectRefOf(tables());
        removed.kind = hookKind();
        removed.removedId = id;
        removed.replacementId = replacementId;
        callHookHandlers(kHookAllModules, kResourceRemovedHook, &removed, 0, nullptr);
    }
    tellHandlers([&](ResourceListHandler* h) { h->removed(*this, id, replacementId); });
    if (tables()) tables()->setChangeState(kTablesChanged);
    return kResourceDone;
}

int32_t ModuleResourceList::storeModuleResource(int32_t id, const ModuleResourceRef& source) {
    ModuleResourceRef* ref = refOfId(id);
    if (!ref) return kResourceModuleRefused;
    if (!mayChangeRecord(*ref)) return kResourceRefused;
    tellHandlers([&](ResourceListHandler* h) { h->willChange(*this, id, &source, 1); });
    ModuleResourceMessage block;
    block.kind = kindCode_;
    block.tables = ObjectRefOf(source.owner());
    block.id = static_cast<int32_t>(ObjectRefOf(tables()));
    block.word24 = static_cast<uint32_t>(source.id);
    block.word28 = static_cast<uint32_t>(id);
    sendModuleResourceMessage(kindCode_, kModuleResourceStoreMessage, &block);
    tellHandlers([&](ResourceListHandler* h) { h->changed(*this, id, 1); });
    if (tables()) tables()->setChangeState(kTablesChanged);
    return kResourceDone;
}

void ModuleResourceList::saveModuleDefaults() {
    ModuleResourceMessage block;
    block.kind = kindCode_;
    block.tables = ObjectRefOf(tables());
    sendModuleResourceMessage(kindCode_, kModuleResourceSaveDefaultsMessage, &block);
}

std::unique_ptr<ModuleResourceRef> moduleResourceCopy(ResourceTables* tables, int32_t id, int32_t kind) {
    auto* list = tables ? static_cast<ModuleResourceList*>(tables->registeredListOfKind(kind)) : nullptr;
    const ModuleResourceRef* held = list ? list->refOfId(id) : nullptr;
    return held ? std::make_unique<ModuleResourceRef>(*held) : nullptr;
}

bool syncModuleResourceCopy(ModuleResourceRef& copy) {
    ModuleResourceMessage block = copy.messageBlock();
    Handle stored = HandleNew(0);
    block.word24 = stored.ref();
    sendModuleResourceMessage(copy.kindCode(), kModuleResourceReadDataMessage, &block);
    const bool supplied = (block.word28 & 0xFF) != 0 && stored && HandleSize(stored) > 0;
    bool read = false;
    if (supplied) {
        // The module's bytes are outside input: a short handle leaves the copy as it was.
        const ModuleResourceRef before(copy);
        try {
            HandleStream stream(stored, true);
            copy.readRecordFromStream(stream);
            read = true;
        } catch (const FileError&) {
            copy.id = before.id;
        }
    }
    if (!read) {
        if (!supplied) HandleDispose(stored);
        HandleStream out(64, HandleStream::kDefaultGrowthStep);
        copy.writeRecordToStream(out);
        Handle data = out.fitHandleToData();
        ModuleResourceMessage hand = copy.messageBlock();
        hand.word24 = data.ref();
        sendModuleResourceMessage(copy.kindCode(), kModuleResourceHandDataMessage, &hand);
        HandleDispose(data);
    }
    auto* list = copy.owner() ? static_cast<ModuleResourceList*>(copy.owner()->registeredListOfKind(copy.kindCode())) : nullptr;
    if (!list || !list->refOfId(copy.id) || copy.kindCode() != list->kind()) return false;
    copy.list = list;
    return attachRegistry(copy.listeners, list->listeners(), kRegistryModeChange);
}

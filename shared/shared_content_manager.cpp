#include "shared/shared_content_manager.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "attributes/attribute.h"
#include "attributes/attribute_dispatcher.h"
#include "attributes/attribute_map.h"
#include "attributes/attribute_registry.h"
#include "document/project_object.h"
#include "resources/id_pool.h"
#include "toolbox/api_error.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "resources/listener_registry.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_undo.h"
#include "shared/shared_kind_registry.h"
#include "undo/undo_stack.h"

namespace {

// No undo group is open: a record made now is pushed and its group ended.
// The link kind of an item's registry under the project's.
constexpr int32_t kItemRegistryLink = 2;

bool noGroupOpen() { return undoNesting == 0; }

bool undoOrRedoRunning() { return undoState() > 0; }

void pushAndEnd(UndoRecord* record) {
    if (!record) return;
    pushUndoRecord(record);
    endUndoGroup();
}

// The kinds of the two base attribute sets, in the order their lists are built: every
// record kind but 5 and 20, and every text-box kind.
constexpr ValueKind kItemSetKinds[] = {0, 1, 6, 2, 7, 3, 4, 8, 18, 9, 10, 12, 19, 14, 15, 16, 17, 13, 11};
constexpr ValueKind kTextSetKinds[] = {23, 24, 21, 22, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

AttributeDispatcher* dispatcherOf(ProjectObject* project, SetFamily family) {
    if (!project) return nullptr;
    return family == SetFamily::record ? project->model.dispatcher1 : project->model.dispatcher2;
}

// A list of one default attribute (the kind's field applier) of each of the family's
// kinds, registered with use count 1; throws when memory or ids run out.
int32_t registerBaseSet(AttributeDispatcher& dispatcher, SetFamily family) {
    AttributeMap list(dispatcher.prototypeSource);
    auto add = [&](ValueKind kind) {
        std::unique_ptr<ItemFieldApplier> attribute(makeItemFieldApplier(kind));
        if (!attribute || !list.addClone(*attribute)) throw std::bad_alloc();
    };
    if (family == SetFamily::record)
        for (ValueKind kind : kItemSetKinds) add(kind);
    else
        for (ValueKind kind : kTextSetKinds) add(kind);
    return dispatcher.attributeMaps.registerAttributeMap(list);
}

// One use of the set fewer in the family's registry; false for an id it does not hold.
bool releaseBaseSet(ProjectObject* project, SetFamily family, int32_t id) {
    if (id == -1) return true;
    AttributeDispatcher* dispatcher = dispatcherOf(project, family);
    return dispatcher && dispatcher->attributeMaps.release(id);
}

[[noreturn]] void throwSetNotRegistered(int32_t line = __builtin_LINE()) {
    static const char kSource[] = "shared_content_manager.cpp";
    throw ApiError(kSharedSetNotRegistered, kSource, line, nullptr);
}

}  // namespace

// A project whose registries cannot take the two sets gets no manager: the failure
// (std::bad_alloc, or IdPoolEmpty when a registry has no id left) goes to the caller.
SharedContentManager::SharedContentManager(ProjectObject* project) : project_(project) {
    if (dispatcherOf(project_, SetFamily::record) && dispatcherOf(project_, SetFamily::textBox))
        registerBaseSets();
    hookModel();
}

SharedContentManager::~SharedContentManager() {
    try {
        clear();
    } catch (const ApiError&) {
        // A base set its registry no longer holds has nothing left to release.
    }
    unhookModel();
    const std::set<SharedContentObserver*> copy = observers_;
    observers_.clear();
    for (SharedContentObserver* o : copy) o->managerClosing();
}

// A stored item's registry lies under the project's: the project's lock holds for it.
void SharedContentManager::chainListeners(SharedContentItem* item) {
    if (project_) attachRegistry(item->listeners, project_->registry, kItemRegistryLink);
}

void SharedContentManager::unchainListeners(SharedContentItem* item) {
    if (project_) detachRegistry(item->listeners, project_->registry);
}

void SharedContentManager::hookModel() {
    if (project_) project_->model.baseSets = this;
}

void SharedContentManager::unhookModel() {
    if (project_ && project_->model.baseSets == this) project_->model.baseSets = nullptr;
}

void SharedContentManager::bindProject(ProjectObject* project) {
    if (project == project_) return;
    const bool hadSets = itemSet_ != -1;
    if (hadSets) {
        releaseBaseSet(project_, SetFamily::record, itemSet_);
        releaseBaseSet(project_, SetFamily::textBox, textSet_);
        itemSet_ = textSet_ = -1;
    }
    unhookModel();
    project_ = project;
    hookModel();
    if (hadSets) registerAttributeSets();
}

void SharedContentManager::unbindProject() {
    releaseBaseSet(project_, SetFamily::record, itemSet_);
    releaseBaseSet(project_, SetFamily::textBox, textSet_);
    itemSet_ = textSet_ = -1;
    unhookModel();
    project_ = nullptr;
}

void SharedContentManager::registerBaseSets() {
    AttributeDispatcher* records = dispatcherOf(project_, SetFamily::record);
    AttributeDispatcher* texts = dispatcherOf(project_, SetFamily::textBox);
    const int32_t item = registerBaseSet(*records, SetFamily::record);
    try {
        textSet_ = registerBaseSet(*texts, SetFamily::textBox);
    } catch (...) {
        records->attributeMaps.release(item);
        throw;
    }
    itemSet_ = item;
}

bool SharedContentManager::registerAttributeSets() {
    if (itemSet_ != -1) return true;
    if (!dispatcherOf(project_, SetFamily::record) || !dispatcherOf(project_, SetFamily::textBox)) return false;
    try {
        registerBaseSets();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const IdPoolEmpty&) {
    }
    return false;
}

int32_t SharedContentManager::baseSetOf(SetFamily family) const noexcept {
    return family == SetFamily::record ? itemSet_ : textSet_;
}

// A read document's dispatcher replaced the registry, and the set with it: the set is
// registered in the new one. Should that fail, the other set goes too.
void SharedContentManager::dispatcherReplaced(SetFamily family) noexcept {
    if (itemSet_ == -1) return;
    const bool record = family == SetFamily::record;
    int32_t& replaced = record ? itemSet_ : textSet_;
    int32_t& other = record ? textSet_ : itemSet_;
    const SetFamily otherFamily = record ? SetFamily::textBox : SetFamily::record;
    replaced = -1;
    if (AttributeDispatcher* dispatcher = dispatcherOf(project_, family)) try {
            replaced = registerBaseSet(*dispatcher, family);
            return;
        } catch (const std::bad_alloc&) {
        } catch (const IdPoolEmpty&) {
        }
    try {
        releaseBaseSet(project_, otherFamily, other);
    } catch (const std::bad_alloc&) {
        // Its id could not go back to the pool: the set stays behind, unused.
    }
    other = -1;
}

bool SharedContentManager::locked() const { return project_ && !project_->isProjectFree(); }

void SharedContentManager::setChanged(bool flag) {
    if ((changeState.changed() != 0) == flag) return;
    changeState.setChanged(flag ? kStateEdited : kStateClean);
    for (SharedContentChangeListener* l : std::set<SharedContentChangeListener*>(changeListeners_))
        l->changedStateSet(flag);
}

void SharedContentManager::markProjectChanged() {
    if (project_) project_->setProjectModifiedState(kStateEdited);
}

std::set<int32_t> SharedContentManager::ids() const {
    std::set<int32_t> out;
    for (const auto& [id, item] : itemsById_) out.insert(id);
    return out;
}

void SharedContentManager::takeOwnOrNewId(SharedContentItem* item) {
    if (item->id >= 0 && idPool_.isFree(item->id)) item->id = idPool_.reserve(item->id);
    else item->id = idPool_.allocate();
}

int32_t SharedContentManager::useCount(const SharedContentItem* item) const {
    auto it = items_.find(const_cast<SharedContentItem*>(item));
    return it == items_.end() ? 0 : it->second;
}

SharedContentItem* SharedContentManager::insertItem(SharedContentItem* item, bool countUse, int32_t id) {
    if (!item) return nullptr;
    // A stored item counts once more, whether or not its content still matches itself
    // (a box whose member item went matches nothing).
    if (auto held = items_.find(item); held != items_.end()) {
        ++held->second;
        return item;
    }
    SharedContentItem* found = nullptr;
    if (findEquivalent(*item, &found)) {
        ++items_[found];
        return found;
    }
    SharedContentItem* stored = nullptr;
    const int16_t state = undoState();
    if (state > 0 && state <= kUndoRedoing) {
        // An object that an undo record kept alive comes back itself, with its id.
        if (countUse) item->prepareReinsert();
        stored = item;
        takeOwnOrNewId(stored);
    } else {
        // The id first: without one nothing is made. A requested id that is taken or
        // out of range is refused (IdNotFree, IdOutOfRange), never replaced.
        const int32_t newId = id == -1 ? idPool_.allocate() : idPool_.reserve(id);
        try {
            stored = item->clone().release();
        } catch (...) {
            idPool_.release(newId);
            throw;
        }
        stored->id = newId;
    }
    stored->attachedToManager();
    items_[stored] = 1;
    itemsById_[stored->id] = stored;
    chainListeners(stored);
    markProjectChanged();
    if (stored->hasContentItem() && item->contentItem() && stored != item) {
        SharedContentItem* content = insertItem(item->contentItem(), false, -1);
        stored->setContentShared(true);
        stored->setContentItem(content);
    } else if (stored == item && stored->contentItem() && holds(stored->contentItem())) {
        // A kept box whose content item stayed stored (others use it) counts its use again.
        stored->contentItem()->keptOwners.erase(stored);
        ++items_[stored->contentItem()];
    } else if (stored == item && stored->contentItem()) {
        // A kept box brings its kept content item back with it.
        SharedContentItem* content = stored->contentItem();
        takeOwnOrNewId(content);
        content->attachedToManager();
        items_[content] = 1;
        itemsById_[content->id] = content;
        chainListeners(content);
        stored->setContentShared(true);
    }
    return stored;
}

SharedContentItem* SharedContentManager::addItem(SharedContentItem* item, int32_t id) {
    if (locked() || !item) return nullptr;
    SharedContentItem* stored = insertItem(item, true, id);
    if (noGroupOpen() && !undoOrRedoRunning()) {
        pushAndEnd(makeSharedContentUndoRecord(stored->typeCode(), this, stored, false));
    }
    tell([&](SharedContentObserver* o) { o->itemAdded(stored); });
    return stored;
}

int16_t SharedContentManager::detach(SharedContentItem* item, bool recordIt, bool recursive,
                                     std::vector<std::unique_ptr<SharedContentItem>>& deleteAfter) {
    auto it = items_.find(item);
    if (it == items_.end()) return kSharedNotHeld;
    if (recursive) {
        const std::vector<SharedContentItem*> members(item->membersBegin(), item->membersEnd());
        for (SharedContentItem* m : members) detach(m, false, false, deleteAfter);
    }
    if (SharedContentItem* content = item->contentItem(); content && holds(content) && useCount(item) <= 1) {
        if (const int16_t err = detach(content, false, true, deleteAfter)) return err;
    }
    if (it->second > 1) {
        if (noGroupOpen() && recordIt && !undoOrRedoRunning())
            pushAndEnd(makeSharedContentUndoRecord(item->typeCode(), this, item, true));
        --it->second;
        markProjectChanged();
        return 0;
    }
    // The last use.
    if (countHookHandlers(kHookSharedItemLeaving) > 0) {
        LentObjectRef ref(item);
        SharedItemLeavingBlock block{};
        block.item = ref.ref();
        block.projectId = project_ ? project_->projectId : -1;
        block.recordIt = recordIt ? 1 : 0;
        callHookHandlers(kHookAllModules, kHookSharedItemLeaving, &block, 0, nullptr);
    }
    UndoRecord* record = nullptr;
    const bool running = undoOrRedoRunning();
    const bool grouped = !noGroupOpen();
    if (!grouped && recordIt && !running) record = makeSharedContentUndoRecord(item->typeCode(), this, item, true);
    if (!running && recordIt) item->unshareAll();
    item->detachedFromManager();
    unchainListeners(item);
    items_.erase(it);
    itemsById_.erase(item->id);
    idPool_.release(item->id);
    // A content item that left with the box belongs to the box again; one that stays
    // stored knows the box while a record keeps it.
    SharedContentItem* content = item->contentItem();
    if (content && !holds(content)) item->setContentShared(false);
    else if (content) content->keptOwners.insert(item);
    if (record) {
        item->keepAlive();
        pushAndEnd(record);
    } else if (running) {
        // The record that undoes or redoes the step keeps the item.
        if (recordIt) item->keepAlive();
    } else if (recordIt && !running) {
        // Nobody keeps the item: it goes, with the content item it owns again, once the
        // observers have seen it as it was. A box a record keeps out of the manager
        // shows a copy of its own from then on, which comes back with it.
        const std::set<SharedContentItem*> owners = item->keptOwners;
        for (SharedContentItem* owner : owners) {
            std::unique_ptr<SharedContentItem> copy = item->clone();
            copy->id = item->id;
            owner->setContentItem(copy.release());
            owner->setContentShared(false);
            owner->keepAlive();
        }
        deleteAfter.emplace_back(item);
    }
    markProjectChanged();
    return 0;
}

int16_t SharedContentManager::detachItem(SharedContentItem* item, bool recordIt, bool recursive) {
    std::vector<std::unique_ptr<SharedContentItem>> deleteAfter;
    return detach(item, recordIt, recursive, deleteAfter);
}

int16_t SharedContentManager::removeItem(SharedContentItem* item) {
    if (locked()) return kSharedLocked;
    if (!holds(item)) return kSharedNotHeld;
    // The box would be left pointing at an item that went.
    if (useCount(item) <= 1 && findOwnerOf(item)) return kSharedHeldByBox;
    std::vector<std::unique_ptr<SharedContentItem>> deleteAfter;
    beginUndoAction(kSharedRemoveKind, 0);
    int16_t result = 0;
    {
        UndoStateGuard keep(undoState(), true);
        result = detach(item, true, true, deleteAfter);
    }
    endUndoAction();
    // The observers see the item while it lives; it goes after.
    tell([&](SharedContentObserver* o) { o->itemRemoved(item); });
    deleteAfter.clear();
    return result;
}

void SharedContentManager::clear() {
    std::vector<SharedContentItem*> all;
    for (auto& [item, count] : items_) {
        unchainListeners(item);
        all.push_back(item);
    }
    items_.clear();
    itemsById_.clear();
    idPool_.reset();
    // Box items first let go of their content items, which are stored on their own.
    for (SharedContentItem* item : all)
        if (item->contentShared()) item->setContentItem(nullptr);
    for (SharedContentItem* item : all) delete item;
    const int32_t item = itemSet_;
    const int32_t text = textSet_;
    itemSet_ = textSet_ = -1;
    const bool itemHeld = releaseBaseSet(project_, SetFamily::record, item);
    const bool textHeld = releaseBaseSet(project_, SetFamily::textBox, text);
    if (!itemHeld || !textHeld) throwSetNotRegistered();
}

void SharedContentManager::enterReadItem(std::unique_ptr<SharedContentItem> item, int32_t count) {
    const int32_t id = idPool_.reserve(item->id);
    try {
        items_[item.get()] = count;
        itemsById_[id] = item.get();
    } catch (...) {
        items_.erase(item.get());
        idPool_.release(id);
        throw;
    }
    SharedContentItem* stored = item.release();
    stored->attachedToManager();
    chainListeners(stored);
}

bool SharedContentManager::findEquivalent(const SharedContentItem& item, SharedContentItem** found) const {
    for (const auto& [stored, count] : items_)
        if (stored->typeCode() == item.typeCode() && stored->equivalent(item)) {
            if (found) *found = stored;
            return true;
        }
    return false;
}

bool SharedContentManager::findItemUsing(const ItemObject* pageItem, SharedContentItem** found) const {
    if (items_.empty() || !pageItem) return false;
    for (const auto& [stored, count] : items_)
        if (stored->uses(pageItem)) {
            if (found) *found = stored;
            return true;
        }
    return false;
}

std::vector<SharedContentItem*> SharedContentManager::collectUsers(const ItemObject* pageItem) const {
    std::vector<SharedContentItem*> out;
    if (!pageItem) return out;
    for (const auto& [stored, count] : items_)
        if (stored->uses(pageItem)) out.push_back(stored);
    return out;
}

bool SharedContentManager::findByName(const String& name, SharedContentItem** found) const {
    for (const auto& [stored, count] : items_)
        if (stored->name.view() == name.view()) {
            if (found) *found = stored;
            return true;
        }
    return false;
}

SharedContentItem* SharedContentManager::findOwnerOf(const SharedContentItem* content) const {
    if (!content) return nullptr;
    for (const auto& [stored, count] : items_)
        if (stored->contentItem() == content) return stored;
    return nullptr;
}

bool SharedContentManager::mayRemove(const SharedContentItem* item, bool interactive) const {
    if (findOwnerOf(item)) return false;
    if (countHookHandlers(kHookMayRemoveSharedItem) == 0) return true;
    LentObjectRef ref(item);
    SharedItemRemovalQuestion block{};
    block.item = ref.ref();
    block.interactive = interactive ? 1 : 0;
    block.projectId = project_ ? project_->projectId : -1;
    callHookHandlers(kHookAllModules, kHookMayRemoveSharedItem, &block, 0, nullptr);
    return block.answer != 1;
}

SharedContentItem* SharedContentManager::findById(int32_t id) const {
    auto it = itemsById_.find(id);
    return it == itemsById_.end() ? nullptr : it->second;
}

int16_t SharedContentManager::rename(SharedContentItem* item, const String& name) {
    if (locked()) return kSharedLocked;
    if (!holds(item)) return kSharedNotHeld;
    if (findByName(name, nullptr)) return kSharedNameInUse;
    if (name.size() > kMaxSharedNameLength) return kSharedNameTooLong;
    const String oldName(item->name.view());
    if (!undoOrRedoRunning() && noGroupOpen()) {
        UndoRecord* record = new SharedRenameRecord(this, item);
        pushUndoRecord(record);
        item->name.assign(name.view());
        endUndoGroup();
    } else {
        item->name.assign(name.view());
    }
    tell([&](SharedContentObserver* o) { o->itemRenamed(item, oldName); });
    markProjectChanged();
    return 0;
}

void SharedContentManager::makeUniqueName(const String& base, StringBuffer& out) const {
    out.assign(base.view());
    if (!findByName(String(out.view()), nullptr)) return;
    // The stem is the base without its trailing number; the number counts on from it.
    std::string stem(base.view());
    size_t digits = stem.size();
    while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
    int32_t n = 1;
    if (digits < stem.size() && stem.size() - digits <= 4) n = std::stoi(stem.substr(digits));
    stem.resize(digits);
    do {
        ++n;
        std::string name = stem + std::to_string(n);
        if (name.size() > 256) name = stem.substr(0, 256 - std::to_string(n).size()) + std::to_string(n);
        out.assign(name);
    } while (n < 0xFFFF && findByName(String(out.view()), nullptr));
}

void SharedContentManager::makeKindName(int32_t kind, String& out) const {
    const String base = sharedKindRegistry().kindName(kind);
    out = base;
    const size_t stored = items_.size();
    for (size_t i = 1; i <= stored && findByName(out, nullptr); ++i) {
        std::string name = std::string(base.view()) + std::to_string(i + 1);
        if (name.size() > 256) name.resize(256);
        out = String(name);
    }
}

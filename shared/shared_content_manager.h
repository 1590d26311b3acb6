// The store of a project's shared content: the shared items with their use counts and
// project-wide ids, found by content, name and the page items that use them. Additions,
// removals and renames are recorded for undo and told to the observers. The project owns
// it and stores its block in the project's document file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "document/document_model.h"
#include "document/modified_history.h"
#include "resources/id_pool.h"
#include "toolbox/text_string.h"

class ItemObject;
class ProjectObject;
class SharedContentItem;
class TypedStream;
class SharedDocumentSource;

// Told of the manager's changes; observers register themselves.
class SharedContentObserver {
public:
    virtual ~SharedContentObserver() = default;
    virtual void managerClosing() {}
    virtual void itemAdded(SharedContentItem*) {}
    virtual void itemRemoved(SharedContentItem*) {}
    virtual void itemRenamed(SharedContentItem*, const String& oldName) {}
};

// Told when the changed flag flips.
class SharedContentChangeListener {
public:
    virtual ~SharedContentChangeListener() = default;
    virtual void changedStateSet(bool changed) = 0;
};

// Hooks to all modules: 939 before the last use of an item goes, 671 asking whether an
// item may be removed (a handler sets the answer byte to 1 to refuse).
constexpr int16_t kHookSharedItemLeaving = 939;
constexpr int16_t kHookMayRemoveSharedItem = 671;
#pragma pack(push, 1)
struct SharedItemLeavingBlock {
    uint8_t zero[8];
    uint32_t item;  // object reference
    int32_t projectId;
    uint8_t recordIt;
    uint8_t fill[7];
};
struct SharedItemRemovalQuestion {
    uint8_t zero[8];
    uint32_t item;  // object reference
    uint8_t fill[4];
    uint8_t answer;
    uint8_t interactive;
    uint8_t fill2[2];
    int32_t projectId;
};
#pragma pack(pop)
static_assert(sizeof(SharedItemLeavingBlock) == 24);
static_assert(offsetof(SharedItemLeavingBlock, recordIt) == 16);
static_assert(sizeof(SharedItemRemovalQuestion) == 24);
static_assert(offsetof(SharedItemRemovalQuestion, answer) == 16);
static_assert(offsetof(SharedItemRemovalQuestion, projectId) == 20);

// Results of the changing operations.
constexpr int16_t kSharedNotHeld = 4;
constexpr int16_t kSharedNameInUse = 5;
constexpr int16_t kSharedHeldByBox = 12;
constexpr int16_t kSharedLocked = 13;
constexpr int16_t kSharedNameTooLong = -50;
constexpr size_t kMaxSharedNameLength = 256;
// The undo kinds of the manager's records.
constexpr int16_t kSharedAddKind = 43;
constexpr int16_t kSharedRemoveKind = 44;
constexpr int16_t kSharedRenameKind = 45;
// Ids run from 0 to this bound.
constexpr int32_t kMaxSharedItemId = 0x7FFFFFFE;
// Releasing a base attribute set that its registry does not hold.
constexpr int32_t kSharedSetNotRegistered = 958;

class SharedContentManager : private ModelBaseSets {
public:
    // Registers the two base attribute sets in the project's registries; throws
    // std::bad_alloc or IdPoolEmpty, leaving the registries as they were, when it cannot.
    explicit SharedContentManager(ProjectObject* project);
    ~SharedContentManager() override;
    SharedContentManager(const SharedContentManager&) = delete;
    SharedContentManager& operator=(const SharedContentManager&) = delete;

    // The changed flag and the states saved for the project's save points.
    ChangeState changeState;
    void setChanged(bool flag);
    int32_t restoreChangedState(int32_t token) { return changeState.restore(token); }
    void addChangeListener(SharedContentChangeListener* listener) { changeListeners_.insert(listener); }
    void removeChangeListener(SharedContentChangeListener* listener) { changeListeners_.erase(listener); }

    // A manager moved to another project takes its base sets along.
    void bindProject(ProjectObject* project);
    // The project is going: its registries, and the base sets in them, go with it.
    void unbindProject();
    ProjectObject* project() const { return project_; }

    // Stores a clone of the item (or, during undo and redo, the object itself) unless an
    // equivalent item is stored: then its count grows. id -1 takes a new one.
    SharedContentItem* insertItem(SharedContentItem* item, bool countUse, int32_t id);
    // insertItem with undo and the observers told; null when the project is locked.
    SharedContentItem* addItem(SharedContentItem* item, int32_t id = -1);
    // Lowers the count of the item or lets it go: 0, or 4 for an item not stored.
    int16_t detachItem(SharedContentItem* item, bool recordIt, bool recursive);
    // detachItem inside undo action 44 with the observers told: 0, 4, 13 (locked), or 12
    // for the last use of a content item that a stored box shows (it goes with the box).
    int16_t removeItem(SharedContentItem* item);
    // Deletes every item without undo and without telling anyone, and releases the two
    // base attribute sets (ApiError 958 for one its registry does not hold).
    void clear();

    // The base attribute sets in the project's record and text-box registries: one
    // default attribute of each of their kinds. Both -1 or both registered.
    int32_t itemAttributeSet() const { return itemSet_; }
    int32_t textAttributeSet() const { return textSet_; }
    // Registers both when neither is; false, leaving both -1, when the project has no
    // registries or memory or ids run out.
    bool registerAttributeSets();

    bool findEquivalent(const SharedContentItem& item, SharedContentItem** found) const;
    bool findItemUsing(const ItemObject* pageItem, SharedContentItem** found) const;
    bool findByName(const String& name, SharedContentItem** found) const;
    SharedContentItem* findOwnerOf(const SharedContentItem* content) const;
    SharedContentItem* findById(int32_t id) const;
    // The shared items that use the page item.
    std::vector<SharedContentItem*> collectUsers(const ItemObject* pageItem) const;
    // Whether a page item uses shared content (the project's test).
    bool holdsEntryFor(const ItemObject* pageItem) const { return findItemUsing(pageItem, nullptr); }

    // 0, 5 for a name in use (its own included), 13 when locked, -50 for a name longer
    // than an item holds.
    int16_t rename(SharedContentItem* item, const String& name);
    void makeUniqueName(const String& base, StringBuffer& out) const;
    void makeKindName(int32_t kind, String& out) const;
    // False for an item inside a box item, or when a module refuses (hook 671).
    bool mayRemove(const SharedContentItem* item, bool interactive) const;

    void addObserver(SharedContentObserver* observer) { observers_.insert(observer); }
    void removeObserver(SharedContentObserver* observer) { observers_.erase(observer); }

    // The stored items in key order, with their counts.
    const std::map<SharedContentItem*, int32_t>& items() const { return items_; }
    int32_t useCount(const SharedContentItem* item) const;
    bool holds(const SharedContentItem* item) const { return items_.count(const_cast<SharedContentItem*>(item)) != 0; }
    // The ids in use, and the pool of the free ones.
    std::set<int32_t> ids() const;
    const SignedIdPool& idPool() const { return idPool_; }
    // The stored form's reader: the item is entered as read, with its count. Its id is
    // reserved first: IdNotFree for an id in use, IdOutOfRange beyond the ids' range, and
    // then nothing is entered.
    void enterReadItem(std::unique_ptr<SharedContentItem> item, int32_t count);
    bool locked() const;

private:
    int32_t baseSetOf(SetFamily family) const noexcept override;
    void dispatcherReplaced(SetFamily family) noexcept override;
    void hookModel();
    void unhookModel();
    // Both sets registered, or neither and the failure thrown.
    void registerBaseSets();

    int16_t detach(SharedContentItem* item, bool recordIt, bool recursive,
                   std::vector<std::unique_ptr<SharedContentItem>>& deleteAfter);
    // Keeps the item's own id when it is still free, else gives it a new one.
    void takeOwnOrNewId(SharedContentItem* item);
    void chainListeners(SharedContentItem* item);
    void unchainListeners(SharedContentItem* item);
    void markProjectChanged();
    template <class F>
    void tell(F f) {
        // An observer may leave while it is told.
        const std::set<SharedContentObserver*> copy = observers_;
        for (SharedContentObserver* o : copy)
            if (observers_.count(o)) f(o);
    }

    ProjectObject* project_;
    int32_t itemSet_ = -1;
    int32_t textSet_ = -1;
    std::map<SharedContentItem*, int32_t> items_;
    std::map<int32_t, SharedContentItem*> itemsById_;
    SignedIdPool idPool_{0, kMaxSharedItemId};
    std::set<SharedContentObserver*> observers_;
    std::set<SharedContentChangeListener*> changeListeners_;
};

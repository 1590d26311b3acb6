/*
 * Lets add-on modules enumerate, place, rename and query the shared items of a project, and works
 * out for the interface what a page item may do with sharing. A page item leads through
 * projectOfItem to its project's SharedContentManager, whose ordered map of items the enumerating
 * functions walk. Functions that open an ApiCall leave their failure code in the error pair, while
 * sharePageItem returns a bare code, and askUsersChange and sharingStateOf put the pair back after
 * calling such functions. Questions to modules travel as packed blocks with lent object
 * references, and the answer byte is read once the hook call returns.
 */
#include "shared/shared_module_entries.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "attributes/attribute_dispatcher.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "shared/shared_item_queries.h"
#include "shared/shared_kind_registry.h"
#include "text/editing/text_box_chains.h"
#include "text/stories/box_stories.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

// The item property flags that keep a page item's attributes as they are.
constexpr uint32_t kKeepsAttributes = 0x800 | 0x1000;
// This bit alone makes sharingStateOf answer false three times. It is also one of the two bits of
// kKeepsAttributes, so an item that carries it gets no change notice from sharePageItem either.
constexpr uint32_t kSkipsSharingTest = 0x800;

#pragma pack(push, 1)
// Modules read these blocks at fixed byte offsets, so packing, field order and the explicit fill
// bytes are a contract and must not shift. Here 8 + 4 + 4 + 4 + 4 + 1 + 3 gives the 28 bytes
// asserted below.
struct MayPlaceBlock {
    uint8_t zero[8];
    uint32_t item;
    uint32_t reference;
    Fixed vertical;
    Fixed horizontal;
    uint8_t answer;
    uint8_t fill[3];
};
struct UsePairBlock {
    uint8_t zero[8];
    uint32_t pageItem;
    uint32_t item;
};
// The answer byte has the opposite sense to the one in MayPlaceBlock: it starts at 0 and a module
// sets it to refuse. The list reference stands for the data of a handle that askUsersChange
// disposes of after the call, so a module must not keep it.
struct UsersChangeBlock {
    uint8_t zero[8];
    uint32_t item;
    int32_t count;
    uint32_t list;  // a pointer reference to `count` 4-byte page item references
    uint8_t interactive;
    uint8_t answer;
    uint8_t fill[2];
};
struct MaySharePageItemBlock {
    uint8_t zero[8];
    uint32_t pageItem;
    uint8_t answer;
    uint8_t fill[3];
};
#pragma pack(pop)
static_assert(sizeof(MayPlaceBlock) == 28);
static_assert(offsetof(UsersChangeBlock, answer) == 21);
static_assert(offsetof(MaySharePageItemBlock, answer) == 12);

// A stored item's 16-bit result as an error-pair code: any failure is "not possible".
int32_t apiCodeOfResult(int16_t result) { return result == 0 ? 0 : kApiStorageFailure; }

ProjectObject* projectOfId(int32_t id) {
    return id == -1 || !projectRegistry ? nullptr : projectRegistry->projectById(id);
}

// An item without a property record reads as 0, that is, with no flag set: sharePageItem then
// sends its change notice, and sharingStateOf goes on to its other tests.
uint32_t propertyWord(const ItemObject* item) {
    if (!item || !itemPropertyTable) return 0;
    const ItemPropertyRecord* r = itemPropertyRecord(itemPropertyIndex(item));
    return r ? r->firstWord : 0;
}

bool documentBusy(const ItemObject* item) {
    const DocumentRecord* document = documentOfItem(item);
    return document && document->lockRegistry.isLocked();
}

// The list is dereferenced only after the resize, because resizing may move the block. A list of 8
// bytes grows to 12 and the new reference goes to offset 8. When the resize fails the list is left
// as it was, and callers that count by HandleSize still get a number that fits its contents.
void appendRef(Handle list, const void* object) {
    const uint32_t ref = ObjectRefOf(object);
    const int32_t size = HandleSize(list);
    if (HandleResize(list, size + 4) != 0) return;
    std::memcpy(*list + size, &ref, 4);
}

}  // namespace

int32_t getProjectSharedContent(int32_t projectId, SharedContentManager** out) {
    ApiCall call;
    ProjectObject* project = projectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = project->projectSharedContent();
    return 0;
}

int32_t placeSharedItem(ItemObject* reference, SharedContentItem* item, const FixedPoint* point, ItemObject** out) {
    ApiCall call;
    if (out) *out = nullptr;
    if (!reference) return call.fail(kApiNoObject);
    if (!item) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument2);
    // The point is read whatever happens next: a missing one is an argument error.
    if (!point) return call.fail(kApiMissingArgument1);
    const Fixed v = point->v, h = point->h;
    if (documentBusy(reference)) return call.fail(kApiLocked);
    // The lent references live until the end of this block, so modules can resolve them only
    // during the call. The answer is preset to 1, so a module that leaves the byte alone agrees.
    if (countHookHandlers(kHookMayPlaceSharedItem) > 0) {
        LentObjectRef itemRef(item);
        LentObjectRef refRef(reference);
        MayPlaceBlock block{};
        block.item = itemRef.ref();
        block.reference = refRef.ref();
        block.vertical = v;
        block.horizontal = h;
        block.answer = 1;
        callHookHandlers(kHookAllModules, kHookMayPlaceSharedItem, &block, 0, nullptr);
        if (!block.answer) return call.fail(kShareRefused);
    }
    // This result stands when the item is of neither class, so an unknown class fails like any
    // other refused placement.
    int16_t result = kShareWrongItem;
    if (auto* box = dynamic_cast<SharedBoxItem*>(item)) result = box->placeAt(reference, v, h, out);
    else if (auto* module = dynamic_cast<ModuleSharedItem*>(item)) result = module->placeAt(reference, v, h, out);
    // Callers see one general failure code, while the item's own 16-bit result goes into the
    // second half of the error pair. The out pointer is nulled again, since placeAt may have
    // written to it before failing.
    const int32_t code = apiCodeOfResult(result);
    if (code) *out = nullptr;
    return code ? call.fail(code, result) : 0;
}

int32_t apiIsSharedItem(ItemObject* pageItem, uint8_t* out, SharedContentItem** found) {
    ApiCall call;
    if (found) *found = nullptr;
    if (!out) return call.fail(kApiOutOfRange);
    *out = 0;
    if (!pageItem) return call.fail(kApiNoObject);
    // The registry's test of the page item comes first, so an item that no kind accepts is
    // answered with 0 and success, without a look at its project or manager. A page item without a
    // project is likewise "not shared" and no error.
    if (!sharedKindRegistry().anyKindAccepts(pageItem)) return 0;
    ProjectObject* project = projectOfItem(pageItem);
    SharedContentManager* manager = project ? project->projectSharedContent() : nullptr;
    if (manager) *out = manager->findItemUsing(pageItem, found) ? 1 : 0;
    return 0;
}

namespace {
#pragma pack(push, 1)
struct DescriptionBlock {
    uint32_t zero[2];
    uint32_t item;  // object reference
    StringRef text; // out
};
#pragma pack(pop)
static_assert(sizeof(DescriptionBlock) == 16);
}  // namespace

// With a kind name "Text" and an own line "Intro" the result begins "Text - Intro". Text from hook
// 869 is joined on directly, so a module has to bring its own separator. The String it hands over
// belongs to this function from then on and is deleted after copying.
std::string sharedItemDescriptionText(const SharedContentItem& item) {
    SharedItemDescription d;
    item.describe(d);
    std::string text(sharedKindRegistry().kindName(d.kind).view());
    text += " - ";
    item.appendDescription(text);
    if (countHookHandlers(kHookSharedItemDescription) > 0) {
        LentObjectRef itemRef(const_cast<SharedContentItem*>(&item));
        DescriptionBlock block{};
        block.item = itemRef.ref();
        callHookHandlers(kHookAllModules, kHookSharedItemDescription, &block, 0, nullptr);
        // Only a String that still lives is taken and released; another word names nothing.
        if (const String* added = block.text ? String::fromRef(block.text) : nullptr) {
            text += added->view();
            delete added;
        }
    }
    return text;
}

int32_t getSharedBoxAttributeSet(ItemObject* pageItem, AttributeSetCore** out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = nullptr;
    if (!pageItem) return call.fail(kApiNoObject);
    ProjectObject* project = projectOfItem(pageItem);
    SharedContentManager* manager = project ? project->projectSharedContent() : nullptr;
    SharedContentItem* first = nullptr;
    // The kind test has to precede the static_cast below, which reads attributeSet without a check
    // of its own. Only the first shared item found for the page item counts: if that is no box,
    // the call fails.
    if (!manager || !manager->findItemUsing(pageItem, &first) || !first || !isBoxKind(*first))
        return call.fail(kApiNoObject);
    const int32_t set = static_cast<SharedBoxItem*>(first)->attributeSet;
    AttributeDispatcher* dispatcher = dispatcherOfItem(SetFamily::record, pageItem);
    // A negative set number means no set and must not reach the unsigned conversion, where -1
    // would turn into 4294967295.
    HandlerSet* found = dispatcher && set >= 0 ? dispatcher->handlerSetOfId(uint32_t(set)) : nullptr;
    if (!found) return call.fail(kApiNoObject);
    *out = &found->core;
    return 0;
}

// A caller walks all items by passing null first and then each answer in turn, until out comes
// back null; the end is reported with 0, not with an error. upper_bound looks for the first key
// beyond `after`, so `after` need not be in the map itself.
int32_t nextSharedItem(SharedContentManager* manager, SharedContentItem* after, SharedContentItem** out) {
    ApiCall call;
    if (!manager) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument1);
    const auto& items = manager->items();
    auto it = after ? items.upper_bound(after) : items.begin();
    *out = it == items.end() ? nullptr : it->first;
    return 0;
}

int32_t countSharedItems(SharedContentManager* manager, int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = 0;
    if (!manager) return call.fail(kApiNoObject);
    *out = static_cast<int32_t>(manager->items().size());
    return 0;
}

// Index 0 is the first item in the map's order, the order nextSharedItem follows as well. An index
// is good only until the map changes, and each call steps through the map from its start.
int32_t sharedItemAt(SharedContentManager* manager, int32_t index, SharedContentItem** out) {
    ApiCall call;
    if (!manager) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = nullptr;
    const auto& items = manager->items();
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return call.fail(kApiOutOfRange);
    *out = std::next(items.begin(), index)->first;
    return 0;
}

// Each call makes a new String and keeps no pointer to it, so releasing it falls to the caller.
int32_t getSharedItemName(SharedContentItem* item, StringRef* out) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = (new String(item->name.view()))->ref();
    return 0;
}

int32_t renameSharedItem(SharedContentManager* manager, SharedContentItem* item, StringRef name) {
    ApiCall call;
    if (!manager) return call.fail(kApiNoObject);
    if (!item || !manager->holds(item)) return call.fail(kApiOutOfRange);
    const String* text = String::fromRef(name);
    if (!text) return call.fail(kApiMissingArgument1);
    // The manager's result goes out as the error code itself, unlike placeSharedItem, which folds
    // every failure into one code.
    const int16_t result = manager->rename(item, *text);
    return result ? call.fail(result) : 0;
}

int32_t describeSharedItem(SharedContentItem* item, SharedItemDescription* out) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    item->describe(*out);
    return 0;
}

int32_t getSharedItemId(SharedContentItem* item, int32_t* out) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = item->id;
    return 0;
}

int32_t getSharedContentItem(SharedContentItem* item, SharedContentItem** out) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = item->contentItem();
    return 0;
}

int32_t getSharedItemUsers(SharedContentManager* manager, SharedContentItem* item, Handle list, int32_t* count) {
    ApiCall call;
    if (!manager) return call.fail(kApiNoObject);
    if (!item) return call.fail(kApiOutOfRange);
    if (!list) return call.fail(kApiMissingArgument1);
    if (!count) return call.fail(kApiMissingArgument2);
    const int32_t projectId = manager->project() ? manager->project()->projectId : -1;
    return listSharedItemUsers(projectId, item, list, count);
}

// References are added to what the list already holds, and count covers the whole handle. If a
// list arrives with 8 bytes and three users are appended by appendRef, count is (8 + 12) / 4 = 5.
// Pass an empty handle to get the number of users alone.
int32_t listSharedItemUsers(int32_t projectId, SharedContentItem* item, Handle list, int32_t* count) {
    ApiCall call;
    if (projectId == -1) return call.fail(kApiNoObject);
    if (!item) return call.fail(kApiOutOfRange);
    if (!list) return call.fail(kApiMissingArgument1);
    if (!count) return call.fail(kApiMissingArgument2);
    *count = 0;
    if (item->detached) return call.fail(kApiOutOfRange);
    // Module and box items gather their users in their own way. The remaining built-in kinds share
    // the pageItemUsers loop, and any other kind number is refused with count still 0.
    if (auto* module = dynamic_cast<ModuleSharedItem*>(item)) module->appendUsers(list);
    else if (auto* box = dynamic_cast<SharedBoxItem*>(item)) box->collectBoxUsers(list);
    else if (sharedKindOf(*item) >= 0 && sharedKindOf(*item) <= kSharedLastBuiltInKind)
        for (ItemObject* user : item->pageItemUsers()) appendRef(list, user);
    else return call.fail(kApiOutOfRange);
    *count = HandleSize(list) / 4;
    return 0;
}

int32_t pageItemUsesKind(ItemObject* pageItem, int32_t kind, int32_t subkind, uint8_t* out,
                         SharedContentItem** found) {
    ApiCall call;
    if (found) *found = nullptr;
    if (!out) return call.fail(kApiMissingArgument2);
    *out = 0;
    ProjectObject* project = pageItem ? projectOfItem(pageItem) : nullptr;
    if (!project || !project->projectSharedContent()) return call.fail(kApiNoObject);
    if (!sharedKindRegistry().isRegisteredKind(kind)) return call.fail(kApiOutOfRange);
    // The subkind matters for the box kinds alone, where 0, 1 and 2 are allowed; for other kinds
    // the value is passed on unchecked.
    if (kind >= kSharedTextBoxKind && kind <= kSharedNoContentBoxKind && (subkind < 0 || subkind > 2))
        return call.fail(kApiMissingArgument1);
    SharedContentItem* item = nullptr;
    *out = classifyPageItem(*project->projectSharedContent(), pageItem, kind, static_cast<uint32_t>(subkind), &item) == 1;
    if (found) *found = item;
    return 0;
}

int32_t setSharedItemModuleValue(SharedContentManager* manager, int32_t id, uint32_t owner, uint32_t value) {
    ApiCall call;
    if (!manager) return call.fail(kApiNoObject);
    // The cast yields null both for an id that finds nothing and for an item of a built-in class,
    // so the two cases report the same code.
    auto* item = id == -1 ? nullptr : dynamic_cast<ModuleSharedItem*>(manager->findById(id));
    if (!item) return call.fail(kApiOutOfRange);
    if (owner == 0) return call.fail(kApiMissingArgument1);
    if (!item->setModuleValue(owner, value)) return call.fail(kApiNoObject);
    return 0;
}

int32_t registerSharedKind(const SharedKindRegistration* record) {
    ApiCall call;
    if (!record || record->owner == 0) return call.fail(kApiNoObject);
    // A module's code never takes the place of a built-in kind (or of no kind).
    const auto code = static_cast<int32_t>(record->kindCode);
    // The code is compared as a signed number: 0xFFFFFFFF becomes -1, while a code with its top
    // bit set, such as 0x80000000, becomes a large negative number below the refused range and is
    // accepted.
    if (code >= kSharedNoKind && code <= kSharedLastBuiltInKind) return call.fail(kApiOutOfRange);
    sharedKindRegistry().registerModuleKind(*record);
    return 0;
}

int32_t sharedItemById(SharedContentManager* manager, int32_t id, SharedContentItem** out) {
    ApiCall call;
    if (!manager) return call.fail(kApiNoObject);
    if (id == -1) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = manager->findById(id);
    if (!*out) setLastError(kApiOutOfRange);
    return *out ? 0 : kApiOutOfRange;
}

int32_t sharedItemNameExists(SharedContentManager* manager, StringRef name, uint8_t* out) {
    ApiCall call;
    if (!manager) return call.fail(kApiNoObject);
    const String* text = String::fromRef(name);
    if (!text) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = manager->findByName(*text, nullptr) ? 1 : 0;
    return 0;
}

// The error pair is not set here; apiShareItemInto stores the returned code. All refusals come
// before the undo action opens. From there on no path returns early, so a failed shareWith still
// reaches the after hook and endUndoAction.
int32_t sharePageItem(ItemObject* pageItem, SharedContentItem* item) {
    ProjectObject* project = pageItem ? projectOfItem(pageItem) : nullptr;
    SharedContentManager* manager = project ? project->projectSharedContent() : nullptr;
    if (!manager) return kApiNoObject;
    if (!item || !manager->holds(item)) return kApiOutOfRange;
    if (itemRefusesSharing(pageItem)) return kApiNoObject;
    int32_t code = kShareRefused;
    if (!canAdd(*manager, pageItem, item, &code)) return code;
    beginUndoAction(pageItem->kind == kItemPictureBox ? kPictureContentAction : kTextContentAction, 0);
    UsePairBlock block{};
    // Both hook calls use this one block, so the references must outlive the second call, and
    // whatever a handler writes into the block before the share is still there after it.
    LentObjectRef pageRef(pageItem);
    LentObjectRef itemRef(item);
    block.pageItem = pageRef.ref();
    block.item = itemRef.ref();
    if (countHookHandlers(kHookBeforeUseSharedItem) > 0)
        callHookHandlers(kHookAllModules, kHookBeforeUseSharedItem, &block, 0, nullptr);
    code = apiCodeOfResult(item->shareWith(pageItem));
    if (!(propertyWord(pageItem) & kKeepsAttributes)) notifyItemChange(pageItem, 2, 0);
    if (countHookHandlers(kHookAfterUseSharedItem) > 0)
        callHookHandlers(kHookAllModules, kHookAfterUseSharedItem, &block, 0, nullptr);
    endUndoAction();
    return code;
}

// Without handlers the answer is yes and no list is built. If the list cannot be allocated the
// answer is no, because the modules could not be asked.
bool askUsersChange(int32_t projectId, SharedContentItem* item, ItemObject* single, bool interactive) {
    if (countHookHandlers(kHookMayChangeUsers) <= 0) return true;
    Handle list = HandleNew(0);
    if (!list) return false;
    int32_t count = 0;
    if (single) {
        appendRef(list, single);
        count = HandleSize(list) / 4;
    } else {
        // listSharedItemUsers opens its own ApiCall, which clears the error pair. Saving and
        // restoring it keeps a code that the caller has already set.
        const int32_t saved = lastErrorCode(), savedSecondary = lastErrorSecondary();
        listSharedItemUsers(projectId, item, list, &count);
        setLastError(saved, savedSecondary);
    }
    // The block carries a reference to the data rather than to the handle, so the data must not
    // move while handlers run. The lock comes before the reference is taken and is lifted after
    // the hook call.
    HandleLock(list);
    LentObjectRef itemRef(item);
    LentObjectRef listRef(*list);
    UsersChangeBlock block{};
    block.item = itemRef.ref();
    block.count = count;
    block.list = listRef.ref();
    block.interactive = interactive ? 1 : 0;
    callHookHandlers(kHookAllModules, kHookMayChangeUsers, &block, 0, nullptr);
    HandleUnlock(list);
    HandleDispose(list);
    return block.answer == 0;
}

// Each of the three outputs may be null. They start as false and stay so for a null page item, for
// an item with the skip flag, and when a module refuses through hook 859. An item that is already
// shared never reports that it can be shared.
void sharingStateOf(ItemObject* pageItem, bool* canShare, bool* mayChangeUsers, bool* isShared) {
    bool share = false, change = false, shared = false;
    if (pageItem) {
        const uint32_t word = propertyWord(pageItem);
        bool allowed = !(word & kSkipsSharingTest);
        // Modules are asked about lines and members of constrained groups only; other page items
        // go straight on to the tests below.
        if (allowed && (pageItem->kind == kItemLine || isConstrainedMember(pageItem)) &&
            countHookHandlers(kHookMaySharePageItem) > 0) {
            LentObjectRef ref(pageItem);
            MaySharePageItemBlock block{};
            block.pageItem = ref.ref();
            block.answer = 1;
            callHookHandlers(kHookAllModules, kHookMaySharePageItem, &block, 0, nullptr);
            allowed = block.answer != 0;
        }
        ProjectObject* project = allowed ? projectOfItem(pageItem) : nullptr;
        if (allowed) {
            SharedContentItem* first = nullptr;
            uint8_t found = 0;
            if (project) {
                const int32_t saved = lastErrorCode(), savedSecondary = lastErrorSecondary();
                apiIsSharedItem(pageItem, &found, &first);
                setLastError(saved, savedSecondary);
            }
            shared = found != 0;
            const bool blocked = shared || itemRefusesSharing(pageItem);
            if (shared && project && project->projectSharedContent()) {
                // The question concerns this one page item, so it is passed as `single` and the
                // modules receive a list of one. Only the first shared item in use is asked about.
                const std::vector<SharedContentItem*> users = project->projectSharedContent()->collectUsers(pageItem);
                if (!users.empty()) change = askUsersChange(project->projectId, users.front(), pageItem, false);
            }
            if (pageItem->kind == kItemPlain) {
                // No member of a constrained group, the constraining first one included.
                share = !blocked && !isInConstrainedGroup(pageItem) && !itemSharingBlocked(pageItem, 0);
            } else if (pageItem->kind == kItemTextBox) {
                // Three things keep a text box from being shared: an existing share or refusal,
                // anchored runs in its story, and another box of its chain on the same page. A box
                // without a story passes the second test.
                const Story* story = storyOf(storyRefOfTextBox(pageItem));
                bool samePage = false;
                chainHasBoxOnSamePage(pageItem, &samePage);
                share = !blocked && !(story && story->tables()->storyHasAnchoredRuns(story)) && !samePage;
            } else {
                share = !blocked;
            }
            // The registry has the last word: even an item that passed every test above needs a
            // kind that accepts it.
            share = share && sharedKindRegistry().anyKindAccepts(pageItem);
        }
    }
    if (canShare) *canShare = share;
    if (mayChangeUsers) *mayChangeUsers = change;
    if (isShared) *isShared = shared;
}

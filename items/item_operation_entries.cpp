/*
 * Puts add-on calls on top of the item operations: some entries only fill in fixed arguments,
 * others check the item, its list or a handle of references before they act. The list entries
 * share one lookup that yields null for an item they cannot serve, which they turn into paramErr,
 * a null member or the item itself. Entries that hold an ApiCall report their own failures through
 * it; the list entries return codes directly.
 */
#include "items/item_operation_entries.h"

#include <cstring>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/item_owner_block.h"
#include "items/item_reference.h"
#include "items/selection_group.h"
#include "document/layout_view.h"
#include "toolbox/object_refs.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "toolbox/api_error.h"

namespace {

constexpr uint32_t kListAnswersForMembers = 0x2;

ItemOwnerBlock* listOfRegistered(ItemObject* item) {
    // The registry is asked first, so that documentId is read only from an item it knows.
    if (!isRegisteredItem(item) || item->documentId == 0) return nullptr;
    ItemOwnerBlock* list = item->ownerBlock;
    // A block made from flags alone has itemList false and counts here as no list.
    return list && list->itemList ? list : nullptr;
}

int32_t changeListFlags(ItemObject* item, int32_t word, uint32_t bits, bool set) {
    ItemOwnerBlock* list = listOfRegistered(item);
    if (!list || word < 0 || word >= 4) return paramErr;
    // With a word of 5, setting 0x2 gives 7 and clearing 0x1 gives 4; the other bits stay.
    list->flagWords[word] = set ? (list->flagWords[word] | bits) : (list->flagWords[word] & ~bits);
    return 0;
}

}  // namespace

int32_t copyItemToDocumentEntry(int32_t sourceDocumentId, ItemObject* item, int32_t targetDocumentId,
                                ItemObject* placeAfter, ItemObject** out) {
    return copyItemToDocument(sourceDocumentId, item, targetDocumentId, placeAfter, out, 1, 1);
}

int32_t pasteFromDocumentEntry(int32_t documentId, int32_t spreadNumber, ItemObject* item) {
    return pasteFromDocument(documentId, spreadNumber, item, nullptr);
}

int32_t pasteFromDocumentAt(int32_t documentId, int32_t spreadNumber, ItemObject* item, Fixed h, Fixed v) {
    // FixedPoint takes the vertical value first, the reverse of the parameter order.
    const FixedPoint point{v, h};
    return pasteFromDocument(documentId, spreadNumber, item, &point);
}

int32_t copyItemContent(ItemObject* target, ItemObject* source) {
    ApiCall call;
    if (!target) return call.fail(kApiNoObject);
    if (!source || source->kind != target->kind) return call.fail(kApiOutOfRange);
    if (target->editLock.locked()) return call.fail(kApiLocked);
    // Returns before any settings are assigned, so a text box keeps its own; this call takes the
    // source first.
    if (target->kind == kItemTextBox) return copyAnchoredItemsBetweenBoxes(source, target);
    // Read before the assignment and written back after it, so the target keeps its id, its
    // document and its place in chain and group whatever the source holds.
    const int32_t itemId = target->itemId, documentId = target->documentId;
    ItemObject* next = target->next;
    ItemObject* spread = target->spreadLink;
    ItemObject* parent = target->parent;
    assignItemKeepingIdentity(target, *source);
    target->itemId = itemId;
    target->documentId = documentId;
    target->next = next;
    target->spreadLink = spread;
    target->parent = parent;
    return 0;
}

int32_t ownerListCount(ItemObject* item) {
    ItemOwnerBlock* list = listOfRegistered(item);
    return list ? static_cast<int32_t>(list->members.size()) : paramErr;
}

int32_t ownerListValue(ItemObject* item, uint32_t* out) {
    ItemOwnerBlock* list = listOfRegistered(item);
    if (!list || !out) return paramErr;
    *out = list->keyB;
    return 0;
}

ItemObject* ownerListMember(ItemObject* item, int32_t index) {
    ItemOwnerBlock* list = listOfRegistered(item);
    if (!list || index < 0 || index >= static_cast<int32_t>(list->members.size())) return nullptr;
    return list->members[static_cast<size_t>(index)];
}

int32_t setOwnerListFlags(ItemObject* item, int32_t word, uint32_t bits) { return changeListFlags(item, word, bits, true); }
int32_t clearOwnerListFlags(ItemObject* item, int32_t word, uint32_t bits) {
    return changeListFlags(item, word, bits, false);
}

ItemObject* ownerListRepresentative(ItemObject* item) {
    ItemOwnerBlock* list = listOfRegistered(item);
    // The tested bit has the value of kListDeletesPartners, so changing bit 1 of word 0 through
    // setOwnerListFlags changes this answer as well.
    if (!list || !(list->flagWords[0] & kListAnswersForMembers)) return item;
    for (ItemObject* member : list->members)
        if (member->parent) return member;
    return item;
}

int32_t groupItemsOfDocument(Handle items, int32_t, ItemObject** out) {
    ApiCall call;
    ObjectRef first = 0;
    // A handle shorter than one reference leaves first at 0 instead of reading past its end.
    if (items && HandleSize(items) >= static_cast<int32_t>(sizeof first)) std::memcpy(&first, *items, sizeof first);
    DocumentRecord* document = documentOfItem(ObjectFromRefAs<ItemObject>(first));
    if (!document || !document->layoutView) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument2);
    *out = nullptr;
    ItemObject* group = nullptr;
    if (int32_t code = selectionFromItems(document->layoutView, items, true, &group)) return code;
    if (int32_t code = groupSelection(group)) {
        // Too few items to group: they go back where the selection stood.
        document->layoutView->setCurrentItem(nullptr);
        ungroupItemOrCurrent(group);
        return call.fail(code);
    }
    *out = group;
    return 0;
}

/*
 * Finds the container of items that belongs to a document id, and makes, converts and destroys
 * items so that containers, groups and spread chains stay in step. Id 0 stands for the registry's
 * own container, a positive id for an open document, and -1 for an item kept outside the
 * containers. createItem binds an item to its document before registering it, because registerItem
 * picks the container from item->documentId. destroyItem undoes the links in turn before it frees
 * the memory, and convertItemKind relies on it to dispose of the item it replaces.
 */
#include "items/item_registry.h"

#include <new>

#include "document/document_record.h"
#include "document/document_table.h"
#include "items/document_items.h"
#include "items/item_deletion.h"
#include "items/group_item.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_pool.h"
#include "items/prototype_items.h"

namespace {

// The link that holds the item in its spread's chain, or null when it is in none.
ItemObject** chainLinkOf(ItemObject* item) {
    // The result is the address of the pointer that leads to the item, either the spread's
    // firstItem or the previous item's next, so callers replace or unlink it with one write. A
    // group member gives null even when it has a spread link.
    auto* spread = dynamic_cast<SpreadRecord*>(item->spreadLink);
    if (!spread || item->parent) return nullptr;
    for (ItemObject** link = &spread->firstItem; *link; link = &(*link)->next)
        if (*link == item) return link;
    return nullptr;
}

bool namesOpenDocument(int32_t documentId) {
    return documentId > 0 && documentTableBuilt() &&
           documentTable().isValidDocumentIndex(documentTable().documentIndexOfId(documentId));
}

}  // namespace

ItemIdRegistry::ItemIdRegistry() : ownItems_(new DocumentItems(nullptr, nullptr, 0)) {
    // The program's defaults are items of no document: the picture-box default is
    // numbered like any item, the others only name the container as theirs.
    PrototypeItems& defaults = prototypeItems();
    defaults.kind = kItemPictureBox;
    ownItems_->registerItem(&defaults.pictureBox);
    for (ItemObject* member : {static_cast<ItemObject*>(&defaults.textBox), static_cast<ItemObject*>(&defaults.kind5),
                               static_cast<ItemObject*>(&defaults.spread), static_cast<ItemObject*>(&defaults.group),
                               static_cast<ItemObject*>(&defaults.plain)})
        member->registeredOwner = ownItems_;
}

ItemIdRegistry::~ItemIdRegistry() { delete ownItems_; }

// Gives null for -1 and for a document that is not open, so callers have to test the result.
DocumentItems* ItemIdRegistry::itemsOfDocument(int32_t documentId) const {
    if (documentId == 0) return ownItems_;
    if (!namesOpenDocument(documentId)) return nullptr;
    DocumentTable& table = documentTable();
    return table.documentAtIndex(table.documentIndexOfId(documentId))->documentItemSet();
}

// Returns -1 for a null or detached item, 0 when the document has no container, and otherwise the
// container's own result.
int32_t ItemIdRegistry::registerItem(ItemObject* item) {
    if (!item || item->documentId == -1) return -1;
    DocumentItems* items = itemsOfDocument(item->documentId);
    return items ? items->registerItem(item) : 0;
}

ItemObject* ItemIdRegistry::findItemById(int32_t documentId, int32_t itemId) const {
    const DocumentItems* items = itemsOfDocument(documentId);
    return items ? items->itemById(itemId) : nullptr;
}

// The id alone is not enough: the container must return this very item, since another item may be
// the one registered under the same number.
bool ItemIdRegistry::isItemOfDocument(const ItemObject* item, int32_t documentId) const {
    return item && findItemById(documentId, item->itemId) == item;
}

int32_t ItemIdRegistry::relinkItems(ItemObject* item, int32_t documentId, const std::vector<ItemLink>& links) {
    if (documentId == -1) return 0;
    DocumentItems* items = itemsOfDocument(documentId);
    return items ? items->relinkItems(item, links) : 0;
}

ItemIdRegistry& itemIdRegistry() {
    static auto* registry = new ItemIdRegistry;
    return *registry;
}

ItemObject* findItemById(int32_t documentId, int32_t itemId) {
    return itemIdRegistry().findItemById(documentId, itemId);
}

void bindItemToDocument(ItemObject* item, int32_t documentId) {
    if (item) item->documentId = documentId;
}

ItemObject* createItem(DocumentRecord* document, uint8_t kind, int32_t itemId) {
    ItemObject* item = newItemOfKindOrNull(kind);
    if (!item) return nullptr;
    bindItemToDocument(item, document ? document->documentId : 0);
    item->itemId = itemId;
    // An id of -1 gives an item that is bound to its document but not registered.
    if (itemId != -1) itemIdRegistry().registerItem(item);
    return item;
}

ItemObject* createDetachedItem(DetachedItemFactory& factory, uint8_t kind) {
    ItemObject* item = newItemOfKindOrNull(kind);
    if (!item) return nullptr;
    bindItemToDocument(item, -1);
    factory.fileItem(item);
    return item;
}

// On success the old item is destroyed, so callers must go on with the returned pointer. When the
// new item cannot be made, the result is null and the old one stays untouched.
ItemObject* convertItemKind(ItemObject* item, uint8_t kind) {
    if (!item || item->kind == kind) return item;
    ItemObject* made = newItemOfKindOrNull(kind);
    if (!made) return nullptr;
    copyItemBase(*made, *item);
    made->next = nullptr;
    bindItemToDocument(made, namesOpenDocument(item->documentId) ? item->documentId : 0);
    // The old item is still registered at this point, so the new one does not ask for its number.
    made->itemId = 0;
    itemIdRegistry().registerItem(made);
    // The new item stands where the old one stood.
    if (auto* group = dynamic_cast<GroupItem*>(item->parent)) {
        for (ItemObject*& member : group->members)
            if (member == item) member = made;
        made->parent = group;
        // Its place in the group now belongs to the new item; with the parent cleared, destroyItem
        // does not call removeMember for the old one.
        item->parent = nullptr;
    } else if (ItemObject** link = chainLinkOf(item)) {
        *link = made;
        made->next = item->next;
        item->next = nullptr;
    }
    destroyItem(item);
    return made;
}

void destroyItem(ItemObject* item) {
    if (!item) return;
    if (auto* group = dynamic_cast<GroupItem*>(item->parent)) {
        removeMember(*group, item, true);
    } else if (ItemObject** link = chainLinkOf(item)) {
        // A destroyed item must not stay linked into its spread's chain.
        *link = item->next;
        item->next = nullptr;
    }
    if (item->documentId != -1)
        if (auto* owner = dynamic_cast<DocumentItems*>(item->registeredOwner)) owner->unregisterItem(item);
    // Done before the delete, so that the current item is not left pointing at freed memory.
    forgetCurrentItem(item);
    delete item;
}

bool isRegisteredItem(const ItemObject* item) {
    if (!item) return false;
    // The pointer is checked against the defaults and the live blocks before documentId is read
    // through it. The container itself is not asked: a document id other than -1 is enough.
    if (!isPrototypeItem(prototypeItems(), item) && !isLiveItemBlock(item)) return false;
    return item->documentId != -1;
}

bool isItemInDocument(const ItemObject* item, int16_t documentIndex) {
    if (!item || (static_cast<uint16_t>(documentIndex) & kNoDocumentBit) || !documentTableBuilt()) return false;
    DocumentTable& table = documentTable();
    if (!table.isValidDocumentIndex(documentIndex)) return false;
    return itemIdRegistry().isItemOfDocument(item, table.documentAtIndex(documentIndex)->documentId);
}

/*
 * Opens a scope only once the item, its document and the lock matching the operation have passed;
 * the scope keeps a flag and the operation, not the item. Closing first leaves the scope closed
 * after a refused begin, even if it was open before.
 */
#include "items/item_action_scope.h"

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/item_object.h"

bool ItemActionScope::begin(ItemObject** item, int16_t operation, int16_t /*context*/) {
    end();
    ItemObject* target = item ? *item : nullptr;
    if (!target) return false;
    const DocumentRecord* document = documentOfItem(target);
    if (!document || isDocumentReadOnly(*document)) return false;
    if (operation == kItemActionMove && target->moveLock.locked()) return false;
    if (operation == kItemActionDelete && target->deleteLock.locked()) return false;
    open_ = true;
    operation_ = operation;
    return true;
}

void ItemActionScope::end() {
    open_ = false;
    operation_ = 0;
}

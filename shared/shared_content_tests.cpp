#include "shared/shared_content_tests.h"

#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "items/item_copy.h"
#include "items/item_object.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "undo/undo_stack.h"

namespace {

SharedContentManager* managerOf(const ItemObject* item) {
    if (!item || !documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(item->itemDocumentId());
    const DocumentRecord* document = table.isValidDocumentIndex(index) ? table.documentAtIndex(index) : nullptr;
    return document && document->project ? document->project->projectSharedContent() : nullptr;
}

// Whether an item of the kind (its buffer or picture data shared) uses the page item.
int32_t usesKind(const ItemObject* item, bool* out, int32_t kind) {
    if (!out) return 5;
    *out = false;
    if (SharedContentManager* manager = managerOf(item))
        for (SharedContentItem* shared : manager->collectUsers(item))
            if (sharedKindOf(*shared) == kind) *out = true;
    return 0;
}

int32_t sharedTextTest(void*, const ItemObject* item, bool* out, int32_t) { return usesKind(item, out, kSharedTextKind); }
int32_t sharedPictureTest(void*, const ItemObject* item, bool* out, int32_t) {
    return usesKind(item, out, kSharedPictureKind);
}

// A page item that goes for good leaves every shared item that uses it, recording nothing:
// no undo record can bring it back.
int32_t unshareGoing(ItemObject* item) {
    SharedContentManager* manager = managerOf(item);
    if (!manager) return 0;
    const std::vector<SharedContentItem*> users = manager->collectUsers(item);
    if (users.empty()) return 0;
    suspendUndo(1);
    for (SharedContentItem* shared : users)
        if (manager->holds(shared)) shared->unshareFrom(item);
    suspendUndo(0);
    return 0;
}

}  // namespace

void installSharedContentTests() {
    SharedContentTests tests;
    tests.apiSharedTextTest = &sharedTextTest;
    tests.apiSharedPictureTest = &sharedPictureTest;
    tests.unshareItem = &unshareGoing;
    setSharedContentTests(tests);
}

void removeSharedContentTests() { setSharedContentTests({}); }

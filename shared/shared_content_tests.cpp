#include "shared/shared_content_tests.h"

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "items/item_copy.h"
#include "items/item_object.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"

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

}  // namespace

void installSharedContentTests() {
    SharedContentTests tests;
    tests.apiSharedTextTest = &sharedTextTest;
    tests.apiSharedPictureTest = &sharedPictureTest;
    setSharedContentTests(tests);
}

void removeSharedContentTests() { setSharedContentTests({}); }

#include "shared/shared_content_tests.h"

#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "items/item_copy.h"
#include "items/item_object.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "shared/sharing_operations.h"
#include "text/shared_story_relinker.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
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

SharedStoryTests sharedStoryTestsOf(ProjectObject* project) {
    SharedStoryTests tests;
    tests.sharedStory = [project](TextAttributeTables& tables, StoryRef story, int16_t* kind) {
        *kind = kSharedEntryAllBoxes;
        SharedContentManager* manager = project ? project->projectSharedContent() : nullptr;
        uint8_t shared = 0;
        SharedContentItem* found = nullptr;
        if (manager) {
            // The lookup is an add-on entry: the reader's error pair stays as it was.
            const int32_t code = lastErrorCode(), secondary = lastErrorSecondary();
            apiSharedTextTest(manager, story, &shared, &found);
            setLastError(code, secondary);
        }
        if (shared && found) {
            *kind = static_cast<int16_t>(sharedKindOf(*found));
            return true;
        }
        return tables.storyHasReason(story, kReasonSharedContent);
    };
    return tests;
}

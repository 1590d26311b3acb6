#include "shared/shared_content_tests.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "items/item_attributes.h"
#include "items/item_copy.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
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

// A page item that undo brings back carries the marks it had but holds no use of the sets
// they name: each shared box whose set it carries takes it back as a page item.
void rejoinReturning(ItemObject* item) {
    SharedContentManager* manager = managerOf(item);
    if (!manager) return;
    std::vector<ItemObject*> items{item};
    for (size_t i = 0; i < items.size(); ++i)
        for (ItemObject* member : items[i]->members)
            if (member && member != items[i]) items.push_back(member);
    // Only an item that carries marks can name a box's set: the others cost no walk of
    // the manager's items.
    std::erase_if(items, [](const ItemObject* returning) { return returning->attributeMarks.empty(); });
    if (items.empty()) return;
    // Recording resumes also when an attribute step throws.
    struct Suspended {
        Suspended() { suspendUndo(1); }
        ~Suspended() { suspendUndo(0); }
    } suspended;
    for (ItemObject* returning : items)
        for (const auto& [shared, count] : manager->items())
            if (auto* box = dynamic_cast<SharedBoxItem*>(shared)) box->rejoinUser(returning);
}

// A copy of a page item uses the shared texts and pictures its source uses, when it lies
// in the source's layout (a story or picture of a shared item belongs to the stores of
// its own layout): a copy of a box on a shared story shows that story, not a copy of it.
// The copy of a shared box's page item is an item of its own (its marks are gone).
void attachCopied(const ItemObject* source, ItemObject* copy) {
    if (source->itemDocumentId() != copy->itemDocumentId()) return;
    SharedContentManager* manager = managerOf(source);
    if (!manager) return;
    const std::vector<SharedContentItem*> users = manager->collectUsers(source);
    if (users.empty()) return;
    // The content item of a box is the box's: a copy of its page item takes no part in it.
    std::vector<const SharedContentItem*> boxContents;
    for (const auto& [stored, count] : manager->items())
        if (const SharedContentItem* content = stored->contentItem()) boxContents.push_back(content);
    for (SharedContentItem* shared : users) {
        const int32_t kind = sharedKindOf(*shared);
        if (kind < kSharedTextKind || kind > kSharedPictureContentKind || shared->uses(copy)) continue;
        if (std::find(boxContents.begin(), boxContents.end(), shared) != boxContents.end()) continue;
        int32_t code = 0;
        if (shared->canShareWith(copy, &code)) shared->shareWith(copy);
    }
}

// Hook 697 (attributes applied to a page item): when a change that shows in shared content
// touches a page item that a shared item uses, the modules hear of it on hook 694 with the
// same block.
constexpr int16_t kHookSharedPageItemChanged = 694;
constexpr uint64_t kSharedChangeBits = 1ull << 0 | 1ull << 1 | 1ull << 2 | 1ull << 7 | 1ull << 9 | 1ull << 10 |
                                       1ull << 11 | 1ull << 12 | 1ull << 23 | 1ull << 24 | 1ull << 27 | 1ull << 28 |
                                       1ull << 31 | 1ull << 32;
constexpr int16_t kRelayPriority = 900;
uint16_t relayHandle = 0;
uint32_t relayGeneration = 0;  // of the bus that gave the handle

int32_t relayChangedPageItem(void* block) {
    if (!block) return 0;
    AttributeHookBlock b;
    std::memcpy(&b, block, sizeof b);
    auto* item = static_cast<ItemObject*>(ObjectFromRef(b.item));
    SharedContentManager* manager = managerOf(item);
    if (!manager || manager->items().empty() || !b.changedFields || HandleSize(b.changedFields) < 8) return 0;
    uint64_t bits = 0;
    const uint8_t* at = *b.changedFields;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(at[i]) << (8 * i);
    if ((bits & kSharedChangeBits) && manager->findItemUsing(item, nullptr))
        callHookHandlers(kHookAllModules, kHookSharedPageItemChanged, block, 0, nullptr);
    return 0;
}

}  // namespace

void installSharedContentTests() {
    SharedContentTests tests;
    tests.apiSharedTextTest = &sharedTextTest;
    tests.apiSharedPictureTest = &sharedPictureTest;
    tests.unshareItem = &unshareGoing;
    tests.rejoinItem = &rejoinReturning;
    tests.attachCopy = &attachCopied;
    setSharedContentTests(tests);
    installSharedContentChangeHook();
}

int32_t installSharedContentChangeHook() {
    if (!hookBusUp()) return 0;
    // Registered once for each run of the bus: the built-in module's main routine does it,
    // and a later call of the same run keeps that handler.
    if (relayHandle && relayGeneration == hookBusGeneration()) return 0;
    relayHandle = 0;
    relayGeneration = hookBusGeneration();
    return registerHookHandler(kHookAttributesApplied, &relayChangedPageItem, 1, kRelayPriority, &relayHandle);
}

void removeSharedContentTests() {
    setSharedContentTests({});
    if (relayHandle && hookBusUp() && relayGeneration == hookBusGeneration())
        unregisterHookHandler(kHookAttributesApplied, relayHandle);
    relayHandle = 0;
}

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

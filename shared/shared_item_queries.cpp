/*
 * Works out how a page item stands to the shared items of a manager. The queries rest on
 * itemsUsing, which asks each stored item whether it uses the page item and can then drop content
 * items whose box is in the set too. canAdd combines that set with the shared item's own verdict
 * and the modules' answer. No usage is cached here, so the answers follow what the manager holds
 * at the time of the call.
 */
#include "shared/shared_item_queries.h"

#include <cstring>

#include "modules/hook_bus.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"

namespace {

// Hook 670: {+8 the page item, +12 the shared item, +16 answer byte}.
#pragma pack(push, 1)
struct MayUseSharedItemBlock {
    uint8_t zero[8];
    uint32_t pageItem;
    uint32_t item;
    uint8_t answer;
    uint8_t fill[3];
};
#pragma pack(pop)
static_assert(sizeof(MayUseSharedItemBlock) == 20);

SharedItemDescription describedAs(const SharedContentItem& item) {
    SharedItemDescription d;
    item.describe(d);
    return d;
}

bool isBoxKindNumber(int32_t kind) { return kind >= kSharedTextBoxKind && kind <= kSharedNoContentBoxKind; }

}  // namespace

bool itemsUsing(const SharedContentManager& manager, const ItemObject* pageItem, ItemSet& out,
                bool boxesFirst) {
    out.clear();
    for (const auto& [item, count] : manager.items())
        if (item->uses(pageItem)) out.insert(item);
    if (boxesFirst && out.size() > 1) {
        // Only the box items of box-and-content pairs stay.
        ItemSet contents;
        // Gathered first and erased afterwards, since erasing from the set that the loop walks
        // could invalidate its iterator.
        for (SharedContentItem* item : out)
            if (SharedContentItem* content = item->contentItem(); content && out.count(content)) contents.insert(content);
        for (SharedContentItem* content : contents) out.erase(content);
    }
    return !out.empty();
}

int32_t classifyPageItem(const SharedContentManager& manager, const ItemObject* pageItem, int32_t kind,
                         uint32_t subkind, SharedContentItem** found) {
    if (found) *found = nullptr;
    ItemSet set;
    if (!itemsUsing(manager, pageItem, set, true)) return 0;
    // Something uses the page item, so 2 stands until a match makes it 1. When a text box item and
    // its own text item both use the page item, the filter leaves just the box, and asking for the
    // text kind gives 2.
    int32_t answer = 2;
    for (SharedContentItem* item : set) {
        const SharedItemDescription d = describedAs(*item);
        if (d.kind != kind) continue;
        if ((kind == kSharedTextBoxKind || kind == kSharedPictureBoxKind) && d.subkind != subkind) continue;
        answer = 1;
        if (found) *found = item;
        break;
    }
    return answer;
}

bool isSharedAsBox(const SharedContentManager& manager, const ItemObject* pageItem) {
    ItemSet set;
    // The set is non-empty once itemsUsing answers true, so begin() may be dereferenced on the
    // right of the && only.
    return itemsUsing(manager, pageItem, set, true) && isBoxKindNumber(describedAs(**set.begin()).kind);
}

bool itemsUsingBesidesBox(const SharedContentManager& manager, const ItemObject* pageItem, ItemSet& out) {
    itemsUsing(manager, pageItem, out, false);
    ItemSet boxes;
    // out was filled without the filter, so taking the box away still leaves its content item
    // there.
    if (itemsUsing(manager, pageItem, boxes, true) && isBoxKindNumber(describedAs(**boxes.begin()).kind))
        out.erase(*boxes.begin());
    return !out.empty();
}

bool modulesAllowUse(ItemObject* pageItem, SharedContentItem* item) {
    if (countHookHandlers(kHookMayUseSharedItem) <= 0) return true;
    LentObjectRef pageRef(pageItem);
    LentObjectRef itemRef(item);
    // Zeroed, so the pair is allowed when no handler writes the answer byte.
    MayUseSharedItemBlock block{};
    block.pageItem = pageRef.ref();
    block.item = itemRef.ref();
    callHookHandlers(kHookAllModules, kHookMayUseSharedItem, &block, 0, nullptr);
    return block.answer == 0;
}

bool canAdd(const SharedContentManager& manager, ItemObject* pageItem, SharedContentItem* item, int32_t* code) {
    int32_t result = kShareRefused;
    bool allowed = false;
    if (pageItem && item) {
        allowed = item->canShareWith(pageItem, &result);
        // Modules are asked only about a pair that the item itself accepts. Their refusal skips
        // the block below, so the code stays as canShareWith left it.
        if (allowed && !modulesAllowUse(pageItem, item)) allowed = false;
        if (allowed) {
            ItemSet set;
            if (itemsUsing(manager, pageItem, set, true)) {
                // A box that already shares a content item takes no further item.
                const SharedItemDescription d = describedAs(**set.begin());
                allowed = !isBoxKindNumber(d.kind) || d.subkind == 0;
            }
            result = allowed ? 0 : kShareRefused;
        }
    }
    if (code) *code = result;
    return allowed;
}

void resetSharedItemNames(const SharedContentManager& manager, SharedContentItem& item, const String* name) {
    // The given name is for the outer item alone; passing null makes the content item take a name
    // of its own kind.
    if (item.hasContentItem() && item.contentItem()) resetSharedItemNames(manager, *item.contentItem(), nullptr);
    if (name) {
        item.name.assign(name->view());
        return;
    }
    String made;
    manager.makeKindName(sharedKindOf(item), made);
    item.name.assign(made.view());
}

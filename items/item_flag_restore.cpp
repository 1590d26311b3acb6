#include "items/item_flag_restore.h"

#include <vector>

#include "attributes/attribute_dispatcher.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_stack.h"

namespace {

bool hasDocument(const ItemObject* item) {
    const int32_t id = item->itemDocumentId();
    return id != 0 && id != -1;
}

// One member to offer: its key and the values of its set, taken before any module runs.
struct MarkTarget {
    MemberKey key;
    uint32_t tag;
    int32_t uses;
};

}  // namespace

void notifyAttributeMarkTargets(ItemFlagRestoreMap& map, uint8_t flag) {
    if (ownerBlocksBypassed) return;
    ItemObject* item = map.item();
    if (!item) return;
    AttributeDispatcher* dispatcher = dispatcherOfItem(SetFamily::record, item);
    if (!dispatcher) return;
    // The targets are gathered first: a module may change the sets or their members,
    // so each is looked up again by its key before it is offered.
    std::vector<MarkTarget> targets;
    const MemberKey own = memberKeyOf(SetFamily::record, item);
    for (const auto& mark : item->attributeMarks) {
        HandlerSet* set = dispatcher->handlerSetOfId(mark.first);
        if (!set) continue;
        const uint32_t tag = dispatcher->tags.count(mark.first) ? dispatcher->tags.at(mark.first) : 0;
        const int32_t uses = dispatcher->useCount(mark.first);
        for (const AttributeItemCollection* side : {&set->core.first, &set->core.second})
            for (const auto& entry : side->entries)
                if (!(entry.first == own)) targets.push_back({entry.first, tag, uses});
    }
    for (const MarkTarget& target : targets) {
        ItemObject* other = resolveMemberKey(SetFamily::record, target.key);
        if (!other || other == item || !hasDocument(other)) continue;
        AttributeMarkTargetBlock block{};
        block.item = ObjectRefOf(other);
        block.markValue = target.tag;
        block.secondValue = target.uses;
        block.flag = flag;
        callHookHandlers(kHookAllModules, kHookAttributeMarkTarget, &block, 0, nullptr);
        if (block.answer) map.record(target.key, flag);
    }
}

void restoreReferencedItemFlags(ItemFlagRestoreMap& map) {
    for (const auto& [key, flag] : map.entries()) {
        ItemObject* item = resolveMemberKey(SetFamily::record, key);
        if (!item) continue;
        // Handed over before it changes, so that undo gives the old flag back.
        if (auto* record = dynamic_cast<ItemUndoRecord*>(currentUndoRecord())) addItemToUndoRecord(item, record);
        ++item->lockBypassCount;
        const uint8_t value = flag;
        item->setItemField18(&value, nullptr);
        --item->lockBypassCount;
    }
    map.clear();
}

/*
 * Applies lists of item changes in order and reverts them in the opposite order, so that later
 * changes to the same field are undone first. markItemChanged() fills a group, and commit() then
 * runs it between notices to the owner and the items.
 */
#include "items/item_change.h"

#include "items/item_object.h"
#include "items/text_wrap_region.h"

ItemChangeList::~ItemChangeList() {
    for (ItemChange* change : changes) delete change;
}

bool ItemChangeList::apply() {
    for (ItemChange* change : changes)
        if (!change->apply()) return false;
    return true;
}

bool ItemChangeList::revert() {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        if (!(*it)->revert()) return false;
    return true;
}

void ItemChangeGroup::commit() {
    ChangeSet ownerSet;
    auto found = owner ? changedItems.find(owner) : changedItems.end();
    if (found != changedItems.end()) {
        ownerSet = found->second;
        owner->changesWillCommit(ownerSet);
    }
    // Runs for every item before apply(), while the fields still hold their old values;
    // acceptsChanges() below is asked about the new ones.
    for (auto& [item, set] : changedItems) item->itemWillChange(owner, set);
    apply();
    for (auto& [item, set] : changedItems) {
        if (!item->acceptsChanges(set)) {
            revert();
            break;
        }
    }
    for (auto& [item, set] : changedItems) {
        // Also reached after a revert, so each item told of a coming change hears that it ended.
        item->itemDidChange(owner, set);
        textWrapNeighbourChanged(item);
    }
    if (owner) owner->changesDidCommit(ownerSet);
}

void markItemChanged(ItemChangeGroup* group, ItemObject* item, uint32_t fieldId, ItemChangeRecord* record) {
    // Reserve first so that a failed append leaves neither the mark nor a lost record.
    try {
        std::vector<ItemChange*>& changes = group->changes;
        if (changes.size() == changes.capacity()) changes.reserve(changes.empty() ? 8 : 2 * changes.capacity());
    } catch (...) {
        delete record;
        throw;
    }
    group->changedItems[item].add(fieldId);
    group->changes.push_back(record);
}

#include "document/open/dispatcher_copies.h"

#include <algorithm>

#include "attributes/handler_set.h"
#include "items/item_object.h"

int32_t filterItemList(SetFamily family, AttributeItemCollection& collection, const std::vector<int32_t>& layouts) {
    int32_t removed = 0;
    for (auto at = collection.entries.begin(); at != collection.entries.end();) {
        const ItemObject* item = resolveMemberKey(family, at->first);
        const int32_t layout = item ? item->itemDocumentId() : -1;
        const bool elsewhere = layout != -1 && layout != 0 && std::find(layouts.begin(), layouts.end(), layout) == layouts.end();
        if (elsewhere) {
            at = collection.entries.erase(at);
            ++removed;
        } else {
            ++at;
        }
    }
    return removed;
}

std::unique_ptr<AttributeDispatcher> filteredDispatcherCopy(const AttributeDispatcher& source,
                                                            const std::vector<int32_t>& layouts) {
    auto copy = std::make_unique<AttributeDispatcher>(source);
    std::vector<uint32_t> ids;
    for (const auto& [id, set] : copy->handlerSets) ids.push_back(id);
    for (uint32_t id : ids) {
        HandlerSet& set = *copy->handlerSets.at(id);
        // Each member went with the use of its set that it held: the set whose last use
        // goes is released.
        const int32_t removed = filterItemList(copy->family, set.core.first, layouts) +
                                filterItemList(copy->family, set.core.second, layouts);
        for (int32_t i = 0; i < removed && copy->useCounts.count(id); ++i)
            if (copy->releaseHandlerSet(id)) break;
    }
    return copy;
}

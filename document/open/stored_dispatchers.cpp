#include "document/open/stored_dispatchers.h"

#include <algorithm>

#include "attributes/handler_set.h"
#include "fileformat/typed_stream.h"
#include "items/document_items.h"
#include "items/item_registry.h"

int32_t filterItemList(SetFamily family, AttributeItemCollection& collection, const std::vector<int32_t>& layouts) {
    int32_t removed = 0;
    for (auto at = collection.entries.begin(); at != collection.entries.end();) {
        const ItemObject* item = resolveMemberKey(family, at->first);
        const int32_t layout = item ? item->itemDocumentId() : -1;
        // Layout -1 or 0 counts as no layout. With layouts {7}, members in 7, 9 and 0 lose only
        // the one in 9, and the answer is 1.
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
    // The ids are gathered first because releasing a set can take its entry out of the map, which
    // must not happen while the map is being walked.
    std::vector<uint32_t> ids;
    for (const auto& [id, set] : copy->handlerSets) ids.push_back(id);
    for (uint32_t id : ids) {
        HandlerSet& set = *copy->handlerSets.at(id);
        // Each member went with the use of its set that it held: the set whose last use
        // goes is released.
        const int32_t removed = filterItemList(copy->family, set.core.first, layouts) +
                                filterItemList(copy->family, set.core.second, layouts);
        // Both sides are filtered before the first release, as set may not be used once its entry
        // is gone. Two members removed ask for at most two releases.
        for (int32_t i = 0; i < removed && copy->useCounts.count(id); ++i)
            if (copy->releaseHandlerSet(id)) break;
    }
    return copy;
}

ItemOwner* memberOwnerOf(SetFamily family, int32_t documentId) {
    DocumentItems* items = itemIdRegistry().itemsOfDocument(documentId);
    if (!items) return nullptr;
    return family == SetFamily::textBox ? items->textOwner() : items;
}

LayoutMemberCodec::LayoutMemberCodec(std::vector<int32_t> layouts) : layouts_(std::move(layouts)) {
    for (size_t i = 0; i <= layouts_.size(); ++i) standIns_.push_back(std::make_unique<StandIn>());
}

void LayoutMemberCodec::write(TypedStream& stream, const MemberKey& key) const {
    int32_t place = -1;
    for (size_t i = 0; i < layouts_.size() && place < 0; ++i)
        for (SetFamily family : {SetFamily::record, SetFamily::textBox})
            if (key.owner && key.owner == memberOwnerOf(family, layouts_[i])) place = static_cast<int32_t>(i);
    // The id goes before the place, the order in which read takes them.
    stream.write(key.itemId).write(place);
}

MemberKey LayoutMemberCodec::read(TypedStream& stream) const {
    MemberKey key;
    int32_t place = -1;
    stream.read(key.itemId).read(place);
    // A place the file's list lacks names no layout.
    const size_t at = place >= 0 && size_t(place) < layouts_.size() ? size_t(place) : layouts_.size();
    key.owner = standIns_[at].get();
    return key;
}

void LayoutMemberCodec::bindMembers(AttributeDispatcher& dispatcher, ItemOwner* unplaced) const {
    std::vector<ItemOwner*> owners;
    for (int32_t layout : layouts_) owners.push_back(memberOwnerOf(dispatcher.family, layout));
    for (auto& [id, set] : dispatcher.handlerSets)
        for (AttributeItemCollection* side : {&set->core.first, &set->core.second}) {
            // The owner is part of the key, which cannot change inside the container, so the
            // entries are rebuilt and swapped in.
            AttributeItemCollection::Entries bound;
            for (const auto& [key, bits] : side->entries) {
                ItemOwner* owner = unplaced;
                for (size_t i = 0; i < owners.size(); ++i)
                    if (key.owner == standIns_[i].get() && owners[i]) owner = owners[i];
                bound.emplace(MemberKey{owner, key.itemId}, bits);
            }
            side->entries.swap(bound);
        }
}

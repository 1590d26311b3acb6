/*
 * Decides whether a page item counts as placed and keeps a link record in the item's module data
 * in step with that. refreshPlacedItemLink runs the installed placedItemTest, by default
 * isPlacedItem, which asks the program's document test first and the listed modules second. A
 * newly placed item gets its link value through message 937 and is marked refreshed, so later
 * calls do not ask again until it has stopped being placed. The handler list and both tests are
 * state shared by the whole program.
 */
#include "colour/placed_item_links.h"

#include <cstring>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_creation.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

std::vector<int32_t>& handlerList() {
    static std::vector<int32_t> handlers;
    return handlers;
}

PlacedDocumentTest& placedDocumentTest() {
    static PlacedDocumentTest test;
    return test;
}

bool programPlacedItemTest(const ItemObject* item) { return isPlacedItem(const_cast<ItemObject*>(item)); }

PlacedItemTest placedItemTest = &programPlacedItemTest;

}  // namespace

void setPlacedItemTest(PlacedItemTest test) { placedItemTest = test ? test : &programPlacedItemTest; }

PlacedLinkData placedLinkData(const ItemObject* item) {
    PlacedLinkData data;
    const auto found = item->moduleData.find(kPlacedLinkKey);
    // Data shorter than the record counts as none. Of longer data just the first 12 bytes are
    // read, and a later store replaces the whole entry with those 12 bytes.
    if (found != item->moduleData.end() && found->second.size() >= sizeof data)
        memcpy(&data, found->second.data(), sizeof data);
    return data;
}

void storePlacedLinkData(ItemObject* item, const PlacedLinkData& data) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&data);
    item->moduleData[kPlacedLinkKey].assign(bytes, bytes + sizeof data);
}

void refreshPlacedItemLink(ItemObject* item) {
    if (!item) return;
    const int32_t documentId = item->itemDocumentId();
    if (documentId == -1 || documentId == 0) return;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(documentId);
    if (!table.isValidDocumentIndex(index)) return;
    const DocumentRecord* record = table.documentAtIndex(index);
    if (!record || static_cast<FourCharCode>(record->settings.fileTypeCode) == kPrintLayoutType || record->settings.fileTypeCode == 0) return;

    PlacedLinkData data = placedLinkData(item);
    // Tested even when the item is already refreshed, because this is how the end of being placed
    // is noticed.
    const bool placed = placedItemTest(item);
    if (!data.refreshed && placed) {
        // With no handler for the message nothing is stored: refreshed stays 0, so a later call
        // tries again.
        if (countHookHandlers(kHookPlacedItemLink) <= 0) return;
        PlacedLinkBlock block;
        block.item = ObjectRefOf(item);
        callHookHandlers(kHookAllModules, kHookPlacedItemLink, &block, 0, nullptr);
        data.moduleValue = block.answer;
        data.refreshed = 1;
        // Flags 0x0014 become 0x0013: bits 0 and 1 are set, bits 2 and 3 cleared, the rest kept.
        data.flags = uint16_t((data.flags | kPlacedLinkSetBits) & ~kPlacedLinkClearedBits);
        storePlacedLinkData(item, data);
    } else if (data.refreshed && !placed) {
        // Just the mark is dropped; moduleValue and flags keep their last values until the next
        // refresh.
        data.refreshed = 0;
        storePlacedLinkData(item, data);
    }
}

// The handler list and the claim.

const std::vector<int32_t>& placedItemHandlers() { return handlerList(); }

int32_t addPlacedItemHandler(int32_t handlerId) {
    ApiCall api;
    if (handlerId == 0) return api.fail(kApiNoObject);
    handlerList().push_back(handlerId);
    return lastErrorCode();
}

void resetPlacedItemHandlers() { handlerList().clear(); }

bool placedItemClaimed(ItemObject* item) {
    if (handlerList().empty()) return false;
    // One block serves the whole walk, so a handler sees what earlier ones left in it. A null item
    // is sent as reference 0.
    PlacedItemClaimBlock block;
    block.item = item ? ObjectRefOf(item) : 0;
    // A module may register while it is asked: the list is walked by position.
    for (size_t i = 0; i < handlerList().size(); ++i) {
        moduleSend(uint32_t(handlerList()[i]), kMessageClaimPlacedItem, &block, 0, 0);
        if (block.claimed) return true;
    }
    return false;
}

void setPlacedDocumentTest(PlacedDocumentTest test) { placedDocumentTest() = std::move(test); }

bool isPlacedItem(ItemObject* item) {
    if (item && placedDocumentTest() && placedDocumentTest()(item)) return true;
    return placedItemClaimed(item);
}

int32_t refreshPlacedItemLinkEntry(ItemObject* item) {
    ApiCall api;
    if (!item) return api.fail(kApiNoObject);
    refreshPlacedItemLink(item);
    return lastErrorCode();
}

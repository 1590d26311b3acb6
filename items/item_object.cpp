#include "items/item_object.h"

#include <cstring>
#include <set>

#include "document/item_notification.h"
#include "document/tag_container.h"
#include "items/item_geometry.h"
#include "items/item_markers.h"
#include "items/item_reference.h"
#include "items/item_runaround.h"
#include "items/item_teardown.h"
#include "items/spread_item.h"
#include "items/text_wrap_region.h"
#include "toolbox/object_refs.h"
#include "text/composition/recomposition_queue.h"
#include "text/text_attribute_tables.h"

namespace {
// Never destroyed: owners that go during exit still leave it.
std::set<const ItemOwner*>& liveOwners() {
    static auto* owners = new std::set<const ItemOwner*>;
    return *owners;
}
}  // namespace

ItemOwner::ItemOwner() { liveOwners().insert(this); }
ItemOwner::ItemOwner(const ItemOwner&) { liveOwners().insert(this); }
ItemOwner::~ItemOwner() { liveOwners().erase(this); }
bool isLiveItemOwner(const ItemOwner* owner) { return owner && liveOwners().count(owner); }

ItemObject::ItemObject(uint8_t kind, int32_t documentId) : kind(kind), documentId(documentId) {}

ItemObject::~ItemObject() {
    // A box that goes while it still shows a story (an undo record dropping a box whose
    // making was undone, a document's items freed) leaves the story's list of boxes, and
    // the use it held goes with it.
    forgetDestroyedItemInTables(this);
    // No queued recomposition may name the item once it is gone, nor may typing's redraw records.
    if (kind == kItemTextBox) {
        replaceQueuedBox(this, nullptr);
        deferredCompositionSet().editRecords.erase(this);
    }
    if (registeredOwner) forgetItemId(this);
    // A sheet being printed may hold the item's listeners muted.
    ItemListenerMute::forgetItem(this);
    removeItemMarkers(this);
    releaseItemParts(this);
    disposeItemShapeHandle(*this);
    discardRunaroundCache(*this);
    ObjectRefRelease(this);
    HandleDisposeClear(&compositionBlock);
    for (ItemObject* member : members) delete member;
}

TagContainer& ItemObject::tags() {
    if (!tags_) tags_ = std::make_unique<TagContainer>();
    return *tags_;
}

SpreadRecord::SpreadRecord(int32_t documentId) : ItemObject(kItemSpread, documentId) {}

SpreadRecord::~SpreadRecord() {
    // Each page's cached label belongs to the page's tag container, not to the entry.
    disposePageTable(*this);
    disposeSpreadClipRecords(*this);
    disposeAuxHandles(*this);
    releaseSpreadData(*this);
    HandleDisposeClear(&chunks);
    HandleDisposeClear(&text);
    for (ItemObject* item = firstItem; item;) {
        ItemObject* following = item->next;
        delete item;
        item = following;
    }
}

void SpreadRecord::appendItem(ItemObject* item) {
    item->spreadLink = this;
    item->next = nullptr;
    ItemObject** link = &firstItem;
    while (*link) link = &(*link)->next;
    *link = item;
    // In front of every box of the spread.
    textWrapNeighbourChanged(item);
}

int16_t spreadPageCount(const SpreadRecord& spread) {
    if (!spread.pageTable || HandleSize(spread.pageTable) < static_cast<int32_t>(sizeof(PageTableHead)))
        return 0;
    return HandleAs<PageTableHead>(spread.pageTable)->pageCount;
}

PageEntry* spreadPageEntry(const SpreadRecord& spread, int16_t position) {
    if (position < 0 || position >= spreadPageCount(spread)) return nullptr;
    return reinterpret_cast<PageEntry*>(*spread.pageTable + sizeof(PageTableHead)) + position;
}

int16_t spreadPageAt(const SpreadRecord& spread, int64_t h) {
    int16_t at = 0;
    for (int16_t p = 1; p < spreadPageCount(spread); ++p)
        if (spreadPageEntry(spread, p)->leftEdge <= h) at = p;
    return at;
}

bool spreadPagesFit(int16_t count, Fixed first, Fixed width) {
    const int64_t last = int64_t{first} + int64_t{count} * width;
    return count >= 0 && last >= INT32_MIN && last <= INT32_MAX;
}

bool setSpreadPages(SpreadRecord& spread, int16_t count, Fixed first, Fixed width) {
    if (!spreadPagesFit(count, first, width)) return false;
    const auto size = static_cast<int32_t>(sizeof(PageTableHead) + count * sizeof(PageEntry));
    Handle table = HandleNewClear(size);
    if (!table) return false;
    HandleDisposeClear(&spread.pageTable);
    spread.pageTable = table;
    HandleAs<PageTableHead>(table)->pageCount = count;
    for (int16_t i = 0; i < count; ++i) spreadPageEntry(spread, i)->leftEdge = first + i * width;
    return true;
}

bool elementOwnsHandle(uint8_t kind) { return kind == 3 || kind == 4 || kind == 10 || kind == 11; }

int32_t elementTableCount(Handle table) {
    if (!table) return 0;
    const int32_t size = HandleSize(table);
    if (size < kElementTableHead) return -1;
    const auto* counts = HandleAs<int16_t>(table);
    int32_t n = 0;
    for (int i = 0; i < 3; ++i) {
        if (counts[i] < 0) return -1;
        n += counts[i];
    }
    // The table is exactly its counts' elements long: anything else is damage.
    return size - kElementTableHead == n * kElementSize ? n : -1;
}

void disposeElementTable(Handle* table) {
    if (!*table) return;
    const int32_t n = elementTableCount(*table);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* element = **table + kElementTableHead + i * kElementSize;
        Handle h;
        if (elementOwnsHandle(element[kElementKind])) {
            std::memcpy(&h, element + kElementHandle, 4);
            HandleDispose(h);
        }
        std::memcpy(&h, element + kElementChunks, 4);
        HandleDispose(h);
    }
    HandleDisposeClear(table);
}

// Small lookups that the item operations, the frame drawing and the output code share:
// dash styles told from stripes in a document's dash-and-stripe list, the refresh of the
// items that draw a dash after its definition changed, the largest item id of a document,
// and the snapshot of the events an item has listeners for. Window thread only.
#pragma once

#include <cstdint>
#include <set>

class ItemObject;
class ResourceList;
struct DashStripeRecord;

// True when no entry of the list has the id (sign-extended), or when the entry is a dash
// pattern; false for a stripe. A missing list knows no entry.
bool isDashStyle(const ResourceList* dashes, int16_t id);

// Calls the callback once for every item of the document: each spread, the items of its
// two chains and the members of their groups. Nothing for a document that is not open.
using DocumentItemCallback = void (*)(ItemObject* item, void* context);
void visitDocumentItems(int32_t documentId, DocumentItemCallback callback, void* context);

// What the dash callback is given: the dash whose definition changed, and whether its
// outline-shaping field (the cap) changed too.
struct DashRefresh {
    int32_t id;
    int16_t differs;
};
// The dash callback: an item drawn with the dash forgets its drawn frame (and, when the
// dash's cap changed, its line polygon) and is redrawn.
void refreshItemOfDash(ItemObject* item, void* refresh);

// The refresh after a dash definition was edited in the document's list: nothing when
// the changed flag is clear; otherwise every item of the document that draws the dash.
class DashItemRefresher {
public:
    explicit DashItemRefresher(int32_t documentId) : documentId_(documentId) {}
    void refreshItemsOfDash(const ResourceList* dashes, int32_t id, const DashStripeRecord& edited, bool changed);

private:
    int32_t reserved_ = 0;
    int32_t documentId_;
};

// Raises *maximum to the id of every spread of the open document with that id and of
// every item of the spreads' two chains. Answers false (the walk never stops); a document
// that is not open leaves the maximum alone.
bool largestItemIdOfDocument(int32_t* maximum, int32_t documentId);

// The events that an item has listeners for when the snapshot is taken, with the item and
// the caller's two words and flag.
struct ItemListenerSnapshot {
    ItemListenerSnapshot(ItemObject* item, uint32_t first, uint32_t second, uint8_t flag);
    ItemObject* item;
    uint32_t first, second;
    uint8_t flag;
    std::set<uint32_t> events;
};

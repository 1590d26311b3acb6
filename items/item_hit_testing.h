// The small questions other parts of the program ask about an item: the mouse hit test
// of an item in a view (which add-on modules may overrule), the text that names its type,
// filters and kind summaries for menus and panes, its document and project, its outline
// handle, outer-group searches, and the add-on entries that forward to them. Window
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "document/document_index.h"
#include "document/document_listener.h"
#include "geometry/shape_handle.h"
#include "toolbox/record_layout.h"

class HandlerSet;
class ItemObject;
class LayoutView;
class ProjectObject;

// The hit record the caller fills and the view's hit test answers: the item tested (an
// object reference), the mouse point in the view's device pixels, and the part hit.
#define HIT_RECORD_FIELDS(FIELD)           \
    FIELD(item, 0, uint32_t, swap)         \
    FIELD(where, 4, IntPoint, swap)        \
    FIELD(reserved, 8, int16_t, swap)      \
    FIELD(part, 10, int16_t, swap)
GALLEY_RECORD(HitRecord, 12, HIT_RECORD_FIELDS)
// Parts the view's hit test answers.
enum : int16_t { kHitNothing = 0, kHitContent = 1, kHitFrame = 2 };

// The record of a handle or path point under the mouse: the item (an object reference),
// the shape tested (a handle the caller owns, 0 for none), the contour (-1 the plain
// handles), the vertex (a handle number 1 to 8, or a point), the parameter on a segment
// (-1.0 for none), the handle value (a distance in the path's space, kNoHandleValue for
// nothing hit), the mode (1 handle or segment, 2 point) and the part tried (the
// kHitPart* values). Add-on modules fill it for slot 3453, so its 24 bytes are a format.
#define ITEM_HIT_RECORD_FIELDS(FIELD)       \
    FIELD(item, 0, uint32_t, swap)          \
    FIELD(shape, 4, Handle, swap)           \
    FIELD(contour, 8, int16_t, swap)        \
    FIELD(vertex, 10, int16_t, swap)        \
    FIELD(parameter, 12, Fixed, swap)       \
    FIELD(handleValue, 16, int32_t, swap)   \
    FIELD(mode, 20, uint8_t, keep)          \
    FIELD(part, 21, uint8_t, keep)          \
    FIELD(reserved, 22, uint16_t, swap)
GALLEY_RECORD(ItemHitRecord, 24, ITEM_HIT_RECORD_FIELDS)
constexpr int32_t kNoHandleValue = INT32_MIN;  // 0x80000000
enum : uint8_t { kHitModeSegment = 1, kHitModePoint = 2 };
enum : uint8_t {
    kHitPartHandles = 0x1,
    kHitPartOwnPath = 0x2,
    kHitPartRunaroundPath = 0x4,
    kHitPartClippingPath = 0x8,
    kHitPartSpecial = 0x10,
    kHitPartSpecialHandles = 0x30,
    kHitPartSpecialKind3 = 0x50,
};
// Clears the record: no item or shape, contour -1, vertex 0, parameter -1.0, no handle
// value, mode and part 0.
void initItemHitRecord(ItemHitRecord* record);
// The record names something hit: a handle value other than kNoHandleValue.
inline bool hitRecordHitsHandle(const ItemHitRecord& record) { return record.handleValue != kNoHandleValue; }

// Hook 403: modules may change a view hit (block zeroed; answered and hit set by them).
constexpr int16_t kHookItemHit = 403;
#define ITEM_HIT_HOOK_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(item, 8, uint32_t, swap)          \
    FIELD(part, 12, int16_t, swap)          \
    FIELD(answered, 14, uint8_t, keep)      \
    FIELD(hit, 15, uint8_t, keep)
GALLEY_RECORD(ItemHitHookBlock, 16, ITEM_HIT_HOOK_BLOCK_FIELDS)
// Hook 522: modules may name the type text of an item (answer -1: none).
constexpr int16_t kHookItemTypeText = 522;
#define ITEM_TYPE_TEXT_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(item, 8, uint32_t, swap)              \
    FIELD(answer, 12, int32_t, swap)
GALLEY_RECORD(ItemTypeTextHookBlock, 16, ITEM_TYPE_TEXT_HOOK_BLOCK_FIELDS)

// The program-wide tool option flags; with bit 3 clear a pending tool 2 takes the hit.
extern uint8_t toolOptionFlags;
constexpr uint8_t kToolOptionHitsItems = 0x08;
// The platform's tool-hit routine, given the hit record while tool 2 is pending.
using ToolHitRoutine = void (*)(HitRecord* hit);
ToolHitRoutine setToolHitRoutine(ToolHitRoutine routine);

// The centre of a pixel of the view as a page point (the view scales about the unit point).
FixedPoint pagePointOfPixel(const LayoutView* view, IntPoint pixel);

// Whether the mouse point of the hit record lies on the item: a flagged group tries its
// members in order and keeps the member hit in its lead member word (groupValue1, an
// object reference); any other item asks the view's own hit test, which modules may
// overrule through hook 403.
bool hitTestItem(LayoutView* view, ItemObject* item, HitRecord* hit, int16_t mode);
// Add-on slot 274 (no error pair): hitTestItem in the view of the item's document, mode 0.
bool hitTestItemInOwnView(ItemObject* item, HitRecord* hit);
// The view's own hit test of one item: within two pixels of a line's band, inside a
// box's outline (part kHitFrame within its frame), a member of a group.
bool viewHitTestItem(LayoutView* view, ItemObject* item, HitRecord* hit, int16_t mode);

// Not hidden (state flag bit 7 or the list mark bit), or the view's current item or its group.
bool itemShownInView(const LayoutView* view, const ItemObject* item);
bool allMembersShown(const LayoutView* view, const ItemObject* item);
ItemObject* firstLeafItem(ItemObject* group);

// The query that askListenersWithoutCurrentItem hands the document's listeners.
class ViewValueQuery : public DocumentNotification {
public:
    ViewValueQuery(LayoutView* view, int32_t value) : view(view), value(value) {}
    void applyTo(DocumentListener&) const override {}
    LayoutView* view;
    int32_t value;
    mutable uint8_t answered = 0;
};
void askListenersWithoutCurrentItem(LayoutView* view, int32_t value);
// A query whose listeners add items to its list for the item it names.
class ItemListQuery : public DocumentNotification {
public:
    void applyTo(DocumentListener&) const override {}
    ItemObject* item = nullptr;
    mutable std::vector<ItemObject*> items;
};
bool collectFromListeners(ItemListQuery& query, DocumentRecord& document, ItemObject* item);

// The string id of the item's type name (kind and shape code), -1 for none; kind-5 items
// and modules (hook 522) may name their own.
int32_t itemTypeTextId(ItemObject* item);
// Filter bits: 1 free contours, 2 auxiliary picture data, 3 a picture box with a picture.
constexpr uint32_t kFilterFreeContour = 0x2, kFilterAuxData = 0x4, kFilterPicture = 0x8;
bool itemMatchesFilter(ItemObject* item, uint32_t flags);
// The item's auxiliary picture data (its runaround's first outline reference) when its
// runaround type is above 1 and it is a line shape or of kind 0, 3, 4 or 5; else 0.
uint32_t itemAuxDataPointer(const ItemObject* item);

// Replaces the item's outline handle (keeping the other outline words) with a copy of
// shape, which stays the caller's; 0 or 13.
int32_t setItemShapeHandle(ItemObject* item, ShapeHandle shape);

// Add-on slot 2845 (no error pair): the item's document id, -1 for null.
int32_t documentIdOfItem(const ItemObject* item);
DocumentIndex documentIndexOfItem(const ItemObject* item);
ProjectObject* projectOfItem(const ItemObject* item);

// With bit 9 of the preference word at byte 174 set, only line shapes keep the option.
constexpr int32_t kPrefItemOptionWord = 174;
constexpr uint16_t kPrefItemOptionBit = 0x0200;
bool itemOptionDisabled(const ItemObject* item);
struct ItemTypeMask {
    bool answer;
    uint32_t mask;
};
ItemTypeMask itemTypeMask(const ItemObject* item);

// What a selection holds: all boxes, all lines, and one kind (0 when they differ).
struct ItemKindSummary {
    bool boxes = false, lines = false;
    uint8_t kind = 0;
};
ItemKindSummary itemKindSummary(const ItemObject* item);
ItemKindSummary itemTreeKindSummary(ItemObject* item);
bool allMembersOrdinary(ItemObject* group);
bool allStraightLines(const ItemObject* item);
// The outermost ancestor (up to stop) whose field 11 is below 1.0.
ItemObject* outermostParentBelowOne(ItemObject* item, const ItemObject* stop);
ItemObject* outermostLargeGroup(ItemObject* item);

// Add-on slot 4435 (error pair: 4 null item, 6 null out): out 1 when the item has
// listeners for event n, the event bit being 1 << n for n 0 to 20; any other bit gives 0.
int32_t itemHasListeners(const ItemObject* item, uint32_t eventBit, uint8_t* out);
// Add-on slots 3690 and 3691 (error pair: 4 null set, 5 or 7 null out, 6 null handle):
// the count and the items of one collection of the set (selector 0: the first).
int32_t apiHandlerSetItemCount(HandlerSet* set, int32_t selector, int32_t* out);
int32_t apiHandlerSetItems(HandlerSet* set, int32_t selector, Handle items, int32_t* out);

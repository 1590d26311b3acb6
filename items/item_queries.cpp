/*
 * Answers questions about items and the spreads they lie on, and applies a few scoped or bulk
 * changes to items. Placement queries build on each other: an item leads through its topmost
 * parent to a spread, the spread to a row of a view, and the row to a window position. Rows and
 * master spread numbers start at 1, which leaves 0 free to mean that none was found. A frame
 * colour replacement runs from the listener through the item walker to the function that changes
 * one item, and the highest-id walks raise a maximum that the caller has set beforehand.
 */
#include "items/item_queries.h"

#include <algorithm>
#include <cstring>

#include "colour/item_colour_targets.h"
#include "document/document_index.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/group_item.h"
#include "items/item_attributes.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"
#include "items/text_box_item.h"
#include "document/layout_view.h"
#include "document/view_control.h"

GuardBase::~GuardBase() {
    if (restore_ && item_) --item_->lockBypassCount;
}

AttributeGuard::AttributeGuard(ItemObject* item) : GuardBase(item, false) {
    if (item) ++item->lockBypassCount;
}

// The unsigned casts put an id of -1 (0xFFFFFFFF) after the ordinary ids. Owners are compared as
// integers because `<` on unrelated pointers has no guaranteed order. Equal keys answer false both
// ways, as an ordered map needs.
bool itemKeyLess(const ItemKey& a, const ItemKey& b) {
    const auto ia = static_cast<uint32_t>(a.itemId), ib = static_cast<uint32_t>(b.itemId);
    if (ia != ib) return ia < ib;
    return reinterpret_cast<uintptr_t>(a.owner) < reinterpret_cast<uintptr_t>(b.owner);
}

namespace {
uint16_t shapeCodeOf(const ItemObject* item) { return item->shapeCode & kShapeSelectorMask; }

// The kind is tested before the resolver is called, and the cast still yields null if the resolved
// object is no text box. The field readers below turn that null into 0, so a 0 from them can also
// be a real value.
const TextBoxItem* textBoxOf(const ItemObject* item) {
    if (!item || item->kind != kItemTextBox) return nullptr;
    return dynamic_cast<const TextBoxItem*>(resolvePrototypeItem(const_cast<ItemObject*>(item)));
}
}  // namespace

bool hasStraightLineShape(const ItemObject* item) { return item && isLineShapeCode(shapeCodeOf(item)); }
bool hasFreeContourShape(const ItemObject* item) { return item && ownsShapeHandleCode(shapeCodeOf(item)); }

// Masks its argument first, so a whole shapeCode word may be passed: 0x0043 & 0x1F is 3 and
// answers true.
bool isCurvedPathShape(uint16_t shapeCode) {
    const uint16_t code = shapeCode & kShapeSelectorMask;
    return code == 3 || code == 4;
}

// Looks at the whole low byte, not at the five-bit selector that the tests above use.
bool isBoxShapedItem(const ItemObject* item) {
    return item && (item->shapeCode & 0xFF) >= 5 && item->kind != kItemSpread && item->kind != kItemGroup;
}

bool isLineInConstrainedGroup(const ItemObject* item) {
    if (!item || !isConstrained(item) || item->kind == kItemGroup) return false;
    const ItemObject* parent = parentOfItem(item);
    return parent && isConstrained(parent) && parent->kind == kItemGroup && hasLineShape(item);
}

bool isOrdinaryItem(const ItemObject* item) {
    if (!item) return false;
    switch (item->kind) {
    case kItemTextBox:
    case kItemPictureBox:
    case kItemPlain:
    case kItemLine: return true;
    default: break;
    }
    if (hasLineShape(item)) return true;
    if (item->kind == kItemGroup) {
        // A flagged group does not end the search: it goes on to the last test and still counts as
        // ordinary when it lies in a constrained group.
        const GroupItem* group = asGroupItem(const_cast<ItemObject*>(item));
        if (group && !(group->groupFlags & kGroupFlagged)) return true;
    }
    return isInConstrainedGroup(item);
}

bool isGroupItem(const ItemObject* item) { return item && item->kind == kItemGroup; }

Fixed itemField1(const ItemObject* item) { return item ? item->skew : 0; }
Fixed textBoxField21(const ItemObject* item) {
    const TextBoxItem* box = textBoxOf(item);
    return box ? box->gutterWidth : 0;
}
uint8_t textBoxField22(const ItemObject* item) {
    const TextBoxItem* box = textBoxOf(item);
    return box ? box->columnCount : 0;
}
Fixed textBoxField23(const ItemObject* item) {
    const TextBoxItem* box = textBoxOf(item);
    return box ? box->textAngle : 0;
}
Fixed textBoxField24(const ItemObject* item) {
    const TextBoxItem* box = textBoxOf(item);
    return box ? box->field24Value : 0;
}

// The flip bytes have to travel with the word, because the stored forms take their flip bits from
// these bytes and not from flagsWord. The target keeps its own `constrained` byte.
void copyItemFlagBits(ItemObject& to, const ItemObject& from) {
    to.flagsWord = from.flagsWord;
    to.flipHorizontal = from.flipHorizontal;
    to.flipVertical = from.flipVertical;
}

void copyFlagRecord(FlagRecord* to, const FlagRecord* from) {
    if (to && from) std::memcpy(to, from, sizeof *to);
}

// The id of `item` itself is not looked at. *maximum is read as well as written, so it needs a
// starting value.
bool maxFollowingItemId(int32_t* maximum, const ItemObject* item) {
    if (!item || !maximum) return false;
    for (const ItemObject* next = item->next; next; next = next->next)
        if (next->itemId > *maximum) *maximum = next->itemId;
    return false;
}

bool maxSpreadItemId(int32_t* maximum, const ItemObject* spread) {
    const auto* record = dynamic_cast<const SpreadRecord*>(spread);
    if (!record || !maximum || !record->firstItem) return false;
    // The first item is compared here because the walk below starts after it. With ids 4, 9, 7 and
    // a maximum of 5, the 4 changes nothing and the walk then raises it to 9.
    if (record->firstItem->itemId > *maximum) *maximum = record->firstItem->itemId;
    return maxFollowingItemId(maximum, record->firstItem);
}

SpreadRecord* viewSpreadRecord(const LayoutView* view, int16_t index) {
    if (static_cast<uint16_t>(index) == 0x8000 || !view || !documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    const DocumentIndex slot = table.documentIndexOfId(view->documentId());
    if (!table.isValidDocumentIndex(slot)) return nullptr;
    const DocumentRecord& document = *table.documentAtIndex(slot);
    int32_t number = index;
    // Master spreads come first in the document's numbering. With 2 masters, index 1 of a view
    // that hides them becomes number 3; a view that shows them uses the index as it is.
    if (slot == scrapDocumentIndex || !view->showsMasterPages()) number += document.settings.masterSpreadCount;
    return spreadRecordAt(document, number);
}

int16_t spreadRowInView(const LayoutView& view, const ItemObject* spread) {
    // Without this test a null spread would equal the null that viewSpreadRecord answers for a row
    // it cannot find, and a row would be reported.
    if (!spread) return 0;
    if (view.showsMasterPages())
        return viewSpreadRecord(&view, view.masterPage) == spread ? view.masterPage : int16_t{0};
    const DocumentRecord* record = view.document();
    // The cap at INT16_MAX lets the row be narrowed to int16_t without changing its value.
    const int32_t rows = record ? std::min<int32_t>(spreadCountOf(*record, false), INT16_MAX) : 0;
    for (int32_t row = 1; row <= rows; ++row)
        if (viewSpreadRecord(&view, static_cast<int16_t>(row)) == spread) return static_cast<int16_t>(row);
    return 0;
}

// Expects a row from 1 up. With row 3, a row height of 200, a content top of 20 and a vertical
// scroll of 150, rowTop is 400 and y is 20 + 250 = 270. A row height below 1 counts as 1, so that
// rows still differ in position.
void viewRowOrigin(const LayoutView& view, int16_t row, double* x, double* y) {
    const IntRect content = viewContentRect(view);
    const int64_t rowTop = view.showsMasterPages() ? 0 : int64_t{row - 1} * std::max<int16_t>(view.rowHeight, 1);
    *x = content.left - double(view.horizontalScroll);
    *y = content.top + double(rowTop - view.verticalScroll);
}

namespace {
// Reads the link of the topmost parent, so a group member's own spreadLink is not consulted. The
// item must not be null: it is dereferenced when there is no parent.
const ItemObject* spreadOfItem(const ItemObject* item) {
    const ItemObject* top = topmostParent(const_cast<ItemObject*>(item));
    return (top ? top : item)->spreadLink;
}
}  // namespace

int16_t itemRowInView(const LayoutView& view, const ItemObject* item) {
    return item ? spreadRowInView(view, spreadOfItem(item)) : int16_t{0};
}

int16_t masterSpreadOfItem(const DocumentRecord& document, const ItemObject* item) {
    const ItemObject* spread = item ? spreadOfItem(item) : nullptr;
    if (!spread) return 0;
    const int32_t masters = std::min<int32_t>(spreadCountOf(document, true), INT16_MAX);
    for (int32_t n = 1; n <= masters; ++n)
        if (spread == spreadRecordAt(document, n)) return static_cast<int16_t>(n);
    return 0;
}

bool itemSpreadOriginInView(const LayoutView& view, const ItemObject* item, double* x, double* y) {
    *x = *y = 0;
    if (!item) return false;
    const ItemObject* spread = spreadOfItem(item);
    if (!spread) return true;
    const int16_t row = spreadRowInView(view, spread);
    if (row == 0) return false;
    viewRowOrigin(view, row, x, y);
    return true;
}

// The callback must not add items to the collection or remove them, since that would invalidate
// the iteration. Null entries are handed on, so the callback has to cope with them.
void walkItems(const std::vector<ItemObject*>& collection, const ItemCallbackRef& callback, void* argument) {
    for (ItemObject* item : collection) callback.call(item, argument);
}

int32_t replaceFrameColourOfItem(ItemObject* item, const FrameColourPair& pair) {
    if (!item) return 0;
    // Works on a copy, so the setter receives a complete geometry in which just the frame colour
    // differs. The colour test comes before the first invalidation, so items of another colour are
    // not redrawn.
    ItemGeometry geometry = item->geometry;
    FrameColourSet frame = frameColourSet(geometry, false);
    if (frame.colour != pair.oldColour) return 0;
    item->invalidateItem(kInvalidateAll);
    frame.colour = pair.newColour;
    setFrameColourSet(geometry, false, frame);
    const int32_t result = item->setItemGeometry(&geometry, nullptr);
    // The frame is drawn again from the new geometry.
    item->frameCache.clearFrameDrawing();
    item->invalidateItem(kInvalidateAll);
    return result;
}

namespace {

void replaceFrameColourCallback(ItemObject* item, void* argument) {
    replaceFrameColourOfItem(item, *static_cast<const FrameColourPair*>(argument));
}

constexpr int16_t kNoColour = -1;
constexpr int16_t kNoColourToo = -3;

}  // namespace

int16_t FrameColourListener::replaceFrameColour(int16_t oldColour, int16_t newColour) {
    if (oldColour == newColour || newColour == kNoColour || newColour == kNoColourToo) return newColour;
    FrameColourPair pair{oldColour, newColour};
    // The callback needs a name because ItemCallbackRef holds a reference to it. It and the pair
    // live until the walk has ended.
    const ItemCallback callback(replaceFrameColourCallback);
    walkItems(items_, ItemCallbackRef(callback), &pair);
    return newColour;
}

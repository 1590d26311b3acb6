// The small queries and scoped helpers that the item operations and the attribute code
// share: the guard that lets an item's setters skip their lock tests, the suspender of a
// flag byte, item keys resolved and ordered, the shape and kind tests, field readers,
// flag-record copies and the walks that find the highest item id. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "items/item_key.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class LayoutView;
class SpreadRecord;

// Lowers the item's lockBypassCount again when it ends, if `restore` is set.
class GuardBase {
public:
    GuardBase(const GuardBase&) = delete;
    GuardBase& operator=(const GuardBase&) = delete;
    ~GuardBase();

protected:
    GuardBase(ItemObject* item, bool restore) : restore_(restore), item_(item) {}
    bool restore_;
    ItemObject* item_;
};

// Made around the deletion of an item whose owner is being deleted: the item's setters
// skip their lock tests from then on. The count stays raised when the guard ends, since
// the deletion it guards destroys the item.
class AttributeGuard : public GuardBase {
public:
    explicit AttributeGuard(ItemObject* item);
};

// Sets a flag byte to 0 for a scope and writes the saved value back in restore() (or at
// the end of the scope, once).
class FlagSuspender {
public:
    explicit FlagSuspender(uint8_t& flag) : flag_(&flag), saved_(flag) { flag = 0; }
    ~FlagSuspender() { restore(); }
    FlagSuspender(const FlagSuspender&) = delete;
    FlagSuspender& operator=(const FlagSuspender&) = delete;
    void restore() {
        if (flag_) *flag_ = saved_;
        flag_ = nullptr;
    }

private:
    uint8_t* flag_;
    uint8_t saved_;
};

// Item keys in the order of the maps keyed by them: by item id, then by owner, both as
// unsigned values.
bool itemKeyLess(const ItemKey& a, const ItemKey& b);

// Shape and kind tests (shape code: the low five bits of shapeCode).
constexpr uint16_t kShapeSelectorMask = 0x1F;
bool hasStraightLineShape(const ItemObject* item);  // codes 1 and 2
bool hasFreeContourShape(const ItemObject* item);   // codes 3, 4, 10 and 11
// The curved-path codes 3 and 4, of a shapeCode word.
bool isCurvedPathShape(uint16_t shapeCode);
// The low byte of shapeCode is 5 or more and the item is neither a spread nor a group.
bool isBoxShapedItem(const ItemObject* item);
// A constrained line whose parent is a constrained group.
bool isLineInConstrainedGroup(const ItemObject* item);
// A text or picture box, a line, an unflagged group, a kind-0 or kind-5 item, or an item
// in a constrained group; false for spreads and flagged groups otherwise.
bool isOrdinaryItem(const ItemObject* item);
bool isGroupItem(const ItemObject* item);

// Field readers: field 1 (skew) of an item; fields 21 to 24 of a text box (0 for any
// other kind).
Fixed itemField1(const ItemObject* item);
Fixed textBoxField21(const ItemObject* item);
uint8_t textBoxField22(const ItemObject* item);
Fixed textBoxField23(const ItemObject* item);
Fixed textBoxField24(const ItemObject* item);

// The 4-byte flag records {16-bit word, byte, byte}: the item flags word with fields 9
// and 10 (flipHorizontal, flipVertical) copied from one item to another, and the same
// four bytes between plain records.
void copyItemFlagBits(ItemObject& to, const ItemObject& from);
struct FlagRecord {
    uint16_t word;
    uint8_t first, second;
};
static_assert(sizeof(FlagRecord) == 4);
void copyFlagRecord(FlagRecord* to, const FlagRecord* from);

// Raise *maximum to the item id of every item that follows `item` through next links (a
// spread: every item of its chain). Both answer false, so that a walk goes on.
bool maxFollowingItemId(int32_t* maximum, const ItemObject* item);
bool maxSpreadItemId(int32_t* maximum, const ItemObject* spread);

// A plain function over an item and an argument block, wrapped for the item walker, and
// a reference to such a wrapper.
class ItemCallback {
public:
    using Function = void (*)(ItemObject* item, void* argument);
    explicit ItemCallback(Function function) : function_(function) {}
    virtual ~ItemCallback() = default;
    virtual void call(ItemObject* item, void* argument) const { function_(item, argument); }

private:
    Function function_;
};
class ItemCallbackRef {
public:
    explicit ItemCallbackRef(const ItemCallback& callback) : callback_(callback) {}
    virtual ~ItemCallbackRef() = default;
    virtual void call(ItemObject* item, void* argument) const { callback_.call(item, argument); }

private:
    const ItemCallback& callback_;
};
// Calls the callback once for each item of the collection, in order, with the argument.
void walkItems(const std::vector<ItemObject*>& collection, const ItemCallbackRef& callback, void* argument);

// A colour replaced by another in the frames of items.
struct FrameColourPair {
    int16_t oldColour;
    int16_t newColour;
};
// An item whose frame colour is the old one is redrawn with the new one (its geometry set
// without a change group): the setter's answer. Other items are not touched: 0.
int32_t replaceFrameColourOfItem(ItemObject* item, const FrameColourPair& pair);
// Listens to colour replacements for a collection of items (which outlives it): the
// frames of the old colour take the new one, unless the new one is none (-1 or -3) or
// the same. Answers the new colour.
class FrameColourListener {
public:
    explicit FrameColourListener(const std::vector<ItemObject*>& items) : items_(items) {}
    int16_t replaceFrameColour(int16_t oldColour, int16_t newColour);

private:
    const std::vector<ItemObject*>& items_;
};

// The spread of a view by its index among the spreads it shows: a view that hides master
// pages (and any view of the scrap document) counts past the document's master spreads.
// Null for the index 0x8000 and for a view of no open document.
SpreadRecord* viewSpreadRecord(const LayoutView* view, int16_t index);
// The row (its index as viewSpreadRecord counts) in which the view shows the spread; 0
// when the view shows it in none.
int16_t spreadRowInView(const LayoutView& view, const ItemObject* spread);
// The window position, in pixels, of the top left of a row's spread: the view's content
// origin less the scroll position, the rows above it each a band high (a master spread
// is shown alone, in the first band).
void viewRowOrigin(const LayoutView& view, int16_t row, double* x, double* y);
// The row of the spread the item (or its topmost group) lies on; 0 for none shown.
int16_t itemRowInView(const LayoutView& view, const ItemObject* item);
// The number (1-based) of the master spread the item (or its topmost group) lies on; 0
// for an item of a document spread or of none.
int16_t masterSpreadOfItem(const DocumentRecord& document, const ItemObject* item);
// The window position of the origin of the spread the item (or its topmost group) lies
// on; false when the view does not show that spread. An item on no spread, as scratch
// views hold, stands at (0, 0).
bool itemSpreadOriginInView(const LayoutView& view, const ItemObject* item, double* x, double* y);

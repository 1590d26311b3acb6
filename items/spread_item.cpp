/*
 * Moves a spread's fields to and from byte buffers in four stored forms, resets and copies them,
 * and releases the handles they hold. Writing and reading share one table of offsets, and both
 * refuse a buffer smaller than storedFormSize gives. Page accessors are created on demand and
 * cached in the spread, and disposing the page table destroys them too.
 */
#include "items/spread_item.h"

#include <cstring>
#include <typeinfo>

#include "items/item_kinds.h"
#include "items/item_record_forms.h"

namespace {

// Byte offsets from the start of the image. A field takes as many bytes as its declared type, so a
// changed type shifts into its neighbour: the data handle at 406 has four bytes before the form
// ends at 410.
constexpr size_t kImageFlags = 382, kImageValue = 384, kImagePages = 386, kImageClips = 390, kImageAux = 394,
                 kImageValue2 = 398, kImageScrap = 402, kImageFirstPage = 404, kImageData = 406;

template <class T>
void put(uint8_t* out, size_t at, const T& value) {
    // Offsets such as 386 are not multiples of four, so the bytes are copied rather than reached
    // through a typed pointer.
    std::memcpy(out + at, &value, sizeof value);
}
template <class T>
void get(const uint8_t* in, size_t at, T& value) {
    std::memcpy(&value, in + at, sizeof value);
}

// Put and Get take the same arguments, so moveImageFields can serve both directions with one list
// of fields.
struct Put {
    uint8_t* base;
    template <class T>
    void operator()(size_t at, const T& value) const { put(base, at, value); }
};
struct Get {
    const uint8_t* base;
    template <class T>
    void operator()(size_t at, T& value) const { get(base, at, value); }
};

// The spread's fields of the image form, moved either way (the second value is written
// only).
template <class Spread, class Move>
void moveImageFields(Spread& spread, Move move) {
    move(kImageFlags, spread.spreadFlags);
    move(kImageValue, spread.spreadValue);
    // The handles travel as bare values; the blocks they refer to are not in the image.
    move(kImagePages, spread.pageTable);
    move(kImageClips, spread.clipRecords);
    move(kImageAux, spread.auxHandles);
    move(kImageScrap, spread.spreadScrapMark);
    move(kImageFirstPage, spread.firstPageNumber);
    move(kImageData, spread.spreadData);
}

}  // namespace

int32_t PageAccessor::value() const {
    // The entry is looked up on each call, so no pointer into the page table is kept. A missing
    // page reads as 0, just like a stored 0.
    const PageEntry* entry = spreadPageEntry(spread_, page_);
    int32_t v = 0;
    if (entry) std::memcpy(&v, &entry->chunks, 4);
    return v;
}

void PageAccessor::setValue(int32_t value) {
    // The previous handle is overwritten, not disposed, and disposePageTable will later dispose
    // whatever value stands here.
    if (PageEntry* entry = spreadPageEntry(spread_, page_)) std::memcpy(static_cast<void*>(&entry->chunks), &value, 4);
}

void setSpreadDefaults(SpreadRecord& spread) {
    resetItemRecordFields(spread);
    spread.kind = kItemSpread;
    spread.spreadFlags = 0;
    spread.spreadValue = 0;
    // The handles are only nulled, so any the spread still owns must be released beforehand.
    spread.pageTable = nullptr;
    spread.clipRecords = nullptr;
    spread.auxHandles = nullptr;
    spread.spreadValue2 = 0;
    spread.spreadScrapMark = 0;
    spread.firstPageNumber = 0;
    spread.spreadData = nullptr;
    spread.companion = nullptr;
    spread.companionBusy = 0;
    spread.companionFlag = 0;
    spread.spreadIndex = -1;
}

void copySpreadFields(SpreadRecord& to, const SpreadRecord& from) {
    copyItemBase(to, from);
    to.spreadFlags = from.spreadFlags;
    to.spreadValue = from.spreadValue;
    to.spreadValue2 = from.spreadValue2;
    to.spreadScrapMark = from.spreadScrapMark;
    to.firstPageNumber = from.firstPageNumber;
    to.moduleExtents[0] = from.moduleExtents[0];
    to.moduleExtents[1] = from.moduleExtents[1];
    to.companionBusy = from.companionBusy;
    to.companion = nullptr;
    to.companionFlag = 0;
    to.spreadIndex = -1;
}

void SpreadRecord::assignFrom(const ItemObject& other) {
    if (&other == this) return;
    // Only an exact SpreadRecord gives its spread fields; any other type, even a derived one,
    // gives just the common part.
    if (typeid(other) == typeid(SpreadRecord)) copySpreadFields(*this, static_cast<const SpreadRecord&>(other));
    else copyItemBase(*this, other);
}

size_t SpreadRecord::storedFormSize(ItemForm form) const {
    switch (form) {
    case ItemForm::image: return kSpreadImageSize;
    case ItemForm::full:
    // The two extra bytes hold spreadFlags, right after the common part.
    case ItemForm::old: return itemFormSize(form) + 2;
    case ItemForm::aligned: return itemFormSize(form);
    }
    return 0;
}

bool SpreadRecord::writeStoredForm(ItemForm form, uint8_t* out, size_t size) const {
    if (!out || size < storedFormSize(form)) return false;
    writeItemForm(*this, form, out);
    if (form == ItemForm::aligned) return true;
    if (form != ItemForm::image) {
        put(out, itemFormSize(form), spreadFlags);
        return true;
    }
    moveImageFields(*this, Put{out});
    put(out, kImageValue2, spreadValue2);
    return true;
}

bool SpreadRecord::readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) {
    if (!in || size < storedFormSize(form)) return false;
    if (form == ItemForm::image) {
        // The image form reads the common part whatever readCommon says.
        readItemForm(*this, form, in);
        moveImageFields(*this, Get{in});
        companion = nullptr;
        companionBusy = companionFlag = 0;
        spreadIndex = -1;
        return true;
    }
    // Without readCommon, the full and old forms change nothing but the flags.
    if (readCommon) readItemForm(*this, form, in);
    if (form != ItemForm::aligned) get(in, itemFormSize(form), spreadFlags);
    return true;
}

void disposePageTable(SpreadRecord& spread) {
    if (!spread.pageTable) return;
    {
        // page points into the table's block, so the block stays locked while other handles are
        // disposed; the inner scope unlocks it before the table itself goes.
        HandleLockScope lock(spread.pageTable);
        for (int16_t i = static_cast<int16_t>(spreadPageCount(spread) - 1); i >= 0; --i) {
            PageEntry* page = spreadPageEntry(spread, i);
            disposeElementTable(&page->elements);
            HandleDisposeClear(&page->chunks);
            // The label belongs to the page's tag container.
            page->label = nullptr;
        }
    }
    // Pointers handed out by pageAccessorOf dangle from here on.
    spread.pageAccessors.clear();
    HandleDisposeClear(&spread.pageTable);
}

void releaseSpreadData(SpreadRecord& spread) { HandleDisposeClear(&spread.spreadData); }

void disposeAuxHandles(SpreadRecord& spread) {
    // Eight bytes are two four-byte handles; a smaller block is disposed without looking inside.
    if (spread.auxHandles && HandleSize(spread.auxHandles) >= 8)
        for (int i = 0; i < 2; ++i) HandleDispose(HandleAs<Handle>(spread.auxHandles)[i]);
    HandleDisposeClear(&spread.auxHandles);
}

void disposeSpreadClipRecords(SpreadRecord& spread) { disposeElementTable(&spread.clipRecords); }

PageAccessor* pageAccessorOf(SpreadRecord& spread, int16_t page) {
    if (page < 0 || page >= spreadPageCount(spread)) return nullptr;
    auto& slot = spread.pageAccessors[page];
    if (!slot) slot = std::make_unique<PageAccessor>(spread, page);
    return slot.get();
}

ItemObject* companionOf(const SpreadRecord& spread) { return spread.companion; }

void setTextBoxFlag1(ItemObject& box, bool flag) {
    // With flag true 0x0005 becomes 0x0007, and with false 0x0007 becomes 0x0005; the other bits
    // stay.
    box.textBoxFlags = static_cast<uint16_t>(flag ? box.textBoxFlags | 0x0002 : box.textBoxFlags & ~0x0002);
}

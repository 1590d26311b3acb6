// The spread as an item (kind 1): its stored forms, its defaults and copies, the release
// of its page table and handles, the accessors of its pages and its companion item. The
// class is SpreadRecord (item_object.h).
#pragma once

#include <cstdint>

#include "items/item_object.h"

// One page of a spread: reads and writes the 32-bit value of the page's entry at 20 (the
// page's chunk handle).
class PageAccessor {
public:
    PageAccessor(SpreadRecord& spread, int16_t page) : spread_(spread), page_(page) {}
    virtual ~PageAccessor() = default;
    virtual int32_t value() const;
    virtual void setValue(int32_t value);
    int16_t page() const { return page_; }

private:
    SpreadRecord& spread_;
    int16_t page_;
};

// The image form of a spread: the common image, then the spread's fields.
constexpr size_t kSpreadImageSize = 410;

// The common fields reset, kind 1, every spread field 0 and the index -1.
void setSpreadDefaults(SpreadRecord& spread);
// The common part of a full copy and the spread's values. Each spread owns and disposes
// its own handles, so the page table, element table, element list and data stay with
// their spread; the companion and the index are not taken either.
void copySpreadFields(SpreadRecord& to, const SpreadRecord& from);
// Disposes every page's element table and handles, last page first, then the table.
void disposePageTable(SpreadRecord& spread);
void releaseSpreadData(SpreadRecord& spread);
// Disposes both inner handles, then the outer one.
void disposeAuxHandles(SpreadRecord& spread);
void disposeSpreadClipRecords(SpreadRecord& spread);
// The accessor of the page, made on first request; null for a page the spread lacks.
PageAccessor* pageAccessorOf(SpreadRecord& spread, int16_t page);
// The companion made so far (null for none).
ItemObject* companionOf(const SpreadRecord& spread);
// Bit 1 of a text box's flag word.
void setTextBoxFlag1(ItemObject& box, bool flag);

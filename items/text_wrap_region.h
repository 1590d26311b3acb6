// The region a text box's text keeps out of: the runaround of the items in front of it on
// its spread, cut to the box, and the cached form of it that composition reads. Each
// text box owns its cache (TextWrapCache); item changes clear it. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "toolbox/record_layout.h"

class ItemObject;

// The text box's first flag word: no runaround, its text flows over the items in front.
constexpr uint16_t kTextBoxNoRunaroundFlag = 0x40;
// The fourth word of the box's property record: lines keep to the column, around nothing.
constexpr uint32_t kTextBoxKeepsColumnLines = 0x200;

// The two bits of a text box's runaround cache state: the cache is valid, and it keeps a
// region (a valid cache without one stands for an empty region).
constexpr uint8_t kRunaroundCacheValid = 0x04, kRunaroundCacheKept = 0x08;

// A text box's cached runaround region (in the box's untransformed page coordinates) and
// its state bits. A copy of a box starts with no cache.
class TextWrapCache {
public:
    TextWrapCache() = default;
    TextWrapCache(const TextWrapCache&) {}
    TextWrapCache& operator=(const TextWrapCache&) {
        clear();
        return *this;
    }
    ~TextWrapCache() { clear(); }
    // Drops the region and both bits.
    void clear();

    uint8_t state = 0;
    ShapeHandle region = nullptr;
};

// The text box tests of the wrap flags, in the seventh 16-bit word (offset 12, the low
// half of the fourth 32-bit word) of the box's text box property record: 0x2 a wrap shape counts once, 0x4 negative outsets count as 0, 0x8
// items wrap as rectangles. Other items, and no table, answer false.
bool isOverlapOnceTextBox(const ItemObject* item);
bool textBoxHasPropertyFlag4(const ItemObject* item);
bool textBoxHasPropertyFlag8(const ItemObject* item);

// Writes only the keep bit of the box's cache state (nothing for another item).
void setRunaroundCached(ItemObject* textBox, bool on);
// Marks the box's cache stale, so that the next request computes it again.
void invalidateTextWrapCache(ItemObject* textBox);
// After the item changed (its geometry, runaround or place in the stacking order): the
// caches of the text boxes it can push text of, those behind it on its spread, and its
// own when it is one, go stale.
void textWrapNeighbourChanged(ItemObject* item);
// After the stacking order of the item's spread changed: every box of it goes stale.
void textWrapSpreadChanged(ItemObject* item);

// False when the item's runaround flags word has bit 2 set and its runaround type is above
// 1: its runaround is not its outline.
bool hasRunaroundOutline(const ItemObject* item);

// The region in page points that the box's text must avoid, cut to the box; an empty
// shape region when nothing applies. Add-on modules may replace it (hook 716). The
// caller owns the result.
RegionRef textWrapRegion(ItemObject* textBox);
// Add-on slot 3538: 4 without an item, 5 without out; otherwise stores textWrapRegion.
int32_t apiTextWrapRegion(ItemObject* item, RegionRef* out);

// What composition lays the box's text around: the cached region when the cache is
// valid, else textWrapRegion taken into the box's untransformed coordinates, with, for a
// turned, skewed or shaped box, everything outside its interior. The caller owns the
// result (a shape region, empty when nothing is in the way).
RegionRef textBoxRunaroundRegion(ItemObject* textBox);
// The box's own part of that: everything outside its interior for a turned, skewed or
// shaped box, so that its lines keep to what it shows even where it flows around nothing
// (runaround off, or lines kept to the column); an empty shape region for a plain
// rectangle. Not cached. The caller owns the result.
RegionRef textBoxInteriorLimit(ItemObject* textBox);

constexpr int16_t kHookTextWrapRegion = 716;
// The block of hook 716: the text box, and the address of the region a module may replace
// (disposing the one it replaces).
#define TEXT_WRAP_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(zero, 0, uint32_t[2], swap)      \
    FIELD(item, 8, uint32_t, swap)         \
    FIELD(region, 12, uint64_t, swap)      \
    FIELD(fill, 20, uint32_t, swap)
GALLEY_RECORD(TextWrapHookBlock, 24, TEXT_WRAP_HOOK_BLOCK_FIELDS)

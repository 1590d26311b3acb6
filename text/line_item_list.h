// The composed lines of a text box, held inside the box, with the settings the
// composition keeps beside them, and the glyph items of the box's text: what characters
// each glyph shows, its flags, its offset and advance and its glyph id. Each line is kept
// as its 64-byte line record. LineItemListBase is what LineListView forwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolbox/types.h"

using LineRecord = std::array<uint8_t, 64>;

#pragma pack(push, 1)
// One glyph item: position is relative to the list's text start; flag n is bit n.
struct GlyphItem {
    int32_t position;
    uint16_t flags;
    uint16_t charCount;
};
struct GlyphMetric {
    Fixed offset;
    Fixed advance;
};
#pragma pack(pop)
static_assert(sizeof(GlyphItem) == 8);
static_assert(sizeof(GlyphMetric) == 8);

// Glyph item flags (bit numbers) that composition sets and tests.
enum : int32_t {
    kGlyphAttached = 1,
    kGlyphPlaced = 3,
    kGlyphBreakingSpace = 4,
    kGlyphAlternate = 5,
    kGlyphSmallCaps = 11,
    kGlyphWordEnd = 12,
    kGlyphLastFlag = 12,
};

class LineItemListBase {
public:
    virtual ~LineItemListBase() = default;
    virtual int32_t lineCount() const = 0;
    virtual int32_t compositionState() const = 0;
    virtual int32_t textStart() const = 0;
    virtual int32_t itemCount() const = 0;
    virtual bool containsPosition(int32_t position) const = 0;
    virtual int32_t glyphIndexAt(int32_t position, int32_t* clusterSize) const = 0;
    virtual uint8_t listFlag() const = 0;
};

class LineItemList : public LineItemListBase {
public:
    // Back to a new list: no lines, no glyph items, every setting 0.
    void reset() { *this = LineItemList(); }
    void empty() { lines.clear(); }
    void appendLine(const uint8_t* record64);
    // Writes line i's record; false for an index outside the list.
    bool writeLine(size_t index, uint8_t* out64) const;

    // The queries the composition asks.
    int16_t lineListState() const { return state; }
    uint32_t lineListByteSetting() const { return settingByte1; }
    // Takes everything but the lines from another list.
    void copyStateFrom(const LineItemList& other);

    // The line-list interface: the text start is settingWord, the state state and the
    // list flag flag, the values the text box stores with the item.
    int32_t lineCount() const override { return int32_t(lines.size()); }
    int32_t compositionState() const override { return state; }
    int32_t textStart() const override { return settingWord; }
    int32_t itemCount() const override { return int32_t(items_.size()); }
    bool containsPosition(int32_t position) const override;
    // The first glyph of the cluster that shows the position, and the cluster's size;
    // -1 and 0 when no glyph item shows it.
    int32_t glyphIndexAt(int32_t position, int32_t* clusterSize) const override;
    uint8_t listFlag() const override { return flag; }

    // Glyph items. Indexes outside the list answer false, -1 or a zeroed item.
    // Room for n more items; false (nothing changed) when n is negative.
    bool reserveItems(int32_t n);
    // Opens n zeroed items at `at` (at most itemCount).
    bool insertItems(int32_t at, int32_t n);
    bool deleteItems(int32_t at, int32_t n);
    // Appends one zeroed item and answers its index.
    int32_t appendItem(int32_t position, uint16_t charCount, uint16_t flags = 0);
    GlyphItem item(int32_t index) const;
    GlyphItem* itemAt(int32_t index);
    GlyphMetric* metricAt(int32_t index);
    uint16_t glyphId(int32_t index) const;
    bool setGlyphId(int32_t index, uint16_t glyph);
    // Stores position - textStart and answers it.
    int32_t setItemPosition(int32_t index, int32_t storyPosition);
    // The story position of an item.
    int32_t itemStart(int32_t index) const;
    bool itemFlag(int32_t index, int32_t flag) const;
    void setItemFlag(int32_t index, int32_t flag, bool on);
    // Binary search of first..first+count-1 for the item holding the position; the first
    // item of its cluster, or -1.
    int32_t findItem(int32_t position, int32_t first, int32_t count) const;
    // Items with the same position as the item, itself included.
    int32_t clusterSize(int32_t index) const;
    // Adds delta to the positions of the items after index.
    void shiftPositionsAfter(int32_t index, int32_t delta);
    void clearGlyphs() { items_.clear(), metrics_.clear(), glyphIds_.clear(); }

    int32_t settingWord = 0;
    uint32_t settingByte1 = 0;  // a byte setting, kept zero-extended
    uint8_t settingByte2 = 0;
    uint8_t flag = 0;           // bit 5 of a text box's stored flag word
    uint16_t settingHalf = 0;
    int16_t state = 0;          // 1 composed, 3 waiting for its chain
    int32_t positionWord = 0;
    uint8_t extraBytes[2] = {};
    std::vector<LineRecord> lines;

private:
    bool validItem(int32_t index) const { return index >= 0 && index < itemCount(); }
    std::vector<GlyphItem> items_;
    std::vector<GlyphMetric> metrics_;
    std::vector<uint16_t> glyphIds_;
};

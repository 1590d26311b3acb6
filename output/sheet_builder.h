// Reduced pages on sheets: when a job puts several pages on one sheet, its SheetBuilder lays
// the job's page groups (a page, or a spread's pages) out in rows across the sheets at one
// scale, answers the sheet list, and while the sheets are written places each group on its
// sheet (hook 683) and frames it (hook 155). Also the page references' group and rectangle
// queries the output code shares. The print job owns its builder; window thread only.
#pragma once

#include <cstdint>
#include <map>

#include "output/output_passes.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

// Hook 683: a page group's drawing, raised before its items are drawn; handlers may change
// the clip rectangles, offsets, scales, rotation and flips. Rectangles and offsets are in
// the sheet's units (the page references' rectangles moved by one point each way); the
// group is drawn at (point + offset) x scale, clipped to B.
constexpr int16_t kHookPlaceGroup = 683;
// Hooks 154 and 155: a page group begins (before its items) and its items are drawn; what
// handlers write lies inside its placing. Both take a GroupDrawnBlock.
constexpr int16_t kHookGroupBegins = 154, kHookGroupDrawn = 155;
#pragma pack(push, 1)
struct SheetDrawBlock {
    uint32_t reserved[2] = {};
    uint32_t pageEntries = 0;  // the job's page list (a Handle)
    int32_t index = 0;         // the page entry of the group
    FixedRect clipA{};         // its centre turns the group
    FixedRect clipB{};         // what the group is cut to
    Fixed offsetH = 0, offsetV = 0;
    Fixed scaleH = 0x10000, scaleV = 0x10000;
    Fixed rotation = 0;
    uint8_t flips = 0;  // bit 0 across, bit 1 down
    uint8_t spare[3] = {};
};
struct GroupDrawnBlock {
    uint32_t reserved[2] = {};
    int32_t page = 0;  // the group's page number
    uint32_t spare = 0;
};
#pragma pack(pop)
static_assert(sizeof(SheetDrawBlock) == 72);
static_assert(offsetof(SheetDrawBlock, clipA) == 16 && offsetof(SheetDrawBlock, offsetH) == 48);
static_assert(offsetof(SheetDrawBlock, scaleH) == 56 && offsetof(SheetDrawBlock, flips) == 68);
static_assert(sizeof(GroupDrawnBlock) == 16);
constexpr uint8_t kFlipAcross = 0x1, kFlipDown = 0x2;

// Codes of the builder's errors: OutputError category 4 (no page list; a page without size,
// or a sheet with no room or a placing its numbers cannot hold), ApiError for the list.
enum : int32_t {
    kSheetNoPageList = 108,
    kSheetPageWithoutSize = 109,
    kSheetListNotMade = 145,
    kSheetListNotGrown = 170,
};
constexpr int32_t kUnitSheetBuilder = 0x53484254;  // 'SHBT'

// The number of consecutive page entries of one spread, forward from index or backward
// ending at it; an entry that starts a range, or whose page number does not follow on,
// ends the run. 0 for an index outside the list.
int32_t pagesInGroup(Handle entries, int32_t index, bool backward);
// The page's rectangle on its spread in the items' coordinates (its left edge from the
// spread's page table, its top where the spread's first page begins); false for a page
// its document does not have.
bool pageRectOfRef(FixedRect* out, const PageRef& ref);

// What the builder reads of its job: the paper and the page rectangle on it (whole points)
// and the job's scale (document size per printed size); the sheet's units are document units.
struct SheetBuilderSetup {
    IntRect paper{};
    IntRect pageRect{};
    Fixed scale = 0x10000;
    uint32_t printFlags = 0;
};

// A page group as laid out: its rectangle (the page references' rectangles moved by a
// point), where it is placed (offsets in page units) and its pages.
struct SheetGroup {
    FixedRect rect{};
    Fixed offsetV = 0, offsetH = 0;
    int32_t pages = 0;
};

class SheetBuilder {
public:
    // The largest scale of a reduced page, and the width of a group's frame line in the
    // group's units (half a point on the sheet at the largest scale).
    static constexpr Fixed kLargestScale = 0x2000;  // 1/8
    static constexpr Fixed kFrameLineWidth = 4 * 0x10000;

    // Registers the placing and framing handlers; OutputError when the area's numbers do
    // not fit.
    explicit SheetBuilder(const SheetBuilderSetup& setup);
    ~SheetBuilder();
    SheetBuilder(const SheetBuilder&) = delete;
    SheetBuilder& operator=(const SheetBuilder&) = delete;

    // The sheet list (16-byte SheetRanges) of the page entries, the caller's to dispose.
    Handle buildSheets(Handle entries);
    int32_t placeGroup(SheetDrawBlock& block);
    int32_t frameGroup();

    Fixed scale() const { return scale_; }
    Fixed areaWidth() const { return areaWidth_; }
    Fixed areaHeight() const { return areaHeight_; }
    Fixed marginV() const { return marginV_; }
    Fixed marginH() const { return marginH_; }
    const std::map<int32_t, SheetGroup>& groups() const { return groups_; }

private:
    SheetBuilderSetup setup_;
    uint16_t placeHandle_ = 0, frameHandle_ = 0;
    Fixed areaWidth_ = 0, areaHeight_ = 0;
    Fixed marginV_ = 0, marginH_ = 0;
    Fixed scale_ = kLargestScale;
    std::map<int32_t, SheetGroup> groups_;
    int32_t currentIndex_ = -1;
};

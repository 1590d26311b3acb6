/*
 * Packs a job's page groups into rows across reduced sheets, then places and frames them while the
 * sheets are drawn. buildSheets measures the groups with pagesInGroup and pageRectOfRef, takes one
 * scale that fits the largest, and fills groups_, a map from a group's first page entry to its
 * rectangle and offsets. Later the hook bus calls placeGroup, which copies that layout into the
 * drawing block and remembers the group's index in currentIndex_. frameGroup relies on that index,
 * so a group's placing must come before its framing.
 */
#include "output/sheet_builder.h"

#include <algorithm>
#include <cstring>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "modules/hook_bus.h"
#include "output/output_error.h"
#include "output/page_list.h"
#include "output/ps_stream.h"
#include "output/sheet_placement.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed kPoint = 0x10000;
// Added as it stands in the units of the area, while kMargin is first multiplied by the job's
// scale.
constexpr Fixed kGap = 36 * kPoint;
constexpr Fixed kMargin = 24 * kPoint;
constexpr uint32_t kNl = kPsLineEndAfter, kBl = kPsSpaceAfter;
// Words of the frame that list 801 does not hold (its 144 and 145 are the image data's).
constexpr int16_t kFrameLineTo = 152, kFrameLoop = 153;
// The frame's rectangle path (list 800).
constexpr int16_t kFrameRectPath = 178;

PageRef entryAt(Handle entries, int32_t index) {
    PageRef ref;
    std::memcpy(&ref, *entries + size_t(index) * sizeof ref, sizeof ref);
    return ref;
}

// The spread of an entry, null when its document lacks the page.
const SpreadRecord* spreadOfEntry(const PageRef& ref) {
    PageLocation at{};
    return locatePageRef(ref, &at) ? spreadOfPageRef(ref, at) : nullptr;
}

[[noreturn]] void refuse(int32_t code) { throw OutputError(kOutputNotAccepted, kUnitSheetBuilder, code, 0); }

// A value of the layout that a Fixed must hold: beyond it the layout is refused, never cut.
Fixed fixedOf(int64_t value) {
    if (value < kFixedMin || value > kFixedMax) refuse(kSheetPageWithoutSize);
    return Fixed(value);
}
Fixed times(int64_t a, Fixed b) { return fixedOf((a * b) >> 16); }
// b must not be zero. buildSheets divides by the largest group's sides, which are above zero once
// a group is measured, and by a scale it has tested.
Fixed over(int64_t a, Fixed b) { return fixedOf(a * 65536 / b); }

int32_t placeGroupHook(void* block, void* builder) {
    return static_cast<SheetBuilder*>(builder)->placeGroup(*static_cast<SheetDrawBlock*>(block));
}
int32_t frameGroupHook(void*, void* builder) { return static_cast<SheetBuilder*>(builder)->frameGroup(); }

}  // namespace

int32_t pagesInGroup(Handle entries, int32_t index, bool backward) {
    const int32_t count = pageEntryCount(entries);
    if (index < 0 || index >= count) return 0;
    const int32_t step = backward ? -1 : 1;
    const PageRef start = entryAt(entries, index);
    // Without a spread the loop below does not run, so the entry stands as a group of one.
    const SpreadRecord* spread = spreadOfEntry(start);
    int32_t length = 1;
    for (int32_t next = index + step; spread && next >= 0 && next < count; next += step) {
        const PageRef ref = entryAt(entries, next);
        const PageRef previous = entryAt(entries, next - step);
        // Walking back, the entry already counted is the one that may start a range.
        const PageRef& later = backward ? previous : ref;
        if (ref.documentId != start.documentId || ref.master != start.master || later.reserved != 0) break;
        // Page numbers must run on without a hole: forward from page 4, page 5 joins when it
        // stands on the same spread, and page 6 would end the run. Spreads are compared by the
        // address of their record.
        if (ref.page != previous.page + step || spreadOfEntry(ref) != spread) break;
        ++length;
    }
    return length;
}

bool pageRectOfRef(FixedRect* out, const PageRef& ref) {
    PageLocation at{};
    if (!out || !locatePageRef(ref, &at)) return false;
    DocumentRecord* record = openDocumentRecord(ref.documentId);
    const SpreadRecord* spread = spreadOfPageRef(ref, at);
    const PageEntry* page = spread ? spreadPageEntry(*spread, at.position) : nullptr;
    if (!record || !page) return false;
    const SheetDocument facts = sheetDocumentOf(record);
    out->left = page->leftEdge;
    out->top = record->rulerOrigins.firstPageV;
    // An edge beyond the range of a Fixed throws OutputError here; it does not return false.
    out->right = fixedOf(int64_t(out->left) + facts.pageWidth);
    out->bottom = fixedOf(int64_t(out->top) + facts.pageHeight);
    return true;
}

SheetBuilder::SheetBuilder(const SheetBuilderSetup& setup) : setup_(setup) {
    const Fixed scale = setup.scale > 0 ? setup.scale : kPoint;
    setup_.scale = scale;
    // The margin comes off both sides: a page rectangle 612 points wide at scale 1 leaves 612 - 2
    // x 24 = 564. These numbers are worked out before the handlers are registered, because a
    // constructor that throws runs no destructor to unregister them.
    const Fixed margin = times(kMargin, scale);
    // The page rectangle's whole points are the paper's; the sheet's units are the document's.
    areaWidth_ = fixedOf(times(int64_t(setup.pageRect.right - setup.pageRect.left) << 16, scale) - 2 * int64_t(margin));
    areaHeight_ = fixedOf(times(int64_t(setup.pageRect.bottom - setup.pageRect.top) << 16, scale) - 2 * int64_t(margin));
    // Measured from the paper's corner, not the page rectangle's: a page rectangle 18 points below
    // the paper's top gives 18 + 24 = 42 at scale 1.
    marginV_ = fixedOf(times(int64_t(setup.pageRect.top - setup.paper.top) << 16, scale) + int64_t(margin));
    marginH_ = fixedOf(times(int64_t(setup.pageRect.left - setup.paper.left) << 16, scale) + int64_t(margin));
    // The handlers receive this object's address, so they must be taken off before the builder
    // goes.
    registerCodeHandler(kProgramOwnerCode, kHookPlaceGroup, placeGroupHook, kHookModeInTurn, 900, &placeHandle_, this);
    registerCodeHandler(kProgramOwnerCode, kHookGroupDrawn, frameGroupHook, kHookModeInTurn, 900, &frameHandle_, this);
}

SheetBuilder::~SheetBuilder() {
    if (placeHandle_) unregisterHookHandler(kHookPlaceGroup, placeHandle_);
    if (frameHandle_) unregisterHookHandler(kHookGroupDrawn, frameHandle_);
    groups_.clear();
}

// A list without entries gives a Handle without sheets and leaves scale_ as it was.
Handle SheetBuilder::buildSheets(Handle entries) {
    if (!entries) refuse(kSheetNoPageList);
    groups_.clear();
    const int32_t count = pageEntryCount(entries);
    const bool spreads = setup_.printFlags & kPrintSpreadsAsSheets;
    Fixed widest = 0, tallest = 0;
    for (int32_t i = 0; i < count;) {
        const int32_t pages = spreads ? std::max(1, pagesInGroup(entries, i, false)) : 1;
        FixedRect r{};
        if (!pageRectOfRef(&r, entryAt(entries, i)) || r.right <= r.left || r.bottom <= r.top)
            refuse(kSheetPageWithoutSize);
        // A group is as wide as its first page times its page count: two pages of 612 points give
        // 1224.
        r.right = fixedOf(int64_t(r.left) + int64_t(pages) * (int64_t(r.right) - r.left));
        r = FixedRect{fixedOf(int64_t(r.top) + kPoint), fixedOf(int64_t(r.left) + kPoint),
                      fixedOf(int64_t(r.bottom) + kPoint), fixedOf(int64_t(r.right) + kPoint)};
        widest = std::max(widest, r.right - r.left);
        tallest = std::max(tallest, r.bottom - r.top);
        groups_[i] = SheetGroup{r, 0, 0, pages};
        i += pages;
    }
    // One scale for every group: the largest group fits the area.
    if (count > 0) {
        if (areaWidth_ <= 0 || areaHeight_ <= 0) refuse(kSheetPageWithoutSize);
        scale_ = std::min({over(areaWidth_, widest), over(areaHeight_, tallest), kLargestScale});
        if (scale_ <= 0) refuse(kSheetPageWithoutSize);
    }

    Handle list = HandleNew(0);
    if (!list) throw ApiError(kSheetListNotMade, __FILE__, __LINE__, nullptr);
    // Both rooms start at zero, so a first group of some scaled width and height opens a sheet.
    // The gap may take a room below zero, which simply means that nothing more fits there.
    int64_t u = 0, t = 0;  // the room left in the row and below it
    const int64_t w = areaWidth_, h = areaHeight_;
    int32_t sheets = 0;
    for (auto& [index, group] : groups_) {
        const int64_t gw = (int64_t(group.rect.right - group.rect.left) * scale_) >> 16;
        const int64_t gh = (int64_t(group.rect.bottom - group.rect.top) * scale_) >> 16;
        if (u >= gw) {
            u -= gw + kGap;
        } else if (t >= gh) {
            // t is set by the group that opens a row. The later groups of the row are placed from
            // the same t, so they share its bottom line: after a first group 99 high, one 80 high
            // starts 19 lower.
            t -= gh + kGap;
            u = w - gw - kGap;
        } else {
            if (HandleResize(list, (sheets + 1) * int32_t(sizeof(SheetRange))) != noErr) {
                HandleDispose(list);
                throw ApiError(kSheetListNotGrown, __FILE__, __LINE__, nullptr);
            }
            SheetRange range{};
            range.first = index;
            std::memcpy(*list + size_t(sheets) * sizeof range, &range, sizeof range);
            ++sheets;
            t = h - gh - kGap;
            u = w - gw - kGap;
        }
        try {
            // The place on the sheet is divided by the scale because the group is drawn at (point
            // + offset) x scale. At 1/8 with a margin of 24, a second group after one 76.5 wide
            // starts at 76.5 + 36 + 24 = 136.5; 136.5 x 8 = 1092, less a rect.left of 1, gives
            // 1091.
            group.offsetH = fixedOf(int64_t(over(w - gw - u - kGap + marginH_, scale_)) - group.rect.left);
            group.offsetV = fixedOf(int64_t(over(h - gh - t - kGap + marginV_, scale_)) - group.rect.top);
        } catch (...) {
            HandleDispose(list);
            throw;
        }
        // The block's address is taken after the resize, which can move it. Each group moves the
        // end of its sheet's range on: entry 4 with two pages makes it 5.
        auto* last = reinterpret_cast<uint8_t*>(*list) + size_t(sheets - 1) * sizeof(SheetRange);
        const int32_t lastIndex = index + group.pages - 1;
        std::memcpy(last + offsetof(SheetRange, last), &lastIndex, sizeof lastIndex);
    }
    return list;
}

int32_t SheetBuilder::placeGroup(SheetDrawBlock& block) {
    if (auto found = groups_.find(block.index); found != groups_.end()) {
        block.clipA = block.clipB = found->second.rect;
        block.scaleH = block.scaleV = scale_;
        block.offsetH = found->second.offsetH;
        block.offsetV = found->second.offsetV;
    }
    // Set for an unknown index too, so that frameGroup then finds no group and draws no frame.
    currentIndex_ = block.index;
    return 0;
}

int32_t SheetBuilder::frameGroup() {
    auto found = groups_.find(currentIndex_);
    if (found == groups_.end()) return 0;
    const SheetGroup& group = found->second;
    const Fixed line = kFrameLineWidth;
    psWriteListString(kPsProcedures, 23, kBl);
    psWriteListString(kPsProcedures, 89, kBl);
    psWriteListString(kPsProcedures, 43, kBl);
    psWriteNumber(line, 3);
    psWriteListString(kPsProcedures, 36, kNl);
    // The frame lies half outside the group; the group's own rectangle stays as it is, so
    // that every copy and plate gets the same frame.
    const FixedRect r{group.rect.top - line / 2, group.rect.left - line / 2, group.rect.bottom + line / 2,
                      group.rect.right + line / 2};
    psWriteNumberPair(r.top, r.left, 3);
    psWriteNumberPair(r.bottom, r.right, 3);
    psWriteListString(kPsProcedures, 83, kBl);
    psWriteListString(kPsPieces, kFrameRectPath, kBl);
    psWriteListString(kPsProcedures, 18, kNl);
    if (group.pages > 1) {
        // A dividing line between each two pages of the spread.
        const Fixed step = Fixed((int64_t(r.right) - r.left) / group.pages);
        psWriteListString(kPsProcedures, 96, kBl);
        psWriteNumberPair(r.left + step, step, 3);
        // The limit stops a line's width short of the right edge, so that no divider falls on the
        // frame itself. Two pages of 612 give r from -1 to 1227 and a step of 614: one line at
        // 613, the pages' common edge, as 1227 is past the limit of 1223.
        psWriteNumber(r.right - line, 3);
        psWriteListString(kPsOperators, 2, 0);
        psWriteNumber(r.top, 3);
        psWriteListString(kPsProcedures, 48, kBl);
        psWriteNumberPair(0, r.bottom - r.top, 3);
        psWriteListString(kPsProcedures, kFrameLineTo, 0);
        psWriteListString(kPsOperators, 43, kBl);
        psWriteListString(kPsProcedures, kFrameLoop, kBl);
        psWriteListString(kPsProcedures, 18, kBl);
    }
    psWriteListString(kPsProcedures, 24, kNl);
    return 0;
}

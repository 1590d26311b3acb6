/*
 * Makes, checks and orders the list of pages a job prints. Lists are handles of packed PageRef
 * entries: one comes from modulePageList or buildPageEntries, filterPageEntries thins it in place,
 * and validatePageList throws an OutputError for one that cannot be printed. sheetOrder and
 * countOutputPages both group the entries through sheetsOnce, so the count matches the order. The
 * sheet functions do not check ranges themselves, so a sheet list should pass validatePageList
 * first.
 */
#include "output/page_list.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "modules/hook_bus.h"
#include "output/output_error.h"
#include "output/output_passes.h"
#include "output/sheet_builder.h"
#include "toolbox/api_error.h"

namespace {

// The entry is copied out, so no pointer into the handle's block is kept. The index is not checked
// and must be below pageEntryCount.
PageRef entryAt(Handle list, int32_t index) {
    PageRef ref;
    std::memcpy(&ref, *list + size_t(index) * sizeof(PageRef), sizeof(PageRef));
    return ref;
}

// Null when no document table has been built or when it does not know the id.
DocumentRecord* documentOfId(int32_t id) {
    if (!documentTableBuilt()) return nullptr;
    const DocumentIndex index = documentTable().documentIndexOfId(id);
    return index < 0 ? nullptr : documentTable().documentAtIndex(index);
}

[[noreturn]] void badList(int32_t code) { throw OutputError(kOutputBadPageList, kUnitPageList, code, 0); }

}  // namespace

// A null or empty handle counts as no entries, and a trailing partial entry is not counted.
int32_t pageEntryCount(Handle list) { return list && *list ? HandleSize(list) / int32_t(sizeof(PageRef)) : 0; }

bool isPageListOfDocument(Handle list, int32_t documentId) {
    // A size that is not a whole number of entries means the handle is no page list. An empty list
    // passes, which is why modulePageList tests for size 0 itself.
    if (!HandleIsValid(list) || HandleSize(list) % int32_t(sizeof(PageRef)) != 0) return false;
    for (int32_t i = 0, count = pageEntryCount(list); i < count; ++i) {
        PageRef ref;
        std::memcpy(&ref, *list + size_t(i) * sizeof ref, sizeof ref);
        if (ref.documentId != documentId) return false;
    }
    return true;
}

// Null means there is no usable module list: no handler, no answer, an empty list, pages of
// another document, or a failed copy. Otherwise the caller owns the copy that is returned.
Handle modulePageList(int32_t documentId) {
    if (countHookHandlers(kJobPagesHook) == 0) return nullptr;
    JobPagesHookBlock block;
    callHookHandlers(kHookAllModules, kJobPagesHook, &block, 0, nullptr);
    const Handle given = Handle::fromRef(block.pageList);
    // The module keeps its own list; the job takes a copy of one it can print.
    Handle copy;
    if (!given || HandleSize(given) == 0 || !isPageListOfDocument(given, documentId) ||
        HandleDuplicateInto(given, &copy) != noErr)
        return nullptr;
    return copy;
}

Handle buildPageEntries(int32_t documentId, int16_t first, int16_t last, bool master) {
    const DocumentRecord* record = documentOfId(documentId);
    // An unknown document counts as having no pages, which leads to an empty list and no error
    // here.
    const int32_t pages = record ? (master ? masterPageCount(*record) : documentPageCount(*record)) : 0;
    const int32_t from = std::clamp<int32_t>(first, 1, std::max(pages, 1));
    // A last page before the first, or past the end, means through to the end: with 10 pages,
    // first 3 and last 0 give pages 3 to 10, eight entries.
    const int32_t to = last < from || last > pages ? pages : last;
    const int32_t count = std::max(0, to - from + 1);
    Handle list = HandleNew(count * int32_t(sizeof(PageRef)));
    if (!list) throw ApiError(kPageListNotMade, __FILE__, __LINE__, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        PageRef ref;
        ref.documentId = documentId;
        ref.page = int16_t(from + i);
        ref.master = master ? 1 : 0;
        ref.reserved = 0;
        std::memcpy(*list + size_t(i) * sizeof(PageRef), &ref, sizeof ref);
    }
    return list;
}

void filterPageEntries(Handle list, uint32_t printFlags) {
    // With neither odd nor even pages chosen, the list stays as it is.
    const uint32_t oddEven = printFlags & kPrintOddEvenMask;
    if (!oddEven || !list) return;
    const int32_t count = pageEntryCount(list);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const PageRef ref = entryAt(list, i);
        const bool even = ref.page % 2 == 0;
        // Parity goes by the page number and not by the place in the list. Odd pages from 1 to 5
        // leave 1, 3 and 5; another nonzero choice leaves 2 and 4.
        if (oddEven == kPrintOddPages ? even : !even) continue;
        // Kept entries move down over dropped ones. kept never passes i, so no entry is
        // overwritten before it has been read.
        std::memmove(*list + size_t(kept) * sizeof(PageRef), *list + size_t(i) * sizeof(PageRef), sizeof(PageRef));
        ++kept;
    }
    HandleResize(list, kept * int32_t(sizeof(PageRef)));
}

void validatePageList(Handle list, Handle sheetList) {
    if (!list) badList(kNoPageList);
    const int32_t count = pageEntryCount(list);
    struct Seen {
        int32_t pages = 0, masters = 0;
    };
    // Page counts are remembered for each document, so the table is searched once per document and
    // not once per entry.
    std::map<int32_t, Seen> documents;
    const void* project = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const PageRef ref = entryAt(list, i);
        auto found = documents.find(ref.documentId);
        if (found == documents.end()) {
            const DocumentRecord* record = documentOfId(ref.documentId);
            if (!record) badList(kPageDocumentNotOpen);
            // The first document sets the project that the others must share.
            if (documents.empty()) project = record->project;
            else if (record->project != project) badList(kPageOtherProject);
            found = documents.emplace(ref.documentId, Seen{documentPageCount(*record), masterPageCount(*record)}).first;
        }
        // Master pages and document pages are numbered separately, so each entry is checked
        // against its own kind's count.
        const int32_t limit = ref.master ? found->second.masters : found->second.pages;
        if (ref.page < 1 || ref.page > limit) badList(kPageNumberOutOfRange);
    }
    // This comes after the loop, so a closed document, another project or a bad page number is
    // reported before it. Several documents fail here even when they share a project.
    if (documents.size() > 1) badList(kPagesOfSeveralDocuments);
    if (!sheetList) return;
    const int32_t ranges = HandleSize(sheetList) / int32_t(sizeof(SheetRange));
    if (ranges < 1) badList(kNoSheetRange);
    for (int32_t i = 0; i < ranges; ++i) {
        SheetRange range;
        std::memcpy(&range, *sheetList + size_t(i) * sizeof range, sizeof range);
        // Ranges are inclusive and count entries from 0: with 4 entries the highest valid last is
        // 3. An empty page list therefore fails with any range.
        if (range.first < 0 || range.first > range.last || range.last >= count) badList(kBadSheetRange);
    }
}

namespace {

std::vector<SheetRun> sheetsOnce(Handle list, Handle sheetList, uint32_t printFlags) {
    std::vector<SheetRun> sheets;
    // A sheet list fixes the sheets and their order, so the reverse and spread flags have no
    // effect on it.
    if (sheetList) {
        const int32_t ranges = HandleSize(sheetList) / int32_t(sizeof(SheetRange));
        for (int32_t i = 0; i < ranges; ++i) {
            SheetRange range;
            std::memcpy(&range, *sheetList + size_t(i) * sizeof range, sizeof range);
            sheets.push_back({range.first, range.last, 0});
        }
        return sheets;
    }
    const int32_t count = pageEntryCount(list);
    const bool reverse = printFlags & kPrintReverse;
    const int32_t step = reverse ? -1 : 1;
    for (int32_t i = reverse ? count - 1 : 0; i >= 0 && i < count;) {
        // A length of at least 1 makes the loop advance on every pass, so it ends.
        const int32_t length = printFlags & kPrintSpreadsAsSheets ? std::max(1, pagesInGroup(list, i, reverse)) : 1;
        const int32_t other = i + step * (length - 1);
        // first stays the lower index even when going backwards: from entry 4, a group of two
        // gives the run 3 to 4, and the loop goes on at 2. The copy number 0 is a filler that
        // sheetOrder replaces.
        sheets.push_back({std::min(i, other), std::max(i, other), 0});
        i += step * length;
    }
    return sheets;
}

}  // namespace

std::vector<SheetRun> sheetOrder(Handle list, Handle sheetList, uint32_t printFlags, int32_t copies) {
    std::vector<SheetRun> order;
    if (copies < 1) return order;
    const std::vector<SheetRun> sheets = sheetsOnce(list, sheetList, printFlags);
    // Copies count down, so the last one is number 1. Two sheets A and B in two copies come out
    // collated as A2 B2 A1 B1, otherwise as A2 A1 B2 B1.
    if (printFlags & kPrintCollate) {
        for (int32_t copy = copies; copy >= 1; --copy)
            for (SheetRun sheet : sheets) order.push_back({sheet.first, sheet.last, copy});
    } else {
        for (const SheetRun& sheet : sheets)
            for (int32_t copy = copies; copy >= 1; --copy) order.push_back({sheet.first, sheet.last, copy});
    }
    return order;
}

uint32_t queryPictureOutputMode(uint32_t printFlags) {
    // The preparing hook runs before the query, so modules have had that call by the time they
    // answer.
    callHookHandlers(kHookAllModules, kPassPreparesHook, nullptr, 0, nullptr);
    PictureModeQueryBlock block;
    callHookHandlers(kHookAllModules, kPictureModeQueryHook, &block, 0, nullptr);
    // Only the two lowest bits of the answer count, so 6 is taken as 2 and cannot spill into other
    // flags.
    const uint32_t mode = uint32_t(uint16_t(block.answer)) & 3u;
    // The old mode bits are cleared first; without that, the new mode would mix with them.
    return (printFlags & ~kPictureModeBits) | (mode << kPictureModeShift);
}

int32_t countOutputPages(Handle list, Handle sheetList, uint32_t printFlags, int32_t copies) {
    // This gives the length of sheetOrder's result without building the repeated runs, and 0 when
    // there are no copies.
    return copies < 1 ? 0 : int32_t(sheetsOnce(list, sheetList, printFlags).size()) * copies;
}

// The pages a job outputs, in their order and how often: the page list (8-byte page
// references, output_passes.h's PageRef, byte 7 marking the first page of a range given by
// numbers), its odd and even filter and checks, and the order of sheets that the page
// loop hands to the output once per copy. The job owns its list's handle.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class DocumentRecord;

// Bits of the settings' print flags that choose and order pages.
constexpr uint32_t kPrintSeparations = 1u << 1;
constexpr uint32_t kPrintSpreadsAsSheets = 1u << 3;
constexpr uint32_t kPrintCollate = 1u << 5;
constexpr uint32_t kPrintReverse = 1u << 6;
// 0x80 keeps the odd pages, 0x100 and 0x180 the even ones.
constexpr uint32_t kPrintOddEvenMask = 0x180, kPrintOddPages = 0x80, kPrintEvenPages = 0x100;

// A sheet of the sheet list: the first and last entries (inclusive) of the page list.
#define SHEET_RANGE_FIELDS(FIELD)         \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(first, 8, int32_t, swap)        \
    FIELD(last, 12, int32_t, swap)
GALLEY_RECORD(SheetRange, 16, SHEET_RANGE_FIELDS)

// Codes of the page list's OutputErrors (category 3) and of the page loop's (category 6).
enum : int32_t {
    kNoPageList = 709,
    kPageDocumentNotOpen = 769,
    kPageOtherProject = 776,
    kPageNumberOutOfRange = 789,
    kPagesOfSeveralDocuments = 723,
    kNoSheetRange = 733,
    kBadSheetRange = 742,
    kPageListNotMade = 644,
    kPageLoopStopped = 242,
};
constexpr int32_t kUnitPageList = 0x50474C53;  // 'PGLS'

// The last page of a range that takes every page (held to the document's pages).
constexpr int16_t kAllPagesLast = 32767;
// One page reference a page of the document from first to last (master pages when
// master); ApiError 644 when the handle cannot be made. first and last are put in range.
Handle buildPageEntries(int32_t documentId, int16_t first, int16_t last, bool master);
// The number of entries of a list (its size / 8).
int32_t pageEntryCount(Handle list);
// Whether a list from outside holds whole page references, each of the document's.
bool isPageListOfDocument(Handle list, int32_t documentId);
// Hook 682: the page list a module gives a job of the document before its pages are
// built (a copy of it, the job's), or none when no module gives one or the one given is
// not a list of the document's pages.
constexpr int16_t kJobPagesHook = 682;
#define JOB_PAGES_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(sheetList, 8, uint32_t, swap)    \
    FIELD(pageList, 12, uint32_t, swap)
GALLEY_RECORD(JobPagesHookBlock, 16, JOB_PAGES_HOOK_BLOCK_FIELDS)
Handle modulePageList(int32_t documentId);
// Removes the odd or the even pages that the print flags keep out; a list without such
// pages left is empty.
void filterPageEntries(Handle list, uint32_t printFlags);
// OutputError (category 3) when the list cannot be output: none, a page of no open
// document or of another project or out of its document's range, pages of several
// documents, or a sheet list with no range or a range outside the list.
void validatePageList(Handle list, Handle sheetList);

// A sheet as the page loop hands it over: its entries and the copy (copies down to 1).
struct SheetRun {
    int32_t first = 0, last = 0;
    int32_t copy = 0;
};
// The sheets in output order: with a sheet list its ranges, else each entry (reversed with
// the reverse flag; with spreads as sheets the consecutive pages of one spread together);
// with collate all sheets once per copy, else each sheet copies times in a row.
std::vector<SheetRun> sheetOrder(Handle list, Handle sheetList, uint32_t printFlags, int32_t copies);
// Hooks 101 and 53, before a pass writes its pages: modules hear that the pass is being
// prepared (101, no block), then give the picture output mode (53: the low two bits of the
// 16-bit answer at byte 8; 2 leaves out every picture's data for its OPI comments, 3 that of
// flagged boxes only), which becomes bits 26-27 of the pass's print flags.
constexpr int16_t kPassPreparesHook = 101, kPictureModeQueryHook = 53;
#define PICTURE_MODE_QUERY_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(answer, 8, int16_t, swap)            \
    FIELD(spare, 10, uint8_t[2], keep)
GALLEY_RECORD(PictureModeQueryBlock, 12, PICTURE_MODE_QUERY_BLOCK_FIELDS)
constexpr int32_t kPictureModeShift = 26;
constexpr uint32_t kPictureModeBits = 3u << kPictureModeShift;
uint32_t queryPictureOutputMode(uint32_t printFlags);
// The number of sheets times the copies: the page loop's step total.
int32_t countOutputPages(Handle list, Handle sheetList, uint32_t printFlags, int32_t copies);

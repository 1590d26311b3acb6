// The spreads, pages and page labels of a layout: pages counted and located by number,
// page labels read, written and checked, page runs, and named items on spreads. The
// spread table is the record's `spreads` handle (master spreads first); the labels live
// in the pages' tag containers under 'Vpgn' and are cached in the page entries.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class SpreadRecord;
class String;

constexpr FourCharCode kPageLabelTag = fourCC("Vpgn");
constexpr FourCharCode kItemNameTag = fourCC("Vnam");
constexpr int16_t kPageNotFound = 2001;
constexpr int16_t kHookPageLabelChanged = 570;
constexpr int32_t kLabelInvalid = 284;     // secondary word of a label the validator refuses
constexpr int32_t kLabelNotUnique = 279;   // secondary word of a label another page has
constexpr int32_t kPageTextSize = 256;     // the text buffers of page labels and numbers

// Where a page lies; kPageNotFound in a word that was not found.
struct PageLocation {
    int16_t spread;    // relative to the searched spreads, 1-based
    int16_t column;    // (page left edge - spread margin - spread offset) / page width
    int16_t position;  // in its spread, 0-based
    int16_t page;      // the number asked for, as a positive number
    int16_t numberingCode;
};
static_assert(sizeof(PageLocation) == 10);

#pragma pack(push, 1)
// Hook 570: a page's label changed.
struct PageLabelBlock {
    uint8_t zero[8];
    int16_t documentIndex;
    int16_t page;
    uint32_t text;  // object reference of the zero-terminated label
};
// An item's name tag.
struct ItemNameRecord {
    int32_t length;
    char text[64];
};
#pragma pack(pop)
static_assert(sizeof(PageLabelBlock) == 16);
static_assert(sizeof(ItemNameRecord) == 68);

int32_t spreadCountOf(const DocumentRecord& record, bool master);
int32_t documentPageCount(const DocumentRecord& record);
int32_t masterPageCount(const DocumentRecord& record);
int32_t lastPageNumber(const DocumentRecord& record, bool master);
// By absolute spread number (1-based over the whole table); null when out of range.
SpreadRecord* spreadRecordAt(const DocumentRecord& record, int32_t number);
inline SpreadRecord* spreadAtIndex(const DocumentRecord& record, int32_t number) {
    return spreadRecordAt(record, number);
}
SpreadRecord* documentSpreadAt(const DocumentRecord& record, int32_t number);
bool isFacingMasterSpread(const DocumentRecord& record, int32_t masterNumber);
bool hasFacingMasterSpread(const DocumentRecord& record);
// The name of master page m of the layout ("" without one).
std::string masterPageName(const DocumentRecord& record, int32_t m);

PageLocation locatePage(const DocumentRecord& record, int32_t page, bool documentFlag,
                        bool masterFlag);
void locatePage(const DocumentRecord& record, PageLocation* out, int32_t page,
                bool documentFlag, bool masterFlag);
// Numbers up to masterPageCount are master pages, higher numbers document pages.
void locateCombinedPage(const DocumentRecord& record, PageLocation* out, int32_t page);

// Error-pair entries. The buffer holds kPageTextSize bytes.
int32_t pageLabelText(DocumentRecord& record, int32_t page, char* buffer, bool create);
int32_t pageLabelText(DocumentRecord& record, int32_t page, String& out, bool create);
int32_t setPageLabel(DocumentRecord& record, int32_t page, const char* text);
bool isPageLabelUnique(DocumentRecord& record, int32_t page, const char* text, bool master);

bool extendPageRun(const DocumentRecord& record, int32_t* page);
bool findPageRunStart(const DocumentRecord& record, int32_t* page, int32_t* start);

// Selector 0: the spread at the view's scroll position; -1: every spread of the kind the
// view shows; n: spread n. With a name, the first item whose 'Vnam' tag holds it; else
// the first whose id is itemId.
ItemObject* findNamedItem(DocumentRecord& record, const char* name, int32_t itemId,
                          int32_t selector);

// Maximums 3456 pt and minimums 8 pt; for a type whose minimum size follows the items,
// the minimums grow to the largest extents of the items of the document spreads.
void documentPageSizeLimits(DocumentRecord& record, Fixed* min1, Fixed* min2, Fixed* max1,
                            Fixed* max2, int32_t value);

// The page-number text of a page in its numbering style (error-pair entry).
int32_t formatPageNumber(DocumentRecord& record, int32_t page, char* buffer);

// Numbering styles (a page entry's numbering code).
enum : int16_t {
    kNumberingArabic = 0,
    kNumberingUpperRoman = 1,
    kNumberingLowerRoman = 2,
    kNumberingUpperLetters = 3,
    kNumberingLowerLetters = 4,
};
// Appends a number in a style to a buffer of kPageTextSize bytes.
void appendPageNumber(char* buffer, int32_t number, int16_t style);

// The page-number hook: modules may give a text that goes before the number.
constexpr int16_t kHookPageNumberText = 429;
#pragma pack(push, 1)
struct PageNumberBlock {
    uint8_t zero[8];
    int16_t documentIndex;
    int16_t page;
    char text[kPageTextSize];
};
#pragma pack(pop)

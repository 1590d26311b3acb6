/*
 * Finds the pages and spreads of a document and produces the text that labels them. The spread
 * table holds the master spreads first, so a document spread's table number is its own number plus
 * masterSpreadCount, and pages are numbered separately in the two sets. The label and run
 * functions rest on locatePage, whose PageLocation is turned into a PageEntry by locatedEntry. A
 * label lives in the page's tag container, with the same handle cached in entry->label, so the two
 * must change together. Where a page has no label, formatPageNumber builds one from module text
 * and the page number.
 */
#include "document/document_pages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/document_listener.h"
#include "document/document_record.h"
#include "document/layout_type_settings.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "document/layout_view.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"
#include "document/project_registry.h"

namespace {

constexpr uint8_t kUniqueLabelsBit = 0x10;    // byte 1 of the layout type settings
constexpr uint8_t kSizeFollowsItemsBit = 0x80;  // byte 0
// Fixed keeps its whole part in the upper 16 bits, hence the shift.
constexpr Fixed kMaxPageSize = 3456 << 16;
constexpr Fixed kMinPageSize = 8 << 16;

int32_t spreadTableCount(const DocumentRecord& record) {
    return record.spreads ? HandleSize(record.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
}

// A spread that starts at page 4 and has 2 pages ends at 5. A null spread gives 0, which reads as
// no pages.
int32_t lastPageOf(const SpreadRecord* spread) {
    return spread ? spread->firstPageNumber + spreadPageCount(*spread) - 1 : 0;
}

// The page entry of a located page, or null.
PageEntry* locatedEntry(const DocumentRecord& record, const PageLocation& at) {
    // Page 0 is located as all zeros and would pass for position 0, so it is turned away by its
    // page number.
    if (at.page == 0 || at.position == kPageNotFound || at.position < 0) return nullptr;
    // The spread must be counted among the document spreads, since the master count is added here;
    // a location from a master search would reach the wrong spread.
    SpreadRecord* spread = spreadRecordAt(record, record.settings.masterSpreadCount + at.spread);
    return spread ? spreadPageEntry(*spread, at.position) : nullptr;
}

// A page that cannot be located counts as outside any run.
bool pageInRun(const DocumentRecord& record, int32_t page) {
    const PageEntry* entry = locatedEntry(record, locatePage(record, page, false, false));
    return entry && (entry->flags & kPageInRun);
}

// Callers pass at.page, which locatePage makes positive, so pages -5 and 5 share their tags.
TagContainer& pageTags(DocumentRecord& record, int32_t page) {
    return record.pageTags[static_cast<int16_t>(page)];
}

// The label validator: a label is text without control characters.
bool isValidLabel(const char* text) {
    // The cast matters where char is signed: a byte such as 0xE9 would be negative, fall below
    // 0x20 and be refused.
    for (const char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20) return false;
    return true;
}

// The limit leaves out the terminator, so the buffer needs limit + 1 bytes.
void copyCut(char* buffer, const char* text, size_t limit) {
    const size_t length = std::min(std::strlen(text), limit);
    std::memmove(buffer, text, length);
    buffer[length] = 0;
}

// The buffer must already be terminated and hold kPageTextSize bytes; what does not fit is cut.
void appendText(char* buffer, const char* text) {
    const size_t used = std::strlen(buffer);
    copyCut(buffer + used, text, kPageTextSize - 1 - used);
}

}  // namespace

int32_t spreadCountOf(const DocumentRecord& record, bool master) {
    return master ? record.settings.masterSpreadCount : record.settings.documentSpreadCount;
}

// The last spread alone gives the count, which holds as long as firstPageNumber runs on from
// spread to spread without gaps.
int32_t documentPageCount(const DocumentRecord& record) {
    const int32_t count = record.settings.documentSpreadCount;
    return count > 0 ? lastPageOf(documentSpreadAt(record, count)) : 0;
}

int32_t masterPageCount(const DocumentRecord& record) {
    const int32_t count = record.settings.masterSpreadCount;
    return count > 0 ? lastPageOf(spreadRecordAt(record, count)) : 0;
}

int32_t lastPageNumber(const DocumentRecord& record, bool master) {
    return master ? masterPageCount(record) : documentPageCount(record);
}

// The number counts from 1 over the whole table, masters included.
SpreadRecord* spreadRecordAt(const DocumentRecord& record, int32_t number) {
    if (!record.spreads || number < 1 || number > spreadTableCount(record)) return nullptr;
    return static_cast<SpreadRecord*>(HandleAs<ItemObject*>(record.spreads)[number - 1]);
}

SpreadRecord* documentSpreadAt(const DocumentRecord& record, int32_t number) {
    // The range is tested before the master count is added: with 3 masters, number 0 would
    // otherwise reach table spread 3, the last master.
    if (number < 1 || number > record.settings.documentSpreadCount) return nullptr;
    return spreadRecordAt(record, record.settings.masterSpreadCount + number);
}

bool isFacingMasterSpread(const DocumentRecord& record, int32_t masterNumber) {
    if (masterNumber < 1 || masterNumber > record.settings.masterSpreadCount) return false;
    const SpreadRecord* spread = spreadRecordAt(record, masterNumber);
    return spread && spreadPageCount(*spread) == 2;
}

std::string masterPageName(const DocumentRecord& record, int32_t m) {
    const PageLocation at = locatePage(record, m, false, true);
    if (at.spread == kPageNotFound || at.spread < 1) return "";
    const SpreadRecord* spread = spreadAtIndex(record, at.spread);
    if (!spread) return "";
    Handle tag = const_cast<SpreadRecord*>(spread)->tags().get(kItemNameTag);
    // The tag may be shorter than a whole ItemNameRecord but must at least hold the four bytes of
    // the length.
    if (!tag || HandleSize(tag) < static_cast<int32_t>(sizeof(int32_t))) return "";
    const auto* stored = HandleAs<ItemNameRecord>(tag);
    // A 20-byte handle leaves room for 16 characters, so a stored length of 40 is cut to 16 and a
    // negative one counts as 0.
    const size_t room = std::min<size_t>(static_cast<size_t>(HandleSize(tag)) - sizeof(int32_t), sizeof stored->text);
    // The stored length is not trusted beyond the record.
    const size_t length = std::min<size_t>(static_cast<size_t>(std::max(stored->length, 0)), room);
    return std::string(stored->text, strnlen(stored->text, length));
}

bool hasFacingMasterSpread(const DocumentRecord& record) {
    if (!(record.settings.layoutFlags & kFacingPagesFlag)) return false;
    const int32_t masters = record.settings.masterSpreadCount;
    // The scan begins at master 3, so two masters or fewer leave nothing to look at.
    if (masters <= 2) return false;
    for (int32_t n = 3; n <= masters; ++n)
        if (isFacingMasterSpread(record, n)) return true;
    return false;
}

PageLocation locatePage(const DocumentRecord& record, int32_t pageNumber, bool documentFlag,
                        bool masterFlag) {
    // Page 0 gives zeros, while a page past the last one gives kPageNotFound, so callers have to
    // tell the two apart. Negative numbers are looked up by their absolute value.
    if (pageNumber == 0) return PageLocation{0, 0, 0, 0, 0};
    const int32_t page = std::abs(pageNumber);
    PageLocation at{kPageNotFound, kPageNotFound, kPageNotFound, kPageNotFound, kPageNotFound};
    // Only masterFlag on its own searches the masters. Both flags together search the document
    // spreads by table number, and the remaining two combinations search them by their own number.
    const bool masters = !documentFlag && masterFlag;
    if (page > lastPageNumber(record, masters)) return at;

    const int32_t masterCount = record.settings.masterSpreadCount;
    const bool absolute = documentFlag && masterFlag;
    int32_t low = 1, high = spreadCountOf(record, masters);
    if (absolute) {
        low = masterCount + 1;
        high = masterCount + record.settings.documentSpreadCount;
    }
    // Spread o of the searched set, by its number in that set.
    auto spreadOf = [&](int32_t o) {
        return absolute || masters ? spreadRecordAt(record, o) : documentSpreadAt(record, o);
    };
    int32_t o = low;
    const SpreadRecord* spread = nullptr;
    for (;;) {
        // The midpoint rounds up so that low = o makes progress when two spreads are left. With
        // spreads starting at pages 1, 2, 4 and 6, page 3 first tries spread 3, which starts at 4,
        // so high becomes 3; then spread 2 holds pages 2 and 3, and the position is 1.
        o = low + (high - low + 1) / 2;
        spread = spreadOf(o);
        if (!spread) return at;
        const int32_t first = spread->firstPageNumber;
        // A single remaining spread ends the search even if it does not hold the page, so the
        // position is checked again after the loop.
        if ((first <= page && page < first + spreadPageCount(*spread)) || low == high) break;
        // With two spreads left o equals high, and high = o would change nothing and loop forever,
        // so the range shrinks to low.
        if (page < first)
            high = o == high ? low : o;
        else
            low = o;
    }
    // The result counts document spreads in either form: with 3 masters, table spread 5 comes back
    // as 2.
    at.spread = static_cast<int16_t>(absolute ? o - masterCount : o);
    at.position = static_cast<int16_t>(page - spread->firstPageNumber);
    at.page = static_cast<int16_t>(page);
    // On these early returns spread, position and page are already filled in, while the numbering
    // code and the column stay kPageNotFound.
    if (at.position < 0) return at;
    const PageEntry* entry = spreadPageEntry(*spread, at.position);
    if (!entry) return at;
    at.numberingCode = entry->numberingCode;
    // The distance from the spread's first column, divided by the page width, gives a column
    // counted from 0: an offset of 600 with pages 600 wide is column 1.
    const Fixed offset = entry->leftEdge - record.settings.spreadMargin - spread->horizontalOffset;
    at.column = static_cast<int16_t>(FixedDivide(offset, record.settings.pageWidth) >> 16);
    return at;
}

void locatePage(const DocumentRecord& record, PageLocation* out, int32_t page, bool documentFlag,
                bool masterFlag) {
    *out = locatePage(record, page, documentFlag, masterFlag);
}

void locateCombinedPage(const DocumentRecord& record, PageLocation* out, int32_t page) {
    const int32_t masters = masterPageCount(record);
    // Combined numbers run through the masters first: with 4 master pages, 3 is master page 3 and
    // 6 is document page 2. Page 0 takes this branch and gives the zero location.
    if (std::abs(page) <= masters)
        *out = locatePage(record, page, false, true);
    else
        *out = locatePage(record, std::abs(page) - masters, true, false);
}

// The buffer must hold kPageTextSize bytes. The label is sought in the cached handle, then in the
// page's tags, and only with create is one made from the page number and stored. Otherwise a page
// without a label gives an empty text and 0, so emptiness is no error.
int32_t pageLabelText(DocumentRecord& record, int32_t page, char* buffer, bool create) {
    ApiCall call;
    if (!buffer) return call.fail(kApiOutOfRange);
    const PageLocation at = locatePage(record, page, false, false);
    PageEntry* entry = locatedEntry(record, at);
    if (at.page == 0 || at.position == kPageNotFound || !entry) return call.fail(kApiNoObject);

    int32_t error = 0;
    if (!entry->label) entry->label = pageTags(record, at.page).get(kPageLabelTag);
    if (!entry->label) {
        buffer[0] = 0;
        if (create) {
            error = formatPageNumber(record, at.page, buffer);
            if (error == 0) {
                Handle label = HandleNew(static_cast<int32_t>(std::strlen(buffer)) + 1);
                if (!label) {
                    setLastError(1, MemoryLastError());
                    return 1;
                }
                std::memcpy(*label, buffer, std::strlen(buffer) + 1);
                // The tags take the handle first and the entry caches it only on success, so a
                // failed store leaves entry->label null.
                error = pageTags(record, at.page).set(kPageLabelTag, 0, label);
                if (error == 0) entry->label = label;
            }
        }
    }
    if (error == 0 && entry->label) {
        const auto size = static_cast<size_t>(HandleSize(entry->label));
        // The handle's size bounds the scan, so a label without a final zero byte is still read
        // within its block.
        const size_t length = strnlen(reinterpret_cast<const char*>(*entry->label), size);
        const size_t kept = std::min<size_t>(length, kPageTextSize - 1);
        std::memcpy(buffer, *entry->label, kept);
        buffer[kept] = 0;
    }
    if (error) setLastError(error);
    return error;
}

int32_t pageLabelText(DocumentRecord& record, int32_t page, String& out, bool create) {
    // Zeroed, so a failure before any text is written still gives an empty string.
    char buffer[kPageTextSize] = {};
    const int32_t error = pageLabelText(record, page, buffer, create);
    out = String(buffer);
    return error;
}

bool isPageLabelUnique(DocumentRecord& record, int32_t page, const char* text, bool master) {
    // Without the bit duplicates are allowed and no label is read.
    if (!(mergeDocumentChangeFlags(record)->flags1 & kUniqueLabelsBit)) return true;
    const int32_t last = lastPageNumber(record, master);
    for (int32_t i = 1; i <= last; ++i) {
        // The page itself is passed over, so setting its present label again is not refused.
        if (i == page) continue;
        char label[kPageTextSize] = {};
        // With create false, checking one label does not make labels for the other pages. Case is
        // ignored, so "A1" clashes with "a1".
        if (pageLabelText(record, i, label, false) == 0 && TextEqualIgnoringCase(label, text))
            return false;
    }
    return true;
}

int32_t setPageLabel(DocumentRecord& record, int32_t page, const char* text) {
    ApiCall call;
    if (record.lockRegistry.isLocked()) return call.fail(kApiLocked);
    // Null and empty text both ask for the default label and skip the two checks. The refusals
    // come before the first change, so a refused label leaves the old one in place.
    const bool given = text && *text;
    if (given && !isValidLabel(text)) return call.fail(kApiOutOfRange, kLabelInvalid);
    if (given && !isPageLabelUnique(record, page, text, false))
        return call.fail(kApiOutOfRange, kLabelNotUnique);
    // The uniqueness scan reads other pages and may leave an error behind, which must not pass for
    // one of this call.
    clearLastError();

    const PageLocation at = locatePage(record, page, false, false);
    PageEntry* entry = locatedEntry(record, at);
    // A page that cannot be located changes nothing and still returns 0.
    if (at.page == 0 || at.position == kPageNotFound || !entry) return 0;

    TagContainer& tags = pageTags(record, at.page);
    char label[kPageTextSize] = {};
    if (given) {
        // One character is given up for the terminator, and the max keeps a limit of 0 from
        // turning into a huge size_t.
        copyCut(label, text, static_cast<size_t>(std::max(pageLabelLengthLimit(record) - 1, 0)));
    } else {
        tags.remove(kPageLabelTag);
        // The cached handle belonged to the tag just removed, so the pointer goes with it and a
        // new handle is made below.
        entry->label = nullptr;
        formatPageNumber(record, at.page, label);
        clearLastError();
    }

    const auto size = static_cast<int32_t>(std::strlen(label)) + 1;
    Handle cached = entry->label;
    // An existing handle is resized, so the tags and the entry keep sharing it; without one a new
    // handle is allocated. Either failure returns 1 with the memory error beside it.
    if (cached ? HandleResize(cached, size) != noErr : !(cached = HandleNew(size))) {
        setLastError(1, MemoryLastError());
        return 1;
    }
    std::memcpy(*cached, label, static_cast<size_t>(size));
    entry->label = cached;
    int32_t error = tags.set(kPageLabelTag, 0, cached);
    if (countHookHandlers(kHookPageLabelChanged) > 0) {
        PageLabelBlock block{};
        block.documentIndex = record.documentIndex;
        block.page = at.page;
        // The reference points at the local buffer, so modules can use it only during the call and
        // it is released before the function returns.
        block.text = ObjectRefOf(label);
        callHookHandlers(kHookAllModules, kHookPageLabelChanged, &block, 0, nullptr);
        ObjectRefRelease(label);
    }
    // Listeners are told to refresh only once the label is stored in the tags, whereas the hook
    // above runs whatever tags.set returned.
    if (error == 0) broadcastDocumentRefresh(record);
    if (error) setLastError(error);
    return error;
}

// Moves *page forward to the end of its run: with a run of pages 3 to 5, page 3 or 4 becomes 5. A
// page outside any run is left as it is.
bool extendPageRun(const DocumentRecord& record, int32_t* page) {
    if (!pageInRun(record, *page)) return false;
    const int32_t last = documentPageCount(record);
    int32_t p = *page;
    while (p < last && pageInRun(record, p + 1)) ++p;
    *page = p;
    return true;
}

// Looks for the nearest run before *page. With a run of 3 to 5 and *page 8, page 5 is met first
// and becomes *page, then page 2 ends the run and start is 3. Called from inside, at 5, it gives 4
// and 3. When no earlier page is in a run, both outputs stay untouched.
bool findPageRunStart(const DocumentRecord& record, int32_t* page, int32_t* start) {
    if (record.pageRunCount < 1) return false;
    bool found = false;
    for (int32_t p = *page - 1; p >= 1; --p) {
        if (pageInRun(record, p)) {
            if (!found) *page = p;
            found = true;
        } else if (found) {
            *start = p + 1;
            return true;
        }
    }
    // The loop reached page 1 while still inside the run, so the run starts there.
    if (found) *start = 1;
    return found;
}

// A selector of 0 searches the spread at the view's scroll page, -1 all spreads of the kind the
// view shows, and any other value the spread with that table number. Without a view 0 finds
// nothing and -1 covers the document spreads. A null name switches the match to itemId.
ItemObject* findNamedItem(DocumentRecord& record, const char* name, int32_t itemId,
                          int32_t selector) {
    const LayoutView* view = findDocumentView(&record);
    const bool masters = view && view->showsMasterPages();
    const int32_t masterCount = record.settings.masterSpreadCount;
    int32_t first = selector, last = selector;
    if (selector == 0) {
        if (!view) return nullptr;
        const PageLocation at = locatePage(record, view->scrollPage(), !masters, masters);
        if (at.spread == kPageNotFound || at.spread == 0) return nullptr;
        // The loop below uses table numbers, so a document spread needs the master count added.
        first = last = masters ? at.spread : masterCount + at.spread;
    } else if (selector == -1) {
        first = masters ? 1 : masterCount + 1;
        last = masters ? masterCount : masterCount + record.settings.documentSpreadCount;
    }
    const String wanted(name ? name : "");
    for (int32_t n = first; n <= last; ++n) {
        const SpreadRecord* spread = spreadRecordAt(record, n);
        if (!spread) continue;
        for (ItemObject* item = spread->firstItem; item; item = item->next) {
            Handle tag = item->tags().get(kItemNameTag);
            // The tag must have exactly the size of a full record; an item without one is passed
            // over even in a search by itemId.
            if (!tag || HandleSize(tag) != static_cast<int32_t>(sizeof(ItemNameRecord))) continue;
            const auto* stored = HandleAs<ItemNameRecord>(tag);
            // A length outside 0 to 64 is pulled into range before it bounds the text.
            const auto length = static_cast<size_t>(std::clamp(stored->length, 0, 64));
            if (name ? StringCompare(String(std::string_view(stored->text, strnlen(stored->text, length))), wanted) == 0
                     : item->itemId == itemId)
                return item;
        }
    }
    return nullptr;
}

void documentPageSizeLimits(DocumentRecord& record, Fixed* min1, Fixed* min2, Fixed* max1,
                            Fixed* max2, int32_t value) {
    *max1 = *max2 = kMaxPageSize;
    *min1 = *min2 = kMinPageSize;
    // With the bit set the minimums grow to fit the items, min1 with the tallest extent and min2
    // with the widest; the maximums stay fixed.
    if (!(record.ownTypeSettings.flags0 & kSizeFollowsItemsBit)) return;
    Fixed widest = 0, tallest = 0;
    // Spreads 1 and 2 of the table do not affect the limits.
    for (int32_t n = 3; n <= spreadTableCount(record); ++n) {
        Fixed a = 0, b = 0;
        if (const SpreadRecord* spread = spreadRecordAt(record, n))
            spreadItemExtents(*spread, value, 1, &a, &b);
        widest = std::max(widest, a);
        tallest = std::max(tallest, b);
    }
    // Rounds up to whole units so that the page is not smaller than its items: 100.25 becomes 101,
    // while 100 stays 100.
    const auto wholePoints = [](Fixed f) { return static_cast<Fixed>((f + 0xFFFF) & ~0xFFFF); };
    *min2 = std::max(*min2, wholePoints(widest));
    *min1 = std::max(*min1, wholePoints(tallest));
}

void appendPageNumber(char* buffer, int32_t number, int16_t style) {
    char text[64] = {};
    switch (style) {
    case kNumberingUpperRoman:
    case kNumberingLowerRoman: {
        // Roman numerals here cover 1 to 3999; other numbers are written in digits.
        if (number < 1 || number > 3999) {
            std::snprintf(text, sizeof text, "%d", number);
            break;
        }
        // The values must stay in falling order, with the pairs such as CM and IV among them,
        // since the largest that fits is taken each time: 1994 gives M, CM, XC, IV.
        static const struct { int32_t value; const char* upper; const char* lower; } numerals[] = {
            {1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"}, {400, "CD", "cd"},
            {100, "C", "c"},  {90, "XC", "xc"},  {50, "L", "l"},  {40, "XL", "xl"},
            {10, "X", "x"},   {9, "IX", "ix"},   {5, "V", "v"},   {4, "IV", "iv"},
            {1, "I", "i"}};
        for (const auto& n : numerals)
            for (; number >= n.value; number -= n.value)
                std::strcat(text, style == kNumberingUpperRoman ? n.upper : n.lower);
        break;
    }
    case kNumberingUpperLetters:
    case kNumberingLowerLetters: {
        // A, B, ... Z, AA, AB, ...: bijective base 26.
        if (number < 1) {
            std::snprintf(text, sizeof text, "%d", number);
            break;
        }
        char reversed[16] = {};
        int length = 0;
        // The letters come out last first, and n - 1 is used because there is no zero digit: 28
        // gives B, then (28 - 1) / 26 = 1 gives A, which reads "AB" once reversed.
        for (int32_t n = number; n > 0; n = (n - 1) / 26)
            reversed[length++] = static_cast<char>((style == kNumberingUpperLetters ? 'A' : 'a') + (n - 1) % 26);
        for (int i = 0; i < length; ++i) text[i] = reversed[length - 1 - i];
        break;
    }
    default:
        std::snprintf(text, sizeof text, "%d", number);
    }
    // The number goes after what the buffer already holds, so the caller must have terminated it.
    appendText(buffer, text);
}

// The buffer must hold kPageTextSize bytes. Module text comes first and the number follows: a
// module text of "Sec-" on page 4 with lower-case Roman numbering gives "Sec-iv".
int32_t formatPageNumber(DocumentRecord& record, int32_t page, char* buffer) {
    ApiCall call;
    if (!buffer) return call.fail(kApiOutOfRange);
    buffer[0] = 0;
    if (countHookHandlers(kHookPageNumberText) > 0) {
        DocumentSwitch guard(record.documentIndex);
        // The zeroed block means that a hook which writes nothing adds no prefix.
        PageNumberBlock block{};
        block.documentIndex = record.documentIndex;
        block.page = static_cast<int16_t>(page);
        callHookHandlers(kHookModuleOrder, kHookPageNumberText, &block, 0, nullptr);
        // Terminates the text before copyCut measures it, as a module may have filled the whole
        // array.
        block.text[kPageTextSize - 1] = 0;
        copyCut(buffer, block.text, static_cast<size_t>(std::max(pageLabelLengthLimit(record) - 1, 0)));
    }
    const PageLocation at = locatePage(record, page, false, false);
    // A page that cannot be located has no numbering code and is written in Arabic digits.
    const int16_t style = at.numberingCode == kPageNotFound ? int16_t{kNumberingArabic} : at.numberingCode;
    appendPageNumber(buffer, std::abs(page), style);
    return 0;
}

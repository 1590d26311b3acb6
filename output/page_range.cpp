/*
 * Turns a typed text of pages and ranges into a handle of 16-bit page pairs, and walks such a list
 * in either direction. Parsing first settles the two separator characters and refuses a document
 * whose page-name prefixes hold one of them. It then cuts the text into names, looks each up among
 * the current document's pages, and either appends a pair or closes the last one. The finished
 * list holds plain page numbers, so it does not follow later changes to labels or page order.
 */
#include "output/page_range.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "colour/colour_space_stack.h"
#include "document/current_document.h"
#include "document/document_pages.h"
#include "modules/app_preferences.h"
#include "toolbox/text_string.h"

namespace {

// A zero byte means "not set" at each level, so the first non-zero byte wins: the set-up's own,
// then the preference, then the built-in character.
uint8_t separatorOf(uint8_t own, int32_t preferenceByte, uint8_t fallback) {
    if (own) return own;
    if (const uint8_t kept = appPreferenceByte(preferenceByte)) return kept;
    return fallback;
}

// The page's stored label, "" when it has none (the number stands in for its name then).
std::string storedLabel(DocumentRecord& record, int32_t page) {
    char label[kPageTextSize] = {};
    if (pageLabelText(record, page, label, false) != 0) return {};
    return label;
}

// An empty result stands for a number that could not be formatted; it matches no typed name that
// has characters.
std::string numberText(DocumentRecord& record, int32_t page) {
    char text[kPageTextSize] = {};
    if (formatPageNumber(record, page, text) != 0) return {};
    return text;
}

// The prefix of a page's name: the characters of its label before its number, at most
// four. A page without a stored label has none.
std::string pagePrefix(DocumentRecord& record, int32_t page) {
    // The scan stops at the first digit or after four characters: "A-12" gives "A-", "Intro5"
    // gives "Intr", and "12" gives an empty prefix.
    const std::string label = storedLabel(record, page);
    size_t n = 0;
    while (n < label.size() && n < size_t(kPagePrefixLength) && !(label[n] >= '0' && label[n] <= '9')) ++n;
    return label.substr(0, n);
}

// The page a name names, case ignored: a page's stored label is its name, and a page
// without one is named by its number text. Labels win over numbers; 0 for none.
int32_t pageOfName(DocumentRecord& record, const char* name) {
    // A number match is only remembered while the scan goes on, because a later page may carry the
    // name as its label. If page 2 has no label and the number text "5", and page 7 has the label
    // "5", the name "5" gives page 7. Among several number matches the first page wins.
    const int32_t count = documentPageCount(record);
    int32_t byNumber = 0;
    for (int32_t page = 1; page <= count; ++page) {
        const std::string label = storedLabel(record, page);
        if (!label.empty()) {
            if (TextEqualIgnoringCase(label, name)) return page;
        } else if (byNumber == 0 && TextEqualIgnoringCase(numberText(record, page), name)) {
            byNumber = page;
        }
    }
    return byNumber;
}

// Stores a page number that is already known, which the open ends of a range need since they have
// no typed name. A new page is stored as a pair of itself; continuing a range overwrites the
// second half of the last pair, so a list without entries is refused. Numbers must fit the 16-bit
// fields, hence 1 to 32767.
int32_t addPageNumber(Handle list, int32_t page, bool continuesRange) {
    if (!list || page < 1 || page > INT16_MAX) return kPageRangeMalformed;
    const int32_t count = pageRangeCount(list);
    if (continuesRange) {
        if (count < 1) return kPageRangeMalformed;
        auto* entries = reinterpret_cast<PageRangeEntry*>(*list + sizeof(PageRangeHead));
        entries[count - 1].last = static_cast<int16_t>(page);
        return 0;
    }
    // The head counts in 16 bits, so the list stops growing at 32767 entries.
    if (count >= INT16_MAX) return kPageRangeMalformed;
    const int32_t size = int32_t(sizeof(PageRangeHead)) + (count + 1) * int32_t(sizeof(PageRangeEntry));
    if (HandleSetSizeChecked(list, size) != noErr) return kPageRangeMalformed;
    // The list pointer is read afresh from the handle here, since resizing may move the block.
    // With two entries present the new size is 4 + 3 * 4 = 16 bytes and the third entry goes to
    // offset 12.
    PageRangeHead head{};
    std::memcpy(&head, *list, sizeof head);
    head.count = static_cast<int16_t>(count + 1);
    std::memcpy(*list, &head, sizeof head);
    const PageRangeEntry entry{static_cast<int16_t>(page), static_cast<int16_t>(page)};
    std::memcpy(*list + sizeof(PageRangeHead) + size_t(count) * sizeof entry, &entry, sizeof entry);
    return 0;
}

// Without a current document this gives 0, which addPageNumber refuses, so an open-ended range
// then fails as malformed.
int32_t lastDocumentPage() {
    DocumentRecord* record = currentDocument();
    return record ? documentPageCount(*record) : 0;
}

// The body of the parser; the caller disposes the list on failure.
int32_t parseInto(Handle list, const char* text, uint8_t rangeChar, uint8_t listChar) {
    // closing is set while a range waits for its last page; endedWithRange is set while nothing
    // but spaces has followed the range separator. With '-' and ',' the text "3-7,9" adds (3,3),
    // turns it into (3,7) at the comma and adds (9,9) at the end.
    bool closing = false;
    bool endedWithRange = false;
    std::string pending;
    const char* at = text;
    const auto add = [&](bool continues) {
        if (pending.size() >= size_t(kPageRangeTextSize)) return kPageRangeMalformed;
        return addPageRangeEntry(list, pending.c_str(), continues) == 0 ? 0 : kPageRangeMalformed;
    };
    // A text that starts with the range separator begins at page 1: "-5" first stores (1,1), then
    // closes it as (1,5).
    if (uint8_t(*at) == rangeChar) {
        if (addPageNumber(list, 1, false) != 0) return kPageRangeMalformed;
        closing = true;
        endedWithRange = true;
        ++at;
    }
    for (; *at; ++at) {
        const uint8_t c = uint8_t(*at);
        if (c == ' ') continue;
        // Spaces are skipped before this line, so "4- " still counts as ending with the separator
        // and runs to the last page.
        endedWithRange = false;
        if (c == rangeChar) {
            // A second range separator in one item fails: the first opened its range.
            if (pending.empty() || closing) return kPageRangeMalformed;
            // The range's first page is stored at once as a single page; its last page is filled
            // in when the next item ends.
            if (add(false) != 0) return kPageRangeMalformed;
            closing = true;
            endedWithRange = true;
            pending.clear();
        } else if (c == listChar) {
            // An item must have a name before the list separator, so "3-,5" fails: an open end is
            // accepted only at the end of the text.
            if (pending.empty()) return kPageRangeMalformed;
            if (add(closing) != 0) return kPageRangeMalformed;
            closing = false;
            pending.clear();
        } else {
            if (pending.size() + 1 >= size_t(kPageRangeTextSize)) return kPageRangeMalformed;
            pending.push_back(char(c));
        }
    }
    // "4-" becomes page 4 to the document's last page, and a lone range separator takes every
    // page, since the leading case has already stored page 1.
    if (endedWithRange && pending.empty()) return addPageNumber(list, lastDocumentPage(), true);
    if (!pending.empty()) return add(closing);
    // A text of spaces names no page: printing nothing is no answer to it.
    return pageRangeCount(list) > 0 ? 0 : kPageRangeMalformed;
}

}  // namespace

int32_t pageRangeCount(Handle list) {
    if (!list || HandleSize(list) < int32_t(sizeof(PageRangeHead))) return 0;
    PageRangeHead head{};
    std::memcpy(&head, *list, sizeof head);
    // The stored count is held to the entries the handle has room for, so that readers stay inside
    // the block: a 12-byte handle whose head says 5 counts as (12 - 4) / 4 = 2.
    const int32_t room = (HandleSize(list) - int32_t(sizeof head)) / int32_t(sizeof(PageRangeEntry));
    return head.count < 0 ? 0 : std::min<int32_t>(head.count, room);
}

PageRangeEntry pageRangeEntry(Handle list, int32_t index) {
    PageRangeEntry entry{};
    // An index outside the list leaves the entry at (0,0), which is no valid page.
    if (index >= 0 && index < pageRangeCount(list))
        std::memcpy(&entry, *list + sizeof(PageRangeHead) + size_t(index) * sizeof entry, sizeof entry);
    return entry;
}

bool nextPageRange(Handle list, int16_t* first, int16_t* second, bool backwards, int16_t* cursor) {
    if (!cursor || !first || !second) return false;
    const int32_t count = pageRangeCount(list);
    int32_t at = *cursor;
    // Backwards, the cursor is the number of entries still to visit, so it may equal the count;
    // forwards it is an index and may not.
    if (at < 0 || at >= count + (backwards ? 1 : 0) || count == 0) {
        *cursor = -1;
        return false;
    }
    int32_t index;
    if (backwards) {
        // Zero can only mean the start here, which is why the end is marked by -1. Three entries
        // walked backwards move the cursor 0, 2, 1, -1 and give entries 2, 1 and 0.
        if (at == 0) at = count;
        index = at - 1;
        *cursor = int16_t(at - 1 <= 0 ? -1 : at - 1);
    } else {
        index = at;
        *cursor = int16_t(at + 1 >= count ? -1 : at + 1);
    }
    const PageRangeEntry entry = pageRangeEntry(list, index);
    const int16_t a = entry.first, b = entry.last;  // copies: the entry is packed
    // A range typed high to low is stored as typed and put in order here: (7,3) gives 3 then 7
    // forwards, 7 then 3 backwards.
    const int16_t low = a < b ? a : b, high = a < b ? b : a;
    *first = backwards ? high : low;
    *second = backwards ? low : high;
    return true;
}

uint8_t rangeSeparatorOf(const OutputSetup* setup) {
    return separatorOf(setup ? setup->rangeSeparator : 0, kPrefRangeSeparatorByte, kDefaultRangeSeparator);
}

uint8_t listSeparatorOf(const OutputSetup* setup) {
    return separatorOf(setup ? setup->listSeparator : 0, kPrefListSeparatorByte, kDefaultListSeparator);
}

int32_t addPageRangeEntry(Handle list, const char* name, bool continuesRange) {
    DocumentRecord* record = currentDocument();
    if (!record || !name || strnlen(name, kPageRangeTextSize) >= size_t(kPageRangeTextSize))
        return kPageRangeMalformed;
    const int32_t page = pageOfName(*record, name);
    if (page == 0) return kPageRangeMalformed;
    return addPageNumber(list, page, continuesRange);
}

// A separator inside a prefix would make page texts ambiguous: with '-' as range separator the
// name "A-12" would be cut into "A" and "12".
SeparatorHits separatorsInPageNames(uint8_t rangeChar, uint8_t listChar) {
    SeparatorHits hits;
    DocumentRecord* record = currentDocument();
    if (!record) return hits;
    const int32_t count = documentPageCount(*record);
    for (int32_t page = 1; page <= count; ++page) {
        const std::string prefix = pagePrefix(*record, page);
        if (prefix.empty()) continue;
        hits.anyPrefix = true;
        // Both flags are set anew for each prefixed page, so after a hit they describe the page
        // that stopped the search; anyPrefix stays set once seen.
        hits.rangeInPrefix = prefix.find(char(rangeChar)) != std::string::npos;
        hits.listInPrefix = prefix.find(char(listChar)) != std::string::npos;
        if (hits.rangeInPrefix || hits.listInPrefix) break;
    }
    return hits;
}

int32_t parsePageRange(const char* text, Handle* out) {
    if (out) *out = nullptr;
    if (!text || !*text || strnlen(text, kPageRangeTextSize) >= size_t(kPageRangeTextSize))
        return kPageRangeMalformed;
    const OutputSetup* setup = currentOutputSetup();
    const uint8_t rangeChar = rangeSeparatorOf(setup), listChar = listSeparatorOf(setup);
    // This check runs before the list is made, so its early return has nothing to dispose.
    const SeparatorHits hits = separatorsInPageNames(rangeChar, listChar);
    if (hits.rangeInPrefix || hits.listInPrefix) return kSeparatorInPageName;
    // The cleared head alone is a valid list of zero entries, which addPageNumber then grows.
    Handle list = HandleNewClear(int32_t(sizeof(PageRangeHead)));
    if (!list) return kPageRangeMalformed;
    const int32_t error = parseInto(list, text, rangeChar, listChar);
    // With no out the call only tests the text, and the list is disposed even on success.
    if (error != 0 || !out)
        HandleDispose(list);
    else
        *out = list;
    return error;
}

int32_t parsePageRangeString(const String& text, Handle* out) {
    if (out) *out = nullptr;
    if (text.size() >= size_t(kPageRangeTextSize)) return kPageRangeMalformed;
    return parsePageRange(text.c_str(), out);
}

void replaceSeparatorChars(char* text, uint8_t oldRange, uint8_t oldList, uint8_t newRange, uint8_t newList) {
    if (!text) return;
    // Each character is compared with the old pair once and never looked at again, so the two
    // separators can be swapped in one call: "1-3,5" becomes "1,3-5".
    for (size_t i = std::strlen(text); i-- > 0;) {
        const uint8_t c = uint8_t(text[i]);
        if (c == oldRange)
            text[i] = char(newRange);
        else if (c == oldList)
            text[i] = char(newList);
    }
}

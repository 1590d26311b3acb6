// Page-range texts: the pages to print typed as single pages and ranges, with a range
// separator between the first and last page of a range and a list separator between items.
// The separators live in the output set-up in progress and the preferences; the parsed
// list is a handle the caller owns. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class String;
struct OutputSetup;

// Answers of the parser and the separator checks (message numbers of the print texts).
constexpr int32_t kSeparatorInPageName = 144;  // a separator occurs in a page-name prefix
constexpr int32_t kSeparatorsEqual = 145;
constexpr int32_t kPageRangeMalformed = 146;   // empty, malformed or too long a text
constexpr int32_t kSeparatorEmpty = 147;

// The separators' bytes in the preference record, and what a fresh record stands for.
constexpr int32_t kPrefRangeSeparatorByte = 162;
constexpr int32_t kPrefListSeparatorByte = 163;
constexpr uint8_t kDefaultRangeSeparator = '-';
constexpr uint8_t kDefaultListSeparator = ',';

// Page texts and page names are read into buffers of this size, zero included; longer
// ones are refused.
constexpr int32_t kPageRangeTextSize = 256;
// The longest prefix of a page name.
constexpr int32_t kPagePrefixLength = 4;

// A page-range list: this head, then count entries.
#pragma pack(push, 1)
struct PageRangeHead {
    int16_t count;
    int16_t zero;
};
struct PageRangeEntry {
    int16_t first;
    int16_t last;  // first for a single page
};
#pragma pack(pop)
static_assert(sizeof(PageRangeHead) == 4);
static_assert(sizeof(PageRangeEntry) == 4);

// Entry i of a list; the caller checks i against the count.
PageRangeEntry pageRangeEntry(Handle list, int32_t index);
int32_t pageRangeCount(Handle list);

// The separators a set-up uses: its own, else the preferences', else the defaults.
uint8_t rangeSeparatorOf(const OutputSetup* setup);
uint8_t listSeparatorOf(const OutputSetup* setup);

// Parses a zero-terminated text with the separators of the current set-up: 0, 146 or
// 144. On success the list goes to out (or is disposed when out is null); on failure no
// list is left.
int32_t parsePageRange(const char* text, Handle* out);
int32_t parsePageRangeString(const String& text, Handle* out);

// Adds a page of the current document named by its label or its number: a new entry, or,
// when it continues a range, the last entry's last page. 146 for a name that names no page,
// a name of 256 characters or more, or a list that cannot grow.
int32_t addPageRangeEntry(Handle list, const char* name, bool continuesRange);

// One step of a walk through a list: forwards the entry after the cursor, low page first;
// backwards (a cursor of 0 starts at the last entry) the entry at the cursor, high page
// first. The cursor is 0 before the first step and -1 after the last range; false when the
// walk has ended (a cursor of -1, or outside the list, or an empty list).
bool nextPageRange(Handle list, int16_t* first, int16_t* second, bool backwards, int16_t* cursor);

// What the pages of the current document carry in their name prefixes.
struct SeparatorHits {
    bool anyPrefix = false;
    bool rangeInPrefix = false;
    bool listInPrefix = false;
};
// The search stops at the first page whose prefix holds either separator.
SeparatorHits separatorsInPageNames(uint8_t rangeChar, uint8_t listChar);

// Replaces, walking from the end, each old range and old list character of the text by
// its new one.
void replaceSeparatorChars(char* text, uint8_t oldRange, uint8_t oldList, uint8_t newRange, uint8_t newList);

// The font tables of the preferences file and of documents: font-name lists ('KTFN' 0,
// 'FINF' 0), tracking records ('KTRK' 0), font information records ('FINF' 2 and the
// per-installed-font copies 'FINF' 1 and 3), the font-number indexes and the tracking
// checksum. The application's set is program-wide; a document's set is registered by the
// document that owns it. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// One font's tracking: four sizes in whole points (0 ends early), the tracking value at
// each in hundredths, two carried words, the font's kerning table (a 'KERN' id in the
// preferences set, a 1-based kerning-list entry in a document) and its checksum.
#define TRACKING_RECORD_FIELDS(FIELD)            \
    FIELD(sizes, 0, uint8_t[4], keep)            \
    FIELD(tracks, 4, int8_t[4], keep)            \
    FIELD(value3, 8, uint32_t, swap)             \
    FIELD(value4, 12, uint32_t, swap)            \
    FIELD(kerningTable, 16, int32_t, swap)       \
    FIELD(kerningChecksum, 20, uint32_t, swap)
GALLEY_RECORD(TrackingRecord, 24, TRACKING_RECORD_FIELDS)

// An entry of a FontNumberIndex: sorted by font number; the value is a record index
// (-1 in a document index when the record was removed).
#define FONT_NUMBER_INDEX_ENTRY_FIELDS(FIELD) \
    FIELD(font, 0, int16_t, swap)             \
    FIELD(value, 2, int16_t, swap)
GALLEY_RECORD(FontNumberIndexEntry, 4, FONT_NUMBER_INDEX_ENTRY_FIELDS)

// Font information of one font: flags (0x0002 oblique, 0x4000 special spaces; the
// preferences copy keeps only the top four bits), flag byte 2 (0x10 slant confirmed,
// 0x20 the font-information flag), three heights in 1/4096 em, the rest carried.
#define FONT_INFO_RECORD_FIELDS(FIELD)       \
    FIELD(flags, 0, uint16_t, swap)          \
    FIELD(flagByte2, 2, uint8_t, keep)       \
    FIELD(flagByte3, 3, uint8_t, keep)       \
    FIELD(height1, 4, int16_t, swap)         \
    FIELD(height2, 6, int16_t, swap)         \
    FIELD(height3, 8, int16_t, swap)         \
    FIELD(further, 10, uint8_t[36], keep)
GALLEY_RECORD(FontInfoRecord, 46, FONT_INFO_RECORD_FIELDS)

constexpr uint16_t kFontInfoOblique = 0x0002;
constexpr uint16_t kFontInfoSpecialSpaces = 0x4000;
constexpr uint16_t kFontInfoKeptFlags = 0xF000;
constexpr uint8_t kFontInfoSlantConfirmed = 0x10;
constexpr uint8_t kFontInfoFlag = 0x20;

// The font-name list: 26 index offsets and 52 bytes of index data, the name count at
// 156 and the NUL-terminated names from 158, sorted without regard to case.
#define FONT_NAME_LIST_HEADER_FIELDS(FIELD)      \
    FIELD(indexOffsets, 0, uint32_t[26], swap)   \
    FIELD(indexData, 104, uint8_t[52], keep)     \
    FIELD(count, 156, int16_t, swap)
GALLEY_RECORD(FontNameListHeader, 158, FONT_NAME_LIST_HEADER_FIELDS)
constexpr int32_t kFontNameListHeader = 158;
constexpr int32_t kFontNameCountOffset = 156;
// An empty list (the caller disposes it).
Handle newFontNameList();
// The number of names; -1 when the handle is not a well-formed list.
int32_t fontNameCount(Handle list);
// The names in order; empty for a list that is not well formed.
std::vector<std::string> fontNames(Handle list);
// The position of a name (without regard to case), -1 when absent.
int32_t findFontName(Handle list, const std::string& name);
// Inserts a name in order; answers its position and whether it was new; -1 on a memory
// error or a list that is not well formed.
int32_t insertFontName(Handle list, const std::string& name, bool* inserted);
bool deleteFontName(Handle list, int32_t position);

// One set of tables: the application's, or a document's.
struct FontTableSet {
    Handle fontNames;        // FontNameList
    Handle trackingRecords;  // TrackingRecord x names
    Handle trackingIndex;    // FontNumberIndexEntry, sorted
    Handle kerningList;      // KerningTableEntry (documents only)
    uint32_t trackingChecksum = 0;
    bool ownTables = false;  // a document: uses these instead of the application's
};

// The application's set, loaded from the preferences file.
FontTableSet& appFontTables();
// Disposes the application set's handles and forgets the font information tables.
void clearAppFontTables();
// A document's set (by its id), registered while the document is open.
void registerDocumentFontTables(int32_t documentId, FontTableSet* tables);
void unregisterDocumentFontTables(int32_t documentId);
FontTableSet* documentFontTables(int32_t documentId);

// The tracking checksum of a handle of tracking records (an end-around-carry sum).
uint32_t trackingChecksum(Handle records);
// The number of whole records in a handle; -1 when its size is not a whole number of them.
int32_t trackingRecordCount(Handle records);
// The number of whole index entries; -1 when the size is not a multiple of four.
int32_t fontNumberIndexCount(Handle index);

// Binary search by font number: the entry's value, -1 when absent.
int16_t findFontNumberIndex(Handle index, int16_t font);
// Inserts (font, value) before the first entry whose font number is equal or greater;
// the handle already has room for count + 1 entries. Answers the position.
int32_t insertFontNumberIndex(Handle index, int32_t count, int16_t font, int16_t value);
// Rebuilds an index of the installed fonts found in a name list: 0 or a memory error.
OSErr buildFontNumberIndex(Handle nameList, Handle index);

// (Re)loads 'KTRK' 0 and 'KTFN' 0 of the preferences file and their checksum (-1 when
// either is missing).
void loadTrackingTables();
// Rebuilds 'FINF' 1 and 3 and the application's tracking index from the installed fonts.
// A missing table is made empty and the rebuild goes on.
void rebuildFontInfoTables();
// The preferences file the tables live in, and the program's resource file (-1: none).
void setFontTableFiles(int16_t preferencesFile, int16_t programFile);
// The font information record of an installed font (through 'FINF' 1), false when none.
bool fontInfoRecordOf(int16_t font, FontInfoRecord* out);

// True when the application's set applies to a document (-1, unknown, or without tables
// of its own); the document's set otherwise.
bool usesApplicationFontTables(int32_t documentId, FontTableSet** document);
// The record index of a font in the chosen set (-1 when none), with the record and its
// kerning-table word.
int16_t trackingRecordOfFont(int32_t documentId, int16_t font, bool* usesApplication, int32_t* kerningTable,
                             TrackingRecord* record);
// The tracking record index and set of a font use, for the FontStyleRecord builders.
struct TrackingReference {
    int16_t record = -1;
    uint8_t applicationSet = 1;
};
// The tracking (16.16) of a reference at a size.
Fixed trackingOfReference(int32_t documentId, const TrackingReference& reference, Fixed size,
                          Fixed magnification);

void documentTrackingChecksum(FontTableSet& document);
OSErr buildDocumentTrackingIndex(FontTableSet& document);
// Swaps a document's tables (names, tracking records, index, kerning list and the kerning
// tables it holds) between host order and the other byte order, for the document file
// of the other order. Every table is checked against its handle's size first; false, and
// nothing swapped, when one does not agree.
bool swapDocumentFontTables(FontTableSet& set, bool fromSwapped);

// A change of the font tables is an undo group of kind 0 while this lives: no record is
// made and the current document's history is cleared, as its entries were made against
// the tables as they were.
struct FontTableUndoGroup {
    FontTableUndoGroup();
    ~FontTableUndoGroup();
    FontTableUndoGroup(const FontTableUndoGroup&) = delete;
    FontTableUndoGroup& operator=(const FontTableUndoGroup&) = delete;
};

// Add-on entries (error pair: 4 document -1, 6 no record, 12 no record of the font).
int32_t getTrackingRecord(int32_t documentId, int16_t font, TrackingRecord* record);
int32_t setTrackingRecord(int32_t documentId, int16_t font, const TrackingRecord* record);

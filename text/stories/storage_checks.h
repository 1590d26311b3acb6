// Services of the text code that deal with storage and files: the dialogs and the writer
// of the XML exchange files, the checks of free memory and scratch space before large
// edits, the bookkeeping of free block runs in a document file, and the caches of bitmap
// cells that the font code purges. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// The message that a refused storage check shows.
constexpr int32_t kMessageNotEnoughMemory = 14;
// The strings of the exchange dialogs.
constexpr int16_t kExchangeStrings = 522;
constexpr int16_t kExchangeOpenTitle = 1;
constexpr int16_t kExchangeSaveTitle = 2;
constexpr int16_t kExchangeFilterName = 6;

// What the caller gives the dialogs.
struct ExchangeFileSettings {
    int32_t value = 0;
    FourCharCode fileType = 0;
};

// The file-type filter of the dialogs.
#define EXCHANGE_FILTER_FIELDS(FIELD)     \
    FIELD(name, 0, char[30], keep)        \
    FIELD(count, 30, int16_t, swap)       \
    FIELD(fileType, 32, uint32_t, swap)   \
    FIELD(reserved, 36, uint8_t[12], keep) \
    FIELD(value, 48, int32_t, swap)
GALLEY_RECORD(ExchangeFileFilter, 52, EXCHANGE_FILTER_FIELDS)

// The platform's file dialog: shows it with the title and the filter and answers whether
// the user confirmed, with the file chosen. Without one installed every dialog cancels.
using ExchangeFileChooser =
    std::function<bool(bool save, const std::string& title, const ExchangeFileFilter& filter, FileSpec* out)>;
void setExchangeFileChooser(ExchangeFileChooser chooser);

bool openExchangeFile(const ExchangeFileSettings& settings, FileSpec* file);
// Whether the user chose a file to write. Nothing is made or emptied here: an existing
// file stays whole until writeExchangeFile replaces it. *error is noErr.
bool saveExchangeFile(const ExchangeFileSettings& settings, FileSpec* file, OSErr* error = nullptr);
// The UTF-16 prefix, then byteCount bytes of text, written into a fresh file that replaces
// the chosen one only when every byte is written: 0 or the first error, and on an error
// the old file is left as it was.
OSErr writeExchangeFile(const FileSpec& file, const void* text, const int32_t* byteCount);
// The prefix that every exchange file starts with (its bytes, without a terminating 0).
std::u16string exchangeFilePrefix();

// Whether |bytes| fit in the available page file and leave more than a tenth of the
// total; a refusal with alert shows message 14.
bool enoughFreeMemory(int32_t bytes, bool alert);
// Whether the scratch space holds the request (a negative request -n: n characters in
// blocks of the scratch store), keeping 20 blocks spare.
bool enoughMemoryFor(int32_t request, bool alert);

// The program's way out when it must end at once; the program may install its own
// (without one the process exits with a failure status).
using ProgramExitRoutine = void (*)();
void setProgramExitRoutine(ProgramExitRoutine routine);
// Shows the message, closes the file of every open document but the scrap document
// where closing the document would close it, and ends the program.
void closeDocumentFiles(int32_t message);

// The free block runs of a document file's block store: a free list of 32-bit block
// numbers in descending order, the block count, and the shift of the block size.
class BlockRunStore {
public:
    virtual ~BlockRunStore() = default;
    virtual int16_t blockShift() const = 0;
    virtual int32_t totalBlocks() const = 0;
    virtual void setTotalBlocks(int32_t total) = 0;
    virtual Handle freeList() = 0;
    virtual OSErr setFileEnd(int64_t end) = 0;
    virtual OSErr writeAt(int64_t position, const void* data, int32_t size) = 0;
    // The file code's cached block is made invalid.
    virtual void invalidateCachedBlock() {}
    // Marks at the end of a run are 4 bytes wide (2 in older files).
    virtual bool wideMarks() const { return true; }
};
// The store of the current document's file, set by the document code; null for none.
extern BlockRunStore* currentBlockRunStore;
// *first and *count (0 meaning 1) in, the run taken out: *count is the number taken when
// above 1, else 0. 0 or the first error.
OSErr allocateBlockRun(BlockRunStore& store, int32_t* first, int32_t* count);
OSErr allocateBlockRun(int32_t* first, int32_t* count);
void freeBlockRun(BlockRunStore& store, int32_t first, int32_t count);
void freeBlockRun(int32_t first, int32_t count);

// A cache of equal cells in one 1-bit offscreen bitmap.
struct BitmapCell {
    int16_t y = 0;
    BitmapCell* next = nullptr;
};
struct BitmapCellCache {
    uint32_t header = 0;  // cell height << 16 | cell width
    Handle bitmap;        // locked offscreen bitmap, null for none
    BitmapCell* cells = nullptr;
    int32_t cellCount = 0;
    BitmapCellCache* next = nullptr;
};
// The program-wide list of caches (at most 4 are walked).
extern BitmapCellCache* cellCaches;
// Frees the cache's bitmap and cells (their bytes are the answer) and, for h and w not
// 0, makes count cells of (w / 8) * h bytes: the smallest multiple of 65535 / cell size
// that is at least 16, at most 64.
int32_t initCellCache(BitmapCellCache* cache, int16_t cellHeight, int16_t cellWidth);
// The bytes of the caches; with free they are disposed and the list emptied.
int32_t purgeCellCaches(bool free);

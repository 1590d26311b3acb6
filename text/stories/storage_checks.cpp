/*
 * Serves the text code with process-wide state held in file-level and function-level variables.
 * Both exchange dialogs pass through one routine that builds the filter and calls the installed
 * chooser, and the writer takes a file specification such as the one chosen there. Freeing inserts
 * blocks into the free list in descending order and allocation takes them from its tail, so both
 * rest on that order. Setting up and purging a cell cache share one disposal routine, which leaves
 * an empty cache behind.
 */
#include "text/stories/storage_checks.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/document_index.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "geometry/offscreen_bitmap.h"
#include "text/stories/text_block_store.h"
#include "toolbox/alerts.h"
#include "toolbox/resources.h"
#include "toolbox/system_memory.h"

BlockRunStore* currentBlockRunStore = nullptr;
BitmapCellCache* cellCaches = nullptr;

namespace {

ExchangeFileChooser& chooser() {
    static ExchangeFileChooser c;
    return c;
}

ProgramExitRoutine exitRoutine = nullptr;

bool refuse(bool alert) {
    if (alert) ShowErrorMessage(kMessageNotEnoughMemory);
    return false;
}

// The strings and the filter come from the program's own resource file, which is made
// current for them; the current file comes back before the dialog answers.
bool runDialog(bool save, const ExchangeFileSettings& settings, FileSpec* out) {
    const int16_t saved = ResourceCurrentFile();
    if (appResourceFile >= 0) ResourceUseFile(appResourceFile);
    char title[256], name[256];
    LoadIndexedCString(title, kExchangeStrings, save ? kExchangeSaveTitle : kExchangeOpenTitle);
    LoadIndexedCString(name, kExchangeStrings, kExchangeFilterName);
    ResourceUseFile(saved);
    ExchangeFileFilter filter;
    // The filter is zeroed: its name keeps a terminator whatever the string's length.
    std::memcpy(filter.name, name, strnlen(name, sizeof filter.name - 1));
    filter.count = 1;
    filter.fileType = settings.fileType;
    filter.value = settings.value;
    if (!chooser()) return false;
    return chooser()(save, title, filter, out);
}

constexpr int16_t kScratchSpareBlocks = 20;
constexpr int32_t kBlockMarkerSpace = 4;  // bytes a block gives to its chain word

}  // namespace

void setExchangeFileChooser(ExchangeFileChooser c) { chooser() = std::move(c); }

bool openExchangeFile(const ExchangeFileSettings& settings, FileSpec* file) { return runDialog(false, settings, file); }

bool saveExchangeFile(const ExchangeFileSettings& settings, FileSpec* file, OSErr* error) {
    if (error) *error = noErr;
    return runDialog(true, settings, file);
}

std::u16string exchangeFilePrefix() { return u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"; }

OSErr writeExchangeFile(const FileSpec& file, const void* text, const int32_t* byteCount) {
    const int32_t count = byteCount ? *byteCount : 0;
    // A null byteCount counts as 0, which writes the prefix alone; a null text is accepted just
    // for that length.
    if (count < 0 || (count > 0 && !text)) return paramErr;
    char path[kFilePathMax];
    if (OSErr err = FileSpecToPath(file, path)) return err;
    const std::u16string prefix = exchangeFilePrefix();
    const size_t prefixBytes = prefix.size() * sizeof(char16_t);
    // The writer takes a signed 32-bit size. Comparing against the limit less the prefix keeps the
    // sum itself from overflowing.
    if (size_t(count) > size_t(INT32_MAX) - prefixBytes) return paramErr;
    std::vector<char> bytes(prefixBytes + size_t(count));
    std::memcpy(bytes.data(), prefix.data(), prefixBytes);
    if (count > 0) std::memcpy(bytes.data() + prefixBytes, text, size_t(count));
    // The whole file goes to a fresh file beside the chosen one, which takes its place only
    // once every byte is written: a failed write leaves the old file as it was.
    return FileWriteReplacing(path, bytes.data(), int32_t(bytes.size()));
}

// ---- Storage checks ----

bool enoughFreeMemory(int32_t bytes, bool alert) {
    // The sign is dropped in 64 bits, because the negative of INT32_MIN does not fit in 32.
    const int64_t n = bytes < 0 ? -int64_t(bytes) : int64_t(bytes);
    const MemoryStatus status = SystemMemoryStatus();
    // With a total of 1000 and 300 available, 199 bytes pass because 101 are left, and 200 are
    // refused because exactly 100 is not more than a tenth.
    if (n <= status.availablePageFile && status.availablePageFile - n > status.totalPageFile / 10) return true;
    return refuse(alert);
}

bool enoughMemoryFor(int32_t request, bool alert) {
    ScratchTextBlocks& scratch = scratchTextBlocks();
    const int64_t blockSize = scratch.blockSize();
    // Counting trailing zero bits gives the shift just for a block size that is a power of two; 0
    // has no defined result.
    const int32_t shift = __builtin_ctz(uint32_t(blockSize));
    int64_t bytes = request;
    if (request < 0) {
        const int64_t characters = -int64_t(request);
        // With 512-byte blocks, 508 bytes remain beside the chain word, so a request of -1000
        // gives (512 + 999) / 508 = 2 blocks, or 1024 bytes.
        bytes = ((blockSize + characters - 1) / (blockSize - kBlockMarkerSpace)) << shift;
    }
    // Free blocks inside the store count as space beside the volume's own. The result can be
    // negative on a nearly full volume, which then refuses even a request of 0.
    const int64_t space = ScratchVolumeFreeSpace() + (int64_t(scratch.freeBlockCount()) << shift) -
                          (int64_t(kScratchSpareBlocks) << shift);
    if (space >= bytes) return true;
    return refuse(alert);
}

// ---- Free block runs ----

void freeBlockRun(BlockRunStore& store, int32_t first, int32_t count) {
    if (count <= 0) return;
    Handle list = store.freeList();
    const int32_t n = HandleSize(list) / 4;
    OSErr err = HandleSetSizeChecked(list, (n + count) * 4);
    if (err != noErr) {
        ReportOsError(err);
        return;
    }
    int32_t* blocks = HandleAs<int32_t>(list);
    // Interval halving: the first index whose number is below the run's last block.
    const int32_t last = first + count - 1;
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (blocks[mid] > last)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The run goes in as one piece: freeing blocks 5 and 6 into 9, 8, 3 finds index 2, moves 3 up
    // by two places and writes 6, 5 into the gap. No test for duplicates is made, so the blocks
    // must not be on the list yet.
    std::memmove(blocks + lo + count, blocks + lo, size_t(n - lo) * 4);
    for (int32_t k = 0; k < count; ++k) blocks[lo + k] = last - k;
}

// Takes consecutive numbers from the tail, where the lowest blocks lie, and stops at the first
// gap. A short run is accepted unless it ends at the file's last block, where it can be extended.
// From 9, 8, 5, 4 a request for 3 yields 4 and 5; from 9, 8 in a file of 9 blocks it yields 8, 9
// and a new block 10.
OSErr allocateBlockRun(BlockRunStore& store, int32_t* first, int32_t* count) {
    store.invalidateCachedBlock();
    const int32_t wanted = *count == 0 ? 1 : *count;
    Handle list = store.freeList();
    int32_t taken = 0;
    int32_t last = 0;
    while (taken < wanted) {
        const int32_t n = list ? HandleSize(list) / 4 : 0;
        if (n == 0) break;
        const int32_t block = HandleAs<int32_t>(list)[n - 1];
        if (taken > 0 && block != last + 1) break;
        OSErr err = HandleSetSizeChecked(list, (n - 1) * 4);
        if (err != noErr) {
            ReportOsError(err);
            return err;
        }
        if (taken == 0) *first = block;
        last = block;
        ++taken;
    }
    const int16_t shift = store.blockShift();
    if (taken < wanted && (taken == 0 || last == store.totalBlocks())) {
        if (taken == 0) *first = store.totalBlocks() + 1;
        const int32_t total = store.totalBlocks() + (wanted - taken);
        store.setTotalBlocks(total);
        if (OSErr err = store.setFileEnd(int64_t(total) << shift)) return err;
        last = *first + wanted - 1;
        taken = wanted;
    }
    *count = taken > 1 ? taken : 0;
    const int32_t markSize = store.wideMarks() ? 4 : 2;
    const uint8_t zero[4] = {};
    // Block numbers start at 1, so last << shift is the byte just after the run, and the zero mark
    // fills the run's final bytes: with 512-byte blocks and last = 3, a wide mark goes to 1532.
    return store.writeAt((int64_t(last) << shift) - markSize, zero, markSize);
}

OSErr allocateBlockRun(int32_t* first, int32_t* count) {
    return currentBlockRunStore ? allocateBlockRun(*currentBlockRunStore, first, count) : OSErr(paramErr);
}

void freeBlockRun(int32_t first, int32_t count) {
    if (currentBlockRunStore) freeBlockRun(*currentBlockRunStore, first, count);
}

// ---- Cell caches ----

namespace {

constexpr int32_t kMaxCellBytes = 65535;
constexpr int32_t kFewestCells = 16;
constexpr int32_t kMostCells = 64;
constexpr uint16_t kCellBitmapFlags = 0x1481;
constexpr int32_t kMaxCellCaches = 4;

// Answers the bytes of the cells alone, without the bitmap's. The header and the next link stay,
// and disposing an emptied cache again frees nothing and answers 0.
int32_t disposeCache(BitmapCellCache* cache) {
    int32_t freed = cache->cellCount * int32_t(sizeof(BitmapCell));
    if (cache->bitmap) {
        unlockOffscreenBitmap(cache->bitmap);
        disposeOffscreenBitmap(cache->bitmap);
        cache->bitmap = Handle();
    }
    delete[] cache->cells;
    cache->cells = nullptr;
    cache->cellCount = 0;
    return freed;
}

}  // namespace

int32_t initCellCache(BitmapCellCache* cache, int16_t h, int16_t w) {
    const int32_t freed = disposeCache(cache);
    cache->header = uint32_t(uint16_t(h)) << 16 | uint16_t(w);
    if (h == 0 || w == 0) return freed;
    // Width counts in whole bytes, so a cell narrower than 8 pixels gives 0 and the cache stays
    // empty.
    const int32_t cellBytes = (w / 8) * h;
    if (cellBytes <= 0 || cellBytes > kMaxCellBytes) return freed;
    const int32_t k = kMaxCellBytes / cellBytes;
    // A cell 800 wide and 100 high takes 10000 bytes, so k is 6 and 16 rounds up to 18 cells.
    // Small cells make k large, and then the cap of 64 decides.
    const int32_t count = std::min(((kFewestCells + k - 1) / k) * k, kMostCells);
    IntRect bounds;
    bounds.top = 0;
    bounds.left = 0;
    bounds.bottom = int16_t(count * h);
    bounds.right = w;
    Handle bitmap = newOffscreenBitmap(kCellBitmapFlags, &bounds, 0, Handle(), true, 0, nullptr);
    // Without the bitmap or the cells the cache stays empty rather than half made.
    if (!bitmap) return freed;
    auto* cells = new (std::nothrow) BitmapCell[size_t(count)];
    if (!cells) {
        disposeOffscreenBitmap(bitmap);
        return freed;
    }
    lockOffscreenBitmap(bitmap);
    for (int32_t m = 0; m < count; ++m) {
        cells[m].y = int16_t(m * h);
        cells[m].next = m + 1 < count ? &cells[m + 1] : nullptr;
    }
    cache->bitmap = bitmap;
    cache->cells = cells;
    cache->cellCount = count;
    return freed;
}

int32_t purgeCellCaches(bool free) {
    int32_t bytes = 0;
    BitmapCellCache* cache = cellCaches;
    for (int32_t n = 0; cache && n < kMaxCellCaches; ++n) {
        // Read before the cache is deleted. The list owns its caches, which must come from new.
        BitmapCellCache* next = cache->next;
        bytes += int32_t(sizeof(BitmapCellCache)) + cache->cellCount * int32_t(sizeof(BitmapCell));
        if (free) {
            bytes += disposeCache(cache);
            delete cache;
        }
        cache = next;
    }
    if (free) cellCaches = nullptr;
    return bytes;
}

void setProgramExitRoutine(ProgramExitRoutine routine) { exitRoutine = routine; }

void closeDocumentFiles(int32_t message) {
    ShowErrorMessage(message);
    DocumentTable& table = documentTable();
    DocumentIterator it;
    for (table.firstDocumentIndex(&it); it.index >= 0; table.nextDocumentIndex(&it)) {
        if (it.index == scrapDocumentIndex) continue;
        DocumentRecord* record = table.documentAtIndex(it.index);
        if (record && record->model && closingClosesDocumentFile(*record)) closeDocumentFile(*record);
    }
    if (exitRoutine)
        exitRoutine();
    else
        std::exit(EXIT_FAILURE);
}
